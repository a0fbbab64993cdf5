#pragma once
// The endless batch test over the devices of an INI file (-S). Main thread only; the SDK
// must be set up. Each pass tries every device once and writes one report row per
// device; the INI file is read again after every pass, and a device count below 1 ends
// the test. Each run writes a report of its own (BatchReport::openNew). The SDK's callbacks only touch g_probeEvents meanwhile.
#include "BatchReport.h"
#include "ProbeOptions.h"

#include <string>

namespace sdkprobe {

// At most this many devices are tried in a pass; a larger count is cut to it, so that
// a mistyped count cannot keep the test looping over missing sections.
constexpr int kMaxBatchDevices = 10000;
// INI values kept, terminating zero included.
constexpr size_t kBatchIdSize = 20;
constexpr size_t kBatchPasswordSize = 128;

// The remote-setup request of every batch attempt (588 characters, sent without a
// terminating zero).
extern const char kRemoteSetupRequest[];
constexpr int kRemoteSetupRequestLength = 588;

// Runs the batch test; the program's exit code (ExitCodes.h): 0 when a pass found the
// device list empty, kExitNoDeviceList or kExitNoReport when it could not start.
int runBatchTest(const ProbeOptions& options);

// One attempt on one device: connect (lynk_connect_v2, port 10000), log in, open stream
// 1 of the channel, send the remote-setup request, keep the stream playSeconds, close;
// then writes its row into report (r as reportRow takes it). The event state must have
// been cleared and startTick taken just before.
void test_p2p_ex(const std::string& id, const std::string& ip, const std::string& user,
                 const std::string& password, int channel, int playSeconds, int64_t startTick,
                 BatchReport& report, int r);

}  // namespace sdkprobe
