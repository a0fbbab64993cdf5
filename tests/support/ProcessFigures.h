#pragma once
// What a running process holds, read from /proc: for the tests and benchmarks that look
// for a leak trend over a long run.
#include <sys/types.h>

#include <string>

struct ProcessFigures {
    long rssKb = -1;   // resident memory
    int threads = -1;
    int fds = -1;      // open descriptors
};

// The figures of process pid now; -1 for each one that cannot be read.
ProcessFigures ReadProcessFigures(pid_t pid);
// One line: "rss 123456 kB, 80 threads, 41 descriptors".
std::string Describe(const ProcessFigures& figures);
// True while process pid runs (it has not ended, as a zombie not yet waited for either).
bool IsRunning(pid_t pid);
// Entries of a folder, "." and ".." left out; -1 when it cannot be read.
int CountFolderEntries(const std::string& path);
