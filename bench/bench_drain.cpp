// Cost of draining the draw-command queue with 64 windows' video-frame records in flight.
#include "engine/GLES_V2_DrawQueue.h"

#include <chrono>
#include <cstdio>

int main()
{
    GLES_V2_Context context;
    context.mLockReady = true;
    constexpr int kRounds = 20000;
    double totalNs = 0;
    for (int round = 0; round < kRounds; ++round) {
        for (int w = 0; w < kWallWindowCount; ++w) {
            GLES_V2_AppendDrawCommand(&context, context.mDrawQueue.ClaimFrameSlot(w));
        }
        GLES_V2_AppendDrawCommand(&context, NewGlesCommand(GLES_COMMAND_DRAWREQUEST, 0));
        const auto start = std::chrono::steady_clock::now();
        // Only the frame records run here: the draw request is consumed by a runner that
        // does not render, so the figure is the queue's own cost.
        GLES_V2_ProcessDrawQueueWith(
            &context,
            [](GLES_V2_Context* c, GlesCommand* r, void*) {
                if (r->command == GLES_COMMAND_VIDEOFRAME) {
                    GLES_V2_RunDrawCommand(c, r, nullptr);
                }
            },
            nullptr);
        totalNs += std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - start).count();
    }
    const double perRecord = totalNs / (kRounds * (kWallWindowCount + 1.0));
    printf("drain: %.1f ns per record, %.2f us per drain of 64 frame records + 1 draw request\n", perRecord,
           totalNs / kRounds / 1000.0);
    return 0;
}
