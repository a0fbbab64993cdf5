#pragma once
// GLSL ES 1.00 programs that finish the de-warping of the fisheye surfaces. The vertex
// programs turn the raw mesh of the chosen vertex type into clip space (bending the
// cylinder and cone meshes, stretching the flat ones by the aspect) and morph towards a
// second type; the fragment programs sample the picture: through the lens circle for
// the fisheye picture, with a wrapping turn for an unrolled one, or from a Y and a CbCr
// plane. Strict ES 2.0: no integer arithmetic beyond comparisons. The picture
// programs' fragment stage is mediump; the two-plane one is highp where
// GL_FRAGMENT_PRECISION_HIGH says it exists.

// Vertex types shared by the meshes, the layout table and the programs.
enum VertexType {
    VERTEX_TYPE_HEMISPHERE = 0,
    VERTEX_TYPE_PANORAMA = 1,
    VERTEX_TYPE_CYLINDER = 2,
    VERTEX_TYPE_EXPAND = 3,
    VERTEX_TYPE_NORMAL = 4,
    VERTEX_TYPE_SPHERE = 5,
    VERTEX_TYPE_CONE = 6,
};
constexpr int kVertexTypeCount = 7;

extern const char* const kFisheyeVertexShader;    // VertexObject
extern const char* const kFisheyeFragmentShader;  // through the lens circle
extern const char* const kSphereVertexShader;     // sphere
extern const char* const kSphereFragmentShader;   // unrolled picture, wrapping turn
extern const char* const kTwoPlaneFragmentShader; // Y + CbCr planes, both classes
// The flat type of VertexObject without a turn or a morph: the same pixels as the
// fisheye program gives there, from a bare texture read.
extern const char* const kFlatPictureVertexShader;
extern const char* const kFlatPictureFragmentShader;
