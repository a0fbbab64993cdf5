// The page's commands for connections, playback, recording, device requests and audio.
#include "engine/GLES_V2_Connections.h"
#include "engine/GLES_V2_ConnectorManager.h"
#include "engine/GLES_V2_Context.h"
#include "engine/GLES_V2_DrawQueue.h"
#include "engine/GLES_V2_Windows.h"
#include "plugin/CommandArgs.h"
#include "plugin/DemoInstance.h"

#include <algorithm>
#include <cstdio>

using namespace CommandArgs;

// Carries out the page's requests on device connections: connecting, live video, playback,
// downloads, recording, camera control and audio. A typical command reads its fields, settles the
// window, checks that the connection is still held and then calls the engine through m_connMgr.
// doConnect supplies the handle that later commands name, and BindConnToWindow notes its window so
// that stop and disconnect can look it up. Releasing a connection marks its m_connList entry for
// reuse and erases its module record, which also drops a playback still waiting.
int DemoInstance::SelectedWhenNegative(int window)
{
    // Any negative index counts as "no choice" here, while connectvideo and openvideo pass
    // Selects::MinusOne instead.
    return WindowOrSelected(window, GLES_V2_GetSelected(m_mgn), Selects::AnyNegative);
}

void DemoInstance::CmdConnect(const pp::VarDictionary& m)
{
    printf("connect.ppapi....1111\n");
    // -1 records the connection without a window; openvideo or startplayback binds one later. The
    // returned handle can be dropped because doConnect has already posted it to the page in its
    // BeforeConnect event.
    doConnect(m, -1);
}

void DemoInstance::CmdConnectVideo(const pp::VarDictionary& m)
{
    const int window = WindowOrSelected(Int(m, "winindex"), GLES_V2_GetSelected(m_mgn), Selects::MinusOne);
    // A window still negative after the fallback is reported to the page through OnError; one that
    // is merely not on the wall is only logged.
    if (window < 0) {
        OnError("Invalid win index", 1);
        return;
    }
    if (!IsWallWindow(window)) {
        printf("command == connectvideo index:%d error \n", window);
        return;
    }
    // Comes after both window checks, so a refused window leaves no connection behind.
    const uint32_t conn = doConnect(m, window);
    const int channel = Int(m, "channel");
    const int stream = Int(m, "streamid");
    // 0 means doConnect had no connection to give, so there is nothing to bind or open.
    if (conn != 0) {
        printf("connect ok connect GLES_V2_OpenVideo\n");
        // doConnect was already given the window; binding also sets the record's usrdata to it,
        // before the stream is requested.
        BindConnToWindow(conn, window);
        GLES_V2_OpenVideo(m_connMgr, channel, stream, window, conn);
    } else {
        printf("connect error not GLES_V2_OpenVideo\n");
    }
}

void DemoInstance::CmdDisconnectVideo(const pp::VarDictionary& m)
{
    const int channel = Byte(m, "channel");
    const int stream = Byte(m, "stream");
    const uint32_t conn = static_cast<uint32_t>(Int(m, "conn"));
    const int window = SelectedWhenNegative(Int(m, "winindex"));
    if (!IsWallWindow(window)) {
        printf("command == disconnectvideo index:%d error \n", window);
        return;
    }
    if (!HoldsOrWarns(conn, "disconnectvideo")) {
        return;
    }
    // Unlike CmdDisconnect, this leaves the m_connList entry and the module record in place, and
    // it uses the window from the message, not the recorded one.
    GLES_V2_DisconnectDevice(m_connMgr, channel, stream, window, conn);
}

void DemoInstance::CmdOpenVideo(const pp::VarDictionary& m)
{
    const int channel = Byte(m, "channel");
    const int stream = Byte(m, "stream");
    const int window = WindowOrSelected(Int(m, "winindex"), GLES_V2_GetSelected(m_mgn), Selects::MinusOne);
    if (!IsWallWindow(window)) {
        printf("command == openvideo index:%d error \n", window);
        return;
    }
    // A negative handle wraps in the cast, -1 becoming 4294967295, so it is left to the held check
    // below to turn it away.
    const uint32_t conn = static_cast<uint32_t>(Int(m, "conn"));
    // Not even the loading spin: it would turn for its full 10 s over a stream that
    // cannot come.
    if (!HoldsOrRefuses(conn, GLES_V2_REQUEST_OPENVIDEO)) {
        return;
    }
    LogToConsole(PP_LOGLEVEL_LOG, pp::Var("GLES_V2_OpenVideo.."));
    // Bound before the open because NotifyFisheye takes the window from this record when the
    // stream reports a fisheye picture.
    BindConnToWindow(conn, window);
    GLES_V2_OpenVideo(m_connMgr, channel, stream, window, conn);
    // The fixed text is 50 characters and four ints take at most 11 each, so 95 bytes with the
    // terminator are enough and the line is not cut.
    char line[128];
    std::snprintf(line, sizeof line, "GLES_V2_OpenVideo channel:%d, stream:%d, index:%d, conn:%d", channel, stream,
                  window, static_cast<int>(conn));
    LogToConsole(PP_LOGLEVEL_LOG, pp::Var(line));
}

