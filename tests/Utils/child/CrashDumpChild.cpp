// A program that crashes on purpose, for the crash-dump tests. Its argument picks how:
//   raise   raise(SIGSEGV) with the crash handler installed
//   fault   a store to an unmapped address with the crash handler installed
//   chain   like raise, with a handler of its own installed first: it ends the
//           process with exit code 42 when the crash handler hands the signal on
// Exit code 3: the handler could not be installed, or installed twice.
#include "Utils/minidump.h"

#include <csignal>
#include <cstdint>
#include <cstring>
#include <unistd.h>

namespace {

void EarlierHandler(int, siginfo_t*, void*)
{
    _exit(42);
}

}  // namespace

int main(int argc, char** argv)
{
    const char* mode = argc > 1 ? argv[1] : "raise";
    if (strcmp(mode, "chain") == 0) {
        struct sigaction act;
        memset(&act, 0, sizeof act);
        act.sa_sigaction = EarlierHandler;
        act.sa_flags = SA_SIGINFO;
        sigaction(SIGSEGV, &act, nullptr);
    }
    if (!InstallCrashHandler() || InstallCrashHandler())
        return 3;
    if (strcmp(mode, "fault") == 0) {
        volatile uintptr_t address = 8;
        *reinterpret_cast<volatile int*>(address) = 1;
    } else {
        raise(SIGSEGV);
    }
    return 0;
}
