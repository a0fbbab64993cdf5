#pragma once
// The host's script: JSON lines, one action each. A JSON object with the key "host" is
// a host action; any other JSON line is a page message. Blank lines and lines that
// start with '#' are skipped.
//
// Host actions (unknown keys are refused, so a misspelt field is an error, not a
// silent default):
//   {"host":"view","w":W,"h":H}             w and h default to --size; 0..16384
//   {"host":"wait","ms":N}
//   {"host":"wait_event","cmd":"X","timeout_ms":N}   timeout_ms defaults to 10000
//        with "where":{"key":value,...} only an event that also holds each of those
//        keys with an equal value matches (scalars: numbers, texts, true/false)
//   {"host":"wait_event","cmd":["X","Y",...],...}   the first event named by any of them
//        ends the wait: X succeeds (when it holds
//        "where"), any other fails the script (a failed connect need
//        not wait out the time-out)
//   {"host":"mouse","type":"down|up|move|wheel","x":X,"y":Y,"button":B,"dy":D}
//        button 0 left, 1 middle, 2 right; default left for down/up, none for move
//   {"host":"mouse_burst","events":[{"type":...,"x":...}, ...]}   1..kMaxBurstEvents
//        mouse events (the fields of "mouse") delivered back to back in one step:
//        nothing else runs between them, so a double click is one whatever the load
//   {"host":"wait_file","file":"F","bytes":N,"timeout_ms":T}   waits until file F
//        holds at least N bytes (default 1); fails the script on time-out (default 10000)
//   {"host":"wait_file","file":"F","grow":N,"timeout_ms":T}   the same until F holds N
//        bytes more than when the wait began (a missing file counts as empty)
//   {"host":"file_size","file":"F"}   writes "console[HOST] file_size N F": the bytes F
//        holds at this step (-1 when there is none), so a test can place in a file
//        that grows while the script runs the moment of the next action
//   {"host":"wait_swaps","count":N,"timeout_ms":T}   waits until N more swaps have
//        completed (1..kMaxWaitSwaps); fails the script on time-out (default 10000). It
//        waits for drawn frames, not for a time, so a slow machine only takes longer
//   {"host":"screenshot","file":"wall.png"}
//   {"host":"lose_context"}, {"host":"fail_swap"}, {"host":"quit"},
//   {"host":"swaps"} (writes "console[HOST] swaps N at T": the swaps completed so far
//   and the host's monotonic clock in ms)
//
// The whole script is read and checked before the plug-in is loaded, so a bad line
// fails the run before anything happened.
#include "Browser.h"
#include "VarJson.h"

#include <istream>
#include <map>
#include <set>
#include <optional>
#include <string>
#include <vector>

struct ScriptAction {
    enum class Kind {
        Message, View, Wait, WaitEvent, Mouse, MouseBurst, WaitFile, FileSize, WaitSwaps, Screenshot, LoseContext,
        FailSwap, Swaps, Quit
    };
    Kind kind = Kind::Quit;
    int line = 0;
    Json message;          // Message
    int width = 0;         // View
    int height = 0;
    int64_t ms = 0;        // Wait; WaitEvent's, WaitFile's and WaitSwaps' time-out
    std::string cmd;       // WaitEvent: the event waited for
    Json where;            // WaitEvent: the values that event must hold, or null
    std::vector<std::string> failCmds;  // WaitEvent: events that end the wait as a failure
    MouseAction mouse;     // Mouse
    std::vector<MouseAction> burst;  // MouseBurst
    std::string file;      // Screenshot, WaitFile, FileSize
    int64_t bytes = 0;     // WaitFile: the size waited for
    int64_t grow = 0;      // WaitFile: or, when not 0, the growth waited for
    int64_t swaps = 0;     // WaitSwaps
};

// The host actions the parser takes, each with the keys it accepts besides "host" (what
// --help must name).
const std::map<std::string, std::set<std::string>>& ScriptActionKeys();

// One line (without its line break); nullopt for a line that is skipped. Throws
// HostError with the reason (no line number).
std::optional<ScriptAction> ParseScriptLine(const std::string& line, int defaultWidth, int defaultHeight);

// Every action of a script; throws HostError "NAME:LINE: reason".
std::vector<ScriptAction> ReadScript(std::istream& in, const std::string& name, int defaultWidth,
                                     int defaultHeight);

// The script named by --script ("-" is standard input; none is an empty script).
std::vector<ScriptAction> LoadScript(const HostOptions& options);
