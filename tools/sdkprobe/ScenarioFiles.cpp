// File search on a device and the device search on the network.
#include "EnterKey.h"
#include "Scenarios.h"

#include <cstdio>
#include <cstring>

namespace sdkprobe {

void test_find_file(lynk_handle_t h)
{
    const int condition[14] = {0, 0, 2017, 7, 24, 11, 30, 30, 2017, 7, 24, 11, 0, 30};
    lynk_find_t find = lynk_find_file(h, condition, 5);
    if (!find)
        return;
    static_assert(sizeof(lynk_file_info_t) == 56, "the file record is 56 bytes");
    lynk_file_info_t info{};
    while (lynk_find_next_file(find, &info, 5) != -1) {
        int32_t size = 0;
        std::memcpy(&size, reinterpret_cast<const char*>(&info) + 48, sizeof size);
        std::printf("file_size(%d)\n", size);
    }
    lynk_find_stop(find, 5);
}

void test_search_device()
{
    lynk_search_device_start(nullptr);
    waitForEnter();
    lynk_search_device_stop();
}

}  // namespace sdkprobe
