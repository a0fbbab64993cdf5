#pragma once
// The two text outputs of the host: the events the plug-in posts (one per line, the text
// as posted) and the console lines ("console[LEVEL] text"). Lines are queued from any
// thread in the order they are pushed and written on the main thread by Drain(), so the
// files keep that order whichever thread posted.
//
// A line break inside a posted text would split one event into two lines; it is written
// as the two characters "\n" (and "\r" likewise), which inside a JSON string is the very
// escape JSON wants.
#include "pepper/c/pp_types.h"

#include <cstdio>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

// "TIP", "LOG", "WARNING", "ERROR"; any other number is written as "LOG".
const char* ConsoleLevelName(int level);

// The text with raw line breaks escaped (see above).
std::string AsOneLine(const std::string& text);

class HostOutput {
public:
    // Empty paths mean standard output (events) and standard error (console). Throws
    // HostError when a file cannot be created.
    HostOutput(const std::string& eventsPath, const std::string& consolePath);
    ~HostOutput();
    HostOutput(const HostOutput&) = delete;
    HostOutput& operator=(const HostOutput&) = delete;

    // Any thread. wake (set once, before other threads run) tells the loop to drain.
    void SetWake(std::function<void()> wake) { wake_ = std::move(wake); }
    void PushEvent(std::string text);
    void PushConsole(int level, const std::string& text);
    // A line of the host's own on the console output: "console[HOST] text".
    void PushHostLine(const std::string& text);

    // Main thread: writes every queued line, in order, and flushes.
    void Drain();
    // Main thread: the event texts written since the last call, in order.
    std::vector<std::string> TakeWrittenEvents() { return std::exchange(written_, {}); }
    // False once a write failed; the host then exits non-zero.
    bool ok() const { return ok_; }
    const std::string& error() const { return error_; }

private:
    void PushConsoleLine(std::string line);
    struct Line {
        bool event;
        std::string text;
    };
    struct FileCloser {
        void operator()(FILE* f) const;
    };
    static void Write(FILE* file, const std::string& text, const char* what, bool* ok, std::string* error);

    std::unique_ptr<FILE, FileCloser> eventsFile_;   // null: stdout
    std::unique_ptr<FILE, FileCloser> consoleFile_;  // null: stderr
    std::function<void()> wake_;

    std::mutex mutex_;
    std::deque<Line> queue_;  // guarded by mutex_

    std::vector<std::string> written_;  // main thread
    bool ok_ = true;                    // main thread
    std::string error_;                 // main thread
};
