/*
 * Encodes and decodes the simulator's messages, byte by byte in little-endian order so that host
 * byte order doesn't matter. A message is a header (magic at offset 0, version at 4, type at 6,
 * payload length at 8) followed by the payload. WireWriter reserves the header, appends fields and
 * fills in the length in finish(). WireReader latches its first failure in ok_, so decoders can
 * read all their fields in a row and check once at the end. Each encoder and its decoder must list
 * the same fields in the same order.
 */
#include "devicesim/Wire.h"

#include <arpa/inet.h>

#include <cstdlib>
#include <cstring>

namespace devicesim::wire {

namespace {
// Lowest byte first: 0x12345678 is stored as 78 56 34 12.
void put32(uint8_t* p, uint32_t v)
{
    p[0] = v & 0xFF;
    p[1] = (v >> 8) & 0xFF;
    p[2] = (v >> 16) & 0xFF;
    p[3] = (v >> 24) & 0xFF;
}
uint32_t get32(const uint8_t* p)
{
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}
}  // namespace

// Reads 12 bytes of b without a size check, so the caller must supply a full header. *out is
// written only on success, and the type is passed on unchecked.
bool parseHeader(const uint8_t* b, Header* out, const char** why)
{
    const char* reason = nullptr;
    if (get32(b) != kMagic)
        reason = "bad magic";
    else if ((b[4] | b[5] << 8) != kVersion)
        reason = "unsupported version";
    else if (get32(b + 8) > kMaxPayload)
        reason = "payload too large";
    if (reason) {
        if (why)
            *why = reason;
        return false;
    }
    out->type = uint16_t(b[6] | b[7] << 8);
    out->length = get32(b + 8);
    return true;
}

// The length field stays zero until finish() knows the payload size.
WireWriter::WireWriter(MsgType type) : buf_(kHeaderSize, 0)
{
    put32(buf_.data(), kMagic);
    buf_[4] = kVersion & 0xFF;
    buf_[5] = kVersion >> 8;
    buf_[6] = static_cast<uint16_t>(type) & 0xFF;
    buf_[7] = static_cast<uint16_t>(type) >> 8;
}

WireWriter& WireWriter::u8(uint8_t v)
{
    buf_.push_back(v);
    return *this;
}
WireWriter& WireWriter::u16(uint16_t v)
{
    buf_.push_back(v & 0xFF);
    buf_.push_back(v >> 8);
    return *this;
}
WireWriter& WireWriter::u32(uint32_t v)
{
    const size_t at = buf_.size();
    // Growing may move the buffer, so the write position is kept as an offset and the pointer is
    // taken afterwards.
    buf_.resize(at + 4);
    put32(buf_.data() + at, v);
    return *this;
}
WireWriter& WireWriter::u64(uint64_t v)
{
    // Low half first, as WireReader::u64() expects.
    u32(uint32_t(v));
    return u32(uint32_t(v >> 32));
}
WireWriter& WireWriter::str(const std::string& s)
{
    // Longer text is cut to kMaxText bytes without notice, because WireReader::str() rejects
    // anything above that.
    const size_t n = s.size() < kMaxText ? s.size() : kMaxText;
    u16(uint16_t(n));
    buf_.insert(buf_.end(), s.begin(), s.begin() + n);
    return *this;
}
WireWriter& WireWriter::blob(const void* data, size_t size)
{
    u32(uint32_t(size));
    const uint8_t* p = static_cast<const uint8_t*>(data);
    // With size 0, data may be null; only the length field is written.
    if (size)
        buf_.insert(buf_.end(), p, p + size);
    return *this;
}

// Moves the buffer out, so a writer yields one message and must not be used afterwards. A payload
// over kMaxPayload gives an empty vector instead.
std::vector<uint8_t> WireWriter::finish()
{
    if (payloadSize() > kMaxPayload)
        return {};
    put32(buf_.data() + 8, uint32_t(payloadSize()));
    return std::move(buf_);
}

bool WireReader::take(size_t k)
{
    // pos_ never passes n_, so the subtraction can't wrap, whereas pos_ + k could for a huge k.
    // Once ok_ is false every later read fails too, and the number readers return 0.
    if (!ok_ || n_ - pos_ < k) {
        ok_ = false;
        return false;
    }
    return true;
}

uint8_t WireReader::u8()
{
    if (!take(1))
        return 0;
    return p_[pos_++];
}
uint16_t WireReader::u16()
{
    if (!take(2))
        return 0;
    const uint16_t v = uint16_t(p_[pos_] | p_[pos_ + 1] << 8);
    pos_ += 2;
    return v;
}
uint32_t WireReader::u32()
{
    if (!take(4))
        return 0;
    const uint32_t v = get32(p_ + pos_);
    pos_ += 4;
    return v;
}
uint64_t WireReader::u64()
{
    // Separate statements fix the order of the two reads; within a single expression the compiler
    // could swap them.
    const uint64_t lo = u32();
    const uint64_t hi = u32();
    return lo | hi << 32;
}
std::string WireReader::str()
{
    const uint16_t n = u16();
    if (n > kMaxText) {
        ok_ = false;
        return {};
    }
    // When the length itself could not be read, n is 0 and take(0) still fails because ok_ is
    // already false.
    if (!take(n))
        return {};
    std::string s(reinterpret_cast<const char*>(p_ + pos_), n);
    pos_ += n;
    return s;
}
// Returns a pointer into the reader's buffer, valid only as long as that buffer. On failure it
// returns null with *size 0.
const uint8_t* WireReader::blob(uint32_t* size, uint32_t maxSize)
{
    *size = 0;
    const uint32_t n = u32();
    if (n > maxSize) {
        ok_ = false;
        return nullptr;
    }
    if (!take(n))
        return nullptr;
    const uint8_t* p = p_ + pos_;
    pos_ += n;
    *size = n;
    return p;
}
uint32_t WireReader::count(uint32_t recordSize, uint32_t maxCount)
{
    const uint32_t n = u32();
    // Refuses a count the remaining bytes can't hold, before a caller allocates for it: 1000
    // records of 16 bytes need 16000 bytes left. The product is taken in 64 bits so that it can't
    // wrap.
    if (!ok_ || n > maxCount || (recordSize && uint64_t(n) * recordSize > n_ - pos_)) {
        ok_ = false;
        return 0;
    }
    return n;
}

std::vector<uint8_t> encodeFrame(const FrameMsg& f)
{
    WireWriter w(MsgType::Frame);
    w.u32(f.tag).u8(f.live).u8(f.type).u64(f.timestampMs).u32(f.extra);
    w.u16(f.width).u16(f.height).u32(f.sampleRate).u8(f.sampleWidth).u8(f.channels);
    w.u32(f.genTime).str(f.codec).u64(f.sentUs).blob(f.data, f.size);
    return w.finish();
}

// f->data points into payload, which must outlive its use. On false, *f may already be partly
// overwritten.
bool decodeFrame(const uint8_t* payload, size_t size, FrameMsg* f)
{
    WireReader r(payload, size);
    f->tag = r.u32();
    f->live = r.u8();
    f->type = r.u8();
    f->timestampMs = r.u64();
    f->extra = r.u32();
    f->width = r.u16();
    f->height = r.u16();
    f->sampleRate = r.u32();
    f->sampleWidth = r.u8();
    f->channels = r.u8();
    f->genTime = r.u32();
    f->codec = r.str();
    f->sentUs = r.u64();
    f->data = r.blob(&f->size);
    // Codec names are short words ("H264", "AAC1", "G711A"); anything longer is hostile.
    return r.done() && f->codec.size() <= 7;
}

namespace {
constexpr uint32_t kMaxListEntries = 10000;

// Reads the common head of a list reply; false when malformed.
bool listHead(WireReader& r, Status* status, uint32_t* count, uint32_t minEntrySize)
{
    r.u32();  // sequence number, matched by the client link
    const uint8_t st = r.u8();
    *count = r.count(minEntrySize, kMaxListEntries);
    // The status is range-checked before the cast, so callers see no value above NoRecord.
    if (!r.ok() || st > uint8_t(Status::NoRecord))
        return false;
    *status = Status(st);
    return true;
}
}  // namespace

std::vector<uint8_t> encodeRecList(uint32_t seq, Status status, const std::vector<RecordEntry>& list)
{
    WireWriter w(MsgType::RecList);
    w.u32(seq).u8(uint8_t(status)).u32(uint32_t(list.size()));
    for (const auto& e : list)
        w.u32(e.channel).u32(e.type).u32(e.begin).u32(e.end);
    return w.finish();
}

std::vector<uint8_t> encodeFileList(uint32_t seq, Status status, const std::vector<FileEntry>& list)
{
    WireWriter w(MsgType::FileList);
    w.u32(seq).u8(uint8_t(status)).u32(uint32_t(list.size()));
    for (const auto& f : list)
        w.str(f.name).u32(f.begin).u32(f.end).u32(f.size).u32(f.type);
    return w.finish();
}

std::vector<uint8_t> encodeDeviceList(uint32_t seq, Status status, const std::vector<DeviceEntry>& list)
{
    WireWriter w(MsgType::DeviceList);
    w.u32(seq).u8(uint8_t(status)).u32(uint32_t(list.size()));
    for (const auto& d : list)
        w.str(d.id).str(d.uid).str(d.ip).u16(d.port).str(d.name).u8(d.online).u16(d.channels);
    return w.finish();
}

bool decodeRecList(const std::vector<uint8_t>& payload, Status* status, std::vector<RecordEntry>* out)
{
    WireReader r(payload.data(), payload.size());
    uint32_t n = 0;
    // 16 bytes is the exact size of a record: four 32-bit fields.
    if (!listHead(r, status, &n, 16))
        return false;
    // listHead() has bounded n by kMaxListEntries and by the bytes present, so a forged count
    // can't cause a huge allocation.
    out->resize(n);
    for (auto& e : *out) {
        e.channel = r.u32();
        e.type = r.u32();
        e.begin = r.u32();
        e.end = r.u32();
    }
    return r.done();
}

bool decodeFileList(const std::vector<uint8_t>& payload, Status* status, std::vector<FileEntry>* out)
{
    WireReader r(payload.data(), payload.size());
    uint32_t n = 0;
    // The smallest entry has an empty name: 2 bytes of text length plus four 32-bit fields make
    // 18.
    if (!listHead(r, status, &n, 18))
        return false;
    out->resize(n);
    for (auto& f : *out) {
        f.name = r.str();
        f.begin = r.u32();
        f.end = r.u32();
        f.size = r.u32();
        f.type = r.u32();
    }
    // Names vary in length, so the payload can still run out inside the loop. The remaining fields
    // then read as zero or empty, and the failure shows only here.
    return r.done();
}

bool decodeDeviceList(const std::vector<uint8_t>& payload, Status* status, std::vector<DeviceEntry>* out)
{
    WireReader r(payload.data(), payload.size());
    uint32_t n = 0;
    if (!listHead(r, status, &n, 15))
        return false;
    out->resize(n);
    for (auto& d : *out) {
        d.id = r.str();
        d.uid = r.str();
        d.ip = r.str();
        d.port = r.u16();
        d.name = r.str();
        d.online = r.u8();
        d.channels = r.u16();
    }
    return r.done();
}

bool parseLoopbackAddress(const std::string& text, std::string* host, uint16_t* port,
                          bool allowPortZero)
{
    const size_t colon = text.rfind(':');
    if (colon == std::string::npos || colon == 0 || colon + 1 >= text.size() ||
        text.size() - colon - 1 > 5)
        return false;
    const std::string h = text.substr(0, colon);
    const std::string p = text.substr(colon + 1);
    // strtol() alone would also take a sign or leading spaces.
    for (char c : p)
        if (c < '0' || c > '9')
            return false;
    const long value = std::strtol(p.c_str(), nullptr, 10);
    // Five digits can still exceed a port number, as 99999 does. Port 0 passes only if the caller
    // allows it.
    if (value > 65535 || (value == 0 && !allowPortZero))
        return false;
    in_addr addr{};
    // inet_pton() resolves no names, so "localhost" is refused.
    if (inet_pton(AF_INET, h.c_str(), &addr) != 1)
        return false;
    if ((ntohl(addr.s_addr) >> 24) != 127)
        return false;
    *host = h;
    *port = uint16_t(value);
    return true;
}

}  // namespace devicesim::wire
