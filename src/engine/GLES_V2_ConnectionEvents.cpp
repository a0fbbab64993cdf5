#include "engine/GLES_V2_ConnectionEvents.h"

#include "Network/tables/ConnectManager2.h"
#include "Network/connection/ConnectStatus.h"
#include "Network/connection/ConnectionMedia.h"
#include "Network/connection/VXConnect.h"
#include "engine/GLES_V2_ConnectorManager.h"
#include "engine/GLES_V2_Context.h"
#include "engine/GLES_V2_DrawQueue.h"
#include "engine/GLES_V2_IdleFrame.h"
#include "engine/GLES_V2_Motion.h"
#include "media/VXMedia.h"
#include "render/window/ParametricManagerV2.h"

#include <cstdio>

namespace {

GLES_V2_ConnectorManager* ManagerOf(void* manager)
{
    return static_cast<GLES_V2_ConnectorManager*>(manager);
}

GLES_V2_ConnectorCallbacks* CallbacksOf(GLES_V2_ConnectorManager* manager)
{
    return manager ? manager->mCallbacks : nullptr;
}

VXMedia* DecoderOf(VXConnect* conn)
{
    ConnectionMedia* media = conn ? conn->GetMedia() : nullptr;
    return media ? media->GetVXMedia() : nullptr;
}

// Returns true when the picture goes on to the window (false: dropped on a switch
// between plain video and a fisheye view, so the decoder's view state follows).
bool FollowViewState(ParametricManagerV2* window, ConnectManager2* table, ConnectionHandle* h)
{
    const int mode = window->GetMode();
    const uint32_t id = h ? h->id : 0;
    if (mode == SCRN_NORMAL || window->IsDualLens()) {
        if (table->GetViewState(id)) {
            table->ClearViewState(id);
            return false;
        }
    } else if (h && !table->GetViewState(id)) {
        table->SetViewState(id);
        return false;
    }
    window->SetOverlayVisible(true);
    return true;
}

// A status after which the window's picture will not come: its loading spin stops.
// Besides a closed channel and a failed connect, a refused login, a time-out, a lost or
// closed link and a stream that did not open or start: the page is told, and a window
// spinning on for ever told it otherwise.
bool EndsTheWait(int status)
{
    switch (status) {
    case NET_STATUS_CONNECTFAIL:
    case NET_STATUS_LINKLOST:
    case NET_STATUS_AUTHOFAIL:
    case NET_STATUS_TIMEOUT:
    case NET_STATUS_LINKCLOSED:
    case NET_STATUS_CHANNELCLOSED:
    case NET_STATUS_OPENFAILED:
    case NET_STATUS_PLAYBACKFAILED:
        return true;
    default:
        return false;
    }
}

}  // namespace

LensCircle GLES_V2_WindowLensCircle(float x, float y, float radius, int width, int height, int installMode)
{
    if (installMode == INSTALL_CEILING) {
        if (y - radius < 0) {
            radius = y;
        } else if (y + radius > height) {
            radius = height - y;
        }
    }
    if (x == 0 || y == 0 || radius == 0) {
        return LensCircle{static_cast<float>(width / 2), static_cast<float>(height / 2), static_cast<float>(height / 2)};
    }
    return LensCircle{x, y, radius};
}

void GLES_V2_OnVideoFrame(int width, int height, VXConnect* conn, int size, int, int, int window,
                          ConnectionHandle* h, void* managerWord)
{
    if (!conn) {
        return;
    }
    VXMedia* decoder = DecoderOf(conn);
    // Held, so its bytes and its own size go on together. A picture converted down to
    // its window's size is smaller than width x height (the decoded size): handed on
    // with that size, a consumer reading width x height pixels would read past the buffer.
    const VXPicture held = decoder ? decoder->AcquirePicture() : VXPicture{};
    const uint8_t* picture = held.data.get();
    GLES_V2_ConnectorManager* manager = ManagerOf(managerWord);
    if (!manager || !manager->mTable) {
        return;
    }
    GLES_V2_ConnectorCallbacks* callbacks = CallbacksOf(manager);
    const uint32_t id = h ? h->id : 0;
    if (manager->mTable->GetConnect(id)) {
        if (!conn->IsFirstFrameShown() && callbacks && callbacks->OnFirstFrame) {
            callbacks->OnFirstFrame(manager->mId, decoder && decoder->GetWallMode() != 0, width, height, id,
                                    callbacks->user);
        }
        if (callbacks && callbacks->OnVideoFrame) {
            callbacks->OnVideoFrame(manager->mId, picture, held.size, held.width, held.height, id, callbacks->user);
        }
    }
    GLES_V2_Context* context = GLES_V2_NewestContext(manager);
    if (!context || !IsWallWindow(window) || !context->mWindows[window]) {
        return;
    }
    ParametricManagerV2* wm = context->mWindows[window];
    if (!FollowViewState(wm, manager->mTable, h)) {
        return;
    }
    if (!wm->IsDualLens() && decoder) {
        float x = 0, y = 0, radius = 0;
        decoder->GetCircleParameter(&x, &y, &radius);
        const LensCircle circle = GLES_V2_WindowLensCircle(x, y, radius, width, height, context->mInstallMode[window]);
        wm->SetLensParameters(circle.x, circle.y, circle.radius, 0, 0, 0, 0);
    }
    wm->StopLoadingAnimation(window);
    wm->SetTextTexture(0, window);
    if (decoder) {
        // For the pictures after this one: this one is converted already.
        const PictureSize shown = context->mShownSizes.Get(window);
        decoder->SetShownSize(shown.width, shown.height);
    }

    // Claimed before it is filled: another decode thread bound to this window finds it
    // taken and drops its picture instead of writing into the one queued.
    GlesCommand* slot = context->mDrawQueue.ClaimFrameSlot(window);
    if (!slot) {
        return;  // the main thread has not taken the previous picture yet
    }
    slot->autoDelete = 0;
    slot->length = size;
    slot->data = conn;
    slot->extra = picture ? size : 0;
    slot->width = width;
    slot->height = height;
    slot->optionA = 0;
    // After the claim: no other decode thread hands this window's pictures over now.
    GLES_V2_HandPictureToTracker(context, window, decoder);
    GLES_V2_AppendDrawCommand(context, slot);
}

