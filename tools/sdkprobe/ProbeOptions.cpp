/*
 * Turns the argument words into a ProbeOptions. parseProbeOptions walks the words letter by letter
 * and finds each argument; apply then stores it, either as text through the kTextOptions table or
 * as a number through readDecimal. Values go straight into the caller's options, so a repeated
 * option overwrites the earlier one, and after Refused or Help the options read so far are already
 * changed. sdkConnectType is a separate step, which maps the stored -t number.
 */
#include "ProbeOptions.h"

#include "BoundedText.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>

namespace sdkprobe {

const char* const kDefaultDeviceId = SDKPROBE_DEFAULT_DEVICE_ID;

const char* const kUsageText =
    "Usage:\n-s The device id.\n-a The device ip address.\n"
    "-t Connect type number: e.g. 1->Hole 2->TurnUdp.\n-u The user name.\n-p The user password.\n"
    "-m The mediaserver ip.\n-L The Log file path.\n"
    "-f P2P function number: 0->live 1->replay 2->vop2p 3->setup 4->ptz 6->search device 7->vcon.\n"
    "-c Channel number: e.g. 0 1 2.\n-S config file of devices.\n-d run as debug.\n"
    "-P play times of seconds,default is 10.\n-l sleep seconds for loop,default is 1\n"
    "-h Show this message.\n";

namespace {

// The test for zero is needed because strchr also finds the terminating zero of the list.
bool takesArgument(char c) { return c && std::strchr("satupfcSPlmL", c) != nullptr; }

enum class Decimal { kRead, kNotANumber, kOutOfRange };

Decimal readDecimal(const char* text, int* out)
{
    if (!*text)
        return Decimal::kNotANumber;
    // strtol sets errno on overflow but does not clear it, so an older ERANGE would be taken for
    // this number's.
    errno = 0;
    char* end = nullptr;
    const long v = std::strtol(text, &end, 10);
    // The whole text must be used up: "12x" leaves end at the "x" and is no number.
    if (*end || end == text)
        return Decimal::kNotANumber;
    // Where long is 64 bits wide, 3000000000 is read without ERANGE and needs the int comparison.
    if (errno == ERANGE || v < INT_MIN || v > INT_MAX)
        return Decimal::kOutOfRange;
    *out = int(v);
    return Decimal::kRead;
}

struct TextOption {
    char option;
    // A member pointer lets one loop fill any of the text settings; size counts the terminating
    // zero, so 32 admits 31 characters.
    std::string ProbeOptions::*field;
    size_t size;
};

const TextOption kTextOptions[] = {
    {'s', &ProbeOptions::deviceId, kDeviceIdSize}, {'a', &ProbeOptions::ip, kIpSize},
    {'u', &ProbeOptions::user, kUserSize},         {'p', &ProbeOptions::password, kPasswordSize},
    {'S', &ProbeOptions::iniPath, kIniPathSize},   {'m', &ProbeOptions::turnServer, kTurnServerSize},
    {'L', &ProbeOptions::logPath, kLogPathSize},
};

// Applies one option with its argument; false with *report when it is refused.
bool apply(char c, const char* arg, ProbeOptions* o, std::string* report)
{
    for (const TextOption& t : kTextOptions) {
        if (t.option != c)
            continue;
        if (!fitsSetting(arg, t.size, &(o->*t.field))) {
            *report += std::string("sdkprobe: the argument of -") + c + " is too long (at most " +
                       std::to_string(t.size - 1) + " characters: the setting holds " + std::to_string(t.size) +
                       " bytes" + (c == 'S' || c == 'L' ? "; give a relative path" : "") + ")\n";
            return false;
        }
        // This drops the built-in default id as well, so -a alone leaves no id.
        if (c == 'a')
            o->deviceId.clear();  // an id and an address together need -s after -a
        return true;
    }
    int number = 0;
    const bool seconds = c == 'P' || c == 'l';
    const Decimal read = readDecimal(arg, &number);
    // A negative number of seconds is reported as a range error: "-P -5" names the range from 0,
    // while "-c -5" is accepted.
    if (read == Decimal::kOutOfRange || (read == Decimal::kRead && seconds && number < 0)) {
        // A long run of digits is a number all the same: "not a number" would send the
        // user looking for a typing mistake.
        *report += std::string("sdkprobe: the argument of -") + c + " is out of range (" +
                   (seconds ? "0" : std::to_string(INT_MIN)) + " to " + std::to_string(INT_MAX) + ")\n";
        return false;
    }
    if (read != Decimal::kRead) {
        *report += std::string("sdkprobe: the argument of -") + c + " is not a " +
                   (seconds ? "number of seconds" : "decimal number") + "\n";
        return false;
    }
    // The letters that get here are those in takesArgument without a row in kTextOptions. A new
    // number option needs its letter there and a case here.
    switch (c) {
    case 't': o->connectTypeGiven = true; o->connectType = number; break;
    case 'f': o->scenario = number; break;
    case 'c': o->channel = number; break;
    case 'P': o->playSeconds = number; break;
    case 'l': o->loopSeconds = number; break;
    }
    return true;
}

}  // namespace

ParseOutcome parseProbeOptions(int argc, const char* const* argv, ProbeOptions* options,
                               std::string* report)
{
    for (int i = 1; i < argc; ++i) {
        const char* word = argv[i];
        // A lone "-" is skipped too, and options after a skipped word are still read.
        if (!word || word[0] != '-' || word[1] == '\0')
            continue;  // not an option
        if (std::strcmp(word, "--") == 0)
            break;
        if (std::strcmp(word, "--help") == 0)
            return ParseOutcome::Help;
        // Letters can share a word: "-dc2" turns debug on and then gives "2" to c.
        for (const char* p = word + 1; *p; ++p) {
            const char c = *p;
            if (c == 'h')
                return ParseOutcome::Help;
            if (c == 'd') {
                options->debug = true;
                continue;
            }
            if (!takesArgument(c)) {
                // Reported and passed over, as getopt does: the rest of the line still
                // counts. Only an option whose value is wrong refuses the run.
                *report += std::string("sdkprobe: invalid option -- '") + c + "'\n";
                continue;
            }
            // The rest of the word comes first, then the next word, even one that starts with "-":
            // "-c -1" sets channel -1, and "-s -d" takes "-d" as the id.
            const char* arg = nullptr;
            if (p[1])
                arg = p + 1;
            else if (i + 1 < argc)
                arg = argv[++i];
            if (!arg) {
                *report += std::string("sdkprobe: option requires an argument -- '") + c + "'\n";
                return ParseOutcome::Refused;
            }
            if (!apply(c, arg, options, report))
                return ParseOutcome::Refused;
            break;  // the argument took the rest of the word
        }
    }
    return ParseOutcome::Run;
}

bool sdkConnectType(int number, int* value)
{
    static const int kTypes[] = {0, 4, 8, 16};
    // The check keeps the index inside the table; on false *value stays untouched.
    if (number < 0 || number > 3)
        return false;
    *value = kTypes[number];
    return true;
}

}  // namespace sdkprobe
