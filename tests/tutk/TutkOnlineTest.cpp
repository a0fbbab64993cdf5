// The TUTK client's online check over the stand-in libraries and the simulator.
#include "TutkSim.h"
#include "tutk/tutksdk.h"
#include "Utils/ThreadStart.h"

#include "AVAPIs.h"
#include "IOTCAPIs.h"

#include <cstring>
#include <mutex>
#include <string>
#include <vector>

using namespace tutk_test;

namespace {

struct Report {
    std::string uid;
    int online, count, error;
};

std::mutex g_reportsMutex;
std::vector<Report> g_reports;

void RecordReport(const char* uid, int online, int count, int error)
{
    std::lock_guard<std::mutex> lock(g_reportsMutex);
    g_reports.push_back({uid, online, count, error});
}

std::vector<Report> ReportsFor(const std::string& uid)
{
    std::lock_guard<std::mutex> lock(g_reportsMutex);
    std::vector<Report> out;
    for (const Report& r : g_reports)
        if (r.uid == uid)
            out.push_back(r);
    return out;
}

tutk_online_request Request(const std::string& uid, const std::string& user = "admin",
                            const std::string& pwd = "pw")
{
    tutk_online_request r{};
    std::strncpy(r.uid, uid.c_str(), sizeof r.uid - 1);
    std::strncpy(r.user, user.c_str(), sizeof r.user - 1);
    std::strncpy(r.pwd, pwd.c_str(), sizeof r.pwd - 1);
    return r;
}

bool Idle()
{
    return WaitFor([] { return tutk_running_threads() == 0; }, 10000);
}

class TutkOnlineTest : public TutkSimTest {
protected:
    void SetUp() override
    {
        tutk_set_online_callback(RecordReport);
        tutk_set_online_callback(nullptr);  // keeps the one stored
        // Channel logins are polled every 10 ms and given 400 ms, not 30 s.
        tutk_set_login_wait(10, 400);
    }
    // Every listed device is let go, so the next test starts from an empty list.
    void TearDown() override
    {
        EXPECT_TRUE(Idle());
        sim_->dropAllLinks();
        EXPECT_TRUE(WaitFor([] {
            std::lock_guard<std::mutex> lock(g_tutk_mutex);
            return g_tutk_device_list.count() == 0;
        }));
        EXPECT_TRUE(Idle());
        std::lock_guard<std::mutex> lock(g_reportsMutex);
        g_reports.clear();
    }
};

}  // namespace

// A device with all channels logged in is reported once as (uid, 1, channel count, 0).
TEST_F(TutkOnlineTest, LoggedInDeviceReportsItsChannelCount)
{
    const struct {
        const char* uid;
        int count;
    } rows[] = {{kCam, 1}, {kNvr, 4}};
    for (const auto& row : rows) {
        const tutk_online_request request = Request(row.uid);
        ASSERT_EQ(tutk_get_channel_number(&request), 0);
    }
    for (const auto& row : rows) {
        ASSERT_TRUE(WaitFor([&] { return !ReportsFor(row.uid).empty(); })) << row.uid;
        const Report r = ReportsFor(row.uid)[0];
        EXPECT_EQ(r.online, 1);
        EXPECT_EQ(r.count, row.count) << row.uid;
        EXPECT_EQ(r.error, 0);
        EXPECT_EQ(tutk_get_device_channel_count(row.uid), row.count);
        std::lock_guard<std::mutex> lock(g_tutk_mutex);
        tutk_device* d = tutk_find_device(row.uid);
        ASSERT_NE(d, nullptr);
        std::lock_guard<std::mutex> sessions(d->session_mutex);
        ASSERT_EQ(d->sessions.count(), row.count);
        for (int i = 0; i < row.count; ++i) {
            EXPECT_EQ(d->sessions.at(i)->value->channel, i);
            EXPECT_GE(d->sessions.at(i)->value->av_index.load(), 0);
        }
    }
}

