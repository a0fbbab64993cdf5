// Channel, playback and device commands (task thread). Every handler checks for a
// connector: after a release the connected byte may outlive it.
#include "Network/connection/VXConnect.h"

#include "Network/connection/ConnectStatus.h"
#include "Network/connection/ConnectionMedia.h"
#include "Network/connection/MediaBuffer.h"
#include "Network/wire/RecordSearchBlock.h"
#include "Network/connectors/VXP2PManager.h"

#include <chrono>
#include <cstdio>
#include <cstring>
#include <thread>

namespace {
// Carries out the queued commands of one connection by calling the connector in mP2p, and keeps
// the connection's own state in step with the answers. The mode, the playback handle, the
// video-open flag, the media buffer and the decode gate are shared with the decode pass, so their
// order matters: a stream that ends has the gate closed before the buffer is emptied, and one that
// starts has the buffer emptied before the gate opens. Checks that fail before the connector is
// asked give -1, a playback or download the connector refuses gives -2, and most other results are
// the connector's own.
constexpr int kRecordTypeMask = 15;
void SleepMs(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }
}  // namespace

int VXConnect::DoOpenChannel(ConnectCommand* command, int open)
{
    if (!command) {
        return -1;
    }
    SetFrameRendered(1);
    mOpening.fetch_add(1);
    if (!open) {
        PauseDecode();
        mVideoOpen.store(0);
        if (mDecoder) {
            std::printf("-----isVideoDecoderActive aaaaaaaaaaaaaaaaaaaaaa----\n");
            mDecoder->MarkVideoDecoderInactive();
        }
        MB_Reset(mBuffer);
    } else {
        mRecvIFrame.store(0);
        mVideoOpen.store(1);
        MB_Reset(mBuffer);
        ResumeDecode();
    }
    // Kept for later as well as for this call: DoStopStreams has no command to read and closes a
    // live channel with these two stored numbers.
    mChannelNo.store(command->channelNo);
    mStreamNo.store(command->stream);
    std::printf("VXConnect::DoOpenChannel mChannelNo=%d;mStreamNo=%d \n", command->channelNo, command->stream);
    mLensDataState.store(0);
    std::printf("VXConnect::DoOpenChannel ID:%s IP:%s  channelNo:%d  bOpen=%d mStreamNo=%d \n", mDeviceID, mIP,
                command->channelNo, open, command->stream);
    int result = -1;
    if (!mP2p) {
        std::printf("VXConnect::DoOpenChannel  is NULL \n");
    } else {
        result = mP2p->openChannel(command->channelNo, command->stream, open, this);
    }
    // The mode follows the connector's answer. A 0 makes it live or idle, and a live start also
    // forgets the last playback timestamp. Any other result, including the -1 kept when there is
    // no connector, leaves the mode as it was.
    if (result == 0) {
        if (!open) {
            mMode.store(CONNECT_MODE_IDLE);
        } else {
            mLastPlaybackTimestamp.store(0);
            mMode.store(CONNECT_MODE_LIVE);
            mVideoOpen.store(1);
        }
    }
    NotifyStatus(open ? NET_STATUS_CHANNELOPENED : NET_STATUS_CHANNELCLOSED, 0);
    return result;
}

int VXConnect::DoStartPlayback(ConnectCommand& command)
{
    std::printf("VXConnect::DoStartPlayback...\n");
    mChannelNo.store(command.channelNo);
    // Tested before the running playback is touched, so a start that fails here leaves that
    // playback going.
    if (!mConnected.load() || !mP2p) {
        return -1;
    }
    // One handle is kept per connection, so the old playback has to be stopped before its handle
    // is overwritten; afterwards nothing here could name it to the connector.
    if (mPlaybackHandle.load()) {
        mP2p->playBackStop(mPlaybackHandle.load());
        mPlaybackHandle.store(0);
        PauseDecode();
        std::printf("VXConnect:playBackStop\n");
        SleepMs(50);
    }
    MB_Reset(mBuffer);
    mRecvIFrame.store(0);
    std::printf("VXConnect::DoStartPlayback2...\n");
    // The connector takes a list of one-byte channel numbers, here a list of one. Numbers from 0
    // to 255 pass unchanged, while 256 would become 0.
    uint8_t channel = uint8_t(command.channelNo);
    intptr_t play = mP2p->playBackStart(&channel, 1, command.startTime, command.endTime, kRecordTypeMask,
                                        &VXConnect::OnRecvPlaybackFrame, this);
    std::printf("VXConnect::DoStartPlayback  StartTime = %d; mChannelNo:%d", command.startTime, command.channelNo);
    // Connectors give their own negative codes where a handle was expected.
    if (play <= 0) {
        return -2;
    }
    mPlaybackHandle.store(play);
    mMode.store(CONNECT_MODE_PLAYBACK);
    // The frame callback was handed over with the start and may run before the mode is set.
    // Emptying the buffer again drops what came in until now, before the gate opens.
    MB_Reset(mBuffer);
    mVideoOpen.store(1);
    mRecvIFrame.store(0);
    ResumeDecode();
    return 0;
}

