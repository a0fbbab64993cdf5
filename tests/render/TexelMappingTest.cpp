#include "render/geometry/TexelMapping.h"
#include "render/geometry/Vectors.h"

#include <gtest/gtest.h>

namespace {

// The flat picture's own transforms: an orthographic projection of -aspect..aspect by
// -1..1 and the camera 3 units back, as the de-warp surface builds them.
struct Transform {
    mat4 projection, modelView;
};

Transform Flat(float aspect)
{
    Transform t;
    MatrixLoadIdentity(t.projection);
    MatrixOrtho(t.projection, -aspect, aspect, -1.0f, 1.0f, 0.0001f, 1200.0f);
    MatrixLoadIdentity(t.modelView);
    MatrixTranslate(t.modelView, 0.0f, 0.0f, -3.0f);
    return t;
}

}  // namespace

// Sampling without filtering gives the filtered pixels only where every pixel centre
// sits on a texel centre: an orthographic, axis-aligned quad over the whole viewport and
// a texture of the viewport's size. Anything else keeps the filter.
TEST(TexelMapping, OnlyATexelOnEveryPixelMeetsThePixels)
{
    struct Row {
        const char* what;
        float aspect;
        int viewportW, viewportH, textureW, textureH;
        vec3 translate, scale;
        float rotateZ;
        bool perspective;
        bool expected;
    };
    const vec3 none(0, 0, 0), one(1, 1, 1);
    const Row rows[] = {
        {"cell of a sixteen wall", 1.0f, 480, 270, 480, 270, none, one, 0, false, true},
        {"wide cell, aspect 3", 3.0f, 1280, 360, 1280, 360, none, one, 0, false, true},
        {"texture a pixel narrower", 1.0f, 480, 270, 479, 270, none, one, 0, false, false},
        {"texture of the video, not the cell", 1.0f, 480, 270, 1280, 720, none, one, 0, false, false},
        {"tall cell's viewport one wider", 1.0f, 1921, 1080, 1920, 1080, none, one, 0, false, false},
        {"half a pixel to the right", 1.0f, 128, 128, 128, 128, vec3(1.0f / 128, 0, 0), one, 0, false, false},
        {"half a pixel up", 1.0f, 128, 128, 128, 128, vec3(0, 1.0f / 128, 0), one, 0, false, false},
        {"moved in depth only", 1.0f, 128, 128, 128, 128, vec3(0, 0, 0.5f), one, 0, false, true},
        {"zoomed in", 1.0f, 128, 128, 128, 128, none, vec3(1.25f, 1.25f, 1), 0, false, false},
        {"turned a quarter", 1.0f, 128, 128, 128, 128, none, one, 90, false, false},
        {"perspective", 1.0f, 128, 128, 128, 128, none, one, 0, true, false},
        {"empty viewport", 1.0f, 0, 0, 0, 0, none, one, 0, false, false},
    };
    for (const Row& row : rows) {
        Transform t = Flat(row.aspect);
        if (row.perspective) {
            MatrixLoadIdentity(t.projection);
            MatrixPerspective(t.projection, 60.0f, row.aspect, 0.0001f, 1200.0f);
        }
        MatrixTranslate(t.modelView, row.translate.x, row.translate.y, row.translate.z);
        mat4 model;
        MatrixLoadIdentity(model);
        if (row.rotateZ != 0.0f) {
            MatrixRotate(model, row.rotateZ, 0, 0, 1);
        }
        MatrixScale(model, row.scale.x, row.scale.y, row.scale.z);
        MatrixMultiply(t.modelView, model, t.modelView);
        EXPECT_EQ(TexelsMeetPixels(t.projection, t.modelView, row.aspect, 1.265f, row.viewportW, row.viewportH,
                                   row.textureW, row.textureH),
                  row.expected)
            << row.what;
    }
}
