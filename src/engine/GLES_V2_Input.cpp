/*
 * Routes mouse gestures and selection changes from page coordinates to the window managers. A
 * press hit-tests the wall and stores the window in mIndex; later moves and the release go to that
 * window without a new hit test, while the wheel does its own each time. Before each gesture the
 * manager gets its current cell size and the point is shifted into cell coordinates. The
 * selection, mSelected, is separate from mIndex and outlives a press on empty space.
 */
#include "engine/GLES_V2_Input.h"

#include "engine/GLES_V2_Context.h"
#include "engine/GLES_V2_DrawQueue.h"
#include "engine/GLES_V2_Windows.h"
#include "engine/SplitLayout.h"
#include "render/window/ParametricManagerV2.h"

#include <cstdio>

namespace {

// Gives the window its cell size and returns the cell's origin in page pixels.
void PrepareCell(GLES_V2_Context* context, int window, ParametricManagerV2* wm, int* originX, int* originY)
{
    int x = 0, y = 0, w = 0, h = 0;
    GLES_V2_GetWindowRect(context, window, &x, &y, &w, &h);
    wm->SetViewportSize(w, h);
    *originX = x;
    *originY = y;
}

// The window's own install mode, or the page's while it has none.
int InstallModeOf(GLES_V2_Context* context, int window, int fromPage)
{
    // A window's own mode comes from the lens sink and takes precedence over the page's value.
    const int own = context->mInstallMode[window];
    return own == INSTALL_MODE_UNKNOWN ? fromPage : own;
}

}  // namespace

void GLES_V2_MouseDown(GLES_V2_Context* context, int x, int y, int* window)
{
    if (!context) {
        return;
    }
    const int hit = GLES_V2_GetScreenIndex(context, x, y);
    ParametricManagerV2* wm = GLES_V2_WindowOf(context, hit);
    // Set before the early return, so a press over no window also ends the hold of the previously
    // pressed one.
    context->mIndex = wm ? hit : -1;
    printf("GLES_V2_MouseDown index = %d\n", context->mIndex);
    if (window) {
        *window = context->mIndex;
    }
    if (!wm) {
        return;
    }
    // The old mark is cleared before the new one is set; in the other order, pressing the already
    // selected window would leave it unmarked.
    if (ParametricManagerV2* old = GLES_V2_WindowOf(context, context->mSelected)) {
        old->SetWindowSelected(false);
    }
    context->mSelected = hit;
    wm->SetWindowSelected(true);
    int originX = 0, originY = 0;
    PrepareCell(context, hit, wm, &originX, &originY);
    // With the cell's origin at (400, 300), a press at page point (450, 320) reaches the manager
    // as (50, 20).
    wm->MouseDown(x - originX, y - originY);
    GLES_V2_RequestDraw(context, hit);
    // Read after the press has been handled, so it reflects any view that the press selected.
    context->srcindex = wm->GetSelectedView(0);
    printf("mouse down ......mgn->mIndex:%d,mgn->mSelected:%d,srcindex=%d\n", context->mIndex, context->mSelected,
           context->srcindex);
}

void GLES_V2_MouseMove(GLES_V2_Context* context, int x, int y, int installMode)
{
    if (!context) {
        return;
    }
    printf("GLES_V2_MouseMove ......mgn->mIndex\n");
    const int index = context->mIndex;
    ParametricManagerV2* wm = GLES_V2_WindowOf(context, index);
    if (!wm) {
        return;
    }
    // The cell is looked up again on each move, so a layout change during the drag is followed. A
    // pointer outside the cell gives coordinates below 0 or beyond its size.
    int originX = 0, originY = 0;
    PrepareCell(context, index, wm, &originX, &originY);
    wm->MouseMove(x - originX, y - originY, InstallModeOf(context, index, installMode), 0);
}

void GLES_V2_MouseUp(GLES_V2_Context* context, int x, int y, int installMode)
{
    if (!context) {
        return;
    }
    printf("GLES_V2_MouseUp ......mgn->mIndex\n");
    // mIndex is read but not reset here; it keeps naming this window until the next press.
    const int index = context->mIndex;
    ParametricManagerV2* wm = GLES_V2_WindowOf(context, index);
    if (!wm) {
        return;
    }
    printf("mgn->mInstallMode[mgn->mIndex] = %d", context->mInstallMode[index].load());
    int originX = 0, originY = 0;
    PrepareCell(context, index, wm, &originX, &originY);
    wm->MouseUp(x - originX, y - originY, InstallModeOf(context, index, installMode));
}

void GLES_V2_MouseWheel(GLES_V2_Context* context, int delta, int x, int y)
{
    if (!context) {
        return;
    }
    // Declared before the hit test so that the layout lookup and the gesture run under one hold of
    // the lock.
    WallLock lock(context);
    const int hit = GLES_V2_GetScreenIndex(context, x, y);
    if (ParametricManagerV2* wm = GLES_V2_WindowOf(context, hit)) {
        int originX = 0, originY = 0;
        PrepareCell(context, hit, wm, &originX, &originY);
        wm->MouseWheel(delta, x - originX, y - originY, 0);
    }
}

void GLES_V2_SetSelected(GLES_V2_Context* context, int window)
{
    ParametricManagerV2* wm = GLES_V2_WindowOf(context, window);
    if (!wm) {
        return;
    }
    printf("1 GLES_V2_SetSelected  GLES_V2_RequestDraw ...\n");
    {
        WallLock lock(context);
        if (ParametricManagerV2* old = GLES_V2_WindowOf(context, context->mSelected)) {
            old->SetWindowSelected(false);
        }
        context->mSelected = window;
        wm->SetWindowSelected(true);
        // The maximised view shows the selected window whatever the page; its page
        // stays for when the split comes back.
        if (context->mSplit > 0 && context->mSplit < kSplitLayoutCount) {
            const int count = g_splitLayouts[context->mSplit].count;
            // Integer division gives the page: with 4 cells, window 9 is on page 2, which holds
            // windows 8 to 11.
            if (window / count != context->mPage) {
                context->mPage = window / count;
            }
        }
    }
    printf("2 GLES_V2_SetSelected  GLES_V2_RequestDraw ...\n");
    // Queued after the block above has released the wall lock, so the lock is not held while the
    // record is appended.
    GLES_V2_RequestDraw(context, window);
}

int GLES_V2_GetSelectedView(GLES_V2_Context* context, int window)
{
    ParametricManagerV2* wm = GLES_V2_WindowOf(context, window);
    // The 0 returned for no window is also a valid view index, so callers cannot tell the two
    // apart by the result.
    return wm ? wm->GetSelectedView(0) : 0;
}