void DemoInstance::CmdCloseVideo(const pp::VarDictionary& m)
{
    const int channel = Byte(m, "channel");
    const int stream = Byte(m, "stream");
    const uint32_t conn = static_cast<uint32_t>(Int(m, "conn"));
    printf("ppapi  closevideo  closevideo  closevideo.conn=%u...\n", conn);
    // A released handle keeps its old window in the engine, which may show another
    // camera by now.
    if (!HoldsOrWarns(conn, "closevideo")) {
        return;
    }
    // Only with m_Max at 1 does closing a video also stop animations, and it does so before the
    // stream is closed.
    if (m_Max == 1) {
        GLES_V2_StopAllAnimations(m_mgn, 0);
    }
    GLES_V2_CloseVideo(m_connMgr, channel, stream, conn);
    LogToConsole(PP_LOGLEVEL_LOG, pp::Var("GLES_V2_CloseVideo."));
}

void DemoInstance::CmdDisconnect(const pp::VarDictionary& m)
{
    const uint32_t conn = static_cast<uint32_t>(Int(m, "conn"));
    const int channel = Byte(m, "channel");
    const int stream = Byte(m, "stream");
    if (!HoldsOrWarns(conn, "disconnect")) {
        return;
    }
    // The message names no window, so it comes from the record. It must be read before
    // EraseModuleCtx below, after which the lookup would return 0. A connection never bound still
    // has the -1 from CmdConnect and is refused by the next check.
    const int window = LowByte(GetModuleWinIndex(conn));
    if (!IsWallWindow(window)) {
        printf("command == disconnect index:%d error \n", window);
        return;
    }
    GLES_V2_DisconnectDevice(m_connMgr, channel, stream, window, conn);
    LogToConsole(PP_LOGLEVEL_LOG, pp::Var("GLES_V2_DisconnectDevice."));
    auto item = std::find_if(m_connList.begin(), m_connList.end(), [conn](const ConnItem& i) { return i.conn == conn; });
    if (item != m_connList.end()) {
        // A listed connection is kept and only marked, so that a later connect step can take it
        // again; one that is not in the list has no such use and is destroyed.
        item->released = 1;
    } else {
        GLES_V2_DestroyConnector(m_connMgr, conn);
    }
    // Also drops a playback still waiting for this handle, and keeps GetConnByWinIndex from
    // finding the handle under its old window.
    EraseModuleCtx(conn);
}

void DemoInstance::CmdSearchRecord(const pp::VarDictionary& m)
{
    const int start = Int(m, "starttime");
    const int end = Int(m, "endtime");
    const int channel = Byte(m, "channel");
    const int conn = Int(m, "conn");
    // Tested while still signed: after the cast to uint32_t a negative value would look like a
    // large handle.
    if (conn <= 0) {
        return;
    }
    printf("SearchRecord starttime:%u, endtime:%u, channel:%d, conn:%u\n", start, end, channel, conn);
    if (!HoldsOrWarns(static_cast<uint32_t>(conn), "searchrecord")) {
        return;
    }
    GLES_V2_SearchRecord(m_connMgr, start, end, channel, static_cast<uint32_t>(conn));
    GLES_V2_ProcessDrawQueue(m_mgn);
}

void DemoInstance::CmdConnectAndSearchRecord(const pp::VarDictionary& m)
{
    const int ctx = Int(m, "ctx");
    // ctx doubles as the window index here, so it is what the module record keeps as the
    // connection's window.
    const uint32_t conn = doConnect(m, ctx);
    const int channel = Byte(m, "channel");
    const int start = Int(m, "starttime");
    const int end = Int(m, "endtime");
    printf("ConnetAndSearchRec, channel:%d, starttime:%d, endTime:%d ,conn:%d\n", channel, start, end,
           static_cast<int>(conn));
    // The search is requested at once, without waiting for the "connected" report as
    // CmdConnectAndPlayback does. conn may be 0 here, which the engine's operations ignore.
    GLES_V2_SearchRecord(m_connMgr, start, end, channel, conn);
    GLES_V2_ProcessDrawQueue(m_mgn);
}

