#pragma once
// The engine's direct setters of a window's lens, circle, view and texture state. Nothing
// in the plug-in calls them. Main thread; each takes the context lock around its
// window-manager call (context lock first, then the manager's own). A null context or a
// window outside 0..63 makes each return without effect (0 / null for those with a
// value).
#include <GLES2/gl2.h>

#include <cstdint>

struct GLES_V2_Context;

// One transform of one view of mode's layout in the window's renderer (kind 0 translate,
// 1 scale, 2 rotation; targetSet: the second set), then a draw request for the window.
void GLES_V2_SetViewParameter(GLES_V2_Context* context, int mode, float x, float y, float z, int kind, int view,
                              int targetSet, int window);

// Circle calibration (0 off, 1 or 2 circles) and its circles 0 and 1.
void GLES_V2_SetCircleCount(GLES_V2_Context* context, int count, int window);
// (0, 0, 1) when the window refuses the circle index (or there is no window).
void GLES_V2_GetCircleParameters(GLES_V2_Context* context, float* x, float* y, float* radius, int circle,
                                 int window);
void GLES_V2_SetCircleParameters(GLES_V2_Context* context, float x, float y, float radius, int circle, int window);

// Only while the window shows mode 15.
void GLES_V2_SetMode15Parameters(GLES_V2_Context* context, float a, float b, float c, float d, float e, float f,
                                 float g, float h, int window);
void GLES_V2_SetMode15ValueA(GLES_V2_Context* context, int value, int window);
void GLES_V2_SetMode15ValueB(GLES_V2_Context* context, int value, int window);

// The window keeps the pointer: points (count x, y pairs) must outlive its use.
void GLES_V2_SetDistortionTable(GLES_V2_Context* context, const float* points, int count, float value, int window);
// Lens 0 or 1 (other indices are ignored by the window).
void GLES_V2_SetLensParameters(GLES_V2_Context* context, float x, float y, float radius, float rx, float ry,
                               float rz, int lens, int window);
void GLES_V2_SetDualLens(GLES_V2_Context* context, int on, int window);
// The window's stitch option, for counts 0..2 only.
void GLES_V2_SetCircleCountAll(GLES_V2_Context* context, int count, int window);

// Installs a texture name owned by the caller as the window's video, with its size.
void GLES_V2_SetVideoTexture(GLES_V2_Context* context, GLuint texture, int width, int height, int window);
// The window's video texture (0 none) and the size of its last picture.
GLuint GLES_V2_GetVideoTexture(GLES_V2_Context* context, int* width, int* height, int window);

// The context for a window 0..63, else null; the two values are ignored.
GLES_V2_Context* GLES_V2_CheckWindow(GLES_V2_Context* context, int unusedA, int unusedB, int window);
