// The decode thread's watch over a live stream that stops without the link going down.
#include "Network/VXConnect.h"

#include "Network/ConnectStatus.h"
#include "Network/MediaBuffer.h"

#include <cstdio>

void VXConnect::WatchStall(int32_t now)
{
    const bool watching = mConnected.load() && mVideoOpen.load() && mMode.load() == CONNECT_MODE_LIVE &&
                          !mLinkLost.load();
    if (mStallWatch.Step(watching, mDecodeGateChanges.load(), MB_GetFrameCount(mBuffer), now)) {
        std::printf("VXConnect: no video for %d ms on channel %d, reported as a lost link\n", kStallLimitMs,
                    mChannelNo.load());
        NotifyStatus(NET_STATUS_LINKLOST, kStallReason);
    }
}
