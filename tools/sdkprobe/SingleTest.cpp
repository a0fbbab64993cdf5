#include "EnterKey.h"
#include "Scenarios.h"

#include <cstdio>

namespace sdkprobe {
namespace {

void runScenario(lynk_handle_t h, int scenario, int channel)
{
    switch (scenario) {
    case 0: test_live(h, channel); break;
    case 1: test_replay(h); break;
    case 2: test_vop2p(h); break;
    case 3: test_remote_setup(h); break;
    case 4: test_ptz(h); break;
    case 5: test_find_file(h); break;
    case 7: test_vcon(h); break;
    default: break;  // connect and log in only
    }
}

}  // namespace

bool test_p2p(const std::string& id, const std::string& ip, const std::string& user,
              const std::string& password, int scenario, int channel)
{
    bool ok = false;
    lynk_handle_t h = lynk_create(nullptr);
    if (h) {
        if (lynk_connect(h, id.c_str(), ip.c_str(), 10000) != 0) {
            std::printf("lynk_connect failed!!!\n");
        } else {
            const int r = lynk_login(h, user.c_str(), password.c_str());
            if (r != 0)
                std::printf("lynk_login failed(%d)!!!\n", r);
            else
                runScenario(h, scenario, channel);
            ok = r == 0;
        }
    }
    waitForEnter();
    if (h)
        lynk_close(h);
    return ok;
}

}  // namespace sdkprobe
