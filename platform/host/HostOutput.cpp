/*
 * Queues output lines from posting threads and writes them to two streams from one place.
 * PushEvent() and the console pushes append to one shared queue under mutex_, then call wake_ so
 * that the loop knows to call Drain(). Drain() takes the whole queue, writes each line to its
 * stream and keeps the event texts for TakeWrittenEvents(). The first write or flush failure is
 * kept in ok_ and error_.
 */
#include "HostOutput.h"

#include "HostError.h"

#include <cerrno>
#include <cstring>

const char* ConsoleLevelName(int level)
{
    switch (level) {
    case PP_LOGLEVEL_TIP:
        return "TIP";
    case PP_LOGLEVEL_WARNING:
        return "WARNING";
    case PP_LOGLEVEL_ERROR:
        return "ERROR";
    default:
        return "LOG";
    }
}

std::string AsOneLine(const std::string& text)
{
    std::string line;
    line.reserve(text.size());
    for (char c : text) {
        if (c == '\n') {
            line += "\\n";
        } else if (c == '\r') {
            line += "\\r";
        } else {
            line += c;
        }
    }
    return line;
}

void HostOutput::FileCloser::operator()(FILE* f) const
{
    std::fclose(f);
}

namespace {

// Null stands for "no file": Drain() then picks stdout or stderr, and as unique_ptr skips its
// deleter on null, the standard streams are not closed here.
FILE* OpenOutput(const std::string& path)
{
    if (path.empty()) {
        return nullptr;
    }
    FILE* file = std::fopen(path.c_str(), "w");
    if (!file) {
        throw HostError("cannot create " + path + ": " + std::strerror(errno));
    }
    return file;
}

}  // namespace

HostOutput::HostOutput(const std::string& eventsPath, const std::string& consolePath)
    : eventsFile_(OpenOutput(eventsPath)), consoleFile_(OpenOutput(consolePath))
{
}

// Lines still queued at this point are dropped, so the last Drain() has to come before
// destruction.
HostOutput::~HostOutput() = default;

void HostOutput::PushEvent(std::string text)
{
    {
        std::lock_guard<std::mutex> lock(mutex_);
        queue_.push_back(Line{true, std::move(text)});
    }
    // Called after the lock is released, so a wake_ that takes other locks, or drains at once,
    // cannot deadlock on mutex_.
    if (wake_) {
        wake_();
    }
}

void HostOutput::PushConsole(int level, const std::string& text)
{
    PushConsoleLine(std::string("console[") + ConsoleLevelName(level) + "] " + text);
}

void HostOutput::PushHostLine(const std::string& text)
{
    PushConsoleLine("console[HOST] " + text);
}

void HostOutput::PushConsoleLine(std::string line)
{
    {
        std::lock_guard<std::mutex> lock(mutex_);
        queue_.push_back(Line{false, std::move(line)});
    }
    if (wake_) {
        wake_();
    }
}

void HostOutput::Write(FILE* file, const std::string& text, const char* what, bool* ok, std::string* error)
{
    const std::string line = AsOneLine(text) + "\n";
    // Later lines are still tried after a failure, but only the first reason is kept.
    if (std::fwrite(line.data(), 1, line.size(), file) != line.size() && *ok) {
        *ok = false;
        *error = std::string("cannot write ") + what + ": " + std::strerror(errno);
    }
}

void HostOutput::Drain()
{
    std::deque<Line> lines;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // Swapping keeps the lock short: posting threads do not wait for file writes, and lines
        // pushed meanwhile go to the next Drain().
        lines.swap(queue_);
    }
    if (lines.empty()) {
        return;
    }
    FILE* events = eventsFile_ ? eventsFile_.get() : stdout;
    FILE* console = consoleFile_ ? consoleFile_.get() : stderr;
    for (Line& line : lines) {
        if (line.event) {
            Write(events, line.text, "the events", &ok_, &error_);
            // The text is kept as posted, without the escaping Write() applies.
            written_.push_back(std::move(line.text));
        } else {
            Write(console, line.text, "the console", &ok_, &error_);
        }
    }
    // fwrite may only fill a buffer, so a full disk can show up first at the flush.
    for (FILE* file : {events, console}) {
        if (std::fflush(file) != 0 && ok_) {
            ok_ = false;
            error_ = std::string("cannot write output: ") + std::strerror(errno);
        }
    }
}
