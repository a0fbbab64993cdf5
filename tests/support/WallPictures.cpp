/*
 * Hands known pictures to a wall through its own draw queue and averages colours, so that a test
 * can compare what a cell shows with what was sent. ShowPicture fills the caller's buffer and
 * passes it to ShowRgbaPicture, which queues one command and drains the queue at once. CellColour
 * and PictureColour then give the two means that ColourDistance compares.
 */
#include "support/WallPictures.h"

#include "engine/GLES_V2_Context.h"
#include "engine/GLES_V2_DrawQueue.h"
#include "engine/SplitLayout.h"

#include <algorithm>
#include <cmath>

void ShowPicture(GLES_V2_Context* wall, int window, uint8_t r, uint8_t g, uint8_t b, std::vector<uint8_t>* rgba)
{
    constexpr int kSide = 16;
    // The fill with 255 also sets the alpha bytes, which the loop below leaves alone; the buffer
    // is 16 * 16 * 4 = 1024 bytes.
    rgba->assign(size_t(kSide) * kSide * 4, 255);
    for (size_t i = 0; i < rgba->size(); i += 4) {
        (*rgba)[i] = r;
        (*rgba)[i + 1] = g;
        (*rgba)[i + 2] = b;
    }
    ShowRgbaPicture(wall, window, kSide, kSide, rgba->data());
}

void ShowRgbaPicture(GLES_V2_Context* wall, int window, int width, int height, const uint8_t* rgba)
{
    GlesCommand* record = NewGlesCommand(GLES_COMMAND_VIDEOFRAME, window);
    record->data = const_cast<uint8_t*>(rgba);
    // Widened first so that the product is formed in 64 bits; the result must still fit an
    // int32_t.
    record->length = int32_t(int64_t(width) * height * 4);
    record->width = width;
    record->height = height;
    wall->mHasVideo[window] = 1;
    GLES_V2_AppendDrawCommand(wall, record);
    GLES_V2_ProcessDrawQueue(wall);
}

MeanColour CellColour(const GLES_V2_Context* wall, const std::vector<uint8_t>& frame, int k, int margin)
{
    CellRect cell{};
    MeanColour mean;
    // Without a rectangle the mean stays 0, 0, 0, as it does when margin leaves no pixel.
    if (!SplitCellRect(wall->mSplit, k, wall->mWidth, wall->mHeight, &cell)) {
        return mean;
    }
    double n = 0;
    for (int y = cell.y + margin; y < cell.y + cell.h - margin; ++y) {
        for (int x = cell.x + margin; x < cell.x + cell.w - margin; ++x) {
            const Rgba p = PixelAt(frame, wall->mWidth, x, y);
            mean.r += p.r;
            mean.g += p.g;
            mean.b += p.b;
            ++n;
        }
    }
    if (n > 0) {
        mean.r /= n;
        mean.g /= n;
        mean.b /= n;
    }
    return mean;
}

MeanColour PictureColour(const uint8_t* rgba, int width, int height)
{
    MeanColour mean;
    const double n = static_cast<double>(width) * height;
    for (int64_t i = 0; i < static_cast<int64_t>(width) * height; ++i) {
        mean.r += rgba[i * 4];
        mean.g += rgba[i * 4 + 1];
        mean.b += rgba[i * 4 + 2];
    }
    if (n > 0) {
        mean.r /= n;
        mean.g /= n;
        mean.b /= n;
    }
    return mean;
}

double ColourDistance(const MeanColour& a, const MeanColour& b)
{
    return std::max({std::fabs(a.r - b.r), std::fabs(a.g - b.g), std::fabs(a.b - b.b)});
}
