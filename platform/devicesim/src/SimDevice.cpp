/*
 * Checks a device's configuration and builds the simulated device from it. makeDevice() validates
 * first, since the later steps index and scale without checks of their own, then takes each
 * stream's video and each channel's audio from the shared MediaCache and adds the side data.
 * videoJobs() lists the same streams without touching a cache. Failures come back as false or
 * null, with the reason in error.
 */
#include "SimDevice.h"

#include "SideData.h"
#include "devicesim/Simulator.h"

namespace devicesim {

namespace {
bool textOk(const std::string& s, size_t max) { return s.size() <= max; }
}  // namespace

bool validateDevice(const DeviceConfig& d, std::string* error)
{
    auto fail = [&](const std::string& why) {
        // Names the device by its first non-empty identifier; error may be null when the caller
        // wants no reason.
        if (error)
            *error = "device '" + (d.id.empty() ? d.uid.empty() ? d.ip : d.uid : d.id) + "': " + why;
        return false;
    };
    // One of the three is enough, but without any the device would have an empty key.
    if (d.id.empty() && d.uid.empty() && d.ip.empty())
        return fail("needs an id, a UID or an address");
    if (!textOk(d.id, 63) || !textOk(d.uid, 63) || !textOk(d.ip, 63) || !textOk(d.name, 63) ||
        !textOk(d.user, 63) || !textOk(d.password, 127) || !textOk(d.token, 255) ||
        !textOk(d.setupReply, 65536))
        return fail("a text field is too long");
    if (d.channels.empty() || d.channels.size() > 64)
        return fail("channel count must be 1..64");
    for (const auto& ch : d.channels) {
        if (ch.streams.size() > 4)
            return fail("at most 4 streams a channel");
        for (const auto& s : ch.streams) {
            // The OR has its lowest bit set when either number is odd, so 640x361 is refused.
            // Chroma planes are half the size each way, which needs even sizes.
            if (s.width < 8 || s.height < 8 || s.width > 1920 || s.height > 1920 ||
                (s.width | s.height) & 1)
                return fail("picture size must be even, 8x8 .. 1920x1920");
            if (s.fps < 1 || s.fps > 60)
                return fail("frame rate must be 1..60");
            if (s.gop < 1 || s.gop > 250)
                return fail("GOP must be 1..250");
        }
        if (ch.circle.radius < 0 || ch.circle.radius > 4096 ||
            (ch.reportedCircle && (ch.reportedCircle->radius < 0 || ch.reportedCircle->radius > 4096)))
            return fail("circle radius out of range");
    }
    for (const auto& r : d.recordings) {
        if (r.channel < 0 || size_t(r.channel) >= d.channels.size())
            return fail("recording on a channel the device does not have");
        // Equal times are refused too, so a recording is never empty.
        if (r.end <= r.begin)
            return fail("recording ends before it begins");
        if (r.type < 0 || r.type > 255)
            return fail("recording type must be 0..255");
    }
    std::string why;
    // The store gives its own reason, to which fail() adds the device's name.
    if (!validateFileStore(d.files, &why))
        return fail(why);
    const Faults& f = d.faults;
    // Only hangAfterFrames may be -1; the other values start at 0.
    if (f.connectDelayMs < 0 || f.connectDelayMs > 600000 || f.loginDelayMs < 0 ||
        f.loginDelayMs > 600000 || f.slowReaderMs < 0 || f.slowReaderMs > 60000 ||
        f.corruptEvery < 0 || f.truncateEvery < 0 || f.hangAfterFrames < -1)
        return fail("fault value out of range");
    return true;
}

std::shared_ptr<SimDevice> makeDevice(const DeviceConfig& config, MediaCache& cache,
                                      std::string* error)
{
    if (!validateDevice(config, error))
        return nullptr;
    auto dev = std::make_shared<SimDevice>();
    dev->config = config;
    // A separate copy, so that changing the current faults leaves the configured ones as they
    // were.
    dev->current = config.faults;
    // Reads the caller's file list and writes to the device's copy, so it has to come after config
    // is copied, which would overwrite the result.
    if (!resolveFileStore(config.files, &dev->config.files, error))
        return nullptr;
    dev->key = !config.id.empty() ? config.id : !config.uid.empty() ? config.uid : config.ip;
    for (size_t c = 0; c < config.channels.size(); ++c) {
        const ChannelConfig& ch = config.channels[c];
        SimChannel sc;
        // sceneFor() and videoJobs() make the same replacement, so stream 0 exists for them all.
        sc.configs = ch.streams.empty() ? std::vector<StreamConfig>{StreamConfig{}} : ch.streams;
        for (size_t i = 0; i < sc.configs.size(); ++i) {
            const SceneDescription scene = sceneFor(config, int(c), int(i));
            auto v = cache.video(sc.configs[i], scene, error);
            // Returning here releases the partly built device; the caller gets a whole one or
            // none.
            if (!v)
                return nullptr;
            sc.streams.push_back(v);
            // A reported circle may differ from the drawn one. It too is given in the first
            // stream's pixels, so it is scaled to stream i.
            const Circle reported =
                ch.reportedCircle ? scaleCircle(*ch.reportedCircle, sc.configs[0].width, sc.configs[0].height,
                                                sc.configs[i].width, sc.configs[i].height)
                                  : scene.circle;
            // An empty entry stands for no side data, so that sideData[i] belongs to streams[i].
            if (ch.sideData == SideData::Circle)
                sc.sideData.push_back(circleSideData(reported));
            else if (ch.sideData == SideData::TwoLens)
                sc.sideData.push_back(twoLensSideData(reported));
            else
                sc.sideData.emplace_back();
        }
        // Audio is held once per channel and shared by its streams.
        if (ch.audio != AudioCodec::None) {
            sc.audio = cache.audio(ch.audio, error);
            if (!sc.audio)
                return nullptr;
        }
        dev->channels.push_back(std::move(sc));
    }
    return dev;
}

// The pairs follow the order in which makeDevice() asks for them, channel by channel. A channel
// without streams still gives one job, so channels with 0 and 2 streams give 3. The configuration
// is not validated here.
std::vector<VideoJob> videoJobs(const DeviceConfig& config)
{
    std::vector<VideoJob> jobs;
    for (size_t c = 0; c < config.channels.size(); ++c) {
        const auto& streams = config.channels[c].streams;
        const size_t n = streams.empty() ? 1 : streams.size();
        for (size_t i = 0; i < n; ++i)
            jobs.push_back({streams.empty() ? StreamConfig{} : streams[i], sceneFor(config, int(c), int(i))});
    }
    return jobs;
}

}  // namespace devicesim
