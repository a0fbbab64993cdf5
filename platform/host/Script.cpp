/*
 * Turns script text into a list of ScriptAction values and throws HostError at the first bad line.
 * LoadScript picks the input, ReadScript numbers its lines, and ParseScriptLine sorts each one
 * into skipped, page message or host action. Host actions go to ParseHostAction, which checks the
 * name and keys against kActionKeys before the field helpers check the values. The parsers throw a
 * bare reason, and ReadScript puts the input's name and the line number in front of it.
 */
#include "Script.h"

#include "HostError.h"
#include "Limits.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <iostream>
#include <iterator>
#include <map>
#include <set>

namespace {

using Kind = ScriptAction::Kind;

// ParseHostAction takes both the known names and the allowed keys from this table, and
// ParseMouseBurst uses the "mouse" entry for its events. A new action needs an entry here and a
// branch in ParseHostAction.
const std::map<std::string, std::set<std::string>> kActionKeys = {
    {"view", {"w", "h"}},
    {"wait", {"ms"}},
    {"wait_event", {"cmd", "timeout_ms", "where"}},
    {"mouse", {"type", "x", "y", "button", "dy"}},
    {"mouse_burst", {"events"}},
    {"wait_file", {"file", "bytes", "grow", "timeout_ms"}},
    {"file_size", {"file"}},
    {"wait_swaps", {"count", "timeout_ms"}},
    {"screenshot", {"file"}},
    {"lose_context", {}},
    {"fail_swap", {}},
    {"swaps", {}},
    {"quit", {}},
};

}  // namespace

const std::map<std::string, std::set<std::string>>& ScriptActionKeys() { return kActionKeys; }

