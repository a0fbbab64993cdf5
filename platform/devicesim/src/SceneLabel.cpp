// What a stream's picture says about its camera, and where a plain picture says it.
#include "devicesim/SceneText.h"

#include <algorithm>
#include <cctype>

namespace devicesim {

namespace {

// Rows kept free at the top of every picture for the frame counter.
constexpr int kCounterRows = 16;

int textWidth(size_t chars, int scale)
{
    // No blank column is counted after the last character, hence the one column taken off before
    // scaling.
    return chars == 0 ? 0 : (int(chars) * kGlyphAdvance - 1) * scale;
}

}  // namespace

SceneLabel sceneLabel(const DeviceConfig& device, int channel, int stream)
{
    SceneLabel label;
    // The first non-empty of id, UID and address, the same choice makeDevice() makes for the
    // device's key.
    label.title = !device.id.empty() ? device.id : !device.uid.empty() ? device.uid : device.ip;
    const char* streamName = stream == 0 ? "MAIN" : stream == 1 ? "SUB" : nullptr;
    label.detail = "CH " + std::to_string(channel) + "  " +
                   (streamName ? std::string(streamName) : "STREAM " + std::to_string(stream));
    label.name = device.name;
    return label;
}

LabelLayout labelLayout(const SceneLabel& label, int width, int height)
{
    LabelLayout layout;
    if (label.empty() || width < 1 || height < 1)
        return layout;
    // Every distance grows with the picture: width 640 gives f = 3, so margin and padding are 6
    // and the room for text is 640 - 12 - 12 = 616. Below width 400, f is 1.
    const int f = std::max(1, width / 200);
    const int margin = 2 * f, pad = 2 * f, gap = 2 * f;
    const int room = width - 2 * margin - 2 * pad;
    if (room < textWidth(1, f))
        return layout;
    const std::string title = upperCase(label.title);
    // A title too wide at double size drops to single size, and is cut below if it is still too
    // wide.
    const int titleScale = textWidth(title.size(), 2 * f) <= room ? 2 * f : f;
    const struct {
        std::string text;
        int scale;
    } wanted[] = {{title, titleScale}, {upperCase(label.detail), f}, {upperCase(label.name), f}};
    int widest = 0, tall = 0;
    for (const auto& w : wanted) {
        if (w.text.empty())
            continue;
        // The inverse of textWidth(): the largest count whose width is at most room. The check of
        // room above makes it at least 1.
        const size_t fits = size_t((room + w.scale) / (kGlyphAdvance * w.scale));
        LabelLine line;
        line.scale = w.scale;
        line.text = w.text.substr(0, fits);
        if (!layout.lines.empty())
            tall += gap;
        line.y = tall;  // relative to the first line for now
        tall += kGlyphHeight * w.scale;
        widest = std::max(widest, textWidth(line.text.size(), w.scale));
        layout.lines.push_back(line);
    }
    layout.boxWidth = widest + 2 * pad;
    layout.boxHeight = tall + 2 * pad;
    layout.boxX = margin;
    layout.boxY = height - margin - layout.boxHeight;
    // A box that would reach into the counter's rows is given up whole; callers see a layout
    // without lines.
    if (layout.boxY < kCounterRows + f)
        return LabelLayout{};
    // Only now is the box's height, and so its top, known; the offsets become picture coordinates.
    for (LabelLine& line : layout.lines) {
        line.x = layout.boxX + pad;
        line.y += layout.boxY + pad;
    }
    return layout;
}

}  // namespace devicesim