void GLES_V2_OnYUVFrame(VXConnect*, void*) {}
void GLES_V2_OnYUVInfo(VXConnect*, void*) {}

void GLES_V2_OnFrameTime(VXConnect*, const char* text, int, int window, void* managerWord)
{
    GLES_V2_ConnectorManager* manager = ManagerOf(managerWord);
    GLES_V2_Context* context = GLES_V2_NewestContext(manager);
    if (!context || !IsWallWindow(window) || !context->mWindows[window]) {
        return;
    }
    ParametricManagerV2* wm = context->mWindows[window];
    if (wm->IsClosing() || wm->GetMode() == SCRN_NORMAL || wm->GetMode() == SCRN_NOVIEW) {
        return;
    }
    if (!text) {
        wm->SetOverlayVisible(false);
        GLES_V2_MarkWindowRedraw(context, window);
        return;
    }
    GlesCommand* record = NewGlesCommand(GLES_COMMAND_FRAMETIME, window);
    SetGlesCommandText(record, text);
    GLES_V2_AppendDrawCommand(context, record);
}

void GLES_V2_OnStatus(VXConnect*, void* managerWord, int status, int extra, int window, ConnectionHandle* h)
{
    printf("[GLES_V2]---------------------status.........%d, index = %d\n", status, window);
    GLES_V2_ConnectorManager* manager = ManagerOf(managerWord);
    if (!IsWallWindow(window) || !manager) {
        return;
    }
    GLES_V2_ConnectorCallbacks* callbacks = CallbacksOf(manager);
    const uint32_t id = h ? h->id : 0;
    if (callbacks) {
        switch (status) {
        case 2:
            if (callbacks->OnDisconnected) callbacks->OnDisconnected(manager->mId, id, 3, callbacks->user);
            break;
        case 3:
            if (callbacks->OnConnected) callbacks->OnConnected(manager->mId, id, callbacks->user);
            break;
        case 8:
        case 12:
            // A lost or closed link: the error is the connector's reason. A closed link
            // (12) is reported like a lost one, or the page would keep showing a live
            // window whose device has gone and wait for pictures that never come.
            if (callbacks->OnDisconnected) callbacks->OnDisconnected(manager->mId, id, extra, callbacks->user);
            break;
        case 10:
        case 11:
            // A wrong password and a time-out come without a reason; the page tells them
            // apart from a failed connect (3) and a link loss by the status itself. A
            // time-out (11) ends the connect as a failure does, so it is reported too:
            // without it the page would wait for an answer to its connect forever.
            if (callbacks->OnDisconnected) {
                callbacks->OnDisconnected(manager->mId, id, extra != 0 ? extra : status, callbacks->user);
            }
            break;
        case 16:
            if (callbacks->OnDisconnectAll) callbacks->OnDisconnectAll(manager->mId, id, 3, callbacks->user);
            break;
        case NET_STATUS_OPENFAILED:
        case NET_STATUS_PLAYBACKFAILED:
        case NET_STATUS_DOWNLOADFAILED:
            if (callbacks->OnRequestFailed) {
                const int request = status == NET_STATUS_OPENFAILED       ? GLES_V2_REQUEST_OPENVIDEO
                                    : status == NET_STATUS_PLAYBACKFAILED ? GLES_V2_REQUEST_PLAYBACK
                                                                          : GLES_V2_REQUEST_DOWNLOAD;
                callbacks->OnRequestFailed(manager->mId, request, extra, id, callbacks->user);
            }
            break;
        default:
            break;
        }
    }
    // A connection never opened in a window reports through window 0 without showing
    // there: its status must not stop that window's loading ring or drop its picture.
    if (!h || !h->windowBound.load()) {
        return;
    }
    GLES_V2_Context* context = GLES_V2_NewestContext(manager);
    ParametricManagerV2* wm = context ? context->mWindows[window] : nullptr;
    if (!wm) {
        return;
    }
    wm->SetTextVisible(true);
    if (EndsTheWait(status)) {
        wm->StopLoadingAnimation(window);
    }
    if (status == 9) {
        wm->SetTexture(0, window);
    }
    // A closed or lost channel changes the window without a draw command.
    GLES_V2_MarkFullRedraw(context);
}

