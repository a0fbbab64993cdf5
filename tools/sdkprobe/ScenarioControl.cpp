// Device requests: remote setup, pan-tilt-zoom and the data channel.
#include "EnterKey.h"
#include "Scenarios.h"

namespace sdkprobe {

void test_remote_setup(lynk_handle_t h) { lynk_remote_setup(h, "Hello", 5); }

void test_ptz(lynk_handle_t h)
{
    for (int action = 2; action <= 5; ++action) {
        waitForEnter();
        lynk_ptz_ctrl(h, 0, action, 2, 0);
    }
}

void test_vcon(lynk_handle_t h)
{
    waitForEnter();
    lynk_vcon_send(h, 0, "start", 5);
    waitForEnter();
    lynk_vcon_send(h, 0, "end", 3);
    waitForEnter();
}

}  // namespace sdkprobe
