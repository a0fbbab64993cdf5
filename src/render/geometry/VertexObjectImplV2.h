#pragma once
// The shared renderer through which a window manager draws every single-lens view mode.
// It keeps a copy of the layout table; to draw a window it sets the GL viewport to each
// sub-view of the current mode in turn and draws its one de-warping surface with that
// sub-view's vertex type and transforms, morphing towards the matching sub-view of a
// target mode while a mode change runs. It also draws the coverage outlines, the
// selection boxes, a picture overlay and a corner label, and aims sub-views at a pointer.
//
// One instance serves all windows: the manager that draws makes itself the owner and
// pushes its mode, morph state, selection and presets just before DrawSelf.
// Threading: render thread only.
// Ownership: owns the de-warp surface, the stitcher, the selection box, the two coverage outlines,
// the overlay and label surfaces, its copy of the layout rows and the caches (the meshes
// and programs that its surfaces, and those the wall makes with caches(), share); outlines
// added with AddSubSurface stay their caller's. The manager is not owned.
// Two lenses: with the two-lens flag set every sub-view of a mode other than 0 is drawn
// by the renderer's own stitcher (SphereStitchImp), which also takes the pictures and
// the lens calibration.
// Failures: none reported. Requests for a view outside the current row, a mode without a
// row, or a morph target row with fewer views are ignored.
#include "Utils/LinkedList.h"
#include "render/surfaces/ISurface.h"
#include "render/surfaces/SurfaceCaches.h"
#include "render/window/LayoutTable.h"

#include <memory>
#include <vector>

class ExpandFrameDraw;
class NormalPlay;
class SelectedBox;
class SixFrameDraw;
class SphereStitchImp;
class SurfaceOwner;
class VertexObject;

class VertexObjectImplV2 : public ISurface {
public:
    VertexObjectImplV2(float aspect, SurfaceOwner* manager);
    ~VertexObjectImplV2() override;
    VertexObjectImplV2(const VertexObjectImplV2&) = delete;
    VertexObjectImplV2& operator=(const VertexObjectImplV2&) = delete;

    void DrawSelf(int scnindex) override;
    void ResetTransform() override;
    int GetViewCount() override;
    int GetMode() override { return currentMode_; }
    void SetPosition(vec3 v, bool second, int view) override { SetCurrent(second ? kTranslate2 : kTranslate, v, view); }
    void SetScale(vec3 v, bool second, int view) override { SetCurrent(second ? kScale2 : kScale, v, view); }
    void SetRotate(vec3 v, bool second, int view) override { SetCurrent(second ? kRotate2 : kRotate, v, view); }
    vec3 GetPosition(bool second, int view) override { return Current(second ? kTranslate2 : kTranslate, view); }
    vec3 GetScale(bool second, int view) override { return Current(second ? kScale2 : kScale, view); }
    vec3 GetRotate(bool second, int view) override { return Current(second ? kRotate2 : kRotate, view); }
    bool UpdateYUVTexture(int width, int height, const uint8_t* y, const uint8_t* cbcr, int tag) override;
    bool UpdateTexture(int width, int height, int format, const void* pixels, int tag) override;
    void SetYUVTextures(GLuint y, GLuint cbcr, int tag) override;
    void SetTexture(GLuint texture, int view) override;
    // The size of the picture texture set last, 0 x 0 when not known (see
    // DewarpSurface::SetPictureSize).
    void SetPictureSize(int width, int height);
    GLuint GetPlaneTexture(int, int) override { return 0; }
    GLuint GetTexture(int view) override;
    bool NeedsRedraw() override { return dirty_; }
    void StartLoadingAnimation(int) override {}
    void StopLoadingAnimation(int) override {}
    void SetPlaneTextures(GLuint a, GLuint b, GLuint c) override;
    void SetLogoTexture(GLuint texture) override;
    void ShowOverlayYUV(int width, int height, const uint8_t* y, const uint8_t* cbcr) override;
    // Then clears the overlay's pending picture and texture size, so that each image gets
    // a fresh texture (the overlay deletes the one it made before).
    void ShowOverlayImage(int width, int height, int format, const void* pixels) override;
    void SetTextTexture(GLuint, int) override {}
    void SetOverlayVisible(bool visible) override { overlayVisible_ = visible; }
    void AddSubSurface(IFrameDraw* outline) override { outlines_.insert(-1, outline); }
    // Pointer aiming: (px, width, py, height) a pointer in window pixels from the top-left
    // and the window's size.
    void RequestViewAngle(float px, float width, float py, float height, int view, bool apply, bool animate) override;
    void SetSubSurfacesVisible(bool visible) override { subSurfacesVisible_ = visible; }
    void SetFrameTextures(GLuint selected, GLuint unselected) override;
    void SetSelected(bool selected, int view) override { focusedView_ = selected ? view : -1; }
    int GetSelectedView(int) override { return focusedView_; }
    void SetTextVisible(bool visible) override { textVisible_ = visible; }
    void SetAuxiliaryFlag(int a, int) override { labelVisible_ = a != 0; }
    void SetLabelTexture(GLuint texture, int view) override;
    ISurface* GetLoadingSurface(int) override { return nullptr; }
    void SetAnimating(int, bool) override {}
    // Then clears the overlay's pending picture and texture size, as ShowOverlayImage.
    void SetOverlayTexture(GLuint texture) override;

