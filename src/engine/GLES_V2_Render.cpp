#include "engine/GLES_V2_Render.h"

#include "engine/GLES_V2_IdleFrame.h"
#include "engine/SplitLayout.h"
#include "render/window/ParametricManagerV2.h"
#include "render/surfaces/PictureUpload.h"
#include "render/window/RotatePage.h"

namespace {

// One frame of the page turn: the wall just drawn becomes the page texture, and the
// page-turn surface draws it turned 5 degrees further; the page switches half way.
void DrawPageTurn(GLES_V2_Context* context)
{
    if (!context->mRotatePage || !context->mReadBuffer) {
        return;
    }
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, context->mWidth, context->mHeight, GL_RGBA, GL_UNSIGNED_BYTE, context->mReadBuffer);
    glClear(GL_COLOR_BUFFER_BIT);
    if (context->mPageTexture) {
        glDeleteTextures(1, &context->mPageTexture);
        context->mPageTexture = 0;
    }
    context->mPageTexture =
        ParametricManagerV2::CreateTexture(context->mWidth, context->mHeight, GL_RGBA, context->mReadBuffer);
    context->mRotatePage->SetTexture(context->mPageTexture, 0);
    context->mPageAngle += 5.0f;
    context->mRotatePage->SetAngle(0.0f, context->mPageAngle);
    context->mRotatePage->SetDirection(context->mPageDirection);
    context->mRotatePage->DrawSelf(0);
    if (context->mTargetPage >= 0 && context->mTargetPage != context->mPage && context->mPageAngle >= 90.0f) {
        context->mPage = context->mTargetPage;
        context->mTargetPage = -1;
    }
}

// One window in its cell: the integer quotient of the cell's sides as its aspect, both
// faces of its mesh, then its lens-circle outlines.
void DrawWindow(ParametricManagerV2* window, const CellRect& cell)
{
    window->SetAspect(cell.h > 0 ? static_cast<float>(cell.w / cell.h) : 1.0f);
    const int mode = window->GetMode();
    if (mode == SCRN_PANORAMA_DUAL || mode == SCRN_ONE_FIVE || mode == SCRN_PANORAMA_THREE) {
        window->RequestViewAngle(0, 0, 0, 0, 0, false, false);
    }
    glEnable(GL_CULL_FACE);
    if (!window->IsDualLens()) {
        glCullFace(GL_BACK);
        window->DrawSelf(0);
        glCullFace(GL_FRONT);
        window->DrawSelf(0);
    } else {
        if (mode == SCRN_CYLINDER || mode == SCRN_EXPAND || mode == SCRN_UPDOWN || mode == SCRN_PANORAMA_DUAL ||
            mode == SCRN_PANORAMA_THREE) {
            window->ApplyLensParameters();
        }
        glCullFace(GL_FRONT);
        window->DrawSelf(0);
        glCullFace(GL_BACK);
        window->DrawSelf(1);
    }
    glDisable(GL_CULL_FACE);
    glViewport(cell.x, cell.y, cell.w, cell.h);
    window->DrawCircleFrames();
    window->RenderLogo();
}

// Each cell of the layout, cleared in its scissor box and drawn; changedOnly: only the
// cells whose window changed since it was drawn last (GLES_V2_WindowChanged).
void DrawCells(GLES_V2_Context* context, bool changedOnly)
{
    const SplitLayout& layout = g_splitLayouts[context->mSplit];
    for (int k = 0; k < layout.count; ++k) {
        const int index = GLES_V2_CellWindow(context, k);
        if (changedOnly && !GLES_V2_WindowChanged(context, index)) {
            continue;
        }
        GLES_V2_WindowDrawn(context, index);
        CellRect cell{};
        SplitCellRect(context->mSplit, k, context->mWidth, context->mHeight, &cell);
        // Exactly the cell, however tall: a viewport one pixel wider would stretch its
        // picture by a pixel and hide its last column, and a scissor one row taller would
        // black out the last row of the cell above.
        glEnable(GL_SCISSOR_TEST);
        glScissor(cell.x, cell.y, cell.w, cell.h);
        glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
        glClear(GL_COLOR_BUFFER_BIT);
        glViewport(cell.x, cell.y, cell.w, cell.h);
        if (IsWallWindow(index) && context->mWindows[index]) {
            ParametricManagerV2* window = context->mWindows[index];
            context->mShownSizes.Set(index, GLES_V2_WindowShownSize(context->mSplit, cell.w, cell.h,
                                                                    window->GetMode(), window->IsDualLens(),
                                                                    window->GetScale(false, 0).x));
            DrawWindow(window, cell);
        }
    }
    glDisable(GL_SCISSOR_TEST);
    glViewport(0, 0, context->mWidth, context->mHeight);
    glFlush();
}

}  // namespace

int GLES_V2_CellWindow(const GLES_V2_Context* context, int k)
{
    return context->mSplit == kSplitMaximised ? context->mSelected
                                              : context->mPage * g_splitLayouts[context->mSplit].count + k;
}

void GLES_V2_Render(GLES_V2_Context* context, int /*window*/)
{
    if (!context || context->mSplit < 0 || context->mSplit >= kSplitLayoutCount) {
        return;
    }
    glViewport(0, 0, context->mWidth, context->mHeight);
    // What the cells leave of the view (the grid unit is the view divided by 12, the
    // remainder dropped) is transparent, so the page shows there as it does through an
    // empty window's logo, not an opaque black bar along two edges.
    glClearColor(0.0f, 0.0f, 0.0f, 0.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    DrawCells(context, false);

    // The buffer then shows the turned page, or the cells of the old layout: the next
    // frame draws every cell.
    if (context->mPageAngle < 180.0f) {
        DrawPageTurn(context);
        GLES_V2_MarkFullRedraw(context);
    }

    if (context->mSplitTransition < 1.0f && context->mPendingSplit >= 0) {
        context->mSplit = context->mPendingSplit;
        context->mPendingSplit = -1;
        GLES_V2_MarkFullRedraw(context);
    }
}

void GLES_V2_RenderChanged(GLES_V2_Context* context)
{
    if (!context || context->mSplit < 0 || context->mSplit >= kSplitLayoutCount) {
        return;
    }
    DrawCells(context, true);
}

void GLES_V2_SwitchPage(GLES_V2_Context* context, int page, int animate)
{
    if (!context || context->mSplit < 0 || context->mSplit >= kSplitLayoutCount) {
        return;
    }
    const int pages = kWallWindowCount / g_splitLayouts[context->mSplit].count;
    if (page < 0 || page >= pages) {
        return;
    }
    WallLock lock(context);
    if (animate) {
        context->mPageDirection = context->mPage >= page ? 1 : 0;
        context->mTargetPage = page;
        context->mPageAngle = 0.0f;
    } else {
        context->mPage = page;
        GLES_V2_MarkFullRedraw(context);
    }
}
