/*
 * Records connector calls as text lines in one log and answers them from a script or with fixed
 * numbers. The log, gate, script, live count and last handle are static, so all instances share
 * them and a test reaches them without holding a connector. Each instance registers itself on
 * construction and removes itself on destruction. A shut gate holds connect3, and openChannel can
 * start a pump thread that calls OnRecvFrame until closeP2P or the destructor joins it.
 */
#include "support/FakeConnector.h"

#include "Network/ConnectorRegistry.h"

#include <algorithm>

CallLog FakeConnector::log;
CallGate FakeConnector::connectGate;
ConnectorScript FakeConnector::script;
std::atomic<int> FakeConnector::live{0};
std::atomic<intptr_t> FakeConnector::lastHandle{0};

namespace {
// Handles count up across all connectors: the first createP2PHandel gives 1000, the next 1001, so
// no two calls share one.
std::atomic<intptr_t> g_nextHandle{1000};
// Serialises connect3 calls taking results off connect3First. Other script reads do not hold it,
// so the script has to be set before connections run.
std::mutex g_scriptMutex;
}

void CallLog::Add(const std::string& line)
{
    {
        std::lock_guard<std::mutex> lock(mMutex);
        mLines.push_back(line);
    }
    // Notifying after the lock is released lets a woken WaitFor take the mutex straight away.
    mChanged.notify_all();
}

std::vector<std::string> CallLog::Lines()
{
    std::lock_guard<std::mutex> lock(mMutex);
    // Returns a copy made under the lock, so a test can walk it while other threads keep logging.
    return mLines;
}

void CallLog::Clear()
{
    std::lock_guard<std::mutex> lock(mMutex);
    mLines.clear();
}

bool CallLog::WaitFor(const std::string& line, std::chrono::milliseconds timeout)
{
    std::unique_lock<std::mutex> lock(mMutex);
    // The predicate is tested before the first wait, so a line logged earlier counts at once. To
    // wait for a repeat of the same text, Clear the log first. On timeout the result is false.
    return mChanged.wait_for(lock, timeout,
                             [&] { return std::find(mLines.begin(), mLines.end(), line) != mLines.end(); });
}

int CallLog::IndexOf(const std::string& line)
{
    std::lock_guard<std::mutex> lock(mMutex);
    auto it = std::find(mLines.begin(), mLines.end(), line);
    // Two indexes can be compared to check order: after "new lynk" and "closeP2P" on an empty log
    // they are 0 and 1.
    return it == mLines.end() ? -1 : int(it - mLines.begin());
}

void CallGate::Shut()
{
    std::lock_guard<std::mutex> lock(mMutex);
    mShut = true;
}

void CallGate::Open()
{
    {
        std::lock_guard<std::mutex> lock(mMutex);
        mShut = false;
    }
    mOpened.notify_all();
}

void CallGate::Pass()
{
    std::unique_lock<std::mutex> lock(mMutex);
    // The predicate covers spurious wake-ups, and a thread that wakes after the gate was shut
    // again stays held.
    mOpened.wait(lock, [&] { return !mShut; });
}

FakeConnector::FakeConnector(ConnectorKind kind, P2PEventTable* events) : mKind(kind), mEvents(events)
{
    live.fetch_add(1);
    log.Add(kind == CONNECTOR_HLNET ? "new hlnet" : "new lynk");
    AddConnector(this);
}

FakeConnector::~FakeConnector()
{
    // The pump uses this object and its event table, so it must end before anything is torn down;
    // destroying a joinable std::thread would also terminate the program.
    StopPump();
    RemoveConnector(this);
    log.Add("delete");
    // Counted down last, so a test that sees live drop also finds "delete" in the log.
    live.fetch_sub(1);
}

VXP2PManager* FakeConnector::Create(ConnectorKind kind, P2PEventTable* events)
{
    return new FakeConnector(kind, events);
}

intptr_t FakeConnector::createP2PHandel(VXConnect* owner)
{
    mLibraryHandle = g_nextHandle.fetch_add(1);
    lastHandle.store(mLibraryHandle);
    log.Add(owner ? "createP2PHandel owner" : "createP2PHandel");
    return mLibraryHandle;
}

int FakeConnector::connect2(const char* id, const char* ip, int16_t port, const char* verify)
{
    log.Add("connect2 " + std::string(id) + " " + ip + " " + std::to_string(port) + " " + verify);
    return script.connect2Result;
}

int FakeConnector::connect3(const char* id, const char* ip, int16_t port)
{
    // Logged before the gate, so a test can wait for this line and know the call is under way
    // while it is still held.
    log.Add("connect3 " + std::string(id) + " " + ip + " " + std::to_string(port));
    connectGate.Pass();
    std::lock_guard<std::mutex> lock(g_scriptMutex);
    // With connect3First {-1, -2} and connect3Result 0, successive calls answer -1, -2, then 0
    // from there on.
    if (!script.connect3First.empty()) {
        int result = script.connect3First.front();
        script.connect3First.erase(script.connect3First.begin());
        return result;
    }
    return script.connect3Result;
}

