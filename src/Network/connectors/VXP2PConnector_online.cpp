// VXP2PConnector: libhlnet's TUTK online check.
//
// libhlnet answers on a thread of its own, possibly after the connector is gone, so the
// library's user value is the key of the check among the pending answers, never the
// connector; the destructor forgets its checks and waits for an answer being delivered.
#include "Network/connectors/PendingAnswers.h"
#include "Network/connectors/VXP2PConnector.h"

#include "hlnet.h"

namespace {

struct OnlineAnswer {
    TutkOnlineCallback callback = nullptr;
    void* user = nullptr;
};

// Never destroyed: an answer may come while the process ends.
PendingAnswers<OnlineAnswer>& Answers()
{
    static auto* answers = new PendingAnswers<OnlineAnswer>;
    return *answers;
}

void OnTutkOnline(int result, void* user)
{
    Answers().Take(uint32_t(reinterpret_cast<uintptr_t>(user)), [result](OnlineAnswer& answer) {
        if (answer.callback) {
            answer.callback(nullptr, result, answer.user);
        }
    });
}

}  // namespace

int VXP2PConnector::checkTutkDevOnline(const char* deviceId, int timeout, TutkOnlineCallback callback, void* user)
{
    if (!mOnlineOwner) {
        mOnlineOwner = Answers().NewOwner();
    }
    const uint32_t key = Answers().Add(mOnlineOwner, OnlineAnswer{callback, user});
    const int result =
        vx_p2p_check_tutk_dev_online(deviceId, timeout, &OnTutkOnline, reinterpret_cast<void*>(uintptr_t(key)));
    if (result != 0) {
        Answers().Drop(key);
    }
    return result;
}

void VXP2PConnector::ForgetOnlineChecks()
{
    if (mOnlineOwner) {
        Answers().ForgetOwner(mOnlineOwner);
    }
}
