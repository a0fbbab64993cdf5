/*
 * Exercises connecting, logging in, stream opening, handle checks, logging and device search
 * against the simulator, comparing return codes with what the callbacks record. Each table row
 * gets its own handle and Events, so callback counts start from zero. Callbacks arrive on their
 * own schedule, so tests wait with waitFor before they index into an Events vector. The simulator
 * address, connect type and log target belong to the whole process, so a test that changes one
 * sets it again before it ends.
 */
#include "LynkFixture.h"

#include <chrono>
#include <cstdio>
#include <cstring>

#include <unistd.h>

namespace lynk_test {
namespace {

// An empty id makes the row look the device up by ip and port. The login field is read only when
// connect is 0, so rows with a failing connect just leave it 0.
struct ConnectRow {
    const char* id;
    const char* ip;
    uint16_t port;
    const char* password;
    int connect;  // lynk_connect result
    int login;    // lynk_login result when the connect succeeded
};

// Connect and login results as the connectors map them: 0 ok, 1 time-out, 2 wrong
// password, negative codes for unreachable, unknown and refusing devices.
const ConnectRow kRows[] = {
    {"CAM1", "", 0, "pw", 0, 0},
    {"CAM1", "", 0, "wrong", 0, LYNK_ERR_AUTH},
    {"", "10.1.0.4", 10000, "pw", 0, 0},            // by address alias
    {"", "10.1.0.4", 80, "pw", LYNK_ERR_RESOLVE, 0}, // same address, other port
    {"NOSUCH", "", 0, "pw", LYNK_ERR_RESOLVE, 0},
    {"OFF1", "", 0, "pw", LYNK_ERR_OFFLINE, 0},
    {"OLD1", "", 0, "pw", LYNK_ERR_NOT_LYNK, 0},     // the connector falls back on -12
    {"REFUSE1", "", 0, "pw", LYNK_ERR_REFUSED, 0},
    {"FORCED1", "", 0, "pw", -333, 0},              // wrong result codes on demand
    {"FORCEDL1", "", 0, "pw", 0, 7},
    {"SLOWC", "", 0, "pw", LYNK_ERR_TIMEOUT, 0},
    {"SLOWL", "", 0, "pw", 0, LYNK_ERR_TIMEOUT},
    {"TOK1", "", 0, "", 0, LYNK_ERR_AUTH},          // token device takes no password login
};

TEST_F(LynkTest, ConnectAndLoginResults)
{
    for (const auto& row : kRows) {
        // The rows share the same assertion lines, so the trace is what tells which row failed.
        SCOPED_TRACE(std::string(row.id) + "/" + row.ip + ":" + std::to_string(row.port) + " " + row.password);
        Events events;
        lynk_handle_t h = lynk_create(&events);
        ASSERT_NE(h, nullptr);
        EXPECT_EQ(lynk_connect(h, row.id, row.ip, row.port), row.connect);
        if (row.connect == 0) {
            // A successful connect fires its callback exactly once, and a login reports its result
            // twice: as the return value and in the login slot, failures included. FORCEDL1, for
            // example, must return 7 and also leave 7 in logins[0].
            EXPECT_TRUE(events.waitFor([&] { return events.connectTypes.size() == 1; }));
            EXPECT_EQ(lynk_login(h, "admin", row.password), row.login);
            EXPECT_TRUE(events.waitFor([&] { return events.logins.size() == 1; }));
            EXPECT_EQ(events.logins[0], row.login);
        } else {
            // A failed connect returns its code but must not fire the connect slot.
            EXPECT_TRUE(events.connectTypes.empty());
        }
        EXPECT_EQ(lynk_close(h), 0);
    }
}

TEST_F(LynkTest, VerifyTokenConnects)
{
    const struct {
        const char* token;
        int result;
    } rows[] = {{"tok-123", 0}, {"tok-124", LYNK_ERR_AUTH}, {"", LYNK_ERR_FAILED}};
    for (const auto& row : rows) {
        Events events;
        lynk_handle_t h = lynk_create(&events);
        // A wrong token and an empty one are told apart: "tok-124" gives the authentication error,
        // "" the general failure.
        EXPECT_EQ(lynk_connect2(h, "TOK1", "", 0, row.token), row.result) << row.token;
        if (row.result == 0) {  // a token connect needs no login: streams open at once
            EXPECT_EQ(lynk_open_stream(h, 0, 0), 0);
        }
        lynk_close(h);
    }
}

TEST_F(LynkTest, UnreachableSimulatorAndForeignAddressesFail)
{
    Events events;
    lynk_handle_t h = lynk_create(&events);
    // Copied into a string because the pointer from getenv may no longer be valid once setenv
    // changes the same variable.
    const std::string saved = getenv("DEVICESIM_ADDR");
    // The SDK was initialised in the suite setup, so this test relies on the address being looked
    // up again at each connect.
    setenv("DEVICESIM_ADDR", "127.0.0.1:1", 1);  // nothing listens there
    EXPECT_EQ(lynk_connect(h, "CAM1", "", 0), LYNK_ERR_CONNECT_DEV);
    setenv("DEVICESIM_ADDR", "192.168.1.1:17800", 1);  // not loopback: never contacted
    EXPECT_EQ(lynk_connect(h, "CAM1", "", 0), LYNK_ERR_CONNECT_DEV);
    // Put back before the connects that must succeed, and for the tests that run later in the same
    // process.
    setenv("DEVICESIM_ADDR", saved.c_str(), 1);
    // The two failed attempts did not use up the handle. Only after this success is a further
    // connect refused.
    EXPECT_EQ(lynk_connect(h, "CAM1", "", 0), 0);
    EXPECT_EQ(lynk_connect(h, "CAM1", "", 0), LYNK_ERR_FAILED) << "one connect per handle";
    lynk_close(h);
}

// Handles must be recognised by value before they are used: the made-up pointers below refer to no
// object, so following one could crash the program instead of returning an error.
TEST_F(LynkTest, StaleAndForeignHandlesAreRejected)
{
    Events events;
    lynk_handle_t h = lynk_create(&events);
    // The first close ends the handle, and the calls after it reuse the stale value on purpose.
    ASSERT_EQ(lynk_close(h), 0);
    EXPECT_EQ(lynk_close(h), LYNK_ERR_FAILED);
    EXPECT_EQ(lynk_connect(h, "CAM1", "", 0), LYNK_ERR_FAILED);
    EXPECT_EQ(lynk_open_stream(h, 0, 0), LYNK_ERR_FAILED);
    EXPECT_EQ(lynk_close(nullptr), LYNK_ERR_FAILED);
    EXPECT_EQ(lynk_login(reinterpret_cast<lynk_handle_t>(uintptr_t(0xdeadbeef)), "a", "b"), LYNK_ERR_FAILED);
    EXPECT_EQ(lynk_rec_find_file_next(reinterpret_cast<lynk_search_t>(uintptr_t(12345))), nullptr);
    EXPECT_EQ(lynk_rec_play_pause(nullptr), LYNK_ERR_FAILED);
}

// A slow device takes its time over every request, but answers.
TEST_F(LynkTest, SlowReaderDeviceAnswersLate)
{
    Events events;
    lynk_handle_t h = lynk_create(&events);
    ASSERT_EQ(lynk_connect(h, "SLOWREAD1", "", 0), 0);
    // Started after the connect, so that only the login's delay is measured.
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(lynk_login(h, "admin", "pw"), 0);
    // 300 ms is the slowReaderMs value the fixture gives SLOWREAD1. It is well below the 2500 ms
    // reply limit, so the login is late but does not time out.
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(300));
    lynk_close(h);
}

TEST_F(LynkTest, StreamsNeedALogin)
{
    Events events;
    lynk_handle_t h = lynk_create(&events);
    ASSERT_EQ(lynk_connect(h, "CAM1", "", 0), 0);
    EXPECT_EQ(lynk_open_stream(h, 0, 0), LYNK_ERR_NOT_LOGIN);
    EXPECT_EQ(lynk_login(h, "admin", "pw"), 0);
    EXPECT_EQ(lynk_open_stream(h, 5, 0), LYNK_ERR_FAILED) << "the camera has one channel";
    EXPECT_EQ(lynk_open_stream(h, 0, 0), 0);
    // Refused opens are reported in the slot too: one before the login, one for channel 5 and the
    // successful one make 3.
    EXPECT_TRUE(events.waitFor([&] { return events.openErrors.size() == 3; }));
    lynk_close(h);
}

}  // namespace
}  // namespace lynk_test

