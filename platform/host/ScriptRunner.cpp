/*
 * Plays the actions of a script in order against the browser. Run hands each one to RunAction and
 * then lets pending tasks run before the next. Steps that wait keep the event loop turning until
 * their condition holds or their time is up. TakeMatch moves written events from output_ into
 * backlog_, which outlives a step, so an event that came before its wait can still satisfy it.
 * Failures are HostErrors, to which Run adds the script line.
 */
#include "ScriptRunner.h"

#include <sys/stat.h>

#include <algorithm>
#include <chrono>

#include "HostError.h"

// An event that is a JSON object needs a "cmd" equal to cmd and, at its top level, each key of
// where with an equal value. Other text matches when it merely contains cmd, but only if where is
// null, as it has no keys to compare.
bool EventMatches(const std::string& eventText, const std::string& cmd, const Json& where)
{
    Json parsed;
    std::string error;
    if (!ParseJsonText(eventText, &parsed, &error) || !parsed.is_object()) {
        return where.is_null() && eventText.find(cmd) != std::string::npos;
    }
    const auto it = parsed.find("cmd");
    if (it == parsed.end() || !it->is_string() || it->get_ref<const std::string&>() != cmd) {
        return false;
    }
    if (where.is_object()) {
        for (const auto& item : where.items()) {
            const auto value = parsed.find(item.key());
            // Numbers compare by value, so 1 equals 1.0.
            if (value == parsed.end() || *value != item.value()) {
                return false;
            }
        }
    }
    return true;
}

int64_t FileSize(const std::string& path)
{
    struct stat info {};
    return stat(path.c_str(), &info) == 0 ? static_cast<int64_t>(info.st_size) : -1;
}

// Finds the oldest event that matches one of cmds. cmds[0] is the success and where applies to it
// alone. checked is the caller's place in backlog_, 0 at the start of a wait, so repeated calls
// compare only new events.
bool ScriptRunner::TakeMatch(const std::vector<std::string>& cmds, const Json& where, size_t* checked,
                             size_t* matched, std::string* text)
{
    for (std::string& event : output_.TakeWrittenEvents()) {
        backlog_.push_back(std::move(event));
        if (backlog_.size() > kMaxBacklog) {
            backlog_.pop_front();
            *checked -= *checked > 0 ? 1 : 0;
        }
    }
    // checked moves down with the entries when the front one is dropped above, so no event is
    // passed over here.
    for (; *checked < backlog_.size(); ++*checked) {
        for (size_t i = 0; i < cmds.size(); ++i) {
            if (EventMatches(backlog_[*checked], cmds[i], i == 0 ? where : Json())) {
                *matched = i;
                *text = backlog_[*checked];
                // Drops the match and everything before it: with A, B, C, D and a match at index
                // 2, only D is left for the next wait.
                backlog_.erase(backlog_.begin(), backlog_.begin() + static_cast<long>(*checked) + 1);
                *checked = 0;
                return true;
            }
        }
    }
    return false;
}

