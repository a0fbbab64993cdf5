// The decode thread's frame: start, gate, pause and resume, the picture hand-off flag.
#include "Network/VXConnect.h"

#include "Network/MediaBuffer.h"
#include "Utils/Clock.h"

#include <chrono>
#include <thread>

namespace {

// A pass that found the ring buffer empty waits this long at most for the next write,
// so the stall watch still looks at a stream that has stopped.
constexpr int kIdleWaitMs = 20;

// The decode thread's clock: sleeps end early once the connection is being destroyed,
// so a long pacing wait never holds up the destructor's join; a hand-off wait ends as
// soon as the picture is taken.
class ConnectDecodeClock final : public DecodeClock {
public:
    ConnectDecodeClock(VXConnect& connection, const std::atomic<int>& running)
        : mConnection(connection), mRunning(running)
    {
    }
    int32_t NowMs() override { return GetTickMs(); }
    void SleepMs(int ms) override
    {
        while (ms > 0 && mRunning.load()) {
            const int step = ms < 10 ? ms : 10;
            std::this_thread::sleep_for(std::chrono::milliseconds(step));
            ms -= step;
        }
    }
    void WaitHandOffMs(int ms) override { mConnection.WaitFrameRenderedMs(ms); }

private:
    VXConnect& mConnection;
    const std::atomic<int>& mRunning;
};

}  // namespace

void* VXConnect::DecodeThreadMain(void* self)
{
    static_cast<VXConnect*>(self)->DecodeThread();
    return nullptr;
}

void VXConnect::DecodeThread()
{
    ConnectDecodeClock clock(*this, mRunning);
    mDecodeClock = &clock;
    GetTickMs();
    mDecodeState.flow.resume[FlowSlot(0)] = 0;
    uint64_t lastFrameTimestamp = 0;
    while (mRunning.load()) {
        if (mMode.load() == NET_PLAY_LOADDOWN) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
            std::lock_guard<std::mutex> pass(mPassMutex);
            if (mMode.load() == NET_PLAY_LOADDOWN) {
                ExecuteDownLoadThread(GetTickMs(), &lastFrameTimestamp);
            }
            continue;
        }
        if (!WaitDecodeGate()) {
            break;
        }
        // Noted before the read: a write that lands between the read and the wait ends it.
        const uint32_t writes = MB_GetWriteCount(mBuffer);
        bool read = false;
        {
            // The gate is looked at again under the pass lock: one closed meanwhile by a
            // release that now waits for this lock must see no further pass.
            std::lock_guard<std::mutex> pass(mPassMutex);
            if (!mDecodeRun.load()) {
                continue;
            }
            read = DecodeFrame(GetTickMs(), &lastFrameTimestamp);
            WatchStall(GetTickMs());
        }
        if (!read && mRunning.load()) {
            // Polling every millisecond woke each camera's thread a thousand times a
            // second, 64,000 on a full wall; a write ends this wait at once.
            mWaitingForData.store(true);
            if (mBuffer) {
                MB_WaitForWrite(mBuffer, writes, kIdleWaitMs);
            } else {
                clock.SleepMs(kIdleWaitMs);
            }
            mWaitingForData.store(false);
        }
    }
    mDecodeClock = nullptr;
}

void VXConnect::WakeDecodeWaits()
{
    MB_WakeWaiters(mBuffer);
    {
        std::lock_guard<std::mutex> lock(mFrameRenderedMutex);
    }
    mFrameRenderedCond.notify_all();
}

void VXConnect::WaitFrameRenderedMs(int ms)
{
    std::unique_lock<std::mutex> lock(mFrameRenderedMutex);
    mFrameRenderedCond.wait_for(lock, std::chrono::milliseconds(ms),
                                [this] { return mFrameRendered != 0 || !mRunning.load(); });
}

bool VXConnect::WaitDecodeGate()
{
    std::unique_lock<std::mutex> lock(mDecodeMutex);
    mDecodeCond.wait(lock, [this] { return mDecodeRun.load() != 0 || mRunning.load() == 0; });
    return mRunning.load() != 0;
}

void VXConnect::PauseDecode()
{
    if (mDecodeRun.load()) {
        std::lock_guard<std::mutex> lock(mDecodeMutex);
        mDecodeRun.store(0);
        mDecodeGateChanges.fetch_add(1);
    }
}

void VXConnect::ResumeDecode()
{
    {
        std::lock_guard<std::mutex> lock(mDecodeMutex);
        if (mRunning.load() && mDecodeRun.load()) {
            return;
        }
        if (mRunning.load()) {
            mDecodeRun.store(1);
            mDecodeGateChanges.fetch_add(1);
        }
    }
    // Also wakes a gated thread when the object is being destroyed.
    mDecodeCond.notify_all();
}

void VXConnect::SetFrameRendered(uint8_t flag)
{
    {
        std::lock_guard<std::mutex> lock(mFrameRenderedMutex);
        mFrameRendered = flag;
    }
    if (flag) {
        mFrameRenderedCond.notify_all();
    }
}

uint8_t VXConnect::IsFrameRendered()
{
    std::lock_guard<std::mutex> lock(mFrameRenderedMutex);
    return mFrameRendered;
}
