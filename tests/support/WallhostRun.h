#pragma once
// Runs build/bin/wallhost with the test plug-in and a script, in a temporary folder of
// its own, and collects what it wrote. The fixture removes the folder afterwards.
#include <gtest/gtest.h>
#include <nlohmann/json_fwd.hpp>

#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

struct HostRun {
    int exitCode = -1;                 // -1: did not end in time (it was killed)
    std::vector<std::string> events;   // lines of --events
    std::vector<std::string> console;  // lines of --console
    std::string errors;                // its standard error
    std::string output;                // its standard output (the plug-in's printf lines)

    // The events whose JSON "cmd" is cmd, parsed.
    std::vector<nlohmann::ordered_json> Events(const std::string& cmd) const;
};

struct Picture {
    int width = 0;
    int height = 0;
    std::vector<uint8_t> rgba;  // top row first
    const uint8_t* At(int x, int y) const { return &rgba[(static_cast<size_t>(y) * width + x) * 4]; }
};

std::string WallhostPath();

class WallhostTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    std::string Path(const std::string& name) const { return dir_ + "/" + name; }
    // options come after the defaults (--events, --console, and --script and --plugin,
    // the script given and the test plug-in, unless options name their own). A host still running after `limit`
    // is killed (exitCode -1).
    HostRun Run(const std::vector<std::string>& script, const std::vector<std::string>& options = {},
                const std::vector<std::string>& environment = {},
                std::chrono::seconds limit = std::chrono::seconds(280));
    // Run in two halves, for a test that watches the host while it runs (and may kill
    // it): Start returns the host's process id (host: another wallhost program), Finish
    // waits for it to end (killing it after limit) and collects what it wrote. Only a
    // host that hangs should meet the limit: scripts' own waits carry their deadlines and
    // fail with a reason, and on a loaded machine a sanitizer host with sixteen cameras
    // takes minutes. The default stays under ctest's 300 s.
    pid_t Start(const std::vector<std::string>& script, const std::vector<std::string>& options = {},
                const std::vector<std::string>& environment = {}, const std::string& host = WallhostPath());
    HostRun Finish(pid_t pid, std::chrono::seconds limit = std::chrono::seconds(280));
    // The real plug-in on a 320 x 240 view with a silent audio device; a short wait at the
    // end lets the last replies arrive.
    HostRun RunVideowall(std::vector<std::string> script);
    // Decodes a PNG with libpng; false when it is none.
    static bool ReadPicture(const std::string& path, Picture* picture);

    std::string dir_;
};

std::string TestPluginPath();
// The plug-in itself, build/lib/libvideowall.so.
std::string VideowallPluginPath();
// The lines of a text file (none when it cannot be read).
std::vector<std::string> ReadLines(const std::string& path);
// Lines of text that contain needle.
int CountLinesWith(const std::string& text, const std::string& needle);
