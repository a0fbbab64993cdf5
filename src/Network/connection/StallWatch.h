#pragma once
// A live stream or a playback that stops without the link going down (a device that
// hangs, a stream the device stops sending) would otherwise leave the page waiting
// forever: the libraries report a lost link only when the socket ends. The connection's
// decode thread watches the frames its ring buffer receives and reports such a stream
// once, as a lost link (NET_STATUS_LINKLOST) with the extra value kStallReason, which the
// page receives as "OnDisconnected" with "error":-11. A playback counts only while it
// plays (not paused, not past its end frame).
//
// Decode thread only; no lock. Times are GetTickMs values (they may wrap).
#include <cstdint>

// No video frame for this long on an open live channel counts as a stall: well above
// the frame interval of any live stream (1 fps cameras included), well below the
// patience of a user looking at a frozen window.
constexpr int kStallLimitMs = 10000;
// The extra value of the stall's link-lost report: the reason libhlnet gives for a link
// that stopped answering, so that the page sees one value for a link gone quiet,
// whoever noticed it. (11 would read as a connect that timed out: "error":11.)
constexpr int kStallReason = -11;

class StallWatch {
public:
    // One look. watching: frames are expected now (connected, a live channel open, no
    // lost link reported). generation: changes whenever decoding is paused or resumed
    // (a channel closed or opened), which starts the watch afresh. frames: the ring
    // buffer's video frame count. True exactly once per stall: when no frame has come
    // for kStallLimitMs; a frame re-arms it.
    bool Step(bool watching, uint32_t generation, int32_t frames, int32_t nowMs);

private:
    bool mActive = false;
    bool mReported = false;
    uint32_t mGeneration = 0;
    int32_t mFrames = 0;
    int32_t mSinceMs = 0;
};