int VXConnect::DoStopPlayback(ConnectCommand&)
{
    // With no playback running the stop counts as done: it returns 0 and reports no second close
    // to the owner.
    if (!mPlaybackHandle.load()) {
        return 0;
    }
    std::printf("VXConnect:DoStopPlayback playBackStop1 \n");
    std::printf("VXConnect:DoStopPlayback playBackStop2 \n");
    // The connector may already be gone. The local state is still cleared and the close still
    // reported, so the owner is not left with a playback that looks open.
    if (mP2p) {
        mP2p->playBackStop(mPlaybackHandle.load());
    }
    mMode.store(CONNECT_MODE_IDLE);
    mPlaybackHandle.store(0);
    mPausedByUser.store(0);
    PauseDecode();
    if (mDecoder) {
        mDecoder->ResetVideoInfo();
    }
    MB_Reset(mBuffer);
    mVideoOpen.store(0);
    NotifyStatus(NET_STATUS_CHANNELCLOSED, 0);
    return 0;
}

// Gives the connector's own result, or -1 without a handle or a connector. Like the pause below,
// it leaves mode, buffer and decode gate alone.
int VXConnect::DoContinuePlayback()
{
    return mPlaybackHandle.load() && mP2p ? mP2p->playBackContinue(mPlaybackHandle.load()) : -1;
}

int VXConnect::DoPausePlayback()
{
    return mPlaybackHandle.load() && mP2p ? mP2p->playBackPause(mPlaybackHandle.load()) : -1;
}

int VXConnect::DoStartDownloadPlayback(ConnectCommand& command)
{
    // Unlike DoStartPlayback, this ends a running playback before the connection is checked, so it
    // is gone even when the download then fails with -1.
    if (mPlaybackHandle.load()) {
        if (mP2p) mP2p->playBackStop(mPlaybackHandle.load());
        mMode.store(CONNECT_MODE_IDLE);
        mPlaybackHandle.store(0);
        PauseDecode();
        if (mDecoder) mDecoder->ResetVideoInfo();
        MB_Reset(mBuffer);
    }
    mChannelNo.store(command.channelNo);
    mPausedByUser.store(0);
    mLastPlaybackTimestamp.store(1);  // no frame of this download decoded yet
    if (!mConnected.load() || !mP2p) {
        return -1;
    }
    {
        // Decided with the mode under the record lock: a name refused meanwhile either
        // finds this download under way, and stops it, or keeps it from starting.
        std::lock_guard<std::mutex> lock(mDecodeState.recordMutex);
        // A refusal counts for one download. With DOWNLOAD_NEXT_REFUSED set, this start returns -1
        // and clears it, and the start after that goes ahead unless another name is refused in
        // between.
        const bool refused = mDecodeState.downloadRefusal == DOWNLOAD_NEXT_REFUSED;
        mDecodeState.downloadRefusal = DOWNLOAD_NOT_REFUSED;
        // RefuseDownloadFile tells a running download from a finished one by this flag. Left at 1
        // from the last download, it would make a name refused during this one count against the
        // next, and this one would run on without a file.
        mDecodeState.downloadEnded = 0;
        if (refused) {
            std::printf("VXConnect: download not started, its file name was refused\n");
            return -1;
        }
        mMode.store(NET_PLAY_LOADDOWN);
    }
    std::printf("vx_p2p_rec_PlaybackStart, NET_PLAY_LOADDOWN StartTime:%d ,Time = %d \n", command.startTime,
                command.endTime);
    uint8_t channel = uint8_t(command.channelNo);
    intptr_t play = mP2p->playBackStart2(&channel, 1, command.startTime, command.endTime, kRecordTypeMask,
                                         &VXConnect::OnRecvPlaybackFrame, this);
    if (play <= 0) {
        return -2;
    }
    mPlaybackHandle.store(play);
    std::printf("vx_p2p_rec_PlaybackStart, NET_PLAY_LOADDOWN OK\n");
    NotifyStatus(NET_STATUS_CONNECTED, 0);
    MB_Reset(mBuffer);
    mVideoOpen.store(1);
    mRecvIFrame.store(0);
    ResumeDecode();
    return 0;
}

