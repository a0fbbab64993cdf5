#pragma once
// The single-device test and its scenarios (-f). Main thread only; each step that waits
// for the Enter key uses waitForEnter. The SDK must be set up (lynk_init) first.
#include "lynk_client.h"

#include <string>

namespace sdkprobe {

// Connects (lynk_connect, port 10000), logs in, runs the scenario, waits for Enter and
// closes the handle. Scenario numbers without a scenario connect and log in only.
// False when no handle could be made or the connect or the login failed.
bool test_p2p(const std::string& id, const std::string& ip, const std::string& user,
              const std::string& password, int scenario, int channel);

void test_live(lynk_handle_t handle, int channel);   // 0
void test_replay(lynk_handle_t handle);              // 1
void test_vop2p(lynk_handle_t handle);               // 2
void test_remote_setup(lynk_handle_t handle);        // 3
void test_ptz(lynk_handle_t handle);                 // 4
void test_find_file(lynk_handle_t handle);           // 5
void test_search_device();                           // 6, without a device
void test_vcon(lynk_handle_t handle);                // 7

// The talk sender of test_vop2p (a POSIX thread body): sends 320 bytes of silence every
// 50 ms until the run flag it is given clears or a send fails.
void* vop2p_send_thread(void* sender);

}  // namespace sdkprobe
