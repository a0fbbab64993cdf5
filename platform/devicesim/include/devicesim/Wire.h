#pragma once
// The wire protocol between the stand-in SDK libraries and the device simulator.
//
// A message is a 12-byte header followed by its payload:
//   u32 magic 0x53445756 ("VWDS"), u16 version, u16 type, u32 payload length
// all little-endian. The payload is a sequence of fields written by WireWriter and read
// back, in the same order, by WireReader. Every length on the wire (the payload's, a
// text's, a blob's, a record count) is checked against what is left before it is used;
// a reader that meets a bad length turns "bad" and every later read returns 0 or empty,
// so a decoder checks ok() once at the end. A link that receives a header or payload
// that fails these checks is closed; nothing on the wire can make either side read
// past a buffer.
//
// Requests from a client carry a sequence number; the simulator echoes it in its Reply.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace devicesim::wire {

constexpr uint32_t kMagic = 0x53445756u;
constexpr uint16_t kVersion = 1;
constexpr size_t kHeaderSize = 12;
// Largest payload either side accepts: a 2 MB video frame with room for its fields.
constexpr uint32_t kMaxPayload = 4u << 20;
// Largest text field (ids, names, credentials, codec names, descriptions).
constexpr uint32_t kMaxText = 1024;

enum class MsgType : uint16_t {
    // client -> simulator
    Hello = 1,      // seq, proto, id (or TUTK UID), ip, port, token
    Login,          // seq, user, password
    OpenStream,     // seq, channel, stream
    CloseStream,    // seq, channel, stream
    ChangeStream,   // seq, channel, stream
    Ptz,            // seq, channel, action, start, p1, p2
    Data,           // seq, kind, channel, name, data
    TalkCall,       // seq, channel
    TalkHangup,     // seq
    TalkData,       // time, encoding, rate, bits, count, data
    RecSearch,      // seq, channels, begin, end, mask
    PlayStart,      // seq, playId, channels, begin, end, mask, download
    PlayCtrl,       // seq, playId, op
    FileFind,       // seq, 14 x i32 condition
    ListDevices,    // seq
    AvLogin,        // seq, channel, user, password: TUTK AV login of one channel
    IoCtrl,         // seq, channel, type, data (<= kMaxIoCtrl): TUTK IO control
    // simulator -> client
    Reply = 64,     // seq, status, code, text
    Frame,          // see FrameMsg
    DataReply,      // kind, channel, name, data
    RecList,        // seq, status, count, records
    FileList,       // seq, count, entries
    DeviceList,     // seq, count, entries
    Disconnect,     // reason
    IoCtrlReply,    // channel, type, data (<= kMaxIoCtrl): a TUTK IO-control answer
    AvFrame,        // a TUTK AV frame of one AV channel, see TutkWire.h
};

// Largest TUTK IO-control payload either side accepts.
constexpr uint32_t kMaxIoCtrl = 1024;
// TUTK IO-control types the simulator answers: the stream-capability request, answered
// with kIoCtrlStreamCapabilityReply whose first u32 is the channel count. The answer is
// sent before the IoCtrl request's Reply.
constexpr uint32_t kIoCtrlStreamCapabilityReq = 808;
constexpr uint32_t kIoCtrlStreamCapabilityReply = 809;

// Outcome of a request as the simulator sees it; each stand-in maps it to its own codes.
enum class Status : uint8_t {
    Ok = 0,
    UnknownDevice = 1,  // no device with that id, UID or address
    Offline = 2,
    Refused = 3,        // the device refuses the link
    AuthFailed = 4,     // wrong user, password or verify token
    NotServed = 5,      // the device does not speak this client's protocol
    Forced = 6,         // a fault switch asks for the result code in `code`
    BadRequest = 7,     // malformed or out-of-range arguments
    NotLoggedIn = 8,
    NoChannel = 9,
    NoRecord = 10,      // playback range holds no recording
};

enum class DataKind : uint8_t { RemoteSetup = 0, Vcon = 1, Named = 2 };
enum class PlayOp : uint8_t { Pause = 0, Continue = 1, Stop = 2 };

struct Header {
    uint16_t type = 0;
    uint32_t length = 0;
};

// Checks the 12 header bytes: magic, version and payload length (<= kMaxPayload).
// Returns false with a short reason; the link must then be closed.
bool parseHeader(const uint8_t* bytes, Header* out, const char** why);

