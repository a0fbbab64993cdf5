#pragma once
// The wall render pass: every window of the current page in its cell of the current
// split layout, then the page turn while one runs, then a pending split change.
// Main (GL) thread only; takes no lock.
#include "engine/GLES_V2_Context.h"

// The window argument is ignored: the whole page is drawn. Null does nothing.
void GLES_V2_Render(GLES_V2_Context* context, int window);
// Draws only the cells whose window changed since it was drawn last
// (GLES_V2_WindowChanged), over what the preserved back buffer still holds
// (GLES_V2_NextFrame decides when that is allowed); no page turn, no split change.
void GLES_V2_RenderChanged(GLES_V2_Context* context);
// The window shown in cell k of the current layout: the selected one when maximised,
// else the page's k-th. The layout must be valid and k one of its cells.
int GLES_V2_CellWindow(const GLES_V2_Context* context, int k);

// Nothing calls it, so the wall stays on page 0. Pages 0 .. 64 / cells - 1.
void GLES_V2_SwitchPage(GLES_V2_Context* context, int page, int animate);
