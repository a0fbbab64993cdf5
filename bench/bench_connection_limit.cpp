// What a page that keeps connecting to a device that is not there costs: 300 failed
// connects, each handed a connection the way the instance does (a new one below the
// limit, a failed one again at it), with the memory and threads the process holds.
// Run by hand: build/bin/bench_connection_limit [connects]
#include "Network/connection/MediaBuffer.h"
#include "engine/GLES_V2_ConnectionLimit.h"
#include "engine/GLES_V2_Connections.h"
#include "engine/GLES_V2_ConnectorManager.h"
#include "plugin/ConnectionPick.h"
#include "support/ConnectionCosts.h"

#include <sys/resource.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace {

long ResidentKb()
{
    long pages = 0, resident = 0;
    if (FILE* f = std::fopen("/proc/self/statm", "r")) {
        if (std::fscanf(f, "%ld %ld", &pages, &resident) != 2) resident = 0;
        std::fclose(f);
    }
    return resident * (sysconf(_SC_PAGESIZE) / 1024);
}

double CpuSeconds()
{
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return double(u.ru_utime.tv_sec + u.ru_stime.tv_sec) + double(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

}  // namespace

int main(int argc, char** argv)
{
    const int connects = argc > 1 ? std::atoi(argv[1]) : 300;
    FailureCount failures;
    GLES_V2_ConnectorCallbacks callbacks;
    PrepareFailingConnects(&failures, &callbacks);
    const long rss0 = ResidentKb();
    const int threads0 = ProcessThreadCount();
    const double cpu0 = CpuSeconds();
    const auto wall0 = std::chrono::steady_clock::now();

    GLES_V2_ConnectorManager* manager = GLES_V2_CreateConnectorManager(nullptr, &callbacks);
    const ConnectionEngine engine = EngineConnections(manager);
    std::vector<ConnItem> items;
    int refused = 0;
    for (int i = 0; i < connects; ++i) {
        // As a page that retries: the next connect once the last one has failed (one
        // that is still cleaning up is not taken back: that connect is refused).
        const uint32_t conn = PickConnection(&items, engine).conn;
        if (!conn) {
            ++refused;
            continue;
        }
        GLES_V2_ConnectDevice(manager, conn, "NOSUCHDEVICE", "admin:pw");
        if (!failures.WaitFor(i + 1 - refused)) {
            std::printf("connect %d did not fail in time\n", i);
            return 1;
        }
    }
    const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - wall0).count();
    const double cpu = CpuSeconds() - cpu0;
    const long rss = ResidentKb();
    const int threads = ProcessThreadCount();
    std::printf("%d failed connects: %d connections held (limit %d), %d refused\n", connects,
                GLES_V2_ConnectorCount(manager), kMaxConnections, refused);
    std::printf("threads: %d before, %d after (+%d)\n", threads0, threads, threads - threads0);
    std::printf("resident memory: %ld kB before, %ld kB after (+%ld kB, %.1f kB a connection)\n", rss0, rss,
                rss - rss0, items.empty() ? 0.0 : double(rss - rss0) / double(items.size()));
    std::printf("ring buffers if every one were touched: %.0f MB\n",
                double(items.size()) * kConnectionBufferSize / (1024.0 * 1024.0));
    std::printf("time: %.2f s wall, %.2f s CPU\n", wall, cpu);
    GLES_V2_DestroyConnectorManager(manager);
    return 0;
}
