/*
 * Ray-casts a still YUV picture of a square room as a ceiling fisheye camera sees it. The
 * constructor lays out the label and the wall names once; after that the object is only read, so
 * render can split the rows among threads without a lock. For a sample inside the circle,
 * renderRows turns the picture position into a direction, colourOf finds the surface it meets
 * first, and floorColour or wallColour picks the colour there. projectFloorPoint applies the same
 * lens formula from floor to picture, so the two must change together.
 */
#include "FisheyeRoom.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <limits>
#include <thread>

namespace devicesim {

namespace {

// The room, in metres.
constexpr double kCameraHeight = 2.5;
constexpr double kHalfWidth = 3.0;
constexpr double kTile = 0.5;
constexpr double kSkirting = 0.15;
constexpr double kRailLow = 1.0, kRailHigh = 1.05;
constexpr double kStripeHalfWidth = 0.025;  // a stripe every metre along each wall
constexpr double kWallTextUnit = 0.07;
constexpr double kWallTextTop = 1.95;
constexpr double kFloorTextWidth = 2.4;

const char* const kWallNames[4] = {"NORTH", "EAST", "SOUTH", "WEST"};

const Yuv kWhite = yuvFromRgb(235, 235, 235);
const Yuv kLabel = yuvFromRgb(kLabelRgb[0], kLabelRgb[1], kLabelRgb[2]);
const Yuv kWalls[4] = {yuvFromRgb(40, 70, 170), yuvFromRgb(30, 120, 60), yuvFromRgb(160, 45, 45),
                       yuvFromRgb(110, 50, 150)};
const Yuv kTileLight = yuvFromRgb(150, 140, 120);
const Yuv kTileDark = yuvFromRgb(60, 60, 70);
const Yuv kFloorBox = yuvFromRgb(25, 25, 25);
const Yuv kOutside = {16, 128, 128};

}  // namespace

double FisheyeRoom::Panel::width() const
{
    return text.empty() ? 0 : (double(text.size()) * kGlyphAdvance - 1) * unit;
}

bool FisheyeRoom::Panel::covers(double u, double v) const
{
    // Position in font cells from the panel's top left corner; v grows upwards while rows count
    // downwards. The sign test has to come before the casts, as a negative value does not convert
    // to size_t.
    const double cu = (u - left) / unit, cv = (top - v) / unit;
    if (cu < 0 || cv < 0 || cv >= kGlyphHeight)
        return false;
    const size_t column = size_t(cu), row = size_t(cv);
    const size_t glyph = column / kGlyphAdvance, x = column % kGlyphAdvance;
    if (glyph >= text.size() || x >= size_t(kGlyphWidth))
        return false;
    return (glyphRows(text[glyph])[row] >> (kGlyphWidth - 1 - x)) & 1;
}

FisheyeRoom::FisheyeRoom(const Circle& circle, const SceneLabel& label) : circle_(circle)
{
    // The label lies flat on the floor under the camera, read from above with north up.
    std::vector<std::string> lines;
    for (const std::string* t : {&label.title, &label.detail})
        if (!t->empty())
            lines.push_back(upperCase(*t));
    // Starts at 1 so that the division below has a length to work with when both texts are empty.
    size_t longest = 1;
    for (const auto& l : lines)
        longest = std::max(longest, l.size());
    const double unit = std::min(0.045, kFloorTextWidth / (double(longest) * kGlyphAdvance - 1));
    const double block = lines.empty() ? 0 : double(lines.size()) * 9 - 2;  // glyph rows and gaps
    double widest = 0;
    for (size_t i = 0; i < lines.size(); ++i) {
        Panel p;
        p.unit = unit;
        p.text = lines[i];
        p.left = -p.width() / 2;
        // Centres the block on the origin: two lines make 2 * 9 - 2 = 16 units, so the first top
        // is at +8 units and the second at 8 - 9 = -1.
        p.top = block * unit / 2 - double(i) * 9 * unit;
        widest = std::max(widest, p.width());
        floorText_.push_back(p);
    }
    if (!floorText_.empty()) {
        floorBoxLeft_ = -widest / 2 - 1.5 * unit;
        floorBoxRight_ = widest / 2 + 1.5 * unit;
        floorBoxTop_ = block * unit / 2 + 1.5 * unit;
        floorBoxBottom_ = -block * unit / 2 - 1.5 * unit;
    }
    for (const char* name : kWallNames) {
        Panel p;
        p.unit = kWallTextUnit;
        p.text = name;
        p.left = -p.width() / 2;
        p.top = kWallTextTop;
        wallText_.push_back(p);
    }
}

Yuv FisheyeRoom::floorColour(double east, double north) const
{
    if (!floorText_.empty() && east >= floorBoxLeft_ && east < floorBoxRight_ && north <= floorBoxTop_ &&
        north > floorBoxBottom_) {
        for (const Panel& p : floorText_)
            if (p.covers(east, north))
                return kLabel;
        return kFloorBox;
    }
    // floor and not a cast, which would put -0.2 m and +0.2 m in the same tile. (0.2, 0.2) gives 0
    // + 0, light; (-0.2, 0.2) gives -1 + 0, odd and so dark.
    const long ix = long(std::floor(east / kTile)), iy = long(std::floor(north / kTile));
    return ((ix + iy) & 1) ? kTileDark : kTileLight;
}

// The first match wins: skirting and rail run over everything, and the name panel, one unit larger
// than its text on each side, comes before the stripes so that the one at along = 0 does not cut
// through the name.
Yuv FisheyeRoom::wallColour(int wall, double along, double height) const
{
    if (height < kSkirting || (height >= kRailLow && height < kRailHigh))
        return kWhite;
    const Panel& name = wallText_[size_t(wall)];
    const bool onPanel = along >= name.left - name.unit && along < name.left + name.width() + name.unit &&
                         height <= name.top + name.unit && height > name.top - (kGlyphHeight + 1) * name.unit;
    if (onPanel)
        return name.covers(along, height) ? kLabel : kWalls[wall];
    if (std::fabs(along - std::round(along)) < kStripeHalfWidth)
        return kWhite;
    return kWalls[wall];
}

// Follows a ray from the camera to the nearest surface; t is the multiple of the direction at
// which it gets there. For (1, 0, -0.5) the floor is at 5 and the x wall at 3, so the east wall is
// hit at 2.5 - 1.5 = 1.0 m, on the rail. A zero component gives infinity, so that pair of walls is
// not chosen.
Yuv FisheyeRoom::colourOf(double dx, double dy, double dz) const
{
    constexpr double kNever = std::numeric_limits<double>::infinity();
    const double toFloor = dz < 0 ? kCameraHeight / -dz : kNever;
    const double toX = dx != 0 ? kHalfWidth / std::fabs(dx) : kNever;
    const double toY = dy != 0 ? kHalfWidth / std::fabs(dy) : kNever;
    const double t = std::min({toFloor, toX, toY});
    const double px = t * dx, py = t * dy, height = kCameraHeight + t * dz;
    if (t == toFloor)
        return floorColour(px, py);
    // Along a wall as seen from the middle of the room facing it: left to right.
    if (toX < toY)
        return dx > 0 ? wallColour(1, -py, height) : wallColour(3, py, height);
    return dy > 0 ? wallColour(0, px, height) : wallColour(2, -px, height);
}

void FisheyeRoom::renderRows(int width, int height, int firstPair, int endPair, std::vector<uint8_t>* y,
                             std::vector<uint8_t>* u, std::vector<uint8_t>* v) const
{
    const double radius = circle_.radius;
    // 2 x 2 samples a pixel smooth the edges of a small picture; a camera-sized one has
    // pixels fine enough without, and four times the rays would slow start-up.
    const int side = width * height > 1500000 ? 1 : 2;
    std::vector<int> sumU(size_t(width / 2)), sumV(size_t(width / 2));
    for (int pair = firstPair; pair < endPair; ++pair) {
        // Two luma rows make one row of chroma samples, each the mean of 16 samples.
        std::fill(sumU.begin(), sumU.end(), 0);
        std::fill(sumV.begin(), sumV.end(), 0);
        for (int row = 2 * pair; row < 2 * pair + 2; ++row) {
            for (int col = 0; col < width; ++col) {
                int sy = 0, su = 0, sv = 0;
                const double cx = col + 0.5 - circle_.x, cy = row + 0.5 - circle_.y;
                // A pixel whose centre is more than one pixel outside the circle has no sample
                // inside it, so it needs no rays. It still adds to the sums, which keeps chroma at
                // the rim a mean of 16.
                if (std::sqrt(cx * cx + cy * cy) > radius + 1) {
                    sy = 4 * kOutside.y, su = 4 * kOutside.u, sv = 4 * kOutside.v;
                } else {
                    for (int k = 0; k < side * side; ++k) {
                        const double ox = (col + (k % side + 0.5) / side - circle_.x) / radius;
                        const double oy = (row + (k / side + 0.5) / side - circle_.y) / radius;
                        const double r = std::sqrt(ox * ox + oy * oy);
                        Yuv c = kOutside;
                        if (r <= 1) {
                            // Inverts r = sqrt(2) * sin(theta / 2); the rim, r = 1, gives 90
                            // degrees. s stretches (ox, oy) to length sin(theta), which makes a
                            // unit direction with the cosine; at r = 0 the ray goes straight down.
                            // oy changes sign because rows run downwards while north is up.
                            const double theta = 2 * std::asin(std::min(1.0, r / std::sqrt(2.0)));
                            const double s = r > 0 ? std::sin(theta) / r : 0;
                            c = colourOf(s * ox, -s * oy, -std::cos(theta));
                        }
                        // Keeps a pixel's sum on the scale of 4 samples: a single sample counts 4,
                        // four count 1 each.
                        const int weight = 4 / (side * side);
                        sy += weight * c.y, su += weight * c.u, sv += weight * c.v;
                    }
                }
                (*y)[size_t(row) * width + col] = uint8_t((sy + 2) / 4);
                sumU[size_t(col / 2)] += su;
                sumV[size_t(col / 2)] += sv;
            }
        }
        for (int c = 0; c < width / 2; ++c) {
            (*u)[size_t(pair) * (width / 2) + c] = uint8_t((sumU[size_t(c)] + 8) / 16);
            (*v)[size_t(pair) * (width / 2) + c] = uint8_t((sumV[size_t(c)] + 8) / 16);
        }
    }
}

void FisheyeRoom::render(int width, int height, std::vector<uint8_t>* y, std::vector<uint8_t>* u,
                         std::vector<uint8_t>* v) const
{
    y->assign(size_t(width) * height, kOutside.y);
    u->assign(size_t(width / 2) * (height / 2), kOutside.u);
    v->assign(size_t(width / 2) * (height / 2), kOutside.v);
    if (circle_.radius <= 0)
        return;
    // Bands of rows on several threads: a camera-sized room is millions of rays.
    const int pairs = height / 2;
    // Aims at 64 row pairs or more a band: a height of 1080 has 540 pairs and gets at most 540 /
    // 64 = 8 bands. hardware_concurrency may return 0, which the clamp turns into 1.
    const int bands = std::clamp(int(std::thread::hardware_concurrency()), 1, std::max(1, pairs / 64));
    std::vector<std::thread> threads;
    // Neighbouring bands share a bound, such as 0 to 67 and 67 to 135 for 540 pairs in 8 bands, so
    // no two threads write to the same luma or chroma row. The caller's thread draws band 0.
    for (int b = 1; b < bands; ++b)
        threads.emplace_back([=] { renderRows(width, height, pairs * b / bands, pairs * (b + 1) / bands, y, u, v); });
    renderRows(width, height, 0, pairs / bands, y, u, v);
    for (auto& t : threads)
        t.join();
}

bool FisheyeRoom::projectFloorPoint(double east, double north, double* px, double* py) const
{
    const double rho = std::sqrt(east * east + north * north);
    // At 2.5 m east theta is 45 degrees and r = sqrt(2) * sin(22.5 degrees) = 0.541, so with a
    // radius of 100 the point lies 54.1 pixels right of the centre.
    const double theta = std::atan2(rho, kCameraHeight);
    const double r = std::sqrt(2.0) * std::sin(theta / 2);
    if (r > 1)
        return false;
    const double scale = rho > 0 ? circle_.radius * r / rho : 0;
    *px = circle_.x + scale * east;
    *py = circle_.y - scale * north;
    return true;
}

double FisheyeRoom::pixelsPerMetreAtCentre() const
{
    // theta is about rho / 2.5 for small angles, so a radius of 500 gives 500 / 1.414 / 2.5 = 141
    // pixels a metre.
    return circle_.radius / std::sqrt(2.0) / kCameraHeight;  // r ~ R theta / sqrt(2) near the axis
}

}  // namespace devicesim