namespace lynk_test {
namespace {

// The SDK's own log names devices and results, never a password or a verify token.
TEST_F(LynkTest, LogCarriesNoSecrets)
{
    char path[] = "/tmp/lynklogXXXXXX";
    // mkstemp creates the file and opens it. The descriptor is closed at once because the SDK is
    // given the path.
    const int fd = mkstemp(path);
    ASSERT_GE(fd, 0);
    ::close(fd);
    ASSERT_EQ(lynk_set_log(0, path), 0);
    Events events;
    lynk_handle_t h = lynk_create(&events);
    ASSERT_EQ(lynk_connect(h, "CAM1", "", 0), 0);
    // The wrong password carries a marker that occurs nowhere else in the test, so finding it in
    // the log can only mean that the password was written.
    EXPECT_EQ(lynk_login(h, "admin", "pw-SECRET-1"), LYNK_ERR_AUTH);
    EXPECT_EQ(lynk_login(h, "admin", "pw"), 0);
    lynk_close(h);
    h = lynk_create(&events);
    EXPECT_EQ(lynk_connect2(h, "TOK1", "", 0, "tok-123"), 0);
    lynk_close(h);
    ASSERT_EQ(lynk_set_log(0, ""), 0);
    FILE* f = std::fopen(path, "r");
    ASSERT_NE(f, nullptr);
    std::string text;
    char buf[512];
    // Only the n bytes read are appended, and a count of 0, at the end of the file or on an error,
    // ends the loop.
    while (size_t n = std::fread(buf, 1, sizeof buf, f))
        text.append(buf, n);
    std::fclose(f);
    std::remove(path);
    // Checked first because an empty log would pass all the searches for secrets below.
    EXPECT_NE(text.find("CAM1"), std::string::npos) << "the log is written";
    EXPECT_EQ(text.find("SECRET"), std::string::npos);
    EXPECT_EQ(text.find("tok-123"), std::string::npos);
    EXPECT_EQ(text.find("pw\n"), std::string::npos);
}

}  // namespace
}  // namespace lynk_test

