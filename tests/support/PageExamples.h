#pragma once
// The examples of docs/page-protocol.md: under its "## Examples" heading, each fenced
// block of page script (JSON lines with "command" or "host") followed by the fenced block
// of the events the page then receives. The tests that read the document share this
// reading of it, so that they all check the same examples.
#include <string>
#include <vector>

struct PageExample {
    std::string title;                // the "### " heading it stands under
    std::vector<std::string> script;  // the script block's lines
    std::vector<std::string> events;  // the events block's lines ("..." among them)
};

// The whole text of a file; empty when it cannot be read.
std::string ReadTextFile(const std::string& path);
// Every example of the document's text, in its order. A script block without an events block
// after it gives an example without events (which its tests reject).
std::vector<PageExample> PageProtocolExamples(const std::string& doc);
