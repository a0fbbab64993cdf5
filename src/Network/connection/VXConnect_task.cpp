// The task thread: one queued command per pass, against the connector.
#include "Network/connection/VXConnect.h"

#include "Network/connection/ConnectStatus.h"
#include "Network/connectors/VXP2PManager.h"

#include <cstdio>
#include <cstring>
#include <mutex>
#include <thread>

extern LinkedList<VXConnect*> g_connect_list;
extern std::mutex g_connect_list_mutex;

void* VXConnect::TaskThreadMain(void* self)
{
    static_cast<VXConnect*>(self)->HandleTaskThread();
    return nullptr;
}

void VXConnect::HandleTaskThread()
{
    int remaining = 0;
    do {
        ConnectCommand command;
        command.cmdno = -1;
        {
            std::lock_guard<std::mutex> lock(mCommandMutex);
            if (mCommand.head) {
                ConnectCommand& queued = mCommand.head->value;
                command = queued;
                // The node's copy of the strings goes now; the local copy after the handler.
                explicit_bzero(queued.connectString, sizeof(queued.connectString));
                explicit_bzero(queued.verifyString, sizeof(queued.verifyString));
                mCommand.removeAt(0);
                mRunningCommand.store(command.cmdno);  // still "pending" to IsIdleAfterFailedConnect
            }
            remaining = mCommand.count();
            if (remaining > 0) {
                std::printf("HandleTaskThread  5555555 openchann...count=%d\n", remaining);
            }
        }
        if (command.cmdno >= 0) {
            if (command.cmdno == CMD_CONNECT) {
                std::printf("HandleTaskThread DoConnect...count=%d channelNo=%d\n", remaining, command.channelNo);
            } else if (command.cmdno == CMD_OPENCHANNEL) {
                std::printf("HandleTaskThread openchann...count=%d channelNo=%d\n", remaining, command.channelNo);
            } else if (command.cmdno == CMD_STARTPLAYBACK) {
                std::printf("CMD_STARTPLAYBACK &&&&&\n");
            }
            RunCommand(command);
            mRunningCommand.store(-1);
        }
        const bool talk = command.cmdno == CMD_TALKSEND;
        WipeConnectCommand(&command);
        if (!talk) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        // The queue is looked at again here: commands queued while this pass slept
        // must still run when the running word was cleared meanwhile.
    } while (mRunning.load() || QueuedCommandCount() > 0);
    // The link goes here, on this thread, not in the destructor: connections torn down
    // together then close their links side by side (a close may wait for its device).
    CloseConnector();
    mTaskDone.store(true);

    int index;
    {
        std::lock_guard<std::mutex> lock(g_connect_list_mutex);
        index = g_connect_list.indexOf(this);
    }
    std::printf("task thread exit.................................................%d\n", index);
}

int VXConnect::RunCommand(ConnectCommand& command)
{
    const bool connected = mConnected.load() != 0;
    auto sleepMs = [](int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); };
    int result = 0;
    switch (command.cmdno) {
    case CMD_CONNECT:
        return DoConnect(command);
    case CMD_RECONNECT:
        result = ReConnect();
        FinishReConnectAttempt(result);
        return result;
    case CMD_OPENCHANNEL:
        // An open the connection cannot make is reported: the page's window would wait
        // for its picture for ever.
        if (!connected) {
            NotifyStatus(NET_STATUS_OPENFAILED, -1);
            return 0;
        }
        result = DoOpenChannel(&command, 1);
        if (result != 0) {
            NotifyStatus(NET_STATUS_OPENFAILED, result);
            sleepMs(50);
        }
        return result;
    case CMD_CLOSECHANNEL:
        if (!connected) return 0;
        result = DoOpenChannel(&command, 0);
        sleepMs(300);
        return result;
    case CMD_PTZ:
        return connected ? DoPTZ(command) : 0;
    case CMD_STOPPTZ:
        return connected ? DoStopPTZ(command) : 0;
    case CMD_SEARCHREC:
        return connected ? DoSearchRec(command) : 0;
    case CMD_STARTPLAYBACK:
        result = connected ? DoStartPlayback(command) : -1;
        if (result != 0) {
            NotifyStatus(NET_STATUS_PLAYBACKFAILED, result);
        }
        return result;
    case CMD_STOPPLAYBACK:
        return connected ? DoStopPlayback(command) : 0;
    case CMD_DISCONNECT:
        if (connected) DoDisconnect(&command);
        return 0;
    case CMD_DISCONNECT_HANDLE:
        DoDisconnect(&command);  // needs only mHandle, which it tests itself
        return 0;
    case CMD_SENDDATA:
        return DoSendData(command);
    case CMD_CONTINUEPLAYBACK:
        result = DoContinuePlayback();
        if (result == 0) mPlayState.store(PLAY_STATE_PLAYING);
        if (result == 0 && command.subCommand == kPlaybackByUser) mPausedByUser.store(0);
        return result;
    case CMD_PAUSEPLAYBACK:
        if (!connected) return 0;
        result = DoPausePlayback();
        if (result == 0) mPlayState.store(PLAY_STATE_PAUSED);
        if (result == 0 && command.subCommand == kPlaybackByUser) mPausedByUser.store(1);
        return result;
    case CMD_DESTROYVCON:
        if (mP2p) {
            mP2p->vconDestroy(mRemoteSetupHandle.load());
        }
        mRemoteSetupHandle.store(0);
        return 0;
    case CMD_CALL:
        return DoCall(command);
    case CMD_HANGUP:
        return DoHangUp(command);
    case CMD_TALKSEND:
        return DoTalkSend(command);
    case CMD_SEARCHDEVICE:
        return connected ? DoSearchDevice(command) : 0;
    case CMD_PULLALARMMSG:
        return connected ? DoPullAlarmMsg(command) : 0;
    case CMD_STARTDOWNLOAD:
        result = connected ? DoStartDownloadPlayback(command) : -1;
        if (result != 0) {
            NotifyStatus(NET_STATUS_DOWNLOADFAILED, result);
        }
        return result;
    case CMD_STOPDOWNLOAD:
        return connected ? DoStopDownloadPlayback(command) : 0;
    case CMD_RELEASEP2P:
        DoReleaseP2P(command);
        return 0;
    default:
        return 0;  // 10, 11 and unknown numbers do nothing
    }
}

void VXConnect::RemoveQueuedBeforeConnect()
{
    // What the page asked of the link being closed goes with it; a connect queued
    // behind the close starts the next link, and what was asked after that connect
    // (a channel to open, a playback) is for the next link too.
    std::lock_guard<std::mutex> lock(mCommandMutex);
    while (mCommand.head && mCommand.head->value.cmdno != CMD_CONNECT) {
        WipeConnectCommand(&mCommand.head->value);
        mCommand.removeAt(0);
    }
}