namespace lynk_test {
namespace {

// What the console tool calls besides connections: version, connect type, turn server,
// and the device search whose results the SDK prints itself.
TEST_F(LynkTest, ConsoleToolCalls)
{
    ASSERT_NE(lynk_get_version(), nullptr);
    EXPECT_NE(std::string(lynk_get_version()), "");
    EXPECT_EQ(lynk_set_turn_server(""), 0);
    EXPECT_EQ(lynk_set_turn_server("10.0.0.1"), 0) << "accepted, never contacted";
    // Row order matters, as the connect type stays set between rows. Type 3 is refused and leaves
    // the previous setting alone, so that row still reports TURN. The last row returns to
    // LYNK_CONNECT_ANY for later tests.
    const struct {
        int type;
        int result;
        const char* text;  // the connect type reported in slot 0
    } rows[] = {{LYNK_CONNECT_HOLE, 0, "P2P"}, {LYNK_CONNECT_TURN_UDP, 0, "TURN"}, {3, LYNK_ERR_FAILED, "TURN"},
                {LYNK_CONNECT_ANY, 0, "LAN"}};
    for (const auto& row : rows) {
        // Set before the handle connects, since the connect callback is where the chosen type
        // shows.
        EXPECT_EQ(lynk_set_connect_type(row.type), row.result);
        Events events;
        lynk_handle_t h = lynk_create(&events);
        ASSERT_EQ(lynk_connect(h, "CAM1", "", 0), 0);
        ASSERT_TRUE(events.waitFor([&] { return events.connectTypes.size() == 1; }));
        EXPECT_EQ(events.connectTypes[0], row.text) << row.type;
        lynk_close(h);
    }

    testing::internal::CaptureStdout();
    // No callback is passed, so the results go to standard output, where the capture picks them
    // up.
    EXPECT_EQ(lynk_search_device_start(nullptr), 0);
    // Must come before the captured text is fetched, otherwise the output could be incomplete.
    EXPECT_EQ(lynk_search_device_stop(), 0);  // waits for the search to finish
    const std::string out = testing::internal::GetCapturedStdout();
    // The trailing space makes the id match in full, so that a longer id starting with CAM1 would
    // not do.
    EXPECT_NE(out.find("lynk search: id=CAM1 "), std::string::npos) << out;
    // An offline device is still listed by the search, although connecting to it fails.
    EXPECT_NE(out.find("id=OFF1 ip=10.1.0.4 port=10000 name= online=0"), std::string::npos) << out;
}

}  // namespace
}  // namespace lynk_test
