/*
 * Turns the instance's connection requests into calls on the manager's ConnectManager2 table or
 * into GlesCommand records for the connect thread. Opening a stream, starting playback and
 * disconnecting are queued, and GLES_V2_RunConnectCommand carries them out later under the table
 * lock; closing a video, stopping playback, searching, recording and pan-tilt-zoom go to the table
 * at once. The newest context is kept in step here: opening or playing marks the window in
 * mHasVideo, while closing, stopping or releasing everything clears the mark and resets the
 * window. A window number from outside has passed IsWallWindow before it indexes mHasVideo or
 * mWindows.
 */
#include "engine/GLES_V2_Connections.h"

#include "Network/tables/ConnectManager2.h"
#include "Network/connection/VXConnect.h"
#include "engine/GLES_V2_ConnectionLimit.h"
#include "engine/GLES_V2_ConnectorManager.h"
#include "engine/GLES_V2_Context.h"
#include "engine/GLES_V2_DrawQueue.h"
#include "engine/GLES_V2_Windows.h"
#include "engine/SplitLayout.h"
#include "media/VX_OpenAL.h"
#include "render/window/ParametricManagerV2.h"

#include <cstdio>
#include <cstring>

namespace {

ConnectManager2* TableOf(GLES_V2_ConnectorManager* manager)
{
    return manager ? manager->mTable : nullptr;
}

// True when the table holds the connection (ids from elsewhere are ignored).
bool Holds(GLES_V2_ConnectorManager* manager, uint32_t conn)
{
    ConnectManager2* table = TableOf(manager);
    return table && table->Find(conn) != nullptr;
}

// Fills a record for the commands that need only numbers and queues it. Ownership goes with it:
// GLES_V2_QueueConnectCommand disposes of it at once when there is no table, otherwise the connect
// thread does after running it, so the record must not be touched after the call.
void QueueWindowCommand(GLES_V2_ConnectorManager* manager, int command, int window, int channel, int stream,
                        uint32_t conn)
{
    GlesCommand* record = NewGlesCommand(command, window);
    record->channel = channel;
    record->StreamID = stream;
    record->conn = conn;
    GLES_V2_QueueConnectCommand(manager, record);
}

// Back to plain video without a picture: what closing or stopping a window's video does.
void ResetWindow(ParametricManagerV2* window)
{
    // A wall slot may have no window object; callers pass mWindows entries unchecked and rely on
    // this test.
    if (!window) {
        return;
    }
    window->StopAllAnimations();
    window->SwitchMode(SCRN_NORMAL, false);
    window->SetTexture(0, 0);
    window->SetOverlayVisible(false);
}

}  // namespace

// The limit is tested before the table creates anything: with 63 connections held one more is
// made, with 64 the answer is 0. Since 0 is the refusal, callers must not take it for a connection
// id.
uint32_t GLES_V2_CreateConnector(GLES_V2_ConnectorManager* manager)
{
    ConnectManager2* table = TableOf(manager);
    if (!table || table->Count() >= kMaxConnections) {
        return 0;
    }
    return table->CreateConnection();
}

void GLES_V2_DestroyConnector(GLES_V2_ConnectorManager* manager, uint32_t conn)
{
    ConnectManager2* table = TableOf(manager);
    if (!table || !conn) {
        return;
    }
    // Fetched before the destroy, because afterwards the id no longer leads to the object. From
    // then on the pointer only tells whose frames to drop; it must not be dereferenced.
    const void* connection = table->GetConnect(conn);
    // The connect thread holds this lock for a whole pass over its queue, so the connection cannot
    // vanish in the middle of a queued command that uses it.
    table->Lock();
    table->DestroyConnection(conn);  // its decode thread is joined: no new pictures
    table->Unlock();
    // Comes last on purpose: dropped any earlier, the decode thread could still add a picture
    // after the sweep.
    GLES_V2_DropFramesOf(GLES_V2_NewestContext(manager), connection);
}

void GLES_V2_ConnectDevice(GLES_V2_ConnectorManager* manager, uint32_t conn, const char* connectString,
                           const char* verifyString)
{
    if (!Holds(manager, conn)) {
        return;
    }
    printf("doconnect  GLES_V2_ConnectDevice 111 \n");
    // Waits until every record queued so far has run. The connect thread needs the table lock to
    // run them, so a caller holding that lock here would wait for ever.
    GLES_V2_FlushConnectQueue(manager);
    TableOf(manager)->Connect(connectString ? connectString : "", verifyString ? verifyString : "", conn);
    printf("doconnect  GLES_V2_ConnectDevice 2222 \n");
}

