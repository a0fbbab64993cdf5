// docs/page-protocol.md against the plug-in itself: every command of the dispatcher's
// table has its section, in the table's order, naming every key its handler reads; every
// event text the plug-in can post has its section, naming every field of the text; and
// every example only sends commands that exist.
#include "plugin/DemoInstance.h"
#include "support/PageExamples.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <filesystem>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {

// The "### name" sections between the heading `from` and the heading `to`, in order,
// each with its text.
std::vector<std::pair<std::string, std::string>> Sections(const std::string& doc, const std::string& from,
                                                          const std::string& to)
{
    std::vector<std::pair<std::string, std::string>> sections;
    // Newlines on both sides make this match a whole line, so "## Events" inside a sentence or in
    // "### Events" is not taken for the heading.
    const size_t begin = doc.find("\n" + from + "\n");
    const size_t end = doc.find("\n" + to + "\n");
    // A heading that is missing or out of order gives an empty list, which the order test then
    // reports as a mismatch with the dispatcher's names.
    if (begin == std::string::npos || end == std::string::npos || end < begin) {
        return sections;
    }
    std::istringstream lines(doc.substr(begin, end - begin));
    for (std::string line; std::getline(lines, line);) {
        // The space in the prefix keeps deeper headings such as "#### Notes" in the text of the
        // section they belong to. Lines before the first section, the from heading among them, are
        // dropped.
        if (line.rfind("### ", 0) == 0) {
            sections.emplace_back(line.substr(4), "");
        } else if (!sections.empty()) {
            sections.back().second += line + "\n";
        }
    }
    return sections;
}

// The plug-in's sources, all of src/plugin in one text per file.
std::map<std::string, std::string> PluginSources()
{
    std::map<std::string, std::string> files;
    for (const auto& entry : std::filesystem::directory_iterator(VW_SOURCE_DIR "/src/plugin")) {
        if (entry.path().extension() == ".cpp") {
            files[entry.path().filename().string()] = ReadTextFile(entry.path().string());
        }
    }
    return files;
}

// The body of the member function DemoInstance::name, braces matched; empty when none.
std::string FunctionBody(const std::map<std::string, std::string>& sources, const std::string& name)
{
    // The pattern runs up to the opening brace, so calls and the table's &DemoInstance:: entries,
    // which have no parameter list and brace after the name, do not match.
    const std::regex head("DemoInstance::" + name + "\\([^)]*\\)\\s*\\{");
    for (const auto& file : sources) {
        std::smatch m;
        if (!std::regex_search(file.second, m, head)) {
            continue;
        }
        const size_t open = static_cast<size_t>(m.position(0) + m.length(0)) - 1;
        int depth = 0;
        for (size_t i = open; i < file.second.size(); ++i) {
            // Every brace counts, also in string literals and comments, so those must come in
            // pairs, as they do in an event text, for the end to be found.
            depth += file.second[i] == '{' ? 1 : file.second[i] == '}' ? -1 : 0;
            if (depth == 0) {
                return file.second.substr(open, i - open + 1);
            }
        }
    }
    return "";
}

// The argument keys a function body reads with the CommandArgs readers.
std::set<std::string> KeysRead(const std::string& body)
{
    // Takes the key from a reader call with exactly two arguments, the first a plain name:
    // Int(args, "conn") gives conn. A new reader has to be added to the alternatives.
    static const std::regex read("(?:Int|Byte|Float|Text)\\(\\s*\\w+\\s*,\\s*\"([^\"]+)\"\\s*\\)");
    std::set<std::string> keys;
    for (std::sregex_iterator it(body.begin(), body.end(), read), end; it != end; ++it) {
        keys.insert((*it)[1]);
    }
    return keys;
}

// Google Test builds a new fixture for each test, so both texts are read afresh every time.
class PageProtocolDocTest : public ::testing::Test {
protected:
    const std::string doc_ = ReadTextFile(VW_SOURCE_DIR "/docs/page-protocol.md");
    const std::map<std::string, std::string> sources_ = PluginSources();
};

}  // namespace

TEST_F(PageProtocolDocTest, EveryCommandHasItsSectionInTheDispatchersOrder)
{
    const auto sections = Sections(doc_, "## Commands", "## Events");
    std::vector<std::string> documented;
    for (const auto& s : sections) {
        documented.push_back(s.first);
    }
    EXPECT_EQ(documented, DemoInstance::CommandNames());
}

