#pragma once
// A wall's life: building it on the current GL context with its windows wired to the
// engine (draw requests, animation ends, motion reports), registering it with its
// connector manager, and tearing it down again. This sits above the wall context
// (GLES_V2_Context.h), the connector manager, the draw queue and the animations, which
// is why the context itself calls none of them.
//
// Threads: the main (GL) thread, with the GL context current.
#include "engine/GLES_V2_Context.h"

// Builds the wall on the GL context current on the calling (main) thread and registers
// it with `manager` (which may be null). The two integers are ignored. Never null.
GLES_V2_Context* GLES_V2_CreateContext(int width, int height, int unusedA, int unusedB,
                                       GLES_V2_ConnectorManager* manager, GLES_V2_InitParams* params);
// The GL set-up (shared surfaces, window managers, split state); null does nothing.
void GLES_V2_SetupGL(GLES_V2_Context* context);
// Unregisters from the connector manager, stops the wall, reports its upload figures and
// deletes the context, which frees everything it owns (window managers and their
// threads, surfaces, textures, tables, queued records). Null does nothing. Main thread.
void GLES_V2_DestroyContext(GLES_V2_Context* context);
