/*
 * Turns the JSON text of a device set into a SimConfig, or into one line of text saying what is
 * wrong. Control runs from parseConfig down through parseDevice, parseChannel and parseStream,
 * with recordings, files and faults read on the way. Each level rejects unknown keys first and
 * falls back to a default for a key left out. A failure is thrown, picks up the names of its
 * stream, channel and device as it passes through within, and ends in parseConfig as false plus
 * the text. The caller's SimConfig is written only after the whole set has been read.
 */
#include "devicesim/ConfigJson.h"

#include "FileStoreJson.h"

#include <nlohmann/json.hpp>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>

namespace devicesim {

namespace {
using nlohmann::json;

// Carries a message that is already fit to show. Library exceptions need their tag cut off by
// plain, so the catch blocks treat the two apart.
struct Bad : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// Runs before any other read of j, so the parsers can rely on having an object. Rejecting unknown
// keys turns a misspelt one, such as "heigth", into an error instead of a silently used default.
void onlyKeys(const json& j, const std::set<std::string>& allowed, const std::string& where)
{
    if (!j.is_object())
        throw Bad(where + " must be an object");
    for (auto it = j.begin(); it != j.end(); ++it)
        if (!allowed.count(it.key()))
            throw Bad("unknown key '" + it.key() + "' in " + where);
}

// The library's own words without its "[json.exception.type_error.302] " tag.
std::string plain(const char* what)
{
    // "[json.exception.type_error.302] type must be string" becomes "type must be string". Text
    // without a leading bracket, or with no closing one, is returned whole. The result is a copy,
    // so it outlives the exception that owns what.
    const char* text = what;
    if (text[0] == '[')
        if (const char* end = std::strchr(text, ']'))
            text = end[1] == ' ' ? end + 2 : end + 1;
    return text;
}

// Runs parse with `where` put before the reason of a failure, so that a message names
// the device, channel or stream it is about.
template <typename F>
auto within(const std::string& where, F parse) -> decltype(parse())
{
    // Calls nest, and each level adds its own prefix to the message of the level below, for
    // example "device cam1: channel 0: stream 1: width out of range 0..8192".
    try {
        // A json::exception is also a std::exception, so its handler has to come first or the
        // library's tag would stay in the message.
        return parse();
    } catch (const json::exception& e) {
        throw Bad(where + ": " + plain(e.what()));
    } catch (const std::exception& e) {
        throw Bad(where + ": " + e.what());
    }
}

// Leaves *out as it was when the key is missing, so the default set by the struct survives. A null
// value counts as present and is refused as a wrong type for the strings and bools read here.
template <typename T>
void take(const json& j, const char* key, T* out)
{
    if (!j.contains(key))
        return;
    try {
        *out = j.at(key).get<T>();
    } catch (const json::type_error&) {
        throw Bad(std::string(key) + " has the wrong type (" + j.at(key).type_name() + ")");
    }
}

// The number under key within lo..hi; whole: it must be an integer.
double takeNumber(const json& j, const char* key, double fallback, double lo, double hi, bool whole = false)
{
    // The fallback is returned without a range check, so it may lie outside lo..hi.
    if (!j.contains(key))
        return fallback;
    const auto& v = j.at(key);
    // The check is on how the number is written: 25.0 is a floating-point value to the library and
    // fails where an integer is wanted.
    if (whole ? !v.is_number_integer() : !v.is_number())
        throw Bad(std::string(key) + (whole ? " must be an integer" : " must be a number"));
    const double x = v.get<double>();
    // Written as a negated "inside" test so that a NaN would be refused as well.
    if (!(x >= lo && x <= hi)) {
        char range[64];
        std::snprintf(range, sizeof range, " out of range %g..%g", lo, hi);
        throw Bad(std::string(key) + range);
    }
    return x;
}

// Going through double loses nothing: both bounds are ints, and a double holds each 32-bit integer
// exactly. The range check comes first, so the cast back cannot overflow.
int takeInt(const json& j, const char* key, int fallback, int lo, int hi)
{
    return int(takeNumber(j, key, fallback, lo, hi, true));
}

StreamConfig parseStream(const json& j)
{
    onlyKeys(j, {"codec", "width", "height", "fps", "gop", "scene"}, "stream");
    StreamConfig s;
    // A key that is present but not a string makes value() throw, which within turns into a
    // message for this stream.
    const std::string codec = j.value("codec", "h264");
    if (codec == "h264")
        s.codec = VideoCodec::H264;
    else if (codec == "h265")
        s.codec = VideoCodec::H265;
    else
        throw Bad("codec must be h264 or h265");
    // The current member is passed as the fallback, so the defaults are kept in StreamConfig
    // alone.
    s.width = takeInt(j, "width", s.width, 0, 8192);
    s.height = takeInt(j, "height", s.height, 0, 8192);
    s.fps = takeNumber(j, "fps", s.fps, 0, 1000);
    s.gop = takeInt(j, "gop", s.gop, 0, 100000);
    const std::string scene = j.value("scene", "pattern");
    if (scene == "pattern")
        s.scene = Scene::Pattern;
    else if (scene == "fisheye")
        s.scene = Scene::Fisheye;
    else if (scene == "fisheye_motion")
        s.scene = Scene::FisheyeMotion;
    else
        throw Bad("scene must be pattern, fisheye or fisheye_motion");
    return s;
}

// Fields left out are taken from defaults, which lets one circle be described as a change to
// another.
Circle parseCircle(const json& k, const Circle& defaults)
{
    onlyKeys(k, {"x", "y", "radius", "lens_type", "view_marker"}, "circle");
    Circle c = defaults;
    c.x = takeInt(k, "x", c.x, 0, 8192);
    c.y = takeInt(k, "y", c.y, 0, 8192);
    c.radius = takeInt(k, "radius", c.radius, 0, 8192);
    c.lensType = takeInt(k, "lens_type", defaults.lensType, -1000000, 1000000);
    c.viewMarker = takeInt(k, "view_marker", defaults.viewMarker, INT32_MIN, INT32_MAX);
    return c;
}

ChannelConfig parseChannel(const json& j)
{
    onlyKeys(j, {"streams", "audio", "side_data", "circle", "reported_circle"}, "channel");
    ChannelConfig c;
    // The index in the message is the number of streams read so far, so it counts from 0, as the
    // channel index does; unnamed devices count from 1.
    if (j.contains("streams"))
        for (const auto& s : j.at("streams"))
            c.streams.push_back(within("stream " + std::to_string(c.streams.size()), [&] { return parseStream(s); }));
    const std::string audio = j.value("audio", "none");
    static const std::map<std::string, AudioCodec> audios = {
        {"none", AudioCodec::None}, {"g711a", AudioCodec::G711A}, {"g711u", AudioCodec::G711U},
        {"aac", AudioCodec::AAC}, {"aac1", AudioCodec::AAC1}};
    // Looked up before at(), whose own exception would not list the accepted names.
    if (!audios.count(audio))
        throw Bad("audio must be none, g711a, g711u, aac or aac1");
    c.audio = audios.at(audio);
    const std::string side = j.value("side_data", "none");
    if (side == "none")
        c.sideData = SideData::None;
    else if (side == "circle")
        c.sideData = SideData::Circle;
    else if (side == "two_lens")
        c.sideData = SideData::TwoLens;
    else
        throw Bad("side_data must be none, circle or two_lens");
    if (j.contains("circle"))
        c.circle = parseCircle(j.at("circle"), c.circle);
    // Read after "circle" because that circle supplies the defaults. With circle x 100 and radius
    // 500, a reported_circle of {"x": 120} gives x 120 and radius 500. Reading them in the other
    // order would fill the gaps from the built-in circle.
    if (j.contains("reported_circle"))
        c.reportedCircle = parseCircle(j.at("reported_circle"), c.circle);
    return c;
}

TutkFaults parseTutkFaults(const json& j)
{
    onlyKeys(j, {"silent", "video_codec_id", "oversize_every", "playback_busy"}, "tutk faults");
    TutkFaults t;
    take(j, "silent", &t.silent);
    t.videoCodecId = takeInt(j, "video_codec_id", 0, 0, 65535);
    t.oversizeEvery = takeInt(j, "oversize_every", 0, 0, INT32_MAX);
    t.playbackBusy = takeInt(j, "playback_busy", 0, 0, INT32_MAX);
    return t;
}

Faults parseFaults(const json& j)
{
    // A new fault needs its key here as well as its read below, or it is refused as unknown.
    onlyKeys(j, {"offline", "refuse", "connect_delay_ms", "login_delay_ms", "connect_result",
                 "login_result", "drop_after_frames", "drop_reason", "corrupt_every",
                 "truncate_every", "stall_after_frames", "slow_reader_ms", "garbage_after_frames",
                 "reject_av_channel", "ioctrl_channel_count", "hang_after_frames", "frame_timestamp",
                 "answer_twice", "ignore_stream_open", "stream_open_result", "tutk"},
             "faults");
    Faults f;
    take(j, "offline", &f.offline);
    take(j, "refuse", &f.refuse);
    f.connectDelayMs = takeInt(j, "connect_delay_ms", 0, 0, 600000);
    f.loginDelayMs = takeInt(j, "login_delay_ms", 0, 0, 600000);
    // Assigned only when the key is present, because 0 is an accepted result and must stay
    // distinct from a key left out. The same goes for login_result, ioctrl_channel_count and
    // stream_open_result.
    if (j.contains("connect_result"))
        f.connectResult = takeInt(j, "connect_result", 0, INT32_MIN, INT32_MAX);
    if (j.contains("login_result"))
        f.loginResult = takeInt(j, "login_result", 0, INT32_MIN, INT32_MAX);
    // For the frame counts that default to -1, that is also the lowest accepted value, so a file
    // may write the default out. 0 is accepted too and is a different setting.
    f.dropAfterFrames = takeInt(j, "drop_after_frames", -1, -1, INT32_MAX);
    f.dropReason = takeInt(j, "drop_reason", 5, INT32_MIN, INT32_MAX);
    f.corruptEvery = takeInt(j, "corrupt_every", 0, 0, INT32_MAX);
    f.truncateEvery = takeInt(j, "truncate_every", 0, 0, INT32_MAX);
    f.stallAfterFrames = takeInt(j, "stall_after_frames", -1, -1, INT32_MAX);
    f.slowReaderMs = takeInt(j, "slow_reader_ms", 0, 0, 60000);
    f.garbageAfterFrames = takeInt(j, "garbage_after_frames", -1, -1, INT32_MAX);
    f.rejectAvChannel = takeInt(j, "reject_av_channel", -1, -1, 63);
    if (j.contains("ioctrl_channel_count"))
        f.ioctrlChannelCount = takeInt(j, "ioctrl_channel_count", 0, INT32_MIN, INT32_MAX);
    f.hangAfterFrames = takeInt(j, "hang_after_frames", -1, -1, INT32_MAX);
    if (j.contains("frame_timestamp")) {
        // Read directly and not through takeNumber, since a double is exact only up to 2^53 and
        // this field has 64 bits. Negative numbers and fractions fail the check.
        if (!j.at("frame_timestamp").is_number_unsigned())
            throw Bad("frame_timestamp must be an unsigned integer");
        f.frameTimestamp = j.at("frame_timestamp").get<uint64_t>();
    }
    take(j, "answer_twice", &f.answerTwice);
    take(j, "ignore_stream_open", &f.ignoreStreamOpen);
    if (j.contains("stream_open_result"))
        f.streamOpenResult = takeInt(j, "stream_open_result", 0, INT32_MIN, INT32_MAX);
    if (j.contains("tutk"))
        f.tutk = parseTutkFaults(j.at("tutk"));
    return f;
}

DeviceConfig parseDevice(const json& j, uint32_t now)
{
    onlyKeys(j, {"id", "uid", "address", "name", "user", "password", "token", "protocols",
                 "setup_reply", "channels", "channel_count", "recordings", "files", "faults"},
             "device");
    DeviceConfig d;
    take(j, "id", &d.id);
    take(j, "uid", &d.uid);
    take(j, "name", &d.name);
    take(j, "user", &d.user);
    take(j, "password", &d.password);
    take(j, "token", &d.token);
    take(j, "setup_reply", &d.setupReply);
    if (j.contains("address")) {
        const std::string a = j.at("address").get<std::string>();
        const size_t colon = a.rfind(':');
        d.ip = a.substr(0, colon);
        if (colon != std::string::npos) {
            const std::string p = a.substr(colon + 1);
            // The length and digit tests come before stol, which would throw on text that is not a
            // number and accept signs and spaces. Five digits still allow 65536..99999, hence the
            // last test.
            if (p.empty() || p.size() > 5 || p.find_first_not_of("0123456789") != std::string::npos ||
                std::stol(p) > 65535)
                throw Bad("address port must be 0..65535");
            d.port = uint16_t(std::stol(p));
        }
    }
    if (j.contains("protocols")) {
        // A given list replaces the default protocols instead of adding to them, so an empty list
        // turns all three off.
        d.lynk = d.hlnet = d.tutk = false;
        for (const auto& p : j.at("protocols")) {
            const std::string s = p.get<std::string>();
            if (s == "lynk")
                d.lynk = true;
            else if (s == "hlnet")
                d.hlnet = true;
            else if (s == "tutk")
                d.tutk = true;
            else
                throw Bad("protocols are lynk, hlnet and tutk");
        }
    }
    if (j.contains("channels")) {
        // Listed channels replace whatever DeviceConfig starts with. It also makes the index in
        // the messages below start from 0.
        d.channels.clear();
        for (const auto& c : j.at("channels"))
            d.channels.push_back(
                within("channel " + std::to_string(d.channels.size()), [&] { return parseChannel(c); }));
    }
    if (j.contains("channel_count")) {
        const int n = takeInt(j, "channel_count", 1, 1, 64);
        // Copied by value because assign must not be given a reference to an element of the vector
        // it is rewriting. Every channel becomes a copy of the first: two listed channels with
        // channel_count 4 give four copies of channel 0, and the second is dropped.
        const ChannelConfig first = d.channels.empty() ? ChannelConfig{} : d.channels[0];
        d.channels.assign(size_t(n), first);
    }
    if (j.contains("recordings"))
        for (const auto& r : j.at("recordings")) {
            onlyKeys(r, {"channel", "type", "begin", "end", "begin_ago_s", "duration_s"}, "recording");
            Recording rec;
            rec.channel = takeInt(r, "channel", 0, 0, 63);
            rec.type = takeInt(r, "type", 1, 0, 255);
            // begin_ago_s takes precedence: begin and end are then accepted but not read, and
            // duration_s counts only here. With now 1700000000, begin_ago_s 600 and no duration_s,
            // the recording runs from 1699999400 to 1699999460.
            if (r.contains("begin_ago_s")) {
                const int ago = takeInt(r, "begin_ago_s", 0, 0, 100000000);
                rec.begin = now - uint32_t(ago);
                rec.end = rec.begin + uint32_t(takeInt(r, "duration_s", 60, 1, 100000000));
            } else {
                rec.begin = uint32_t(takeInt(r, "begin", 0, 0, INT32_MAX));
                rec.end = uint32_t(takeInt(r, "end", 0, 0, INT32_MAX));
            }
            d.recordings.push_back(rec);
        }
    if (j.contains("files"))
        d.files = parseFileStore(j.at("files"), now);
    if (j.contains("faults"))
        d.faults = parseFaults(j.at("faults"));
    return d;
}
}  // namespace

// Returns false on any failure and leaves *out untouched. error may be null, in which case the
// reason is dropped.
bool parseConfig(const std::string& text, uint32_t now, SimConfig* out, std::string* error)
{
    try {
        json j;
        // Caught separately so that broken syntax is told apart from well-formed JSON with wrong
        // contents.
        try {
            j = json::parse(text);
        } catch (const json::parse_error& e) {
            throw Bad("not valid JSON: " + plain(e.what()));
        }
        onlyKeys(j, {"devices"}, "configuration");
        if (!j.contains("devices") || !j.at("devices").is_array())
            throw Bad("\"devices\" must be a list of devices");
        SimConfig cfg;
        for (const auto& d : j.at("devices")) {
            // Named by its id when it has a readable one, else by its place in the list.
            std::string name = "device " + std::to_string(cfg.devices.size() + 1);
            // Runs before parseDevice has checked d, so it tests for an object and a string
            // itself. An id wins over a uid: a device with only uid ABC is named "device UID ABC",
            // and the second entry with neither is "device 2".
            for (const char* key : {"id", "uid"})
                if (d.is_object() && d.contains(key) && d.at(key).is_string() && !d.at(key).get<std::string>().empty()) {
                    name = std::string("device ") + (key[0] == 'u' ? "UID " : "") + d.at(key).get<std::string>();
                    break;
                }
            cfg.devices.push_back(within(name, [&] { return parseDevice(d, now); }));
        }
        *out = std::move(cfg);
        return true;
    } catch (const json::exception& e) {
        if (error)
            *error = plain(e.what());
        return false;
    } catch (const std::exception& e) {
        if (error)
            *error = e.what();
        return false;
    }
}

bool loadDefaultConfig(uint32_t now, SimConfig* out, std::string* error)
{
    // The built-in set goes through the same parser, so a mistake in it is reported like one in a
    // file.
    return parseConfig(kDefaultDevicesJson, now, out, error);
}

bool loadConfigFile(const std::string& path, uint32_t now, SimConfig* out, std::string* error)
{
    std::ifstream in(path);
    if (!in) {
        // errno is read right after the failed open, before another call can change it.
        if (error)
            *error = "cannot read " + path + ": " + std::strerror(errno);
        return false;
    }
    std::error_code ec;
    if (std::filesystem::is_directory(path, ec)) {  // a folder opens, but does not read
        if (error)
            *error = "cannot read " + path + ": it is a folder";
        return false;
    }
    std::stringstream ss;
    // An empty file leaves an empty string, which parseConfig reports as not valid JSON.
    ss << in.rdbuf();
    if (!parseConfig(ss.str(), now, out, error)) {
        // parseConfig has set *error by now, so the path can be put before it.
        if (error)
            *error = path + ": " + *error;
        return false;
    }
    return true;
}

}  // namespace devicesim
