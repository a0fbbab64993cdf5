/*
 * Starts the host as a child process and gathers the files it leaves into a HostRun. SetUp makes
 * the folder that Path builds on, Start writes the script there and forks, and Finish reaps the
 * child before reading its files; Run is the two in a row. The file names are fixed, so a second
 * Start in one test overwrites the script and the captured output of the first.
 */
#include "support/WallhostRun.h"

#include <nlohmann/json.hpp>

#include <fcntl.h>
#include <png.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

std::string WallhostPath() { return VW_BUILD_DIR "/bin/wallhost"; }
std::string TestPluginPath() { return VW_BUILD_DIR "/tests/host/libhost_test_plugin.so"; }
std::string VideowallPluginPath() { return VW_BUILD_DIR "/lib/libvideowall.so"; }

int CountLinesWith(const std::string& text, const std::string& needle)
{
    int count = 0;
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);) {
        if (line.find(needle) != std::string::npos) {
            ++count;
        }
    }
    return count;
}

std::vector<std::string> ReadLines(const std::string& path)
{
    std::vector<std::string> lines;
    std::ifstream in(path);
    for (std::string line; std::getline(in, line);) {
        lines.push_back(line);
    }
    return lines;
}

namespace {

std::string ReadAll(const std::string& path)
{
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// Waits for the child with a deadline; kills it when the deadline passes.
int WaitFor(pid_t pid, std::chrono::seconds limit)
{
    const auto deadline = std::chrono::steady_clock::now() + limit;
    int status = 0;
    // With WNOHANG waitpid returns 0 while the child still runs, which lets the loop look at the
    // clock every 5 ms.
    while (waitpid(pid, &status, WNOHANG) == 0) {
        if (std::chrono::steady_clock::now() > deadline) {
            kill(pid, SIGKILL);
            // SIGKILL cannot be caught, so this blocking wait is short; it reaps the child, which
            // would otherwise stay a zombie.
            waitpid(pid, &status, 0);
            return -1;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    // Death by a signal is reported as shells do it: SIGSEGV (11) gives 139, distinct from the -1
    // of a timeout.
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

}  // namespace

std::vector<nlohmann::ordered_json> HostRun::Events(const std::string& cmd) const
{
    std::vector<nlohmann::ordered_json> found;
    for (const std::string& line : events) {
        // With exceptions off, a line that is not JSON parses to a discarded value, which
        // is_object rejects, so a line cut short when the host was killed is passed over.
        auto parsed = nlohmann::ordered_json::parse(line, nullptr, false);
        if (parsed.is_object() && parsed.value("cmd", "") == cmd) {
            found.push_back(std::move(parsed));
        }
    }
    return found;
}

void WallhostTest::SetUp()
{
    // mkdtemp writes the final name over the X's, so this has to be a writable array, not a
    // pointer to a literal.
    char pattern[] = "/tmp/wallhost-test-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    dir_ = pattern;
}

void WallhostTest::TearDown()
{
    // VW_KEEP_TEST_FILES keeps the run's scripts, logs and screenshots for a look.
    if (std::getenv("VW_KEEP_TEST_FILES")) {
        std::printf("test files kept in %s\n", dir_.c_str());
        return;
    }
    // The overload taking an error code does not throw on a file system error, so a failed removal
    // does not fail the test.
    std::error_code ignored;
    std::filesystem::remove_all(dir_, ignored);
}

HostRun WallhostTest::Run(const std::vector<std::string>& script, const std::vector<std::string>& options,
                          const std::vector<std::string>& environment, std::chrono::seconds limit)
{
    return Finish(Start(script, options, environment), limit);
}

pid_t WallhostTest::Start(const std::vector<std::string>& script, const std::vector<std::string>& options,
                          const std::vector<std::string>& environment, const std::string& host)
{
    {
        // The enclosing block closes the stream, and so flushes the script, before the fork; the
        // host finds the file complete.
        std::ofstream out(Path("script.jsonl"));
        for (const std::string& line : script) {
            out << line << "\n";
        }
    }
    std::vector<std::string> args = {host, "--events", Path("events.txt"), "--console", Path("console.txt")};
    // Only an element that is exactly "--script" suppresses the default; the same holds for
    // "--plugin" below.
    if (std::find(options.begin(), options.end(), "--script") == options.end()) {
        args.insert(args.end(), {"--script", Path("script.jsonl")});
    }
    if (std::find(options.begin(), options.end(), "--plugin") == options.end()) {
        args.insert(args.end(), {"--plugin", TestPluginPath()});
    }
    args.insert(args.end(), options.begin(), options.end());
    const std::string errorsPath = Path("stderr.txt");
    const std::string outputPath = Path("stdout.txt");
    const std::string workDir = dir_;

    const pid_t pid = fork();
    // Descriptors 1 and 2 survive execv, so redirecting them here sends all that the host prints
    // to the two files. The child leaves through _exit on failure, which skips the exit handlers
    // and stdio buffers inherited from the test program: 126 means the folder could not be
    // entered, 127 that execv failed.
    if (pid == 0) {
        const int errors = open(errorsPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        dup2(errors, 2);
        const int output = open(outputPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        dup2(output, 1);
        if (chdir(workDir.c_str()) != 0) {
            _exit(126);
        }
        // putenv keeps the pointer rather than a copy. The strings belong to environment, which
        // lives until execv replaces the process.
        for (const std::string& assignment : environment) {
            putenv(const_cast<char*>(assignment.c_str()));
        }
        std::vector<char*> argv;
        for (std::string& arg : args) {
            argv.push_back(arg.data());
        }
        argv.push_back(nullptr);
        execv(argv[0], argv.data());
        _exit(127);
    }
    return pid;
}

HostRun WallhostTest::Finish(pid_t pid, std::chrono::seconds limit)
{
    HostRun run;
    // A failed fork gives -1, which must not reach waitpid: there it would mean any child.
    run.exitCode = pid > 0 ? WaitFor(pid, limit) : -1;
    const std::string errorsPath = Path("stderr.txt");
    const std::string outputPath = Path("stdout.txt");
    run.events = ReadLines(Path("events.txt"));
    run.console = ReadLines(Path("console.txt"));
    run.errors = ReadAll(errorsPath);
    run.output = ReadAll(outputPath);
    return run;
}

bool WallhostTest::ReadPicture(const std::string& path, Picture* picture)
{
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, path.c_str())) {
        return false;
    }
    // The format has to be set before PNG_IMAGE_SIZE, which derives the buffer size from it: 4
    // bytes a pixel here, whatever the file itself holds.
    image.format = PNG_FORMAT_RGBA;
    picture->width = static_cast<int>(image.width);
    picture->height = static_cast<int>(image.height);
    picture->rgba.assign(PNG_IMAGE_SIZE(image), 0);
    const bool ok = png_image_finish_read(&image, nullptr, picture->rgba.data(), 0, nullptr) != 0;
    png_image_free(&image);
    return ok;
}

HostRun WallhostTest::RunVideowall(std::vector<std::string> script)
{
    // The script is a copy, so the caller's own lines stay as they were; the view goes ahead of
    // them all.
    script.insert(script.begin(), R"({"host":"view","w":320,"h":240})");
    script.push_back(R"({"host":"wait","ms":100})");
    return Run(script, {"--plugin", VideowallPluginPath()}, {"ALSOFT_DRIVERS=null"});
}
