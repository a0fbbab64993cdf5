#pragma once
// The two-lens picture as two blended hemispheres, without a panorama pass: a
// hemisphere mesh whose rings follow the lens's measured distortion (field angle in
// degrees against image radius in pixels) is drawn once per lens, the second time
// mirrored to the back, and each pass samples its lens's circle directly. Near the rim
// the front pass fades out (alpha) so the two hemispheres blend.
//
// Picture units for centres and radii: x from -(texture aspect) at the left edge to
// +(texture aspect) at the right, y from -1 at the bottom to +1 at the top.
// Threading: render thread only, no locks.
// Ownership: owns its program and the meshes of its cache (one record per distinct
// points array, found by the array's address). The points array stays the caller's and
// must live while it is set. The owner is not owned.
// Failures: a draw without a usable table draws nothing; SetLens refuses a lens index
// outside 0..1 and non-finite values or a radius of 0 or below; SetTextureAspect refuses
// a non-finite or non-positive aspect; SetDistortionTable refuses what
// DistortionTableUsable refuses. Refused calls change nothing.
#include "Utils/LinkedList.h"
#include "render/surfaces/BaseScreen.h"

class SphereStitch2 : public BaseScreen {
public:
    struct MeshRecord {
        const float* points = nullptr;
        int count = 0;
        float halfHeight = 0.0f;
        struct Pass {
            GLuint positions = 0;
            int positionComponents = 3;
            GLuint texCoords = 0;
            int texCoordComponents = 2;
            int vertexCount = 0;
        } passes[2];
        float blending = 0.0f;
    };

    SphereStitch2(float radius, float aspect, SurfaceOwner* owner);
    ~SphereStitch2() override;

    // scnindex 0: the front pass (lens 1's circle), 1: the mirrored back pass (lens 0's).
    void DrawSelf(int scnindex) override;
    void ResetTransform() override;
    void SetBuffer() override;
    int GenerateGrid(vec3* positions, vec2* uvs, int capacity) override;
    void SetYUVMode(const char* vertexSource, const char* fragmentSource, bool yuv) override;
    void LoadProgram(const char* vertexSource, const char* fragmentSource) override;
    void UpdateModelView() override;
    vec3 PositionAt(vec2 uv) override;
    vec2 TexCoordAt(vec2 uv) override;
    void MoveHorizontal(float dx, float) override;
    void MoveVertical(float dy, float) override;

    // Rotations in degrees; the lens is turned half a turn about its axis on top.
    void SetLens(float cx, float cy, float r, float rx, float ry, float rz, int lens);
    void SetDistortionTable(const float* points, int count, float halfHeight);
    void SetSingle(bool single);
    void SetTextureAspect(float aspect);
    void SetFactory(int option) { factory_ = option; }
    int factory() const { return factory_; }
    void SetAspect(float aspect) { aspect_ = aspect; }
    void SetCamera(float x) { cameraDistance_ = x - 4.0f; }

    // The colour one pass gives a point of its hemisphere mesh, worked out on the CPU the
    // way the programs do on the GPU: the point at azimuth u and field angle a (degrees)
    // lies at the image radius the distortion table gives for a (linear between its
    // points), on the circle of the pass's lens (the front pass lens 1, mirrored back
    // pass lens 0, a single picture lens 0 in whole-picture units); the picture (RGBA,
    // width x height, row 0 at the top as uploaded) is sampled there with linear
    // filtering and clamped edges, and alpha is the front pass's rim fade at that point.
    // pass: 0 front, anything else back (front when single). false, out untouched,
    // without a table, for an angle outside the table, a value that is not finite or an
    // empty picture.
    bool LensPixel(float azimuth, float fieldAngle, int pass, const uint8_t* picture, int width, int height,
                   uint8_t out[4]) const;

    vec2 lensCentre(int i) const { return centres_[i & 1]; }
    float lensRadius(int i) const { return radii_[i & 1]; }
    vec3 lensRotation(int i) const { return rotations_[i & 1]; }
    float textureAspect() const { return texAspect_; }
    float blending() const { return blending_; }
    bool single() const { return single_; }
    int cacheSize() { return cache_.count(); }
    int currentLens() const { return currentLens_; }

private:
    MeshRecord* FindRecord(const float* points);

    float radius_;
    GLint radius1Loc_ = -1, centre1Loc_ = -1, radius2Loc_ = -1, centre2Loc_ = -1, texAspectLoc_ = -1;
    GLint blendingLoc_ = -1, singleLoc_ = -1, modeLoc_ = -1, factoryLoc_ = -1;
    vec2 centres_[2] = {vec2(-0.87f, 0.01f), vec2(0.8f, 0.04f)};
    vec3 rotations_[2] = {vec3(0, 0, 0), vec3(0, 0, 0)};
    float texAspect_ = 2.0f;
    float radii_[2] = {0.8f, 0.8f};
    const float* points_ = nullptr;
    int pointCount_ = 0;
    float halfHeight_ = 0.0f;
    float blending_ = 0.0f;
    LinkedList<MeshRecord*> cache_;
    bool single_ = false;
    int currentLens_ = 0;
    int factory_ = 0;
    int buildPass_ = 0;
    float dragTotal_ = 0.0f;
};
