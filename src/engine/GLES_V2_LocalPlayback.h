#pragma once
// The wall's local-playback hooks: play a local recording file (media/FilePlayer.h)
// into window 0, reporting the position through a time callback. Nothing in the
// plug-in calls them yet.
//
// The time callback is kept in the context's mLocalTimeCallback (one per wall, so one
// local playback per wall at a time). Pictures are handed to the main thread with the
// synchronous video-frame producer, so OnLocalFrame runs on the player's video thread
// and returns once the main thread took the picture (or after 1000 polls of 1 ms).
#include "media/FilePlayerApi.h"

#include <cstdint>

struct GLES_V2_Context;

// (positionSec, durationSec, 0) after each picture is shown.
typedef void (*LocalTimeCallback)(int positionSec, int durationSec, int reserved);

// Stores timeCallback, makes and starts a player with the context as its user. The
// player, or null (nothing stored) when the file cannot be played or context is null.
// The caller frees it with GLES_V2_StopLocalPlayback.
FilePlayerHandle GLES_V2_OpenLocalPlayback(GLES_V2_Context* context, const char* path, LocalTimeCallback timeCallback);
// Forwarders; -1 for a null player.
int GLES_V2_SeekLocalPlayback(FilePlayerHandle player, int seconds);
int GLES_V2_GetLocalDuration(FilePlayerHandle player);
// Stops, joins and frees the player, and clears the context's time callback. -1 for a
// null player.
int GLES_V2_StopLocalPlayback(GLES_V2_Context* context, FilePlayerHandle player);
void GLES_V2_LocalPlaybackStub();

// The player's callbacks (status and unused ones do nothing).
void GLES_V2_OnLocalStatus(int videoDone, int audioDone, int readDone, void* context);
void GLES_V2_OnLocalFrame(const uint8_t* rgba, int decodedBytes, int width, int height, int durationSec,
                          int positionSec, int64_t timestampMs, void* context);
void GLES_V2_OnLocalUnused(void* context);
