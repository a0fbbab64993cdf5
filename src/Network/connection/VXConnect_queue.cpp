// The queued operations: each one turns into a ConnectCommand for the task thread.
#include "Network/connection/VXConnect.h"

#include "Network/connection/ConnectStatus.h"

#include <cstdio>
#include <cstring>

namespace {

// Copies a string into a fixed field; false (and the field left empty) when it does not fit.
bool CopyBounded(char* field, size_t capacity, const char* text)
{
    // strnlen stops at capacity, so a longer text is not scanned to its end. The terminator needs
    // a byte too: with a capacity of 64, 63 characters fit and 64 are refused.
    size_t length = strnlen(text, capacity);
    if (length >= capacity) {
        field[0] = '\0';
        return false;
    }
    std::memcpy(field, text, length + 1);
    return true;
}

}  // namespace

// Builds the command in mScratch and queues it for HandleTaskThread, which takes commands from the
// head, one per pass. False means a negative channel or a string that does not fit; true means
// only that the command is queued, not that it ran or succeeded.
bool VXConnect::PostCommand(int cmdno, const char* connectString, const char* verifyString, int start, int end,
                            int channel, int stream, int subCommand, const void* payload, int payloadLength,
                            int extra1, int extra3, int extra4, void* extra5, void* callback)
{
    if (channel < 0) {
        return false;
    }
    // mScratch is shared by every thread that posts, so the lock covers filling it as well as the
    // insert.
    std::lock_guard<std::mutex> lock(mCommandMutex);
    WipeConnectCommand(&mScratch);
    mScratch = ConnectCommand{};
    mScratch.cmdno = cmdno;
    // A null string counts as fitting and leaves its field as the fresh command has it.
    bool fits = (!connectString || CopyBounded(mScratch.connectString, sizeof(mScratch.connectString), connectString)) &&
                (!verifyString || CopyBounded(mScratch.verifyString, sizeof(mScratch.verifyString), verifyString));
    if (!fits) {
        // When only the verify string is too long, the connect string is already in the scratch
        // and has to go too.
        WipeConnectCommand(&mScratch);
        return false;
    }
    mScratch.startTime = start;
    mScratch.endTime = end;
    mScratch.channelNo = channel;
    mScratch.stream = stream;
    mScratch.subCommand = subCommand;
    mScratch.extra1 = extra1;
    mScratch.extra3 = extra3;
    mScratch.extra4 = extra4;
    // The payload is copied, so the caller's buffer may be reused once this returns. A null
    // pointer or a length of 0 or less queues the command without a payload.
    if (payloadLength > 0 && payload) {
        mScratch.payload = new uint8_t[size_t(payloadLength)];
        std::memcpy(mScratch.payload, payload, size_t(payloadLength));
        mScratch.payloadLength = payloadLength;
    }
    // Unlike the payload, extra5 and callback are kept as bare pointers: what they point to must
    // still exist when the command runs.
    if (extra5) {
        mScratch.extra5 = extra5;
    }
    if (callback) {
        mScratch.callback = callback;
    }
    if (cmdno == CMD_CONNECT) {
        std::printf("DoConnect :cmdno=%d,  cmd.channelNo=%d mCommand=%d\n", cmdno, channel, mCommand.count());
    }
    mCommand.insert(-1, mScratch);
    // The queue owns the payload now; the scratch keeps no copy of anything.
    mScratch.payload = nullptr;
    mScratch.payloadLength = 0;
    // The payload pointer is cleared before this wipe because the queued command now holds the
    // same pointer.
    WipeConnectCommand(&mScratch);
    return true;
}

// Leaves out the command being run, which was removed beforehand. HandleTaskThread keeps looping
// while this is above 0, even after mRunning is cleared.
int VXConnect::QueuedCommandCount()
{
    std::lock_guard<std::mutex> lock(mCommandMutex);
    return mCommand.count();
}

void VXConnect::ConnectChannel(const char* connectString, const char* verifyString, int channel)
{
    const char* address = connectString ? connectString : "";
    std::printf("VXConnect::ConnectChannel %s channel=%d\n", address, channel);
    if (channel < 0) {
        return;
    }
    // Negative channels have already returned, so false here can only mean a string that did not
    // fit. The failure is reported at once, on the caller's thread.
    if (!PostCommand(CMD_CONNECT, address, verifyString ? verifyString : "", 0, 0, channel)) {
        std::printf("VXConnect::ConnectChannel connection or verify string too long\n");
        mLastStatus.store(NET_STATUS_CONNECTFAIL);
        NotifyStatus(NET_STATUS_CONNECTFAIL, 0);
    }
}

void VXConnect::Connect(const char* connectString, const char* verifyString)
{
    // The disconnect is queued ahead of the new connect, so the old link is closed first.
    // RemoveQueuedBeforeConnect stops at the first CMD_CONNECT and so leaves the new one in the
    // queue.
    if (mConnected.load()) {
        Disconnect();
    }
    std::printf("VXConnect::Connect %s\n", connectString ? connectString : "");
    mChannelNo.store(1);
    ConnectChannel(connectString, verifyString, 1);
}