namespace {

// Reads a whole number in min..max. An absent key gives the fallback, or throws when there is
// none. The fallback is not range-checked, so a caller can use a value outside the range to mean
// "not given".
int64_t IntField(const Json& action, const char* key, int64_t min, int64_t max, std::optional<int64_t> fallback)
{
    if (!action.contains(key)) {
        if (!fallback) {
            throw HostError(std::string("\"") + key + "\" is missing");
        }
        return *fallback;
    }
    const Json& value = action[key];
    // Compared as unsigned first, because get<int64_t> would wrap a huge value:
    // 18446744073709551615 would become -1 and pass as a mouse x. This needs max to be 0 or more.
    const bool tooLarge = value.is_number_unsigned() && value.get<uint64_t>() > static_cast<uint64_t>(max);
    // A number held as floating point, such as 5.0, is refused even though its value is whole.
    if (!value.is_number_integer() || tooLarge || value.get<int64_t>() < min || value.get<int64_t>() > max) {
        throw HostError(std::string("\"") + key + "\" must be a whole number " + std::to_string(min) + ".." +
                        std::to_string(max));
    }
    return value.get<int64_t>();
}

std::string StringField(const Json& action, const char* key)
{
    // The type is tested before get_ref, which throws the JSON library's own exception, not a
    // HostError, when the value is not a string.
    if (!action.contains(key) || !action[key].is_string() || action[key].get_ref<const std::string&>().empty()) {
        throw HostError(std::string("\"") + key + "\" must be a non-empty string");
    }
    return action[key].get<std::string>();
}

// Serves a single mouse action and each event of a burst. It does not look for unknown keys; both
// callers do that first, against the same table entry.
MouseAction ParseMouse(const Json& action)
{
    static const std::map<std::string, PP_InputEvent_Type> kTypes = {
        {"down", PP_INPUTEVENT_TYPE_MOUSEDOWN},
        {"up", PP_INPUTEVENT_TYPE_MOUSEUP},
        {"move", PP_INPUTEVENT_TYPE_MOUSEMOVE},
        {"wheel", PP_INPUTEVENT_TYPE_WHEEL},
    };
    const auto type = kTypes.find(StringField(action, "type"));
    if (type == kTypes.end()) {
        throw HostError("\"type\" must be down, up, move or wheel");
    }
    MouseAction mouse;
    mouse.type = type->second;
    const int64_t limit = limits::kMaxPointerCoordinate;
    const bool wheel = mouse.type == PP_INPUTEVENT_TYPE_WHEEL;
    // A wheel event may leave out x and y and then gets 0. For the other types the empty fallback
    // makes both required.
    mouse.position.x = static_cast<int32_t>(IntField(action, "x", -limit, limit, wheel ? 0 : std::optional<int64_t>()));
    mouse.position.y = static_cast<int32_t>(IntField(action, "y", -limit, limit, wheel ? 0 : std::optional<int64_t>()));
    const int64_t defaultButton =
        mouse.type == PP_INPUTEVENT_TYPE_MOUSEDOWN || mouse.type == PP_INPUTEVENT_TYPE_MOUSEUP
            ? PP_INPUTEVENT_MOUSEBUTTON_LEFT
            : PP_INPUTEVENT_MOUSEBUTTON_NONE;
    // The script can give only 0..2; the "none" button comes from the default alone, for move and
    // wheel.
    mouse.button = static_cast<PP_InputEvent_MouseButton>(IntField(action, "button", 0, 2, defaultButton));
    if (action.contains("dy")) {
        const Json& dy = action["dy"];
        // The range test is negated so that a NaN, for which both comparisons are false, would be
        // refused too.
        if (!dy.is_number() || !(dy.get<double>() >= -1e6 && dy.get<double>() <= 1e6)) {
            throw HostError("\"dy\" must be a number -1e6..1e6");
        }
        mouse.wheelDy = dy.get<float>();
    }
    return mouse;
}

std::vector<MouseAction> ParseMouseBurst(const Json& action)
{
    const auto events = action.find("events");
    if (events == action.end() || !events->is_array() || events->empty() ||
        events->size() > limits::kMaxBurstEvents) {
        throw HostError("\"events\" must be a list of 1.." + std::to_string(limits::kMaxBurstEvents) +
                        " mouse events");
    }
    const std::set<std::string>& mouseKeys = kActionKeys.at("mouse");
    std::vector<MouseAction> burst;
    for (const Json& event : *events) {
        if (!event.is_object()) {
            throw HostError("each of \"events\" must be an object");
        }
        // ParseHostAction has checked only the outer keys, so the keys of each nested event are
        // checked here. "host" is not in the "mouse" entry and is refused inside an event.
        for (const auto& item : event.items()) {
            if (!mouseKeys.count(item.key())) {
                throw HostError("unknown key \"" + item.key() + "\" in a mouse_burst event");
            }
        }
        burst.push_back(ParseMouse(event));
    }
    return burst;
}

// The action must be an object that holds "host", as ParseScriptLine has checked, because the
// const lookup needs the key to be there. The default sizes matter to view alone.
ScriptAction ParseHostAction(const Json& action, int defaultWidth, int defaultHeight)
{
    if (!action["host"].is_string()) {
        throw HostError("\"host\" must name an action");
    }
    const std::string name = action["host"].get<std::string>();
    const auto keys = kActionKeys.find(name);
    if (keys == kActionKeys.end()) {
        throw HostError("unknown host action \"" + name + "\"");
    }
    for (const auto& item : action.items()) {
        if (item.key() != "host" && !keys->second.count(item.key())) {
            throw HostError("unknown key \"" + item.key() + "\" in " + name);
        }
    }
    ScriptAction result;
    if (name == "view") {
        // With one side given and the other taken from the defaults, the view would get a size
        // that nobody asked for.
        if (action.contains("w") != action.contains("h")) {
            throw HostError("view wants both \"w\" and \"h\", or neither");
        }
        result.kind = Kind::View;
        result.width = static_cast<int>(IntField(action, "w", 0, limits::kMaxSurfaceSide, defaultWidth));
        result.height = static_cast<int>(IntField(action, "h", 0, limits::kMaxSurfaceSide, defaultHeight));
    } else if (name == "wait") {
        result.kind = Kind::Wait;
        result.ms = IntField(action, "ms", 0, limits::kMaxWaitMs, std::nullopt);
    } else if (name == "wait_event") {
        result.kind = Kind::WaitEvent;
        if (action.contains("cmd") && action["cmd"].is_array()) {
            const Json& names = action["cmd"];
            if (names.empty() || names.size() > 16) {
                throw HostError("\"cmd\" must name 1..16 events");
            }
            // All names are checked before the first is taken. This name hides the action's own
            // name inside the loop.
            for (const Json& name : names) {
                if (!name.is_string() || name.get_ref<const std::string&>().empty()) {
                    throw HostError("\"cmd\" must be a non-empty string or a list of them");
                }
            }
            // The order counts: ["X","Y","Z"] gives cmd X, the success, and failCmds Y and Z.
            result.cmd = names[0].get<std::string>();
            for (size_t i = 1; i < names.size(); ++i) {
                result.failCmds.push_back(names[i].get<std::string>());
            }
        } else {
            // A missing "cmd" also comes here, and StringField reports it.
            result.cmd = StringField(action, "cmd");
        }
        result.ms = IntField(action, "timeout_ms", 0, limits::kMaxWaitMs, 10000);
        if (action.contains("where")) {
            const Json& where = action["where"];
            if (!where.is_object() || where.empty()) {
                throw HostError("\"where\" must be an object of the values to match");
            }
            // Objects, lists and null are refused as values. Without a "where" key result.where
            // stays null, which EventMatches takes as no condition.
            for (const auto& item : where.items()) {
                if (!item.value().is_primitive() || item.value().is_null()) {
                    throw HostError("\"where\" values must be numbers, texts or true/false");
                }
            }
            result.where = where;
        }
    } else if (name == "mouse") {
        result.kind = Kind::Mouse;
        result.mouse = ParseMouse(action);
    } else if (name == "mouse_burst") {
        result.kind = Kind::MouseBurst;
        result.burst = ParseMouseBurst(action);
    } else if (name == "wait_file") {
        result.kind = Kind::WaitFile;
        result.file = StringField(action, "file");
        if (action.contains("bytes") && action.contains("grow")) {
            throw HostError("wait_file wants \"bytes\" or \"grow\", not both");
        }
        // Both fields are filled whichever key is given: {"grow":100} yields bytes 1 and grow 100,
        // and RunAction looks at grow first. A grow of 0 always means the key was absent, since a
        // written 0 is below the minimum.
        result.bytes = IntField(action, "bytes", 1, limits::kMaxWaitFileBytes, 1);
        result.grow = IntField(action, "grow", 1, limits::kMaxWaitFileBytes, 0);
        result.ms = IntField(action, "timeout_ms", 0, limits::kMaxWaitMs, 10000);
    } else if (name == "wait_swaps") {
        result.kind = Kind::WaitSwaps;
        result.swaps = IntField(action, "count", 1, limits::kMaxWaitSwaps, std::nullopt);
        result.ms = IntField(action, "timeout_ms", 0, limits::kMaxWaitMs, 10000);
    } else if (name == "file_size") {
        result.kind = Kind::FileSize;
        result.file = StringField(action, "file");
    } else if (name == "screenshot") {
        result.kind = Kind::Screenshot;
        result.file = StringField(action, "file");
    } else if (name == "lose_context") {
        result.kind = Kind::LoseContext;
    } else if (name == "fail_swap") {
        result.kind = Kind::FailSwap;
    } else if (name == "swaps") {
        result.kind = Kind::Swaps;
    } else {
        // The name was found in kActionKeys, so quit is all that is left. A table entry without a
        // branch above would land here too and end the script.
        result.kind = Kind::Quit;
    }
    return result;
}

// One line of at most limits::kMaxScriptLineBytes; false at the end of the input.
bool ReadLine(std::istream& in, std::string* line, bool* tooLong)
{
    line->clear();
    *tooLong = false;
    // Characters come straight from the stream buffer, so an overlong line never grows in memory;
    // std::getline would store all of it before its length could be checked.
    std::istreambuf_iterator<char> it(in);
    const std::istreambuf_iterator<char> end;
    // A last line without a line break still counts, and a final line break adds no empty line
    // after it.
    if (it == end) {
        return false;
    }
    for (; it != end; ++it) {
        const char c = *it;
        if (c == '\n') {
            // Without this step past the line break, the next call would take it for an empty
            // line.
            ++it;
            break;
        }
        if (!limits::IsValidScriptLineLength(line->size() + 1)) {
            *tooLong = true;
            continue;  // read to the end of the line, keep nothing more
        }
        line->push_back(c);
    }
    // Handles CR LF line ends. The length was tested before this, so the CR counts towards the
    // limit.
    if (!line->empty() && line->back() == '\r') {
        line->pop_back();
    }
    return true;
}

}  // namespace

