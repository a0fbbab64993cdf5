#pragma once
// The text a simulated camera writes into its picture, so that a person watching a wall
// of them knows which camera and channel each window shows: the device's id (or UID) in
// large letters, the channel and stream, and the device's name, in a dark box at the
// bottom left of a plain picture (a fisheye camera paints them on the floor of its room).
//
// The glyphs are a 5 x 7 bitmap font of the capital letters, digits and a few signs;
// each glyph pixel is drawn as a square of `scale` picture pixels. A test that reads a
// picture back can find every glyph pixel from labelLayout and tell the characters
// apart with glyphRows. Pure functions, any thread.
#include "devicesim/DeviceConfig.h"

#include <cstdint>
#include <string>
#include <vector>

namespace devicesim {

constexpr int kGlyphWidth = 5;
constexpr int kGlyphHeight = 7;
constexpr int kGlyphAdvance = 6;  // one blank column between glyphs

// The characters the font draws; others are drawn as '?'. Lower-case letters are drawn
// as capitals.
bool hasGlyph(char c);
// The 7 rows of c's glyph, top first; bit 4 is the leftmost pixel.
const uint8_t* glyphRows(char c);
// text with its lower-case letters raised, as the font draws it.
std::string upperCase(const std::string& text);

struct SceneLabel {
    std::string title;   // the device id, else its UID, else its address
    std::string detail;  // "CH 0  MAIN", "CH 2  SUB", "CH 0  STREAM 3"
    std::string name;    // the device's name (may be empty)
    bool empty() const { return title.empty() && detail.empty() && name.empty(); }
};

// The label of stream `stream` of channel `channel` of the device.
SceneLabel sceneLabel(const DeviceConfig& device, int channel, int stream);

// One line of text placed in a picture: the top-left corner of its first glyph, in
// picture pixels, and the size of a glyph pixel. `text` is what is drawn (cut to fit
// the picture's width, lower case raised).
struct LabelLine {
    int x = 0, y = 0, scale = 1;
    std::string text;
};

struct LabelLayout {
    int boxX = 0, boxY = 0, boxWidth = 0, boxHeight = 0;  // the dark box behind the lines
    std::vector<LabelLine> lines;                         // title, detail, name (non-empty ones)
};

// Where a plain picture of width x height carries the label. The glyph pixel is
// width / 200 (at least 1); the title is twice that size when it fits. Empty when the
// label is empty or the picture is too small to hold the box below the frame counter.
LabelLayout labelLayout(const SceneLabel& label, int width, int height);

}  // namespace devicesim
