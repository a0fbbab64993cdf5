/*
 * Turns the command line into a HostOptions record and supplies the usage and help texts.
 * ParseHostOptions looks each option up in a table of setters that write straight into the record,
 * with ParseSize and ParseCount checking numeric text. Those two report bad text by returning
 * false, so the setter can word the HostError around the option's name. ProgramDirectory finds the
 * folder of the running executable, the kind of path ParseHostOptions takes as the base for the
 * default plug-in.
 */
#include "HostOptions.h"

#include "HostError.h"
#include "Limits.h"

#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <functional>
#include <map>

namespace {

// Decimal digits only (no sign, no spaces), at most 9 of them so the value fits.
bool ParseCount(const std::string& text, long* value)
{
    // The largest value is 999999999, which fits even a 32-bit long, so the loop below cannot
    // overflow. Leading zeros count towards the limit: 000000060 is 60, but one more zero is
    // refused.
    if (text.empty() || text.size() > 9) {
        return false;
    }
    long result = 0;
    for (char c : text) {
        if (c < '0' || c > '9') {
            return false;
        }
        // For 640 the result goes 6, 64, 640.
        result = result * 10 + (c - '0');
    }
    *value = result;
    return true;
}

// Only puts the current directory in front: it does not resolve .. or links, nor check that the
// file exists. In /work, lib/a.so becomes /work/lib/a.so, and an empty path becomes /work/.
std::string Absolute(const std::string& path)
{
    if (!path.empty() && path[0] == '/') {
        return path;
    }
    char cwd[PATH_MAX];
    // getcwd returns null when the path does not fit the buffer or the directory can no longer be
    // reached.
    if (!getcwd(cwd, sizeof cwd)) {
        throw HostError("cannot read the current directory");
    }
    return std::string(cwd) + "/" + path;
}

}  // namespace

// Splits at the first x, so 640x480 gives 640 and 480. For 640x480x2 the second part is 480x2,
// which ParseCount refuses, and x480 fails on its empty first part. The outputs are written only
// on success.
bool ParseSize(const std::string& text, int* width, int* height)
{
    const size_t x = text.find('x');
    long w = 0;
    long h = 0;
    // The npos test has to come first: npos + 1 wraps to 0, so a plain 640 would otherwise be read
    // whole for both sides and pass as 640x640. The range check precedes the narrowing to int.
    if (x == std::string::npos || !ParseCount(text.substr(0, x), &w) || !ParseCount(text.substr(x + 1), &h) ||
        !limits::IsValidSurfaceSize(w, h)) {
        return false;
    }
    *width = static_cast<int>(w);
    *height = static_cast<int>(h);
    return true;
}

// The option names appear here, in HostHelp and in ParseHostOptions; nothing ties the three
// together, so a new option must be added to each.
const char* HostUsage()
{
    return "usage: wallhost [--plugin PATH] [--size WxH] [--script FILE|-] [--events FILE] [--console FILE] "
           "[--fps N] [--page-color RRGGBB|none] [--window] [--deny-interface NAME]... [--help]";
}

