// The decode thread's frame: start, gate, pause and resume, the picture hand-off flag.
#include "Network/VXConnect.h"

#include "Utils/Clock.h"

#include <chrono>
#include <thread>

namespace {

// The decode thread's clock: sleeps end early once the connection is being destroyed,
// so a long pacing wait never holds up the destructor's join.
class ConnectDecodeClock final : public DecodeClock {
public:
    explicit ConnectDecodeClock(const std::atomic<int>& running) : mRunning(running) {}
    int32_t NowMs() override { return GetTickMs(); }
    void SleepMs(int ms) override
    {
        while (ms > 0 && mRunning.load()) {
            const int step = ms < 10 ? ms : 10;
            std::this_thread::sleep_for(std::chrono::milliseconds(step));
            ms -= step;
        }
    }

private:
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
    ConnectDecodeClock clock(mRunning);
    mDecodeClock = &clock;
    GetTickMs();
    mDecodeState.flow.resume[FlowSlot(0)] = 0;
    mViewStateWord.store(0);
    uint64_t lastFrameTimestamp = 0;
    while (mRunning.load()) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
        if (mMode.load() == NET_PLAY_LOADDOWN) {
            ExecuteDownLoadThread(GetTickMs(), &lastFrameTimestamp);
            continue;
        }
        if (!WaitDecodeGate()) {
            break;
        }
        DecodeFrame(GetTickMs(), &lastFrameTimestamp);
        WatchStall(GetTickMs());
    }
    mDecodeClock = nullptr;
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
    std::lock_guard<std::mutex> lock(mFrameRenderedMutex);
    mFrameRendered = flag;
}

uint8_t VXConnect::IsFrameRendered()
{
    std::lock_guard<std::mutex> lock(mFrameRenderedMutex);
    return mFrameRendered;
}
