#pragma once
// Whether the wall must draw and swap this frame, and how much of it, so that an idle
// wall costs almost nothing and a streaming one redraws only what has new pictures.
// Main (GL) thread only, except GLES_V2_MarkFullRedraw; reads the windows' animation
// state under their locks.
//
// One rule decides what a frame draws: a new picture redraws its window's cell, and
// anything else that changes what a cell shows marks the whole wall for a full redraw
// (GLES_V2_MarkFullRedraw). The marks come from where such changes enter the wall: every
// page message, input event and view change (the instance), every draw command other
// than a picture (the drain), the render pass when it has just applied a split or a page
// turn, a page set without a turn, and the connection events that change a window
// without a command (a closed or lost channel). A new wall starts marked. A window that
// animates, spins its loading picture, morphs between modes or tracks motion, a page turn
// and a pending split draw every frame in full, and so does the frame after they stop.
//
// A frame is skipped only when nothing the wall shows can have changed since the last
// drawn frame. What other threads change without a mark (a circle) still shows within
// kIdleRedrawMs: the wall draws every cell at least that often, twice a second, which
// keeps a wall of 64 empty windows well under a core.
#include <cstdint>

struct GLES_V2_Context;

constexpr int32_t kIdleRedrawMs = 500;
constexpr int32_t kIdlePollMs = 10;  // how soon an idle loop looks again

// What this frame is to draw. Pictures: only new pictures ran since the last frame, the
// back buffer is preserved and a full frame was drawn within kIdleRedrawMs, so only the
// cells whose window got a picture are drawn (GLES_V2_RenderChanged); anything else
// draws every cell.
enum class FrameKind { None, Full, Pictures };

// Any thread: the next frame draws every cell. Null does nothing.
void GLES_V2_MarkFullRedraw(GLES_V2_Context* context);

// The frame to draw now (which then counts as the last drawn frame; a Full frame takes
// the mark). Null context: None.
FrameKind GLES_V2_NextFrame(GLES_V2_Context* context, int32_t nowMs);
// GLES_V2_NextFrame(...) != FrameKind::None.
bool GLES_V2_FrameNeeded(GLES_V2_Context* context, int32_t nowMs);
// The render loop's frame: draws what GLES_V2_NextFrame chooses and returns it (None:
// nothing was drawn and there is nothing to swap). Null context: None.
FrameKind GLES_V2_DrawFrame(GLES_V2_Context* context, int32_t nowMs);