int VXConnect::DoStopDownloadPlayback(ConnectCommand&)
{
    mMode.store(CONNECT_MODE_IDLE);
    PauseDecode();
    {
        // The idle mode and the closed gate keep the next pass from starting; this waits
        // for the one under way, so nothing of the download is reported after the
        // failure below.
        std::lock_guard<std::mutex> pass(mPassMutex);
    }
    // The handle can still be 0 here, when the download never got one. The clean-up and the
    // refusal check below run all the same.
    if (mPlaybackHandle.load() && mP2p) {
        mP2p->playBackStop(mPlaybackHandle.load());
    }
    mPlaybackHandle.store(0);
    if (mDecoder) mDecoder->ResetVideoInfo();
    MB_Reset(mBuffer);
    bool refused = false;
    {
        std::lock_guard<std::mutex> lock(mDecodeState.recordMutex);
        // Read and cleared under the lock, so one refusal is reported once. DOWNLOAD_NEXT_REFUSED
        // is left for the next start to consume. The report waits until the lock is released: an
        // owner that answered it with StartRecord would lock the same non-recursive mutex again.
        refused = mDecodeState.downloadRefusal == DOWNLOAD_THIS_REFUSED;
        if (refused) {
            mDecodeState.downloadRefusal = DOWNLOAD_NOT_REFUSED;
        }
    }
    if (refused) {
        // Stopped because its file was refused: the page learns the download ended
        // without what it asked for, as for one that did not start.
        NotifyStatus(NET_STATUS_DOWNLOADFAILED, -1);
    }
    return 0;
}

void VXConnect::DoStopStreams(bool closeLink)
{
    // The exchange shows the decode pass an idle mode at once and keeps the old one, which is
    // needed below to know whether a live channel has to be closed.
    const int mode = mMode.exchange(CONNECT_MODE_IDLE);
    PauseDecode();
    mVideoOpen.store(0);
    {
        // The closed gate and the idle mode keep the next pass from starting; this waits
        // for the one under way, whose pictures and times are reported before we go on.
        std::lock_guard<std::mutex> pass(mPassMutex);
    }
    const intptr_t play = mPlaybackHandle.exchange(0);
    // Closing the connector takes the place of the separate stop calls. When the link is kept,
    // each stream is ended by itself: live on channel 2, stream 1 becomes openChannel(2, 1, 0,
    // this), where the 0 asks for a close.
    if (closeLink) {
        CloseConnector();
    } else if (mP2p) {
        if (play) {
            mP2p->playBackStop(play);
        }
        if (mode == CONNECT_MODE_LIVE) {
            mP2p->openChannel(mChannelNo.load(), mStreamNo.load(), 0, this);
        }
    }
    std::printf("VXConnect::DoStopStreams mode=%d playback=%d link %s\n", mode, play ? 1 : 0,
                closeLink ? "closed" : "kept");
    mPausedByUser.store(0);
    mPlayState.store(PLAY_STATE_NONE);
    mOpening.fetch_add(1);
    if (mDecoder) {
        mDecoder->MarkVideoDecoderInactive();
        mDecoder->ResetVideoInfo();
    }
    MB_Reset(mBuffer);
    mRecvIFrame.store(0);
}

// Runs the whole search before it returns, calling the owner once for each record on this thread.
// The early -1 returns make no owner call, so the end mark comes only after a search that started.
int VXConnect::DoSearchRec(ConnectCommand& command)
{
    std::printf("VXConnect DoSearchRec mCurChannnel=%d", command.channelNo);
    if (!mP2p) {
        return -1;
    }
    uint8_t channel = uint8_t(command.channelNo);
    intptr_t task = mP2p->findFileTaskStart(&channel, 1, command.startTime, command.endTime, kRecordTypeMask);
    if (task == 0) {
        return -1;
    }
    std::printf("doSearchRec,chn:%d, count =%d  StartTime : %d--EndTime: %d \n ", command.channelNo,
                mP2p->findFileCount(task), command.startTime, command.endTime);
    auto slot = mCallback ? mCallback->OnRecordSearchData : nullptr;
    for (;;) {
        RecordSearchBlock* block = mP2p->findFileNext(task);
        if (!block || block->count == 0) {
            break;
        }
        // The count is the connector's; never read past the block.
        uint32_t count = block->count > uint32_t(kRecordSearchBlockRecords) ? kRecordSearchBlockRecords : block->count;
        for (uint32_t i = 0; i < count; ++i) {
            const RecordSearchEntry& r = block->records[i];
            if (slot) {
                // The casts through uint8_t keep the two byte fields from turning negative: 0x80
                // reaches the owner as 128, not -128. The 0 before the user value says that this
                // is a record and not the end mark.
                slot(this, int(r.channel), int(uint8_t(r.recordType)), int(r.beginTime), int(r.endTime),
                     int(uint8_t(r.extra)), 0, OwnerUser());
                std::printf("VXConnect doSearchRec recs->cnt:=%d,recs->records[i].begin_time:%d end_time = %d\n",
                            int(count), int(r.beginTime), int(r.endTime));
            }
        }
        std::printf("for exit\n");
    }
    std::printf("exit findfilenext \n");
    mP2p->findFileTaskClose(task);
    // The end mark has zeros for the record and a 1 in the last place before the user value. It is
    // sent after a search that found nothing too, so the owner can tell an empty result from one
    // still running.
    if (slot) {
        slot(this, 0, 0, 0, 0, 0, 1, OwnerUser());
    }
    return 0;
}

