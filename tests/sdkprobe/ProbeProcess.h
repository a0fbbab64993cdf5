#pragma once
// Runs build/bin/sdkprobe in a folder of its own with a pipe on its standard input, and
// collects its standard output as it comes (a reader thread) and its standard error.
// Every wait has a deadline; the destructor kills a program that is still running.
#include <sys/types.h>

#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

class ProbeProcess {
public:
    // args without the program name; environment entries "NAME=value" are added. With
    // terminalInput its standard input is a terminal (a pseudo-terminal) instead of a pipe.
    ProbeProcess(const std::string& workDir, const std::vector<std::string>& args,
                 const std::vector<std::string>& environment, bool terminalInput = false);
    ~ProbeProcess();
    ProbeProcess(const ProbeProcess&) = delete;
    ProbeProcess& operator=(const ProbeProcess&) = delete;

    // True once the output holds needle at least `times` times; false at the deadline.
    bool WaitFor(const std::string& needle, int times = 1, int timeoutMs = 15000);
    void Enter();       // one line end on its input
    void CloseInput();  // the end of its input (a terminal hangs up)
    // Its exit code; -1 when it did not end in time (it is killed).
    int Wait(int timeoutMs = 30000);

    std::string Output();
    std::string Errors() const;  // after Wait

private:
    pid_t pid_ = -1;
    int input_ = -1;
    bool terminal_ = false;
    int outputFd_ = -1;
    std::string errorsPath_;
    std::thread reader_;
    mutable std::mutex mutex_;
    std::condition_variable changed_;
    std::string output_;  // under mutex_
    bool ended_ = false;  // under mutex_: the output pipe closed
};

// How often needle stands in text.
int Occurrences(const std::string& text, const std::string& needle);
// Text of a file ("" when it cannot be read).
std::string ReadFileText(const std::string& path);
std::string ProbePath();
