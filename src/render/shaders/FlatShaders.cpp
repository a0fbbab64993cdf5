/*
 * Supplies shader source text for drawing pictures, ripples and single-colour shapes. The vertex
 * programs multiply the position by modelView, then projection, and pass a coordinate on in
 * vTextureCoord; they differ in how they derive it, and the page-turn one also moves the vertex.
 * The fragment programs either sample sTexture or write one colour. Those that do not read
 * vTextureCoord still declare it with the same type as the vertex programs.
 */
#include "render/shaders/FlatShaders.h"

const char* const kPlainVertexShader = R"(
uniform mat4 projection;
uniform mat4 modelView;
attribute vec4 vPosition;
attribute vec2 aTexCoor;
varying vec2 vTextureCoord;
void main()
{
    gl_Position = projection * modelView * vPosition;
    vTextureCoord = aTexCoor;
}
)";

const char* const kPlainFragmentShader = R"(
precision mediump float;
uniform sampler2D sTexture;
varying vec2 vTextureCoord;
void main()
{
    gl_FragColor = texture2D(sTexture, vTextureCoord);
}
)";

// With aZoom 0.5 the coordinates 0 and 1 become 0.25 and 0.75, so the middle half fills the
// surface. The offsets are added after the zoom and so count in units of the whole picture.
const char* const kNormalPlayVertexShader = R"(
uniform mat4 projection;
uniform mat4 modelView;
uniform float aZoom;
uniform float aLeftOffset;
uniform float aTopOffset;
attribute vec4 vPosition;
attribute vec2 aTexCoor;
varying vec2 vTextureCoord;
void main()
{
    gl_Position = projection * modelView * vPosition;
    vec2 t = (aTexCoor - vec2(0.5, 0.5)) * aZoom + vec2(0.5, 0.5);
    vTextureCoord = vec2(t.x + aLeftOffset, t.y + aTopOffset);
}
)";

// Past 90 degrees the cosine is negative and x changes sides, so t.x is mirrored to match. With
// vDirect 1 and vYAngle 60 the angle used is 120, hence the reversed comparison for that
// direction.
const char* const kRotatePageVertexShader = R"(
const float PI = 3.1415926535897932384626433832795;
uniform mat4 projection;
uniform mat4 modelView;
uniform float vXAngle;
uniform float vYAngle;
uniform int vDirect;
attribute vec4 vPosition;
attribute vec2 aTexCoor;
varying vec2 vTextureCoord;
void main()
{
    float xa = vXAngle;
    float ya = vYAngle;
    if (vDirect == 1) {
        xa = 180.0 - vXAngle;
        ya = 180.0 - vYAngle;
    }
    float xr = xa / 180.0 * PI;
    float yr = ya / 180.0 * PI;
    vec4 p = vec4(vPosition.x * cos(yr), vPosition.y * cos(xr),
                  vPosition.z + vPosition.x * sin(yr) + vPosition.y * sin(xr), 1.0);
    gl_Position = projection * modelView * p;
    vec2 t = vDirect == 0 ? vec2(aTexCoor.x, 1.0 - aTexCoor.y) : aTexCoor;
    if ((vYAngle >= 90.0 && vDirect == 0) || (vYAngle < 90.0 && vDirect == 1)) {
        t.x = 1.0 - t.x;
    }
    vTextureCoord = t;
}
)";

// Works from the pixel position, so resolution must be in the same pixels as gl_FragCoord. The
// shift is at most 0.03 of the picture, and its rings move outwards as u_time grows.
const char* const kWaterDropFragmentShader = R"(
#ifdef GL_FRAGMENT_PRECISION_HIGH
precision highp float;
#else
precision mediump float;
#endif
uniform sampler2D sTexture;
uniform float u_time;
uniform vec2 resolution;
varying vec2 vTextureCoord;
void main()
{
    vec2 d = -1.0 + 2.0 * gl_FragCoord.xy / resolution;
    float l = length(d);
    vec2 uv = gl_FragCoord.xy / resolution + (d / l) * cos(12.0 * l - 4.0 * u_time) * 0.03;
    gl_FragColor = vec4(texture2D(sTexture, uv).rgb, 1.0);
}
)";

const char* const kUniformColourFragmentShader = R"(
precision mediump float;
uniform vec4 vColor;
varying vec2 vTextureCoord;
void main()
{
    gl_FragColor = vColor;
}
)";

const char* const kSelectionColourFragmentShader = R"(
precision mediump float;
varying vec2 vTextureCoord;
void main()
{
    gl_FragColor = vec4(0.9411, 0.3125, 0.3125, 1.0);
}
)";

const char* const kRedFragmentShader = R"(
precision mediump float;
varying vec2 vTextureCoord;
void main()
{
    gl_FragColor = vec4(1.0, 0.0, 0.0, 1.0);
}
)";
