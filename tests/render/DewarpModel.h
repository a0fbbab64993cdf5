#pragma once
// A double-precision CPU model of the fisheye de-warp, written from the mapping's own
// formulas (mesh positions, the vertex program's bending and stretching, the camera, the
// texture coordinates and the lens-circle lookup), independent of the production code.
// It rasterises the mesh by sampling every triangle densely, the later triangle winning
// as in an unordered draw without depth test, and gives the expected colour of each
// pixel for a coordinate picture.
#include <vector>

struct DewarpView {
    int type = 0;
    double translate[3] = {0, 0, 0};
    double scale[3] = {1, 1, 1};
    double rotate[3] = {0, 0, 0};  // degrees
    double texRotate = 0;           // second-set translate x: turn of the coordinates, radians
    double diameter = 1;            // second-set scale x
    double fov = 60;
    double aspect = 1;
    double meshRadius = 1.7;
    // Lens circle in pixels of a picture of videoWidth x videoHeight.
    double centreX = 0, centreY = 0, radius = 0;
    int videoWidth = 0, videoHeight = 0;
    // A morph towards positions of another type (texture coordinates stay this type's).
    bool morph = false;
    int morphType = 0;
    double morphFraction = 0;  // step / step count
};

struct ModelPixel {
    bool covered = false;
    bool transparent = false;  // lookup outside 0..1 in y
    double s = 0, t = 0;       // picture coordinate looked up
};

// The camera distance the surface has for a type: 1 for cylinder and cone, else -3.
double ModelCameraDistance(int type);

// Renders the view into width x height pixels (GL orientation, y up).
std::vector<ModelPixel> RenderDewarpModel(const DewarpView& view, int width, int height);

// The mesh's texture coordinate of a grid point (degrees), before the coordinate turn.
void ModelTexCoord(int type, double meshRadius, double u, double v, double& s, double& t);
