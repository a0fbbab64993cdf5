#pragma once
// Whether the wall must draw and swap this frame, and how much of it, so that an idle
// wall costs almost nothing and a wall where one window changes redraws that window.
// Main (GL) thread only, except the two marks; reads the windows' change counts.
//
// A frame draws only what changed, and every change to what the wall shows reaches the
// next frame by one of these ways (nothing waits for a later frame):
// - marks of the whole wall (GLES_V2_MarkFullRedraw): every page message, input event
//   and view change (the instance); every draw command that is not for one window (the
//   drain); the render pass after a page-turn frame and after it applied a split; a
//   page set without a turn; the connect thread after a command for a window; the
//   status sink (a closed or lost channel, a dropped texture); the lens sinks (install
//   mode, lens count, distortion table).
// - marks of one window (GLES_V2_MarkWindowRedraw): each picture the drain uploads
//   (with it the lens circle, the shown overlay, the stopped spin and the cleared text
//   that the picture sink set just before it queued the picture, or before it dropped
//   one because the window's last still waits to be drained); each draw command for one
//   window (loading spin, view angle, mode switch, motion aim, text, frame time,
//   tracking stop); the frame-time sink hiding the overlay; a motion report that turns
//   a view (its zoom is set at once).
// - a window's own changes (ParametricManagerV2::ChangeCount): each tick of its
//   animation thread that moves an animation, a mode transition or the loading spin,
//   the tick that ends one included, and each start or stop of the spin from any
//   thread; and view-angle requests left queued by its last draw.
// A page turn and a pending split draw every cell every frame. A window's change only
// counts while the window is shown: a window that comes on screen does so by a layout,
// page or maximise change, which marks the whole wall. So a window that tracks motion,
// animates, spins or morphs redraws its own cell, at the pace of its ticks and pictures,
// and a tracking window without pictures costs what an idle one does.
//
// With nothing changed the loop still swaps every kIdleRedrawMs (twice a second), the
// kept back buffer as it is, without drawing; a back buffer that a swap destroys is
// drawn in full then, and every changed frame is drawn in full on it.
#include <cstdint>

struct GLES_V2_Context;

constexpr int32_t kIdleRedrawMs = 500;
constexpr int32_t kIdlePollMs = 10;  // how soon an idle loop looks again

// What this frame is to do. None: nothing to draw or swap. Full: draw every cell.
// Cells: the back buffer is kept, so only the cells of the windows that changed are
// drawn (GLES_V2_RenderChanged). Present: nothing changed, the kept buffer is swapped
// as it is.
enum class FrameKind { None, Full, Cells, Present };

// Any thread: the next frame draws every cell. Null does nothing.
void GLES_V2_MarkFullRedraw(GLES_V2_Context* context);
// Any thread: the next frame draws the window's cell, when it is shown. Null, or a
// window outside 0..63, does nothing.
void GLES_V2_MarkWindowRedraw(GLES_V2_Context* context, int window);
// Main thread: whether the window's cell shows anything other than it drew last (a
// mark, a change count that moved on, view-angle requests waiting). False outside 0..63.
bool GLES_V2_WindowChanged(GLES_V2_Context* context, int window);
// Main thread, as the window's cell is drawn: takes its mark and remembers its count.
void GLES_V2_WindowDrawn(GLES_V2_Context* context, int window);

// The frame to do now (which then counts as the last swapped frame; a Full frame takes
// the mark). Null context: None.
FrameKind GLES_V2_NextFrame(GLES_V2_Context* context, int32_t nowMs);
// The render loop's frame: draws what GLES_V2_NextFrame chooses and returns it (None:
// nothing to swap). Null context: None.
FrameKind GLES_V2_DrawFrame(GLES_V2_Context* context, int32_t nowMs);
