/*
 * Packs one AV frame, or a part of one, into an AvFrame message and unpacks it again. Both
 * functions must keep the same field order, since the format carries no field names.
 */
#include "devicesim/TutkWire.h"

#include "devicesim/Wire.h"

#include <cstring>

namespace devicesim::wire {

std::vector<uint8_t> encodeAvFrame(const AvFrameMsg& f)
{
    // The data may be shorter than fullSize but never longer; a violation yields an empty vector.
    if (f.size > f.fullSize || f.fullSize > kMaxAvFrame)
        return {};
    WireWriter w(MsgType::AvFrame);
    w.u16(f.avChannel).u8(uint8_t(f.kind)).u32(f.frameNo).blob(f.info, kAvFrameInfoSize).u32(f.fullSize);
    w.blob(f.data, f.size);
    return w.finish();
}

bool decodeAvFrame(const uint8_t* payload, size_t size, AvFrameMsg* out)
{
    WireReader r(payload, size);
    out->avChannel = r.u16();
    const uint8_t kind = r.u8();
    out->frameNo = r.u32();
    uint32_t infoSize = 0;
    const uint8_t* info = r.blob(&infoSize, kAvFrameInfoSize);
    out->fullSize = r.u32();
    // Points into payload without copying, so payload must outlive *out.
    out->data = r.blob(&out->size, kMaxAvFrame);
    // blob() only caps the info size, while the memcpy below needs exactly kAvFrameInfoSize bytes.
    // The kind is checked before its cast to the enum.
    if (!r.done() || kind > uint8_t(AvKind::Audio) || infoSize != kAvFrameInfoSize || out->fullSize > kMaxAvFrame ||
        out->size > out->fullSize)
        return false;
    out->kind = AvKind(kind);
    std::memcpy(out->info, info, kAvFrameInfoSize);
    return true;
}

}  // namespace devicesim::wire
