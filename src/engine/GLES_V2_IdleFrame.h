#pragma once
// Whether the wall must draw and swap this frame, so that an idle wall costs almost
// nothing. Main (GL) thread only; reads the windows' animation state under their locks.
//
// A frame is skipped only when nothing the wall shows can have changed since the last
// drawn frame: no draw command ran (pictures, view changes, read-backs all come as
// commands), the instance saw no page message, input event or view change, no window
// animates, spins its loading picture, morphs between modes or tracks motion, and no page
// turn or split change runs. Changes that other threads make without a command (a
// circle, a text flag) still show within kIdleRedrawMs: an idle wall draws that often,
// twice a second, which keeps a wall of 64 empty windows well under a core. A wall that
// streams draws a frame for nearly every swap; when its back buffer is kept, such a
// frame redraws only the windows with a new picture, and every cell at least that often.
#include <cstdint>

struct GLES_V2_Context;

constexpr int32_t kIdleRedrawMs = 500;
constexpr int32_t kIdlePollMs = 10;  // how soon an idle loop looks again

// What this frame is to draw. Pictures: only pictures ran since the last frame, the back
// buffer is preserved and a full frame was drawn within kIdleRedrawMs, so only the
// cells whose window got a picture are drawn (GLES_V2_RenderChanged); anything else
// that changed draws every cell.
enum class FrameKind { None, Full, Pictures };

// The frame to draw now (which then counts as the last drawn frame); pageActivity: the
// instance handled a message, an input event or a view change since the previous call.
// Null context: None.
FrameKind GLES_V2_NextFrame(GLES_V2_Context* context, bool pageActivity, int32_t nowMs);
// GLES_V2_NextFrame(...) != FrameKind::None.
bool GLES_V2_FrameNeeded(GLES_V2_Context* context, bool pageActivity, int32_t nowMs);