void DemoInstance::CmdStartPlayback(const pp::VarDictionary& m)
{
    const int conn = Int(m, "conn");
    const int start = Int(m, "starttime");
    const int end = Int(m, "endtime");
    const int channel = Byte(m, "channel");
    // The key is "winIndex" in the playback commands but "winindex" in the video and stream mode
    // commands; the two spellings are not interchangeable.
    const int window = SelectedWhenNegative(Int(m, "winIndex"));
    printf("startplayback, channel:%d, starttime:%d, endTime:%d ,conn:%d\n", channel, start, end, conn);
    if (conn <= 0) {
        return;
    }
    if (!IsWallWindow(window)) {
        printf("command == startplayback index:%d error \n", window);
        return;
    }
    // Requests that start something pass their request kind to HoldsOrRefuses, while stop and
    // control commands mostly pass their name to HoldsOrWarns. Either way, false ends the command.
    if (!HoldsOrRefuses(static_cast<uint32_t>(conn), GLES_V2_REQUEST_PLAYBACK)) {
        return;
    }
    // CmdStopPlayback gets no window from the page and reads it back from this record, so the
    // binding decides which window is stopped later.
    BindConnToWindow(static_cast<uint32_t>(conn), window);
    printf("StartPlayBack, index:%d ..channel=%d\n", window, channel);
    GLES_V2_StartPlayback(m_connMgr, start, end, channel, window, static_cast<uint32_t>(conn));
}

void DemoInstance::CmdStartDownloadPlayback(const pp::VarDictionary& m)
{
    const int conn = Int(m, "conn");
    const int start = Int(m, "starttime");
    const int end = Int(m, "endtime");
    const int channel = Byte(m, "channel");
    if (conn <= 0) {
        return;
    }
    printf("PPAPI:GLES_V2_StartDownloadPlayback ..channel=%d\n", channel);
    if (!HoldsOrRefuses(static_cast<uint32_t>(conn), GLES_V2_REQUEST_DOWNLOAD)) {
        return;
    }
    // Channel and handle come before the times here, whereas GLES_V2_StartPlayback takes the times
    // first. They are all integers, so the compiler would not notice a swap.
    GLES_V2_StartDownloadPlayback(m_connMgr, channel, static_cast<uint32_t>(conn), start, end);
}

void DemoInstance::CmdStopDownloadPlayback(const pp::VarDictionary& m)
{
    const int conn = Int(m, "conn");
    const int channel = Byte(m, "channel");
    if (conn <= 0) {
        return;
    }
    printf("PPAPI GLES_V2_StopDownloadPlayback ..channel=%d\n", channel);
    if (!HoldsOrWarns(static_cast<uint32_t>(conn), "stopdownloadplayback")) {
        return;
    }
    GLES_V2_StopDownloadPlayback(m_connMgr, channel, static_cast<uint32_t>(conn));
}

void DemoInstance::CmdContinueDownloadPlayback(const pp::VarDictionary& m)
{
    const int conn = Int(m, "conn");
    const int channel = Byte(m, "channel");
    // A handle of 0 or below is dropped without a log line.
    if (conn > 0) {
        GLES_V2_ContinueDownloadPlayback(m_connMgr, channel, static_cast<uint32_t>(conn));
    }
}

void DemoInstance::CmdPauseDownloadPlayback(const pp::VarDictionary& m)
{
    const int conn = Int(m, "conn");
    const int channel = Byte(m, "channel");
    if (conn > 0) {
        GLES_V2_PauseDownloadPlayback(m_connMgr, channel, static_cast<uint32_t>(conn));
    }
}

void DemoInstance::CmdConnectAndPlayback(const pp::VarDictionary& m)
{
    const int window = LowByte(GLES_V2_GetSelected(m_mgn));
    // The leading 0 and the final false are placeholders for the handle and the due mark.
    // doConnect copies the struct, fills in the handle and queues the copy before it calls the
    // engine, so this local need not outlive the call.
    const PendingPlayback playback{0, Int(m, "starttime"), Int(m, "endtime"), Byte(m, "channel"), window, false};
    // The playback goes with the connect step: it waits for the "connected" report,
    // which may come before the step has returned.
    doConnect(m, window, IsWallWindow(window) ? &playback : nullptr);
    // A bad window does not prevent the connect above: it ran with a null playback, so only the
    // playback is given up.
    if (!IsWallWindow(window)) {
        printf("command == connectandplayback index:%d error \n", window);
    }
}