void VXConnect::OpenChannel(int channel, int stream)
{
    // Must come before mChannelNo is overwritten: the stop is meant for the channel that was
    // playing.
    if (mMode.load() == CONNECT_MODE_PLAYBACK) {
        StopPlayback(mChannelNo.load());
    }
    mChannelNo.store(channel);
    mStreamNo.store(stream);
    std::printf(" CMD_OPENCHANNEL:%d", channel);
    PostCommand(CMD_OPENCHANNEL, nullptr, nullptr, 0, 0, channel, stream);
}

void VXConnect::CloseChannel(int channel, int stream)
{
    // Cleared at once, not when the command runs, so WatchStall does not take the closing stream
    // for a lost link.
    mVideoOpen.store(0);
    PostCommand(CMD_CLOSECHANNEL, nullptr, nullptr, 0, 0, channel, stream);
}

void VXConnect::StartDownloadPlayback(int channel, int start, int end)
{
    PostCommand(CMD_STARTDOWNLOAD, nullptr, nullptr, start, end, channel);
}

void VXConnect::StopDownloadPlayback(int channel) { PostCommand(CMD_STOPDOWNLOAD, nullptr, nullptr, 0, 0, channel); }
void VXConnect::QueueCommand10() { PostCommand(CMD_RESERVED10); }
void VXConnect::QueueCommand11() { PostCommand(CMD_RESERVED11); }

void VXConnect::SendData(const char* buffer, int length)
{
    PostCommand(CMD_SENDDATA, nullptr, nullptr, 0, 0, mChannelNo.load(), 0, 0, buffer, length);
}

void VXConnect::SearchRec(int start, int end, int channel)
{
    PostCommand(CMD_SEARCHREC, nullptr, nullptr, start, end, channel);
}

void VXConnect::StartPlayback(int start, int end, int channel)
{
    if (!mConnected.load()) {
        NotifyStatus(NET_STATUS_PLAYBACKFAILED, -1);  // on the caller's thread
        return;
    }
    // The live channel's close is queued first and so runs before the playback starts.
    if (mMode.load() == CONNECT_MODE_LIVE) {
        std::printf("CMD_STARTPLAYBACK 1111\n");
        CloseChannel(mChannelNo.load(), 0);
    }
    mPlayState.store(PLAY_STATE_PLAYING);
    mPausedByUser.store(0);
    std::printf("CMD_STARTPLAYBACK 222222\n");
    PostCommand(CMD_STARTPLAYBACK, nullptr, nullptr, start, end, channel);
}

void VXConnect::StopPlayback(int channel) { PostCommand(CMD_STOPPLAYBACK, nullptr, nullptr, 0, 0, channel); }
void VXConnect::PausePlayback(int channel)
{
    // kPlaybackByUser makes RunCommand set mPausedByUser once the pause has succeeded. A pause
    // without it changes only mPlayState.
    PostCommand(CMD_PAUSEPLAYBACK, nullptr, nullptr, 0, 0, channel, 0, kPlaybackByUser);
}
void VXConnect::ContinuePlayback(int channel)
{
    PostCommand(CMD_CONTINUEPLAYBACK, nullptr, nullptr, 0, 0, channel, 0, kPlaybackByUser);
}

void VXConnect::CtrlPTZ(int action, int channel)
{
    std::printf("LYNKL CtrlPTZ, cmd:%d, channelNo:%d", action, channel);
    PostCommand(CMD_PTZ, nullptr, nullptr, 0, 0, channel, 0, action);
}

void VXConnect::StopPTZ(int channel)
{
    std::printf("LYNKL StopPTZ , channelNo:%d", channel);
    PostCommand(CMD_STOPPTZ, nullptr, nullptr, 0, 0, channel);
}

void VXConnect::CtrlPTZWithCallback(int action, int channel, void* callback, void* user)
{
    std::printf("LYNKL CtrlPTZ, cmd:%d, channelNo:%d", action, channel);
    // The two pointers travel as a payload of sizeof(pair) bytes, 16 with 8-byte pointers.
    // PostCommand copies them, so this local array may go out of scope.
    void* pair[2] = {callback, user};
    PostCommand(CMD_PTZ, nullptr, nullptr, 0, 0, channel, 0, action, pair, int(sizeof(pair)));
}

// RunCommand ignores this when the link is not connected; CMD_DISCONNECT_HANDLE is the one that
// runs regardless.
void VXConnect::Disconnect() { PostCommand(CMD_DISCONNECT); }
void VXConnect::ReleaseP2P() { PostCommand(CMD_RELEASEP2P); }

void VXConnect::DestroyVcon()
{
    std::printf("LYNKL DestroyVcon");
    PostCommand(CMD_DESTROYVCON);
}

void VXConnect::PullAlarmMsg(int a, int channel, int c, int d)
{
    PostCommand(CMD_PULLALARMMSG, nullptr, nullptr, 0, 0, channel, 0, 0, nullptr, 0, a, c, d);
}

void VXConnect::SearchDevice()
{
    std::printf("LYNKL SearchDevice");
    // The handler goes in the callback slot as a bare function pointer. RunCommand starts the
    // search only while connected.
    PostCommand(CMD_SEARCHDEVICE, nullptr, nullptr, 0, 0, 0, 0, 0, nullptr, 0, 0, 0, 0, nullptr,
                reinterpret_cast<void*>(&VXConnect::OnSearchDeviceNotify));
}
