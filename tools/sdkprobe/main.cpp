// sdkprobe: exercises the LynkClient SDK from the command line, one scenario against one
// device, or the endless batch test over an INI list of devices.
#include "BatchTest.h"
#include "EnterKey.h"
#include "ExitCodes.h"
#include "ProbeCallbacks.h"
#include "ProbeOptions.h"
#include "Scenarios.h"
#include "lynk_client.h"

#include <cstdio>

using namespace sdkprobe;

int main(int argc, char** argv)
{
    // Lines reach a pipe as they are printed, also those of the SDK's threads.
    std::setvbuf(stdout, nullptr, _IOLBF, 0);

    ProbeOptions options;
    std::string report;
    const ParseOutcome outcome = parseProbeOptions(argc, argv, &options, &report);
    std::fputs(report.c_str(), stdout);
    if (outcome == ParseOutcome::Help) {
        std::fputs(kUsageText, stdout);
        return kExitOk;
    }
    if (outcome == ParseOutcome::Refused)
        return kExitBadCommandLine;

    std::printf("Start lynk test.\n");
    std::printf("lynk version: %s\n", lynk_get_version());
    lynk_callback_t table;
    fillCallbackTable(&table);
    lynk_set_log(0, options.logPath.c_str());
    lynk_init(&table);
    int type = 0;
    if (options.connectTypeGiven && sdkConnectType(options.connectType, &type))
        lynk_set_connect_type(type);
    lynk_set_turn_server(options.turnServer.c_str());

    if (!options.iniPath.empty())
        return runBatchTest(options);

    int exitCode = kExitOk;
    if (options.scenario == 6)
        test_search_device();
    else
        exitCode = test_p2p(options.deviceId, options.ip, options.user, options.password, options.scenario,
                            options.channel);
    waitForEnter();
    lynk_exit();
    std::printf("end p2p test!!!\n");
    waitForEnter();
    return exitCode;
}
