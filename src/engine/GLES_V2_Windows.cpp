/*
 * Maps view pixels to windows and back through the split table, records layout changes, and
 * forwards per-window operations to the window's manager. A layout change has two steps: a setter
 * stores the row in mPendingSplit, while hit tests and rectangles go on using mSplit until the
 * pending row is applied. Install modes and motion flags sit in per-window arrays of the context
 * and need no manager.
 */
#include "engine/GLES_V2_Windows.h"

#include "engine/GLES_V2_Context.h"
#include "engine/GLES_V2_DrawQueue.h"
#include "engine/SplitLayout.h"
#include "render/window/ParametricManagerV2.h"

#include <cstdio>

int GLES_V2_GetScreenIndex(GLES_V2_Context* context, int x, int y)
{
    if (!context) {
        return 0;
    }
    printf("gles v2 GetScreenIndex ....\n");
    // The maximised row has one window, so the selected one is returned for any point, even one
    // outside the view.
    if (context->mSplit == 0) {
        return context->mSelected;
    }
    if (context->mSplit < 0 || context->mSplit >= kSplitLayoutCount) {
        return -1;
    }
    const SplitLayout& layout = g_splitLayouts[context->mSplit];
    int unitW = 0, unitH = 0;
    // Integer units leave a strip uncovered: a view 1000 wide in row 1 has unit 83, so its cells
    // end at 996 and x = 998 finds no window. Both cell tests include their edges, so x = 498 in
    // the top half fits cells 0 and 1, and the loop returns 0.
    SplitUnit(context->mSplit, context->mWidth, context->mHeight, &unitW, &unitH);
    for (int k = 0; k < layout.count; ++k) {
        const SplitCell& c = layout.cells[k];
        if (c.x * unitW <= x && x <= (c.x + c.w) * unitW && c.y * unitH <= y && y <= (c.y + c.h) * unitH) {
            // The last page may have more cells than windows left: in row 11 (49 cells) on page 1,
            // k = 14 is window 63, but k = 15 would be 64 and gives -1.
            const int window = context->mPage * layout.count + k;
            return IsWallWindow(window) ? window : -1;
        }
    }
    return -1;
}

void GLES_V2_GetWindowRect(GLES_V2_Context* context, int window, int* x, int* y, int* width, int* height)
{
    // On this return the four outputs are left unwritten.
    if (!context || context->mSplit < 0 || context->mSplit >= kSplitLayoutCount) {
        return;
    }
    const SplitLayout& layout = g_splitLayouts[context->mSplit];
    // The cell of the window's position on its page: a window of a later page, or any
    // window past the layout's cell count, would otherwise read past the layout's cell
    // table.
    const int position = context->mSplit == 0 ? 0 : window % layout.count;
    int unitW = 0, unitH = 0;
    SplitUnit(context->mSplit, context->mWidth, context->mHeight, &unitW, &unitH);
    // A negative window has a remainder of zero or below, so it is clamped to cell 0. Example:
    // window 6 in row 1 is position 2, cell {0, 6, 6, 6}; on a 1200 x 600 view the units are 100
    // and 50, giving x 0, y 300, width 600, height 300.
    const SplitCell& c = layout.cells[position < 0 ? 0 : position];
    *x = c.x * unitW;
    *y = c.y * unitH;
    *width = c.w * unitW;
    *height = c.h * unitH;
}

int GLES_V2_GetSelected(GLES_V2_Context* context)
{
    return context ? context->mSelected : 0;
}

int GLES_V2_GetCuriseIndex(GLES_V2_Context* context)
{
    return context ? context->srcindex : 0;
}

void GLES_V2_SetSplitMode(GLES_V2_Context* context, int row, int)
{
    if (!context || row < 0 || row >= kSplitLayoutCount) {
        return;
    }
    context->mPendingSplit = row;
    context->mSplitTransition = 0.0f;
}

