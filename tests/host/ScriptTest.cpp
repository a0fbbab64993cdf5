/*
 * Checks how script lines are turned into ScriptAction values and how event texts are matched
 * against what a wait_event action asks for. ParseScriptLine handles one line: it yields no action
 * for a skipped line and throws HostError for a refused one. ReadScript does this for a whole
 * stream and adds the script's name and line number to errors. EventMatches then takes the cmd,
 * and optionally the where, of a parsed action. Most tests walk a table and print the row on
 * failure; they share no state and can run in any order.
 */
#include "HostError.h"
#include "Limits.h"
#include "Script.h"
#include "ScriptRunner.h"

#include <gtest/gtest.h>

#include <sstream>

using Kind = ScriptAction::Kind;

// Lines that are skipped, page messages and host actions.
TEST(Script, LinesBecomeActions)
{
    // For skipped rows kind is only a filler, as it is compared just when an action came back.
    struct Row {
        const char* line;
        bool skipped;
        Kind kind;
    };
    // The commented-out quit must stay skipped although the rest of the line is a valid action.
    // Any JSON value without a "host" key is a page message, bare numbers and arrays included. The
    // zero height and zero wait are accepted edge values.
    const Row rows[] = {
        {"", true, Kind::Quit},
        {"   \t", true, Kind::Quit},
        {"# {\"host\":\"quit\"}", true, Kind::Quit},
        {"  # indented comment", true, Kind::Quit},
        {R"({"command":"connect","ip":"1.2.3.4"})", false, Kind::Message},
        {R"("text")", false, Kind::Message},
        {"[1,2]", false, Kind::Message},
        {"7", false, Kind::Message},
        {R"({"host":"view","w":10,"h":0})", false, Kind::View},
        {R"({"host":"wait","ms":0})", false, Kind::Wait},
        {R"({"host":"wait_event","cmd":"OnFirstFrame"})", false, Kind::WaitEvent},
        {R"({"host":"mouse","type":"wheel","dy":-2.7})", false, Kind::Mouse},
        {R"({"host":"mouse_burst","events":[{"type":"down","x":1,"y":1}]})", false, Kind::MouseBurst},
        {R"({"host":"wait_file","file":"a.mov"})", false, Kind::WaitFile},
        {R"({"host":"wait_file","file":"a.wav","grow":2})", false, Kind::WaitFile},
        {R"({"host":"file_size","file":"a.wav"})", false, Kind::FileSize},
        {R"({"host":"wait_swaps","count":1})", false, Kind::WaitSwaps},
        {R"({"host":"screenshot","file":"a.png"})", false, Kind::Screenshot},
        {R"({"host":"lose_context"})", false, Kind::LoseContext},
        {R"({"host":"fail_swap"})", false, Kind::FailSwap},
        {R"({"host":"quit"})", false, Kind::Quit},
    };
    for (const Row& row : rows) {
        const auto action = ParseScriptLine(row.line, 640, 480);
        EXPECT_EQ(!action, row.skipped) << row.line;
        // Guards the dereference: if a line is wrongly skipped, the check above has already
        // reported it and the loop goes on.
        if (action) {
            EXPECT_EQ(action->kind, row.kind) << row.line;
        }
    }
}

