// sdkprobe's single-device scenarios, stepped through a pipe on its Enter key.
#include "SdkprobeFixture.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <fstream>


namespace {

const std::vector<std::string> kCamera = {"-s", "CAM1", "-p", kCameraPassword};

std::vector<std::string> Args(std::vector<std::string> base, std::vector<std::string> more)
{
    base.insert(base.end(), more.begin(), more.end());
    return base;
}

}  // namespace

TEST_F(SdkprobeTest, HelpPrintsTheUsageAndTouchesNoSdk)
{
    ProbeProcess& p = Start({"-h", "-f", "0"});
    EXPECT_EQ(p.Wait(), 0);
    const std::string out = p.Output();
    // The usage text and nothing after it (ProbeOptionsTest holds the whole text).
    const std::string last = "-l sleep seconds for loop,default is 1\n-h Show this message.\n";
    EXPECT_EQ(out.rfind("Usage:\n-s The device id.\n-a The device ip address.\n", 0), 0u) << out;
    ASSERT_GE(out.size(), last.size());
    EXPECT_EQ(out.substr(out.size() - last.size()), last) << out;
    EXPECT_EQ(out.find("Start lynk test."), std::string::npos);
}

TEST_F(SdkprobeTest, OverLongArgumentIsRefusedBeforeTheSdk)
{
    ProbeProcess& p = Start({"-s", std::string(40, 'x')});
    EXPECT_EQ(p.Wait(), 2);
    EXPECT_NE(p.Output().find("the argument of -s is too long"), std::string::npos) << p.Output();
    EXPECT_EQ(p.Output().find("Start lynk test."), std::string::npos);
}

// Live video: the stream's open, switch and close print the SDK's events and frames, and
// the video frames land in ./test.h264.
TEST_F(SdkprobeTest, LiveScenarioPrintsEventsAndFrames)
{
    ProbeProcess& p = Start(Args(kCamera, {"-f", "0", "-L", "sdk.log"}));
    ASSERT_TRUE(p.WaitFor("Start lynk test.\nlynk version: LynkClient")) << p.Output();
    ASSERT_TRUE(p.WaitFor("[OnConnect]Handle:0x")) << p.Output();
    ASSERT_TRUE(p.WaitFor(" ret:0\n")) << p.Output();
    ASSERT_TRUE(p.WaitFor("test_live 257 | open channel 0 stream 0\n"));
    ASSERT_TRUE(p.WaitFor("OnOpenStream: ")) << p.Output();
    ASSERT_TRUE(p.WaitFor("enc(H264) size(")) << p.Output();
    ASSERT_TRUE(p.WaitFor("OnRecvFreamEx: channel(0) enc(G711A)")) << p.Output();
    p.Enter();
    ASSERT_TRUE(p.WaitFor("test_live 261 | open channel 0 stream 1\n")) << p.Output();
    p.Enter();
    ASSERT_TRUE(p.WaitFor("test_live 265 | close channel 0 stream 1\n")) << p.Output();
    ASSERT_TRUE(p.WaitFor("OnCloseStream: 0 1\n")) << p.Output();
    p.Enter();  // end of the scenario
    p.Enter();  // before the handle closes
    p.Enter();  // before the SDK ends
    ASSERT_TRUE(p.WaitFor("end p2p test!!!\n")) << p.Output();
    Finish(p);

    const std::string out = p.Output();
    EXPECT_NE(out.find("type(1) ts("), std::string::npos) << "a key frame is printed";
    EXPECT_NE(out.find("width(320) height(240)\n"), std::string::npos);
    EXPECT_NE(out.find("samplerate(8000) samplewidth(16) channles(1)\n"), std::string::npos);
    const std::string dump = ReadFileText(Path("test.h264"));
    ASSERT_GT(dump.size(), 100u);
    EXPECT_EQ(dump.substr(0, 4), std::string("\0\0\0\1", 4)) << "an Annex B stream";
    const std::string log = ReadFileText(Path("sdk.log"));
    EXPECT_NE(log.find("lynk_connect id=CAM1"), std::string::npos) << "-L gives the SDK its log";
    EXPECT_EQ(log.find(kCameraPassword), std::string::npos);
}

