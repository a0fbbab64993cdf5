// The TUTK page commands: the LAN search and the channel-number query, and the online
// callback through which the query's results reach the page.
#include "plugin/DemoInstance.h"

#include "IOTCAPIs.h"
#include "plugin/CommandArgs.h"
#include "plugin/EventText.h"
#include "plugin/TutkRecords.h"
#include "tutk/tutksdk.h"

#include <atomic>
#include <chrono>
#include <cstring>
#include <cstdio>
#include <mutex>
#include <thread>
#include <vector>

static_assert(sizeof(st_SearchDeviceInfo) == kTutkSearchRecordSize, "the library's record layout");

namespace {

// The instance that posts every online-check result; null until the first query.
std::atomic<DemoInstance*> g_tutkInstance{nullptr};
// Held while a result is posted through g_tutkInstance and while an instance detaches,
// so no result reaches an instance that is being destroyed.
std::mutex g_tutkInstanceMutex;

constexpr int kMaxSearchResults = 100;
constexpr int kSearchWaitMs = 3000;

}  // namespace

void DemoInstance::CmdSearchDevice(const pp::VarDictionary& message)
{
    printf("SearchDevice SearchDevice 0000000000000000000000\n");
    // Read as the page sends them; neither changes the search.
    (void)SelectedWhenNegative(-1);
    (void)CommandArgs::Byte(message, "type");
    tutk_search_device();
}

void DemoInstance::tutk_search_device()
{
    printf("tutk_search_device\n");
    std::vector<st_SearchDeviceInfo> results(kMaxSearchResults);
    std::memset(results.data(), 0, results.size() * sizeof(st_SearchDeviceInfo));
    IOTC_Initialize2(0);
    IOTC_Search_Device_Start(5000, 5000);
    // The main thread waits for the answers: messages, input and drawing wait with it.
    std::this_thread::sleep_for(std::chrono::milliseconds(kSearchWaitMs));
    int n = IOTC_Search_Device_Result(results.data(), kMaxSearchResults, 0);
    if (n <= 0) {
        printf("search device fail ret : %d\n", n);
    } else {
        if (n > kMaxSearchResults) {
            n = kMaxSearchResults;  // never more than the array holds
        }
        for (int i = 0; i < n; ++i) {
            const TutkFoundDevice found =
                FoundDeviceFromRecord(reinterpret_cast<const unsigned char*>(&results[size_t(i)]));
            printf("deviece uid is %s\n", found.uid);
            printf("deviece ip is %s\n", found.ip);
            printf("deviece port is %d\n", int(found.port));
            printf("deviece DeviceName is %s\n", found.name);
            PostEvent(EventText::SearchDevice(found.uid, found.port, found.ip, found.name));
        }
    }
    IOTC_Search_Device_Stop();
}

void DemoInstance::CmdTutkGetChannelNumber(const pp::VarDictionary& message)
{
    const tutk_online_request request = OnlineRequestFromPage(
        CommandArgs::Text(message, "uid"), CommandArgs::Text(message, "user"), CommandArgs::Text(message, "pwd"));
    printf("&tutk_online\n");
    DemoInstance* none = nullptr;
    g_tutkInstance.compare_exchange_strong(none, this);
    if (tutk_get_channel_number(&request) < 0) {
        // No check runs, so no answer would come: the page hears that it failed.
        PostEvent(EventText::TutkGetChannelNumber(0, request.uid));
    }
}

void DemoInstance::OnTutkgetchannelnumber(const char* uid, int status, int channelTotal, int)
{
    const char* id = uid ? uid : "";
    printf("CkeckDeviceOnline uid suid=%s status=%d channel_total=%d\n", id, status, channelTotal);
    std::lock_guard<std::mutex> lock(g_tutkInstanceMutex);
    if (DemoInstance* instance = g_tutkInstance.load()) {
        instance->PostEvent(EventText::TutkGetChannelNumber(channelTotal, id));
    }
}

void DemoInstance::RegisterTutkCallback()
{
    tutk_set_online_callback(&DemoInstance::OnTutkgetchannelnumber);
    printf("&&&g_tutk_callback_online_login %p\n", reinterpret_cast<void*>(&DemoInstance::OnTutkgetchannelnumber));
}

void DemoInstance::DetachFromTutk()
{
    std::lock_guard<std::mutex> lock(g_tutkInstanceMutex);
    DemoInstance* self = this;
    g_tutkInstance.compare_exchange_strong(self, nullptr);
}
