// The crash-dump writer, end to end: a copy of a small crashing program runs from a
// temporary folder laid out like an install, so the dump lands beside it and the dump
// library is found (or not) by the same rules as in the host.
#include "Utils/minidump.h"

#include "dbghelp.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <dlfcn.h>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <ucontext.h>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

namespace {

const fs::path kBuild = VW_BUILD_DIR;
const fs::path kChild = kBuild / "bin" / "crashdump_child";
const fs::path kDumpLibrary = kBuild / "lib" / "libdbghelp.so";
const fs::path kOtherLibrary = kBuild / "lib" / "libhlnet.so";  // a library without the function

struct TempDir {
    fs::path path;
    TempDir()
    {
        std::string tmpl = (fs::temp_directory_path() / "crashdumpXXXXXX").string();
        path = mkdtemp(tmpl.data());
    }
    ~TempDir()
    {
        std::error_code ec;
        fs::remove_all(path, ec);
    }
};

std::string ReadFile(const fs::path& p)
{
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

void WriteFile(const fs::path& p, const std::string& text)
{
    std::ofstream(p, std::ios::binary) << text;
}

struct Exit {
    pid_t pid = 0;
    int status = 0;
};

// Runs the program with the sanitizer's own fault handlers off, so the handler that our
// writer chains to is the default action (or the program's own).
Exit RunChild(const fs::path& exe, const char* mode)
{
    Exit e;
    std::string exeText = exe.string();
    e.pid = fork();
    if (e.pid == 0) {
        char* argv[] = {exeText.data(), const_cast<char*>(mode), nullptr};
        char asan[] = "ASAN_OPTIONS=handle_segv=0:handle_sigbus=0:handle_sigill=0:handle_sigfpe=0";
        char* envp[] = {asan, nullptr};
        execve(exeText.c_str(), argv, envp);
        _exit(127);
    }
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (waitpid(e.pid, &e.status, WNOHANG) == 0) {
        if (std::chrono::steady_clock::now() > deadline) {
            kill(e.pid, SIGKILL);
            waitpid(e.pid, &e.status, 0);
            ADD_FAILURE() << "child did not end";
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return e;
}

struct Stream {
    uint32_t type;
    std::string data;
};

struct Dump {
    vw_dump_header_t header;
    std::vector<Stream> streams;
    const Stream* Find(uint32_t type) const
    {
        for (const Stream& s : streams)
            if (s.type == type)
                return &s;
        return nullptr;
    }
};

// Parses the documented format; nullopt for anything malformed or cut short.
std::optional<Dump> ParseDump(const std::string& bytes)
{
    Dump d;
    if (bytes.size() < sizeof d.header)
        return std::nullopt;
    memcpy(&d.header, bytes.data(), sizeof d.header);
    if (memcmp(d.header.magic, VW_DUMP_MAGIC, 4) != 0 || d.header.version != VW_DUMP_VERSION)
        return std::nullopt;
    size_t at = sizeof d.header;
    for (uint32_t i = 0; i < d.header.stream_count; ++i) {
        vw_dump_stream_t rec;
        if (bytes.size() - at < sizeof rec)
            return std::nullopt;
        memcpy(&rec, bytes.data() + at, sizeof rec);
        at += sizeof rec;
        if (bytes.size() - at < rec.size)
            return std::nullopt;
        d.streams.push_back({rec.type, bytes.substr(at, rec.size)});
        at += rec.size;
    }
    if (at != bytes.size())
        return std::nullopt;
    return d;
}

template <typename T>
T As(const Stream* s)
{
    T v{};
    if (s && s->data.size() >= sizeof v)
        memcpy(&v, s->data.data(), sizeof v);
    return v;
}

// The rule: library beside the program, then ../lib from it; dump <dir>/<name>.dmp.
TEST(CrashDumpPaths, FromProgramPath)
{
    const std::string longDir = "/" + std::string(PATH_MAX - 20, 'd') + "/";
    struct Row {
        std::string program;
        bool ok;
        const char* library;
        const char* fallback;
        const char* dump;
    } rows[] = {
        {"/opt/apps/host.exe", true, "/opt/apps/libdbghelp.so", "/opt/apps/../lib/libdbghelp.so",
         "/opt/apps/host.dmp"},
        {"/usr/bin/wallhost", true, "/usr/bin/libdbghelp.so", "/usr/bin/../lib/libdbghelp.so",
         "/usr/bin/wallhost.dmp"},
        {"/a/my.prog.bin", true, "/a/libdbghelp.so", "/a/../lib/libdbghelp.so", "/a/my.prog.dmp"},
        {"/a.b/prog", true, "/a.b/libdbghelp.so", "/a.b/../lib/libdbghelp.so", "/a.b/prog.dmp"},
        {"/a/.hidden", true, "/a/libdbghelp.so", "/a/../lib/libdbghelp.so", "/a/.hidden.dmp"},
        {"/prog", true, "/libdbghelp.so", "/../lib/libdbghelp.so", "/prog.dmp"},
        {"", false, "", "", ""},
        {"relative/prog", false, "", "", ""},  // only absolute paths are loaded from
        {"/a/dir/", false, "", "", ""},         // no file name
        {longDir + "p", false, "", "", ""},     // the fallback library would not fit
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.program.size() > 60 ? "long path" : r.program);
        CrashDumpPaths p;
        EXPECT_EQ(BuildCrashDumpPaths(r.program.c_str(), &p), r.ok);
        EXPECT_STREQ(p.library, r.library);
        EXPECT_STREQ(p.fallbackLibrary, r.fallback);
        EXPECT_STREQ(p.dump, r.dump);
    }
    CrashDumpPaths p;
    EXPECT_FALSE(BuildCrashDumpPaths(nullptr, &p));
}

enum class Library { Beside, InLib, None, NotAnElf, NoFunction };

struct Case {
    const char* name;
    Library library;
    const char* mode;
    bool dump;
    int signal;    // the signal the child dies of, or 0
    int exitCode;  // its exit code when it exits
};

// Lays out <tmp>/bin/crashdump_child, with the dump library where the case puts it.
fs::path Install(const TempDir& tmp, Library lib)
{
    fs::create_directories(tmp.path / "bin");
    fs::create_directories(tmp.path / "lib");
    fs::path exe = tmp.path / "bin" / "crashdump_child";
    fs::copy_file(kChild, exe);
    fs::permissions(exe, fs::perms::owner_all);
    switch (lib) {
    case Library::Beside: fs::copy_file(kDumpLibrary, tmp.path / "bin" / "libdbghelp.so"); break;
    case Library::InLib: fs::copy_file(kDumpLibrary, tmp.path / "lib" / "libdbghelp.so"); break;
    case Library::None: break;
    case Library::NotAnElf: WriteFile(tmp.path / "bin" / "libdbghelp.so", "not a library"); break;
    case Library::NoFunction: fs::copy_file(kOtherLibrary, tmp.path / "bin" / "libdbghelp.so"); break;
    }
    return exe;
}

// A crash writes the dump beside the program (replacing an older one) and then the
// previous handler runs, or the default action ends the child with its signal; without
// a usable library nothing is written and the crash goes on just the same.
TEST(CrashDump, ChildCrashes)
{
    const Case cases[] = {
        {"library beside the program", Library::Beside, "raise", true, SIGSEGV, 0},
        {"library in ../lib", Library::InLib, "raise", true, SIGSEGV, 0},
        {"real fault", Library::Beside, "fault", true, SIGSEGV, 0},
        {"previous handler chained", Library::Beside, "chain", true, 0, 42},
        {"no library", Library::None, "raise", false, SIGSEGV, 0},
        {"no library, previous handler chained", Library::None, "chain", false, 0, 42},
        {"library that does not load", Library::NotAnElf, "raise", false, SIGSEGV, 0},
        {"library without the function", Library::NoFunction, "raise", false, SIGSEGV, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir tmp;
        fs::path exe = Install(tmp, c.library);
        fs::path dumpPath = tmp.path / "bin" / "crashdump_child.dmp";
        WriteFile(dumpPath, "an older dump");

        Exit e = RunChild(exe, c.mode);
        if (c.signal) {
            ASSERT_TRUE(WIFSIGNALED(e.status)) << "status " << e.status;
            EXPECT_EQ(WTERMSIG(e.status), c.signal);
        } else {
            ASSERT_TRUE(WIFEXITED(e.status)) << "status " << e.status;
            EXPECT_EQ(WEXITSTATUS(e.status), c.exitCode);
        }

        std::string bytes = ReadFile(dumpPath);
        if (!c.dump) {
            EXPECT_EQ(bytes, "an older dump");
            continue;
        }
        std::optional<Dump> d = ParseDump(bytes);
        ASSERT_TRUE(d) << "malformed dump of " << bytes.size() << " bytes";
        EXPECT_EQ(d->header.process_id, e.pid);
        EXPECT_EQ(d->header.thread_id, e.pid);  // the main thread's id is the process's
        EXPECT_EQ(d->header.dump_type, static_cast<uint32_t>(MiniDumpNormal));
        ASSERT_EQ(d->streams.size(), 4u);

        auto ex = As<vw_dump_exception_t>(d->Find(VW_DUMP_STREAM_EXCEPTION));
        EXPECT_EQ(ex.signal, SIGSEGV);
        EXPECT_EQ(ex.thread_id, e.pid);
        if (strcmp(c.mode, "fault") == 0) {
            EXPECT_EQ(ex.code, SEGV_MAPERR);
            EXPECT_EQ(ex.fault_address, 8u);
        } else {
            EXPECT_EQ(ex.code, SI_TKILL);  // raise() sends it to the thread itself
        }

        auto regs = As<vw_dump_context_t>(d->Find(VW_DUMP_STREAM_CONTEXT));
        const Stream* stack = d->Find(VW_DUMP_STREAM_STACK);
        ASSERT_TRUE(stack);
        ASSERT_GT(stack->data.size(), 8u);
        EXPECT_LE(stack->data.size(), 8u + VW_DUMP_STACK_MAX);
        EXPECT_EQ(As<uint64_t>(stack), regs.gregs[REG_RSP]);
        EXPECT_NE(regs.gregs[REG_RIP], 0u);

        const Stream* modules = d->Find(VW_DUMP_STREAM_MODULES);
        ASSERT_TRUE(modules);
        EXPECT_NE(modules->data.find((tmp.path / "bin" / "crashdump_child").string()), std::string::npos);
        EXPECT_NE(modules->data.find("libdbghelp.so"), std::string::npos);
    }
}

// A link where the dump goes is replaced, not written through.
TEST(CrashDump, DoesNotWriteThroughALink)
{
    TempDir tmp;
    fs::path exe = Install(tmp, Library::Beside);
    fs::path victim = tmp.path / "victim";
    WriteFile(victim, "keep me");
    fs::create_symlink(victim, tmp.path / "bin" / "crashdump_child.dmp");

    Exit e = RunChild(exe, "raise");
    ASSERT_TRUE(WIFSIGNALED(e.status));
    EXPECT_EQ(ReadFile(victim), "keep me");
    EXPECT_FALSE(fs::is_symlink(tmp.path / "bin" / "crashdump_child.dmp"));
    EXPECT_TRUE(ParseDump(ReadFile(tmp.path / "bin" / "crashdump_child.dmp")));
}

class DumpLibrary : public ::testing::Test {
protected:
    void SetUp() override
    {
        lib_ = dlopen(kDumpLibrary.c_str(), RTLD_NOW | RTLD_LOCAL);
        ASSERT_TRUE(lib_) << dlerror();
        write_ = reinterpret_cast<MINIDUMPWRITEDUMP>(dlsym(lib_, "MiniDumpWriteDump"));
        ASSERT_TRUE(write_);
    }
    void TearDown() override
    {
        if (lib_)
            dlclose(lib_);
    }
    void* lib_ = nullptr;
    MINIDUMPWRITEDUMP write_ = nullptr;
    TempDir tmp_;
};

// Without exception information only the module list is written.
TEST_F(DumpLibrary, WithoutExceptionInformation)
{
    fs::path path = tmp_.path / "plain.dmp";
    int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ASSERT_GE(fd, 0);
    EXPECT_EQ(write_(getpid(), fd, MiniDumpNormal, nullptr, nullptr, nullptr), 1);
    close(fd);
    std::optional<Dump> d = ParseDump(ReadFile(path));
    ASSERT_TRUE(d);
    EXPECT_EQ(d->header.thread_id, 0);
    ASSERT_EQ(d->streams.size(), 1u);
    EXPECT_EQ(d->streams[0].type, VW_DUMP_STREAM_MODULES);
}

// Requests it cannot serve fail and write nothing.
TEST_F(DumpLibrary, RefusesWhatItCannotDump)
{
    fs::path path = tmp_.path / "refused.dmp";
    int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ASSERT_GE(fd, 0);
    int dummy = 0;
    struct Row {
        const char* rule;
        pid_t pid;
        int fd;
        int type;
        const void* user;
    } rows[] = {
        {"another process", getppid(), fd, MiniDumpNormal, nullptr},
        {"no file", getpid(), -1, MiniDumpNormal, nullptr},
        {"unknown dump type", getpid(), fd, 1, nullptr},
        {"user streams", getpid(), fd, MiniDumpNormal, &dummy},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.rule);
        EXPECT_EQ(write_(r.pid, r.fd, r.type, nullptr, r.user, nullptr), 0);
    }
    close(fd);
    EXPECT_EQ(fs::file_size(path), 0u);
}

}  // namespace
