/*
 * Measures connection, login, first picture and remote setup for the devices of an INI file, pass
 * after pass, and reports each attempt as a row. runBatchTest reads the device count, starts the
 * report and, for each device with an id, clears the shared g_probeEvents and takes a start tick.
 * test_p2p_ex then makes the SDK calls and turns the ticks collected in g_probeEvents into time
 * spans. Between passes the loop sleeps, changes to a new report when the period has changed, and
 * loads the INI file again.
 */
#include "BatchTest.h"

#include "ExitCodes.h"

#include "IniFile.h"
#include "ProbeClock.h"
#include "ProbeEvents.h"
#include "ProbeResults.h"
#include "lynk_client.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

namespace sdkprobe {

const char kRemoteSetupRequest[] =
    "{\"Version\":\"1.0.0\",\"requestID\":1472434245,\"IPCam\":{\"ChannelStatus\":[],\"AlarmSetting\":{"
    "\"MotionDetection\":{},\"MessagePushSchedule\":[]},\"DoorbellManager\":{},\"ModeSetting\":{},"
    "\"TfcardManager\":{\"TFcard_recordSchedule\":[]},\"DeviceInfo\":{},\"PromptSounds\":{},"
    "\"RecordManager\":{},\"AlarmManager\":{},\"SystemOperation\":{\"TimeSync\":{},\"DaylightSavingTime\":{"
    "\"Week\":[{},{}]},\"UpgradeStatus\":{}},\"ledPwm\":{\"channelInfo\":[]},\"powerLineFrequencyMode\":0,"
    "\"ChannelManager\":{},\"ChannelInfo\":[]},\"Authorization\":{\"password\":\"\",\"username\":\"\","
    "\"Verify\":\"Qm7tRz0LcW4sHe9yKpUa2XfBvN6gJd1oTq8rEi3wSc5=\"},\"Method\":\"get\"}";
// The header declares the array without a size, so the length is a separate constant, checked
// here. The 1 taken off is the terminating zero; a change to the text needs the constant changed
// with it.
static_assert(sizeof kRemoteSetupRequest - 1 == kRemoteSetupRequestLength, "the request is 588 characters");

namespace {

// How long an attempt waits for the report of a call that has returned, before it
// closes the handle (which drops reports still queued).
constexpr int64_t kEventWaitMs = 2000;

std::tm localNow()
{
    const std::time_t t = std::time(nullptr);
    std::tm tm{};
    localtime_r(&t, &tm);
    return tm;
}

// A tick of 0 means the event did not come. span(1000, 1350) is 350, span(1000, 0) is -1.
int64_t span(int64_t from, int64_t to) { return from && to ? to - from : -1; }

// Creates the report of time t, replacing one of that name (an earlier run's of the same
// day), and writes its header; false when it cannot be created.
bool startReport(BatchReport& report, const std::tm& t, bool debug)
{
    const std::string name = reportFileName(t, debug);
    if (!report.open(name)) {
        std::printf("cannot create the report %s (errno %d)\n", name.c_str(), errno);
        return false;
    }
    // Cleared so that the number printed below belongs to the header write and not to an earlier
    // call.
    errno = 0;
    const int written = report.writeHeader();
    std::printf("fputs:%d, errno:%d\n", written, errno);
    return true;
}

// The device count of the INI file, or 0 with *why saying what is wrong with it.
int deviceCount(IniFile& ini, const std::string& path, std::string* why)
{
    std::string failed;
    if (!ini_load(ini, path.c_str(), &failed)) {
        *why = path + ": " + failed;
        return 0;
    }
    const IniEntry* entry = ini_find_section(ini, "config", "count");
    if (!entry) {
        *why = path + ": no \"count\" in a [config] section";
        return 0;
    }
    // strtol sets errno on overflow but does not reset it on success, so an old value would make a
    // good count look bad.
    errno = 0;
    char* end = nullptr;
    // Run for its checks alone; the count itself comes from ini_get_int below. Base 0 also takes
    // forms such as 0x10. For "12x" the end pointer stops at the x, so the entry is refused
    // instead of being read as 12.
    std::strtol(entry->value.c_str(), &end, 0);
    if (end == entry->value.c_str() || *end || errno) {
        *why = path + ": [config] count = " + entry->value + " is not a whole number";
        return 0;
    }
    const int count = ini_get_int(ini, "config", "count", 0);
    if (count < 1) {
        *why = path + ": [config] count = " + entry->value + ", no device to test";
        return 0;
    }
    // A count of 25000 is reported and run as 10000, not refused.
    if (count > kMaxBatchDevices) {
        std::printf("device count %d cut to %d\n", count, kMaxBatchDevices);
        return kMaxBatchDevices;
    }
    return count;
}

}  // namespace

void test_p2p_ex(const std::string& id, const std::string& ip, const std::string& user,
                 const std::string& password, int channel, int playSeconds, int64_t startTick,
                 BatchReport& report, int r)
{
    // Stays -1 when no handle could be created; the row is written in that case too.
    int result = -1;
    // Stays 0 when the login is not reached or fails, which makes the row's setup time -1.
    int64_t streamOpenTick = 0;
    lynk_handle_t h = lynk_create(nullptr);
    if (h) {
        result = lynk_connect_v2(h, id.c_str(), ip.c_str(), 10000);
        if (result != 0) {
            std::printf("lynk_connect failed!!!\n");
            std::printf("lynk_connect_v2(\"%s\"): %d, %s\n", id.c_str(), result, lynkResultText(result));
        } else {
            // The connect tick ends one span and starts the next. If it were still 0 when the row
            // is built, both the connect and the login time would be -1.
            waitForTick(g_probeEvents.connectTick, kEventWaitMs);
            const int login = lynk_login(h, user.c_str(), password.c_str());
            // Waits before looking at the result, so a refused login can still leave its tick for
            // the row.
            waitForTick(g_probeEvents.loginTick, kEventWaitMs);
            if (login != 0) {
                std::printf("lynk_login failed(%d)!!!\n", login);
            } else {
                lynk_open_stream(h, channel, 1);
                // Taken after the open call has returned, so the setup time leaves out the time
                // spent in that call.
                streamOpenTick = tickMs();
                lynk_remote_setup(h, kRemoteSetupRequest, kRemoteSetupRequestLength);
                // Widened before multiplying, so a long play time cannot overflow int.
                sleepMs(int64_t(playSeconds) * 1000);
                lynk_close_stream(h, channel, 1);
                std::printf("%s %d | close channel %d stream 1\n", "test_p2p_ex", 449, channel);
                sleepMs(1000);
            }
        }
        // Reached with any handle that was created, also after a failed connect or login.
        lynk_close(h);
    }
    BatchRow row;
    row.deviceId = id;
    row.online = g_probeEvents.online;
    row.connectResult = result;
    // Each tick is read once, so spans that share one agree. With start 1000, connect 1400, login
    // 1500 and frame 2100, the row gets 400, 100 and 600, and 1100 for the first picture, which is
    // their sum.
    const int64_t connect = g_probeEvents.connectTick, login = g_probeEvents.loginTick,
                  frame = g_probeEvents.firstFrameTick, setup = g_probeEvents.remoteSetupTick;
    row.connectMs = span(startTick, connect);
    row.loginMs = span(connect, login);
    row.streamMs = span(login, frame);
    row.firstPictureMs = span(startTick, frame);
    row.setupMs = span(streamOpenTick, setup);
    row.bytes = g_probeEvents.byteTotal;
    row.timeText = reportTimeText(localNow());
    errno = 0;
    const int written = report.writeRow(row, r);
    std::printf("fprintf:%d, errno:%d\n", written, errno);
}

int runBatchTest(const ProbeOptions& options)
{
    IniFile ini;
    std::string why;
    int count = deviceCount(ini, options.iniPath, &why);
    if (count < 1) {
        std::printf("not found device config.\n");
        std::printf("sdkprobe: %s\n", why.c_str());
        return kExitNoDeviceList;
    }
    // t is the time the current report was started for. It moves on together with a new report and
    // not with each pass.
    std::tm t = localNow();
    BatchReport report;
    if (!startReport(report, t, options.debug))
        return kExitNoReport;
    // Row 1 of the sheet is the header, so the first device goes to row 2.
    int r = 2;
    while (count >= 1) {
        for (int j = 1; j <= count; ++j) {
            // Ticks left from the previous device would otherwise count for this one. It comes
            // before the start tick, as test_p2p_ex requires.
            g_probeEvents.clear();
            const std::string section = "device" + std::to_string(j);
            char id[kBatchIdSize];
            char pwd[kBatchPasswordSize];
            ini_get_string(ini, section.c_str(), "id", id, sizeof id, "");
            ini_get_string(ini, section.c_str(), "pwd", pwd, sizeof pwd, "");
            // A section without an id writes no row and leaves r alone, so the next device's
            // formulas still point to their own row.
            if (!id[0])
                continue;
            const int64_t start = tickMs();
            test_p2p_ex(id, "", "admin", pwd, 0, options.playSeconds, start, report, r);
            std::memset(pwd, 0, sizeof pwd);
            // During the first pass of a file r follows the sheet row; in later passes it stays 0.
            if (r >= 2)
                ++r;
        }
        // Later passes write short rows, since the summary cells from the first pass already cover
        // rows added below.
        r = 0;
        sleepMs(int64_t(options.loopSeconds) * 1000);
        const std::tm t2 = localNow();
        // Checked between passes, so a pass that runs over midnight stays whole in the report it
        // began in.
        if (reportPeriodChanged(t, t2, options.debug)) {
            report.close();
            if (!startReport(report, t2, options.debug))
                break;
            // The new file has no summary cells yet, so its first pass writes long rows again from
            // row 2.
            r = 2;
            t = t2;
        }
        // Releases the old entries before deviceCount loads into the same object; edits to the
        // device list take effect from the next pass.
        ini_free(ini);
        count = deviceCount(ini, options.iniPath, &why);
        if (count < 1)
            std::printf("sdkprobe: %s: the batch test ends\n", why.c_str());
    }
    ini_free(ini);
    report.close();
    return kExitOk;  // the device list was emptied: the way to end the test
}

}  // namespace sdkprobe