TEST_F(PageProtocolDocTest, EveryKeyAHandlerReadsIsDocumented)
{
    // The dispatcher's table names each command's handler.
    const std::string table = sources_.at("DemoInstance_messages.cpp");
    static const std::regex entry("\\{\"([^\"]+)\", &DemoInstance::(\\w+)\\}");
    std::map<std::string, std::string> handlers;
    for (std::sregex_iterator it(table.begin(), table.end(), entry), end; it != end; ++it) {
        handlers[(*it)[1]] = (*it)[2];
    }
    // The table is read as text, so an entry written in a form the pattern misses makes the counts
    // differ here instead of passing unnoticed.
    ASSERT_EQ(handlers.size(), DemoInstance::CommandNames().size());
    const std::set<std::string> connectKeys = KeysRead(FunctionBody(sources_, "doConnect"));
    ASSERT_FALSE(connectKeys.empty());
    for (const auto& section : Sections(doc_, "## Commands", "## Events")) {
        SCOPED_TRACE(section.first);
        const auto handler = handlers.find(section.first);
        ASSERT_NE(handler, handlers.end());
        const std::string body = FunctionBody(sources_, handler->second);
        ASSERT_FALSE(body.empty()) << handler->second;
        std::set<std::string> keys = KeysRead(body);
        // Keys read inside doConnect belong to each handler that calls it, so they are added to
        // the handler's own; only this one helper is followed.
        if (body.find("doConnect(") != std::string::npos) {
            keys.insert(connectKeys.begin(), connectKeys.end());
        }
        for (const std::string& key : keys) {
            // The document must write the key in quotes inside backticks, so a word that merely
            // occurs in the prose does not count.
            EXPECT_NE(section.second.find("`\"" + key + "\"`"), std::string::npos) << "key \"" << key << "\"";
        }
    }
}

TEST_F(PageProtocolDocTest, EveryEventTextHasItsSectionWithItsFields)
{
    // Each event text is a format whose first key is "cmd": {\"cmd\":\"Name\", ...}.
    static const std::regex text("\\{\\\\\"cmd\\\\\":\\\\\"(\\w+)\\\\\"([^}]*)\\}");
    // The colon tells a key from a quoted value: in \"id\":\"%s\" only id matches.
    static const std::regex field("\\\\\"(\\w+)\\\\\":");
    std::map<std::string, std::set<std::string>> events;
    for (const auto& file : sources_) {
        for (std::sregex_iterator it(file.second.begin(), file.second.end(), text), end; it != end; ++it) {
            // The lookup creates the entry, so an event without further fields still needs a
            // section, and texts of one event from several places pool their fields.
            std::set<std::string>& fields = events[(*it)[1]];
            // The inner iterator keeps positions in this string, so it needs a named copy that
            // outlives the loop.
            const std::string rest = (*it)[2];
            for (std::sregex_iterator f(rest.begin(), rest.end(), field); f != end; ++f) {
                fields.insert((*f)[1]);
            }
        }
    }
    // If the pattern no longer fits how the sources write the texts, this stops the test before it
    // reports every section as posted nowhere.
    ASSERT_GE(events.size(), 20u) << "the event texts were not found in the sources";
    const auto sections = Sections(doc_, "## Events", "## Examples");
    std::set<std::string> documented;
    for (const auto& section : sections) {
        documented.insert(section.first);
        const auto event = events.find(section.first);
        if (event == events.end()) {
            ADD_FAILURE() << "documented event " << section.first << " is posted nowhere";
            continue;
        }
        for (const std::string& f : event->second) {
            EXPECT_NE(section.second.find("\"" + f + "\":"), std::string::npos)
                << section.first << " field \"" << f << "\"";
        }
    }
    for (const auto& event : events) {
        EXPECT_TRUE(documented.count(event.first)) << "event " << event.first << " has no section";
    }
}

TEST_F(PageProtocolDocTest, TheExamplesSendOnlyCommandsThatExist)
{
    const std::vector<PageExample> examples = PageProtocolExamples(doc_);
    ASSERT_GE(examples.size(), 5u);
    const auto names = DemoInstance::CommandNames();
    for (const PageExample& example : examples) {
        SCOPED_TRACE(example.title);
        EXPECT_FALSE(example.events.empty()) << "a script without the events it shows";
        int commands = 0;
        for (const std::string& line : example.script) {
            // With exceptions off, malformed text comes back as a discarded value, so the failure
            // can show the line.
            const auto value = nlohmann::json::parse(line, nullptr, false);
            ASSERT_FALSE(value.is_discarded()) << line;
            ASSERT_TRUE(value.is_object()) << line;
            if (value.contains("command")) {
                ++commands;
                EXPECT_NE(std::find(names.begin(), names.end(), value["command"].get<std::string>()), names.end())
                    << line;
            } else {
                // A line that is no command must carry a "host" key and does not count towards the
                // two commands needed below.
                EXPECT_TRUE(value.contains("host")) << line;
            }
        }
        EXPECT_GE(commands, 2);
    }
}
