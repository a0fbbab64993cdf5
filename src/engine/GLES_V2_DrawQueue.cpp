#include "engine/GLES_V2_DrawQueue.h"

#include "Utils/Atomic.h"
#include "Network/connection/ConnectionMedia.h"
#include "Network/connection/VXConnect.h"
#include "engine/GLES_V2_Motion.h"
#include "engine/GLES_V2_IdleFrame.h"
#include "engine/GLES_V2_Render.h"
#include "media/VXMedia.h"
#include "render/window/ParametricManagerV2.h"

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <thread>

namespace {

// The commands that change only what their own window shows; any other may change any
// cell (a draw request even draws the wall itself).
bool ChangesOneWindow(int32_t command)
{
    switch (command) {
    case GLES_COMMAND_VIDEOFRAME:
    case GLES_COMMAND_FRAMETIME:
    case GLES_COMMAND_TEXT:
    case GLES_COMMAND_VIEWANGLE:
    case GLES_COMMAND_STARTLOADING:
    case GLES_COMMAND_STOPLOADING:
    case GLES_COMMAND_MOTIONTRACK:
    case GLES_COMMAND_SWITCHMODE:
    case GLES_COMMAND_STOPMOTIONTRACKING:
        return true;
    default:
        return false;
    }
}

void FreeRecordIfAutoDelete(GlesCommand* record)
{
    if (record && record->autoDelete) {
        delete record;
    }
}

// A record of the synchronous producer carries the picture itself (RGBA, width x height,
// `length` bytes) and no busy count; its producer waits until the drain has run it.
void RunPushedFrame(GLES_V2_Context* context, GlesCommand* record)
{
    const int index = record->index;
    ParametricManagerV2* window = context->mWindows[index];
    const int width = record->width, height = record->height;
    if (!window || !context->mHasVideo[index] || !record->data || width <= 0 || height <= 0 ||
        static_cast<int64_t>(width) * height * 4 > record->length) {
        return;
    }
    const auto* rgba = static_cast<const uint8_t*>(record->data);
    if (window->UpdateTexture(width, height, GL_RGBA, rgba, index)) {
        window->SetVideoSize(width, height);
        GLES_V2_TrackPicture(context, index, width, height, rgba);
    }
}

// A frame record; the drain frees its claim after it ran.
void RunVideoFrame(GLES_V2_Context* context, GlesCommand* record)
{
    if (!context->mDrawQueue.IsFrameSlot(record)) {
        RunPushedFrame(context, record);
        return;
    }
    // A queued frame record is always claimed; one that is not has no picture to show.
    if (AtomicLoad(&record->channel) != 1) {
        return;
    }
    const int index = record->index;
    ParametricManagerV2* window = context->mWindows[index];
    auto* connection = static_cast<VXConnect*>(record->data);
    ConnectionMedia* media = connection ? connection->GetMedia() : nullptr;
    VXMedia* decoder = media ? media->GetVXMedia() : nullptr;
    if (window && context->mHasVideo[index] && decoder) {
        // The held picture keeps its bytes and its size together, whatever the decoder
        // does meanwhile (a resolution change cannot make the upload read past them).
        const VXPicture picture = decoder->AcquirePicture();
        if (picture && picture.format == AV_PIX_FMT_RGBA) {
            window->UpdateTexture(picture.width, picture.height, GL_RGBA, picture.data.get(), index);
            connection->SetFrameRendered(1);
            // The video size stays the decoded one when the picture was made smaller for
            // the cell: the lens circle and the de-warp's picture shape are in its pixels.
            if (picture.sourceWidth != 0 && picture.sourceHeight != 0) {
                window->SetVideoSize(picture.sourceWidth, picture.sourceHeight);
            }
            GLES_V2_TrackPicture(context, index, picture.width, picture.height, picture.data.get());
            context->mUploadLatency.Add(index, picture.timestampMs,
                                        std::chrono::duration_cast<std::chrono::milliseconds>(
                                            std::chrono::system_clock::now().time_since_epoch())
                                            .count());
        }
    }
}

// The commands that act on one window's manager; a window without one has nothing to
// act on. Text commands draw nothing: the wall has no text renderer.
void RunWindowCommand(GLES_V2_Context* context, GlesCommand* record)
{
    ParametricManagerV2* window = context->mWindows[record->index];
    if (!window) {
        return;
    }
    switch (record->command) {
    case GLES_COMMAND_VIEWANGLE:
        window->RequestViewAngle(static_cast<float>(record->x), static_cast<float>(record->width),
                                 static_cast<float>(record->y), static_cast<float>(record->height), record->index,
                                 record->optionA != 0, record->optionB != 0);
        break;
    case GLES_COMMAND_STARTLOADING:
        window->StartLoadingAnimation(record->index);
        break;
    case GLES_COMMAND_STOPLOADING:
        window->StopLoadingAnimation(record->index);
        break;
    case GLES_COMMAND_MOTIONTRACK:
        GLES_V2_RunMotionTrackCommand(context, record);
        break;
    case GLES_COMMAND_SWITCHMODE:
        window->SwitchMode(record->index, true);
        break;
    case GLES_COMMAND_RESIZE:
        if (context->mHeight > 0) {
            window->SetAspect(static_cast<float>(context->mWidth) / static_cast<float>(context->mHeight));
        }
        GLES_V2_Render(context, record->index);
        break;
    default:
        break;
    }
}

void RunReadPixels(GLES_V2_Context* context, GlesCommand* record)
{
    if (!record->data) {
        return;
    }
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(record->x, record->y, record->width, record->height, GL_RGBA, GL_UNSIGNED_BYTE, record->data);
    GLES_V2_InitParams* params = context->mInitParams;
    if (params && params->onReadPixels) {
        params->onReadPixels(static_cast<uint8_t*>(record->data), record->x, record->y, record->width,
                             record->height, params->user);
    }
}

// Polls the done word of a producer-owned record every 1 ms; true once the drain cleared it.
bool WaitForDrain(GlesCommand* record, int maxPolls)
{
    for (int i = 0; maxPolls < 0 || i < maxPolls; ++i) {
        if (AtomicLoad(&record->command) == 0) {
            return true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return AtomicLoad(&record->command) == 0;
}

// Frees a producer-owned record once the drain cannot touch it any more: unlinked when
// still queued, otherwise after the drain has finished running it (it clears the done
// word of every producer-owned record it ran).
void RemoveAndFree(GLES_V2_Context* context, GlesCommand* record)
{
    if (!context->mDrawQueue.Remove(record)) {
        WaitForDrain(record, -1);
    }
    delete record;
}

}  // namespace

void GLES_V2_ProcessDrawQueue(GLES_V2_Context* context)
{
    GLES_V2_ProcessDrawQueueWith(context, &GLES_V2_RunDrawCommand, nullptr);
}

void GLES_V2_ProcessDrawQueueWith(GLES_V2_Context* context, DrawCommandRunner run, void* user)
{
    if (!context) {
        return;
    }
    // The motion map drawn with a picture at the last turn is ready by now.
    GLES_V2_TrackDrawnMaps(context);
    DrawCommandQueue& queue = context->mDrawQueue;
    const int pending = queue.CollapseDrawRequests();
    // The records run back to back, with no pause after each: the drain runs on the GL
    // thread right before the frame is drawn, and a millisecond's sleep per record would
    // hold that thread a millisecond for every picture (a wall of 64 windows, most of a
    // frame) and put off the frame that shows them.
    for (int i = 0; i < pending; ++i) {
        GlesCommand* record = queue.TakeFirst();
        if (!record) {
            break;
        }
        // Read before it runs: a producer-owned record may be freed by its producer as
        // soon as the drain releases it, and a frame record refilled once it is free.
        const bool autoDelete = record->autoDelete != 0;
        const bool frameSlot = queue.IsFrameSlot(record);
        const bool oneWindow = ChangesOneWindow(record->command);
        // A sync and a frame-time record release their producer themselves, as they run:
        // from then on the record may be freed, or already be the producer's next one.
        const bool releasedByRun =
            record->command == GLES_COMMAND_SYNCDRAW || record->command == GLES_COMMAND_FRAMETIME;
        const int window = record->index;
        if (IsWallWindow(window)) {
            run(context, record, user);
            if (oneWindow) {
                GLES_V2_MarkWindowRedraw(context, window);
            } else {
                GLES_V2_MarkFullRedraw(context);
            }
        }
        if (frameSlot) {
            queue.ReleaseFrameSlot(record);
        } else if (autoDelete) {
            delete record;
        } else if (!releasedByRun || !IsWallWindow(window)) {
            // The waiting producer may free it from now on.
            AtomicExchange(&record->command, 0);
        }
    }
}

void GLES_V2_RunDrawCommand(GLES_V2_Context* context, GlesCommand* record, void*)
{
    if (!context || !record || !IsWallWindow(record->index)) {
        return;
    }
    switch (record->command) {
    case GLES_COMMAND_DRAWREQUEST:
        GLES_V2_Render(context, record->index);
        printf("GLES_COMMAND_DRAWREQUEST------------------------------%d\n", record->index);
        break;
    case GLES_COMMAND_VIDEOFRAME:
        RunVideoFrame(context, record);
        break;
    case GLES_COMMAND_FRAMETIME:
        // No text renderer exists, so there is no bitmap to show; the waiting producer
        // (if any) is released all the same.
        AtomicExchange(&record->command, 0);
        break;
    case GLES_COMMAND_STOPMOTIONTRACKING:
        GLES_V2_ClearMotionTracking(context, record->index);
        break;
    case GLES_COMMAND_READPIXELS:
        RunReadPixels(context, record);
        break;
    case GLES_COMMAND_SYNCDRAW:
        GLES_V2_Render(context, record->index);
        glFlush();
        AtomicExchange(&record->command, 0);
        break;
    default:
        RunWindowCommand(context, record);
        break;
    }
}

void GLES_V2_DropFramesOf(GLES_V2_Context* context, const void* connection)
{
    if (!context || !connection) {
        return;
    }
    const uint64_t dropped = context->mDrawQueue.DropFramesOf(connection);
    for (int i = 0; i < kWallWindowCount; ++i) {
        if (dropped & (uint64_t{1} << i)) {
            context->mHasVideo[i] = 0;
        }
    }
}

void GLES_V2_ClearDrawQueue(GLES_V2_Context* context)
{
    if (context) {
        context->mDrawQueue.Clear();
    }
}

void GLES_V2_AppendDrawCommand(GLES_V2_Context* context, GlesCommand* record)
{
    if (!context || !record) {
        FreeRecordIfAutoDelete(record);
        return;
    }
    context->mDrawQueue.Append(record);
}

void GLES_V2_OnRequestDraw(int, int window, GLES_V2_Context* context)
{
    printf("request draw..........................\n");
    GLES_V2_RequestDraw(context, window);
}

void GLES_V2_RequestDraw(GLES_V2_Context* context, int window)
{
    if (!context) {
        return;
    }
    printf("1 Mouse .......................................................scrnindex =%d\n", window);
    GLES_V2_AppendDrawCommand(context, NewGlesCommand(GLES_COMMAND_DRAWREQUEST, window));
}

void GLES_V2_StartLoadingAnimation(GLES_V2_Context* context, int window)
{
    if (context) {
        GLES_V2_AppendDrawCommand(context, NewGlesCommand(GLES_COMMAND_STARTLOADING, window));
    }
}

void GLES_V2_StopLoadingAnimation(GLES_V2_Context* context, int window)
{
    if (context) {
        GLES_V2_AppendDrawCommand(context, NewGlesCommand(GLES_COMMAND_STOPLOADING, window));
    }
}

void GLES_V2_PostText(GLES_V2_Context* context, const char* text, int window)
{
    if (!context) {
        return;
    }
    GlesCommand* record = NewGlesCommand(GLES_COMMAND_TEXT, window);
    SetGlesCommandText(record, text);
    GLES_V2_AppendDrawCommand(context, record);
}

void GLES_V2_StopMotionTracking(GLES_V2_Context* context, int window)
{
    if (context) {
        if (IsWallWindow(window)) {
            context->mMotionFlags[window].store(0);
        }
        GLES_V2_AppendDrawCommand(context, NewGlesCommand(GLES_COMMAND_STOPMOTIONTRACKING, window));
    }
}

void GLES_V2_PushVideoFrame(GLES_V2_Context* context, uint8_t* rgba, int width, int height, int window)
{
    if (!context || !rgba || !IsWallWindow(window) || width <= 0 || height <= 0 ||
        static_cast<int64_t>(width) * height * 4 > INT32_MAX) {
        return;
    }
    auto* record = new GlesCommand();
    record->command = GLES_COMMAND_VIDEOFRAME;
    record->data = rgba;
    record->length = width * height * 4;
    record->width = width;
    record->height = height;
    record->index = window;
    record->autoDelete = 0;
    context->mHasVideo[window] = 1;
    GLES_V2_AppendDrawCommand(context, record);
    WaitForDrain(record, 1000);
    context->mHasVideo[window] = 0;
    RemoveAndFree(context, record);
}

void GLES_V2_DrawSync(GLES_V2_Context* context, int window)
{
    if (!context) {
        return;
    }
    auto* record = new GlesCommand();
    record->command = GLES_COMMAND_SYNCDRAW;
    record->index = window;
    record->autoDelete = 0;
    GLES_V2_AppendDrawCommand(context, record);
    // A window outside 0..63 is never run, so its record would never be cleared.
    WaitForDrain(record, 1000);
    RemoveAndFree(context, record);
}

int GLES_V2_ReadPixels(GLES_V2_Context* context, uint8_t* buffer, int length, int x, int y, int width, int height)
{
    if (!context || !buffer || x < 0 || y < 0 || x >= context->mWidth || y >= context->mHeight || width <= 0 ||
        height <= 0) {
        return -1;
    }
    if (x + width > context->mWidth) {
        width = context->mWidth - x;
    }
    if (y + height > context->mHeight) {
        height = context->mHeight - y;
    }
    if (static_cast<int64_t>(width) * height * 4 > length) {
        return -1;
    }
    auto* record = new GlesCommand();
    record->command = GLES_COMMAND_READPIXELS;
    record->data = buffer;
    record->length = length;
    record->x = x;
    record->y = y;
    record->width = width;
    record->height = height;
    record->autoDelete = 0;
    GLES_V2_AppendDrawCommand(context, record);
    WaitForDrain(record, 1000);
    RemoveAndFree(context, record);
    return 0;
}
