#pragma once
// The wall's AV file player hooks: a file or address that FFmpeg's demuxers open, played
// by an AVFilePlayer (media/AVFilePlayer.h) into one window. Nothing in the plug-in
// calls them.
//
// Each picture reaches the window through the synchronous video-frame producer: the
// player's thread waits (at most 1000 polls of 1 ms) until the main thread's drain has
// uploaded it, so the player runs no further ahead than the wall shows.
//
// Ownership: GLES_V2_OpenAVPlayback makes a GLES_V2_AVPlayer, which holds the player and
// names its wall; GLES_V2_CloseAVPlayback (or GLES_V2_DeleteAVPlayer alone) frees it.
// The wall context must outlive its players.
// Threads: open, seek, close and delete on the main thread (close and delete join the
// player's thread); the position may be read from any thread.
#include <cstdint>

struct GLES_V2_Context;
struct GLES_V2_AVPlayer;

// A started player of url for the window (0..63), or null (printed reason) when the input
// cannot be played, the window is outside the wall or context is null. crop: crop the
// pictures to the fisheye circle of the first one. startTime: the recording's wall-clock
// start, seconds since the epoch (for the player's on-screen text).
GLES_V2_AVPlayer* GLES_V2_OpenAVPlayback(GLES_V2_Context* context, const char* url, int window, bool crop,
                                         int64_t startTime);
// Asks the player to seek to the key frame at or before seconds. Null does nothing.
void GLES_V2_SeekAVPlayback(GLES_V2_AVPlayer* player, int seconds);
// Stops the player; then, under the context lock, its window's animations stop, its video
// texture is dropped and its overlay hidden; then the player is deleted. Null does
// nothing.
void GLES_V2_CloseAVPlayback(GLES_V2_AVPlayer* player);
// Stops (joins) and frees the player, leaving its window as it is. Null does nothing.
void GLES_V2_DeleteAVPlayer(GLES_V2_AVPlayer* player);
// The time of the last picture shown, seconds; -1 before the first (or for null).
double GLES_V2_GetAVPlaybackPosition(const GLES_V2_AVPlayer* player);
// 0; nothing calls it.
int GLES_V2_AVPlaybackStub();
// Empty; nothing calls it.
void GLES_V2_AVPlaybackStub2();