int VXConnect::DoPTZ(ConnectCommand& command)
{
    if (!mConnected.load() || !mP2p) {
        return -1;
    }
    // The payload has to hold two whole pointers, 16 bytes where a pointer has 8. A shorter or
    // absent one means a plain move with the fixed values 1 and 0.
    if (command.payload && command.payloadLength >= int(2 * sizeof(void*))) {
        // CtrlPTZWithCallback: its callback and user take the places of speed and extra.
        void* pair[2];
        // Copied rather than read through a cast, because bytes in a payload need not be aligned
        // for a pointer.
        std::memcpy(pair, command.payload, sizeof(pair));
        return mP2p->ptzCtrl(command.channelNo, command.subCommand, 1, reinterpret_cast<intptr_t>(pair[0]),
                             reinterpret_cast<intptr_t>(pair[1]));
    }
    return mP2p->ptzCtrl(command.channelNo, command.subCommand, 1, 1, 0);
}

// Sends the same call as a plain DoPTZ with 0 instead of 1 as the third argument, so the command
// must name the channel and subcommand of the move it ends.
int VXConnect::DoStopPTZ(ConnectCommand& command)
{
    if (!mConnected.load() || !mP2p) {
        return -1;
    }
    return mP2p->ptzCtrl(command.channelNo, command.subCommand, 0, 1, 0);
}

int VXConnect::DoSendData(ConnectCommand& command)
{
    if (!mConnected.load() || !mP2p) {
        return -1;
    }
    // The port only picks the log text; both cases create and send in the same way.
    const bool port10000 = mPort == 10000;
    std::printf(port10000 ? "VXConnect DoSendData 222\n" : "VXConnect DoSendData 111\n");
    intptr_t channel = mP2p->vconCreate("RemoteSetup");
    // Both 0 and -1 mean that no channel was made, so neither may be stored as the handle or sent
    // on.
    if (channel == 0 || channel == -1) {
        return -1;
    }
    mRemoteSetupHandle.store(channel);
    // The channel just made is the one to send on, whatever the port: the LynkClient
    // connector ignores the value and the hlnet connector needs it.
    return mP2p->vconSend(channel, reinterpret_cast<const char*>(command.payload), command.payloadLength);
}

int VXConnect::DoSearchDevice(ConnectCommand& command)
{
    if (mP2p) {
        mP2p->searchDevice(reinterpret_cast<SearchDeviceCallback>(command.callback), this);
    }
    return -1;
}

int VXConnect::DoPullAlarmMsg(ConnectCommand& command)
{
    if (!mConnected.load() || !mP2p) {
        return -1;
    }
    return mP2p->pullAlarmMsg(command.extra1, command.channelNo, command.extra3, command.extra4);
}

// The queued talk takes mP2pMutex like the direct operations, so that the connector's
// talk calls never run on two threads at once.
int VXConnect::DoCall(ConnectCommand& command)
{
    std::lock_guard<std::mutex> lock(mP2pMutex);
    if (!mConnected.load() || !mP2p) {
        return -1;
    }
    const int result = mP2p->vop2pCall(command.channelNo);
    // Set only once the connector has taken the call, and under the lock. Until then DoTalkSend
    // turns packets away with -1.
    if (result == 0) {
        mTalkActive.store(1);
    }
    return result;
}

int VXConnect::DoHangUp(ConnectCommand&)
{
    std::lock_guard<std::mutex> lock(mP2pMutex);
    // Cleared before the connection is checked, so the talk also ends on this side when the link
    // is already down and the connector cannot be told.
    mTalkActive.store(0);
    if (!mConnected.load() || !mP2p) {
        return -1;
    }
    return mP2p->vop2pHangup();
}

int VXConnect::DoTalkSend(ConnectCommand& command)
{
    std::lock_guard<std::mutex> lock(mP2pMutex);
    // The command carries only a pointer to the packet. The packet and its data must stay valid
    // until this handler has run, and nothing here frees them.
    const auto* packet = static_cast<const TalkPacket*>(command.extra5);
    if (!mConnected.load() || !mTalkActive.load() || !mP2p || !packet) {
        return -1;
    }
    return mP2p->vop2pTalkSend(packet->data, packet->length, packet->timestamp, packet->encoding, packet->sampleRate,
                               packet->bitsPerSample, packet->count, packet->value);
}

int VXConnect::DoReserved10(ConnectCommand&) { return -1; }
int VXConnect::DoReserved11(ConnectCommand&) { return -1; }
