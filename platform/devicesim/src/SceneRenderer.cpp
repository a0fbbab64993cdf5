/*
 * Draws numbered pictures of a looping scene into caller-owned YUV planes. The constructor
 * precomputes what the pictures share: the ball's position for each picture of the group, and
 * either the rendered room or the ramp line and label mask. render() then paints in layers, first
 * a ground that covers the whole picture, then the ball, the label in the pattern scene, and last
 * the counter. Later layers overwrite earlier ones, so their order matters. Drawing changes no
 * member.
 */
#include "SceneRenderer.h"

#include "FisheyeRoom.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace devicesim {

namespace {

const Yuv kLabelColour = yuvFromRgb(kLabelRgb[0], kLabelRgb[1], kLabelRgb[2]);
const Yuv kLabelBox = {24, 128, 128};

uint32_t fnv1a(const std::string& text)
{
    // The 32-bit FNV-1a hash. Unsigned arithmetic wraps by definition, so a title gives the same
    // colour and slope in every process.
    uint32_t h = 2166136261u;
    for (unsigned char c : text)
        h = (h ^ c) * 16777619u;
    return h;
}

// The camera's own colour: a hue from its title, turned further for every channel so
// that the channels of one recorder look different.
Yuv tintFor(const SceneDescription& spec)
{
    // In degrees before the conversion: a title hue of 300 on channel 1 gives (300 + 137) % 360 =
    // 77. The hue and slopeFor() take different bits of the hash, so the two are not tied
    // together.
    const double hue =
        double(((fnv1a(spec.label.title) >> 17) % 360 + 137u * uint32_t(spec.channel)) % 360) * M_PI / 180;
    // An amplitude of 60 keeps u and v within 68 to 188, well inside a byte.
    return {128, uint8_t(128 + std::lround(60 * std::cos(hue))), uint8_t(128 + std::lround(60 * std::sin(hue)))};
}

// Rows of the ramp are shifted copies of one line: row r starts `slope * r` further on.
int slopeFor(const SceneDescription& spec)
{
    static const int kSlopes[] = {1, -1, 2, -2};
    return kSlopes[(fnv1a(spec.label.title) >> 12) % 4];
}

int mod(long long a, int m)
{
    // The remainder of a negative number is negative in C++, and rows with a negative slope do get
    // there: mod(-1, 384) must be 383 to serve as an index.
    const long long r = a % m;
    return int(r < 0 ? r + m : r);
}

}  // namespace

CounterLayout counterLayout(Scene scene, int width)
{
    if (scene == Scene::FisheyeMotion)
        return CounterLayout{std::max(2, width / 80), 4};
    return CounterLayout{};
}