// Host actions are checked field by field: a typo is an error, not a default.
TEST(Script, MalformedHostActionsAreRefused)
{
    // Most rows differ in one point from a form accepted above, so each pins one check: a missing
    // or unknown key, a wrong type, or a value just out of range such as 16385 or 1000001. The
    // wait of 18446744073709551615 is 2^64 - 1, which would turn into -1 if it were squeezed into
    // a signed 64-bit number. A "host" that is not a string is an error too, not a page message.
    const char* rows[] = {
        R"({"host":"view","w":10})",                    // w without h
        R"({"host":"view","w":-1,"h":5})",
        R"({"host":"view","w":16385,"h":5})",
        R"({"host":"view","width":10,"height":5})",     // unknown keys
        R"({"host":"wait"})",                           // ms is required
        R"({"host":"wait","ms":1.5})",
        R"({"host":"wait","ms":"10"})",
        R"({"host":"wait","ms":18446744073709551615})",
        R"({"host":"wait_event","cmd":""})",
        R"({"host":"wait_event","cmd":3})",
        R"({"host":"wait_event","cmd":"a","where":5})",
        R"({"host":"wait_event","cmd":"a","where":{}})",
        R"({"host":"wait_event","cmd":"a","where":{"k":[1]}})",
        R"({"host":"wait_event","cmd":"a","where":{"k":null}})",
        R"({"host":"mouse","type":"click","x":1,"y":1})",
        R"({"host":"mouse","type":"down","x":1})",      // y is required for a press
        R"({"host":"mouse","type":"down","x":1,"y":1,"button":3})",
        R"({"host":"mouse","type":"move","x":70000,"y":1})",
        R"({"host":"mouse","type":"wheel","dy":"up"})",
        R"({"host":"mouse_burst"})",                   // events are required
        R"({"host":"mouse_burst","events":[]})",
        R"({"host":"mouse_burst","events":{"type":"down","x":1,"y":1}})",
        R"({"host":"mouse_burst","events":[{"type":"down","x":1}]})",
        R"({"host":"mouse_burst","events":[{"type":"down","x":1,"y":1,"host":"mouse"}]})",
        R"({"host":"mouse_burst","events":[3]})",
        R"({"host":"wait_file"})",
        R"({"host":"wait_file","file":"a","bytes":0})",
        R"({"host":"wait_file","file":"a","size":5})",
        R"({"host":"wait_file","file":"a","grow":0})",
        R"({"host":"wait_file","file":"a","bytes":2,"grow":2})",  // one or the other
        R"({"host":"file_size"})",
        R"({"host":"file_size","file":"a","bytes":2})",
        R"({"host":"wait_swaps"})",                    // count is required
        R"({"host":"wait_swaps","count":0})",
        R"({"host":"wait_swaps","count":1000001})",
        R"({"host":"wait_swaps","count":2,"ms":5})",
        R"({"host":"screenshot"})",
        R"({"host":"quit","now":true})",
        R"({"host":5})",
        R"({"host":"dance"})",
        "{not json",
    };
    for (const char* line : rows) {
        EXPECT_THROW(ParseScriptLine(line, 640, 480), HostError) << line;
    }
}

TEST(Script, DefaultsOfHostActions)
{
    // The last two arguments are the size a view action falls back to. The other calls pass 1, 1
    // because their actions do not use it.
    const auto view = ParseScriptLine(R"({"host":"view"})", 320, 200);
    EXPECT_EQ(view->width, 320);
    EXPECT_EQ(view->height, 200);
    const auto wait = ParseScriptLine(R"({"host":"wait_event","cmd":"x"})", 1, 1);
    EXPECT_EQ(wait->ms, 10000);
    const auto down = ParseScriptLine(R"({"host":"mouse","type":"down","x":3,"y":4})", 1, 1);
    // The default button depends on the type: left for a press, none for a move.
    EXPECT_EQ(down->mouse.button, PP_INPUTEVENT_MOUSEBUTTON_LEFT);
    EXPECT_EQ(down->mouse.position.x, 3);
    const auto move = ParseScriptLine(R"({"host":"mouse","type":"move","x":3,"y":4})", 1, 1);
    EXPECT_EQ(move->mouse.button, PP_INPUTEVENT_MOUSEBUTTON_NONE);
    const auto wheel = ParseScriptLine(R"({"host":"mouse","type":"wheel","dy":-2.5})", 1, 1);
    // -2.5 shows that both sign and fraction survive; it has an exact float form.
    EXPECT_FLOAT_EQ(wheel->mouse.wheelDy, -2.5f);
    const auto file = ParseScriptLine(R"({"host":"wait_file","file":"a.mov"})", 1, 1);
    EXPECT_EQ(file->file, "a.mov");
    // By default one byte is enough and no growth is asked for. A script may set "bytes" or
    // "grow", not both.
    EXPECT_EQ(file->bytes, 1);
    EXPECT_EQ(file->grow, 0);
    EXPECT_EQ(file->ms, 10000);
    const auto swaps = ParseScriptLine(R"({"host":"wait_swaps","count":7})", 1, 1);
    EXPECT_EQ(swaps->swaps, 7);
    EXPECT_EQ(swaps->ms, 10000);
}

// A burst holds its events in order, each read like a mouse action, at most
// kMaxBurstEvents of them.
TEST(Script, MouseBurstKeepsItsEventsInOrder)
{
    const auto burst = ParseScriptLine(
        R"({"host":"mouse_burst","events":[{"type":"down","x":3,"y":4},{"type":"up","x":5,"y":6,"button":2}]})", 1, 1);
    // ASSERT rather than EXPECT, because the lines below index into the vector.
    ASSERT_EQ(burst->burst.size(), 2u);
    EXPECT_EQ(burst->burst[0].type, PP_INPUTEVENT_TYPE_MOUSEDOWN);
    EXPECT_EQ(burst->burst[0].button, PP_INPUTEVENT_MOUSEBUTTON_LEFT);
    EXPECT_EQ(burst->burst[1].position.y, 6);
    // Buttons in scripts count from 0, so 2 is the right one and 3 is refused above.
    EXPECT_EQ(burst->burst[1].button, PP_INPUTEVENT_MOUSEBUTTON_RIGHT);
    std::string events;
    // Each event is valid by itself and the commas are placed correctly, so one event too many is
    // the only reason left for the refusal.
    for (size_t i = 0; i < limits::kMaxBurstEvents + 1; ++i) {
        events += std::string(i ? "," : "") + R"({"type":"move","x":1,"y":1})";
    }
    EXPECT_THROW(ParseScriptLine(R"({"host":"mouse_burst","events":[)" + events + "]}", 1, 1), HostError);
}

