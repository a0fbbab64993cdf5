#pragma once
// The body of a wall thread that owns the GL work: set-up, then drain and render until
// the wall stops running. Nothing in the plug-in starts it (the host's main thread does
// this work instead).
struct GLES_V2_Context;

// Runs on a thread with a GL context current. Sets the wall up (unless its windows are
// already built), clears mInitialising, calls the parameters block's onInitCompleted;
// then, until mRunning drops to 0, drains the draw queue every pass (1 ms apart) and
// renders the wall every 16th pass; finally frees the 64 window managers (their
// animation threads joined) and logs "terminate GLES Thread...". Null does nothing.
void GLES_V2_ThreadMain(GLES_V2_Context* context);