const char* HostHelp()
{
    // Adjacent literals are joined with nothing between them, so each output line needs its own
    // \n. The defaults quoted in the text are plain words and must be changed by hand along with
    // the values they describe.
    return "usage: wallhost [--plugin PATH] [--size WxH] [--script FILE|-] [--events FILE] [--console FILE]\n"
           "                [--fps N] [--page-color RRGGBB|none] [--window] [--deny-interface NAME]... [--help]\n"
           "Loads the plug-in, runs a script of page messages and host actions against it, and writes\n"
           "the events it posts.\n"
           "\n"
           "Options:\n"
           "  --plugin PATH         the plug-in (default ../lib/libvideowall.so beside wallhost)\n"
           "  --size WxH            the element size of a \"view\" action that names none (default 640x480)\n"
           "  --script FILE|-       JSON lines, one action each; - reads standard input; without it the\n"
           "                        plug-in is only loaded, created and destroyed\n"
           "  --events FILE         one line per event the plug-in posts (default standard output)\n"
           "  --console FILE        console[LEVEL] lines of the plug-in's console (default standard error)\n"
           "  --fps N               swap completions per second at most (default 60)\n"
           "  --page-color RRGGBB   the page behind the plug-in in screenshots and the window, in\n"
           "                        hexadecimal (default 303030, a dark grey); none keeps the plug-in's\n"
           "                        own pixels, transparent ones included\n"
           "  --window              also shows the wall live in an X window of the view's size (needs\n"
           "                        DISPLAY); its mouse buttons, moves and wheel go to the plug-in as the\n"
           "                        script's mouse actions do; after the script's last action the window\n"
           "                        stays until it is closed\n"
           "  --deny-interface NAME serves this browser interface as null (repeatable)\n"
           "  --help                prints this text\n"
           "\n"
           "Script lines (blank lines and lines starting with # are skipped). A JSON object with the key\n"
           "\"host\" is a host action; any other JSON value is posted to the plug-in as a page message,\n"
           "e.g. {\"command\":\"connect\",\"connstr\":\"VWCAM0001\",\"verify\":\"admin:admin123\"}.\n"
           "  {\"host\":\"view\",\"w\":W,\"h\":H}      the element's size; the first view makes the 3D context,\n"
           "                                     so it comes before anything that needs a picture\n"
           "  {\"host\":\"wait\",\"ms\":N}             runs the plug-in for N ms\n"
           "  {\"host\":\"wait_event\",\"cmd\":\"X\",\"timeout_ms\":N,\"where\":{\"key\":value}}\n"
           "                                     waits for an event whose \"cmd\" is X (default 10000 ms)\n"
           "                                     that came after the last one matched; with \"where\" it\n"
           "                                     must also hold those values (numbers, texts, true/false);\n"
           "                                     \"cmd\":[\"X\",\"Y\"] waits for the first of several and\n"
           "                                     fails when it is not the first one named; a time-out\n"
           "                                     fails the script\n"
           "  {\"host\":\"mouse\",\"type\":\"down|up|move|wheel\",\"x\":X,\"y\":Y,\"button\":B,\"dy\":D}\n"
           "                                     button 0 left, 1 middle, 2 right; dy the wheel's pixels\n"
           "  {\"host\":\"mouse_burst\",\"events\":[{\"type\":\"down\",\"x\":X,\"y\":Y},...]}\n"
           "                                     mouse events (the fields of \"mouse\") back to back, with\n"
           "                                     nothing between them, so a double click is one on any load\n"
           "  {\"host\":\"wait_file\",\"file\":\"F\",\"bytes\":N,\"timeout_ms\":T}\n"
           "                                     waits until file F holds N bytes (default 1; 10000 ms);\n"
           "                                     \"grow\":N instead of \"bytes\": N bytes more than at its start\n"
           "  {\"host\":\"file_size\",\"file\":\"F\"}    a console[HOST] line \"file_size N F\" with F's size now\n"
           "  {\"host\":\"screenshot\",\"file\":\"wall.png\"}  the current picture over the page colour, PNG\n"
           "  {\"host\":\"swaps\"}                   a console[HOST] line with the swaps completed so far\n"
           "  {\"host\":\"wait_swaps\",\"count\":N,\"timeout_ms\":T}\n"
           "                                     waits until N more swaps completed (default 10000 ms)\n"
           "  {\"host\":\"lose_context\"}, {\"host\":\"fail_swap\"}  faults: a lost context, a failed swap\n"
           "  {\"host\":\"quit\"}                    ends the script (and closes the window)\n"
           "Page messages and their events: docs/page-protocol.md; the host actions: platform/host/README.md.\n"
           "\n"
           "Exit codes: 0 the script ran to its end; 1 a failure (one line \"wallhost: reason\" on\n"
           "standard error); 2 a bad command line.";
}

