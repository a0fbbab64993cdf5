/*
 * Starts the program as a child process, types into its input and gathers what it prints. The
 * constructor forks and starts a reader thread, which appends output under mutex_ and wakes
 * WaitFor. When the child ends in time, Wait reaps it and joins the reader, so Output is then
 * complete. Standard error goes to a file instead, which Errors reads on request.
 */
#include "ProbeProcess.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <sstream>

std::string ProbePath() { return VW_BUILD_DIR "/bin/sdkprobe"; }

int Occurrences(const std::string& text, const std::string& needle)
{
    int n = 0;
    // Goes on behind each match, so "aa" is found twice in "aaaa". needle must not be empty, or
    // the search would never move forward.
    for (size_t at = text.find(needle); at != std::string::npos; at = text.find(needle, at + needle.size()))
        ++n;
    return n;
}

std::string ReadFileText(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

ProbeProcess::ProbeProcess(const std::string& workDir, const std::vector<std::string>& args,
                           const std::vector<std::string>& environment, bool terminalInput)
    : terminal_(terminalInput), errorsPath_(workDir + "/stderr.txt")
{
    int in[2], out[2];
    if (terminalInput) {
        // in[1] the terminal's master side (what is typed), in[0] its slave (the input).
        in[1] = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
        const char* slave = in[1] >= 0 && grantpt(in[1]) == 0 && unlockpt(in[1]) == 0 ? ptsname(in[1]) : nullptr;
        in[0] = slave ? open(slave, O_RDWR | O_NOCTTY | O_CLOEXEC) : -1;
        if (in[0] < 0 || pipe2(out, O_CLOEXEC) != 0)
            return;
    } else if (pipe2(in, O_CLOEXEC) != 0 || pipe2(out, O_CLOEXEC) != 0) {
        return;
    }
    std::vector<std::string> argvText = {ProbePath()};
    argvText.insert(argvText.end(), args.begin(), args.end());
    pid_ = fork();
    if (pid_ == 0) {
        // The copies made by dup2 survive execv, while the originals close there through
        // O_CLOEXEC. Otherwise the child would hold the writing end of its own input and never see
        // it end.
        dup2(in[0], 0);
        dup2(out[1], 1);
        const int errors = open(errorsPath_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        dup2(errors, 2);
        if (chdir(workDir.c_str()) != 0)
            _exit(126);
        for (const std::string& e : environment)
            putenv(const_cast<char*>(e.c_str()));
        std::vector<char*> argv;
        for (std::string& a : argvText)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        execv(argv[0], argv.data());
        _exit(127);
    }
    close(in[0]);
    // While the parent kept this writing end open, the reader would never see the end of the
    // output.
    close(out[1]);
    input_ = in[1];
    outputFd_ = out[0];
    signal(SIGPIPE, SIG_IGN);  // a program that ended may leave its input unread
    reader_ = std::thread([this] {
        char buffer[4096];
        for (;;) {
            const ssize_t n = read(outputFd_, buffer, sizeof buffer);
            if (n <= 0)
                break;
            std::lock_guard<std::mutex> lock(mutex_);
            output_.append(buffer, size_t(n));
            changed_.notify_all();
        }
        std::lock_guard<std::mutex> lock(mutex_);
        ended_ = true;
        changed_.notify_all();
    });
}

ProbeProcess::~ProbeProcess()
{
    // With no time left, Wait kills a child that still runs. This has to come before the join,
    // since the reader ends when the output pipe closes.
    if (pid_ > 0)
        Wait(0);
    CloseInput();
    if (reader_.joinable())
        reader_.join();
    if (outputFd_ >= 0)
        close(outputFd_);
}

bool ProbeProcess::WaitFor(const std::string& needle, int times, int timeoutMs)
{
    std::unique_lock<std::mutex> lock(mutex_);
    // Also wakes when the output has ended, so the count is checked again to tell success from an
    // early end.
    return changed_.wait_for(lock, std::chrono::milliseconds(timeoutMs),
                             [&] { return Occurrences(output_, needle) >= times || ended_; }) &&
           Occurrences(output_, needle) >= times;
}

void ProbeProcess::Enter()
{
    if (input_ >= 0 && write(input_, "\n", 1) != 1)
        CloseInput();
}

void ProbeProcess::CloseInput()
{
    if (input_ >= 0)
        close(input_);
    input_ = -1;
}

int ProbeProcess::Wait(int timeoutMs)
{
    if (pid_ <= 0)
        return -1;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    int status = 0;
    while (waitpid(pid_, &status, WNOHANG) == 0) {
        if (std::chrono::steady_clock::now() >= deadline) {
            kill(pid_, SIGKILL);
            waitpid(pid_, &status, 0);
            pid_ = -1;
            return -1;
        }
        poll(nullptr, 0, 10);  // the child gives no event to wait on
    }
    // Keeps a later Wait or the destructor from signalling a process number the system may have
    // given away; a second Wait returns -1.
    pid_ = -1;
    if (reader_.joinable())
        reader_.join();
    // A death by signal gives 128 plus its number, so SIGABRT (6) gives 134.
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

std::string ProbeProcess::Output()
{
    std::lock_guard<std::mutex> lock(mutex_);
    return output_;
}

std::string ProbeProcess::Errors() const { return ReadFileText(errorsPath_); }
