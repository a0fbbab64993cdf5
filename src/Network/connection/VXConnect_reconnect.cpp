// VXConnect: recovery operations that nothing in the system calls yet: restarting a
// playback, the channel re-open step, the queued disconnect, and reconnecting with its
// retry driver.
#include "Network/connection/VXConnect.h"

#include "Network/connection/ConnectStatus.h"
#include "Network/connectors/VXP2PManager.h"
#include "Utils/ThreadStart.h"

#include <chrono>
#include <cstdio>
#include <cstring>

namespace {

constexpr auto kRestartPause = std::chrono::milliseconds(25);
// Compared with >, so a count of 4 does nothing and 5 is the first that re-opens.
constexpr int kReopenAfter = 4;

}  // namespace

// The lock is held across both posts so that two restarts cannot mix their stops and starts. The
// pause blocks the caller, not the task thread; the order comes from the queue. mRestartCount
// counts requests, including those StartPlayback turns down for want of a link.
void VXConnect::RestartPlayback(int start, int end, int channel)
{
    std::lock_guard<std::mutex> lock(mRestartMutex);
    StopPlayback(channel);
    std::this_thread::sleep_for(kRestartPause);
    StartPlayback(start, end, channel);
    mRestartCount.fetch_add(1);
}

void VXConnect::ReOpenChannelStep(int channel)
{
    std::lock_guard<std::mutex> lock(mReopenMutex);
    if (mReopenCount > kReopenAfter) {
        CloseChannel(channel, 1);
        std::this_thread::sleep_for(kRestartPause);
        OpenChannel(channel, 1);
    }
}

int VXConnect::GetReOpenCount()
{
    std::lock_guard<std::mutex> lock(mReopenMutex);
    return mReopenCount;
}

void VXConnect::StartDisconnectThread()
{
    // Queued, not a thread of its own: run beside the task thread, the close would delete
    // the connector under a command still using it (a use after free).
    PostCommand(CMD_DISCONNECT_HANDLE);
}

// Runs on the task thread through RunCommand, which passes the result to FinishReConnectAttempt.
// It creates a connector if there is none, connects, and on success opens the current channel
// again. It returns 0 on success.
int VXConnect::ReConnect()
{
    std::printf("VXConnect::ReConnect begin.\n");
    {
        // An attempt still queued when the connection is being torn down is not made.
        std::lock_guard<std::mutex> lock(mReconnectMutex);
        if (mReconnectStop) {
            return -1;
        }
    }
    mConnectRunning.store(1);
    mLinkLost.store(0);
    mReleased.store(0);
    int result = -1;
    if (!mP2p) {
        ConnectorFactory factory = GetConnectorFactory();
        const bool longId = std::strlen(mDeviceID) >= 16;
        // A 16-character id gives CONNECTOR_HLNET. So does a 10-character id with mOldP2P set, or
        // with an address and port 80; the same id with port 8000 and mOldP2P clear gives
        // CONNECTOR_LYNK.
        const ConnectorKind kind =
            longId || mOldP2P.load() || (mPort != 0 && mIP[0] && mPort == 80) ? CONNECTOR_HLNET : CONNECTOR_LYNK;
        if (factory) {
            // Comes first because the factory is handed a pointer to mEvents.
            InstallP2PEvents();
            ReplaceConnector(factory(kind, &mEvents), kind);
        }
        if (mP2p) {
            mP2p->createP2PHandel(kind == CONNECTOR_HLNET && !longId ? nullptr : this);
            mHandle.store(1);
            NotifyStatus(NET_STATUS_CONNECTING, 0);
        }
    }
    if (mP2p && mVerify[0]) {
        for (int attempt = 0; attempt < 3; ++attempt) {
            if (attempt > 0) {
                std::this_thread::sleep_for(std::chrono::milliseconds(kReConnectTokenPauseMs));
            }
            result = mP2p->connect2(mDeviceID, mIP, mPort, mVerify);
            std::printf("VXConnect::ReConnect connect2 ret=%d\n", result);
            // 0, 2 and -1 are final. Another result, such as 1, is tried again, up to three
            // attempts, unless mConnectRunning or mRunning has been cleared meanwhile.
            if (result == 0 || result == 2 || result == -1 || !mConnectRunning.load() || !mRunning.load()) {
                break;
            }
        }
    } else if (mP2p) {
        result = mP2p->connect3(mDeviceID, mIP, mPort);
        std::printf("VXConnect::ReConnect connect3 ret=%d\n", result);
        if (result == 0) {
            // The login's result replaces the connect's, so a refused login fails the whole
            // attempt.
            result = mP2p->loginP2P(mUserName, mPassword);
        }
    }
    mConnectRunning.store(0);

    if (result == 0) {
        mConnected.store(1);
        mVideoOpen.store(1);
        mLastStatus.store(NET_STATUS_CONNECTED);
        NotifyStatus(NET_STATUS_CONNECTED, 0);
        ConnectCommand open;
        open.cmdno = CMD_OPENCHANNEL;
        open.channelNo = mChannelNo.load();
        open.stream = mStreamNo.load();
        // Called directly, not queued: this is already the task thread.
        DoOpenChannel(&open, 1);
        ResumeDecode();
        return 0;
    }
    mConnected.store(0);
    const int status = result == 1 ? NET_STATUS_TIMEOUT : result == 2 ? NET_STATUS_AUTHOFAIL : NET_STATUS_CONNECTFAIL;
    mLastStatus.store(status);
    NotifyStatus(status, 0);
    return result;
}