// -t 0..3 reach lynk_set_connect_type as 0, 4, 8, 16 (the SDK names the path it took);
// any other number makes no call. A scenario number without a scenario only connects.
TEST_F(SdkprobeTest, ConnectTypeReachesTheSdk)
{
    const struct {
        const char* number;
        const char* type;
    } rows[] = {{"1", "type:P2P\n"}, {"2", "type:TURN\n"}, {"3", "type:RELAY\n"}, {"5", "type:LAN\n"}};
    for (const auto& row : rows) {
        ProbeProcess& p = Start(Args(kCamera, {"-t", row.number, "-f", "9"}));
        EXPECT_TRUE(p.WaitFor(row.type)) << row.number << "\n" << p.Output();
        EXPECT_TRUE(p.WaitFor(" ret:0\n")) << p.Output();
        Finish(p);
        EXPECT_EQ(p.Output().find("test_"), std::string::npos);
    }
}

TEST_F(SdkprobeTest, PtzScenarioSendsFourActions)
{
    const size_t before = sim_->ptzRecords().size();
    ProbeProcess& p = Start(Args(kCamera, {"-f", "4"}));
    ASSERT_TRUE(p.WaitFor(" ret:0\n")) << p.Output();
    for (int i = 1; i <= 4; ++i) {
        p.Enter();
        ASSERT_TRUE(p.WaitFor("OnPtzResult Handle:", i)) << p.Output();
    }
    Finish(p);
    const auto records = sim_->ptzRecords();
    ASSERT_EQ(records.size(), before + 4);
    for (int i = 0; i < 4; ++i) {
        const auto& r = records[before + size_t(i)];
        EXPECT_EQ(r.device, "CAM1");
        EXPECT_EQ(r.proto, "lynk");
        EXPECT_EQ(r.channel, 0);
        EXPECT_EQ(r.action, 2 + i);
        EXPECT_EQ(r.p1, 2);
        EXPECT_EQ(r.p2, 0);
    }
}

TEST_F(SdkprobeTest, DataChannelScenarioReachesTheDevice)
{
    const size_t before = sim_->dataRecords().size();
    ProbeProcess& p = Start(Args(kCamera, {"-f", "7"}));
    ASSERT_TRUE(p.WaitFor(" ret:0\n")) << p.Output();
    p.Enter();
    ASSERT_TRUE(p.WaitFor("OnVconRecv(p2p_handle=0x")) << p.Output();
    ASSERT_TRUE(p.WaitFor("channel=0, buf=reply:start, data_size=11\n")) << p.Output();
    p.Enter();
    ASSERT_TRUE(p.WaitFor("buf=reply:end, data_size=9\n")) << p.Output();
    Finish(p);
    const auto records = sim_->dataRecords();
    ASSERT_EQ(records.size(), before + 2);
    EXPECT_EQ(records[before].data, "start");
    EXPECT_EQ(records[before + 1].data, "end");
    EXPECT_EQ(records[before].kind, 1);
}

TEST_F(SdkprobeTest, RemoteSetupScenarioPrintsTheReply)
{
    ProbeProcess& p = Start(Args(kCamera, {"-f", "3"}));
    ASSERT_TRUE(p.WaitFor("OnRemoteSetup 243 | reply:Hello\n")) << p.Output();
    Finish(p);
}

TEST_F(SdkprobeTest, FileSearchScenarioPrintsTheRecordings)
{
    ProbeProcess& p = Start({"-s", "NVR1", "-p", "pw", "-f", "5"});
    // The recording of 2 hours at the simulator's 50000 bytes a second.
    ASSERT_TRUE(p.WaitFor("file_size(360000000)\n")) << p.Output();
    Finish(p);
    EXPECT_EQ(Occurrences(p.Output(), "file_size("), 1);
}

