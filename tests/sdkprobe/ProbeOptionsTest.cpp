/*
 * Runs the command-line parser, the connect type mapping and the text length check inside the test
 * process, without a device or a child program. Most tests hand a list of words to Parse, which
 * builds an argv from it and returns outcome, settings and messages together. Tables of rows then
 * name the setting to compare through a pointer to member. Three outcomes are told apart: Run when
 * the settings can be used, Refused for a bad or missing argument, and Help for -h.
 */
#include "BoundedText.h"
#include "ProbeOptions.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace sdkprobe;

namespace {

// What one parse gives back. The settings hold their own strings, so they stay valid after the
// argv they were read from is gone.
struct Parsed {
    ParseOutcome outcome;
    ProbeOptions options;
    std::string report;
};

Parsed Parse(std::vector<std::string> args)
{
    // The program name takes index 0 as in a real argv, so a row lists just the words typed after
    // it.
    args.insert(args.begin(), "sdkprobe");
    std::vector<const char*> argv;
    // Goes by reference because argv keeps pointers into these strings: a copy would die with each
    // round. args must not change any more until the parser has returned.
    for (const std::string& a : args)
        argv.push_back(a.c_str());
    Parsed p;
    p.outcome = parseProbeOptions(int(argv.size()), argv.data(), &p.options, &p.report);
    return p;
}

}  // namespace

TEST(ProbeOptionsTest, DefaultsWithoutArguments)
{
    // An empty list still makes argc 1, the program name alone.
    const Parsed p = Parse({});
    EXPECT_EQ(p.outcome, ParseOutcome::Run);
    EXPECT_EQ(p.report, "");
    const ProbeOptions& o = p.options;
    EXPECT_EQ(o.deviceId, SDKPROBE_DEFAULT_DEVICE_ID);
    EXPECT_EQ(o.ip, "");
    // A flag of its own, since 0 is a valid number for -t and connectType alone could not tell "-t
    // 0" from no -t.
    EXPECT_FALSE(o.connectTypeGiven);
    EXPECT_EQ(o.user, "admin");
    EXPECT_EQ(o.password, "");
    EXPECT_EQ(o.scenario, 0);
    EXPECT_EQ(o.channel, 0);
    EXPECT_EQ(o.iniPath, "");
    EXPECT_EQ(o.playSeconds, 10);
    EXPECT_EQ(o.loopSeconds, 1);
    EXPECT_EQ(o.turnServer, "");
    EXPECT_EQ(o.logPath, "");
    EXPECT_FALSE(o.debug);
}

// Each text option lands in its setting, as the next word or attached to the letter;
// -a empties the id, so an id and an address together need -s after -a.
TEST(ProbeOptionsTest, TextOptionsFillTheirSettings)
{
    struct Row {
        std::vector<std::string> args;
        // Selects the one setting a row checks. Words that touch two settings therefore appear in
        // two rows, as -a does for the address and the emptied id.
        std::string ProbeOptions::*field;
        std::string expected;
    } rows[] = {
        {{"-s", "CAM9"}, &ProbeOptions::deviceId, "CAM9"},
        {{"-sCAM9"}, &ProbeOptions::deviceId, "CAM9"},
        {{"-a", "10.0.0.1"}, &ProbeOptions::ip, "10.0.0.1"},
        {{"-a", "10.0.0.1"}, &ProbeOptions::deviceId, ""},
        {{"-a", "10.0.0.1", "-s", "CAM9"}, &ProbeOptions::deviceId, "CAM9"},
        {{"-a", "10.0.0.1", "-s", "CAM9"}, &ProbeOptions::ip, "10.0.0.1"},
        {{"-s", "CAM9", "-a", "10.0.0.1"}, &ProbeOptions::deviceId, ""},
        {{"-u", "root"}, &ProbeOptions::user, "root"},
        {{"-p", "s3cret"}, &ProbeOptions::password, "s3cret"},
        {{"-S", "devices.ini"}, &ProbeOptions::iniPath, "devices.ini"},
        {{"-m", "192.168.0.9"}, &ProbeOptions::turnServer, "192.168.0.9"},
        {{"-L", "sdk.log"}, &ProbeOptions::logPath, "sdk.log"},
        {{"-s", "-a"}, &ProbeOptions::deviceId, "-a"},         // the next word is the argument
        {{"word", "-s", "CAM9"}, &ProbeOptions::deviceId, "CAM9"},  // other words are skipped
        {{"--", "-s", "CAM9"}, &ProbeOptions::deviceId, SDKPROBE_DEFAULT_DEVICE_ID},
    };
    for (const Row& row : rows) {
        const Parsed p = Parse(row.args);
        EXPECT_EQ(p.outcome, ParseOutcome::Run) << row.args[0];
        // The word count is printed too, because several rows begin with the same option.
        EXPECT_EQ(p.options.*row.field, row.expected) << row.args[0] << " " << row.args.size();
    }
}