// Only queues the work. The connect thread hides the window's overlay and text, closes the
// channel, disconnects the link and ends the loading spin; with conn 0 it stops after the hiding.
void GLES_V2_DisconnectDevice(GLES_V2_ConnectorManager* manager, int channel, int stream, int window, uint32_t conn)
{
    if (TableOf(manager)) {
        QueueWindowCommand(manager, GLES_COMMAND_CLOSECHANNEL, window, channel, stream, conn);
    }
}

void GLES_V2_DisconnectAll(GLES_V2_ConnectorManager* manager)
{
    if (!TableOf(manager)) {
        return;
    }
    // Every window that shows a connection's video shows one of this manager's, all of
    // which are released: each goes back to its logo now, as "closevideo" does, and the
    // pictures still on their way are not uploaded.
    if (GLES_V2_Context* context = GLES_V2_NewestContext(manager)) {
        // Held for the loop only. It is released before the command is queued below, so the wall
        // lock is not held while queueing waits for the table lock.
        WallLock lock(context);
        for (int window = 0; window < kWallWindowCount; ++window) {
            if (context->mHasVideo[window]) {
                context->mHasVideo[window] = 0;
                ResetWindow(context->mWindows[window]);
            }
        }
    }
    // The zeros are placeholders, since the command walks the table's stored windows itself. Index
    // 0 still has one effect: if that window exists, the command ends by marking a full redraw.
    QueueWindowCommand(manager, GLES_COMMAND_DISCONNECTALL, 0, 0, 0, 0);
}

void GLES_V2_QueueConnect(GLES_V2_ConnectorManager* manager, const char* connectString, const char* verifyString,
                          int channel, int stream, int window)
{
    if (!TableOf(manager)) {
        return;
    }
    GlesCommand* record = NewGlesCommand(GLES_COMMAND_CONNECT, window);
    SetGlesCommandText(record, connectString);
    if (verifyString) {
        // The bound leaves the last byte of verify untouched, so longer text is cut off rather
        // than written past the field. The field is wiped when the record is freed.
        std::strncpy(record->verify, verifyString, sizeof record->verify - 1);
    }
    record->channel = channel;
    record->StreamID = stream;
    GLES_V2_QueueConnectCommand(manager, record);
}

void GLES_V2_QueueDisconnect(GLES_V2_ConnectorManager* manager, uint32_t conn)
{
    if (TableOf(manager)) {
        // Window -1 stands for no window: only the connection is disconnected, and no overlay,
        // text or loading spin is changed.
        QueueWindowCommand(manager, GLES_COMMAND_DISCONNECT, -1, 0, 0, conn);
    }
}

int GLES_V2_Nop(int value)
{
    return value;
}

bool GLES_V2_OpenVideoWindowAccepted(GLES_V2_ConnectorManager* manager, int window)
{
    GLES_V2_Context* context = GLES_V2_NewestContext(manager);
    if (!context || !IsWallWindow(window)) {
        return false;
    }
    // A layout the page has asked for is shown from the end of the next frame; a window
    // opened before that frame belongs to it. Judged by the old layout, a page that sets
    // sixteen windows and connects sixteen cameras at once lost those opened in between.
    const int split = GLES_V2_RequestedSplit(context);
    // A split outside the layout table counts as 0 cells, so only window 0 passes then. The
    // comparison includes the count itself: for a layout of 4 cells, windows 0 to 4 are accepted
    // and 5 is refused.
    const int cells = split >= 0 && split < kSplitLayoutCount ? g_splitLayouts[split].count : 0;
    return window <= cells;
}

void GLES_V2_OpenVideo(GLES_V2_ConnectorManager* manager, int channel, int stream, int window, uint32_t conn)
{
    // A handle the table does not hold would leave the window spinning for nothing.
    if (!Holds(manager, conn) || !GLES_V2_OpenVideoWindowAccepted(manager, window)) {
        return;
    }
    printf("GLES_V2_OpenVideo, conn:%u  \n", conn);
    QueueWindowCommand(manager, GLES_COMMAND_OPENSTREAM, window, channel, stream, conn);
    if (GLES_V2_Context* context = GLES_V2_NewestContext(manager)) {
        // The mark is set at once, while the channel is opened later by the connect thread. The
        // window check above has already proved the index to be in range.
        context->mHasVideo[window] = 1;
    }
}

