#include "engine/GLES_V2_Render.h"

#include "engine/SplitLayout.h"

CellBoxes GLES_V2_CellBoxes(int x, int y, int w, int h)
{
    const bool tall = h > 700;
    return CellBoxes{x, y, w, tall ? h + 1 : h, x, y, tall ? w + 1 : w, h};
}

void GLES_V2_Render(GLES_V2_Context* context, int /*window*/)
{
    if (!context || context->mSplit < 0 || context->mSplit >= kSplitLayoutCount) {
        return;
    }
    glViewport(0, 0, context->mWidth, context->mHeight);
    glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);

    const SplitLayout& layout = g_splitLayouts[context->mSplit];
    for (int k = 0; k < layout.count; ++k) {
        CellRect cell{};
        SplitCellRect(context->mSplit, k, context->mWidth, context->mHeight, &cell);
        const CellBoxes boxes = GLES_V2_CellBoxes(cell.x, cell.y, cell.w, cell.h);
        glEnable(GL_SCISSOR_TEST);
        glScissor(boxes.scissorX, boxes.scissorY, boxes.scissorW, boxes.scissorH);
        glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
        glClear(GL_COLOR_BUFFER_BIT);
        glViewport(boxes.viewportX, boxes.viewportY, boxes.viewportW, boxes.viewportH);
        // Each window's manager draws itself into its cell once it exists.
    }
    glDisable(GL_SCISSOR_TEST);
    glViewport(0, 0, context->mWidth, context->mHeight);
    glFlush();

    if (context->mSplitTransition < 1.0f && context->mPendingSplit >= 0) {
        context->mSplit = context->mPendingSplit;
        context->mPendingSplit = -1;
    }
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
    }
}
