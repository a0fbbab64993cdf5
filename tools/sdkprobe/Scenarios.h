#pragma once
// The single-device test and its scenarios (-f). Main thread only; each step that waits
// for the Enter key uses waitForEnter. The SDK must be set up (lynk_init) first.
#include "lynk_client.h"

#include <string>

namespace sdkprobe {

// Connects (lynk_connect, port 10000), logs in, runs the scenario, waits for Enter and
// closes the handle. Scenario numbers without a scenario connect and log in only. A
// failed connect prints the result and its meaning beside the SDK's own line.
// The program's exit code (ExitCodes.h): kExitOk, kExitDeviceFailed when no handle could
// be made or the connect or the login failed, kExitScenarioFailed when the scenario
// could not do what it tests.
int test_p2p(const std::string& id, const std::string& ip, const std::string& user,
             const std::string& password, int scenario, int channel);

// The scenarios. Each returns false, after a line saying why, when it could not do what
// it tests: a request the SDK refused, an answer that did not come within kAnswerWaitMs,
// or (replay) no recording to play. A scenario that expects an answer waits for it with
// that deadline before its next step, so that one fed by a pipe or a file, whose Enter
// waits end at once, still shows what the device said.
bool test_live(lynk_handle_t handle, int channel);   // 0
bool test_replay(lynk_handle_t handle);              // 1
bool test_vop2p(lynk_handle_t handle);               // 2
bool test_remote_setup(lynk_handle_t handle);        // 3
bool test_ptz(lynk_handle_t handle);                 // 4
bool test_find_file(lynk_handle_t handle);           // 5
void test_search_device();                           // 6, without a device
bool test_vcon(lynk_handle_t handle);                // 7

// How long a scenario waits for the device's answer to a request.
constexpr int64_t kAnswerWaitMs = 5000;

// The channels test_replay searches, in its list's order (a device's recordings on any
// other channel are not found).
constexpr int kReplayChannels[5] = {0x7F, 0x01, 0x04, 0x06, 0x59};

// The talk sender of test_vop2p (a POSIX thread body): sends 320 bytes of silence every
// 50 ms until the run flag it is given clears or a send fails.
void* vop2p_send_thread(void* sender);

}  // namespace sdkprobe