void GLES_V2_ChangeStreamMode(GLES_V2_ConnectorManager* manager, int channel, int oldStream, int newStream, int window,
                              uint32_t conn)
{
    ConnectManager2* table = TableOf(manager);
    if (!table) {
        return;
    }
    // A connection never opened in a window has none to change: its stored window 0 would
    // open the new stream over whatever window 0 shows.
    const int stored = table->GetBoundWindow(conn);
    if (!IsWallWindow(stored)) {
        return;
    }
    // Only a connection for which IsOldP2P is nonzero has its old stream closed here first. For
    // the others this function just opens the new one.
    if (table->IsOldP2P(conn) != 0) {
        printf("old stream ChangeStreamMode, channel:%d, old:%d, index:%d \n", channel, oldStream, window);
        table->CloseChannel(oldStream, channel, conn);
    } else {
        printf("new stream ChangeStreamMode, channel:%d, old:%d, index:%d \n", channel, oldStream, window);
    }
    table->OpenChannel(newStream, channel, window, conn);
    if (GLES_V2_OpenVideoWindowAccepted(manager, window)) {
        // The channel was already opened directly above, even for a window the layout refuses. The
        // queued command is for accepted windows only: it resets the transform, starts the loading
        // spin and opens the channel again.
        QueueWindowCommand(manager, GLES_COMMAND_OPENSTREAM, window, channel, newStream, conn);
    }
}

void GLES_V2_CloseVideo(GLES_V2_ConnectorManager* manager, int channel, int stream, uint32_t conn)
{
    ConnectManager2* table = TableOf(manager);
    if (!table) {
        return;
    }
    // A connection never opened in a window closes nothing there: resetting its stored
    // window 0 would blank the camera another connection shows in it.
    const int window = table->GetBoundWindow(conn);
    if (!IsWallWindow(window)) {
        return;
    }
    table->CloseChannel(stream, channel, conn);
    if (GLES_V2_Context* context = GLES_V2_NewestContext(manager)) {
        context->mHasVideo[window] = 0;
        WallLock lock(context);
        ResetWindow(context->mWindows[window]);
    }
}

void GLES_V2_SearchRecord(GLES_V2_ConnectorManager* manager, int start, int end, int channel, uint32_t conn)
{
    if (ConnectManager2* table = TableOf(manager)) {
        table->SearchRec(start, end, channel, conn);
    }
}

void GLES_V2_StartPlayback(GLES_V2_ConnectorManager* manager, int start, int end, int channel, int window,
                           uint32_t conn)
{
    if (!Holds(manager, conn) || !IsWallWindow(window)) {
        return;
    }
    GlesCommand* record = NewGlesCommand(GLES_COMMAND_STARTPLAYBACK, window);
    record->channel = channel;
    // The record has no fields of its own for a time range: start travels in StreamID and end in
    // y, and the GLES_COMMAND_STARTPLAYBACK case reads them back from there. Change both sides
    // together.
    record->StreamID = start;
    record->y = end;
    record->conn = conn;
    GLES_V2_QueueConnectCommand(manager, record);
    if (GLES_V2_Context* context = GLES_V2_NewestContext(manager)) {
        context->mHasVideo[window] = 1;
        context->mDrawQueue.ResetFrameSlot(window);
    }
}

void GLES_V2_StopPlayback(GLES_V2_ConnectorManager* manager, int channel, int window, uint32_t conn)
{
    // A handle the table does not hold names no window: resetting one for it would blank
    // whatever that window shows.
    if (!Holds(manager, conn) || !IsWallWindow(window)) {
        return;
    }
    TableOf(manager)->StopPlayback(channel, conn);
    if (GLES_V2_Context* context = GLES_V2_NewestContext(manager)) {
        context->mHasVideo[window] = 0;
        ResetWindow(context->mWindows[window]);
    }
}

// The two unnamed numbers are ignored: decoding is paused for the whole connection, not for one
// channel or window.
void GLES_V2_PausePlayback(GLES_V2_ConnectorManager* manager, int, int, uint32_t conn)
{
    if (ConnectManager2* table = TableOf(manager)) {
        table->PauseDecode(conn);
    }
}

void GLES_V2_ContinuePlayback(GLES_V2_ConnectorManager* manager, uint32_t conn)
{
    if (ConnectManager2* table = TableOf(manager)) {
        table->ResumeDecode(conn);
    }
}

void GLES_V2_PausePlaybackChannel(GLES_V2_ConnectorManager* manager, int channel, uint32_t conn)
{
    if (ConnectManager2* table = TableOf(manager)) {
        table->PausePlayback(channel, conn);
    }
}