// A failed probe is reported once as offline with no channels, (uid, 0, 0, error), so
// the page's query is always answered: wrong account, unknown or offline UID, a channel
// that refuses its login, a channel count out of range. None of them is listed.
TEST_F(TutkOnlineTest, FailedChecksReportNoChannels)
{
    const struct {
        const char* uid;
        const char* user;
        const char* pwd;
        int error;
    } rows[] = {
        {kCam, "admin", "wrong", AV_ER_WRONG_VIEWACCorPWD},
        {kCam, "nobody", "pw", AV_ER_WRONG_VIEWACCorPWD},
        {"TUTKNONE000000000000", "admin", "pw", IOTC_ER_CAN_NOT_FIND_DEVICE},
        {kOffline, "admin", "pw", IOTC_ER_DEVICE_OFFLINE},
        {kReject, "admin", "pw", AV_ER_TIMEOUT},
        {kBadCount, "admin", "pw", AV_ER_DATA_NOREADY},
    };
    for (const auto& row : rows) {
        const tutk_online_request request = Request(row.uid, row.user, row.pwd);
        ASSERT_EQ(tutk_get_channel_number(&request), 0);
        ASSERT_TRUE(Idle()) << row.uid;
        const std::vector<Report> reports = ReportsFor(row.uid);
        ASSERT_EQ(reports.size(), 1u) << row.uid << " " << row.user;
        EXPECT_EQ(reports[0].online, 0) << row.uid;
        EXPECT_EQ(reports[0].count, 0) << row.uid;
        EXPECT_EQ(reports[0].error, row.error) << row.uid << " " << row.user;
        EXPECT_EQ(tutk_get_device_channel_count(row.uid), -1) << row.uid;
        std::lock_guard<std::mutex> lock(g_reportsMutex);
        g_reports.clear();
    }
    // The failed probe released its session: the right account logs in afterwards.
    const tutk_online_request good = Request(kCam);
    ASSERT_EQ(tutk_get_channel_number(&good), 0);
    EXPECT_TRUE(WaitFor([] { return ReportsFor(kCam).size() == 1 && ReportsFor(kCam)[0].online == 1; }));
}

// A listed device's new request starts nothing: no second report, still one record.
TEST_F(TutkOnlineTest, RepeatedRequestForAListedDeviceIsSilent)
{
    const tutk_online_request request = Request(kNvr);
    ASSERT_EQ(tutk_get_channel_number(&request), 0);
    ASSERT_TRUE(WaitFor([] { return ReportsFor(kNvr).size() == 1; }));
    ASSERT_TRUE(Idle());
    // Once while listed, and twice at the same time.
    ASSERT_EQ(tutk_get_channel_number(&request), 0);
    ASSERT_EQ(tutk_get_channel_number(&request), 0);
    ASSERT_TRUE(Idle());
    EXPECT_EQ(ReportsFor(kNvr).size(), 1u);
    std::lock_guard<std::mutex> lock(g_tutk_mutex);
    int listed = 0;
    for (int i = 0; i < g_tutk_device_list.count(); ++i)
        listed += std::strcmp(g_tutk_device_list.at(i)->value->uid, kNvr) == 0;
    EXPECT_EQ(listed, 1);
}

// Two requests at once for a device not yet listed: one report, one record.
TEST_F(TutkOnlineTest, ConcurrentRequestsListTheDeviceOnce)
{
    const tutk_online_request request = Request(kNvr);
    ASSERT_EQ(tutk_get_channel_number(&request), 0);
    ASSERT_EQ(tutk_get_channel_number(&request), 0);
    ASSERT_TRUE(WaitFor([] { return ReportsFor(kNvr).size() == 1; }));
    ASSERT_TRUE(Idle());
    EXPECT_EQ(ReportsFor(kNvr).size(), 1u);
}

