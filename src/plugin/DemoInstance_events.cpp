// The senders the engine calls through the instance's event table (their last
// argument is the instance), and the instance's own event posting.
#include "engine/GLES_V2_ConnectorManager.h"
#include "engine/GLES_V2_Connections.h"
#include "engine/GLES_V2_Context.h"
#include "plugin/DemoInstance.h"
#include "plugin/EventText.h"

#include <cstdio>

namespace {

// Carries what the engine reports to the page as text events. FillEventTable and FillInitParams
// hand the engine these functions together with the instance pointer; when the engine calls one,
// the function turns its last argument back into the instance, usually looks up the window index
// of the connection, lets EventText build the text and passes it to PostEvent, which writes the
// console and posts to the page. A null instance posts nothing. Failures the instance finds itself
// go through the same sender as the engine's, by way of PostRequestFailed, so the page sees one
// form for both.
DemoInstance* InstanceOf(void* user)
{
    return static_cast<DemoInstance*>(user);
}

void OnSearchRecData(uint32_t manager, int begin, int end, int8_t type, uint32_t conn, int8_t last, void* user)
{
    DemoInstance* self = InstanceOf(user);
    if (!self) {
        return;
    }
    const std::string text =
        EventText::SearchRecData(manager, begin, end, type, conn, last, self->GetModuleWinIndex(conn));
    printf("%s\n", text.c_str());
    self->PostEvent(text);
}

void OnConnected(uint32_t manager, uint32_t conn, void* user)
{
    DemoInstance* self = InstanceOf(user);
    // Printed before the null test, so a call without an instance still leaves a trace.
    printf("ppapi callback OnConnected, ctx:%p, conn:%u\n", user, conn);
    if (self) {
        // The connected event is posted before the pending playback starts, so anything that start
        // posts reaches the page after it.
        self->PostEvent(EventText::Connected(manager, conn, self->GetModuleWinIndex(conn)));
        self->StartPendingPlayback(conn);
    }
}

void OnDisconnected(uint32_t manager, uint32_t conn, int error, void* user)
{
    if (DemoInstance* self = InstanceOf(user)) {
        self->PostEvent(EventText::Disconnected(error, manager, conn, self->GetModuleWinIndex(conn)));
    }
}

void OnDisconnectAll(uint32_t manager, uint32_t conn, int error, void* user)
{
    if (DemoInstance* self = InstanceOf(user)) {
        // The window index is a fixed 0 here; OnDisconnected looks it up from the connection
        // instead.
        self->PostEvent(EventText::DisconnectAll(error, manager, conn, 0));
    }
}

void OnPlaybackUpdateTime(uint32_t manager, uint32_t msLow, uint32_t msHigh, int sztime, uint32_t conn, void* user)
{
    DemoInstance* self = InstanceOf(user);
    if (!self) {
        return;
    }
    bool usedSztime = false;
    // The engine gives the time in two forms, a low and high pair and sztime. PlaybackTimeValue
    // settles on one value and sets the flag when it came from sztime, which is then traced.
    const int time = EventText::PlaybackTimeValue(msLow, msHigh, sztime, &usedSztime);
    if (usedSztime) {
        printf("OnPlaybackUpdateTime sztime=%d\n", sztime);
    }
    self->PostEvent(EventText::PlaybackUpdateTime(manager, time, conn, self->GetModuleWinIndex(conn)));
}

void OnDownLoadProgressUpdate(uint32_t manager, uint32_t low, uint32_t high, int progress, uint32_t conn, void* user)
{
    if (DemoInstance* self = InstanceOf(user)) {
        // ProgressValue reduces the low and high pair and the plain progress to one number, so the
        // event carries a single value.
        self->PostEvent(EventText::DownLoadProgressUpdate(manager, EventText::ProgressValue(low, high, progress), conn,
                                                          self->GetModuleWinIndex(conn)));
    }
}

void OnRecordEvent(uint32_t manager, uint8_t event, int value, uint32_t conn, void* user)
{
    if (DemoInstance* self = InstanceOf(user)) {
        self->PostEvent(EventText::RecordEvent(manager, event, value, conn, self->GetModuleWinIndex(conn)));
    }
}

// The page command each engine request comes from.
const char* RequestCommand(int request)
{
    // These strings match the names in kCommands, so a failure event names the command the page
    // sent: a failed GLES_V2_REQUEST_SNAPSHOT is reported as "capturepicture". An unknown request
    // gives an empty string, not null.
    switch (request) {
    case GLES_V2_REQUEST_OPENVIDEO: return "openvideo";
    case GLES_V2_REQUEST_PLAYBACK: return "startplayback";
    case GLES_V2_REQUEST_DOWNLOAD: return "startdownloadplayback";
    case GLES_V2_REQUEST_SNAPSHOT: return "capturepicture";
    default: return "";
    }
}

void OnRequestFailed(uint32_t manager, int request, int error, uint32_t conn, void* user)
{
    if (DemoInstance* self = InstanceOf(user)) {
        self->PostEvent(
            EventText::RequestFailed(manager, RequestCommand(request), error, conn, self->GetModuleWinIndex(conn)));
    }
}

void OnFirstFrame(uint32_t manager, uint8_t wallMode, int width, int height, uint32_t conn, void* user)
{
    DemoInstance* self = InstanceOf(user);
    // Only connections this instance started: another engine's would carry no record.
    if (self && self->HasModuleCtx(conn)) {
        // The text builder takes the size last, while the callback delivers it before the
        // connection; mind the order when changing either.
        self->PostEvent(EventText::FirstFrame(manager, wallMode, conn, self->GetModuleWinIndex(conn), width, height));
    }
}

void OnVconData(uint32_t manager, const char* data, int length, uint32_t conn, void* user)
{
    if (DemoInstance* self = InstanceOf(user)) {
        // Looked up once, so the page text and the console text carry the same window index.
        const int usrdata = self->GetModuleWinIndex(conn);
        self->PostEvent(EventText::VconData(manager, data, length, conn, usrdata),
                        EventText::VconDataForConsole(manager, data, length, conn, usrdata));
    }
}

// Ignores the frame, but gives the table entry a real function, so a call through it simply
// returns.
void OnVideoFrame(uint32_t, const uint8_t*, int, int, int, uint32_t, void*) {}

void OnFisheyeNotify(uint32_t conn, int value, void* user)
{
    if (DemoInstance* self = InstanceOf(user)) {
        self->NotifyFisheye(conn, value);
    }
}

// The wall's init-completed callback; only a wall thread that owns the GL work calls it.
void OnInitCompleted(GLES_V2_Context* context, void* user)
{
    if (DemoInstance* self = InstanceOf(user)) {
        // A null context is reported as id 0.
        self->PostEvent(EventText::InitCompleted(context ? context->mId : 0));
    }
}

void OnAudioData(uint32_t conn, const int16_t* samples, int bytes, void* user)
{
    DemoInstance* self = InstanceOf(user);
    // Zero is the answer that lets the sound through; with any other result the block is dropped.
    if (self && self->CheckAudioAllowed(conn) == 0) {
        // The length is in bytes, not samples: 640 bytes hold 320 values of 16 bits.
        GLES_V2_PlayAudio(samples, bytes);
    }
}

}  // namespace

