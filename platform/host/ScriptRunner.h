#pragma once
// Runs a script's actions in order on the main thread. Before and after each action the
// loop runs whatever is pending, so that what an action caused (a page message handled,
// the events it posted written) is done before the next action is taken.
//
// wait_event matches the events written since the previous wait_event matched (since
// the start for the first one): an event text that parses as a JSON object matches when
// its "cmd" equals the wanted text and it holds every value of "where"; any other text
// matches when it contains the wanted text (and there is no "where"). The
// matching event and those before it are then used up, so two wait_events for the same
// "cmd" need two such events. At most kMaxBacklog unmatched events are kept (the oldest
// go first). A wait_event with several names ends at the first event that matches any
// of them; only the first name is a success.
#include "Browser.h"
#include "EventLoop.h"
#include "HostOutput.h"
#include "Script.h"

#include <cstdint>
#include <deque>
#include <string>
#include <vector>

// where: null, or an object of the values the event must hold.
bool EventMatches(const std::string& eventText, const std::string& cmd, const Json& where = Json());
// The size of the file at path in bytes; -1 when there is none.
int64_t FileSize(const std::string& path);

class ScriptRunner {
public:
    ScriptRunner(Browser& browser, EventLoop& loop, HostOutput& output)
        : browser_(browser), loop_(loop), output_(output) {}

    // Throws HostError "script line N: reason" when an action fails (a closed --window
    // fails the action that was waiting). True when the script ended with a quit.
    bool Run(const std::vector<ScriptAction>& actions);

    static constexpr size_t kMaxBacklog = 1 << 16;
    static constexpr int kFilePollMs = 10;  // wait_file looks at its file this often

private:
    void RunAction(const ScriptAction& action);
    // Moves newly written events into the backlog and looks past *checked for an event
    // matching one of cmds (the first also by where); true with *matched (index into
    // cmds) and the event's text.
    bool TakeMatch(const std::vector<std::string>& cmds, const Json& where, size_t* checked, size_t* matched,
                   std::string* text);

    Browser& browser_;
    EventLoop& loop_;
    HostOutput& output_;
    std::deque<std::string> backlog_;  // events not yet used up by a wait_event
};
