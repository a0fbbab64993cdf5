/*
 * Works out what one stream's picture shows from the device's configuration, and writes that down
 * as a text key. sceneFor() uses scaleCircle() to bring the channel's circle into the stream's own
 * pixels, and sceneKey() joins the fields of the result.
 */
#include "SceneDescription.h"

namespace devicesim {

Circle scaleCircle(const Circle& c, int fromWidth, int fromHeight, int toWidth, int toHeight)
{
    if (fromWidth <= 0 || fromHeight <= 0 || (fromWidth == toWidth && fromHeight == toHeight))
        return c;
    Circle out = c;
    // Multiplied in 64 bits so that large coordinates do not overflow; the division drops the
    // fraction.
    out.x = int((long long)c.x * toWidth / fromWidth);
    out.y = int((long long)c.y * toHeight / fromHeight);
    // The radius follows the width alone, so the result is still a circle: 540 at width 1920
    // becomes 180 at width 640.
    out.radius = int((long long)c.radius * toWidth / fromWidth);
    return out;
}

SceneDescription sceneFor(const DeviceConfig& device, int channel, int stream)
{
    const ChannelConfig& ch = device.channels[size_t(channel)];
    const StreamConfig defaults;
    const StreamConfig& first = ch.streams.empty() ? defaults : ch.streams[0];
    // A channel without streams counts as having one default stream, and the index is then not
    // used.
    const StreamConfig& own = ch.streams.empty() ? defaults : ch.streams[size_t(stream)];
    SceneDescription spec;
    spec.scene = own.scene;
    spec.circle = scaleCircle(ch.circle, first.width, first.height, own.width, own.height);
    spec.label = sceneLabel(device, channel, stream);
    spec.channel = channel;
    return spec;
}

std::string sceneKey(const SceneDescription& s)
{
    std::string k = "s" + std::to_string(int(s.scene)) + "ch" + std::to_string(s.channel);
    // Other scenes do not draw the circle, so leaving it out lets streams that differ only there
    // share a key.
    if (s.scene == Scene::Fisheye || s.scene == Scene::FisheyeMotion)
        k += "c" + std::to_string(s.circle.x) + "," + std::to_string(s.circle.y) + "," +
             std::to_string(s.circle.radius);
    // Lengths first, so that no two labels give the same text.
    for (const std::string* t : {&s.label.title, &s.label.detail, &s.label.name})
        k += "|" + std::to_string(t->size()) + ":" + *t;
    return k;
}

}  // namespace devicesim
