/*
 * Reads a document's example section into pairs of script and events. A cursor moves from one
 * fenced block to the next until the section ends, and each block is classed by its first line. A
 * script block opens a new example, and the next block of another kind fills in its events.
 */
#include "support/PageExamples.h"

#include <fstream>
#include <sstream>

namespace {

// The lines of the fenced block whose opening fence is at or after `from`; `next` is set
// past its closing fence (npos when there is none).
std::vector<std::string> FencedBlock(const std::string& doc, size_t from, size_t* open, size_t* next)
{
    std::vector<std::string> lines;
    *open = doc.find("\n```", from);
    *next = std::string::npos;
    if (*open == std::string::npos) {
        return lines;
    }
    const size_t body = doc.find('\n', *open + 1);
    const size_t close = body == std::string::npos ? body : doc.find("\n```", body);
    // A fence that is never closed counts as no block, so the caller's loop ends there.
    if (close == std::string::npos) {
        *open = std::string::npos;
        return lines;
    }
    // The length takes in the newline before the closing fence; for an empty block close equals
    // body and the text is empty.
    std::istringstream text(doc.substr(body + 1, close - body));
    for (std::string line; std::getline(text, line);) {
        if (!line.empty()) {
            lines.push_back(line);
        }
    }
    *next = close + 4;
    return lines;
}

bool IsScript(const std::vector<std::string>& lines)
{
    return !lines.empty() &&
           (lines[0].find("{\"command\":") == 0 || lines[0].find("{\"host\":") == 0);
}

}  // namespace

std::string ReadTextFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

std::vector<PageExample> PageProtocolExamples(const std::string& doc)
{
    std::vector<PageExample> examples;
    const size_t section = doc.find("\n## Examples\n");
    if (section == std::string::npos) {
        return examples;
    }
    // Without a later heading this is npos, and the section runs to the end of the document.
    const size_t sectionEnd = doc.find("\n## ", section + 1);
    size_t at = section;
    for (;;) {
        size_t open = 0, next = 0;
        std::vector<std::string> block = FencedBlock(doc, at, &open, &next);
        if (open == std::string::npos || open >= sectionEnd) {
            break;
        }
        at = next;
        if (IsScript(block)) {
            PageExample example;
            // The nearest heading above the block names it, unless it stands before the section.
            const size_t heading = doc.rfind("\n### ", open);
            if (heading != std::string::npos && heading > section) {
                example.title = doc.substr(heading + 5, doc.find('\n', heading + 5) - heading - 5);
            }
            example.script = std::move(block);
            examples.push_back(std::move(example));
        } else if (!examples.empty() && examples.back().events.empty()) {
            // Only the first block after a script is taken; further ones are passed over.
            examples.back().events = std::move(block);
        }
    }
    return examples;
}
