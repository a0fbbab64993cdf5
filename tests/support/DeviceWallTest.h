#pragma once
// The host with the plug-in in front of an in-process simulator that serves the default
// device set (platform/devicesim/devices.json), its streams made small. Header-only:
// for the suites that link the simulator.
#include "devicesim/ConfigJson.h"
#include "devicesim/Simulator.h"
#include "support/SmallStreams.h"
#include "support/WallhostRun.h"

#include <ctime>
#include <memory>
#include <string>
#include <vector>

// The simulator starts before each test and stops after it. A suite that serves other
// devices overrides Devices and keeps the start, the stop and sim_.
class DeviceWallTest : public WallhostTest {
protected:
    void SetUp() override
    {
        WallhostTest::SetUp();
        devicesim::SimConfig config;
        std::string error;
        loadedAt_ = static_cast<uint32_t>(std::time(nullptr));
        ASSERT_TRUE(Devices(&config, &error)) << error;
        config_ = config;
        sim_ = devicesim::Simulator::start(config, "127.0.0.1:0", &error);
        ASSERT_TRUE(sim_) << error;
    }
    // The devices the simulator serves; false, with the reason in error, when they
    // cannot be made. By default the default device set, its streams no wider than
    // MaxStreamWidth.
    virtual bool Devices(devicesim::SimConfig* config, std::string* error)
    {
        if (!devicesim::loadConfigFile(VW_SOURCE_DIR "/platform/devicesim/devices.json", loadedAt_, config, error)) {
            return false;
        }
        ShrinkStreams(config, MaxStreamWidth());
        return true;
    }
    // How wide the default set's streams may be in this test.
    virtual int MaxStreamWidth() const { return 320; }
    void TearDown() override
    {
        sim_.reset();
        WallhostTest::TearDown();
    }
    // The script on a view of width x height; environment adds to the simulator's
    // address (the default silences the audio device).
    HostRun RunPage(std::vector<std::string> script, int width = 640, int height = 480,
                    std::vector<std::string> environment = {"ALSOFT_DRIVERS=null"})
    {
        return Finish(StartPage(std::move(script), width, height, std::move(environment)));
    }
    // The same in two halves (WallhostTest::Start and Finish), for a test that watches
    // the host while it runs. environment comes after the simulator's address and a
    // reply time-out of 1500 ms, so it may set another.
    pid_t StartPage(std::vector<std::string> script, int width = 640, int height = 480,
                    const std::vector<std::string>& environment = {"ALSOFT_DRIVERS=null"})
    {
        script.insert(script.begin(),
                      R"({"host":"view","w":)" + std::to_string(width) + R"(,"h":)" + std::to_string(height) + "}");
        std::vector<std::string> full = {"DEVICESIM_ADDR=" + sim_->address(), "DEVICESIM_TIMEOUT_MS=1500"};
        full.insert(full.end(), environment.begin(), environment.end());
        return Start(script, {"--plugin", VideowallPluginPath()}, full);
    }
    devicesim::SimConfig config_;  // the devices the simulator serves
    // The time the device set's recording ages count from (encoding the streams at start
    // may take a loaded machine several seconds, so a test's own clock is later).
    uint32_t loadedAt_ = 0;
    std::unique_ptr<devicesim::Simulator> sim_;
};