class WireWriter {
public:
    explicit WireWriter(MsgType type);
    WireWriter& u8(uint8_t v);
    WireWriter& u16(uint16_t v);
    WireWriter& u32(uint32_t v);
    WireWriter& i32(int32_t v) { return u32(static_cast<uint32_t>(v)); }
    WireWriter& u64(uint64_t v);
    // Texts longer than kMaxText are cut; callers check their inputs before.
    WireWriter& str(const std::string& s);
    WireWriter& blob(const void* data, size_t size);
    // The whole message, header included. Fails (empty) when the payload is too large.
    std::vector<uint8_t> finish();
    size_t payloadSize() const { return buf_.size() - kHeaderSize; }

private:
    std::vector<uint8_t> buf_;
};

class WireReader {
public:
    WireReader(const uint8_t* data, size_t size) : p_(data), n_(size) {}
    uint8_t u8();
    uint16_t u16();
    uint32_t u32();
    int32_t i32() { return static_cast<int32_t>(u32()); }
    uint64_t u64();
    std::string str();
    // A view into the payload (valid as long as the payload); size checked.
    const uint8_t* blob(uint32_t* size, uint32_t maxSize = kMaxPayload);
    // A count of records of `recordSize` bytes that must all fit in what is left.
    uint32_t count(uint32_t recordSize, uint32_t maxCount);
    bool ok() const { return ok_; }
    // True when every field read fitted and nothing is left over.
    bool done() const { return ok_ && pos_ == n_; }

private:
    bool take(size_t k);
    const uint8_t* p_;
    size_t n_;
    size_t pos_ = 0;
    bool ok_ = true;
};

// Live frames carry tag = channel << 16 | stream; recorded frames the play id.
struct FrameMsg {
    uint32_t tag = 0;
    uint8_t live = 1;
    uint8_t type = 0;           // 0 audio, 1 key frame, 2 other video, 15 side data
    uint64_t timestampMs = 0;
    uint32_t extra = 0;         // recorded frames: position in seconds since 1970
    uint16_t width = 0, height = 0;
    uint32_t sampleRate = 0;
    uint8_t sampleWidth = 0, channels = 0;
    uint32_t genTime = 0;
    std::string codec;
    uint64_t sentUs = 0;        // simulator's monotonic clock at send, for latency figures
    const uint8_t* data = nullptr;
    uint32_t size = 0;
};
std::vector<uint8_t> encodeFrame(const FrameMsg& f);
// Fills f (its data points into the payload). False when the payload is malformed.
bool decodeFrame(const uint8_t* payload, size_t size, FrameMsg* f);

struct RecordEntry {
    uint32_t channel = 0, type = 0, begin = 0, end = 0;
};

struct DeviceEntry {
    std::string id, uid, ip, name;
    uint16_t port = 0;
    uint8_t online = 0;
    uint16_t channels = 0;
};

struct FileEntry {
    std::string name;
    uint32_t begin = 0, end = 0, size = 0, type = 0;
};

// The lists the simulator answers with: the request's sequence number, a Status, then
// the entries. Decoders check the count against the payload and return false for a
// malformed list (at most 10000 entries).
std::vector<uint8_t> encodeRecList(uint32_t seq, Status status, const std::vector<RecordEntry>& list);
std::vector<uint8_t> encodeFileList(uint32_t seq, Status status, const std::vector<FileEntry>& list);
std::vector<uint8_t> encodeDeviceList(uint32_t seq, Status status, const std::vector<DeviceEntry>& list);
bool decodeRecList(const std::vector<uint8_t>& payload, Status* status, std::vector<RecordEntry>* out);
bool decodeFileList(const std::vector<uint8_t>& payload, Status* status, std::vector<FileEntry>* out);
bool decodeDeviceList(const std::vector<uint8_t>& payload, Status* status, std::vector<DeviceEntry>* out);

// Reads "host:port" and accepts it only when host is a numeric IPv4 loopback address
// (127.0.0.0/8) and port is 1..65535 (0 too when allowPortZero, for an ephemeral
// listening port). Used for DEVICESIM_ADDR and --listen.
bool parseLoopbackAddress(const std::string& text, std::string* host, uint16_t* port,
                          bool allowPortZero = false);

}  // namespace devicesim::wire
