/*
 * Holds GLSL source as string constants, joined at compile time from macros and adjacent literals.
 * The shared vertex block places a vertex by its type and, while aChangeAnimation is 1, moves it
 * linearly toward a second placement: step 5 of 20 is a quarter of the way, so aChangeStepCount
 * must not be zero then. It only declares BentHeight and GetCoord, so a program built on it has to
 * define both. Main calls MorphedPosition first, because that fills in the turn passed to
 * GetCoord. The stages meet through varyings, whose names and types must agree within a linked
 * pair.
 */
#include "render/shaders/DewarpShaders.h"

// The part both vertex programs share: declarations and the flat / sphere positions.
// Each program adds its own cylinder and cone height, texture coordinate and main.
#define DEWARP_VERTEX_COMMON \
    "const float PI = 3.1415926535897932384626433832795;\n" \
    "const int VERTEX_TYPE_HEMISPHERE = 0;\n" \
    "const int VERTEX_TYPE_PANORAMA = 1;\n" \
    "const int VERTEX_TYPE_CYLINDER = 2;\n" \
    "const int VERTEX_TYPE_EXPAND = 3;\n" \
    "const int VERTEX_TYPE_NORMAL = 4;\n" \
    "const int VERTEX_TYPE_SPHERE = 5;\n" \
    "const int VERTEX_TYPE_CONE = 6;\n" \
    "uniform mat4 projection;\n" \
    "uniform mat4 modelView;\n" \
    "uniform mat4 changeprojection;\n" \
    "uniform mat4 changemodelView;\n" \
    "uniform int aMode;\n" \
    "uniform int aChangeMode;\n" \
    "uniform int aChangeAnimation;\n" \
    "uniform float texwidth;\n" \
    "uniform float texheight;\n" \
    "uniform float aRotate;\n" \
    "uniform float aDiameter;\n" \
    "uniform float aAspect;\n" \
    "uniform float aViewportAspect;\n" \
    "uniform float aChangeDiameter;\n" \
    "uniform float aChangeRotate;\n" \
    "uniform float aChangeStep;\n" \
    "uniform float aChangeStepCount;\n" \
    "attribute vec4 vPosition;\n" \
    "attribute vec4 vChangePosition;\n" \
    "attribute vec2 aTexCoor;\n" \
    "varying vec2 vTextureCoord;\n" \
    "float BentHeight(float elevation, int type);\n" \
    "vec4 GetPosition(mat4 proj, mat4 mv, vec4 p, int type, float d)\n" \
    "{\n" \
    "    vec4 pos;\n" \
    "    if (type == VERTEX_TYPE_CYLINDER || type == VERTEX_TYPE_CONE) {\n" \
    "        float theta = p.x / d - 0.5 * PI + (d - 1.0) / d * PI;\n" \
    "        pos = vec4(cos(theta) * 0.8 * d, BentHeight(p.y, type),\n" \
    "                   sin(theta) * 0.8 * d - (sqrt(d) - 1.0 / d), 1.0);\n" \
    "    } else if (type == VERTEX_TYPE_EXPAND) {\n" \
    "        float vcut = texheight > 0.0 ? texwidth / texheight : 1.0;\n" \
    "        pos = vec4(p.x * aAspect, p.y * vcut, p.z, 1.0);\n" \
    "    } else if (type == VERTEX_TYPE_PANORAMA || type == VERTEX_TYPE_NORMAL) {\n" \
    "        pos = vec4(p.x * aAspect, p.y, p.z, 1.0);\n" \
    "    } else {\n" \
    "        pos = vec4(p.xyz, 1.0);\n" \
    "    }\n" \
    "    return proj * mv * pos;\n" \
    "}\n" \
    "vec2 GetCoord(float r);\n" \
    "vec4 MorphedPosition(out float rotation)\n" \
    "{\n" \
    "    vec4 a = GetPosition(projection, modelView, vPosition, aMode, aDiameter);\n" \
    "    rotation = aRotate;\n" \
    "    if (aChangeAnimation == 1) {\n" \
    "        vec4 b = (GetPosition(changeprojection, changemodelView, vChangePosition, aChangeMode,\n" \
    "                              aChangeDiameter) - a) / aChangeStepCount;\n" \
    "        a = a + b * aChangeStep;\n" \
    "        rotation = aRotate + (aChangeRotate - aRotate) / aChangeStepCount * aChangeStep;\n" \
    "    }\n" \
    "    return a;\n" \
    "}\n"

// GLSL ES gives fragment programs no default float precision, so this has to come before the first
// float declaration; it is therefore the first literal of each program that uses it.
#define PICTURE_PRECISION "precision mediump float;\n"

// The two-plane program converts in high precision; a GPU without it in fragment
// programs would refuse to compile a bare "precision highp" and draw nothing at all.
#define TWO_PLANE_PRECISION \
    "#ifdef GL_FRAGMENT_PRECISION_HIGH\n" \
    "precision highp float;\n" \
    "#else\n" \
    "precision mediump float;\n" \
    "#endif\n"