TEST_F(SdkprobeTest, ReplayScenarioPlaysTheFirstRecordingOfTheDay)
{
    ProbeProcess& p = Start({"-s", "NVR1", "-p", "pw", "-f", "1"});
    // Of the listed channels 127, 1, 4, 6, 89 only channel 1 has a recording that day.
    ASSERT_TRUE(p.WaitFor("OnRecvRecFrame: enc(H264) size(")) << p.Output();
    ASSERT_TRUE(p.WaitFor("genTime(")) << p.Output();
    p.Enter();  // pause
    p.Enter();  // continue
    p.Enter();  // stop
    Finish(p);
    EXPECT_EQ(p.Output().find("no recording found"), std::string::npos);
}

TEST_F(SdkprobeTest, TalkScenarioSendsUntilEnter)
{
    ProbeProcess& p = Start(Args(kCamera, {"-f", "2"}));
    ASSERT_TRUE(p.WaitFor("OnVOP2PCallResult: 0x")) << p.Output();
    auto sent = [] {
        for (const auto& t : sim_->talkRecords())
            if (t.device == "CAM1")
                return t;
        return devicesim::TalkRecord{};
    };
    ASSERT_TRUE(Eventually([&] { return sent().packets >= 3; })) << "the sender sends while the call lasts";
    p.Enter();
    ASSERT_TRUE(p.WaitFor("OnVOP2PHangupResult: 0x")) << p.Output();
    Finish(p);
    const auto talk = sent();
    EXPECT_EQ(talk.lastEncoding, "G711A");
    EXPECT_EQ(talk.bytes, talk.packets * 320);
    EXPECT_GE(talk.hangups, 1);
}

// A link that goes away during the call makes the sends fail: the sender ends by
// itself, and Enter then only joins it.
TEST_F(SdkprobeTest, TalkSenderStopsAtAFailedSend)
{
    ProbeProcess& p = Start(Args(kCamera, {"-f", "2"}));
    ASSERT_TRUE(p.WaitFor("OnVOP2PCallResult: 0x")) << p.Output();
    sim_->dropAllLinks();
    ASSERT_TRUE(p.WaitFor("[OnDisconnect]Handle:0x")) << p.Output();
    ASSERT_TRUE(p.WaitFor("vop2p_send_thread: send failed(")) << "before any Enter";
    p.Enter();
    ASSERT_TRUE(p.WaitFor("OnVOP2PHangupResult: 0x")) << p.Output();
    Finish(p);
}

TEST_F(SdkprobeTest, DeviceSearchNeedsNoDevice)
{
    ProbeProcess& p = Start({"-f", "6"});
    ASSERT_TRUE(p.WaitFor("lynk search: id=CAM1 ")) << p.Output();
    ASSERT_TRUE(p.WaitFor("lynk search: id=OFF1 ")) << p.Output();
    Finish(p);
    EXPECT_EQ(p.Output().find("[OnConnect]"), std::string::npos);
}

TEST_F(SdkprobeTest, FailedConnectAndLoginStillEndCleanly)
{
    {
        ProbeProcess& p = Start({"-s", "OFF1", "-f", "0"});
        ASSERT_TRUE(p.WaitFor("lynk_connect failed!!!\n")) << p.Output();
        // One Enter for the failed test, then the program's own: the end comes after both.
        EXPECT_FALSE(p.WaitFor("end p2p test!!!", 1, 300));
        p.Enter();
        EXPECT_FALSE(p.WaitFor("end p2p test!!!", 1, 300));
        p.Enter();
        EXPECT_TRUE(p.WaitFor("end p2p test!!!"));
        Finish(p, 1);
        EXPECT_LT(p.Output().find("lynk_connect failed!!!"), p.Output().find("end p2p test!!!"));
        EXPECT_EQ(p.Output().find("test_live"), std::string::npos);
    }
    {
        ProbeProcess& p = Start({"-s", "CAM1", "-p", "wrong", "-f", "0"});
        ASSERT_TRUE(p.WaitFor("lynk_login failed(2)!!!\n")) << p.Output();
        Finish(p, 1);
        EXPECT_EQ(p.Output().find("test_live"), std::string::npos);
    }
}

