// devicesim: serves simulated cameras and recorders on a loopback port until stopped.
// See kUsage. Prints "devicesim listening on 127.0.0.1:PORT", the port alone on the next
// line, one line per device and the time start-up took, once clients can connect; ends
// on SIGINT or SIGTERM.
#include "DeviceSummary.h"
#include "devicesim/ConfigJson.h"
#include "devicesim/Simulator.h"

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <string>

#include <unistd.h>

extern "C" {
#include <libavutil/log.h>
}

namespace {

// The type a signal handler may portably write; main's waiting loop polls it.
volatile std::sig_atomic_t g_stop = 0;
void onSignal(int) { g_stop = 1; }

const char* const kUsage =
    "usage: devicesim [--config FILE] [--listen 127.0.0.1:PORT] [--verbose] [--help]\n"
    "Serves simulated cameras and recorders to the stand-in device libraries on one loopback port.\n"
    "  --config FILE   the devices, as JSON (the format of platform/devicesim/devices.json);\n"
    "                  without it the default set is served (that file as built in)\n"
    "  --listen ADDR   the address to listen on, 127.x.x.x:PORT; PORT 0 (the default) takes a free one\n"
    "  --verbose       logs every request and the encoders' messages on standard error\n"
    "  --help          prints this text\n"
    "Clients find it through DEVICESIM_ADDR=127.0.0.1:PORT. On start it prints\n"
    "\"devicesim listening on 127.0.0.1:PORT\", the port alone, then one line per device.\n"
    "Exit codes: 0 stopped by SIGINT or SIGTERM, 1 it could not start, 2 a bad command line.\n";

// The PORT of ADDR:PORT as a number 0..65535; false when it is none.
bool portOf(const std::string& address, unsigned* port)
{
    // The last colon separates the port. Only the port is judged here; Simulator::start checks the
    // address in front of it.
    const size_t colon = address.rfind(':');
    if (colon == std::string::npos)
        return false;
    const std::string digits = address.substr(colon + 1);
    // Allowing digits only rejects signs and spaces, which stoul would accept. The limit of five
    // digits keeps stoul from overflowing: 70000 still parses and is then refused by the range
    // check.
    if (digits.empty() || digits.size() > 5 || digits.find_first_not_of("0123456789") != std::string::npos)
        return false;
    *port = unsigned(std::stoul(digits));
    return *port <= 65535;
}

// Prints the reason and the usage, and returns exit code 2 so that main can pass it straight on.
int badCommandLine(const std::string& why)
{
    std::fprintf(stderr, "devicesim: %s\n%s", why.c_str(), kUsage);
    return 2;
}

}  // namespace

int main(int argc, char** argv)
{
    // Port 0 asks the system for a free port; the one it picks is printed later.
    std::string config, listen = "127.0.0.1:0";
    bool verbose = false;
    // Options are taken from left to right: a repeated one replaces the earlier value, and --help
    // ends the program as soon as it is reached.
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--help" || a == "-h") {
            std::fputs(kUsage, stdout);
            return 0;
        }
        // Tested before the branches below, so their argv[++i] always has an element to read.
        if ((a == "--config" || a == "--listen") && i + 1 >= argc)
            return badCommandLine(a + " wants a value");
        if (a == "--config")
            config = argv[++i];
        else if (a == "--listen")
            listen = argv[++i];
        else if (a == "--verbose")
            verbose = true;
        else
            return badCommandLine("unknown option \"" + a + "\"");
    }
    unsigned port = 0;
    if (!portOf(listen, &port))
        return badCommandLine("--listen " + listen + ": the port must be a number 0..65535");
    // Must come before Simulator::start, which is where the encoders run.
    if (!verbose)
        av_log_set_level(AV_LOG_ERROR);  // the encoders report at start-up otherwise
    // Taken before the configuration is loaded, so the printed time covers loading, encoding and
    // building the devices.
    const auto began = std::chrono::steady_clock::now();
    devicesim::SimConfig cfg;
    std::string error;
    const uint32_t now = uint32_t(std::time(nullptr));
    // An empty file name selects the built-in set, so --config with an empty value acts as if it
    // were not given.
    if (config.empty() ? !devicesim::loadDefaultConfig(now, &cfg, &error)
                       : !devicesim::loadConfigFile(config, now, &cfg, &error)) {
        std::fprintf(stderr, "devicesim: %s\n", error.c_str());
        return 1;
    }
    auto sim = devicesim::Simulator::start(cfg, listen, &error, verbose);
    if (!sim) {
        std::fprintf(stderr, "devicesim: %s\n", error.c_str());
        return 1;
    }
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count();
    // Up to this point the default action applies, so a signal during start-up ends the process
    // immediately.
    std::signal(SIGINT, onSignal);
    std::signal(SIGTERM, onSignal);
    // Printed only after start() has returned, so whoever reads the port can connect at once. The
    // port on its own line spares scripts from parsing the address.
    std::printf("devicesim listening on %s\n%u\n", sim->address().c_str(), unsigned(sim->port()));
    for (const auto& d : cfg.devices)
        std::printf("device %s\n", devicesim::deviceSummary(d).c_str());
    std::printf("devicesim: %zu device%s ready in %.1f s\n", cfg.devices.size(),
                cfg.devices.size() == 1 ? "" : "s", seconds);
    // Standard output is fully buffered when it is a pipe; without the flush a parent waiting for
    // the port would see nothing until the program ends.
    std::fflush(stdout);
    // The flag is looked at every 50 ms, which bounds the delay after a signal. Returning then
    // destroys sim, whose destructor stops the threads and links.
    while (!g_stop)
        ::usleep(50000);
    return 0;
}
