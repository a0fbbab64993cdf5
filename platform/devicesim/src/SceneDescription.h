#pragma once
// Everything a stream's synthetic picture depends on besides its size, frame rate and
// codec: the kind of scene, the fisheye circle in this stream's pixels and the label.
// Plain values.
#include "devicesim/DeviceConfig.h"
#include "devicesim/SceneText.h"

#include <string>

namespace devicesim {

struct SceneDescription {
    Scene scene = Scene::Pattern;
    Circle circle;
    SceneLabel label;
    int channel = 0;  // turns the colour of the scene, so that channels look different
};

// The scene of stream `stream` (an index into the channel's streams) of a channel of
// the device: its label, and the channel's circle scaled from the first stream's size
// to this stream's. The channel and stream must exist.
SceneDescription sceneFor(const DeviceConfig& device, int channel, int stream);

// The circle given in pixels of a from-sized picture, in pixels of a to-sized one.
Circle scaleCircle(const Circle& c, int fromWidth, int fromHeight, int toWidth, int toHeight);

// A text that differs whenever the pictures would (the media cache's key).
std::string sceneKey(const SceneDescription& spec);

}  // namespace devicesim