// Errors name the script and the line; lines are numbered with the skipped ones.
TEST(Script, ErrorsNameTheLine)
{
    std::istringstream in("# comment\n\n{\"a\":1}\r\n{\"host\":\"wait\"}\n");
    // Caught by hand because the exact text is compared, which EXPECT_THROW cannot do.
    try {
        ReadScript(in, "s.jsonl", 1, 1);
        FAIL() << "no error";
    } catch (const HostError& e) {
        EXPECT_STREQ(e.what(), "s.jsonl:4: \"ms\" is missing");
    }
}

TEST(Script, OverlongLinesAreRefused)
{
    // Two quotes and kMaxScriptLineBytes - 2 letters make exactly the limit, which is still
    // accepted; the line break does not count.
    std::istringstream ok("\"" + std::string(limits::kMaxScriptLineBytes - 2, 'a') + "\"\n");
    EXPECT_EQ(ReadScript(ok, "s", 1, 1).size(), 1u);
    // Here the quotes come on top of a full limit of letters, two bytes too many. The good line
    // before it does not save the script: the whole read throws.
    std::istringstream tooLong("{}\n\"" + std::string(limits::kMaxScriptLineBytes, 'a') + "\"\n");
    EXPECT_THROW(ReadScript(tooLong, "s", 1, 1), HostError);
}

// An event text matches by its JSON "cmd"; a text that is no JSON object matches when
// it contains the wanted text.
TEST(Script, EventMatching)
{
    struct Row {
        const char* text;
        const char* cmd;
        bool matches;
    };
    // In an object the cmd must be equal, so OnFirstFrameX fails although it contains the wanted
    // text, and the number 3 is not the string "3". Broken JSON and a valid array are both no
    // object, so they fall back to the search for contained text.
    const Row rows[] = {
        {R"({"cmd":"OnFirstFrame","conn":1})", "OnFirstFrame", true},
        {R"({"cmd":"OnFirstFrameX"})", "OnFirstFrame", false},
        {R"({"conn":1,"cmd":"OnConnected"})", "OnConnected", true},
        {R"({"note":"OnConnected"})", "OnConnected", false},
        {R"({"cmd":3})", "3", false},
        {"plain OnConnected text", "OnConnected", true},
        {"{broken OnConnected", "OnConnected", true},
        {"plain text", "OnConnected", false},
        {R"(["OnConnected"])", "OnConnected", true},
    };
    for (const Row& row : rows) {
        EXPECT_EQ(EventMatches(row.text, row.cmd), row.matches) << row.text;
    }
}

// With "where", the event must also hold each value: same key, equal value (numbers
// compare as numbers); a text that is no JSON object never matches.
TEST(Script, EventMatchingWithValues)
{
    // The wanted values come from a parsed line instead of being built by hand, so this also
    // covers how "where" is read.
    const auto action = ParseScriptLine(
        R"({"host":"wait_event","cmd":"OnDownLoadProgressUpdate","where":{"progressnum":29401,"conn":1}})", 1, 1);
    // Stops the test here if nothing was parsed, since action is dereferenced below.
    ASSERT_TRUE(action);
    struct Row {
        const char* text;
        bool matches;
    };
    // Extra keys such as usrdata do no harm, and 29401.0 equals 29401, but the string "29401" does
    // not. Every wanted key must be there, and equal values do not make up for another cmd. The
    // last row would match by contained text if no "where" were given.
    const Row rows[] = {
        {R"({"cmd":"OnDownLoadProgressUpdate","progressnum":29401,"conn":1,"usrdata":0})", true},
        {R"({"cmd":"OnDownLoadProgressUpdate", "handle":1, "progressnum":29401.0, "conn":1})", true},
        {R"({"cmd":"OnDownLoadProgressUpdate","progressnum":100,"conn":1})", false},
        {R"({"cmd":"OnDownLoadProgressUpdate","progressnum":29401})", false},  // no conn
        {R"({"cmd":"OnDownLoadProgressUpdate","progressnum":"29401","conn":1})", false},
        {R"({"cmd":"OnOther","progressnum":29401,"conn":1})", false},
        {"OnDownLoadProgressUpdate progressnum 29401", false},
    };
    for (const Row& row : rows) {
        EXPECT_EQ(EventMatches(row.text, action->cmd, action->where), row.matches) << row.text;
    }
}