// The loss of a listed device's session is reported as (uid, 0, count, error < 0); the
// device leaves the list and a new request logs it in again. The teardown runs on a
// thread of its own, never on the library's thread that reports the loss: without that
// thread the loss is still reported, once, the device no longer counts as logged in, and
// the next request ends what is left of it before logging it in.
TEST_F(TutkOnlineTest, DroppedSessionReportsOffline)
{
    for (const bool closeThread : {true, false}) {
        SCOPED_TRACE(closeThread ? "close thread" : "no close thread");
        const tutk_online_request request = Request(kNvr);
        ASSERT_EQ(tutk_get_channel_number(&request), 0);
        ASSERT_TRUE(WaitFor([] { return ReportsFor(kNvr).size() == 1; }));
        ASSERT_TRUE(Idle());
        if (!closeThread)
            FailThreadStarts("tutk_close_online", 1);
        sim_->dropAllLinks();
        ASSERT_TRUE(WaitFor([] { return ReportsFor(kNvr).size() == 2; }));
        const Report lost = ReportsFor(kNvr)[1];
        EXPECT_EQ(lost.online, 0);
        EXPECT_EQ(lost.count, 4);
        EXPECT_LT(lost.error, 0);
        ASSERT_TRUE(Idle());
        EXPECT_EQ(tutk_get_device_channel_count(kNvr), -1);
        ASSERT_EQ(tutk_get_channel_number(&request), 0);
        ASSERT_TRUE(WaitFor([] { return ReportsFor(kNvr).size() == 3; }));
        EXPECT_EQ(ReportsFor(kNvr)[2].online, 1);
        ASSERT_TRUE(Idle());
        {
            std::lock_guard<std::mutex> lock(g_tutk_mutex);
            EXPECT_EQ(g_tutk_device_list.count(), 1) << "one record of the device";
        }
        TearDown();  // the next row starts from an empty list
    }
}

// A check whose thread cannot start is refused at once: a negative result, no report
// (the caller answers the page), nothing left running; the next check runs.
TEST_F(TutkOnlineTest, CheckWhoseThreadCannotStartIsRefused)
{
    const tutk_online_request request = Request(kCam);
    FailThreadStarts("tutk_online_login", 1);
    EXPECT_LT(tutk_get_channel_number(&request), 0);
    EXPECT_EQ(tutk_running_threads(), 0);
    EXPECT_TRUE(ReportsFor(kCam).empty());
    ASSERT_EQ(tutk_get_channel_number(&request), 0);
    EXPECT_TRUE(WaitFor([] { return ReportsFor(kCam).size() == 1 && ReportsFor(kCam)[0].online == 1; }));
}

// A channel login that cannot start fails the check like a channel that does not log
// in: one report without channels, nothing listed, and the next check logs it in.
TEST_F(TutkOnlineTest, ChannelLoginThatCannotStartFailsTheCheck)
{
    const tutk_online_request request = Request(kNvr);
    FailThreadStarts("tutk_login_run", 1);
    ASSERT_EQ(tutk_get_channel_number(&request), 0);
    ASSERT_TRUE(Idle());
    ASSERT_EQ(ReportsFor(kNvr).size(), 1u);
    const Report failed = ReportsFor(kNvr)[0];
    EXPECT_EQ(failed.online, 0);
    EXPECT_EQ(failed.count, 0);
    EXPECT_EQ(failed.error, kTutkErrNoThread);
    EXPECT_EQ(tutk_get_device_channel_count(kNvr), -1);
    ASSERT_EQ(tutk_get_channel_number(&request), 0);
    EXPECT_TRUE(WaitFor([] { return ReportsFor(kNvr).size() == 2 && ReportsFor(kNvr)[1].count == 4; }));
}

TEST_F(TutkOnlineTest, NullArguments)
{
    EXPECT_EQ(tutk_get_channel_number(nullptr), -2);
    EXPECT_EQ(tutk_get_device_channel_count(nullptr), -2);
    EXPECT_EQ(tutk_running_threads(), 0);
}
