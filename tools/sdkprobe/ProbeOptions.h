#pragma once
// The command line of sdkprobe and the settings it fills.
//
// parseProbeOptions reads getopt-style short options (s a t u p f c S P l m L take an
// argument, attached "-sID" or as the next word; h and d take none; "--" ends the
// options; other words are skipped). An unknown option is reported on *report and
// otherwise ignored (the letters after it in the same word are still read). A missing
// argument, a text longer than its setting holds, or a number that is not a decimal
// integer of the int range (or is negative for -P and -l), is refused: the outcome is
// Refused with the reason on *report, and nothing may run (a cut or misread value must
// not test the wrong device). -h and --help stop the parse with Help. Nothing here
// touches the SDK.
#include <cstddef>
#include <string>

namespace sdkprobe {

// Sizes of the text settings, terminating zero included.
constexpr size_t kDeviceIdSize = 32;
constexpr size_t kIpSize = 64;
constexpr size_t kUserSize = 32;
constexpr size_t kPasswordSize = 128;
constexpr size_t kIniPathSize = 32;
constexpr size_t kTurnServerSize = 20;
constexpr size_t kLogPathSize = 20;

// The built-in device id, a setting of the build.
extern const char* const kDefaultDeviceId;

// Printed by -h, exactly (what it leaves out is in the README).
extern const char* const kUsageText;

struct ProbeOptions {
    std::string deviceId = kDefaultDeviceId;
    std::string ip;
    bool connectTypeGiven = false;
    int connectType = 0;     // the -t number as given; see sdkConnectType
    std::string user = "admin";
    std::string password;    // never printed
    int scenario = 0;
    int channel = 0;
    std::string iniPath;     // non-empty: batch test
    int playSeconds = 10;
    int loopSeconds = 1;
    std::string turnServer;
    std::string logPath;
    bool debug = false;
};

enum class ParseOutcome { Run, Help, Refused };

ParseOutcome parseProbeOptions(int argc, const char* const* argv, ProbeOptions* options,
                               std::string* report);

// The value for lynk_set_connect_type of a -t number: 0, 1, 2, 3 give 0, 4, 8, 16;
// false for any other number (no call is made).
bool sdkConnectType(int number, int* value);

}  // namespace sdkprobe