TEST(ProbeOptionsTest, NumberOptionsAndFlags)
{
    struct Row {
        std::vector<std::string> args;
        // The rows also fix how numbers are read: -f takes "-1" as its argument although it starts
        // with a dash, and "007" gives 7.
        int ProbeOptions::*field;
        int expected;
    } rows[] = {
        {{"-t", "2"}, &ProbeOptions::connectType, 2}, {{"-f", "5"}, &ProbeOptions::scenario, 5},
        {{"-f9"}, &ProbeOptions::scenario, 9},        {{"-f", "-1"}, &ProbeOptions::scenario, -1},
        {{"-c", "3"}, &ProbeOptions::channel, 3},     {{"-P", "0"}, &ProbeOptions::playSeconds, 0},
        {{"-l", "7"}, &ProbeOptions::loopSeconds, 7}, {{"-f", "007"}, &ProbeOptions::scenario, 7},
    };
    for (const Row& row : rows) {
        const Parsed p = Parse(row.args);
        EXPECT_EQ(p.outcome, ParseOutcome::Run) << row.args[0];
        EXPECT_EQ(p.options.*row.field, row.expected) << row.args[0];
    }
    EXPECT_TRUE(Parse({"-t", "0"}).options.connectTypeGiven);
    EXPECT_TRUE(Parse({"-d"}).options.debug);
    EXPECT_TRUE(Parse({"-d", "-f", "1"}).options.debug);
}

// A setting of size n holds n - 1 characters; one more is refused, never cut.
TEST(ProbeOptionsTest, OverLongTextsAreRefused)
{
    // The limits come from the constants themselves, so a changed size moves the tested boundary
    // with it.
    const struct {
        const char* option;
        size_t size;
    } rows[] = {{"-s", kDeviceIdSize}, {"-a", kIpSize},        {"-u", kUserSize},
                {"-p", kPasswordSize}, {"-S", kIniPathSize},   {"-m", kTurnServerSize},
                {"-L", kLogPathSize}};
    for (const auto& row : rows) {
        // For -S, whose setting holds 32 bytes, this passes 31 characters and the second parse 32,
        // one on each side of the limit.
        const Parsed fits = Parse({row.option, std::string(row.size - 1, 'x')});
        EXPECT_EQ(fits.outcome, ParseOutcome::Run) << row.option;
        const Parsed tooLong = Parse({row.option, std::string(row.size, 'x')});
        EXPECT_EQ(tooLong.outcome, ParseOutcome::Refused) << row.option;
        EXPECT_NE(tooLong.report.find(std::string("the argument of ") + row.option + " is too long"),
                  std::string::npos)
            << tooLong.report;
    }
}

TEST(ProbeOptionsTest, BadNumbersAreRefused)
{
    // Each row fails for its own reason: no digits, a letter after the digits, no text, a value
    // beyond int, negative seconds (twice) and a hexadecimal prefix. -f accepts "-1" while -P
    // refuses it, so the range belongs to the option.
    const std::vector<std::vector<std::string>> rows = {
        {"-f", "abc"}, {"-f", "12x"}, {"-c", ""}, {"-f", "99999999999"}, {"-P", "-1"}, {"-l", "-5"}, {"-t", "0x1"},
    };
    for (const auto& args : rows) {
        const Parsed p = Parse(args);
        EXPECT_EQ(p.outcome, ParseOutcome::Refused) << args[0] << " " << args[1];
        // Compares the start the messages share; what follows it depends on the cause.
        EXPECT_NE(p.report.find("the argument of " + args[0]), std::string::npos) << p.report;
    }
}

