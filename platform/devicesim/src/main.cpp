// devicesim: serves simulated cameras and recorders on a loopback port until stopped.
//   devicesim [--config FILE] [--listen 127.0.0.1:PORT] [--verbose]
// Prints "devicesim listening on 127.0.0.1:PORT" (and the port alone on the next line)
// once clients can connect; ends on SIGINT or SIGTERM.
#include "devicesim/ConfigJson.h"
#include "devicesim/Simulator.h"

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
volatile std::sig_atomic_t g_stop = 0;
void onSignal(int) { g_stop = 1; }
}  // namespace

int main(int argc, char** argv)
{
    std::string config, listen = "127.0.0.1:0";
    bool verbose = false;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--config" && i + 1 < argc)
            config = argv[++i];
        else if (a == "--listen" && i + 1 < argc)
            listen = argv[++i];
        else if (a == "--verbose")
            verbose = true;
        else {
            std::fprintf(stderr, "usage: devicesim [--config FILE] [--listen 127.0.0.1:PORT] [--verbose]\n");
            return 2;
        }
    }
    if (!verbose)
        av_log_set_level(AV_LOG_ERROR);  // the encoders report at start-up otherwise
    devicesim::SimConfig cfg;
    std::string error;
    if (!config.empty() && !devicesim::loadConfigFile(config, uint32_t(std::time(nullptr)), &cfg, &error)) {
        std::fprintf(stderr, "devicesim: %s\n", error.c_str());
        return 1;
    }
    auto sim = devicesim::Simulator::start(cfg, listen, &error, verbose);
    if (!sim) {
        std::fprintf(stderr, "devicesim: %s\n", error.c_str());
        return 1;
    }
    std::signal(SIGINT, onSignal);
    std::signal(SIGTERM, onSignal);
    std::printf("devicesim listening on %s\n%u\n", sim->address().c_str(), unsigned(sim->port()));
    std::fflush(stdout);
    while (!g_stop)
        ::usleep(50000);
    return 0;
}