void DemoInstance::CmdStopPlayback(const pp::VarDictionary& m)
{
    const int conn = Int(m, "conn");
    const int channel = Byte(m, "channel");
    // The order matters: a handle of 0 or below ends the command before the held check is asked.
    if (conn <= 0 || !HoldsOrWarns(static_cast<uint32_t>(conn), "stopplayback")) {
        return;
    }
    // Uses the window bound when playback started, which may differ from the one selected now.
    const int window = LowByte(GetModuleWinIndex(static_cast<uint32_t>(conn)));
    printf("StopPlayBack, conn:%d, channel:%d, index:%d\n", conn, channel, window);
    if (!IsWallWindow(window)) {
        printf("command == stopplayback index:%d error \n", window);
        return;
    }
    GLES_V2_StopPlayback(m_connMgr, channel, window, static_cast<uint32_t>(conn));
    GLES_V2_ProcessDrawQueue(m_mgn);
}

void DemoInstance::CmdPausePlayback(const pp::VarDictionary& m)
{
    const int conn = Int(m, "conn");
    // No fallback to the selected window here: a negative index goes to the wall check as it is.
    const int window = Int(m, "winIndex");
    const int channel = Byte(m, "channel");
    if (conn <= 0) {
        return;
    }
    if (!IsWallWindow(window)) {
        printf("command == pauseplayback index:%d error \n", window);
        return;
    }
    if (!HoldsOrWarns(static_cast<uint32_t>(conn), "pauseplayback")) {
        return;
    }
    GLES_V2_PausePlayback(m_connMgr, channel, window, static_cast<uint32_t>(conn));
}

void DemoInstance::CmdContinuePlayback(const pp::VarDictionary& m)
{
    const int conn = Int(m, "conn");
    const int window = Int(m, "winIndex");
    if (conn <= 0) {
        return;
    }
    if (!IsWallWindow(window)) {
        printf("command == continueplayback index:%d error \n", window);
        return;
    }
    if (!HoldsOrWarns(static_cast<uint32_t>(conn), "continueplayback")) {
        return;
    }
    // The window only had to pass the check; the engine resumes by handle alone.
    GLES_V2_ContinuePlayback(m_connMgr, static_cast<uint32_t>(conn));
}

void DemoInstance::CmdCapturePicture(const pp::VarDictionary& m)
{
    const int conn = Int(m, "conn");
    const std::string file = Text(m, "filename");
    printf("filename:%s,len:%d\n", file.c_str(), static_cast<int>(file.size()));
    if (conn <= 0 || !HoldsOrRefuses(static_cast<uint32_t>(conn), GLES_V2_REQUEST_SNAPSHOT)) {
        return;
    }
    GLES_V2_CaptureImage(m_connMgr, static_cast<uint32_t>(conn), file.c_str());
    GLES_V2_ProcessDrawQueue(m_mgn);
}

void DemoInstance::CmdStartRecord(const pp::VarDictionary& m)
{
    const int conn = Int(m, "conn");
    // Only 0 is dropped here; a negative value goes on to the held check in wrapped form.
    if (conn == 0) {
        return;
    }
    const std::string file = Text(m, "filename");
    if (!HoldsOrWarns(static_cast<uint32_t>(conn), "startrecord")) {
        return;
    }
    GLES_V2_StartRecord(m_connMgr, static_cast<uint32_t>(conn), file.c_str());
    GLES_V2_ProcessDrawQueue(m_mgn);
}

void DemoInstance::CmdStopRecord(const pp::VarDictionary& m)
{
    const int conn = Int(m, "conn");
    if (conn > 0 && HoldsOrWarns(static_cast<uint32_t>(conn), "stoprecord")) {
        GLES_V2_StopRecord(m_connMgr, static_cast<uint32_t>(conn));
    }
}

void DemoInstance::CmdSendData(const pp::VarDictionary& m)
{
    const int conn = Int(m, "conn");
    const std::string data = Text(m, "data");
    (void)Int(m, "type");
    if (conn <= 0 || !HoldsOrWarns(static_cast<uint32_t>(conn), "senddata")) {
        return;
    }
    // The data-channel text carries the device's credentials: only its length is logged.
    printf("senddata, data:(%d bytes) \n", static_cast<int>(data.size()));
    // The length is passed separately, so zero bytes inside the text count as data and the
    // terminator does not.
    GLES_V2_SendData(m_connMgr, data.c_str(), static_cast<int>(data.size()), static_cast<uint32_t>(conn));
}

