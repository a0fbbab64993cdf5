/*
 * Draws one video screen with its decorations in layers: DrawSelf draws the picture, then the
 * loading child, overlay, text strip, outlines and border, each under its own conditions. The
 * loading child and text surface come into being on the first StartLoadingAnimation, the overlay
 * on its first use, so the text calls do nothing before that start. Setters mostly store state
 * that the next DrawSelf reads. The manager's animation id links starting, stopping, drawing and
 * destruction of the ring, with 0 meaning that no spin runs.
 */
#include "render/surfaces/BaseScreen.h"

#include "render/surfaces/IFrameDraw.h"
#include "render/surfaces/LoadingSurfaces.h"
#include "render/surfaces/NormalPlay.h"
#include "render/surfaces/SurfaceOwner.h"

#include <cstdio>

BaseScreen::BaseScreen() = default;

BaseScreen::~BaseScreen()
{
    // A loop spin never ends by itself: left running, the manager's next tick would turn
    // the ring freed below.
    if (loadingAnimation_ && manager_) {
        manager_->StopAnimation(loadingAnimation_);
    }
    loadingAnimation_ = 0;
    // The text surface only borrowed it (a texture handed to SetTexture is never deleted
    // there), so this is its one deletion.
    if (textTexture_) {
        glDeleteTextures(1, &textTexture_);
    }
    if (borderBuffer_) {
        glDeleteBuffers(1, &borderBuffer_);
    }
    outlines_.release();
}

// The border is rebuilt along with the mesh because its width comes from aspect_.
void BaseScreen::SetBuffer()
{
    ParametricSurface::SetBuffer();
    BuildBorder();
}

void BaseScreen::BuildBorder()
{
    // The old buffer goes first, so repeated calls after aspect changes do not leak one each time.
    if (borderBuffer_) {
        glDeleteBuffers(1, &borderBuffer_);
        borderBuffer_ = 0;
    }
    // Corners lie at half the aspect and half the height: an aspect of 1.6 gives x from -0.8 to
    // 0.8 and y from -0.5 to 0.5.
    const float a = aspect_;
    // The four edges as line pairs: bottom, right, top, left.
    const float vertices[24] = {-a / 2, -0.5f, 1, a / 2,  -0.5f, 1, a / 2,  -0.5f, 1, a / 2,  0.5f,  1,
                                -a / 2, 0.5f,  1, a / 2,  0.5f,  1, -a / 2, 0.5f,  1, -a / 2, -0.5f, 1};
    glGenBuffers(1, &borderBuffer_);
    glBindBuffer(GL_ARRAY_BUFFER, borderBuffer_);
    // GL copies the data here, so the local array may go out of scope.
    glBufferData(GL_ARRAY_BUFFER, sizeof(vertices), vertices, GL_STATIC_DRAW);
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    borderFloatCount_ = 24;
}

void BaseScreen::DrawBorder()
{
    std::printf("void BaseScreen::DrawBorder xxxxxxxxxxxxxxxxxx\n");
    if (!borderBuffer_ || program_ == 0 || positionLoc_ < 0) {
        return;
    }
    glUseProgram(program_);
    const float savedDistance = cameraDistance_;
    const vec3 savedTranslate = translate_;
    const vec3 savedScale = scale_;
    const vec3 savedRotate = rotate_;
    // Kind 258 keeps its own placement. The others get a fixed one for the border, so it does not
    // follow their translation, scale or rotation.
    if (kind_ != 258) {
        cameraDistance_ = -1.8725f;
        translate_ = vec3(0, 0, 0);
        rotate_ = vec3(0, 0, 0);
        scale_ = vec3(1, 1, 1);
        // The qualified call bypasses a subclass's override.
        ParametricSurface::UpdateModelView();
    }
    glBindBuffer(GL_ARRAY_BUFFER, borderBuffer_);
    // The stride of 12 bytes is three floats, read from the start of the bound buffer.
    glVertexAttribPointer(static_cast<GLuint>(positionLoc_), 3, GL_FLOAT, GL_FALSE, 12, nullptr);
    glEnableVertexAttribArray(static_cast<GLuint>(positionLoc_));
    glActiveTexture(GL_TEXTURE0);
    // The texture-coordinate array stays disabled: every fragment samples one constant
    // coordinate, which is why the frame textures are solid colours.
    glBindTexture(GL_TEXTURE_2D, selected_ ? selectedFrameTexture_ : unselectedFrameTexture_);
    glLineWidth(2.0f);
    // 24 floats make 8 vertices, which is 4 separate lines.
    glDrawArrays(GL_LINES, 0, borderFloatCount_ / 3);
    glBindTexture(GL_TEXTURE_2D, 0);
    glDisableVertexAttribArray(static_cast<GLuint>(positionLoc_));
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    // The borrowed members must be put back, since SetPosition and PlaceTextStrip compute from the
    // screen's real placement.
    cameraDistance_ = savedDistance;
    translate_ = savedTranslate;
    scale_ = savedScale;
    rotate_ = savedRotate;
}

