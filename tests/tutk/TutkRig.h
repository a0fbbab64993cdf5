#pragma once
// The TUTK client's streams, searches and playbacks against a simulator of TUTK
// recorders: the devices, a recorder of the client's upcalls and log lines, and the
// road to a logged-in device.
#include "TutkSim.h"
#include "tutk/tutksdk.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <condition_variable>
#include <cstring>
#include <ctime>
#include <mutex>
#include <string>
#include <vector>

namespace tutk_rig {

using tutk_test::WaitFor;

constexpr const char* kPassword = "Secret-77pw";   // never to be seen in a log line
constexpr const char* kNvr = "TUTKRIGNVR0000000004";     // 4 channels, 13 events on channels 0 and 1
constexpr const char* kTwo = "TUTKRIGTWO0000000004";     // 4 channels, reports 2
constexpr const char* kDrop = "TUTKRIGDROP000000001";    // drops the session after 40 frames
constexpr const char* kGone = "TUTKRIGGONE000000001";    // stops answering after 40 frames
constexpr const char* kShut = "TUTKRIGSHUT000000001";    // its session is closed by the test
constexpr const char* kQuiet = "TUTKRIGQUIET00000001";   // made silent by the test
constexpr const char* kHuge = "TUTKRIGHUGE000000001";    // every 5th video frame > 1 MB
constexpr const char* kOdd = "TUTKRIGODD0000000001";     // video codec id 81
constexpr const char* kBusy = "TUTKRIGBUSY000000001";    // the first play start: busy
constexpr const char* kBusier = "TUTKRIGBUSIER0000001";  // every play start: busy
constexpr int kEventsPerChannel = 13;

struct Frame {
    tutk_handle* handle;
    bool playback;
    int type, size;
    uint64_t timestamp;
    int v[6];
    int extra;
    std::string codec;
    std::vector<uint8_t> data;
};

// Everything the client handed up, in order. All members thread-safe.
class Upcalls {
public:
    static Upcalls& instance();
    void clear();
    std::vector<Frame> frames(tutk_handle* handle, bool playback);
    int count(tutk_handle* handle, bool playback, int type = -1);
    std::vector<int> statuses(tutk_handle* handle);
    std::vector<std::string> log();
    bool logged(const std::string& part);
    int loggedCount(const std::string& part);

    static void OnStatus(tutk_handle* handle, void* context, int value);
    static void OnLive(tutk_handle* handle, void* context, int type, const uint8_t* data, int size, uint64_t ts,
                       int v1, int v2, int v3, int v4, int v5, const char* codec);
    static void OnPlayback(tutk_handle* handle, int type, void* context, const uint8_t* data, int size, int v1, int v2,
                           int v3, int v4, int v5, int v6, uint64_t ts, int extra, const char* codec);
    static void OnLog(const char* line);

private:
    std::mutex mutex_;
    std::vector<Frame> frames_;
    std::vector<std::pair<tutk_handle*, int>> statuses_;
    std::vector<std::string> log_;
};

// The recordings of kNvr: 13 a channel on channels 0 and 1, ten minutes apart, types
// cycling timed (1), alarm (2), motion (4).
std::vector<devicesim::Recording> NvrRecordings(uint32_t now);
inline int RecordingType(int i) { return i % 3 == 0 ? 1 : i % 3 == 1 ? 2 : 4; }

class TutkRigTest : public ::testing::Test {
protected:
    static void SetUpTestSuite();
    static void TearDownTestSuite();
    void SetUp() override;
    // Every handle closed, every device let go: the next test starts from nothing.
    void TearDown() override;

    // Runs the online check of uid and waits for its report: true when it came.
    static bool Online(const char* uid);
    // A handle named to uid and logged in (after Online). Closed by TearDown.
    tutk_handle* Handle(const char* uid);
    // The IO controls of that type (0: every type) the device got during this test, and
    // the AV channels they came on.
    std::vector<devicesim::IoCtrlRecord> IoCtrls(const char* uid, uint32_t type = 0);
    std::vector<int> IoCtrlChannels(const char* uid, uint32_t type);
    // Makes the device take IO controls and never answer (or answer again).
    static bool Silence(const char* uid, bool silent);
    // The listed device's sid, -1 when it is not listed.
    static int SidOf(const char* uid);

    static inline devicesim::Simulator* sim_ = nullptr;
    static inline uint32_t now_ = 0;
    std::vector<tutk_handle*> handles_;
    size_t ioBase_ = 0;  // IO controls recorded before this test
};

}  // namespace tutk_rig
