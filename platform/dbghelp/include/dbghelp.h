/*
 * libdbghelp: the dump-writer library, as the plug-in's crash handler calls it. The
 * handler loads it at the moment of a crash (dlopen by absolute path) and looks up
 * MiniDumpWriteDump by name, so nothing links against it.
 *
 * Conventions
 *  - MiniDumpWriteDump returns nonzero when the whole dump was written and 0 on any
 *    failure (another process's id, a bad file descriptor, a failed write); after a
 *    failure the file may hold a partial dump, which a reader rejects by its counts.
 *  - It is async-signal-safe: no allocation, no locks, no stdio; it reads memory that
 *    may be unmapped only through the write system call, so a bad stack pointer gives
 *    a shorter stack stream, never a second fault. The caller owns the file descriptor
 *    and closes it.
 *  - It writes nothing but the dump: no log line, so no secret can leak into a log.
 *
 * Dump file format (version 1, little-endian, packed as declared)
 *   vw_dump_header_t                      32 bytes, at offset 0
 *   stream_count times:
 *     vw_dump_stream_t                    16 bytes
 *     `size` bytes of the stream's data
 * Streams, in this order; the first three only when exception information was given:
 *   VW_DUMP_STREAM_EXCEPTION  vw_dump_exception_t (the signal and where it hit)
 *   VW_DUMP_STREAM_CONTEXT    vw_dump_context_t (the faulting thread's registers)
 *   VW_DUMP_STREAM_STACK      uint64 start address, then the faulting thread's stack
 *                             bytes from its stack pointer upward (at most
 *                             VW_DUMP_STACK_MAX, fewer where the mapping ends)
 *   VW_DUMP_STREAM_MODULES    the text of /proc/self/maps (the loaded modules and
 *                             their addresses)
 */
#ifndef DBGHELP_H
#define DBGHELP_H

#include <signal.h>
#include <stdint.h>
#include <sys/types.h>

#ifdef __cplusplus
extern "C" {
#endif

#if defined(__GNUC__)
#define VW_DBGHELP_API __attribute__((visibility("default")))
#else
#define VW_DBGHELP_API
#endif

/* Dump types. Only the normal dump (threads' context, stack, module list) exists. */
#define MiniDumpNormal 0

#define VW_DUMP_MAGIC "VWDM"
#define VW_DUMP_VERSION 1u
#define VW_DUMP_STACK_MAX (64u * 1024u)

#define VW_DUMP_STREAM_EXCEPTION 1u
#define VW_DUMP_STREAM_CONTEXT 2u
#define VW_DUMP_STREAM_STACK 3u
#define VW_DUMP_STREAM_MODULES 4u

typedef struct vw_dump_header {
    char magic[4];         /* VW_DUMP_MAGIC, no terminator */
    uint32_t version;      /* VW_DUMP_VERSION */
    uint32_t stream_count; /* streams that follow */
    uint32_t dump_type;    /* MiniDumpNormal */
    int32_t process_id;
    int32_t thread_id;     /* the faulting thread; 0 without exception information */
    int64_t time_unix;     /* seconds since 1970 (UTC) when the dump was written */
} vw_dump_header_t;        /* 32 bytes */

typedef struct vw_dump_stream {
    uint32_t type;         /* VW_DUMP_STREAM_* */
    uint32_t reserved;     /* 0 */
    uint64_t size;         /* bytes of data after this record */
} vw_dump_stream_t;        /* 16 bytes */

typedef struct vw_dump_exception {
    int32_t signal;        /* SIGSEGV, SIGBUS, ... */
    int32_t code;          /* si_code */
    int32_t error;         /* si_errno */
    int32_t thread_id;
    uint64_t fault_address; /* si_addr; 0 for a signal sent by a process */
} vw_dump_exception_t;     /* 24 bytes */

/* x86-64 general registers in the kernel's order (REG_R8 .. REG_CR2 of
 * <sys/ucontext.h>); all 0 when no context was given. */
#define VW_DUMP_REG_COUNT 23
typedef struct vw_dump_context {
    uint64_t gregs[VW_DUMP_REG_COUNT];
} vw_dump_context_t;       /* 184 bytes */

/* What the crash handler hands over. Signal info and context are the signal handler's
 * own arguments; either may be null. ClientPointers: nonzero when the pointers belong
 * to the dumped process (always so here, since only the calling process is dumped). */
typedef struct _MINIDUMP_EXCEPTION_INFORMATION {
    pid_t ThreadId;
    const siginfo_t* SigInfo;
    const void* Context;   /* a ucontext_t */
    int ClientPointers;
} MINIDUMP_EXCEPTION_INFORMATION;

/* Writes a dump of the calling process to fd. processId must be the caller's own id;
 * exceptionParam may be null (no exception, context or stack stream then); user
 * streams and callbacks are not supported and must be null. */
VW_DBGHELP_API int MiniDumpWriteDump(pid_t processId, int fd, int dumpType,
                                     const MINIDUMP_EXCEPTION_INFORMATION* exceptionParam,
                                     const void* userStreamParam, const void* callbackParam);

typedef int (*MINIDUMPWRITEDUMP)(pid_t, int, int, const MINIDUMP_EXCEPTION_INFORMATION*,
                                 const void*, const void*);

#ifdef __cplusplus
}
#endif

#endif /* DBGHELP_H */
