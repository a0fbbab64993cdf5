/*
 * Maps a LynkClient result code to a fixed phrase, which the scenarios and test_p2p print beside
 * the number. The phrases are string literals, so a caller may keep the pointer and must not free
 * it.
 */
#include "ProbeResults.h"

#include "lynk_client.h"

namespace sdkprobe {

const char* lynkResultText(int code)
{
    switch (code) {
    case LYNK_OK: return "ok";
    case LYNK_ERR_TIMEOUT: return "no answer in time";
    case LYNK_ERR_AUTH: return "wrong user or password";
    case LYNK_ERR_FAILED: return "refused: bad argument, wrong state or link down";
    case LYNK_ERR_NOT_LYNK: return "the device does not speak LynkClient";
    case LYNK_ERR_REFUSED: return "the device refused the link";
    case LYNK_ERR_CONNECT_FULL: return "no stream slot left";
    case LYNK_ERR_RESOLVE: return "no device with that id or address";
    case LYNK_ERR_NOT_LOGIN: return "not logged in";
    case LYNK_ERR_CONNECT_DEV: return "the device simulator cannot be reached (DEVICESIM_ADDR)";
    case LYNK_ERR_OFFLINE: return "the device is offline";
    // Covers any code without a case above, so callers can hand the result to %s unchecked.
    default: return "unknown result";
    }
}

}  // namespace sdkprobe
