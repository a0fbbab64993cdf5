// Device requests: remote setup, pan-tilt-zoom and the data channel.
#include "EnterKey.h"
#include "ProbeEvents.h"
#include "ProbeResults.h"
#include "Scenarios.h"

#include <cstdio>

namespace sdkprobe {
namespace {

// Says so when the SDK refused a request; true when it took it.
bool took(const char* call, int result)
{
    if (result != 0)
        std::printf("%s failed(%d): %s\n", call, result, lynkResultText(result));
    return result == 0;
}

}  // namespace

bool test_remote_setup(lynk_handle_t h)
{
    g_probeEvents.remoteSetupTick = 0;
    if (!took("lynk_remote_setup", lynk_remote_setup(h, "Hello", 5)))
        return false;
    // The reply comes in OnRemoteSetup; the handle must stay open until it has.
    if (waitForTick(g_probeEvents.remoteSetupTick, kAnswerWaitMs))
        return true;
    std::printf("test_remote_setup: no reply within %lld ms\n", (long long)kAnswerWaitMs);
    return false;
}

bool test_ptz(lynk_handle_t h)
{
    bool ok = true;
    for (int action = 2; action <= 5; ++action) {
        waitForEnter();
        ok = took("lynk_ptz_ctrl", lynk_ptz_ctrl(h, 0, action, 2, 0)) && ok;
    }
    return ok;
}

bool test_vcon(lynk_handle_t h)
{
    waitForEnter();
    bool ok = took("lynk_vcon_send", lynk_vcon_send(h, 0, "start", 5));
    waitForEnter();
    ok = took("lynk_vcon_send", lynk_vcon_send(h, 0, "end", 3)) && ok;
    waitForEnter();
    return ok;
}

}  // namespace sdkprobe
