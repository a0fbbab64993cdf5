#include "Utils/minidump.h"

#include "dbghelp.h"

#include <atomic>
#include <cerrno>
#include <cstring>
#include <dlfcn.h>
#include <fcntl.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace {

const int kSignals[] = {SIGSEGV, SIGBUS, SIGILL, SIGFPE};
const int kSignalCount = sizeof kSignals / sizeof kSignals[0];

struct sigaction s_pPrevFilter[kSignalCount];
std::atomic<bool> s_installed{false};
std::atomic<bool> s_dumping{false};

const char kLibraryName[] = "libdbghelp.so";
const char kFallbackDir[] = "../lib/";
const char kDumpExtension[] = ".dmp";

// Appends [text, text+len) at *used; false when it and the terminator do not fit.
bool Append(char* dst, size_t* used, const char* text, size_t len)
{
    if (len >= PATH_MAX - *used)
        return false;
    memcpy(dst + *used, text, len);
    *used += len;
    dst[*used] = '\0';
    return true;
}

bool AppendAll(char* dst, const char* a, size_t alen, const char* b, size_t blen, const char* c,
               size_t clen)
{
    size_t used = 0;
    dst[0] = '\0';
    return Append(dst, &used, a, alen) && Append(dst, &used, b, blen) && Append(dst, &used, c, clen);
}

void* OpenLibrary(const CrashDumpPaths& paths)
{
    // Absolute paths only: a bare name would let the search order pick any library.
    void* lib = dlopen(paths.library, RTLD_NOW | RTLD_LOCAL);
    if (!lib)
        lib = dlopen(paths.fallbackLibrary, RTLD_NOW | RTLD_LOCAL);
    return lib;
}

// Puts the previous action back and hands the signal to it, so a fault that repeats
// after we return goes straight to whoever handled it before us.
void ChainToPrevious(int index, int sig, siginfo_t* info, void* context)
{
    const struct sigaction& prev = s_pPrevFilter[index];
    sigaction(sig, &prev, nullptr);
    if (prev.sa_handler == SIG_IGN)
        return;
    if (prev.sa_handler == SIG_DFL) {
        // Pending while this handler runs; the default action ends the process on
        // return, for a raised signal as for a real fault.
        raise(sig);
        return;
    }
    if (prev.sa_flags & SA_SIGINFO)
        prev.sa_sigaction(sig, info, context);
    else
        prev.sa_handler(sig);
}

void OnCrashSignal(int sig, siginfo_t* info, void* context)
{
    int saved = errno;
    int index = 0;
    while (index < kSignalCount && kSignals[index] != sig)
        ++index;
    if (index == kSignalCount)
        return;
    // One dump per process, even when a second thread faults while we write.
    if (!s_dumping.exchange(true))
        WriteCrashDump(sig, info, context);
    ChainToPrevious(index, sig, info, context);
    errno = saved;
}

}  // namespace

bool BuildCrashDumpPaths(const char* programPath, CrashDumpPaths* out)
{
    out->library[0] = out->fallbackLibrary[0] = out->dump[0] = '\0';
    if (!programPath || programPath[0] != '/')
        return false;
    size_t len = strnlen(programPath, PATH_MAX);
    if (len == PATH_MAX)
        return false;
    const char* slash = strrchr(programPath, '/');
    size_t dirLen = static_cast<size_t>(slash - programPath) + 1;  // keeps the slash
    const char* name = slash + 1;
    size_t nameLen = len - dirLen;
    if (nameLen == 0)
        return false;
    // The extension is the text from the name's last dot; a leading dot (".name")
    // belongs to the name.
    const char* dot = strrchr(name, '.');
    if (dot && dot != name)
        nameLen = static_cast<size_t>(dot - name);

    bool ok = AppendAll(out->library, programPath, dirLen, "", 0, kLibraryName, sizeof kLibraryName - 1) &&
              AppendAll(out->fallbackLibrary, programPath, dirLen, kFallbackDir, sizeof kFallbackDir - 1,
                        kLibraryName, sizeof kLibraryName - 1) &&
              AppendAll(out->dump, programPath, dirLen, name, nameLen, kDumpExtension,
                        sizeof kDumpExtension - 1);
    if (!ok)
        out->library[0] = out->fallbackLibrary[0] = out->dump[0] = '\0';
    return ok;
}

bool WriteCrashDump(int sig, const siginfo_t* info, const void* context)
{
    char program[PATH_MAX];
    ssize_t n = readlink("/proc/self/exe", program, sizeof program);
    if (n <= 0 || n >= static_cast<ssize_t>(sizeof program))
        return false;
    program[n] = '\0';
    CrashDumpPaths paths;
    if (!BuildCrashDumpPaths(program, &paths))
        return false;

    void* lib = OpenLibrary(paths);
    if (!lib)
        return false;
    auto writeDump = reinterpret_cast<MINIDUMPWRITEDUMP>(dlsym(lib, "MiniDumpWriteDump"));
    if (!writeDump)
        return false;

    // Replace whatever is there, a link included, rather than write through it.
    unlink(paths.dump);
    int fd = open(paths.dump, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
    if (fd < 0)
        return false;
    MINIDUMP_EXCEPTION_INFORMATION ex{};
    ex.ThreadId = static_cast<pid_t>(syscall(SYS_gettid));
    ex.SigInfo = info;
    ex.Context = context;
    ex.ClientPointers = 1;
    bool written = writeDump(getpid(), fd, MiniDumpNormal, (info || context) ? &ex : nullptr, nullptr,
                             nullptr) != 0;
    close(fd);
    // The library stays loaded: the process is ending.
    return written;
}

bool InstallCrashHandler()
{
    if (s_installed.exchange(true))
        return false;
    struct sigaction act;
    memset(&act, 0, sizeof act);
    act.sa_sigaction = OnCrashSignal;
    act.sa_flags = SA_SIGINFO;
    sigemptyset(&act.sa_mask);
    bool ok = true;
    // All previous actions are read before any of ours is in, so a handler never sees
    // an unset entry.
    for (int i = 0; i < kSignalCount; ++i)
        if (sigaction(kSignals[i], nullptr, &s_pPrevFilter[i]) != 0)
            ok = false;
    if (!ok)
        return false;
    for (int i = 0; i < kSignalCount; ++i)
        if (sigaction(kSignals[i], &act, nullptr) != 0)
            ok = false;
    return ok;
}
