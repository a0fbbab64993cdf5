#pragma once
// The surface that de-warps one fisheye picture: the meshes of DewarpSurface with the
// fisheye texture coordinates (where each direction lands on the unit fisheye circle)
// and a fragment program that maps that circle onto the lens circle of the real picture
// (centre and radius in picture pixels).
//
// Threading and ownership as DewarpSurface (caches: the meshes and programs shared by
// the surfaces of one GL context, null for the surface's own). It draws nothing while
// the lens radius is 0,
// except the unwarped picture of VERTEX_TYPE_NORMAL. While the video size is unknown (0)
// the lens mapping is skipped (the unit circle is drawn over the whole picture), so no
// uniform ever holds inf or NaN.
#include "Utils/LinkedList.h"
#include "render/surfaces/DewarpSurface.h"

class VertexObject : public DewarpSurface {
public:
    VertexObject(float meshRadius, float aspect, SurfaceOwner* manager, SurfaceCaches* caches = nullptr);

    vec3 PositionAt(vec2 uv) override;
    vec2 TexCoordAt(vec2 uv) override;
    // YUV mode := yuv and the program of the two sources, with the named locations of
    // LoadProgram except the two samplers, which stay -1.
    void SetYUVMode(const char* vertexSource, const char* fragmentSource, bool yuv) override;

    void SetLensCircle(float centreX, float centreY, float radius);
    // Pending flag := flag, pending texture name := 0, and the texture size forgotten, so
    // that the next UpdateTexture makes a fresh texture. The pending picture itself is
    // the screen's (BaseScreen::SetPendingPicture); the renderer shows its overlay while
    // one is pending.
    void ClearPending(uint8_t flag);

    // A lens distortion table, (x, y) pairs with x a field angle in degrees; the points
    // are not copied and must outlive the surface. The end factor is -cos(x of the last
    // point). Each point array is registered once. Null points or a count below 1 are
    // ignored. Nothing in the system sets one; the draw does not read it.
    struct DistortionTable {
        const vec2* points = nullptr;
        int count = 0;
        float value = 0.0f;
        float endFactor = 0.0f;
    };
    void SetDistortionTable(const vec2* points, int count, float value);
    const DistortionTable& distortionTable() const { return distortion_; }
    int registeredTableCount() { return tables_.count(); }
    float lensCentreX() const { return lensX_; }
    float lensCentreY() const { return lensY_; }
    float lensRadius() const { return lensRadius_; }

    // The lens uniforms for a video size: centre offsets from the picture centre in
    // picture units and the radius over half the width; (0, 0, 1) while the size is 0.
    struct LensUniforms {
        float centerX, centerY, radius;
    };
    LensUniforms LensUniformsFor(int videoWidth, int videoHeight) const;

protected:
    bool ReadyToDraw() const override;
    // The unwarped picture: positions and texture coordinates linear in (u, v).
    bool IsFlatType(int type) const override { return type == VERTEX_TYPE_NORMAL; }
    void UploadClassUniforms(int videoWidth, int videoHeight) override;

private:
    DistortionTable distortion_;
    LinkedList<DistortionTable> tables_;  // one record per point array, in registration order
    float lensX_ = 0.0f;
    float lensY_ = 0.0f;
    float lensRadius_ = 0.0f;
};
