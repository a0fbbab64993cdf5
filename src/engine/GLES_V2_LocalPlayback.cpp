#include "engine/GLES_V2_LocalPlayback.h"

#include "engine/GLES_V2_Context.h"
#include "engine/GLES_V2_DrawQueue.h"

namespace {

// The context's field has the generic callback type; the hook's own type is restored
// before every call (a function-pointer round trip through another function-pointer
// type is well defined; void (*)() is the documented go-between).
using StoredCallback = void (*)(void*);

void Store(GLES_V2_Context* context, LocalTimeCallback callback)
{
    context->mLocalTimeCallback = reinterpret_cast<StoredCallback>(reinterpret_cast<void (*)()>(callback));
}

LocalTimeCallback Stored(const GLES_V2_Context* context)
{
    return reinterpret_cast<LocalTimeCallback>(reinterpret_cast<void (*)()>(context->mLocalTimeCallback));
}

}  // namespace

FilePlayerHandle GLES_V2_OpenLocalPlayback(GLES_V2_Context* context, const char* path, LocalTimeCallback timeCallback)
{
    if (!context)
        return nullptr;
    FilePlayerHandle player =
        filePlayer_Create(path, &GLES_V2_OnLocalStatus, &GLES_V2_OnLocalFrame, &GLES_V2_OnLocalUnused, context);
    if (!player)
        return nullptr;
    Store(context, timeCallback);
    filePlayer_Start(player);
    return player;
}

int GLES_V2_SeekLocalPlayback(FilePlayerHandle player, int seconds) { return filePlayer_Seek(player, seconds); }

int GLES_V2_GetLocalDuration(FilePlayerHandle player) { return filePlayer_GetDuration(player); }

int GLES_V2_StopLocalPlayback(GLES_V2_Context* context, FilePlayerHandle player)
{
    const int result = filePlayer_Destroy(player);
    if (context && result == 0)
        Store(context, nullptr);
    return result;
}

void GLES_V2_LocalPlaybackStub() {}

void GLES_V2_OnLocalStatus(int, int, int, void*) {}

void GLES_V2_OnLocalFrame(const uint8_t* rgba, int, int width, int height, int durationSec, int positionSec,
                          int64_t, void* user)
{
    auto* context = static_cast<GLES_V2_Context*>(user);
    if (!context || !rgba)
        return;
    // The upload only reads the picture.
    GLES_V2_PushVideoFrame(context, const_cast<uint8_t*>(rgba), width, height, 0);
    if (LocalTimeCallback callback = Stored(context))
        callback(positionSec, durationSec, 0);
}

void GLES_V2_OnLocalUnused(void*) {}