int GLES_V2_GetSplitMode(GLES_V2_Context* context)
{
    if (!context) {
        return 0;
    }
    // Reading the mode also resets the transition, and the result is the applied row even while
    // another is pending.
    context->mSplitTransition = 0.0f;
    return context->mSplit;
}

int GLES_V2_RequestedSplit(const GLES_V2_Context* context)
{
    if (!context) {
        return 0;
    }
    // A negative pending value means none is waiting; 0 is a real request, for the maximised row.
    return context->mPendingSplit >= 0 ? context->mPendingSplit : context->mSplit;
}

void GLES_V2_SwitchScreen(GLES_V2_Context* context)
{
    if (!context) {
        return;
    }
    WallLock lock(context);
    // Example with row 2 applied and nothing pending: the first toggle saves 2 and requests 0; a
    // second before the next frame sees 0 requested, requests 2 again and sets the saved row to
    // -1. With row 0 requested and no saved row, nothing changes.
    const int split = GLES_V2_RequestedSplit(context);
    if (split != 0) {
        context->mSavedSplit = split;
        context->mPendingSplit = 0;
        context->mSplitTransition = 0.0f;
    } else if (context->mSavedSplit >= 0) {
        context->mPendingSplit = context->mSavedSplit;
        context->mSavedSplit = -1;
        context->mSplitTransition = 0.0f;
    }
}

void GLES_V2_SetScreenCount(GLES_V2_Context*, int, int) {}

void GLES_V2_SwitchMode(GLES_V2_Context* context, int mode, int window, int animate)
{
    if (ParametricManagerV2* wm = GLES_V2_WindowOf(context, window)) {
        WallLock lock(context);
        wm->SwitchMode(mode, animate != 0);
    }
}

void GLES_V2_StopAnimation(GLES_V2_Context* context, uint32_t animation, int window)
{
    if (ParametricManagerV2* wm = GLES_V2_WindowOf(context, window)) {
        WallLock lock(context);
        wm->StopAnimation(animation);
    }
}

void GLES_V2_StopAllAnimations(GLES_V2_Context* context, int window)
{
    if (ParametricManagerV2* wm = GLES_V2_WindowOf(context, window)) {
        WallLock lock(context);
        wm->StopAllAnimations();
    }
}

void GLES_V2_StopWindowAnimations(GLES_V2_Context* context, int window)
{
    if (ParametricManagerV2* wm = GLES_V2_WindowOf(context, window)) {
        wm->StopAllAnimations();
    }
}

void GLES_V2_UpdateViewAngle(GLES_V2_Context* context, float fieldOfView, int window)
{
    if (ParametricManagerV2* wm = GLES_V2_WindowOf(context, window)) {
        WallLock lock(context);
        wm->UpdateViewAngle(fieldOfView);
    }
}

void GLES_V2_EnableGrid(GLES_V2_Context* context, int on, int window)
{
    if (ParametricManagerV2* wm = GLES_V2_WindowOf(context, window)) {
        WallLock lock(context);
        wm->EnableGrid(on != 0);
    }
}

int GLES_V2_GetWindowMode(GLES_V2_Context* context, int window)
{
    ParametricManagerV2* wm = GLES_V2_WindowOf(context, window);
    return wm ? wm->GetMode() : 0;
}

void GLES_V2_SetInstallMode(GLES_V2_Context* context, int installMode, int window)
{
    // A mode or window out of range leaves the stored install mode as it was.
    if (context && IsWallWindow(window) && installMode >= INSTALL_CEILING && installMode <= INSTALL_WALL2) {
        context->mInstallMode[window] = installMode;
    }
}

int GLES_V2_GetInstallMode(GLES_V2_Context* context, int window)
{
    return context && IsWallWindow(window) ? context->mInstallMode[window].load() : 0;
}

void GLES_V2_StartMotionTracking(GLES_V2_Context* context, int window)
{
    if (context && IsWallWindow(window)) {
        context->mMotionFlags[window].store(1);
    }
}
