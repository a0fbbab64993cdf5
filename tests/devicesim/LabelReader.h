#pragma once
// Test helper: reads a line of the simulator's scene text back from a picture. Each
// glyph pixel is looked at in its middle (the caller says whether that point of the
// picture is lit, in the scene's own pixel coordinates, however the picture was scaled
// on the way), and each glyph is the font's glyph nearest to what was seen. A glyph that
// differs from every one of the font in more than kLabelSlack of its 35 pixels reads
// as '~'.
#include "devicesim/SceneText.h"

#include <functional>
#include <string>

namespace devicesim_test {

constexpr int kLabelSlack = 4;

std::string ReadLabelLine(const devicesim::LabelLine& line, const std::function<bool(double x, double y)>& lit);

}  // namespace devicesim_test