// Declared by the unrolled-picture and two-plane programs; nothing sets or reads them.
#define MASK_FRAMES \
    "struct MASKFRAME {\n" \
    "    float left;\n" \
    "    float right;\n" \
    "    float top;\n" \
    "    float bottom;\n" \
    "};\n" \
    "uniform MASKFRAME maskframe[8];\n"

// BentHeight turns a mesh elevation into a height, holding everything above 250 at one lower edge.
// For a cylinder the two parts meet: 250 gives (215 - 250) = -35, the same as the constant, while
// 180 gives +35, a height of about 0.67. GetCoord turns the coordinate about the picture's centre,
// so aRotate is in radians here. fMode carries the flat-type flag as a float because varyings
// cannot be integers in this GLSL version.
const char* const kFisheyeVertexShader = DEWARP_VERTEX_COMMON
    "varying float vtexwidth;\n"
    "varying float vtexheight;\n"
    "varying float fMode;\n"
    "float BentHeight(float elevation, int type)\n"
    "{\n"
    "    if (elevation > 250.0) {\n"
    "        return -35.0 / 180.0 * PI * 1.1;\n"
    "    }\n"
    "    if (type == VERTEX_TYPE_CONE) {\n"
    "        return (215.0 - (180.0 + (1.0 - abs(cos(elevation / 180.0 * PI))) * 90.0)) / 180.0 * PI * 1.1;\n"
    "    }\n"
    "    return (215.0 - elevation) / 180.0 * PI * 1.1;\n"
    "}\n"
    "vec2 GetCoord(float r)\n"
    "{\n"
    "    vec2 t = aTexCoor - vec2(0.5, 0.5);\n"
    "    return vec2(cos(r) * t.x - sin(r) * t.y, sin(r) * t.x + cos(r) * t.y) + vec2(0.5, 0.5);\n"
    "}\n"
    "void main()\n"
    "{\n"
    "    float r;\n"
    "    gl_Position = MorphedPosition(r);\n"
    "    vTextureCoord = GetCoord(r);\n"
    "    vtexwidth = texwidth;\n"
    "    vtexheight = texheight;\n"
    "    fMode = aMode == VERTEX_TYPE_NORMAL ? 1.0 : 0.0;\n"
    "}\n";

// For the types that are not flat, the 0..1 coordinate is scaled into the lens circle; radius is
// the share of the picture's width that the circle spans. The shape factor keeps it round in
// pixels: at 1920x1080 with radius 0.5 and no centre offset, x = 1 maps to 0.75 and y = 1 to about
// 0.944, both 480 pixels from the middle. A zero height falls back to a factor of 1. Rows outside
// the picture become transparent, but x is not tested and follows the texture's wrap mode.
const char* const kFisheyeFragmentShader = PICTURE_PRECISION
    "uniform sampler2D sTexture;\n"
    "uniform float centerx;\n"
    "uniform float centery;\n"
    "uniform float radius;\n"
    "varying vec2 vTextureCoord;\n"
    "varying float vtexwidth;\n"
    "varying float vtexheight;\n"
    "varying float fMode;\n"
    "void main()\n"
    "{\n"
    "    vec2 l = vTextureCoord;\n"
    "    if (fMode <= 0.0) {\n"
    "        float shape = vtexheight > 0.0 ? vtexwidth / vtexheight : 1.0;\n"
    "        l = vec2((vTextureCoord.x - 0.5) * radius + centerx + 0.5,\n"
    "                 (vTextureCoord.y - 0.5) * radius * shape + 0.5 + centery);\n"
    "    }\n"
    "    if (l.y > 1.0 || l.y < 0.0) {\n"
    "        gl_FragColor = vec4(0.0, 0.0, 0.0, 0.0);\n"
    "    } else {\n"
    "        gl_FragColor = texture2D(sTexture, l);\n"
    "    }\n"
    "}\n";

// The unwarped picture drawn as it is (the fisheye program's flat type without a turn
// or a morph), in a program whose fragment stage is a bare texture read: a software
// rasteriser can fill such a window-aligned quad as a copy instead of running a shader
// per pixel, which on a wall of plain cameras is most of the drawing.
const char* const kFlatPictureVertexShader =
    "uniform mat4 projection;\n"
    "uniform mat4 modelView;\n"
    "uniform float aAspect;\n"
    "attribute vec4 vPosition;\n"
    "attribute vec2 aTexCoor;\n"
    "varying vec2 vTextureCoord;\n"
    "void main()\n"
    "{\n"
    "    gl_Position = projection * modelView * vec4(vPosition.x * aAspect, vPosition.y, vPosition.z, 1.0);\n"
    "    vTextureCoord = aTexCoor;\n"
    "}\n";

