#pragma once
// The TUTK AV frames on the wire between the simulator and the TUTK stand-in.
//
// MsgType::AvFrame, simulator -> client, unasked:
//   u16 AV channel, u8 kind (0 video, 1 audio), u32 frame number,
//   blob frame information (exactly kAvFrameInfoSize bytes, the device's own record),
//   u32 full size, blob data (at most the full size: fewer bytes is a frame that lost
//   its tail on the way)
// The frame information is opaque here; the stand-in hands it to its caller as it came.
#include <cstddef>
#include <cstdint>
#include <vector>

namespace devicesim::wire {

constexpr uint32_t kAvFrameInfoSize = 16;
// Largest AV frame either side accepts (a video frame larger than any receiver's buffer
// still fits, so that the receiver's own check can be exercised).
constexpr uint32_t kMaxAvFrame = 2u << 20;

enum class AvKind : uint8_t { Video = 0, Audio = 1 };

struct AvFrameMsg {
    uint16_t avChannel = 0;
    AvKind kind = AvKind::Video;
    uint32_t frameNo = 0;
    uint8_t info[kAvFrameInfoSize] = {};
    uint32_t fullSize = 0;
    const uint8_t* data = nullptr;  // into the payload when decoded
    uint32_t size = 0;
};

// The whole message; empty when the frame is too large or longer than its full size.
std::vector<uint8_t> encodeAvFrame(const AvFrameMsg& f);
// False when the payload is malformed: bad kind, an information block of another size,
// more data than the full size, a full size above kMaxAvFrame, bytes left over.
bool decodeAvFrame(const uint8_t* payload, size_t size, AvFrameMsg* out);

}  // namespace devicesim::wire