std::optional<ScriptAction> ParseScriptLine(const std::string& line, int defaultWidth, int defaultHeight)
{
    // An indented '#' line is skipped as well. This must come before the JSON parser, which would
    // be handed blank text or a comment.
    const size_t start = line.find_first_not_of(" \t");
    if (start == std::string::npos || line[start] == '#') {
        return std::nullopt;
    }
    Json value;
    std::string error;
    if (!ParseJsonText(line, &value, &error)) {
        throw HostError(error);
    }
    // Any other JSON value, a list or a bare number included, becomes a page message.
    if (value.is_object() && value.contains("host")) {
        return ParseHostAction(value, defaultWidth, defaultHeight);
    }
    ScriptAction message;
    message.kind = Kind::Message;
    message.message = std::move(value);
    return message;
}

std::vector<ScriptAction> ReadScript(std::istream& in, const std::string& name, int defaultWidth,
                                     int defaultHeight)
{
    std::vector<ScriptAction> actions;
    std::string line;
    bool tooLong = false;
    for (int number = 1; ReadLine(in, &line, &tooLong); ++number) {
        try {
            if (tooLong) {
                throw HostError("line longer than " + std::to_string(limits::kMaxScriptLineBytes) + " bytes");
            }
            if (auto action = ParseScriptLine(line, defaultWidth, defaultHeight)) {
                action->line = number;
                actions.push_back(std::move(*action));
            }
        } catch (const HostError& e) {
            throw HostError(name + ":" + std::to_string(number) + ": " + e.what());
        }
    }
    if (in.bad()) {
        throw HostError("cannot read " + name);
    }
    return actions;
}

std::vector<ScriptAction> LoadScript(const HostOptions& options)
{
    if (options.scriptPath.empty()) {
        return {};
    }
    if (options.scriptPath == "-") {
        return ReadScript(std::cin, "standard input", options.width, options.height);
    }
    struct stat info {};
    if (::stat(options.scriptPath.c_str(), &info) != 0) {
        throw HostError("cannot open script " + options.scriptPath + ": " + std::strerror(errno));
    }
    // Pipes and character devices are let through, so shell process substitution and a terminal
    // work as scripts. A directory is refused here because opening one for reading can succeed and
    // fail only at the first read.
    if (!S_ISREG(info.st_mode) && !S_ISFIFO(info.st_mode) && !S_ISCHR(info.st_mode)) {
        throw HostError("script " + options.scriptPath + " is " +
                        (S_ISDIR(info.st_mode) ? "a directory" : "not a file") + ", not a file of JSON lines");
    }
    std::ifstream file(options.scriptPath, std::ios::binary);
    if (!file) {
        throw HostError("cannot open script " + options.scriptPath);
    }
    return ReadScript(file, options.scriptPath, options.width, options.height);
}
