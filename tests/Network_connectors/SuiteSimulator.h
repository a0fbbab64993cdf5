#pragma once
// One device simulator for a whole test suite, which the stand-in libraries reach
// through DEVICESIM_ADDR. Call Start from SetUpTestSuite and Stop from TearDownTestSuite.
#include "devicesim/Simulator.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

class SuiteSimulator {
public:
    // Null (with a test failure) when the simulator does not start.
    static devicesim::Simulator* Start(const devicesim::SimConfig& config)
    {
        std::string error;
        sim_ = devicesim::Simulator::start(config, "127.0.0.1:0", &error).release();
        EXPECT_NE(sim_, nullptr) << error;
        if (sim_) setenv("DEVICESIM_ADDR", sim_->address().c_str(), 1);
        // Answers are slow on a loaded machine under the thread sanitizer; no test here
        // waits for a device that does not answer.
        setenv("DEVICESIM_TIMEOUT_MS", "15000", 1);
        return sim_;
    }
    static void Stop()
    {
        delete sim_;
        sim_ = nullptr;
    }
    static devicesim::Simulator* Get() { return sim_; }

private:
    static inline devicesim::Simulator* sim_ = nullptr;
};
