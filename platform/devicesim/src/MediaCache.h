#pragma once
// Encoded media that the simulated devices send, made once with libavcodec and shared:
// a group of pictures per stream configuration and scene (looped with fresh timestamps),
// and a loop of audio frames per audio codec. Building is done at device set-up time;
// afterwards everything here is read-only and shared between links.
#include "SceneDescription.h"
#include "devicesim/DeviceConfig.h"

extern "C" {
#include <libavutil/rational.h>
}

#include <cstdint>
#include <memory>
#include <mutex>
#include <map>
#include <string>
#include <vector>

namespace devicesim {

struct EncodedFrame {
    std::vector<uint8_t> data;
    bool key = false;
};

struct EncodedVideo {
    std::string codecName;          // "H264" or "h265", as carried with frames
    int width = 0, height = 0;
    double fps = 25;                // to 1/1000 of a frame a second
    // Microseconds from one frame to the next, and a frame's place after the first
    // one of its loop (so a rate like 30 a second does not drift by whole milliseconds).
    uint64_t framePeriodUs() const;
    uint64_t frameOffsetMs(uint64_t frameNo) const;
    std::vector<EncodedFrame> frames;  // frames[0] is a key frame with its parameter sets
    double sceneSeconds = 0, encodeSeconds = 0;  // what making it took
};

struct EncodedAudio {
    std::string codecName;          // "G711A", "G711U", "AAC", "AAC1"
    int sampleRate = 8000;
    int frameMs = 20;               // duration of one frame
    std::vector<EncodedFrame> frames;
};

struct VideoJob {
    StreamConfig stream;
    SceneDescription scene;
};

class MediaDiskCache;

class MediaCache {
public:
    // Reads and stores encoded streams in DEVICESIM_MEDIA_CACHE when that names a folder.
    MediaCache();
    ~MediaCache();
    MediaCache(const MediaCache&) = delete;
    MediaCache& operator=(const MediaCache&) = delete;

    // Null with *error when the encoder is missing or fails. Encodes on the caller's
    // thread what is not cached yet.
    std::shared_ptr<const EncodedVideo> video(const StreamConfig& s, const SceneDescription& scene,
                                              std::string* error);
    std::shared_ptr<const EncodedAudio> audio(AudioCodec codec, std::string* error);
    // Encodes every job not cached yet, on up to `threads` threads at once (start-up of
    // a large device set); with verbose, one line on standard error per job with the time
    // it took. False with *error when one fails; what succeeded is kept.
    bool prepare(const std::vector<VideoJob>& jobs, unsigned threads, bool verbose, std::string* error);

private:
    std::shared_ptr<EncodedVideo> encodeOrLoad(const std::string& key, const VideoJob& job, std::string* error);

    const std::unique_ptr<MediaDiskCache> disk_;
    std::mutex mutex_;  // guards both maps; held while encoding (start-up only)
    std::map<std::string, std::shared_ptr<const EncodedVideo>> video_;
    std::map<int, std::shared_ptr<const EncodedAudio>> audio_;
};

// A frame rate as the encoders take it: fps to 1/1000, reduced (12.5 is 25/2).
AVRational frameRateOf(double fps);

// Encoders, exposed for MediaCache and the tests. The circle form draws the scene
// without a label.
std::shared_ptr<EncodedVideo> encodeVideo(const StreamConfig& s, const SceneDescription& scene,
                                          std::string* error);
std::shared_ptr<EncodedVideo> encodeVideo(const StreamConfig& s, const Circle& c,
                                          std::string* error);
std::shared_ptr<EncodedAudio> encodeAudio(AudioCodec codec, std::string* error);

}  // namespace devicesim
