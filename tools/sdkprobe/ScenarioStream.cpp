// Live stream and recorded playback scenarios.
#include "EnterKey.h"
#include "ProbeClock.h"
#include "ProbeEvents.h"
#include "ProbeResults.h"
#include "Scenarios.h"

#include <cstdio>

namespace sdkprobe {

// Opens stream 0, switches the channel to stream 1 and closes that one, holding each state until
// Enter. The return value depends on the open alone.
bool test_live(lynk_handle_t h, int channel)
{
    const int opened = lynk_open_stream(h, channel, 0);
    std::printf("%s %d | open channel %d stream 0\n", "test_live", 257, channel);
    if (opened != 0)
        std::printf("test_live: lynk_open_stream(channel %d, stream 0) failed(%d): %s; does the device "
                    "have channel %d?\n",
                    channel, opened, lynkResultText(opened), channel);
    waitForEnter();
    lynk_change_stream(h, channel, 1);
    std::printf("%s %d | open channel %d stream 1\n", "test_live", 261, channel);
    waitForEnter();
    lynk_close_stream(h, channel, 1);
    std::printf("%s %d | close channel %d stream 1\n", "test_live", 265, channel);
    waitForEnter();
    return opened == 0;
}

// Searches the last day on kReplayChannels, then plays the first record of the first result
// through start, pause, continue and stop. It succeeds when waitForTick sees a recorded frame in
// time.
bool test_replay(lynk_handle_t h)
{
    uint8_t list[5];
    for (int i = 0; i < 5; ++i)
        list[i] = uint8_t(kReplayChannels[i]);
    // Read once so that both ends of the search window agree: with now at 1700000000 it starts
    // 86400 seconds earlier, at 1699913600.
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
    // Both early returns below come after the stop above, so neither leaves the search open.
    if (!find) {
        std::printf("test_replay: lynk_rec_find_file_start failed\n");
        return false;
    }
    if (!found) {
        std::printf("test_replay: no recording found in the last day on channels %d, %d, %d, %d, %d "
                    "(the channels this scenario searches; recordings on other channels are not "
                    "looked for)\n",
                    kReplayChannels[0], kReplayChannels[1], kReplayChannels[2], kReplayChannels[3],
                    kReplayChannels[4]);
        return false;  // nothing to play
    }
    // The array is reused for playback with a count of 1, so just its first entry matters from
    // here. The mask keeps the low byte: 0x159 would become 0x59.
    list[0] = uint8_t(record.channel & 0xFF);
    // Cleared before the start call; clearing it afterwards could wipe the tick of a frame that
    // had already arrived, and the wait would then time out.
    g_probeEvents.recFrameTick = 0;
    lynk_play_t play = lynk_rec_play_start(h, 1, list, uint64_t(record.begin_time), uint64_t(record.end_time),
                                           uint8_t(record.type));
    if (!play) {
        std::printf("test_replay: lynk_rec_play_start failed (channel %d)\n", int(list[0]));
        return false;
    }
    const bool played = waitForTick(g_probeEvents.recFrameTick, kAnswerWaitMs);
    // A missing frame does not end the scenario, so the play handle still reaches
    // lynk_rec_play_stop below.
    if (!played)
        std::printf("test_replay: no recorded frame within %lld ms (channel %d)\n", (long long)kAnswerWaitMs,
                    int(list[0]));
    waitForEnter();
    lynk_rec_play_pause(play);
    waitForEnter();
    lynk_rec_play_continue(play);
    waitForEnter();
    lynk_rec_play_stop(play);
    return played;
}

}  // namespace sdkprobe
