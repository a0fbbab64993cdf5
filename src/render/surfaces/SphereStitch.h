#pragma once
// The panorama stitch of a two-lens picture: both fisheye circles, side by side in one
// picture, become one equirectangular panorama (longitude across, latitude down) in an
// offscreen framebuffer of its own, which the sphere surface then shows. Lens 0 looks
// forward and fills longitudes up to +-90 degrees, lens 1 looks back; within `blending`
// degrees of the two seams the lenses are mixed.
//
// Lens records use picture units: the centre in half picture heights from the picture's
// centre (y up), the radius in half picture heights, angles in radians.
// Threading: render thread only, no locks.
// Ownership: owns its program, its mesh and the framebuffer with its depth renderbuffer
// and colour texture; the video texture and the owner are not owned.
// Failures: CreateFrameBuffer returns false (and leaves no framebuffer) for a size of 0
// or beyond the GL's texture limit, or an incomplete framebuffer; SetLens refuses a lens
// index outside 0..1 and values that are not finite or a radius of 0 or below;
// SetDistortionTable refuses tables that DistortionTableUsable refuses. Refused calls
// change nothing.
#include "render/surfaces/BaseScreen.h"
#include "render/shaders/StitchShaders.h"

class SphereStitch : public BaseScreen {
public:
    struct Transform {
        int axis = -1;  // 0 tilt, 1 roll, 2 pan, -1 none
        float angle = 0.0f, cosine = 0.0f, sine = 0.0f;
    };
    struct Lens {
        float width = 0.0f, height = 0.0f;  // picture size in pixels
        float centreX = 0.0f, centreY = 0.0f, radius = 0.0f;
        float halfField = 0.0f;  // radians; kept, not uploaded
        Transform transforms[3];
        int transformCount = 0;
    };

    // The radius is not used; kept for the family's constructor shape.
    SphereStitch(float radius, float aspect, SurfaceOwner* owner);
    ~SphereStitch() override;

    void DrawSelf(int scnindex) override;
    bool UpdateTexture(int width, int height, int format, const void* pixels, int tag) override;
    bool UpdateYUVTexture(int, int, const uint8_t*, const uint8_t*, int) override { return true; }
    GLuint GetPlaneTexture(int, int) override { return 0; }
    void SetPosition(vec3 v, bool second, int view) override { BaseScreen::SetPosition(v, second, view); }
    void ResetTransform() override { ParametricSurface::ResetTransform(); }
    void SetPlaneTextures(GLuint, GLuint, GLuint) override {}
    void SetOverlayVisible(bool) override {}
    void AddSubSurface(IFrameDraw*) override {}
    void RequestViewAngle(float, float, float, float, int, bool, bool) override {}
    void SetSubSurfacesVisible(bool) override {}
    void SetFrameTextures(GLuint, GLuint) override {}
    void SetSelected(bool, int) override {}
    int GetSelectedView(int) override { return 0; }
    void SetTextVisible(bool) override {}
    void SetLabelTexture(GLuint, int) override {}
    ISurface* GetLoadingSurface(int) override { return nullptr; }
    void SetAnimating(int, bool) override {}
    void LoadProgram(const char* vertexSource, const char* fragmentSource) override;
    vec3 PositionAt(vec2 uv) override;
    vec2 TexCoordAt(vec2) override { return vec2(0, 0); }

    // Tilt, roll and pan in degrees; an angle of 0 leaves that transform as it was.
    void SetLens(float centreX, float centreY, float radius, float halfField, float tilt, float roll, float pan,
                 int width, int height, int lens);
    // Samples 1..114 by linear interpolation of the points, from degree 1 on.
    void SetDistortionTable(const float* points, int count, float halfHeight);
    bool CreateFrameBuffer(int width, int height);
    bool HasFrameBuffer() const { return fbWidth_ != 0; }
    // Renders the panorama into the framebuffer; nothing without one.
    void RenderPass();

    void SetBlending(float degrees) { blending_ = degrees; }
    float blending() const { return blending_; }
    void SetStitching(int mode) { stitching_ = mode; }
    const Lens& lens(int i) const { return lenses_[i & 1]; }
    float distortionSample(int i) const { return i >= 0 && i < kStitchDistortionSamples ? distortion_[i] : 0.0f; }
    float halfHeight() const { return halfHeight_; }
    int frameBufferWidth() const { return fbWidth_; }
    int frameBufferHeight() const { return fbHeight_; }
    GLuint frameBuffer() const { return frameBuffer_; }
    GLuint colourTexture() const { return colourTexture_; }

private:
    void DeleteFrameBuffer();
    void UploadUniforms();

    struct TransformLocations {
        GLint axis = -1, value = -1, cvalue = -1, svalue = -1;
    };
    struct LensLocations {
        GLint width = -1, height = -1, centerx = -1, centery = -1, radius = -1, ntransform = -1;
        TransformLocations transforms[3];
    };

    float distortion_[kStitchDistortionSamples] = {};
    float halfHeight_ = 0.0f;
    Lens lenses_[2];
    float blending_ = 0.0f;
    int stitching_ = 0;
    int fbWidth_ = 0, fbHeight_ = 0;
    GLuint frameBuffer_ = 0, depthBuffer_ = 0, colourTexture_ = 0;
    LensLocations lensLoc_[2];
    GLint solutionLoc_ = -1, blendingLoc_ = -1, stitchingLoc_ = -1, halfHeightLoc_ = -1;
    GLint distortionLoc_[kStitchDistortionSamples];
    GLint textureLoc_ = -1;
};
