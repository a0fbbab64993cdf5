#pragma once
// One converted picture as a reader takes it: shared ownership of the bytes plus the
// format and size they were converted to. The bytes are never written again while any
// reader holds a VXPicture of them (the decoder converts the next picture into other
// memory), so a reader may copy or upload them without a lock.
#include <cstdint>
#include <memory>

extern "C" {
#include <libavutil/pixfmt.h>
}

struct VXPicture {
    std::shared_ptr<const uint8_t> data;  // null: no picture yet
    int width = 0;
    int height = 0;
    int size = 0;                            // bytes in data (tightly packed, no row padding)
    AVPixelFormat format = AV_PIX_FMT_NONE;  // AV_PIX_FMT_RGBA or AV_PIX_FMT_YUV420P
    uint64_t timestampMs = 0;                // the frame header's time of the packet decoded last
    // The decoded picture's own size. Larger than width x height when the picture was
    // converted down to the size its window shows it at; equal otherwise.
    int sourceWidth = 0;
    int sourceHeight = 0;

    bool IsScaled() const { return width != sourceWidth || height != sourceHeight; }

    explicit operator bool() const { return data != nullptr; }
};
