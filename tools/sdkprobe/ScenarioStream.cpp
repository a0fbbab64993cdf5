// Live stream and recorded playback scenarios.
#include "EnterKey.h"
#include "ProbeClock.h"
#include "Scenarios.h"

#include <cstdio>

namespace sdkprobe {

void test_live(lynk_handle_t h, int channel)
{
    lynk_open_stream(h, channel, 0);
    std::printf("%s %d | open channel %d stream 0\n", "test_live", 257, channel);
    waitForEnter();
    lynk_change_stream(h, channel, 1);
    std::printf("%s %d | open channel %d stream 1\n", "test_live", 261, channel);
    waitForEnter();
    lynk_close_stream(h, channel, 1);
    std::printf("%s %d | close channel %d stream 1\n", "test_live", 265, channel);
    waitForEnter();
}

void test_replay(lynk_handle_t h)
{
    uint8_t list[5] = {0x7F, 0x01, 0x04, 0x06, 0x59};
    const uint64_t now = nowSeconds();
    lynk_search_t find = lynk_rec_find_file_start(h, 5, list, now - 86400, now, 15);
    const lynk_rec_list_t* result = find ? lynk_rec_find_file_next(find) : nullptr;
    // Copied before stop: the list belongs to the search.
    const bool found = result && result->count > 0;
    lynk_rec_record_t record{};
    if (found)
        record = result->records[0];
    if (find)
        lynk_rec_find_file_stop(find);
    if (!found) {
        std::printf("test_replay: no recording found in the last day\n");
        return;  // nothing to play
    }
    list[0] = uint8_t(record.channel & 0xFF);
    lynk_play_t play = lynk_rec_play_start(h, 1, list, uint64_t(record.begin_time), uint64_t(record.end_time),
                                           uint8_t(record.type));
    waitForEnter();
    lynk_rec_play_pause(play);
    waitForEnter();
    lynk_rec_play_continue(play);
    waitForEnter();
    lynk_rec_play_stop(play);
}

}  // namespace sdkprobe
