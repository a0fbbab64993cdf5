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
    if (text.empty() || text.size() > 9) {
        return false;
    }
    long result = 0;
    for (char c : text) {
        if (c < '0' || c > '9') {
            return false;
        }
        result = result * 10 + (c - '0');
    }
    *value = result;
    return true;
}

std::string Absolute(const std::string& path)
{
    if (!path.empty() && path[0] == '/') {
        return path;
    }
    char cwd[PATH_MAX];
    if (!getcwd(cwd, sizeof cwd)) {
        throw HostError("cannot read the current directory");
    }
    return std::string(cwd) + "/" + path;
}

}  // namespace

bool ParseSize(const std::string& text, int* width, int* height)
{
    const size_t x = text.find('x');
    long w = 0;
    long h = 0;
    if (x == std::string::npos || !ParseCount(text.substr(0, x), &w) || !ParseCount(text.substr(x + 1), &h) ||
        !limits::IsValidSurfaceSize(w, h)) {
        return false;
    }
    *width = static_cast<int>(w);
    *height = static_cast<int>(h);
    return true;
}

const char* HostUsage()
{
    return "usage: wallhost [--plugin PATH] [--size WxH] [--script FILE|-] [--events FILE] [--console FILE] "
           "[--fps N] [--deny-interface NAME]...";
}

HostOptions ParseHostOptions(const std::vector<std::string>& args, const std::string& programDir)
{
    HostOptions options;
    std::set<std::string> seen;
    using Setter = std::function<void(const std::string&)>;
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
             if (!ParseCount(v, &fps) || fps < 1 || fps > 10000) {
                 throw HostError("--fps wants a whole number 1..10000, not \"" + v + "\"");
             }
             options.fps = static_cast<int>(fps);
         }},
        {"--deny-interface", [&](const std::string& v) { options.deniedInterfaces.insert(v); }},
    };
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& name = args[i];
        if (name == "--help" || name == "-h") {
            options.help = true;
            continue;
        }
        const auto setter = setters.find(name);
        if (setter == setters.end()) {
            throw HostError("unknown option \"" + name + "\"");
        }
        if (i + 1 >= args.size()) {
            throw HostError(name + " wants a value");
        }
        if (name != "--deny-interface" && !seen.insert(name).second) {
            throw HostError(name + " given twice");
        }
        setter->second(args[++i]);
    }
    if (options.pluginPath.empty()) {
        options.pluginPath = programDir + "/../lib/libvideowall.so";
    }
    return options;
}

std::string ProgramDirectory()
{
    char path[PATH_MAX];
    const ssize_t n = readlink("/proc/self/exe", path, sizeof path - 1);
    if (n <= 0) {
        throw HostError("cannot read /proc/self/exe");
    }
    std::string exe(path, static_cast<size_t>(n));
    return exe.substr(0, exe.rfind('/'));
}
