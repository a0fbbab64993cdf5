// File search on a device and the device search on the network.
#include "EnterKey.h"
#include "Scenarios.h"

#include <cstdio>
#include <cstring>

namespace sdkprobe {

bool test_find_file(lynk_handle_t h)
{
    const int condition[14] = {0, 0, 2017, 7, 24, 11, 30, 30, 2017, 7, 24, 11, 0, 30};
    lynk_find_t find = lynk_find_file(h, condition, 5);
    if (!find) {
        std::printf("test_find_file: lynk_find_file failed\n");
        return false;
    }
    static_assert(sizeof(lynk_file_info_t) == 56, "the file record is 56 bytes");
    lynk_file_info_t info{};
    int files = 0;
    while (lynk_find_next_file(find, &info, 5) != -1) {
        int32_t size = 0;
        std::memcpy(&size, reinterpret_cast<const char*>(&info) + 48, sizeof size);
        std::printf("file_size(%d)\n", size);
        ++files;
    }
    lynk_find_stop(find, 5);
    // The condition is fixed: a device without a recording on channel 0 on that day
    // finds none, which is an answer, not a failure.
    std::printf("test_find_file: %d file%s found (the scenario's fixed condition: channel 0, 2017-07-24 "
                "11:30:30 to 11:00:30 UTC)\n",
                files, files == 1 ? "" : "s");
    return true;
}

void test_search_device()
{
    lynk_search_device_start(nullptr);
    waitForEnter();
    lynk_search_device_stop();
}

}  // namespace sdkprobe
