// wallhost: loads the plug-in, runs a script against it and writes what it posts.
// Exit codes: 0 the script ran to its end; 1 a failure (one line on standard error);
// 2 a bad command line.
#include "Browser.h"
#include "EventLoop.h"
#include "HostError.h"
#include "HostOptions.h"
#include "HostOutput.h"
#include "Script.h"
#include "ScriptRunner.h"

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <string>
#include <vector>

#if defined(__SANITIZE_ADDRESS__)
// The Mesa driver and the GL dispatch keep allocations for the life of the process.
extern "C" const char* __lsan_default_suppressions()
{
    return "leak:libEGL_mesa\nleak:libGLESv2\nleak:libEGL\nleak:libglapi\nleak:_dri.so\n"
           "leak:libgallium\nleak:libLLVM\nleak:libdrm\n";
}
#endif
#if defined(__SANITIZE_THREAD__)
// Mesa's software rasteriser synchronises its own threads in code that is not
// instrumented, so what it does inside the driver looks like races to the checker.
extern "C" const char* __tsan_default_suppressions()
{
    return "race:swrast_dri.so\nrace:libgallium\nrace:libLLVM\nrace:libglapi\n";
}
#endif

namespace {

volatile std::sig_atomic_t g_stop = 0;
void OnStopSignal(int) { g_stop = 1; }

// With --window, after the script's last action: the wall stays live until the person
// closes the window (or the host is told to stop).
void KeepWindowOpen(Browser& browser, EventLoop& loop)
{
    std::signal(SIGINT, OnStopSignal);
    std::signal(SIGTERM, OnStopSignal);
    while (!browser.WindowClosed() && !g_stop) {
        loop.RunUntil([&] { return browser.WindowClosed() || g_stop; },
                      EventLoop::Clock::now() + std::chrono::milliseconds(100));
    }
}

int Run(const HostOptions& options)
{
    const std::vector<ScriptAction> script = LoadScript(options);
    HostOutput output(options.eventsPath, options.consolePath);
    EventLoop loop;
    std::string failure;
    {
        Browser browser(options, loop, output);
        try {
            browser.Start();
            const bool quit = ScriptRunner(browser, loop, output).Run(script);
            if (browser.HasWindow() && !quit) {
                KeepWindowOpen(browser, loop);
            }
        } catch (const HostError& e) {
            failure = e.what();
        }
        browser.Stop();
        output.Drain();
    }
    if (failure.empty() && !output.ok()) {
        failure = output.error();
    }
    if (!failure.empty()) {
        std::fprintf(stderr, "wallhost: %s\n", failure.c_str());
        return 1;
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv)
{
    HostOptions options;
    try {
        options = ParseHostOptions(std::vector<std::string>(argv + 1, argv + argc), ProgramDirectory());
    } catch (const HostError& e) {
        std::fprintf(stderr, "wallhost: %s\n%s\n", e.what(), HostUsage());
        return 2;
    }
    if (options.help) {
        std::printf("%s\n", HostHelp());
        return 0;
    }
    try {
        return Run(options);
    } catch (const HostError& e) {
        std::fprintf(stderr, "wallhost: %s\n", e.what());
        return 1;
    }
}