SceneRenderer::SceneRenderer(const SceneDescription& spec, int width, int height, int groupLength)
    : spec_(spec), width_(width), height_(height), group_(std::max(1, groupLength)), tint_(tintFor(spec)),
      counter_(counterLayout(spec.scene, width))
{
    // Mirrors the tint's chroma about 128, which gives the opposite hue: u 188 becomes 68. The
    // tint's range keeps 256 - u within a byte.
    ballColour_ = {200, uint8_t(256 - tint_.u), uint8_t(256 - tint_.v)};
    if (spec.scene == Scene::Fisheye || spec.scene == Scene::FisheyeMotion) {
        // Needed only during construction; the rendered planes and the projected track are what
        // stays.
        const FisheyeRoom room(spec.circle, spec.label);
        room.render(width, height, &roomY_, &roomU_, &roomV_);
        const bool motion = spec.scene == Scene::FisheyeMotion;
        for (int n = 0; n < group_; ++n) {
            // Picture group_ would be back at the angle of picture 0, so the last picture leads
            // into the first by an ordinary step; with 25 pictures that is 14.4 degrees.
            const double a = 2 * M_PI * n / group_;
            double x = 0, y = 0;
            // Round the floor 1.6 m out, or to and fro 0.8 m each way of the point 1.3 m
            // south: in a group of 25 it moves nearly its own size in three pictures at
            // its fastest.
            if (motion)
                room.projectFloorPoint(0.8 * std::sin(a), -1.3, &x, &y);
            else
                room.projectFloorPoint(1.6 * std::cos(a), 1.6 * std::sin(a), &x, &y);
            trackX_.push_back(x);
            trackY_.push_back(y);
        }
        const double radius = motion ? 0.35 : 0.12;
        // Never below 2 pixels, so the ball does not vanish in a small picture.
        ballRadius_ = std::max(2.0, radius * room.pixelsPerMetreAtCentre());
        ballColour_ = motion ? yuvFromRgb(235, 235, 235) : yuvFromRgb(220, 40, 200);
        return;
    }
    // The ramp runs from luma 32 to 223 over a period of 0.6 picture widths.
    period_ = std::max(16, width * 3 / 5);
    // A row starts at an offset of 0 to period_ - 1 and takes width samples, so this length lets
    // drawRamp() copy it in one piece without wrapping. Width 640 has a period of 384 and a line
    // of 1024 samples.
    ramp_.resize(size_t(width + period_));
    for (size_t k = 0; k < ramp_.size(); ++k)
        ramp_[k] = uint8_t(32 + (int(k) % period_) * 192 / period_);
    for (int n = 0; n < group_; ++n) {
        const double a = 2 * M_PI * n / group_;
        trackX_.push_back(width / 2.0 + 0.3 * width * std::cos(a));
        trackY_.push_back(height * 0.42 + 0.22 * height * std::sin(a));
    }
    ballRadius_ = std::max(4.0, height / 10.0);
    layout_ = labelLayout(spec.label, width, height);
    // Starts as plain box; the glyph pixels are then set to 2. With an empty layout the mask is
    // empty too.
    labelMask_.assign(size_t(layout_.boxWidth) * layout_.boxHeight, 1);
    for (const LabelLine& line : layout_.lines)
        for (size_t i = 0; i < line.text.size(); ++i) {
            const uint8_t* rows = glyphRows(line.text[i]);
            for (int gy = 0; gy < kGlyphHeight; ++gy)
                for (int gx = 0; gx < kGlyphWidth; ++gx) {
                    // The leftmost column of a glyph is the highest of its kGlyphWidth bits.
                    if (!((rows[gy] >> (kGlyphWidth - 1 - gx)) & 1))
                        continue;
                    // The layout is in picture pixels and the mask starts at the box's corner, so
                    // the corner is subtracted. Each glyph pixel becomes a square of line.scale
                    // pixels.
                    const int x0 = line.x - layout_.boxX + (int(i) * kGlyphAdvance + gx) * line.scale;
                    const int y0 = line.y - layout_.boxY + gy * line.scale;
                    for (int yy = y0; yy < y0 + line.scale; ++yy)
                        std::memset(&labelMask_[size_t(yy) * layout_.boxWidth + x0], 2, size_t(line.scale));
                }
        }
}

void SceneRenderer::drawRamp(int n, uint8_t* y, int yStride, uint8_t* u, uint8_t* v, int uvStride) const
{
    const int slope = slopeFor(spec_);
    // With a period of 384 and 25 pictures, picture 5 is shifted by 5 * 384 / 25 = 76 samples. The
    // 64-bit product keeps a large n from overflowing.
    const long long offset = (long long)n * period_ / group_;  // once across per group
    for (int row = 0; row < height_; ++row)
        std::memcpy(y + size_t(row) * yStride, &ramp_[size_t(mod(offset + (long long)slope * row, period_))],
                    size_t(width_));
    for (int row = 0; row < height_ / 2; ++row) {
        std::memset(u + size_t(row) * uvStride, tint_.u, size_t(width_ / 2));
        std::memset(v + size_t(row) * uvStride, tint_.v, size_t(width_ / 2));
    }
}

void SceneRenderer::drawBackground(uint8_t* y, int yStride, uint8_t* u, uint8_t* v, int uvStride) const
{
    // The room's planes have no padding between rows while the target has its own strides, so rows
    // are copied one by one.
    for (int row = 0; row < height_; ++row)
        std::memcpy(y + size_t(row) * yStride, &roomY_[size_t(row) * width_], size_t(width_));
    for (int row = 0; row < height_ / 2; ++row) {
        std::memcpy(u + size_t(row) * uvStride, &roomU_[size_t(row) * (width_ / 2)], size_t(width_ / 2));
        std::memcpy(v + size_t(row) * uvStride, &roomV_[size_t(row) * (width_ / 2)], size_t(width_ / 2));
    }
}