void DemoInstance::CmdChangeStreamMode(const pp::VarDictionary& m)
{
    const int conn = Int(m, "conn");
    const int channel = Byte(m, "channel");
    const int oldStream = Byte(m, "oldstreamid");
    const int newStream = Byte(m, "streamid");
    int window = Int(m, "winindex");
    if (conn <= 0 || !HoldsOrWarns(static_cast<uint32_t>(conn), "changestreammode")) {
        return;
    }
    // A negative index means the window this connection is bound to, not the selected one as in
    // most other commands. With the record at window 3 and -1 from the page, window 3 is switched.
    if (window < 0) {
        window = GetModuleWinIndex(static_cast<uint32_t>(conn));
    }
    if (!IsWallWindow(window)) {
        printf("command == changestreammode index:%d error \n", window);
        return;
    }
    printf("ChangeStreamMode, channel:%d, old:%d, new:%d index:%d \n", channel, oldStream, newStream, window);
    GLES_V2_ChangeStreamMode(m_connMgr, channel, oldStream, newStream, window, static_cast<uint32_t>(conn));
    printf("ChangeStreamMode, channel:%d, old:%d, new:%d index:%d \n", channel, oldStream, newStream, window);
}

void DemoInstance::CmdPtzCtrl(const pp::VarDictionary& m)
{
    const int conn = Int(m, "conn");
    const int type = Int(m, "type");
    const int channel = Int(m, "channel");
    const int param1 = Int(m, "param1");
    const int param2 = Int(m, "param2");
    // There is no separate test for 0 or negative handles, so this check alone decides whether the
    // command goes on.
    if (!HoldsOrWarns(static_cast<uint32_t>(conn), "ptzctrl")) {
        return;
    }
    GLES_V2_PTZControl(m_connMgr, channel, type, param1, param2, static_cast<uint32_t>(conn));
}

void DemoInstance::CmdStopPtz(const pp::VarDictionary& m)
{
    const int conn = Int(m, "conn");
    const int channel = Int(m, "channel");
    if (!HoldsOrWarns(static_cast<uint32_t>(conn), "stopptz")) {
        return;
    }
    GLES_V2_StopPTZ(m_connMgr, channel, static_cast<uint32_t>(conn));
}

void DemoInstance::CmdOpenAudio(const pp::VarDictionary& m)
{
    printf("openaudio GLES_V2_openaudio begin");
    printf("openaudio GLES_V2_openaudio end");
    int conn = Int(m, "conn");
    // Without a usable handle the connection bound to the selected window is taken; 0 means that
    // window has none, and the audio state stays as it was.
    if (conn <= 0) {
        conn = static_cast<int>(GetCurrentWindowConn());
        if (conn == 0) {
            return;
        }
    }
    SetModuleAllowAudio(static_cast<uint32_t>(conn), 1);
    // CheckAudioAllowed needs both the record's flag and this handle to match. If 5 was open and 7
    // is opened now, 5 keeps its flag but fails the check, and only 7 is heard.
    m_audioConn.exchange(conn);
}

void DemoInstance::CmdCloseAudio(const pp::VarDictionary& m)
{
    printf("GLES_V2_StopAudio begin");
    // Runs whatever handle the page sent, even if no connection is found below.
    GLES_V2_StopAudio();
    printf("GLES_V2_StopAudio end");
    int conn = Int(m, "conn");
    if (conn <= 0) {
        conn = static_cast<int>(GetCurrentWindowConn());
    }
    if (conn != 0) {
        SetModuleAllowAudio(static_cast<uint32_t>(conn), 0);
        // Cleared whichever connection it named, in line with GLES_V2_StopAudio, which takes no
        // handle. From here CheckAudioAllowed answers -1 until audio is opened again.
        m_audioConn.exchange(0);
    }
}

void DemoInstance::CmdDisconnectAll(const pp::VarDictionary&)
{
    GLES_V2_DisconnectAll(m_connMgr);
    // Each connection is released as "disconnect" releases one: the next connect steps
    // hand them out again (their releases are queued first, GLES_V2_ConnectDevice).
    // Kept in use, they were lost to the page for good, and the 65th connect refused.
    for (ConnItem& item : m_connList) {
        // Entries released earlier are skipped, as their records were erased at that time.
        if (!item.released) {
            item.released = 1;
            // EraseModuleCtx takes m_moduleMutex itself, so this loop must not hold it: std::mutex
            // cannot be locked twice by one thread. It also drops waiting playbacks, which would
            // otherwise start on a released handle.
            EraseModuleCtx(item.conn);
        }
    }
}
