#pragma once
// A ParametricSurface that is one video screen. Around its picture (or the logo while it
// has none) it shows a loading child, a picture overlay near the top edge, a text strip,
// the outlines of the sub-views it has been given and, for the selected screen, a border
// in the selected or unselected frame texture.
//
// The loading child is a turning ring (ToursLoading), or the picture with the sweeping
// band (ImageLoading) when the manager asks for its loading picture. The ring turns by a
// loop animation of the manager (10 degrees about z a tick); the screen keeps only the
// animation's id.
//
// Threading: render thread only. The loading spin is advanced by the manager's animation
// thread under the manager's lock; the screen draws whatever rotation it finds.
// Ownership: the screen owns its loading child, overlay surface, text surface, border
// buffer and the text texture it took (SetTextTexture): that texture is deleted when a
// different one replaces it and when the screen is destroyed, and the text surface only
// borrows it. A texture handed over while there is no text surface is not taken and
// stays the caller's. The screen does not own the outline objects, the frame textures,
// the pending picture's texture name or its manager; the manager must outlive the
// screen, whose destruction stops the spin so that no tick reaches the freed ring.
#include "Utils/LinkedList.h"
#include "render/surfaces/ParametricSurface.h"

#include <memory>

class IFrameDraw;
class NormalPlay;
class SurfaceOwner;

class BaseScreen : public ParametricSurface {
public:
    BaseScreen();
    ~BaseScreen() override;

    void DrawSelf(int scnindex) override;
    void SetPosition(vec3 v, bool second, int view) override;
    bool NeedsRedraw() override;
    void StartLoadingAnimation(int view) override;
    void StopLoadingAnimation(int view) override;
    void ShowOverlayYUV(int width, int height, const uint8_t* y, const uint8_t* cbcr) override;
    void ShowOverlayImage(int width, int height, int format, const void* pixels) override;
    // With a text surface: places it, takes the texture as the text texture (deleting a
    // different one it held) and hands it to the text surface. Without one: nothing, and
    // the texture stays the caller's.
    void SetTextTexture(GLuint texture, int view) override;
    void SetOverlayVisible(bool visible) override { overlayVisible_ = visible; }
    void AddSubSurface(IFrameDraw* outline) override;
    // (a, b, c, d, index): the range of outline number index; other indices do nothing.
    void RequestViewAngle(float a, float b, float c, float d, int view, bool apply, bool animate) override;
    void SetSubSurfacesVisible(bool visible) override { drawOutlines_ = visible; }
    void SetFrameTextures(GLuint selected, GLuint unselected) override;
    void SetSelected(bool selected, int view) override { selected_ = selected ? 1 : 0; }
    int GetSelectedView(int view) override { return selected_; }
    void SetTextVisible(bool visible) override { textVisible_ = visible; }
    void SetAuxiliaryFlag(int a, int b) override {}
    void SetLabelTexture(GLuint texture, int view) override {}
    ISurface* GetLoadingSurface(int view) override { return toursLoading_; }
    void SetAnimating(int view, bool animating) override { animating_ = animating; }
    void SetOverlayTexture(GLuint texture) override;
    void SetBuffer() override;

    // Drag by x and by y; screens that pan or turn override them.
    virtual void MoveHorizontal(float a, float b) {}
    virtual void MoveVertical(float a, float b) {}

    // (Re)builds the border from the aspect; owners call it after an aspect change.
    void BuildBorder();
    void DrawBorder();
    // Places the text strip as SetTextTexture does, with the given aspect in place of
    // the screen's for kinds other than 258; the text texture is left as it is. Nothing
    // without a text surface.
    void PlaceTextStrip(float aspect);

    void SetManager(SurfaceOwner* manager) { manager_ = manager; }
    SurfaceOwner* manager() const { return manager_; }
    NormalPlay* overlaySurface() const { return overlay_.get(); }
    NormalPlay* textSurface() const { return text_.get(); }
    ISurface* loadingChild() const { return loadingChild_.get(); }
    bool loadingSpinRunning() const { return loadingAnimation_ != 0; }
    uint32_t loadingAnimationId() const { return loadingAnimation_; }
    int outlineCount() { return outlines_.count(); }

    // A picture announced before its texture holds it (nothing in the wall announces
    // one): sets the pending flag; a new size forgets the texture name kept so far; keeps
    // the name it has, else takes the given one; marks the screen dirty.
    void SetPendingPicture(int width, int height, GLuint texture);
    // When the screen has no video texture: an empty RGBA texture of the pending size
    // (linear, clamped), the screen's own, becomes the video texture and its size the
    // texture size. A pending size that cannot be a picture makes nothing.
    void MakePendingTexture();
    // Pending flag off, pending texture name 0, and the texture size forgotten so that
    // the next upload makes a fresh texture (the pending size stays).
    void ClearPendingPicture();
    bool pendingPicture() const { return pendingPicture_; }
    int pendingWidth() const { return pendingWidth_; }
    int pendingHeight() const { return pendingHeight_; }
    GLuint pendingTexture() const { return pendingTexture_; }

protected:
    void MakeOverlay();

    SurfaceOwner* manager_ = nullptr;
    bool animating_ = false;
    bool overlayVisible_ = true;
    int selected_ = 0;
    std::unique_ptr<ISurface> loadingChild_;
    std::unique_ptr<NormalPlay> overlay_;
    std::unique_ptr<NormalPlay> text_;
    uint32_t loadingAnimation_ = 0;  // id of the running spin, 0 when none
    GLuint textTexture_ = 0;  // owned once taken by SetTextTexture
    LinkedList<IFrameDraw*> outlines_;
    bool drawOutlines_ = false;
    GLuint selectedFrameTexture_ = 0;
    GLuint unselectedFrameTexture_ = 0;
    GLuint borderBuffer_ = 0;
    int borderFloatCount_ = 24;
    bool textVisible_ = false;
    // The loading child when it is the turning ring (the same object, not owned twice).
    ISurface* toursLoading_ = nullptr;
    int pendingHeight_ = 0;
    int pendingWidth_ = 0;
    GLuint pendingTexture_ = 0;  // a name only: neither drawn nor deleted here
    bool pendingPicture_ = false;
};