void FakeConnector::StopPump()
{
    // Cleared before the join, because the pump loop ends only when it reads false. After the join
    // the thread is no longer joinable, so closeP2P followed by the destructor is fine. Must not
    // be called from the pump thread, which cannot join itself.
    mPumping.store(false);
    if (mPump.joinable()) {
        mPump.join();
    }
}

void FakeConnector::closeP2P()
{
    // Like a real library: once close has returned, no callback comes for this handle.
    StopPump();
    // Logged after the join, so whoever waits for this line knows the pump has ended.
    log.Add("closeP2P");
    mLibraryHandle = -1;
}

int FakeConnector::loginP2P(const char* user, const char* password)
{
    log.Add("loginP2P " + std::string(user) + " " + password);
    return script.loginResult;
}

int FakeConnector::openChannel(int channel, int stream, int open, VXConnect*)
{
    log.Add("openChannel " + std::to_string(channel) + " " + std::to_string(stream) + " " + std::to_string(open));
    // One pump per connector: opening further channels does not start another, and a call with
    // open 0 leaves a running one alone.
    if (open && script.pumpFrames && !mPump.joinable()) {
        mPumping.store(true);
        mPump = std::thread([this] {
            std::vector<uint8_t> frame(4000, 0x11);
            for (uint64_t n = 0; mPumping.load(); ++n) {
                // n = 0 passes 1 and 0, n = 1 passes 2 and 40, and n = 10 passes 1 and 400. The
                // event table is read on this thread, so it must stay valid until StopPump
                // returns.
                mEvents->OnRecvFrame(this, n % 10 == 0 ? 1 : 2, frame.data(), int(frame.size()), n * 40, 0, 0, 0, 0,
                                     0, "H264", mEvents->connection);
                std::this_thread::sleep_for(std::chrono::microseconds(200));
            }
        });
    }
    return script.openChannelResult;
}

int FakeConnector::ptzCtrl(int channel, int action, int start, intptr_t, intptr_t)
{
    log.Add("ptzCtrl " + std::to_string(channel) + " " + std::to_string(action) + " " + std::to_string(start));
    return 0;
}

intptr_t FakeConnector::vconCreate(const char* name)
{
    log.Add("vconCreate " + std::string(name));
    return 5;
}

int FakeConnector::vconSend(intptr_t channel, const char* data, int length)
{
    // Built from pointer and length, so the data needs no terminator.
    log.Add("vconSend " + std::to_string(channel) + " " + std::string(data, size_t(length)));
    return 0;
}

intptr_t FakeConnector::playBackStart(const uint8_t* channels, int count, int32_t begin, int32_t end, int mask,
                                      PlaybackFrameCallback, void*)
{
    // Only the first channel is logged, and it is read whatever count says, so channels must point
    // to at least one byte.
    log.Add("playBackStart " + std::to_string(channels[0]) + " " + std::to_string(count) + " " +
            std::to_string(begin) + " " + std::to_string(end) + " " + std::to_string(mask));
    return script.playbackHandle;
}

int FakeConnector::playBackStop(intptr_t play)
{
    log.Add("playBackStop " + std::to_string(play));
    return 0;
}

int FakeConnector::playBackPause(intptr_t play)
{
    log.Add("playBackPause " + std::to_string(play));
    return 0;
}

int FakeConnector::playBackContinue(intptr_t play)
{
    log.Add("playBackContinue " + std::to_string(play));
    return 0;
}

int FakeConnector::searchDevice(SearchDeviceCallback, void*)
{
    log.Add("searchDevice");
    // The callback is not called; the search simply reports -1.
    return -1;
}

int FakeConnector::vop2pCall(int channel)
{
    log.Add("vop2pCall " + std::to_string(channel));
    return script.callResult;
}

int FakeConnector::vop2pHangup()
{
    log.Add("vop2pHangup");
    return 42;
}

int FakeConnector::vop2pTalkSend(const uint8_t* data, int length, uint64_t timestamp, const char* encoding,
                                 int sampleRate, int bitsPerSample, int count, float value)
{
    // A null encoding is logged as empty text, and value is logged in whole tenths, cut toward
    // zero: 0.5 becomes 5.
    log.Add("vop2pTalkSend " + std::string(reinterpret_cast<const char*>(data), size_t(length)) + " " +
            std::to_string(timestamp) + " " + (encoding ? encoding : "") + " " + std::to_string(sampleRate) + " " +
            std::to_string(bitsPerSample) + " " + std::to_string(count) + " " + std::to_string(int(value * 10)));
    return 43;
}

int FakeConnector::pullAlarmMsg(int a, int b, int c, int d)
{
    log.Add("pullAlarmMsg " + std::to_string(a) + " " + std::to_string(b) + " " + std::to_string(c) + " " +
            std::to_string(d));
    return 44;
}
