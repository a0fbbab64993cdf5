#pragma once
// Recording fakes of the two connection libraries. The test program defines the C
// functions of lynk_client.h and hlnet.h itself (FakeLibraries.cpp), so the connectors
// linked into it call these instead of the stand-ins: every call appends one line to
// the log, and results come from the script.
#include "hlnet.h"
#include "lynk_client.h"

#include <condition_variable>
#include <mutex>
#include <string>
#include <vector>

struct FakeLibraryScript {
    int connectResult = 0;        // lynk_connect, lynk_connect2, vx_p2p_connect3/2
    int loginResult = 0;          // lynk_login, vx_p2p_login
    uint32_t recordCount = 0;     // count reported by the next find-next call
    bool blockConnect = false;    // lynk_connect to "BLOCK" waits until Release()
    intptr_t hlnetHandle = 0;     // what vx_p2p_create_p2phandle gives when not 0
};

class FakeLibraries {
public:
    static void Reset();
    static std::vector<std::string> Calls();
    static int Count(const std::string& prefix);  // calls whose line starts with prefix
    static FakeLibraryScript& Script();
    static const lynk_callback_t& LynkCallbacks();  // the table given to lynk_init
    // Blocking connect: waits until a connect is blocked, and lets it return.
    static bool WaitBlocked();
    static void Release();
    // Reports one device, as a library thread would, to the last vx_p2p_search_device.
    static void ReportSearchResult(const vx_search_result_t& result);
    // Answers every online check not answered yet, as the library's thread would.
    static void AnswerOnlineChecks(int result);
};
