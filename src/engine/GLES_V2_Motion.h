#pragma once
// The engine's side of motion tracking: the wall's feed of pictures to the tracker, its
// report callback and the clean-up when a window stops tracking.
//
// Threads: main (GL) thread, except GLES_V2_HandPictureToTracker (decode threads): the
// drain feeds the tracker and runs the report callback; mTrackSlots is main-thread
// state, mFrameCounters atomic. The report callback takes the wall lock around its
// window-manager calls (and queues its record, if any, after releasing it).
#include "engine/GlesCommand.h"

#include <cstdint>

struct GLES_V2_Context;
class ParametricManagerV2;
class VXMedia;

constexpr int kTrackSlotCount = 5;

// After a window's picture was uploaded: the picture is counted, and when motion
// tracking is on for the window, the tracker is in GPU mode and this is its first,
// fourth, seventh... picture (its frame counter was a multiple of 3), the tracker takes
// the picture (RGBA, width x height) and draws its pass for the window; the map is read
// back and tracked (and reported) by the next GLES_V2_TrackDrawnMaps. Null context or a
// window outside 0..63 does nothing.
void GLES_V2_TrackPicture(GLES_V2_Context* context, int window, int width, int height, const uint8_t* rgba);
// Main thread, at the start of every drain: tracks the map the last pass left, if any.
// Null does nothing.
void GLES_V2_TrackDrawnMaps(GLES_V2_Context* context);
// The picture sink's step, on a decode thread: when the tracker is not in GPU mode and
// motion tracking is on for the window, the decoder's RGBA picture is handed to the
// tracker, which has tracked it when this returns, and counted. The wall's own tracker
// is in GPU mode and fed by the drain: this is for one that is not. Null does nothing.
void GLES_V2_HandPictureToTracker(GLES_V2_Context* context, int window, const VXMedia* decoder);

// The tracker's report callback; user is the wall context, channel the window, slot the
// box's id. A released (lost) box frees its slot and clears its tracking point. A new
// box (slot -1) takes the window's first free slot. The slot must be one the window's
// view mode shows (mode 1: 0; 5: 0..3; 7 and 10: 0..1; 8: 0..4; other modes none);
// then the slot's view is unzoomed and turned toward the box's aim point
// (GLES_V2_MotionAimPoint), as a wall mount or not by GLES_V2_MotionWallMount. Returns
// the slot, or -1 (the box is dropped, and a slot it held is freed).
int OnMotionTracking(float x0, float y0, float x1, float y1, float gridWidth, float gridHeight, int slot, int window,
                     void* user, bool release);

// The window's first free tracking slot, now marked used; -1 when all five are used.
int GLES_V2_AllocTrackSlot(GLES_V2_Context* context, int window);

// The point of a window of width x height pixels that a tracked view is turned toward,
// for a box of the 50 x 50 cell grid (rows counted from the bottom), in pixels from the
// window's top-left: across, half the box's last column; down, its top row. The first
// column and row are not used.
void GLES_V2_MotionAimPoint(float x0, float y0, float x1, float y1, float width, float height, float* x, float* y);
// Whether a tracked view is turned as a wall mount: the window's install mode is not 0,
// or, while it is unknown (-1), the window manager's own install-mode byte is not 0.
bool GLES_V2_MotionWallMount(int installMode, const ParametricManagerV2* window);

// Draw command 19 on the main thread: the tracker forgets the window's boxes (each is
// reported lost, which frees its slot) and the window's slots and tracking points are
// cleared.
void GLES_V2_ClearMotionTracking(GLES_V2_Context* context, int window);

// Draw command 14 on the main thread (queued by the report callback of a tracker that
// is not in GPU mode): turns view `extra` (the box's slot) of the window toward (x, y)
// of a window of width x height, as the report would have in GPU mode; optionB
// animates, `channel` non-zero means wall mount.
void GLES_V2_RunMotionTrackCommand(GLES_V2_Context* context, const GlesCommand* record);

// The tracker's minimum blob size (cells) and lifetime (tracked frames); a value below 1
// keeps the current one. Nothing in the system calls it.
void GLES_V2_SetMotionParameters(GLES_V2_Context* context, int minimumBlobSize, int lifetime);
// Returns the current page; nothing in the system calls it.
int GLES_V2_GetTrackingFlag(GLES_V2_Context* context);
