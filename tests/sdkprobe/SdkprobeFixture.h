#pragma once
// One simulator per test program with the devices the sdkprobe runs use, and a folder
// of its own for each run (the program writes ./test.h264 and its report there).
#include "ProbeProcess.h"
#include "support/TestDevices.h"
#include "devicesim/Simulator.h"

#include <gtest/gtest.h>

#include <chrono>
#include <ctime>
#include <filesystem>
#include <functional>
#include <thread>
#include <memory>
#include <string>
#include <vector>

constexpr const char* kCameraPassword = "Secr3tPw!";

class SdkprobeTest : public ::testing::Test {
public:
    static void SetUpTestSuite()
    {
        using namespace devicesim;
        SimConfig cfg;
        cfg.devices.push_back(devicesim_test::plainCamera("CAM1", kCameraPassword));
        DeviceConfig nvr = devicesim_test::recorder("NVR1", 2, uint32_t(std::time(nullptr)));
        std::tm t{};
        t.tm_year = 2017 - 1900;
        t.tm_mon = 6;
        t.tm_mday = 24;
        t.tm_hour = 10;
        // Spans the fixed condition of the file search (2017-07-24 about 11 h, UTC).
        nvr.recordings.push_back({0, 1, uint32_t(timegm(&t)), uint32_t(timegm(&t)) + 7200});
        cfg.devices.push_back(nvr);
        DeviceConfig off = devicesim_test::plainCamera("OFF1");
        off.faults.offline = true;
        cfg.devices.push_back(off);
        std::string error;
        sim_ = Simulator::start(cfg, "127.0.0.1:0", &error).release();
        ASSERT_NE(sim_, nullptr) << error;
    }
    static void TearDownTestSuite()
    {
        delete sim_;
        sim_ = nullptr;
    }

protected:
    void SetUp() override
    {
        char pattern[] = "/tmp/sdkprobe-e2e-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        dir_ = pattern;
    }
    void TearDown() override
    {
        probe_.reset();
        std::error_code ignored;
        std::filesystem::remove_all(dir_, ignored);
    }
    // moreEnvironment comes after the simulator's address, so it may replace it.
    ProbeProcess& Start(const std::vector<std::string>& args, bool terminalInput = false,
                        const std::vector<std::string>& moreEnvironment = {})
    {
        std::vector<std::string> environment{"DEVICESIM_ADDR=" + sim_->address(), "DEVICESIM_TIMEOUT_MS=2500"};
        environment.insert(environment.end(), moreEnvironment.begin(), moreEnvironment.end());
        probe_ = std::make_unique<ProbeProcess>(dir_, args, environment, terminalInput);
        return *probe_;
    }
    // Ends the run with the end of its input and checks that it ended by itself with
    // exitCode, without a sanitizer report and without showing the password.
    void Finish(ProbeProcess& p, int exitCode = 0)
    {
        p.CloseInput();
        EXPECT_EQ(p.Wait(), exitCode) << p.Output();
        const std::string errors = p.Errors();
        EXPECT_EQ(errors.find("Sanitizer"), std::string::npos) << errors;
        EXPECT_EQ(errors.find("runtime error"), std::string::npos) << errors;
        EXPECT_EQ(p.Output().find(kCameraPassword), std::string::npos);
    }
    // True once condition holds; false when it still does not after timeoutMs.
    static bool Eventually(const std::function<bool()>& condition, int timeoutMs = 10000)
    {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
        while (!condition()) {
            if (std::chrono::steady_clock::now() >= deadline)
                return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return true;
    }
    std::string Path(const std::string& name) const { return dir_ + "/" + name; }

    static devicesim::Simulator* sim_;
    std::string dir_;
    std::unique_ptr<ProbeProcess> probe_;
};

inline devicesim::Simulator* SdkprobeTest::sim_ = nullptr;
