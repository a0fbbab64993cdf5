#pragma once
// Lines of a host script that the page-level tests share. Header-only.
#include <fstream>
#include <string>

// Waits for the event named cmd (the script fails after timeoutMs).
inline std::string WaitEventLine(const std::string& cmd, int timeoutMs = 30000)
{
    return R"({"host":"wait_event","cmd":")" + cmd + R"(","timeout_ms":)" + std::to_string(timeoutMs) + "}";
}

// Waits for a connect's answer; a failed connect fails the script at once.
inline std::string WaitConnectedLine(int timeoutMs = 30000)
{
    return R"({"host":"wait_event","cmd":["OnConnected","OnDisconnected"],"timeout_ms":)" +
           std::to_string(timeoutMs) + "}";
}

// Waits for the event named cmd that also holds the values of where (a JSON object).
inline std::string WaitWhereLine(const std::string& cmd, const std::string& where, int timeoutMs)
{
    return R"({"host":"wait_event","cmd":")" + cmd + R"(","where":)" + where + R"(,"timeout_ms":)" +
           std::to_string(timeoutMs) + "}";
}

// A plain connect to the device id with the test devices' password (TestDevices.h).
inline std::string ConnectLine(const std::string& id, int ctx)
{
    return R"({"command":"connect","connstr":")" + id + R"(","verify":"admin:pw","ctx":)" + std::to_string(ctx) +
           "}";
}

// The time-out of a wait for an event that must come within boundMs. A loaded sanitizer
// build may be several times slower than the bound itself; the fault is "never", so a
// deadline a few times the bound still tells it.
inline int BoundDeadlineMs(int boundMs) { return 4 * boundMs + 15000; }

// Holds the script until the test creates the file (for a look at the host meanwhile).
inline std::string WaitFileLine(const std::string& file, int timeoutMs = 120000)
{
    return R"({"host":"wait_file","file":")" + file + R"(","bytes":1,"timeout_ms":)" + std::to_string(timeoutMs) +
           "}";
}

// Lines of the host's events file (--events) that are events named cmd, so far.
inline int CountEventLines(const std::string& path, const std::string& cmd)
{
    std::ifstream in(path);
    int count = 0;
    const std::string needle = "\"cmd\":\"" + cmd + "\"";
    for (std::string line; std::getline(in, line);) {
        count += line.find(needle) != std::string::npos;
    }
    return count;
}