void DemoInstance::FillInitParams(GLES_V2_InitParams* params)
{
    // The engine keeps a raw pointer, so the instance must outlive the last callback.
    params->user = this;
    params->onInitCompleted = &OnInitCompleted;
}

void DemoInstance::FillEventTable(GLES_V2_ConnectorCallbacks* table)
{
    // Each sender casts this pointer straight back to DemoInstance, so no other type may be stored
    // here.
    table->user = this;
    table->OnSearchRecData = &OnSearchRecData;
    table->OnConnected = &OnConnected;
    table->OnDisconnected = &OnDisconnected;
    table->OnDisconnectAll = &OnDisconnectAll;
    table->OnPlaybackUpdateTime = &OnPlaybackUpdateTime;
    table->OnDownLoadProgressUpdate = &OnDownLoadProgressUpdate;
    table->OnFirstFrame = &OnFirstFrame;
    table->OnVconData = &OnVconData;
    table->OnVideoFrame = &OnVideoFrame;
    table->OnFisheyeNotify = &OnFisheyeNotify;
    table->OnAudioData = &OnAudioData;
    table->OnRecordEvent = &OnRecordEvent;
    table->OnRequestFailed = &OnRequestFailed;
}

void DemoInstance::PostEvent(const std::string& text)
{
    PostEvent(text, text);
}

void DemoInstance::PostEvent(const std::string& text, const std::string& consoleText)
{
    LogToConsole(PP_LOGLEVEL_LOG, pp::Var(consoleText));
    PostMessage(pp::Var(text));
}

void DemoInstance::OnError(const char* message, uint32_t code)
{
    // A null message becomes an empty text, so the event is still posted with its code.
    PostEvent(EventText::Error(code, message ? message : ""));
}

void DemoInstance::PostRequestFailed(int request, int error, uint32_t conn)
{
    // Calls the engine's own sender directly with this instance as the user. Without a connection
    // manager the event carries manager id 0.
    OnRequestFailed(m_connMgr ? m_connMgr->mId : 0, request, error, conn, this);
}

// Returns false only when a manager exists and this instance has no record of the connection; the
// caller then drops the command. The warning goes to the console, not to the page.
bool DemoInstance::HoldsOrWarns(uint32_t conn, const char* command)
{
    // Before the first view there is no engine: the command goes on to engine calls that
    // ignore the null manager, with its own console lines.
    if (!m_connMgr || HasModuleCtx(conn)) {
        return true;
    }
    char line[128];
    // snprintf cuts a long line to the buffer and still ends it with a zero.
    std::snprintf(line, sizeof line, "%s: no connection %u", command, conn);
    LogToConsole(PP_LOGLEVEL_WARNING, pp::Var(line));
    return false;
}

bool DemoInstance::HoldsOrRefuses(uint32_t conn, int request)
{
    if (HoldsOrWarns(conn, RequestCommand(request))) {
        return true;
    }
    // HoldsOrWarns has already warned on the console; this adds the event the page can react to,
    // with -1 as the error.
    PostRequestFailed(request, -1, conn);
    return false;
}
