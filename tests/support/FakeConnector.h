#pragma once
// A recording connector for the connection tests: every call appends one line to a
// shared log, and results come from a script the test sets before connecting.
#include "Network/ConnectorFactory.h"
#include "Network/VXP2PManager.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

struct ConnectorScript {
    int connect2Result = 0;
    int connect3Result = 0;
    std::vector<int> connect3First;  // results of the first connect3 calls, in order; then connect3Result
    int loginResult = 0;
    int openChannelResult = 0;
    intptr_t playbackHandle = 77;
    bool pumpFrames = false;  // an opened channel starts a library thread sending frames until closeP2P
    int callResult = 41;      // what vop2pCall answers
};

class CallLog {
public:
    void Add(const std::string& line);
    std::vector<std::string> Lines();
    void Clear();
    // Waits (up to the deadline) until a line equal to `line` is logged.
    bool WaitFor(const std::string& line, std::chrono::milliseconds timeout = std::chrono::seconds(5));
    // Index of the first line equal to `line`, -1 when absent.
    int IndexOf(const std::string& line);

private:
    std::mutex mMutex;
    std::condition_variable mChanged;
    std::vector<std::string> mLines;
};

// Holds every connect3 while shut, so a test can look at a connection whose connect
// is under way without racing the task thread.
class CallGate {
public:
    void Shut();
    void Open();
    void Pass();  // returns at once while open

private:
    std::mutex mMutex;
    std::condition_variable mOpened;
    bool mShut = false;
};

class FakeConnector : public VXP2PManager {
public:
    FakeConnector(ConnectorKind kind, P2PEventTable* events);
    ~FakeConnector() override;

    intptr_t createP2PHandel(VXConnect* owner) override;
    int connect2(const char* id, const char* ip, int16_t port, const char* verify) override;
    int connect3(const char* id, const char* ip, int16_t port) override;
    void closeP2P() override;
    int loginP2P(const char* user, const char* password) override;
    int openChannel(int channel, int stream, int open, VXConnect* owner) override;
    int ptzCtrl(int channel, int action, int start, intptr_t v1, intptr_t v2) override;
    intptr_t vconCreate(const char* name) override;
    int vconSend(intptr_t channel, const char* data, int length) override;
    intptr_t playBackStart(const uint8_t* channels, int count, int32_t begin, int32_t end, int mask,
                           PlaybackFrameCallback callback, void* user) override;
    int playBackStop(intptr_t play) override;
    int playBackPause(intptr_t play) override;
    int playBackContinue(intptr_t play) override;
    int searchDevice(SearchDeviceCallback callback, void* user) override;
    // Talk and alarm calls log their arguments and answer 40 + what they were asked
    // to do (call 41 unless the script says otherwise, hang up 42, talk 43, alarm 44),
    // so a test tells a forwarded result from the -1 of a connection that did not forward.
    int vop2pCall(int channel) override;
    int vop2pHangup() override;
    int vop2pTalkSend(const uint8_t* data, int length, uint64_t timestamp, const char* encoding, int sampleRate,
                      int bitsPerSample, int count, float value) override;
    int pullAlarmMsg(int a, int b, int c, int d) override;
    P2PEventTable* getCallbacks() override { return mEvents; }

    static CallLog log;
    static CallGate connectGate;
    static ConnectorScript script;
    static std::atomic<int> live;  // connectors alive now
    static std::atomic<intptr_t> lastHandle;  // handle of the newest createP2PHandel
    static VXP2PManager* Create(ConnectorKind kind, P2PEventTable* events);

private:
    void StopPump();

    ConnectorKind mKind;
    P2PEventTable* mEvents;
    std::thread mPump;
    std::atomic<bool> mPumping{false};
};
