/*
 * Test support for the TUTK client: it runs a simulator with a set of devices, most with one
 * particular fault, and records what the client hands up. Client threads enter through the static
 * On... functions, which append to one process-wide recorder under its mutex, and tests poll that
 * recorder through copies. The simulator lives as long as the suite, while the recorder is cleared
 * and the IO control mark moved before each test. A test first brings a device online, then takes
 * a handle, because connecting and logging in need a listed device.
 */
#include "TutkRig.h"

#include "IOTCAPIs.h"
#include "TutkSessions.h"
#include "Utils/ThreadStart.h"

#include <cstdlib>

namespace tutk_rig {

Upcalls& Upcalls::instance()
{
    static Upcalls* u = new Upcalls;  // library threads may still report while the process exits
    return *u;
}

void Upcalls::clear()
{
    std::lock_guard<std::mutex> lock(mutex_);
    frames_.clear();
    statuses_.clear();
    log_.clear();
}

// Returns copies, so a test can walk them while receive threads keep appending. The handle is only
// compared, never dereferenced, so asking about a closed one works.
std::vector<Frame> Upcalls::frames(tutk_handle* handle, bool playback)
{
    std::lock_guard<std::mutex> lock(mutex_);
    std::vector<Frame> out;
    for (const Frame& f : frames_)
        if (f.handle == handle && f.playback == playback)
            out.push_back(f);
    return out;
}

int Upcalls::count(tutk_handle* handle, bool playback, int type)
{
    std::lock_guard<std::mutex> lock(mutex_);
    return int(std::count_if(frames_.begin(), frames_.end(), [&](const Frame& f) {
        // A negative type, the default, matches every type.
        return f.handle == handle && f.playback == playback && (type < 0 || f.type == type);
    }));
}

std::vector<int> Upcalls::statuses(tutk_handle* handle)
{
    std::lock_guard<std::mutex> lock(mutex_);
    std::vector<int> out;
    for (const auto& s : statuses_)
        if (s.first == handle)
            out.push_back(s.second);
    return out;
}

std::vector<std::string> Upcalls::log()
{
    std::lock_guard<std::mutex> lock(mutex_);
    return log_;
}

bool Upcalls::logged(const std::string& part)
{
    // Takes no lock here: loggedCount locks the same non-recursive mutex, and locking it twice on
    // one thread would deadlock.
    return loggedCount(part) > 0;
}

int Upcalls::loggedCount(const std::string& part)
{
    std::lock_guard<std::mutex> lock(mutex_);
    return int(std::count_if(log_.begin(), log_.end(),
                             [&](const std::string& l) { return l.find(part) != std::string::npos; }));
}

void Upcalls::OnStatus(tutk_handle* handle, void*, int value)
{
    Upcalls& u = instance();
    std::lock_guard<std::mutex> lock(u.mutex_);
    u.statuses_.emplace_back(handle, value);
}

void Upcalls::OnLive(tutk_handle* handle, void*, int type, const uint8_t* data, int size, uint64_t ts, int v1, int v2,
                     int v3, int v4, int v5, const char* codec)
{
    Upcalls& u = instance();
    std::lock_guard<std::mutex> lock(u.mutex_);
    // The bytes are copied while the upcall runs, so a frame outlives the client's buffer. Live
    // frames have five values, so the sixth and extra are stored as 0.
    u.frames_.push_back({handle, false, type, size, ts, {v1, v2, v3, v4, v5, 0}, 0, codec ? codec : "",
                         std::vector<uint8_t>(data, data + size)});
}

void Upcalls::OnPlayback(tutk_handle* handle, int type, void*, const uint8_t* data, int size, int v1, int v2, int v3,
                         int v4, int v5, int v6, uint64_t ts, int extra, const char* codec)
{
    Upcalls& u = instance();
    std::lock_guard<std::mutex> lock(u.mutex_);
    // Only the size of a playback frame is kept; its data stays empty.
    u.frames_.push_back({handle, true, type, size, ts, {v1, v2, v3, v4, v5, v6}, extra, codec ? codec : "", {}});
}

void Upcalls::OnLog(const char* line)
{
    Upcalls& u = instance();
    std::lock_guard<std::mutex> lock(u.mutex_);
    u.log_.emplace_back(line);
}

std::vector<devicesim::Recording> NvrRecordings(uint32_t now)
{
    std::vector<devicesim::Recording> out;
    for (int channel = 0; channel < 2; ++channel)
        for (int i = 0; i < kEventsPerChannel; ++i) {
            // Event 2 of channel 1 begins at now - 86400 + 1200 + 60 = now - 85140 and lasts 120
            // seconds. The same event on channel 0 begins 60 seconds earlier, so the two overlap
            // by a minute but never share a begin time.
            const uint32_t begin = now - 86400 + uint32_t(i) * 600 + uint32_t(channel) * 60;
            out.push_back({channel, RecordingType(i), begin, begin + 120});
        }
    return out;
}

namespace {

devicesim::DeviceConfig RigDevice(const std::string& uid, int channels)
{
    devicesim::DeviceConfig d = tutk_test::TutkDevice(uid, channels);
    d.password = kPassword;
    for (auto& ch : d.channels)
        ch.audio = devicesim::AudioCodec::G711A;
    return d;
}

}  // namespace

void TutkRigTest::SetUpTestSuite()
{
    setenv("TZ", "UTC", 1);  // the event times come back as local calendar readings
    tzset();
    // Taken once per suite, so tests can work out event times from the same base as the
    // recordings.
    now_ = uint32_t(std::time(nullptr));
    devicesim::SimConfig config;
    devicesim::DeviceConfig nvr = RigDevice(kNvr, 4);
    nvr.recordings = NvrRecordings(now_);
    config.devices.push_back(nvr);
    devicesim::DeviceConfig two = RigDevice(kTwo, 4);
    two.faults.ioctrlChannelCount = 2;
    config.devices.push_back(two);
    devicesim::DeviceConfig drop = RigDevice(kDrop, 1);
    drop.faults.dropAfterFrames = 40;
    config.devices.push_back(drop);
    devicesim::DeviceConfig gone = RigDevice(kGone, 1);
    gone.faults.dropAfterFrames = 40;
    gone.faults.dropReason = IOTC_ER_REMOTE_TIMEOUT_DISCONNECT;
    config.devices.push_back(gone);
    config.devices.push_back(RigDevice(kShut, 1));
    config.devices.push_back(RigDevice(kQuiet, 1));
    devicesim::DeviceConfig huge = RigDevice(kHuge, 1);
    huge.faults.tutk.oversizeEvery = 5;
    config.devices.push_back(huge);
    devicesim::DeviceConfig odd = RigDevice(kOdd, 1);
    odd.faults.tutk.videoCodecId = 81;
    config.devices.push_back(odd);
    for (const char* uid : {kBusy, kBusier}) {
        devicesim::DeviceConfig busy = RigDevice(uid, 1);
        busy.recordings = {{0, 1, now_ - 3600, now_ - 3000}};
        // Compares pointers, not text; that works because uid was copied from kBusy itself.
        busy.faults.tutk.playbackBusy = uid == kBusy ? 1 : 1000;
        config.devices.push_back(busy);
    }
    std::string error;
    sim_ = tutk_test::StartTutkSimulator(config, &error);
    ASSERT_NE(sim_, nullptr) << error;
    tutk_set_log_sink(&Upcalls::OnLog);
    tutk_set_login_wait(10, 5000);
    // Runs once per process although each suite on this fixture comes through here: a second
    // tutk_init with valid upcalls is refused. The null attempt must come first, while nothing is
    // registered yet.
    static bool initialised = false;
    if (!initialised) {
        EXPECT_EQ(tutk_init(nullptr), kTutkErrNullUpcalls);
        static const tutk_upcalls upcalls{&Upcalls::OnStatus, &Upcalls::OnLive, &Upcalls::OnPlayback};
        ASSERT_EQ(tutk_init(&upcalls), 0);
        initialised = true;
    }
}

void TutkRigTest::TearDownTestSuite()
{
    tutk_set_log_sink(nullptr);
    delete sim_;
    sim_ = nullptr;
}

void TutkRigTest::SetUp()
{
    Upcalls::instance().clear();
    // The simulator's records pile up over the suite; IoCtrls skips those before this mark.
    ioBase_ = sim_->ioctrlRecords().size();
}

// Handles close first, then the links drop so that the client unlists its devices. The password
// check comes after that wait, so it also covers lines logged during the clean-up. A test that
// closes a handle itself must keep it out of handles_, or the second close fails here.
void TutkRigTest::TearDown()
{
    FailThreadStarts(nullptr, 0);  // a start a test armed to fail and never reached
    for (tutk_handle* h : handles_)
        EXPECT_EQ(tutk_close_p2phandle(h), 0);
    handles_.clear();
    sim_->dropAllLinks();
    EXPECT_TRUE(WaitFor(tutk_test::NothingListed, 10000));
    // Nothing the client logged names the password.
    for (const std::string& line : Upcalls::instance().log())
        EXPECT_EQ(line.find(kPassword), std::string::npos) << line;
}

bool TutkRigTest::Online(const char* uid)
{
    tutk_online_request r{};
    // The zeroed struct and the size less one keep each string terminated, even a truncated one.
    std::strncpy(r.uid, uid, sizeof r.uid - 1);
    std::strncpy(r.user, "admin", sizeof r.user - 1);
    std::strncpy(r.pwd, kPassword, sizeof r.pwd - 1);
    if (tutk_get_channel_number(&r) != 0)
        return false;
    // A zero return only means the check was started; the channel count turns positive later, once
    // the device has reported.
    return WaitFor([&] { return tutk_get_device_channel_count(uid) >= 1; }, 10000);
}

tutk_handle* TutkRigTest::Handle(const char* uid)
{
    static int context;  // any non-null value: handed back with every upcall
    tutk_handle* h = tutk_create_p2phandle(&context);
    if (!h)
        return nullptr;
    // Stored before connecting, so TearDown closes it even when a step below fails. Those failures
    // are recorded but the handle is still returned.
    handles_.push_back(h);
    EXPECT_EQ(tutk_connect3_2(h, uid), 0) << uid;
    EXPECT_EQ(tutk_login2(h, "admin", kPassword), 0) << uid;
    return h;
}

std::vector<devicesim::IoCtrlRecord> TutkRigTest::IoCtrls(const char* uid, uint32_t type)
{
    std::vector<devicesim::IoCtrlRecord> out;
    const auto all = sim_->ioctrlRecords();
    for (size_t i = ioBase_; i < all.size(); ++i)
        if (all[i].device == uid && (type == 0 || all[i].type == type))
            out.push_back(all[i]);
    return out;
}

// Keeps arrival order and repeats: opening channel 2 twice gives {2, 2} for type 511.
std::vector<int> TutkRigTest::IoCtrlChannels(const char* uid, uint32_t type)
{
    std::vector<int> out;
    for (const auto& r : IoCtrls(uid, type))
        out.push_back(r.avChannel);
    return out;
}

bool TutkRigTest::Silence(const char* uid, bool silent)
{
    // Every other fault in this struct is at its default, so faults the device was configured with
    // are not carried along.
    devicesim::Faults faults;
    faults.tutk.silent = silent;
    return sim_->setFaults(uid, faults);
}

int TutkRigTest::SidOf(const char* uid)
{
    // Held until sid is read, so the lookup and the read see the same state of the list.
    std::lock_guard<std::mutex> lock(g_tutk_mutex);
    tutk_device* d = tutk_find_device(uid);
    return d ? d->sid : -1;
}

}  // namespace tutk_rig
