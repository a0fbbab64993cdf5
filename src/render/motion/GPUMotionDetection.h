#pragma once
// The GPU half of motion detection for one channel: holds the channel's newest and
// previous pictures and, drawn into a 50 x 50 viewport (size 2.0, aspect 1.0), writes
// one pixel per 0.02 x 0.02 block of the picture: white where the block's luma changed
// by more than 0.07 between the two pictures, black where it did not. Framebuffer row 0
// is the bottom row of blocks of the picture (the texture coordinates flip v).
//
// Threads: GL thread only (construction, uploads, draws, destruction); no locks.
// Ownership: both picture textures are the surface's own; at most two live at a time
// and the destructor deletes them. The program is the surface's own, or, when it is
// made with a program cache, the cache's (which must outlive it): every draw sets each
// uniform the program reads, so the detectors of one tracker can share one.
// Failures: a picture that cannot be uploaded (UpdateTexture) returns false and leaves
// both pictures as they were; without a program, or before the second picture, a draw
// draws nothing.
#include "render/surfaces/ParametricSurface.h"

class GPUMotionDetection : public ParametricSurface {
public:
    static constexpr int kKind = 11;
    static constexpr float kCameraDistance = -2.74f;

    // size: edge length of the quad; owner: stored, never read; programs: where the
    // program comes from, null for one of its own.
    GPUMotionDetection(float size, float aspect, int owner, ProgramCache* programs = nullptr);
    ~GPUMotionDetection() override;

    // Draws the difference map when both pictures exist; scnindex is ignored.
    void DrawSelf(int scnindex) override;
    // The picture (GL_RGBA or GL_RGB, unsigned bytes, rows tightly packed) becomes the
    // current one; the current one becomes the previous one and the older previous one
    // goes: its texture takes the new picture when size and format match, else it is
    // deleted and a new texture made. Sizes may differ between calls: the map compares
    // in normalised picture coordinates. tag is ignored. False for a picture that cannot
    // be one (size outside 1..kMaxPictureEdge, other formats, no pixels).
    bool UpdateTexture(int width, int height, int format, const void* pixels, int tag) override;
    void LoadProgram(const char* vertexSource, const char* fragmentSource) override;
    vec3 PositionAt(vec2 uv) override;
    vec2 TexCoordAt(vec2 uv) override;
    void SetOverlayTexture(GLuint) override {}

    GLuint currentTexture() const { return current_; }
    GLuint previousTexture() const { return previous_; }
    int owner() const { return owner_; }

private:
    float size_;
    struct TextureSize {
        int width = 0, height = 0, format = 0;
    };
    GLuint previous_ = 0;  // 0 until the second picture
    GLuint current_ = 0;   // 0 until the first picture
    TextureSize previousSize_, currentSize_;  // of the picture in each
    GLint textureLoc_ = -1;
    GLint prevTextureLoc_ = -1;
    int owner_;
};