void ScriptRunner::RunAction(const ScriptAction& action)
{
    using Kind = ScriptAction::Kind;
    const auto deadline = EventLoop::Clock::now() + std::chrono::milliseconds(action.ms);
    switch (action.kind) {
    case Kind::Message:
        browser_.PostPageMessage(action.message);
        break;
    case Kind::View:
        browser_.ChangeView(action.width, action.height);
        break;
    case Kind::Wait:
        // The result is not needed: reaching the deadline is the normal end, and Run reports a
        // closed window.
        loop_.RunUntil([this] { return browser_.WindowClosed(); }, deadline);
        break;
    case Kind::WaitEvent: {
        std::vector<std::string> cmds{action.cmd};
        cmds.insert(cmds.end(), action.failCmds.begin(), action.failCmds.end());
        size_t checked = 0;  // backlog entries already compared with these cmds
        size_t matched = 0;
        std::string text;
        const bool found = loop_.RunUntil(
            [&] { return browser_.WindowClosed() || TakeMatch(cmds, action.where, &checked, &matched, &text); }, deadline);
        // Tested before found, because a closed window also ends RunUntil, and matched and text
        // may then be unset. Run reports it.
        if (browser_.WindowClosed()) {
            break;
        }
        if (!found) {
            throw HostError("wait_event \"" + action.cmd + "\" timed out after " + std::to_string(action.ms) +
                            " ms");
        }
        if (matched != 0) {
            throw HostError("wait_event \"" + action.cmd + "\": \"" + cmds[matched] +
                            "\" came first: " + text.substr(0, 300));
        }
        break;
    }
    case Kind::Mouse:
        browser_.SendMouse(action.mouse);
        break;
    case Kind::MouseBurst:
        for (const MouseAction& mouse : action.burst) {
            browser_.SendMouse(mouse);
        }
        break;
    case Kind::WaitFile: {
        // Nothing in the loop announces a file's growth: look again at least every
        // kFilePollMs, and after every task the loop runs in between.
        const int64_t wanted =
            action.grow > 0 ? std::max<int64_t>(FileSize(action.file), 0) + action.grow : action.bytes;
        // The target is fixed when the step begins: a grow of 500 waits for 2500 bytes if the file
        // holds 2000, and for 500 if it is missing, its -1 being raised to 0.
        const auto bigEnough = [&] { return FileSize(action.file) >= wanted; };
        while (!bigEnough()) {
            const auto now = EventLoop::Clock::now();
            // The size is looked at before the clock, so a time-out of 0 still passes when the
            // file is already big enough.
            if (now >= deadline) {
                throw HostError("wait_file \"" + action.file + "\" timed out after " + std::to_string(action.ms) +
                                " ms with " + std::to_string(std::max<int64_t>(FileSize(action.file), 0)) +
                                " of " + std::to_string(wanted) + " bytes");
            }
            loop_.RunUntil(bigEnough, std::min(deadline, now + std::chrono::milliseconds(kFilePollMs)));
        }
        break;
    }
    case Kind::FileSize:
        output_.PushHostLine("file_size " + std::to_string(FileSize(action.file)) + " " + action.file);
        break;
    case Kind::WaitSwaps: {
        // Only swaps completed from here on count: with 40 done and a count of 3, the wait ends at
        // 43.
        const uint64_t start = browser_.swapsCompleted();
        const auto enough = [&] { return browser_.swapsCompleted() - start >= uint64_t(action.swaps); };
        loop_.RunUntil([&] { return browser_.WindowClosed() || enough(); }, deadline);
        if (!browser_.WindowClosed() && !enough()) {
            throw HostError("wait_swaps timed out after " + std::to_string(action.ms) + " ms with " +
                            std::to_string(browser_.swapsCompleted() - start) + " of " +
                            std::to_string(action.swaps) + " swaps");
        }
        break;
    }
    case Kind::Screenshot:
        browser_.Screenshot(action.file);
        break;
    case Kind::LoseContext:
        browser_.LoseContext();
        break;
    case Kind::FailSwap:
        browser_.FailNextSwap();
        break;
    case Kind::Swaps:
        output_.PushHostLine("swaps " + std::to_string(browser_.swapsCompleted()) + " at " +
                             std::to_string(std::chrono::duration_cast<std::chrono::milliseconds>(
                                                EventLoop::Clock::now().time_since_epoch())
                                                .count()));
        break;
    case Kind::Quit:
        break;
    }
}

bool ScriptRunner::Run(const std::vector<ScriptAction>& actions)
{
    loop_.RunPending();
    for (const ScriptAction& action : actions) {
        try {
            RunAction(action);
            if (browser_.WindowClosed()) {
                throw HostError("the window was closed before the script ended");
            }
        } catch (const HostError& e) {
            throw HostError("script line " + std::to_string(action.line) + ": " + e.what());
        }
        // Also runs after quit, so tasks already pending are handled before Run returns.
        loop_.RunPending();
        if (action.kind == ScriptAction::Kind::Quit) {
            return true;
        }
    }
    // Tells the caller that the script ran out without a quit.
    return false;
}