void SceneRenderer::drawBall(int n, uint8_t* y, int yStride, uint8_t* u, uint8_t* v, int uvStride) const
{
    // The track repeats for n beyond the group; n must not be negative, as it becomes an index.
    const double cx = trackX_[size_t(n % group_)], cy = trackY_[size_t(n % group_)], r = ballRadius_;
    // The square round the ball is clipped to the picture, so a ball partly outside loses only
    // that part.
    const int top = std::max(0, int(cy - r)), bottom = std::min(height_ - 1, int(cy + r));
    const int left = std::max(0, int(cx - r)), right = std::min(width_ - 1, int(cx + r));
    for (int row = top; row <= bottom; ++row)
        for (int col = left; col <= right; ++col) {
            // Measured from the middle of the pixel, hence the half.
            const double dx = col + 0.5 - cx, dy = row + 0.5 - cy;
            if (dx * dx + dy * dy > r * r)
                continue;
            y[size_t(row) * yStride + col] = ballColour_.y;
            // Four luma pixels share this sample, so at the rim one covered pixel is enough to
            // give it the ball's colour.
            u[size_t(row / 2) * uvStride + col / 2] = ballColour_.u;
            v[size_t(row / 2) * uvStride + col / 2] = ballColour_.v;
        }
}

void SceneRenderer::drawLabel(uint8_t* y, int yStride, uint8_t* u, uint8_t* v, int uvStride) const
{
    if (layout_.lines.empty())
        return;
    const int bx = layout_.boxX, by = layout_.boxY, bw = layout_.boxWidth, bh = layout_.boxHeight;
    // There is no clipping here: labelLayout() returns only boxes that lie within the picture.
    for (int row = 0; row < bh; ++row)
        for (int col = 0; col < bw; ++col)
            y[size_t(by + row) * yStride + bx + col] =
                labelMask_[size_t(row) * bw + col] == 2 ? kLabelColour.y : kLabelBox.y;
    // A chroma sample takes the glyph colour when any of its four luma pixels is a
    // glyph pixel, the box's grey when any is in the box.
    auto mask = [&](int px, int py) -> int {
        const int lx = px - bx, ly = py - by;
        return lx < 0 || ly < 0 || lx >= bw || ly >= bh ? 0 : labelMask_[size_t(ly) * bw + lx];
    };
    // The box may start on an odd row or column: with by = 33, chroma row 16 also covers luma row
    // 32 above the box, which mask() reports as 0.
    for (int cy = by / 2; cy <= (by + bh - 1) / 2 && cy < height_ / 2; ++cy)
        for (int cx = bx / 2; cx <= (bx + bw - 1) / 2 && cx < width_ / 2; ++cx) {
            // Glyph is 2, box 1 and outside 0, so the maximum picks the right winner.
            const int m = std::max({mask(2 * cx, 2 * cy), mask(2 * cx + 1, 2 * cy), mask(2 * cx, 2 * cy + 1),
                                    mask(2 * cx + 1, 2 * cy + 1)});
            if (m == 0)
                continue;
            const Yuv& c = m == 2 ? kLabelColour : kLabelBox;
            u[size_t(cy) * uvStride + cx] = c.u;
            v[size_t(cy) * uvStride + cx] = c.v;
        }
}

void SceneRenderer::drawCounter(int n, uint8_t* y, int yStride, uint8_t* u, uint8_t* v, int uvStride) const
{
    const int size = counter_.block;
    for (int bit = 0; bit < kCounterBits; ++bit) {
        // Block 0 holds the highest bit: for n = 5 blocks 13 and 15 are white. Only the low 16
        // bits of n are shown.
        const bool on = (n >> (kCounterBits - 1 - bit)) & 1;
        const int left = bit % counter_.columns * size, top = bit / counter_.columns * size;
        for (int row = top; row < top + size && row < height_; ++row)
            for (int col = left; col < left + size && col < width_; ++col)
                y[size_t(row) * yStride + col] = on ? 235 : 16;
        // Neutral chroma removes the tint beneath. Halving both ends makes odd blocks meet without
        // a gap: with size 9 the first covers chroma rows 0 to 3, the second 4 to 8.
        for (int row = top / 2; row < (top + size) / 2 && row < height_ / 2; ++row)
            for (int col = left / 2; col < (left + size) / 2 && col < width_ / 2; ++col) {
                u[size_t(row) * uvStride + col] = 128;
                v[size_t(row) * uvStride + col] = 128;
            }
    }
}

void SceneRenderer::render(int n, uint8_t* y, int yStride, uint8_t* u, uint8_t* v, int uvStride) const
{
    if (spec_.scene == Scene::Fisheye || spec_.scene == Scene::FisheyeMotion) {
        drawBackground(y, yStride, u, v, uvStride);
        drawBall(n, y, yStride, u, v, uvStride);
    } else {
        drawRamp(n, y, yStride, u, v, uvStride);
        drawBall(n, y, yStride, u, v, uvStride);
        drawLabel(y, yStride, u, v, uvStride);
    }
    // Drawn last so that neither ball nor label can cover a bit.
    drawCounter(n, y, yStride, u, v, uvStride);
}

}  // namespace devicesim
