#pragma once
// A configured device at run time: its configuration, the encoded media of every stream
// and channel, and its fault switches. Everything but the faults is read-only after
// creation; the faults are read and replaced under `mutex`.
#include "MediaCache.h"
#include "devicesim/DeviceConfig.h"

#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace devicesim {

struct SimChannel {
    std::vector<std::shared_ptr<const EncodedVideo>> streams;  // at least one
    std::vector<StreamConfig> configs;
    std::shared_ptr<const EncodedAudio> audio;                   // may be null
    // Per stream (as streams): the side-data record sent after each key frame, with the
    // circle in that stream's pixels; empty records: none.
    std::vector<std::vector<uint8_t>> sideData;
};

struct SimDevice {
    DeviceConfig config;               // faults inside are the start values only
    std::vector<SimChannel> channels;
    std::string key;                   // how records name it: id, else UID, else address

    Faults faults() const
    {
        std::lock_guard<std::mutex> lock(mutex);
        return current;
    }
    void setFaults(const Faults& f)
    {
        std::lock_guard<std::mutex> lock(mutex);
        current = f;
    }
    bool serves(const std::string& proto) const
    {
        return (proto == "lynk" && config.lynk) || (proto == "hlnet" && config.hlnet) ||
               (proto == "tutk" && config.tutk);
    }

    mutable std::mutex mutex;
    Faults current;
};

// Builds the run-time device: validates, encodes (through the cache). Null with *error.
std::shared_ptr<SimDevice> makeDevice(const DeviceConfig& config, MediaCache& cache,
                                      std::string* error);

// The pictures the device's streams need, for MediaCache::prepare.
std::vector<VideoJob> videoJobs(const DeviceConfig& config);

}  // namespace devicesim