    // The pending picture of the de-warp surface, or of the overlay (nothing while there
    // is no overlay); nothing in the wall announces one (BaseScreen::SetPendingPicture).
    void SetDewarpPendingPicture(int width, int height, GLuint texture);
    void SetOverlayPendingPicture(int width, int height, GLuint texture);
    // 1 from construction, 0 once destruction starts (what the owned surfaces see while
    // they are destroyed).
    int alive() const { return alive_; }

    // The row of a mode (first match), null when none.
    LayoutRow* GetLayout(int mode);
    void SetMode(int mode) { currentMode_ = mode; }
    void SetMorphState(bool running, int step, int stepCount, int targetMode);
    bool IsMorphing() const { return morphRunning_; }
    // Tilt of every hemisphere sub-view without a fixed tilt: 90 - f / 2.
    void SetHemisphereTilt(float fieldOfView);
    void SetAspect(float aspect);
    float aspect() const { return aspect_; }
    // kind 0 translate, 1 scale, 2 rotate, in the row of `mode`.
    void SetViewTransform(int mode, float x, float y, float z, bool second, int kind, int view);
    void SetLensParameters(float centreX, float centreY, float radius, float rx, float ry, float rz, int lens);
    // From *position on, the next outlined sub-view of the current row (the position
    // moves past it); null when none.
    LayoutView* NextOutlinedView(int* position);
    LayoutView* GetSingleOutlinedView();
    IFrameDraw* FindOutline(int type);
    // Aims a hemisphere sub-view at a pointer on the large view (centre at a third of
    // the window's width and height) and places the outline; a pointer at x = width / 3
    // (that centre, or straight above or below it) changes nothing.
    void PointHemisphereView(float px, float width, float py, float height, int view, bool apply, bool animate);
    void PointPanoramaView(float px, float width, float py, float height, int view, bool apply, bool animate);
    void SetWindowSelected(bool selected) { windowSelected_ = selected; }
    bool IsWindowSelected() const { return windowSelected_; }
    void SetGridVisible(bool visible);
    void SetTwoLens(int twoLens) { twoLens_ = twoLens; }
    void SetManager(SurfaceOwner* manager) { manager_ = manager; }

    // Stitcher pass-throughs. The stitch aspect is the picture's width / height.
    void SetDistortionTable(const float* points, int count, float halfHeight);
    void SetStitchAspect(float pictureAspect);
    void SetSingleLens(int single);
    void SetStitchOption(int option);
    void RenderStitchPass(int);
    void SetTrackingPoint(float, float, float, float, int) {}
    void ClearTracking() {}

    VertexObject* dewarpSurface() const { return dewarp_.get(); }
    SphereStitchImp* stitcher() const { return stitcher_.get(); }
    NormalPlay* overlaySurface() const { return overlay_.get(); }
    NormalPlay* labelSurface() const { return label_.get(); }
    float azimuthOrigin() const { return azimuthOrigin_; }
    bool dirty() const { return dirty_; }

    // The span in degrees a hemisphere view covers at a field of view and zoom (scale.y).
    static float ViewSpan(float fieldOfView, float zoom);
    // The default logo (kDefaultLogoEdge square, kDefaultLogoColour) of the windows this
    // renderer draws: one texture for all of them, made on the first call and deleted
    // with the renderer, instead of a megabyte of identical texture per window. GL thread
    // only; 0 when it cannot be made.
    GLuint SharedDefaultLogo();
    // The meshes and programs of the surfaces that draw with this renderer's GL context:
    // its own de-warp surface and stitcher take theirs from here, and so may other
    // surfaces of the same wall, which must then be destroyed before the renderer. The
    // programs and buffers in them are deleted with the renderer. GL thread only.
    SurfaceCaches* caches() { return &caches_; }

private:
    LayoutView* ViewAt(int view);
    vec3 Current(int which, int view);
    void SetCurrent(int which, vec3 v, int view);
    void MakeOverlay();
    // The six transforms of a sub-view onto the de-warp surface.
    void ApplyTransforms(ISurface* target, const vec3 transforms[kTransformCount]);
    float FieldOfView() const;
    void DrawSubView(const LayoutRow& row, int j, int x0, int y0, int w, int h, int scnindex);

    SurfaceOwner* manager_;
    // Declared before the surfaces that use it, so it is destroyed after them.
    SurfaceCaches caches_;
    std::unique_ptr<VertexObject> dewarp_;
    std::unique_ptr<SelectedBox> selectionBox_;
    int focusedView_ = 0;
    bool windowSelected_ = false;
    float aspect_;
    int currentMode_ = 1;
    std::vector<LayoutRow> layout_;
    bool dirty_ = false;
    int twoLens_ = 0;
    std::unique_ptr<NormalPlay> overlay_;
    std::unique_ptr<NormalPlay> label_;
    std::unique_ptr<SixFrameDraw> sixFrame_;
    std::unique_ptr<ExpandFrameDraw> expandFrame_;
    LinkedList<IFrameDraw*> outlines_;
    bool subSurfacesVisible_ = false;
    bool textVisible_ = false;
    bool overlayVisible_ = true;
    bool labelVisible_ = false;
    float azimuthOrigin_;
    float azimuthOrigin2_;
    bool morphRunning_ = false;
    int morphTarget_ = 0;
    int morphStep_ = 0;
    int morphStepCount_ = 100;
    int alive_ = 1;
    std::unique_ptr<SphereStitchImp> stitcher_;
    GLuint defaultLogo_ = 0;  // SharedDefaultLogo's texture, owned; GL thread
};
