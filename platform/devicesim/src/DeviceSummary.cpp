/*
 * Builds the one-line text for a device by appending parts in a fixed order: names and address,
 * protocols, channels, then optional notes. Channels are rendered by streamsText, and the same
 * text decides whether they can be described once for the whole device.
 */
#include "DeviceSummary.h"

#include <cstdio>

namespace devicesim {

namespace {

std::string streamsText(const ChannelConfig& ch)
{
    // A channel without streams is shown as having one StreamConfig with default values.
    const std::vector<StreamConfig> streams = ch.streams.empty() ? std::vector<StreamConfig>{StreamConfig{}} : ch.streams;
    std::string out;
    for (const StreamConfig& s : streams) {
        if (!out.empty())
            out += ", ";
        char fps[32];
        // %g drops trailing zeros, so 25 prints as "25" and 12.5 as "12.5".
        std::snprintf(fps, sizeof fps, "%g", s.fps);
        out += std::to_string(s.width) + "x" + std::to_string(s.height) + " " +
               (s.codec == VideoCodec::H265 ? "H.265" : "H.264") + " " + fps + " fps";
        if (s.scene == Scene::Fisheye)
            out += " fisheye";
        else if (s.scene == Scene::FisheyeMotion)
            out += " fisheye, moving ball";
    }
    // Indexed by the numeric value of AudioCodec, so the order must follow the enum and a new
    // codec needs an entry. A null entry prints nothing.
    static const char* const kAudio[] = {nullptr, "G.711A", "G.711U", "AAC", "AAC"};
    if (const char* audio = kAudio[int(ch.audio)])
        out += std::string(", ") + audio + " audio";
    return out;
}

bool sameStreams(const ChannelConfig& a, const ChannelConfig& b)
{
    // Compares only what is printed: channels that differ in gop, or in AAC against AAC1, count as
    // alike.
    return streamsText(a) == streamsText(b);
}

}  // namespace

std::string deviceSummary(const DeviceConfig& d)
{
    std::string line = !d.id.empty() ? d.id : !d.uid.empty() ? "UID " + d.uid : d.ip;
    // Added only when the id leads the line, as otherwise the UID is already there.
    if (!d.id.empty() && !d.uid.empty())
        line += " UID " + d.uid;
    if (!d.ip.empty())
        line += " " + d.ip + (d.port ? ":" + std::to_string(d.port) : std::string());
    if (!d.name.empty())
        line += " (" + d.name + ")";
    line += ":";
    for (const char* p : {"lynk", "hlnet", "tutk"})
        if ((std::string(p) == "lynk" && d.lynk) || (std::string(p) == "hlnet" && d.hlnet) ||
            (std::string(p) == "tutk" && d.tutk))
            line += std::string(" ") + p;
    const size_t n = d.channels.size();
    bool alike = true;
    // The first channel is compared with itself, which is harmless; with no channels the loop
    // never touches d.channels[0].
    for (const auto& ch : d.channels)
        alike = alike && sameStreams(ch, d.channels[0]);
    // Only the singular form brings its own colon. Several channels continue with " of ..." when
    // alike, or with ": ch 0 ...; ch 1 ..." when not, and zero channels end at "0 channels".
    line += "; " + std::to_string(n) + (n == 1 ? " channel: " : " channels");
    if (n > 1 && alike) {
        line += " of " + streamsText(d.channels[0]);
    } else if (n > 1) {
        for (size_t c = 0; c < n; ++c)
            line += (c ? "; ch " : ": ch ") + std::to_string(c) + " " + streamsText(d.channels[c]);
    } else if (n == 1) {
        line += streamsText(d.channels[0]);
    }
    if (!d.recordings.empty())
        line += "; " + std::to_string(d.recordings.size()) + (d.recordings.size() == 1 ? " recording" : " recordings");
    if (!d.token.empty())
        line += "; verify token";
    if (d.faults.offline)
        line += "; offline";
    return line;
}

}  // namespace devicesim
