// The old connection table's ConnectCallbacks adaptors: each turns a connection's owner
// callback (on the connection's threads) into the table's sink with the slot index.
#include "Network/ConnectManager.h"

#include "Network/MediaFrameHeader.h"
#include "Network/VXConnect.h"

// Each adaptor finds its slot through the user value, and the slot leads to the manager that holds
// the sinks. Nothing here takes a lock or a reference, so the slot and its manager must outlive
// every callback that may still be running. A sink that was not set is skipped.
struct ConnectManagerAdaptors {
    // The cast is unchecked: it holds only because MakeCallbacks stores a ConnectSlot pointer in
    // mUser.
    static ConnectSlot* Slot(void* user) { return static_cast<ConnectSlot*>(user); }
    static const ConnectManagerEvents& Events(ConnectSlot* s) { return s->manager->mEvents; }

    // Reports the frame's size and type but not its bytes, since the payload pointer is left
    // unnamed. One frame can lead to two sink calls, first the frame itself and then the
    // first-frame notice.
    static void OnVideoFrame(VXConnect* conn, const uint8_t*, int size, int frameType, void* user)
    {
        ConnectSlot* s = Slot(user);
        ConnectManager* m = s->manager;
        const bool sideData = frameType == MEDIA_FRAME_SIDE_DATA;
        // Side data is passed on only while the connection has a playback size override. Without
        // one it is dropped before any sink hears of it.
        if (sideData && !conn->GetPlaybackSizeOverride()) {
            return;
        }
        const int width = conn->GetVideoWidth();
        const int height = conn->GetVideoHeight();
        if (m->mEvents.mOnVideoFrame) {
            m->mEvents.mOnVideoFrame(s->index, conn, width, height, size, frameType, s->owner);
        }
        // The order of the tests matters. Side data is ruled out first, so it never sets busy.
        // exchange returns the old value: the first picture finds 0 and is reported, the next
        // finds 1 and is not, until something puts busy back to 0. The flag is set even when there
        // is no first-frame sink.
        if (!sideData && !s->busy.exchange(1) && m->mEvents.mOnFirstFrame) {
            m->mEvents.mOnFirstFrame(s->index, conn, width, height, s->owner);
        }
    }

    static void OnFrameTime(VXConnect*, char* text, int size, void* user, uint64_t timestamp)
    {
        ConnectSlot* s = Slot(user);
        if (Events(s).mOnFrameTime) Events(s).mOnFrameTime(s->index, text, size, timestamp, s->owner);
    }

    // Of the five plain numbers after the type, the one before last is not handed on.
    static void OnRecordSearchData(VXConnect*, int channel, int type, int begin, int end, int, int last, void* user)
    {
        ConnectSlot* s = Slot(user);
        if (Events(s).mOnRecordSearchData)
            Events(s).mOnRecordSearchData(s->index, channel, type, begin, end, last, s->owner);
    }

    static void OnStatus(VXConnect*, void* user, int status, int extra)
    {
        ConnectSlot* s = Slot(user);
        // The manager takes in the status before the sink is called, so an owner that asks the
        // table from its sink finds the change already handled.
        s->manager->OnSlotStatus(s, status);
        if (Events(s).mOnStatus) Events(s).mOnStatus(s->index, status, extra, s->owner);
    }

    static void OnPlaybackTime(VXConnect*, uint64_t value64, int value, void* user)
    {
        ConnectSlot* s = Slot(user);
        if (Events(s).mOnPlaybackTime) Events(s).mOnPlaybackTime(s->index, value64, value, s->owner);
    }

    static void OnRemoteSetupData(VXConnect*, const char* data, int length, void* user)
    {
        ConnectSlot* s = Slot(user);
        if (Events(s).mOnRemoteSetupData) Events(s).mOnRemoteSetupData(s->index, data, length, s->owner);
    }

    static void OnFileData(VXConnect*, const char* data, int length, void* user)
    {
        ConnectSlot* s = Slot(user);
        // File data goes to the manager itself rather than to a sink, so there is no sink to test
        // here.
        s->manager->ReceiveFileData(s, data, length);
    }