void GLES_V2_OnRecordSearchData(VXConnect*, int begin, int end, int8_t type, ConnectionHandle* h, bool last,
                                void* managerWord)
{
    GLES_V2_ConnectorManager* manager = ManagerOf(managerWord);
    GLES_V2_ConnectorCallbacks* callbacks = CallbacksOf(manager);
    if (callbacks && callbacks->OnSearchRecData) {
        callbacks->OnSearchRecData(manager->mId, begin, end, type, h ? h->id : 0, last ? 1 : 0, callbacks->user);
    }
}

void GLES_V2_OnPlaybackTime(VXConnect*, uint32_t low, uint32_t high, int time, ConnectionHandle* h,
                            void* managerWord)
{
    GLES_V2_ConnectorManager* manager = ManagerOf(managerWord);
    GLES_V2_ConnectorCallbacks* callbacks = CallbacksOf(manager);
    if (callbacks && callbacks->OnPlaybackUpdateTime) {
        callbacks->OnPlaybackUpdateTime(manager->mId, low, high, time, h ? h->id : 0, callbacks->user);
    }
}

void GLES_V2_OnEvent(VXConnect*, uint32_t low, uint32_t high, int value, ConnectionHandle* h, void* managerWord)
{
    GLES_V2_ConnectorManager* manager = ManagerOf(managerWord);
    GLES_V2_ConnectorCallbacks* callbacks = CallbacksOf(manager);
    if (callbacks && callbacks->OnDownLoadProgressUpdate) {
        callbacks->OnDownLoadProgressUpdate(manager->mId, low, high, value, h ? h->id : 0, callbacks->user);
    }
}

void GLES_V2_OnRecordEvent(uint8_t flag, ConnectionHandle* h, int value)
{
    GLES_V2_ConnectorManager* manager = ManagerOf(h ? h->owner : nullptr);
    GLES_V2_ConnectorCallbacks* callbacks = CallbacksOf(manager);
    if (callbacks && callbacks->OnRecordEvent) {
        callbacks->OnRecordEvent(manager->mId, flag, value, h->id, callbacks->user);
    }
}

void GLES_V2_OnCaptureDone(uint8_t success, ConnectionHandle* h, const char* /*fileName*/)
{
    GLES_V2_ConnectorManager* manager = ManagerOf(h ? h->owner : nullptr);
    GLES_V2_ConnectorCallbacks* callbacks = CallbacksOf(manager);
    if (!success && callbacks && callbacks->OnRequestFailed) {
        callbacks->OnRequestFailed(manager->mId, GLES_V2_REQUEST_SNAPSHOT, -1, h->id, callbacks->user);
    }
}

void GLES_V2_OnRemoteSetupData(VXConnect*, const char* data, int length, ConnectionHandle* h, void* managerWord)
{
    GLES_V2_ConnectorManager* manager = ManagerOf(managerWord);
    GLES_V2_ConnectorCallbacks* callbacks = CallbacksOf(manager);
    if (callbacks && callbacks->OnVconData) {
        callbacks->OnVconData(manager->mId, data, length, h ? h->id : 0, callbacks->user);
    }
}

void GLES_V2_OnAudioFrame(VXConnect*, const uint8_t* samples, int bytes, ConnectionHandle* h, void* managerWord)
{
    GLES_V2_ConnectorManager* manager = ManagerOf(managerWord);
    GLES_V2_ConnectorCallbacks* callbacks = CallbacksOf(manager);
    if (manager && manager->mTable && callbacks && callbacks->OnAudioData) {
        callbacks->OnAudioData(h ? h->id : 0, reinterpret_cast<const int16_t*>(samples), bytes, callbacks->user);
    }
}

void* GLES_V2_OnEcho(void*, void*, void*, void*, void* e)
{
    return e;
}

void GLES_V2_OnFishEyeType(ConnectionHandle* h, int installMode, int window, void* managerWord)
{
    GLES_V2_ConnectorManager* manager = ManagerOf(managerWord);
    if (!IsWallWindow(window) || !manager) {
        return;
    }
    GLES_V2_ConnectorCallbacks* callbacks = CallbacksOf(manager);
    if (callbacks && callbacks->OnFisheyeNotify) {
        callbacks->OnFisheyeNotify(h ? h->id : 0, installMode, callbacks->user);
    }
    if (GLES_V2_Context* context = GLES_V2_NewestContext(manager)) {
        context->mInstallMode[window] = installMode;
        if (context->mWindows[window]) {
            context->mWindows[window]->SetDualLens(0);
            GLES_V2_MarkFullRedraw(context);
        }
    }
}
