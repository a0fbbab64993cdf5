#pragma once
// Draws the synthetic pictures of the simulated cameras into planar YUV 4:2:0.
//
// Every picture carries its number in the group as a 16-bit counter in the top-left
// corner: 16 blocks of 16 x 16 luma pixels, bit 15 first, white (235) for 1 and black
// (16) for 0, so a test can read it back from a decoded picture.
//
// The pattern scene: a diagonal luma ramp that moves across the picture once per group,
// tinted in a colour of the camera's own (from its label), a ball that circles once per
// group, and the label box at the bottom left (SceneText.h). The fisheye scene: the room
// of FisheyeRoom.h in the scene's circle, black outside it, with a ball that rolls round
// the floor once per group. The fisheye motion scene: the same room, with a white ball
// 0.7 m across that goes to and fro across the floor south of the camera, once per
// group, far enough between two pictures for a motion tracker to see it; its counter is
// a square of 4 x 4 blocks (bit 15 first, row by row) in the top-left corner, outside
// the circle, each block a 80th of the picture's width (at least 2 pixels), so that the
// counter's changes stay in the picture's left 20th. All loop seamlessly.
//
// Construction does the work that every picture shares; render() is const and may run
// on any thread.
#include "SceneColour.h"
#include "SceneDescription.h"

#include <cstdint>
#include <vector>

namespace devicesim {

constexpr int kCounterBlock = 16;
constexpr int kCounterBits = 16;

// Where the counter's blocks lie: bit 15 - b in block b, blocks `columns` to a row,
// `block` pixels square, from the top-left corner.
struct CounterLayout {
    int block = kCounterBlock;
    int columns = kCounterBits;
};
CounterLayout counterLayout(Scene scene, int width);

class SceneRenderer {
public:
    // width and height even; groupLength >= 1.
    SceneRenderer(const SceneDescription& spec, int width, int height, int groupLength);

    // Picture n of the group: y width*height, u and v (width/2)*(height/2).
    void render(int n, uint8_t* y, int yStride, uint8_t* u, uint8_t* v, int uvStride) const;

private:
    void drawRamp(int n, uint8_t* y, int yStride, uint8_t* u, uint8_t* v, int uvStride) const;
    void drawBackground(uint8_t* y, int yStride, uint8_t* u, uint8_t* v, int uvStride) const;
    void drawBall(int n, uint8_t* y, int yStride, uint8_t* u, uint8_t* v, int uvStride) const;
    void drawLabel(uint8_t* y, int yStride, uint8_t* u, uint8_t* v, int uvStride) const;
    void drawCounter(int n, uint8_t* y, int yStride, uint8_t* u, uint8_t* v, int uvStride) const;

    SceneDescription spec_;
    int width_, height_, group_;
    Yuv tint_, ballColour_;
    CounterLayout counter_;
    // Pattern: one line of the ramp, long enough for every row's offset.
    int period_ = 1;
    std::vector<uint8_t> ramp_;
    // Pattern: the label box, one byte a pixel: 0 outside, 1 box, 2 glyph.
    LabelLayout layout_;
    std::vector<uint8_t> labelMask_;
    // Fisheye: the still room, and the ball's track in picture pixels.
    std::vector<uint8_t> roomY_, roomU_, roomV_;
    std::vector<double> trackX_, trackY_;
    double ballRadius_ = 0;
};

}  // namespace devicesim
