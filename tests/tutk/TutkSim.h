#pragma once
// A simulator with a few TUTK devices for the stand-in and client tests, shared by the
// suite, and a wait with a deadline.
#include "devicesim/Simulator.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <thread>

namespace tutk_test {

constexpr const char* kCam = "TUTKCAM0000000000001";     // 1 channel, admin / pw
constexpr const char* kNvr = "TUTKNVR0000000000004";     // 4 channels
constexpr const char* kReject = "TUTKREJ0000000000003";  // 3 channels, channel 2 refuses
constexpr const char* kOffline = "TUTKOFF0000000000001";
constexpr const char* kBadCount = "TUTKBAD0000000000001";  // reports 100000 channels
constexpr const char* kTrunc = "TUTKCUT0000000000001";     // every 2nd frame loses its tail

inline devicesim::DeviceConfig TutkDevice(const std::string& uid, int channels)
{
    devicesim::DeviceConfig d;
    d.uid = uid;
    d.ip = "10.3.0." + std::to_string(channels);
    d.port = 32761;
    d.name = "camera " + uid;
    d.password = "pw";
    d.lynk = d.hlnet = false;
    d.channels.assign(size_t(channels), devicesim::ChannelConfig{});
    return d;
}

// Starts the simulator on a loopback port of its own and points the stand-in at it, with a
// reply time-out long enough for a busy machine; nullptr (and the reason) when it cannot.
inline devicesim::Simulator* StartTutkSimulator(const devicesim::SimConfig& config, std::string* error)
{
    devicesim::Simulator* sim = devicesim::Simulator::start(config, "127.0.0.1:0", error).release();
    if (sim) {
        setenv("DEVICESIM_ADDR", sim->address().c_str(), 1);
        setenv("DEVICESIM_TIMEOUT_MS", "2000", 1);
    }
    return sim;
}

class TutkSimTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        devicesim::SimConfig config;
        config.devices.push_back(TutkDevice(kCam, 1));
        config.devices.push_back(TutkDevice(kNvr, 4));
        devicesim::DeviceConfig reject = TutkDevice(kReject, 3);
        reject.faults.rejectAvChannel = 2;
        config.devices.push_back(reject);
        devicesim::DeviceConfig offline = TutkDevice(kOffline, 1);
        offline.faults.offline = true;
        config.devices.push_back(offline);
        devicesim::DeviceConfig bad = TutkDevice(kBadCount, 1);
        bad.faults.ioctrlChannelCount = 100000;
        config.devices.push_back(bad);
        devicesim::DeviceConfig cut = TutkDevice(kTrunc, 1);
        cut.channels[0].audio = devicesim::AudioCodec::G711A;
        cut.faults.truncateEvery = 2;  // one video to two audio frames: both kinds get cut
        config.devices.push_back(cut);
        devicesim::DeviceConfig plain;  // not a TUTK device: no UID
        plain.id = "PLAIN0001";
        plain.ip = "10.3.0.99";
        plain.port = 80;
        plain.password = "pw";
        config.devices.push_back(plain);
        std::string error;
        sim_ = StartTutkSimulator(config, &error);
        ASSERT_NE(sim_, nullptr) << error;
    }
    static void TearDownTestSuite()
    {
        delete sim_;
        sim_ = nullptr;
    }
    static inline devicesim::Simulator* sim_ = nullptr;
};

// Polls cond until it holds or ms pass; returns its last value.
inline bool WaitFor(const std::function<bool()>& cond, int ms = 5000)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (!cond()) {
        if (std::chrono::steady_clock::now() >= deadline)
            return cond();
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

}  // namespace tutk_test
