// The dump writer. Everything here may run inside a signal handler of a crashing
// process: raw system calls only (the write call also keeps memory checkers from
// inspecting the stack bytes we copy, which are not ours to vouch for), fixed buffers
// on the stack, no allocation.
#include "dbghelp.h"

#include <errno.h>
#include <fcntl.h>
#include <string.h>
#include <sys/syscall.h>
#include <sys/types.h>
#include <time.h>
#include <ucontext.h>
#include <unistd.h>

namespace {

// Writes a crash dump of the calling process to an open descriptor: a header, then a run of
// streams, each a 16-byte record followed by its data. The entry point writes the header with a
// stream count of 0, then exception, registers and stack when the caller supplies them, then the
// memory map. All streams go through one StreamWriter, whose ok flag is sticky: after the first
// failure no later stream is counted. Sizes and the count are patched in afterwards by offset, so
// the descriptor must be seekable.
static_assert(sizeof(vw_dump_header_t) == 32, "header layout");
static_assert(sizeof(vw_dump_stream_t) == 16, "stream layout");
static_assert(sizeof(vw_dump_exception_t) == 24, "exception layout");
static_assert(sizeof(vw_dump_context_t) == 184, "context layout");
static_assert(NGREG == VW_DUMP_REG_COUNT, "x86-64 register count");

const size_t kPage = 4096;

// Returns bytes written; a fault on the source ends the copy early (short count).
size_t RawWrite(int fd, const void* data, size_t size)
{
    size_t done = 0;
    while (done < size) {
        long n = syscall(SYS_write, fd, static_cast<const char*>(data) + done, size - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        done += static_cast<size_t>(n);
    }
    return done;
}

// A positioned write leaves the file offset alone, so after a patch the next stream still lands at
// the end. A short write counts as failure and is not retried.
bool RawPwrite(int fd, const void* data, size_t size, off_t at)
{
    return syscall(SYS_pwrite64, fd, data, size, at) == static_cast<long>(size);
}

off_t Position(int fd)
{
    return static_cast<off_t>(syscall(SYS_lseek, fd, 0, SEEK_CUR));
}

// A stream whose size is only known once its data is out: the record goes first with
// size 0 and is patched afterwards.
struct StreamWriter {
    int fd;
    uint32_t count = 0;
    bool ok = true;

    // Returns the offset of the record for End to patch, and leaves the position at the first data
    // byte. With the header at 0, the exception record sits at 32, its data at 48, and the context
    // record at 72.
    off_t Begin(uint32_t type)
    {
        vw_dump_stream_t rec{type, 0, 0};
        off_t at = Position(fd);
        if (at < 0 || RawWrite(fd, &rec, sizeof rec) != sizeof rec)
            ok = false;
        return at;
    }
    // Counts a stream only once its final size is in place, so the count covers finished streams
    // only.
    void End(off_t at, uint32_t type, uint64_t size)
    {
        vw_dump_stream_t rec{type, 0, size};
        if (!ok || !RawPwrite(fd, &rec, sizeof rec, at))
            ok = false;
        else
            ++count;
    }
    void Whole(uint32_t type, const void* data, size_t size)
    {
        off_t at = Begin(type);
        if (ok && RawWrite(fd, data, size) != size)
            ok = false;
        End(at, type, size);
    }
};

void WriteStack(StreamWriter& w, uint64_t sp)
{
    off_t at = w.Begin(VW_DUMP_STREAM_STACK);
    if (!w.ok)
        return;
    // The start address precedes the bytes, so a reader can map them back to addresses; the stream
    // size includes these 8 bytes.
    if (RawWrite(w.fd, &sp, sizeof sp) != sizeof sp) {
        w.ok = false;
        return;
    }
    // Page by page, so the copy stops where the thread's stack mapping ends.
    uint64_t copied = 0;
    uint64_t p = sp;
    while (copied < VW_DUMP_STACK_MAX && p != 0) {
        // The first chunk only reaches the next page boundary: an address ending in 0x234 (564)
        // gives 4096 - 564 = 3532 bytes, and later chunks start page-aligned.
        size_t chunk = kPage - static_cast<size_t>(p % kPage);
        if (chunk > VW_DUMP_STACK_MAX - copied)
            chunk = static_cast<size_t>(VW_DUMP_STACK_MAX - copied);
        size_t n = RawWrite(w.fd, reinterpret_cast<const void*>(p), chunk);
        copied += n;
        p += n;
        // A short chunk ends the copy without clearing ok, since running off the mapping is an
        // expected end; what was copied is kept.
        if (n != chunk)
            break;
    }
    w.End(at, VW_DUMP_STREAM_STACK, sizeof sp + copied);
}

void WriteModules(StreamWriter& w)
{
    int maps = static_cast<int>(syscall(SYS_openat, AT_FDCWD, "/proc/self/maps", O_RDONLY | O_CLOEXEC));
    if (maps < 0) {
        w.ok = false;
        return;
    }
    off_t at = w.Begin(VW_DUMP_STREAM_MODULES);
    uint64_t total = 0;
    char buf[2048];
    // The map's length isn't known beforehand, so it is read until 0 and totalled for End. If
    // Begin failed the loop is skipped, but the descriptor is still closed.
    while (w.ok) {
        long n = syscall(SYS_read, maps, buf, sizeof buf);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            w.ok = false;
        if (n <= 0)
            break;
        if (RawWrite(w.fd, buf, static_cast<size_t>(n)) != static_cast<size_t>(n))
            w.ok = false;
        total += static_cast<uint64_t>(n);
    }
    syscall(SYS_close, maps);
    w.End(at, VW_DUMP_STREAM_MODULES, total);
}

}  // namespace

extern "C" VW_DBGHELP_API int MiniDumpWriteDump(pid_t processId, int fd, int dumpType,
                                                const MINIDUMP_EXCEPTION_INFORMATION* exceptionParam,
                                                const void* userStreamParam, const void* callbackParam)
{
    // Only the calling process can be dumped, because registers, stack and map are all taken from
    // it directly.
    if (processId != static_cast<pid_t>(syscall(SYS_getpid)) || fd < 0 || dumpType != MiniDumpNormal ||
        userStreamParam || callbackParam)
        return 0;

    vw_dump_header_t header;
    memcpy(header.magic, VW_DUMP_MAGIC, 4);
    header.version = VW_DUMP_VERSION;
    header.stream_count = 0;
    header.dump_type = static_cast<uint32_t>(dumpType);
    header.process_id = processId;
    header.thread_id = exceptionParam ? exceptionParam->ThreadId : 0;
    struct timespec now{};
    syscall(SYS_clock_gettime, CLOCK_REALTIME, &now);
    header.time_unix = now.tv_sec;

    off_t start = Position(fd);
    if (start < 0 || RawWrite(fd, &header, sizeof header) != sizeof header)
        return 0;

    StreamWriter w{fd};
    if (exceptionParam) {
        vw_dump_exception_t ex{};
        ex.thread_id = exceptionParam->ThreadId;
        if (const siginfo_t* si = exceptionParam->SigInfo) {
            ex.signal = si->si_signo;
            ex.code = si->si_code;
            ex.error = si->si_errno;
            ex.fault_address = reinterpret_cast<uint64_t>(si->si_addr);
        }
        w.Whole(VW_DUMP_STREAM_EXCEPTION, &ex, sizeof ex);

        // Without a Context the registers are written as zeros and the stack is left out, as there
        // is no stack pointer to start from.
        vw_dump_context_t regs{};
        const auto* uc = static_cast<const ucontext_t*>(exceptionParam->Context);
        if (uc)
            for (int i = 0; i < VW_DUMP_REG_COUNT; ++i)
                regs.gregs[i] = static_cast<uint64_t>(uc->uc_mcontext.gregs[i]);
        if (w.ok)
            w.Whole(VW_DUMP_STREAM_CONTEXT, &regs, sizeof regs);
        if (w.ok && uc)
            WriteStack(w, regs.gregs[REG_RSP]);
    }
    if (w.ok)
        WriteModules(w);

    // Runs even after a stream failed, so the finished streams stay readable although the result
    // is 0.
    header.stream_count = w.count;
    if (!RawPwrite(fd, &header, sizeof header, start))
        return 0;
    return w.ok ? 1 : 0;
}
