#pragma once
// The scene a fisheye camera sees: a square room, 6 m wide, looked into from the middle
// of its ceiling 2.5 m above the floor, through a 180-degree lens whose axis points
// straight down (a ceiling mount). The floor is a chequerboard of 0.5 m tiles with the
// camera's label painted under the camera; each wall has its own colour, white vertical
// stripes every metre, a white skirting board 0.15 m high and a white rail at 1 m, and
// its name ("NORTH", "EAST", "SOUTH", "WEST") in the label colour. Every edge in it is a
// straight line in the room, so a correct de-warp shows straight lines.
//
// The lens is an equisolid-angle one, r = R * sqrt(2) * sin(theta / 2) for a direction
// theta from its axis, the lens the plug-in's de-warp assumes: the de-warp of this
// picture is then exact, not just close.
//
// Directions: x east, y north, z up; the picture shows north up and east to the right,
// as a map does. Read-only after construction; any thread.
#include "SceneColour.h"
#include "devicesim/DeviceConfig.h"
#include "devicesim/SceneText.h"

#include <cstdint>
#include <string>
#include <vector>

namespace devicesim {

class FisheyeRoom {
public:
    FisheyeRoom(const Circle& circle, const SceneLabel& label);

    // The still picture (width, height even): y width*height, u and v
    // (width/2)*(height/2), black outside the circle, 2 x 2 samples a pixel (one for a
    // picture over 1.5 megapixels). Runs on several threads of its own.
    void render(int width, int height, std::vector<uint8_t>* y, std::vector<uint8_t>* u,
                std::vector<uint8_t>* v) const;
    // Where a point of the floor (metres from the point under the camera) is in the
    // picture; false when the lens does not see it.
    bool projectFloorPoint(double east, double north, double* px, double* py) const;
    // The circle radius in pixels that stands for 1 m on the floor under the camera.
    double pixelsPerMetreAtCentre() const;

private:
    // Luma rows 2 * firstPair .. 2 * endPair - 1 and their chroma row pairs.
    void renderRows(int width, int height, int firstPair, int endPair, std::vector<uint8_t>* y,
                    std::vector<uint8_t>* u, std::vector<uint8_t>* v) const;
    Yuv colourOf(double dx, double dy, double dz) const;
    Yuv floorColour(double east, double north) const;
    Yuv wallColour(int wall, double along, double height) const;

    struct Panel {  // a line of glyphs on a surface: u to the right, v up
        double left = 0, top = 0, unit = 0;
        std::string text;
        bool covers(double u, double v) const;
        double width() const;
    };

    Circle circle_;
    std::vector<Panel> floorText_;
    double floorBoxLeft_ = 0, floorBoxRight_ = 0, floorBoxTop_ = 0, floorBoxBottom_ = 0;
    std::vector<Panel> wallText_;  // one per wall: north, east, south, west
};

}  // namespace devicesim