// args must not include the program's own name, since an entry that is not a known option is an
// error. The first bad argument throws, so the caller gets a complete record or none.
HostOptions ParseHostOptions(const std::vector<std::string>& args, const std::string& programDir)
{
    HostOptions options;
    std::set<std::string> seen;
    using Setter = std::function<void(const std::string&)>;
    // Holds just the options that take a value; the flags are handled in the loop. The setters
    // capture options by reference, which is sound because the table does not outlive this call.
    const std::map<std::string, Setter> setters = {
        {"--plugin", [&](const std::string& v) { options.pluginPath = Absolute(v); }},
        {"--size",
         [&](const std::string& v) {
             if (!ParseSize(v, &options.width, &options.height)) {
                 throw HostError("--size wants WxH with sides 1.." + std::to_string(limits::kMaxSurfaceSide) +
                                 ", not \"" + v + "\"");
             }
         }},
        {"--script", [&](const std::string& v) { options.scriptPath = v; }},
        {"--events", [&](const std::string& v) { options.eventsPath = v; }},
        {"--console", [&](const std::string& v) { options.consolePath = v; }},
        {"--fps",
         [&](const std::string& v) {
             long fps = 0;
             // ParseCount lets 0 through, so the lower bound is tested here; the upper one also
             // keeps the cast to int in range.
             if (!ParseCount(v, &fps) || fps < 1 || fps > 10000) {
                 throw HostError("--fps wants a whole number 1..10000, not \"" + v + "\"");
             }
             options.fps = static_cast<int>(fps);
         }},
        {"--deny-interface", [&](const std::string& v) { options.deniedInterfaces.insert(v); }},
        {"--page-color",
         [&](const std::string& v) {
             if (!ParsePageColor(v, &options.pageColor)) {
                 throw HostError("--page-color wants RRGGBB in hexadecimal or none, not \"" + v + "\"");
             }
         }},
    };
    // The index also moves inside the body, where an option consumes its value. The value is taken
    // as it stands even if it looks like an option: --events --window sets the events path to
    // --window.
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& name = args[i];
        // Does not end the parsing: a bad argument after --help still throws. The flags bypass the
        // seen set, so repeating them is no error.
        if (name == "--help" || name == "-h") {
            options.help = true;
            continue;
        }
        if (name == "--window") {
            options.window = true;
            continue;
        }
        const auto setter = setters.find(name);
        if (setter == setters.end()) {
            throw HostError("unknown option \"" + name + "\"");
        }
        // Tested before the index moves on: with --fps as the last argument there is no next
        // element to read.
        if (i + 1 >= args.size()) {
            throw HostError(name + " wants a value");
        }
        // insert reports false in second when the name is already there, so a repeated --size is
        // an error and not a silent override. --deny-interface is exempt because it collects
        // names.
        if (name != "--deny-interface" && !seen.insert(name).second) {
            throw HostError(name + " given twice");
        }
        setter->second(args[++i]);
    }
    // Fills in the default after the loop. An explicit empty --plugin does not end up here,
    // because Absolute has already turned it into the current directory plus a slash. With
    // programDir /opt/wall/bin the result is /opt/wall/bin/../lib/libvideowall.so.
    if (options.pluginPath.empty()) {
        options.pluginPath = programDir + "/../lib/libvideowall.so";
    }
    return options;
}

// On Linux /proc/self/exe links to the running binary, so the answer depends neither on the
// current directory nor on how the program was called.
std::string ProgramDirectory()
{
    char path[PATH_MAX];
    // readlink adds no terminator, so the string below is built from the returned count.
    const ssize_t n = readlink("/proc/self/exe", path, sizeof path - 1);
    if (n <= 0) {
        throw HostError("cannot read /proc/self/exe");
    }
    std::string exe(path, static_cast<size_t>(n));
    // The link holds an absolute path, so there is a slash to find: /opt/wall/bin/wallhost gives
    // /opt/wall/bin without a trailing slash. A binary directly in the root gives an empty string,
    // and appending /../lib to that still makes an absolute path.
    return exe.substr(0, exe.rfind('/'));
}