    static void OnAudioFrame(VXConnect*, const uint8_t* samples, int bytes, void* user)
    {
        ConnectSlot* s = Slot(user);
        // Only one slot is heard at a time. With mAudioSlot at 3, samples from slot 3 pass and
        // those from slot 2 are dropped here. The value is read anew for each frame, so a change
        // of slot takes effect with the next one.
        if (s->index == s->manager->mAudioSlot.load() && Events(s).mOnAudioFrame)
            Events(s).mOnAudioFrame(s->index, samples, bytes, s->owner);
    }

    static void OnCaptureDone(VXConnect*, uint8_t success, const char* fileName, void* user)
    {
        ConnectSlot* s = Slot(user);
        if (Events(s).mOnCaptureDone) Events(s).mOnCaptureDone(s->index, success, fileName, s->owner);
    }

    static void OnRecordEvent(VXConnect*, uint8_t flag, int value, void* user)
    {
        ConnectSlot* s = Slot(user);
        if (Events(s).mOnRecordEvent) Events(s).mOnRecordEvent(s->index, flag, value, s->owner);
    }

    static void OnTimeStamp(VXConnect*, uint64_t value, void* user)
    {
        ConnectSlot* s = Slot(user);
        if (Events(s).mOnTimeStamp) Events(s).mOnTimeStamp(s->index, value, s->owner);
    }

    static void OnChunkMessage(VXConnect*, P2PChunk* chunk, void* user)
    {
        ConnectSlot* s = Slot(user);
        if (Events(s).mOnChunkMessage) Events(s).mOnChunkMessage(s->index, chunk, s->owner);
    }

    static void OnEvent(VXConnect*, uint64_t value64, int value, void* user)
    {
        ConnectSlot* s = Slot(user);
        if (Events(s).mOnEvent) Events(s).mOnEvent(s->index, value64, value, s->owner);
    }

    static void OnOpenChannelResult(VXConnect*, int a, int b, int c, void* user)
    {
        ConnectSlot* s = Slot(user);
        if (Events(s).mOnOpenChannelResult) Events(s).mOnOpenChannelResult(s->index, a, b, c, s->owner);
    }

    static void OnLensDataFlag(VXConnect*, int flag, void* user)
    {
        ConnectSlot* s = Slot(user);
        if (Events(s).mOnLensData) Events(s).mOnLensData(s->index, flag, s->owner);
    }
};

// Returns a new table that this function keeps no pointer to, so releasing it is up to the caller.
// Each connection needs its own, because mUser ties the table to one slot.
ConnectCallbacks* ConnectManager::MakeCallbacks(ConnectSlot* slot)
{
    // The parentheses value-initialise the table: in a plain struct, a callback that is not
    // assigned below is null rather than indeterminate.
    auto* c = new ConnectCallbacks();
    c->mUser = slot;
    c->OnVideoFrame = &ConnectManagerAdaptors::OnVideoFrame;
    c->OnFrameTime = &ConnectManagerAdaptors::OnFrameTime;
    c->OnRecordSearchData = &ConnectManagerAdaptors::OnRecordSearchData;
    c->OnStatus = &ConnectManagerAdaptors::OnStatus;
    c->OnPlaybackTime = &ConnectManagerAdaptors::OnPlaybackTime;
    c->OnRemoteSetupData = &ConnectManagerAdaptors::OnRemoteSetupData;
    c->OnFileData = &ConnectManagerAdaptors::OnFileData;
    c->OnAudioFrame = &ConnectManagerAdaptors::OnAudioFrame;
    c->OnCaptureDone = &ConnectManagerAdaptors::OnCaptureDone;
    c->OnRecordEvent = &ConnectManagerAdaptors::OnRecordEvent;
    c->OnTimeStamp = &ConnectManagerAdaptors::OnTimeStamp;
    c->OnChunkMessage = &ConnectManagerAdaptors::OnChunkMessage;
    c->OnEvent = &ConnectManagerAdaptors::OnEvent;
    c->OnOpenChannelResult = &ConnectManagerAdaptors::OnOpenChannelResult;
    c->OnLensDataFlag = &ConnectManagerAdaptors::OnLensDataFlag;
    return c;
}