// The loading child and text strip follow the screen at z 0. Kind 2 and calls with second set
// leave both where they are; kind 1 moves only the loading child.
void BaseScreen::SetPosition(vec3 v, bool second, int view)
{
    if (!second && kind_ != 2) {
        if (loadingChild_) {
            loadingChild_->SetPosition(vec3(v.x, v.y, 0), false, 0);
        }
        if (text_ && kind_ != 1) {
            // The strip sits 0.1 above the lower edge: v.y 0 and scale_.y 1 give -0.4.
            text_->SetPosition(vec3(v.x, v.y - scale_.y / 2 + 0.1f, 0), false, 0);
        }
    }
    ParametricSurface::SetPosition(v, second, view);
}

bool BaseScreen::NeedsRedraw()
{
    // The child's request counts even when the screen's own picture has not changed.
    if (loadingChild_ && loadingChild_->NeedsRedraw()) {
        return true;
    }
    return visible_ && dirty_;
}

// The first call creates the child and text surface; later calls reuse them and only restart the
// animation.
void BaseScreen::StartLoadingAnimation(int view)
{
    const bool picture = manager_ && manager_->UsesLoadingPicture();
    if (!loadingChild_) {
        if (picture) {
            const int w = manager_->LoadingPictureWidth();
            const int h = manager_->LoadingPictureHeight();
            // A picture of 200 by 100 gives 2.0; a height of 0 falls back to the screen's aspect
            // instead of dividing by zero.
            const float childAspect = h > 0 ? static_cast<float>(w) / static_cast<float>(h) : aspect_;
            loadingChild_.reset(CreateImageLoading(childAspect, manager_, manager_->LoadingPictureTexture(), w,
                                                   static_cast<int>((manager_->WindowWidth() / 2) * 0.9)));
        } else {
            loadingChild_.reset(CreateToursLoading(0.15f, 0.1f, aspect_));
            toursLoading_ = loadingChild_.get();
        }
        // SetPosition calls made before the child existed could not move it, so it takes the
        // current place here.
        loadingChild_->SetPosition(vec3(translate_.x, translate_.y, 0), false, 0);
        text_.reset(new NormalPlay(0.05f, aspect_, 0, 0, manager_));
        text_->SetScale(vec3(14, 1.3f, 1), false, 0);
    }
    if (picture) {
        loadingChild_->StartLoadingAnimation(0);
        return;
    }
    // A spin that already runs is kept: starting a second one would leave the first
    // running for ever, since only the newest handle could be stopped.
    if (manager_ && loadingAnimation_ == 0) {
        loadingAnimation_ = manager_->StartSurfaceAnimation(loadingChild_.get(), vec3(0, 0, 10), 1, 10, true, 2,
                                                            false, 0, false);
    }
}

// The child is kept for the next start. For the ring, clearing the id is also what makes DrawSelf
// leave it out.
void BaseScreen::StopLoadingAnimation(int view)
{
    if (manager_ && manager_->UsesLoadingPicture()) {
        if (loadingChild_) {
            loadingChild_->StopLoadingAnimation(0);
        }
        return;
    }
    if (loadingAnimation_) {
        if (manager_) {
            manager_->StopAnimation(loadingAnimation_);
        }
        loadingAnimation_ = 0;
    }
}