void GLES_V2_ContinuePlaybackChannel(GLES_V2_ConnectorManager* manager, int channel, uint32_t conn)
{
    if (ConnectManager2* table = TableOf(manager)) {
        table->ContinuePlayback(channel, conn);
    }
}

void GLES_V2_StartDownloadPlayback(GLES_V2_ConnectorManager* manager, int channel, uint32_t conn, int start, int end)
{
    if (ConnectManager2* table = TableOf(manager)) {
        table->DoDownloadStartPlayback(channel, conn, start, end);
    }
}

void GLES_V2_StopDownloadPlayback(GLES_V2_ConnectorManager* manager, int channel, uint32_t conn)
{
    if (ConnectManager2* table = TableOf(manager)) {
        table->StopDownloadPlayback(channel, conn);
    }
}

void GLES_V2_PauseDownloadPlayback(GLES_V2_ConnectorManager*, int, uint32_t) {}
void GLES_V2_ContinueDownloadPlayback(GLES_V2_ConnectorManager*, int, uint32_t) {}

void GLES_V2_CaptureImage(GLES_V2_ConnectorManager* manager, uint32_t conn, const char* fileName)
{
    if (ConnectManager2* table = TableOf(manager)) {
        table->CaptureImage(fileName, 1, conn);
    }
}

void GLES_V2_StartRecord(GLES_V2_ConnectorManager* manager, uint32_t conn, const char* fileName)
{
    if (ConnectManager2* table = TableOf(manager)) {
        table->StartRecord(fileName, conn);
    }
}

void GLES_V2_StopRecord(GLES_V2_ConnectorManager* manager, uint32_t conn)
{
    if (ConnectManager2* table = TableOf(manager)) {
        table->StopRecord(conn);
    }
}

void GLES_V2_StopRecord2(GLES_V2_ConnectorManager* manager, uint32_t conn)
{
    GLES_V2_StopRecord(manager, conn);
}

int GLES_V2_PTZControl(GLES_V2_ConnectorManager* manager, int channel, int type, int param1, int param2,
                       uint32_t conn)
{
    ConnectManager2* table = TableOf(manager);
    if (!table) {
        return -1;
    }
    // The id is not checked here, so the 0 returned below says only that a table existed and was
    // given the request, not that a device moved.
    table->CtrlPTZWithCallback(type, channel, param1, param2, conn);
    return 0;
}

int GLES_V2_PTZControl2(GLES_V2_ConnectorManager* manager, int channel, int type, uint32_t conn)
{
    ConnectManager2* table = TableOf(manager);
    if (!table) {
        return -1;
    }
    table->CtrlPTZ(type, channel, conn);
    return 0;
}

int GLES_V2_StopPTZ(GLES_V2_ConnectorManager* manager, int channel, uint32_t conn)
{
    ConnectManager2* table = TableOf(manager);
    if (!table) {
        return -1;
    }
    table->StopPTZ(channel, conn);
    return 0;
}

void GLES_V2_SendData(GLES_V2_ConnectorManager* manager, const char* data, int length, uint32_t conn)
{
    // The connection is looked up first, so data for an id without a connection is dropped
    // silently.
    if (ConnectManager2* table = TableOf(manager); table && table->GetConnect(conn)) {
        table->SendData(data, length, conn);
    }
}

void GLES_V2_UpdateCircleCenter(GLES_V2_ConnectorManager* manager, int radius, int centerX, int centerY,
                                uint32_t conn)
{
    if (ConnectManager2* table = TableOf(manager)) {
        // The connect thread keeps this lock during a pass over its queue, so the call may wait
        // for that pass to end.
        table->Lock();
        table->UpdateCircleCenter(radius, centerX, centerY, conn);
        table->Unlock();
    }
}

void GLES_V2_PlayAudio(const int16_t* samples, int bytes)
{
    // The pointer is loaded once into a local, so the null test and both calls see the same player
    // even if the global changes in between.
    if (VX_OpenAL* player = g_audioPlayer.load()) {
        player->openAudio(samples, bytes, 8000);
        player->mPlaying.store(1);
    }
}

void GLES_V2_StopAudio()
{
    printf("GLES_V2_StopAudio .\n");
    VX_OpenAL* player = g_audioPlayer.load();
    // The flag set by GLES_V2_PlayAudio guards the clearing: a second stop in a row finds 0 and
    // leaves the player alone.
    if (player && player->mPlaying.load()) {
        player->Clear();
        player->mPlaying.store(0);
    }
}