// There is no row test here, so the match with the fisheye program holds only while the mesh keeps
// its texture y within 0..1; beyond that the wrap mode decides instead of transparent black.
const char* const kFlatPictureFragmentShader = PICTURE_PRECISION
    "uniform sampler2D sTexture;\n"
    "varying vec2 vTextureCoord;\n"
    "void main()\n"
    "{\n"
    "    gl_FragColor = texture2D(sTexture, vTextureCoord);\n"
    "}\n";

// BentHeight ignores the type and is flat at both ends: 200 and below give about +0.70, 225 gives
// 0, 250 and above give about -0.70. GetCoord leaves its argument unused, since the turn goes to
// the fragment stage in FRotate. Wide pictures get y stretched about the middle: 1920x1080 gives
// 1.78, so y runs from about -0.39 to 1.39 and the excess is blanked later. Ratios under 1.29,
// such as 1280x1024, stay unstretched. Mode 1 instead reads the middle 5/9 of the rows, and mode 2
// is mirrored on both axes.
const char* const kSphereVertexShader = DEWARP_VERTEX_COMMON
    "varying float FRotate;\n"
    "float BentHeight(float elevation, int type)\n"
    "{\n"
    "    if (elevation > 250.0) {\n"
    "        return -25.0 / 180.0 * PI * 1.6;\n"
    "    }\n"
    "    if (elevation < 200.0) {\n"
    "        return 25.0 / 180.0 * PI * 1.6;\n"
    "    }\n"
    "    return (225.0 - elevation) / 180.0 * PI * 1.6;\n"
    "}\n"
    "vec2 GetCoord(float r)\n"
    "{\n"
    "    if (texheight <= 0.0) {\n"
    "        return aTexCoor;\n"
    "    }\n"
    "    vec2 t = aTexCoor - vec2(0.5, 0.5);\n"
    "    float vcut = texwidth / texheight;\n"
    "    if (vcut < 1.29 || aMode == 4 || aMode == 2) {\n"
    "        vcut = 1.0;\n"
    "    }\n"
    "    if (aMode == 1) {\n"
    "        return vec2(t.x + 0.5, t.y * 5.0 / 9.0 + 0.5);\n"
    "    }\n"
    "    return vec2(t.x + 0.5, t.y * vcut + 0.5);\n"
    "}\n"
    "void main()\n"
    "{\n"
    "    float r;\n"
    "    gl_Position = MorphedPosition(r);\n"
    "    FRotate = aRotate;\n"
    "    vec2 c = GetCoord(r);\n"
    "    if (aMode == 2) {\n"
    "        c = vec2(1.0, 1.0) - c;\n"
    "    }\n"
    "    vTextureCoord = c;\n"
    "}\n";

const char* const kSphereFragmentShader = PICTURE_PRECISION
    MASK_FRAMES
    "uniform sampler2D sTexture;\n"
    "varying vec2 vTextureCoord;\n"
    "varying float FRotate;\n"
    "void main()\n"
    "{\n"
    "    if (vTextureCoord.y > 1.0 || vTextureCoord.y < 0.0) {\n"
    "        gl_FragColor = vec4(0.0, 0.0, 0.0, 0.0);\n"
    "        return;\n"
    "    }\n"
    "    vec2 c = vec2(vTextureCoord.x + FRotate, vTextureCoord.y);\n"
    "    c.x = c.x - floor(c.x);\n"
    "    gl_FragColor = texture2D(sTexture, c);\n"
    "}\n";

// Reads only vTextureCoord, so neither the lens circle nor the wrapping turn is applied. The
// chroma texture must deliver Cb in alpha and Cr in red; exchanging them would swap the blue and
// red shifts. The conversion treats luma as full range, without a black-level offset: y = 0.5 with
// Cr = 0.7 and Cb = 0.5 gives about (0.78, 0.36, 0.5).
const char* const kTwoPlaneFragmentShader = TWO_PLANE_PRECISION
    MASK_FRAMES
    "uniform sampler2D s_texture_y;\n"
    "uniform sampler2D s_texture_cbcr;\n"
    "varying vec2 vTextureCoord;\n"
    "void main()\n"
    "{\n"
    "    if (vTextureCoord.y > 1.0 || vTextureCoord.y < 0.0) {\n"
    "        gl_FragColor = vec4(0.0, 0.0, 0.0, 0.0);\n"
    "        return;\n"
    "    }\n"
    "    float y = texture2D(s_texture_y, vTextureCoord).r;\n"
    "    float u = texture2D(s_texture_cbcr, vTextureCoord).a - 0.5;\n"
    "    float v = texture2D(s_texture_cbcr, vTextureCoord).r - 0.5;\n"
    "    gl_FragColor = vec4(y + 1.402 * v, y - 0.344 * u - 0.714 * v, y + 1.772 * u, 1.0);\n"
    "}\n";
