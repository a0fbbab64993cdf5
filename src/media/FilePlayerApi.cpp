/*
 * Puts plain functions around FilePlayer, with the object's own pointer as the handle. Creation
 * yields a handle only for a file that opened, and the other calls test it for null and forward to
 * the object. Failures come back as null or -1.
 */
#include "media/FilePlayerApi.h"

#include <cstdio>
#include <new>

namespace {
int Invalid()
{
    printf("Invalid filePlayer handle.\n");
    return -1;
}
}  // namespace

FilePlayerHandle filePlayer_Create(const char* path, FilePlayerStatusCallback status, FilePlayerFrameCallback frame,
                                   FilePlayerThirdCallback third, void* ctx)
{
    // With nothrow, exhausted memory ends in the same null result as a file that does not open.
    FilePlayer* player = new (std::nothrow) FilePlayer(ctx);
    if (!player)
        return nullptr;
    if (player->OpenFile(path) != 0) {
        delete player;
        return nullptr;
    }
    player->SetCallbacks(status, frame, third);
    return player;
}

int filePlayer_Start(FilePlayerHandle handle)
{
    if (!handle) {
        printf("Invalid filePlayer handle\n");
        return -1;
    }
    return handle->Start();
}

int filePlayer_Stop(FilePlayerHandle handle)
{
    if (!handle)
        return Invalid();
    handle->Stop();
    return 0;
}

int filePlayer_Pause(FilePlayerHandle handle, int pause)
{
    if (!handle)
        return Invalid();
    // Values other than 0 and 1 change nothing and still return 0.
    if (pause == 1)
        handle->Pause();
    else if (pause == 0)
        handle->Resume();
    return 0;
}

int filePlayer_Seek(FilePlayerHandle handle, int seconds)
{
    if (!handle)
        return Invalid();
    handle->Seek(seconds);
    return 0;
}

int filePlayer_GetDuration(FilePlayerHandle handle)
{
    if (!handle)
        return Invalid();
    return handle->GetDuration();
}

int filePlayer_Destroy(FilePlayerHandle handle)
{
    if (!handle)
        return Invalid();
    delete handle;
    return 0;
}
