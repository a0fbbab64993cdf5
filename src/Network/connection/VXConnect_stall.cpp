// The decode thread's watch over a live stream that stops without the link going down.
#include "Network/connection/VXConnect.h"

#include "Network/connection/ConnectStatus.h"
#include "Network/connection/MediaBuffer.h"

#include <cstdio>

void VXConnect::WatchStall(int32_t now)
{
    const int mode = mMode.load();
    const uint32_t gate = mDecodeGateChanges.load();
    // A playback is watched while it plays: held by the page, paused to drain the
    // buffer, or past its end frame it has nothing to send.
    const bool playing = mode == CONNECT_MODE_PLAYBACK && mPlayState.load() == PLAY_STATE_PLAYING &&
                         !mPausedByUser.load() && mDecodeState.playbackEndedGate != gate + 1;
    const bool watching =
        mConnected.load() && mVideoOpen.load() && (mode == CONNECT_MODE_LIVE || playing) && !mLinkLost.load();
    if (mStallWatch.Step(watching, gate, MB_GetFrameCount(mBuffer), now)) {
        std::printf("VXConnect: no frames for %d ms on channel %d (%s), reported as a lost link\n", kStallLimitMs,
                    mChannelNo.load(), mode == CONNECT_MODE_LIVE ? "live" : "playback");
        NotifyStatus(NET_STATUS_LINKLOST, kStallReason);
    }
}
