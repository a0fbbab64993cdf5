#include "render/shaders/MotionShaders.h"

// highp where the GPU has it: the 0.07 threshold sits a fraction of an 8-bit step away
// from the nearest grey differences, closer than mediump resolves near mid-grey.
const char* const kMotionDifferenceFragmentShader = R"(
#ifdef GL_FRAGMENT_PRECISION_HIGH
precision highp float;
#else
precision mediump float;
#endif
uniform sampler2D sTexture;
uniform sampler2D sPrevTexture;
uniform float blocksize;
varying vec2 vTextureCoord;
void main()
{
    float dx = 0.02;
    float dy = 0.02;
    vec2 uv = vTextureCoord;
    vec2 b = vec2(dx * floor(uv.x / dx), dy * floor(uv.y / dy));
    vec3 weights = vec3(0.299, 0.587, 0.114);
    float g1 = dot(texture2D(sTexture, b).rgb, weights);
    float g0 = dot(texture2D(sPrevTexture, b).rgb, weights);
    if (abs(g1 - g0) > 0.07) {
        gl_FragColor = vec4(1.0, 1.0, 1.0, 1.0);
    } else {
        gl_FragColor = vec4(0.0, 0.0, 0.0, 1.0);
    }
}
)";