void BaseScreen::SetPendingPicture(int width, int height, GLuint texture)
{
    pendingPicture_ = true;
    // Announcing texture 5 and then 9 at the same size keeps 5; announcing 9 with a new size takes
    // 9.
    if (width != pendingWidth_ || height != pendingHeight_) {
        pendingTexture_ = 0;
    }
    pendingWidth_ = width;
    pendingHeight_ = height;
    if (!pendingTexture_) {
        pendingTexture_ = texture;
    }
    dirty_ = true;
}

void BaseScreen::MakePendingTexture()
{
    MakeEmptyVideoTexture(pendingWidth_, pendingHeight_);
}

void BaseScreen::ClearPendingPicture()
{
    pendingPicture_ = false;
    pendingTexture_ = 0;
    ForgetTextureSize();
}

// Callers use overlay_ straight after this call, so each of them must make it first.
void BaseScreen::MakeOverlay()
{
    if (overlay_) {
        return;
    }
    overlay_ = NormalPlay::MakeTopOverlay(aspect_, manager_);
}

void BaseScreen::ShowOverlayYUV(int width, int height, const uint8_t* y, const uint8_t* cbcr)
{
    MakeOverlay();
    overlay_->UpdateYUVTexture(width, height, y, cbcr, 0);
}

void BaseScreen::ShowOverlayImage(int width, int height, int format, const void* pixels)
{
    MakeOverlay();
    overlay_->UpdateTexture(width, height, format, pixels, 0);
}

void BaseScreen::SetOverlayTexture(GLuint texture)
{
    MakeOverlay();
    overlay_->SetTexture(texture, 0);
}

void BaseScreen::PlaceTextStrip(float aspect)
{
    if (!text_) {
        return;
    }
    if (kind_ == 258) {
        text_->SetPosition(vec3(translate_.x, translate_.y - scale_.y / 2 + 0.1f, translate_.z), false, 0);
    } else {
        // Kinds other than 258 get a fixed place near the bottom, whatever the screen's position:
        // an aspect of 1.4 gives x -0.5.
        text_->SetPosition(vec3(-0.7f / aspect, -0.95f, 0), false, 0);
    }
}

void BaseScreen::SetTextTexture(GLuint texture, int view)
{
    if (!text_) {
        return;
    }
    PlaceTextStrip(aspect_);
    // Handing over the same name again must not delete the texture still in use.
    if (textTexture_ && textTexture_ != texture) {
        glDeleteTextures(1, &textTexture_);
    }
    textTexture_ = texture;
    text_->SetTexture(texture, 0);
}

void BaseScreen::AddSubSurface(IFrameDraw* outline)
{
    outlines_.insert(-1, outline);
}

void BaseScreen::RequestViewAngle(float a, float b, float c, float d, int view, bool apply, bool animate)
{
    if (view < 0 || view >= outlines_.count()) {
        return;
    }
    IFrameDraw* outline = outlines_.at(view)->value;
    // An entry may be null; its index still counts, here and in DrawSelf.
    if (outline) {
        outline->SetRange(a, b, c, d);
    }
}

void BaseScreen::SetFrameTextures(GLuint selected, GLuint unselected)
{
    selectedFrameTexture_ = selected;
    unselectedFrameTexture_ = unselected;
}

void BaseScreen::DrawSelf(int scnindex)
{
    if (!visible_) {
        dirty_ = false;
        return;
    }
    ParametricSurface::DrawSelf(scnindex);
    const bool picture = manager_ && manager_->UsesLoadingPicture();
    // The ring is drawn only while its spin runs, the loading picture whenever its child exists.
    // Neither shows while animating_ is set.
    if (loadingChild_ && !animating_ && (picture || loadingAnimation_ != 0)) {
        loadingChild_->DrawSelf(0);
    }
    if (kind_ != 0 && kind_ != 14 && overlay_ && overlayVisible_) {
        overlay_->DrawSelf(0);
    }
    if (textTexture_ && text_ && kind_ == 258 && !animating_ && textVisible_) {
        text_->DrawSelf(0);
    }
    if (drawOutlines_) {
        int i = 0;
        for (auto* node = outlines_.head; node; node = node->next, ++i) {
            if (node->value) {
                // The outline whose list position equals scnindex is drawn with -1, the others
                // with 0.
                node->value->Draw(i == scnindex ? -1 : 0);
            }
        }
    }
    if (scnindex == kSelectedScreen) {
        DrawBorder();
    }
}
