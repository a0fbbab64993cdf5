#include "ScriptRunner.h"

#include <chrono>

#include "HostError.h"

bool EventMatches(const std::string& eventText, const std::string& cmd)
{
    Json parsed;
    std::string error;
    if (ParseJsonText(eventText, &parsed, &error)) {
        if (!parsed.is_object()) {
            return eventText.find(cmd) != std::string::npos;
        }
        const auto it = parsed.find("cmd");
        return it != parsed.end() && it->is_string() && it->get_ref<const std::string&>() == cmd;
    }
    return eventText.find(cmd) != std::string::npos;
}

bool ScriptRunner::TakeMatch(const std::vector<std::string>& cmds, size_t* checked, size_t* matched,
                             std::string* text)
{
    for (std::string& event : output_.TakeWrittenEvents()) {
        backlog_.push_back(std::move(event));
        if (backlog_.size() > kMaxBacklog) {
            backlog_.pop_front();
            *checked -= *checked > 0 ? 1 : 0;
        }
    }
    for (; *checked < backlog_.size(); ++*checked) {
        for (size_t i = 0; i < cmds.size(); ++i) {
            if (EventMatches(backlog_[*checked], cmds[i])) {
                *matched = i;
                *text = backlog_[*checked];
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
        loop_.RunUntil([this] { return browser_.WindowClosed(); }, deadline);
        break;
    case Kind::WaitEvent: {
        std::vector<std::string> cmds{action.cmd};
        cmds.insert(cmds.end(), action.failCmds.begin(), action.failCmds.end());
        size_t checked = 0;  // backlog entries already compared with these cmds
        size_t matched = 0;
        std::string text;
        const bool found = loop_.RunUntil(
            [&] { return browser_.WindowClosed() || TakeMatch(cmds, &checked, &matched, &text); }, deadline);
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
        loop_.RunPending();
        if (action.kind == ScriptAction::Kind::Quit) {
            return true;
        }
    }
    return false;
}