// The exit code says what went wrong, fed from a pipe (which is asked nothing).
TEST_F(SdkprobeTest, ExitCodesTellWhatWentWrong)
{
    std::ofstream(Path("empty.ini")) << "[config]\ncount = 0\n";
    const struct {
        std::vector<std::string> args;
        int exitCode;
        const char* printed;  // a line it prints
        bool sdk;             // whether the SDK was set up
    } rows[] = {
        {{"-h"}, 0, "-h Show this message.\n", false},
        {{"--help"}, 0, "-h Show this message.\n", false},
        {{"-x", "-s", "CAM1", "-p", kCameraPassword, "-f", "99"}, 0, "invalid option -- 'x'", true},
        {{"-f", "0", "-s"}, 2, "option requires an argument -- 's'", false},
        {{"-f", "zero"}, 2, "the argument of -f is not a decimal number", false},
        {{"-c", "99999999999999999999"}, 2, "the argument of -c is out of range (-2147483648 to 2147483647)", false},
        {{"-c", "2147483648"}, 2, "the argument of -c is out of range", false},
        {{"-P", "-3"}, 2, "the argument of -P is out of range (0 to 2147483647)", false},
        {{"-l", "1.5"}, 2, "the argument of -l is not a number of seconds", false},
        {{"-s", "OFF1", "-f", "99"}, 1, "lynk_connect failed!!!\n", true},
        {{"-s", "CAM1", "-p", "wrong", "-f", "99"}, 1, "lynk_login failed(2)!!!\n", true},
        {{"-s", "CAM1", "-p", kCameraPassword, "-f", "99"}, 0, "end p2p test!!!\n", true},
        {{"-S", "none.ini"}, 3, "not found device config.\n", true},
        {{"-S", "."}, 3, "not found device config.\n", true},
        {{"-S", "empty.ini"}, 3, "not found device config.\n", true},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.args[0] + " " + (row.args.size() > 1 ? row.args[1] : ""));
        ProbeProcess& p = Start(row.args);
        p.CloseInput();
        EXPECT_EQ(p.Wait(), row.exitCode) << p.Output();
        const std::string out = p.Output();
        EXPECT_NE(out.find(row.printed), std::string::npos) << out;
        EXPECT_EQ(out.find("Start lynk test.") != std::string::npos, row.sdk) << out;
        EXPECT_EQ(out.find("Press Enter"), std::string::npos) << "a pipe is asked nothing";
    }
}

// A port on the loopback address where nothing listens: one the system just handed out
// and that was closed again.
std::string DeadAddress()
{
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof a;
    if (fd < 0 || ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 ||
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len) != 0)
        return "127.0.0.1:1";
    ::close(fd);
    return "127.0.0.1:" + std::to_string(ntohs(a.sin_port));
}

