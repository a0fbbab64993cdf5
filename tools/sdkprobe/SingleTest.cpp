/*
 * Runs one scenario against one device: create a handle, connect, log in, run, wait for Enter,
 * close. Each step runs only if the one before it succeeded, and the result becomes the exit code.
 * main calls test_p2p after lynk_init and before lynk_exit.
 */
#include "EnterKey.h"
#include "ExitCodes.h"
#include "ProbeResults.h"
#include "Scenarios.h"

#include <cstdio>

namespace sdkprobe {
namespace {

bool runScenario(lynk_handle_t h, int scenario, int channel)
{
    switch (scenario) {
    case 0: return test_live(h, channel);
    case 1: return test_replay(h);
    case 2: return test_vop2p(h);
    case 3: return test_remote_setup(h);
    case 4: return test_ptz(h);
    case 5: return test_find_file(h);
    case 7: return test_vcon(h);
    default: return true;  // connect and log in only
    }
}

}  // namespace

int test_p2p(const std::string& id, const std::string& ip, const std::string& user,
             const std::string& password, int scenario, int channel)
{
    // Holds for a failed create, connect or login; it changes only once a scenario has run.
    int exitCode = kExitDeviceFailed;
    lynk_handle_t h = lynk_create(nullptr);
    if (!h)
        std::printf("lynk_create failed\n");
    if (h) {
        const int c = lynk_connect(h, id.c_str(), ip.c_str(), 10000);
        if (c != 0) {
            std::printf("lynk_connect failed!!!\n");
            std::printf("lynk_connect(\"%s\", \"%s\"): %d, %s\n", id.c_str(), ip.c_str(), c, lynkResultText(c));
        } else {
            const int r = lynk_login(h, user.c_str(), password.c_str());
            if (r != 0) {
                std::printf("lynk_login failed(%d)!!!\n", r);
            } else {
                exitCode = runScenario(h, scenario, channel) ? kExitOk : kExitScenarioFailed;
            }
        }
    }
    // Reached on success and failure alike, and the handle stays open until Enter is pressed.
    waitForEnter();
    if (h)
        lynk_close(h);
    return exitCode;
}

}  // namespace sdkprobe