void VXConnect::FinishReConnectAttempt(int result)
{
    {
        // Result and counter change under one lock, so the driver never sees a new count with an
        // old result.
        std::lock_guard<std::mutex> lock(mReconnectMutex);
        mReconnectResult = result;
        ++mReconnectDone;
    }
    mReconnectWake.notify_all();
}

bool VXConnect::StartReConnect()
{
    std::lock_guard<std::mutex> lock(mReconnectMutex);
    if (mReconnecting.load() || mReconnectStop) {
        return false;
    }
    // A std::thread that is still joinable must be joined before another is assigned to it, or the
    // program terminates.
    if (mReconnectThread.joinable()) {
        mReconnectThread.join();  // a finished driver; it no longer takes this lock
    }
    // Set before the thread starts, so that it cannot overwrite the driver's own final false.
    mReconnecting.store(true);
    mReconnectAttempts.store(0);
    if (StartThread("ReConnectDriver", &mReconnectThread, [this] { ReConnectDriver(); }) != 0) {
        mReconnecting.store(false);
        return false;
    }
    return true;
}

// Posts one CMD_RECONNECT at a time and waits for its answer before deciding on another. Success,
// a stop, a failed post or no answer in time ends it.
void VXConnect::ReConnectDriver()
{
    std::unique_lock<std::mutex> lock(mReconnectMutex);
    int round = 1;
    // round limits ordinary failures and total limits all attempts. With results -88, -1, -1,
    // round goes 1, 2, 3 while total goes 1, 2, 3 as well, one behind in attempts that count.
    for (int total = 0; round <= kReConnectAttempts && total < kReConnectMaxAttempts; ++total) {
        if (mReconnectStop || !mRecvIFrame.load()) {
            break;
        }
        // Taken before posting, so an answer that arrives before the wait begins is still noticed:
        // with 4 done, wanted is 5.
        const uint32_t wanted = mReconnectDone + 1;
        lock.unlock();
        const bool posted = PostCommand(CMD_RECONNECT);
        lock.lock();
        if (!posted) {
            break;
        }
        ++mReconnectPosted;
        mReconnectAttempts.fetch_add(1);
        // A disconnect drops queued commands, this one too: the wait is bounded.
        const bool answered = mReconnectWake.wait_for(lock, std::chrono::milliseconds(kReConnectReplyMs),
                                                      [&] { return mReconnectStop || mReconnectDone >= wanted; });
        if (!answered || mReconnectStop || mReconnectResult == 0) {
            break;
        }
        round = mReconnectResult == -88 ? 1 : round + 1;
        if (round > kReConnectAttempts) {
            break;
        }
        // A stop cuts this pause short, and the check at the top of the loop then ends the driver.
        mReconnectWake.wait_for(lock, std::chrono::milliseconds(kReConnectPauseMs), [&] { return mReconnectStop; });
    }
    mReconnecting.store(false);
}

void VXConnect::StopReConnect(bool join)
{
    {
        std::lock_guard<std::mutex> lock(mReconnectMutex);
        mReconnectStop = true;
    }
    mReconnectWake.notify_all();
    // Joined without the lock, because the driver needs mReconnectMutex to wake up and finish.
    // With join false the thread is only told to stop.
    if (join && mReconnectThread.joinable()) {
        mReconnectThread.join();
    }
}