// Wrong input and a run that could not do its job: each says what failed (standard output
// or, for the stand-in SDK, standard error), and the exit code is not 0. Fed from a pipe
// that ends at once, a scenario still shows the device's answer before it ends.
TEST_F(SdkprobeTest, WrongInputSaysWhatFailed)
{
    std::ofstream(Path("abc.ini")) << "[config]\ncount = abc\n[device1]\nid = CAM1\n";
    std::ofstream(Path("nocount.ini")) << "; a list without its [config] section\n[device1]\nid = CAM1\n";
    std::ofstream(Path("empty.ini")) << "[config]\ncount = 0\n";
    const std::string dead = DeadAddress();
    const std::string pw = kCameraPassword;
    const struct {
        std::vector<std::string> args;
        std::vector<std::string> environment;
        int exitCode;
        const char* says;
    } rows[] = {
        // the INI file: missing, a folder, malformed, a count that is no number or none
        {{"-S", "none.ini"}, {}, 3, "sdkprobe: none.ini: cannot open it: No such file or directory\n"},
        {{"-S", "."}, {}, 3, "sdkprobe: .: cannot read it: Is a directory\n"},
        {{"-S", "nocount.ini"}, {}, 3, "sdkprobe: nocount.ini: no \"count\" in a [config] section\n"},
        {{"-S", "abc.ini"}, {}, 3, "sdkprobe: abc.ini: [config] count = abc is not a whole number\n"},
        {{"-S", "empty.ini"}, {}, 3, "sdkprobe: empty.ini: [config] count = 0, no device to test\n"},
        {{"-S", "/tmp/" + std::string(30, 'x') + ".ini"}, {}, 2,
         "the argument of -S is too long (at most 31 characters: the setting holds 32 bytes; give a relative path)"},
        // the device: unknown, offline, no simulator at the address
        {{"-s", "NOSUCH", "-f", "9"}, {}, 1, "lynk_connect(\"NOSUCH\", \"\"): -310, no device with that id"},
        {{"-s", "OFF1", "-f", "9"}, {}, 1, "lynk_connect(\"OFF1\", \"\"): -381, the device is offline"},
        {{"-s", "CAM1", "-f", "9"}, {"DEVICESIM_ADDR=" + dead}, 1,
         "-332, the device simulator cannot be reached (DEVICESIM_ADDR)"},
        // the scenario: a channel the camera lacks, recordings on channels it does not search
        {{"-s", "CAM1", "-p", pw, "-f", "0", "-c", "99"}, {}, 5,
         "test_live: lynk_open_stream(channel 99, stream 0) failed(-1)"},
        // ... and still switches and closes the stream it asked for (its last step)
        {{"-s", "CAM1", "-p", pw, "-f", "0", "-c", "99"}, {}, 5, "test_live 265 | close channel 99 stream 1\n"},
        {{"-s", "CAM1", "-p", pw, "-f", "1"}, {}, 5,
         "test_replay: no recording found in the last day on channels 127, 1, 4, 6, 89"},
        // answers that come after the input ended
        {{"-s", "CAM1", "-p", pw, "-f", "3"}, {}, 0, "OnRemoteSetup 243 | reply:Hello\n"},
        {{"-s", "NVR1", "-p", "pw", "-f", "1"}, {}, 0, "OnRecvRecFrame: enc(H264) size("},
        {{"-s", "NVR1", "-p", "pw", "-f", "5"}, {}, 0, "test_find_file: 1 file found"},
        {{"-s", "CAM1", "-p", pw, "-f", "5"}, {}, 0, "test_find_file: 0 files found"},
    };
    for (const auto& row : rows) {
        std::string trace;
        for (const auto& a : row.args)
            trace += a + " ";
        SCOPED_TRACE(trace);
        ProbeProcess& p = Start(row.args, false, row.environment);
        p.CloseInput();
        EXPECT_EQ(p.Wait(), row.exitCode) << p.Output();
        const std::string said = p.Output() + p.Errors();
        EXPECT_NE(said.find(row.says), std::string::npos) << said;
    }
    // Without a simulator the stand-in says why, once, with the address and the variable.
    ProbeProcess& p = Start({"-s", "CAM1", "-f", "9"}, false, {"DEVICESIM_ADDR=" + dead});
    p.CloseInput();
    EXPECT_EQ(p.Wait(), 1);
    EXPECT_EQ(Occurrences(p.Errors(), "liblynkclient.so: no device simulator answers at " + dead + " (DEVICESIM_ADDR)"),
              1)
        << p.Errors();
}

// At a terminal every wait for the Enter key asks for it first.
TEST_F(SdkprobeTest, AtATerminalItAsksForEnter)
{
    ProbeProcess& p = Start({"-s", "CAM1", "-p", kCameraPassword, "-f", "99"}, true);
    for (int wait = 1; wait <= 3; ++wait) {  // the test's, then the program's two
        ASSERT_TRUE(p.WaitFor("Press Enter to go on...\n", wait)) << p.Output();
        p.Enter();
    }
    EXPECT_EQ(p.Wait(), 0) << p.Output();
    EXPECT_EQ(Occurrences(p.Output(), "Press Enter to go on..."), 3);
}
