// Crash-dump writer: when the host process dies of a fault that nothing handles
// (segmentation fault, bus error, illegal instruction, arithmetic fault), a dump of it is
// written beside the host program, <dir>/<program name without extension>.dmp, by the
// dump library libdbghelp.so, loaded only at that moment from beside the program or from
// the build tree's ../lib. Then the handlers that were installed before ours run, or the
// default action when there were none, so the process still dies of its signal.
//
// Global state (this file's only): the previous action of each handled signal, written
// once by InstallCrashHandler before our handlers go in, read by the handlers.
#pragma once

#include <climits>
#include <csignal>

// The paths of one crash, computed from the program's absolute path into fixed buffers,
// so that the signal handler needs no allocation.
struct CrashDumpPaths {
    char library[PATH_MAX];          // <dir>/libdbghelp.so
    char fallbackLibrary[PATH_MAX];  // <dir>/../lib/libdbghelp.so
    char dump[PATH_MAX];             // <dir>/<name>.dmp
};

// Fills *out from the program's path. False, with every path empty, when the path is
// not absolute, names no file, or a result would not fit: a path cut to fit would name
// some other file. Async-signal-safe.
bool BuildCrashDumpPaths(const char* programPath, CrashDumpPaths* out);

// Writes the dump for a signal (info and context as a handler receives them; both may
// be null). True when the dump library wrote a whole dump. Never crashes for a missing
// library, function or file: those only mean no dump.
bool WriteCrashDump(int sig, const siginfo_t* info, const void* context);

// Installs the handlers; runs once per process: a second call changes nothing and
// returns false, as does a failure to install. Thread-safe.
bool InstallCrashHandler();

// Installed at load time of the plug-in library by its one static instance.
class CrashHandler {
public:
    CrashHandler() { InstallCrashHandler(); }
};
