#pragma once
// The converted pictures of one decoder, shared between the decode thread (writer)
// and any number of readers (the render thread, callbacks).
//
// The writer converts into a buffer from Prepare, then Publish makes it the current
// picture. Prepare never hands out the current picture nor a buffer that a reader
// still holds, so a picture's bytes do not change while anyone holds its VXPicture.
// A reader's hold may outlive the pool (the bytes stay alive with the hold).
//
// Threads: Prepare, Publish, Clear and CurrentData are for the one writer thread;
// Acquire and the VXPicture it returns may be used on any thread. All state is
// guarded by one internal mutex, held only for bookkeeping, never while converting
// or copying.
#include "media/VXPicture.h"

#include <cstdint>
#include <memory>

class PicturePool {
public:
    PicturePool();
    ~PicturePool();
    PicturePool(const PicturePool&) = delete;
    PicturePool& operator=(const PicturePool&) = delete;

    // A writable buffer of at least size bytes that no reader holds and that is not
    // the current picture, aligned as FFmpeg aligns its buffers and followed by
    // kPictureTailPadding bytes (media/PackedPicture.h) for FFmpeg's readers. Null when size is not positive or memory ran out. Valid
    // until the next Prepare, Publish or Clear.
    uint8_t* Prepare(int size);

    // The buffer of the last Prepare becomes the current picture. No-op without one.
    // sourceWidth x sourceHeight: the decoded size it was converted from (0: its own).
    void Publish(int width, int height, int size, AVPixelFormat format, uint64_t timestampMs = 0,
                 int sourceWidth = 0, int sourceHeight = 0);

    // Drops the current picture and the spare buffers not held by readers.
    void Clear();

    // The current picture (empty when there is none), held for the caller.
    VXPicture Acquire() const;

    // Bytes of the current picture, or null; writer thread only, not held.
    const uint8_t* CurrentData() const;

private:
    struct State;
    std::shared_ptr<State> mState;  // shared with the holds handed to readers
};
