// Every example of docs/page-protocol.md, run as the page would run it: its script through
// the host and the plug-in against the simulator's default devices, and what the plug-in
// posts compared with the events the document shows, under the rules the document states
// for its examples (handles and times aside, "..." for any events, one command's events
// for several connections in any order). So the document cannot drift from the plug-in.
#include "support/DeviceWallTest.h"
#include "support/PageExamples.h"

#include <cctype>

namespace {

const std::vector<PageExample>& Examples()
{
    static const std::vector<PageExample> examples =
        PageProtocolExamples(ReadTextFile(VW_SOURCE_DIR "/docs/page-protocol.md"));
    return examples;
}

// An event with the fields that vary from run to run set to null, so that only their
// presence and place count.
nlohmann::ordered_json Masked(const std::string& text)
{
    nlohmann::ordered_json event = nlohmann::ordered_json::parse(text, nullptr, false);
    if (event.is_object()) {
        for (const char* field : {"handle", "time", "starttime", "endtime"}) {
            if (event.contains(field)) {
                event[field] = nullptr;
            }
        }
    }
    return event;
}

// Documented events that must come together: one line, or a run of lines of one "cmd"
// for different connections (which may come in any order). skipBefore: a "..." line
// stands before it.
struct Group {
    bool skipBefore = false;
    std::vector<nlohmann::ordered_json> events;
};

std::vector<Group> Groups(const std::vector<std::string>& lines, bool* skipAfter)
{
    std::vector<Group> groups;
    bool skip = false;
    for (const std::string& line : lines) {
        if (line == "...") {
            skip = true;
            continue;
        }
        const nlohmann::ordered_json event = Masked(line);
        const bool joins = !skip && !groups.empty() && event.is_object() &&
                           groups.back().events.back().value("cmd", "") == event.value("cmd", "") &&
                           groups.back().events.back().value("conn", 0) != event.value("conn", 0);
        if (joins) {
            groups.back().events.push_back(event);
        } else {
            groups.push_back({skip, {event}});
        }
        skip = false;
    }
    *skipAfter = skip;
    return groups;
}

// Whether posted[at, at + group size) holds the group's events, in any order.
bool GroupAt(const Group& group, const std::vector<nlohmann::ordered_json>& posted, size_t at)
{
    if (at + group.events.size() > posted.size()) {
        return false;
    }
    std::vector<bool> used(group.events.size(), false);
    for (size_t i = 0; i < group.events.size(); ++i) {
        bool found = false;
        for (size_t j = 0; j < group.events.size() && !found; ++j) {
            if (!used[j] && group.events[j] == posted[at + i]) {
                used[j] = found = true;
            }
        }
        if (!found) {
            return false;
        }
    }
    return true;
}

// Empty when the posted events are those documented; else what differs.
std::string Compare(const std::vector<std::string>& documented, const std::vector<std::string>& postedLines)
{
    std::vector<nlohmann::ordered_json> posted;
    for (const std::string& line : postedLines) {
        posted.push_back(Masked(line));
    }
    bool skipAfter = false;
    size_t at = 0;
    for (const Group& group : Groups(documented, &skipAfter)) {
        size_t found = at;
        while (group.skipBefore && found < posted.size() && !GroupAt(group, posted, found)) {
            ++found;
        }
        if (!GroupAt(group, posted, found)) {
            return "documented " + group.events[0].dump() + " is not posted " +
                   (group.skipBefore ? "after event " : "as event ") + std::to_string(at + 1);
        }
        at = found + group.events.size();
    }
    if (!skipAfter && at != posted.size()) {
        return "posted " + std::to_string(posted.size() - at) + " more events, from " + posted[at].dump();
    }
    return "";
}

std::string Lines(const std::vector<std::string>& lines)
{
    std::string text;
    for (const std::string& line : lines) {
        text += "  " + line + "\n";
    }
    return text;
}

class PageProtocolExamplesTest : public DeviceWallTest, public testing::WithParamInterface<size_t> {
protected:
    // The examples open sub streams, which the default set has at 640 wide at most.
    int MaxStreamWidth() const override { return 640; }
};

}  // namespace

TEST_P(PageProtocolExamplesTest, PostsTheEventsItShows)
{
    const PageExample& example = Examples()[GetParam()];
    SCOPED_TRACE(example.title);
    ASSERT_FALSE(example.events.empty());
    const HostRun run = Run(example.script, {"--plugin", VideowallPluginPath()},
                            {"ALSOFT_DRIVERS=null", "DEVICESIM_ADDR=" + sim_->address(), "DEVICESIM_TIMEOUT_MS=1500"});
    EXPECT_EQ(run.exitCode, 0) << run.errors;
    EXPECT_EQ(Compare(example.events, run.events), "")
        << "documented:\n" << Lines(example.events) << "posted:\n" << Lines(run.events);
}

// The comparison itself, on made-up events: what it leaves aside and what it does not.
TEST(PageProtocolExamplesCompare, LeavesAsideOnlyWhatTheDocumentSays)
{
    const std::string a1 = R"({"cmd":"A","handle":1,"conn":1,"time":5})";
    const std::string a2 = R"({"cmd":"A","handle":1,"conn":2,"time":5})";
    const std::string b = R"({"cmd":"B","conn":1,"progressnum":29401})";
    const struct {
        std::vector<std::string> documented, posted;
        bool same;
    } rows[] = {
        {{a1, b}, {R"({"cmd":"A","handle":7,"conn":1,"time":99})", b}, true},  // handle and time
        {{a1, a2}, {a2, a1}, true},                                           // connections in any order
        {{a1, "...", b}, {a1, a2, a2, b}, true},
        {{a1, "..."}, {a1, b}, true},
        {{a1, b}, {a1, R"({"cmd":"B","conn":1,"progressnum":29401000})"}, false},
        {{a1, b}, {a1, R"({"cmd":"B","conn":1,"progressnum":"29401"})"}, false},  // a number, not a text
        {{a1, b}, {a1, R"({"cmd":"B","conn":2,"progressnum":29401})"}, false},
        {{a1, b}, {b, a1}, false},                                            // different events keep their order
        {{a1, b}, {a1, a2, b}, false},                                        // nothing extra without "..."
        {{a1}, {a1, b}, false},
        {{a1, b}, {a1}, false},
        {{a1, "...", b}, {a1, a2}, false},
    };
    for (const auto& row : rows) {
        EXPECT_EQ(Compare(row.documented, row.posted).empty(), row.same)
            << "documented:\n" << Lines(row.documented) << "posted:\n" << Lines(row.posted);
    }
}

namespace {

std::string ExampleName(const testing::TestParamInfo<size_t>& info)
{
    std::string name;
    for (char c : Examples()[info.param].title) {
        if (std::isalnum(static_cast<unsigned char>(c))) {
            name += c;
        }
    }
    return name.empty() ? "Example" + std::to_string(info.param) : name;
}

std::vector<size_t> ExampleIndices()
{
    std::vector<size_t> indices;
    for (size_t i = 0; i < Examples().size(); ++i) {
        indices.push_back(i);
    }
    return indices;
}

}  // namespace

INSTANTIATE_TEST_SUITE_P(Document, PageProtocolExamplesTest, testing::ValuesIn(ExampleIndices()), ExampleName);