// An unknown option is reported and passed over, the rest of the line still read (also
// the letters after it in one word); a missing argument is reported and refused, since
// the option it belongs to would otherwise test with a value that was never given.
TEST(ProbeOptionsTest, UnknownOptionsAreReportedAndIgnored)
{
    Parsed p = Parse({"-x", "-s", "CAM9"});
    EXPECT_EQ(p.outcome, ParseOutcome::Run);
    EXPECT_EQ(p.report, "sdkprobe: invalid option -- 'x'\n");
    EXPECT_EQ(p.options.deviceId, "CAM9");

    // In "-qd" the q is reported and d still sets debug; in "-zf" the z is reported and f takes
    // the next word, 3. The messages keep the order of the command line.
    p = Parse({"-qd", "-zf", "3", "-y"});
    EXPECT_EQ(p.outcome, ParseOutcome::Run);
    EXPECT_EQ(p.report, "sdkprobe: invalid option -- 'q'\nsdkprobe: invalid option -- 'z'\n"
                        "sdkprobe: invalid option -- 'y'\n");
    EXPECT_TRUE(p.options.debug);
    EXPECT_EQ(p.options.scenario, 3);

    // -s is the last word and has nothing to take, so the valid -f 3 before it does not save the
    // parse.
    p = Parse({"-f", "3", "-s"});
    EXPECT_EQ(p.outcome, ParseOutcome::Refused);
    EXPECT_EQ(p.report, "sdkprobe: option requires an argument -- 's'\n");
}

// -h ends the parse at once: what follows it is not looked at.
TEST(ProbeOptionsTest, HelpStopsTheParse)
{
    EXPECT_EQ(Parse({"-h"}).outcome, ParseOutcome::Help);
    EXPECT_EQ(Parse({"-dh"}).outcome, ParseOutcome::Help);
    EXPECT_EQ(Parse({"--help", "-x"}).outcome, ParseOutcome::Help);
    // The order decides: here -h comes before the over-long id and wins, in the next line the id
    // is met first and the parse is refused.
    EXPECT_EQ(Parse({"-h", "-s", std::string(100, 'x')}).outcome, ParseOutcome::Help);
    EXPECT_EQ(Parse({"-s", std::string(100, 'x'), "-h"}).outcome, ParseOutcome::Refused);
}

TEST(ProbeOptionsTest, UsageText)
{
    // The whole text is compared, so a change to the wording of an option has to be made here as
    // well.
    EXPECT_STREQ(kUsageText,
                 "Usage:\n-s The device id.\n-a The device ip address.\n-t Connect type number: e.g. 1->Hole "
                 "2->TurnUdp.\n-u The user name.\n-p The user password.\n-m The mediaserver ip.\n-L The Log file "
                 "path.\n-f P2P function number: 0->live 1->replay 2->vop2p 3->setup 4->ptz 6->search device "
                 "7->vcon.\n-c Channel number: e.g. 0 1 2.\n-S config file of devices.\n-d run as debug.\n-P play "
                 "times of seconds,default is 10.\n-l sleep seconds for loop,default is 1\n-h Show this message.\n");
}

TEST(ProbeOptionsTest, ConnectTypeNumbersMapToSdkValues)
{
    const struct {
        int number;
        bool call;
        int value;
    } rows[] = {{0, true, 0}, {1, true, 4}, {2, true, 8}, {3, true, 16}, {4, false, 0}, {5, false, 0}, {-1, false, 0}};
    for (const auto& row : rows) {
        // A marker that matches no value in the table, so a write on refusal would show: 3 must
        // turn it into 16, while 4 must leave it at -99.
        int value = -99;
        EXPECT_EQ(sdkConnectType(row.number, &value), row.call) << row.number;
        if (row.call)
            EXPECT_EQ(value, row.value) << row.number;
        else
            EXPECT_EQ(value, -99) << row.number;
    }
}

TEST(BoundedTextTest, FitsOrRefuses)
{
    std::string out = "kept";
    EXPECT_TRUE(fitsSetting("abc", 4, &out));
    EXPECT_EQ(out, "abc");
    out = "kept";
    EXPECT_FALSE(fitsSetting("abcd", 4, &out));
    EXPECT_EQ(out, "kept");
    // A null text counts as empty and needs a size of 1; a size of 0 refuses even the empty text.
    EXPECT_TRUE(fitsSetting(nullptr, 1, &out));
    EXPECT_EQ(out, "");
    EXPECT_FALSE(fitsSetting("", 0, &out));
}
