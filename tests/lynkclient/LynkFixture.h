/*
 * Builds the device list, starts the simulator, publishes its address and reply limit through the
 * environment and then initialises the SDK with the harness's callback table. Tests take a ready
 * handle from open() and must close it themselves. Changes made through sim_ last beyond the test
 * that makes them.
 */
#pragma once
// One simulator per test program with a small device set, and the SDK initialised
// against it. Each test makes its own handles.
#include "LynkHarness.h"
#include "support/TestDevices.h"
#include "devicesim/Simulator.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <memory>

namespace lynk_test {

constexpr int kReplyTimeoutMs = 2500;  // DEVICESIM_TIMEOUT_MS for these tests

class LynkTest : public ::testing::Test {
public:
    static void SetUpTestSuite()
    {
        using namespace devicesim;
        now_ = uint32_t(std::time(nullptr));
        SimConfig cfg;
        cfg.devices = devicesim_test::connectionRoster(now_, 4, kReplyTimeoutMs);
        cfg.devices.push_back(devicesim_test::fisheyeCamera("FISH1"));
        // The following devices are plain cameras with one setting changed each. Their ids and
        // forced values must match the rows of the connect table, such as -333 for FORCED1 and 7
        // for FORCEDL1.
        DeviceConfig refuse = devicesim_test::plainCamera("REFUSE1");
        refuse.faults.refuse = true;
        cfg.devices.push_back(refuse);
        DeviceConfig forced = devicesim_test::plainCamera("FORCED1");
        forced.faults.connectResult = -333;
        cfg.devices.push_back(forced);
        DeviceConfig forcedLogin = devicesim_test::plainCamera("FORCEDL1");
        forcedLogin.faults.loginResult = 7;
        cfg.devices.push_back(forcedLogin);
        DeviceConfig slowReader = devicesim_test::plainCamera("SLOWREAD1");
        slowReader.faults.slowReaderMs = 300;
        cfg.devices.push_back(slowReader);
        DeviceConfig aac = devicesim_test::plainCamera("AAC1");
        aac.channels[0].audio = AudioCodec::AAC;
        cfg.devices.push_back(aac);
        std::string error;
        // Port 0 lets the system pick a free port, so the real address is only known from sim_
        // afterwards. release() hands ownership to the raw pointer, which TearDownTestSuite
        // deletes.
        sim_ = Simulator::start(cfg, "127.0.0.1:0", &error).release();
        // Leaves the setup before sim_ is dereferenced below.
        ASSERT_NE(sim_, nullptr) << error;
        setenv("DEVICESIM_ADDR", sim_->address().c_str(), 1);
        setenv("DEVICESIM_TIMEOUT_MS", std::to_string(kReplyTimeoutMs).c_str(), 1);
        ASSERT_EQ(lynk_init(&callbacks()), 0);
    }
    static void TearDownTestSuite()
    {
        // The SDK is shut down while the simulator still exists.
        lynk_exit();
        delete sim_;
        sim_ = nullptr;
    }

protected:
    // A connected and logged-in handle on `id`; fails the test otherwise.
    lynk_handle_t open(const char* id, Events* events, const char* password = "pw")
    {
        lynk_handle_t h = lynk_create(events);
        // The ASSERT macros need a function returning void, so failures here are recorded and the
        // handle is returned all the same.
        EXPECT_NE(h, nullptr);
        EXPECT_EQ(lynk_connect(h, id, "", 0), 0);
        EXPECT_EQ(lynk_login(h, "admin", password), 0);
        return h;
    }

    static devicesim::Simulator* sim_;
    static uint32_t now_;
};

// Inline lets several test files include this header and still share one simulator pointer.
inline devicesim::Simulator* LynkTest::sim_ = nullptr;
inline uint32_t LynkTest::now_ = 0;

}  // namespace lynk_test
