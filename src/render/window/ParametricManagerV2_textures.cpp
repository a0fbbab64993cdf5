// Textures, logo, lens parameters and circle calibration of a window.
#include "render/surfaces/CircleFrame.h"
#include "render/surfaces/LogoBitmap.h"
#include "render/window/ParametricManagerV2.h"
#include "render/surfaces/PictureUpload.h"

#include <cstdio>
#include <cstring>

// Manages the textures a window draws with, along with its lens values and circle frames. Video
// and logo textures carry an ownership flag, so that only those the manager owns are deleted when
// they are replaced. SetTexture and ReplaceLogo merely queue old names in pendingDeletes_, which
// UpdateTexture and ShowOverlayImage empty when they start, so these two need a current GL
// context. mutex_ guards the shared state, and textures are created and deleted outside it.
GLuint ParametricManagerV2::CreateTexture(int width, int height, int format, const void* pixels, int)
{
    return CreatePictureTexture(width, height, format, pixels);
}

GLuint ParametricManagerV2::CreateSolidTexture(uint32_t colour)
{
    uint8_t bytes[4];
    // The lowest byte comes first, as red: 0x11223344 gives red 0x44, green 0x33, blue 0x22 and
    // alpha 0x11. Shifting keeps that order on any byte order of the machine.
    bytes[0] = static_cast<uint8_t>(colour);
    bytes[1] = static_cast<uint8_t>(colour >> 8);
    bytes[2] = static_cast<uint8_t>(colour >> 16);
    bytes[3] = static_cast<uint8_t>(colour >> 24);
    uint8_t picture[10 * 10 * 4];
    for (size_t i = 0; i < sizeof(picture); i += 4) {
        std::memcpy(picture + i, bytes, 4);
    }
    return CreatePictureTexture(10, 10, GL_RGBA, picture);
}

void ParametricManagerV2::DeletePendingTextures()
{
    std::vector<GLuint> names;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // The swap empties the shared list under the lock, so each queued name is deleted once and
        // the GL call does not hold up other threads.
        names.swap(pendingDeletes_);
    }
    if (!names.empty()) {
        glDeleteTextures(static_cast<GLsizei>(names.size()), names.data());
    }
}

// Returns false when the picture is refused or no texture can be made; the video texture shown
// before then stays in place.
bool ParametricManagerV2::UpdateTexture(int width, int height, int format, const void* pixels, int)
{
    DeletePendingTextures();
    if (!pixels || !IsUploadablePicture(width, height, format)) {
        return false;
    }
    bool sameShape = false;
    GLuint spare = 0;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // A texture handed in through SetTexture is not owned, so it is never written to or
        // recycled here.
        sameShape = videoOwned_ && videoTexture_ && textureWidth_ == width && textureHeight_ == height &&
                    textureFormat_ == format;
        spare = sameShape ? spareTexture_ : 0;
    }
    if (sameShape) {
        // Same size and format: the picture goes into the spare texture, which the last
        // frame did not draw from (a fresh one the first time), and the two change places.
        // The same pictures as a new texture per picture shows, for less: 64 windows of
        // 1280x720 took about 15 % less CPU and 20-30 % less time per frame so than with a
        // new texture and a delete per picture (bench_window, Release); refilling the
        // texture just drawn from would stall on the GPU still reading it. A new size or
        // format still gets a new texture.
        if (spare) {
            ReplacePicture(spare, width, height, format, pixels);
        } else if (!(spare = CreatePictureTexture(width, height, format, pixels))) {
            return false;
        }
        std::lock_guard<std::mutex> lock(mutex_);
        // Two textures take turns: the first picture makes A, the second makes B and leaves A as
        // the spare, the third refills A and leaves B as the spare.
        spareTexture_ = videoTexture_;
        videoTexture_ = spare;
    } else {
        // The new texture is made before the old one is given up, so a failure here leaves the
        // window its picture.
        const GLuint fresh = CreatePictureTexture(width, height, format, pixels);
        if (!fresh) {
            return false;
        }
        GLuint old[2] = {0, 0};
        {
            std::lock_guard<std::mutex> lock(mutex_);
            if (videoOwned_) {
                old[0] = videoTexture_;
            }
            // The spare has the old size or format and could not take the next picture, so it goes
            // too.
            old[1] = spareTexture_;
            spareTexture_ = 0;
            videoTexture_ = fresh;
            videoOwned_ = true;
            textureWidth_ = width;
            textureHeight_ = height;
            textureFormat_ = format;
        }
        for (GLuint t : old) {
            if (t) {
                glDeleteTextures(1, &t);
            }
        }
    }
    videoWidth_.store(width);
    videoHeight_.store(height);
    std::lock_guard<std::mutex> lock(mutex_);
    FitCirclesToVideoLocked(width, height);
    return true;
}

void ParametricManagerV2::GetVideoTextureSize(int* width, int* height)
{
    std::lock_guard<std::mutex> lock(mutex_);
    // A borrowed texture reports 0 by 0, because SetTexture is not told its size.
    const bool own = videoOwned_ && videoTexture_;
    if (width) {
        *width = own ? textureWidth_ : 0;
    }
    if (height) {
        *height = own ? textureHeight_ : 0;
    }
}

// The caller must hold mutex_.
void ParametricManagerV2::FitCirclesToVideoLocked(int width, int height)
{
    if (circleCount_ == 0 || width <= 0 || height <= 0) {
        return;
    }
    // The casts keep the fraction: 1280x720 gives about 1.78, where integer division would give 1.
    const float aspect = static_cast<float>(width) / static_cast<float>(height);
    for (CircleFrame* frame : circleFrames_) {
        if (frame) {
            frame->SetAspect(aspect);
        }
    }
}

void ParametricManagerV2::SetTexture(GLuint texture, int)
{
    std::lock_guard<std::mutex> lock(mutex_);
    // Handing back the name already shown must change nothing; otherwise an owned texture would be
    // queued for deletion while still on display.
    if (texture == videoTexture_) {
        return;
    }
    if (videoOwned_ && videoTexture_) {
        // Queued rather than deleted, so this method makes no GL call and needs no context on its
        // thread.
        pendingDeletes_.push_back(videoTexture_);
    }
    if (spareTexture_) {
        pendingDeletes_.push_back(spareTexture_);
        spareTexture_ = 0;
    }
    videoTexture_ = texture;
    videoOwned_ = false;
    textureWidth_ = textureHeight_ = textureFormat_ = 0;
}

GLuint ParametricManagerV2::GetTexture(int)
{
    std::lock_guard<std::mutex> lock(mutex_);
    return videoTexture_;
}

// `owned` tells whether the manager has to delete the texture once another logo replaces it.
void ParametricManagerV2::ReplaceLogo(GLuint texture, bool owned)
{
    std::lock_guard<std::mutex> lock(mutex_);
    if (texture == logoTexture_) {
        // The logo it already shows, handed back: it stays the manager's if it was.
        logoOwned_ = logoOwned_ || owned;
        return;
    }
    if (logoOwned_ && logoTexture_) {
        pendingDeletes_.push_back(logoTexture_);
    }
    logoTexture_ = texture;
    logoOwned_ = owned;
}

void ParametricManagerV2::SetLogoTexture(GLuint texture)
{
    ReplaceLogo(texture, false);
}

GLuint ParametricManagerV2::GetLogoTexture()
{
    std::lock_guard<std::mutex> lock(mutex_);
    return logoTexture_;
}

void ParametricManagerV2::SetTextTexture(GLuint texture, int)
{
    std::lock_guard<std::mutex> lock(mutex_);
    // The text texture is never deleted here; whoever made it must free it.
    textTexture_ = texture;
}

GLuint ParametricManagerV2::GetTextTexture()
{
    std::lock_guard<std::mutex> lock(mutex_);
    return textTexture_;
}

void ParametricManagerV2::ShowOverlayImage(int width, int height, int format, const void* pixels)
{
    DeletePendingTextures();
    // Null pixels remove the overlay. A failed creation does so too, unlike in UpdateTexture,
    // which keeps the old picture.
    const GLuint fresh = pixels ? CreatePictureTexture(width, height, format, pixels) : 0;
    GLuint old = 0;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        old = overlayTexture_;
        overlayTexture_ = fresh;
    }
    if (old) {
        glDeleteTextures(1, &old);
    }
}

void ParametricManagerV2::SetFrameColors(uint32_t selected, uint32_t unselected)
{
    const GLuint a = CreateSolidTexture(selected);
    const GLuint b = CreateSolidTexture(unselected);
    GLuint old[2];
    {
        std::lock_guard<std::mutex> lock(mutex_);
        old[0] = frameTextures_[0];
        old[1] = frameTextures_[1];
        frameTextures_[0] = a;
        frameTextures_[1] = b;
    }
    // The surfaces get the new names before the old textures are deleted, so none is left holding
    // a deleted name.
    for (auto* node = surfaces_.head; node; node = node->next) {
        if (node->value) {
            node->value->SetFrameTextures(a, b);
        }
    }
    for (GLuint t : old) {
        if (t) {
            glDeleteTextures(1, &t);
        }
    }
}

void ParametricManagerV2::LoadLogo()
{
    std::vector<uint8_t> bytes;
    if (!ReadLogoFile("logo_bg.bmp", &bytes)) {
        std::printf("Not found logo_bg.bmp\n");
        CreateDefaultLogo();
        return;
    }
    LogoPicture picture;
    // The header's words come from the file: a picture that they do not place inside it
    // (or not as 32-bit rows) would be read past its end, so it is refused.
    if (!DecodeLogoBitmap(bytes.data(), bytes.size(), &picture)) {
        std::printf("logo_bg.bmp is not a 32-bit bitmap; using the default logo\n");
        CreateDefaultLogo();
        return;
    }
    ReplaceLogo(CreatePictureTexture(picture.width, picture.height, GL_RGBA, picture.rgba.data()), true);
}

void ParametricManagerV2::CreateDefaultLogo()
{
    // The windows of one wall show the renderer's one default logo; a manager without a
    // renderer makes its own.
    if (renderer_) {
        // Passed as not owned, since the other windows still draw with it and a later ReplaceLogo
        // must not queue it for deletion.
        ReplaceLogo(renderer_->SharedDefaultLogo(), false);
        return;
    }
    ReplaceLogo(CreateSolidPictureTexture(kDefaultLogoEdge, kDefaultLogoEdge, kDefaultLogoColour), true);
}

void ParametricManagerV2::SetLensParameters(float cx, float cy, float radius, float rx, float ry, float rz, int lens)
{
    // Other lens numbers are ignored here, while GetLensParameters answers them with lens 0.
    if (lens != 0 && lens != 1) {
        return;
    }
    std::lock_guard<std::mutex> lock(mutex_);
    lenses_[lens].centre = vec2(cx, cy);
    lenses_[lens].radius = radius;
    lenses_[lens].rotation = vec3(rx, ry, rz);
}

LensParameters ParametricManagerV2::GetLensParameters(int lens)
{
    std::lock_guard<std::mutex> lock(mutex_);
    return lenses_[lens == 1 ? 1 : 0];
}

void ParametricManagerV2::SetDualLens(int on)
{
    // SwitchMode compares this with exactly 1 and then switches without animation.
    dualLens_.store(on);
}

void ParametricManagerV2::SetDistortionTable(const float* pairs, int count, float value)
{
    std::lock_guard<std::mutex> lock(mutex_);
    // Only the pointer is kept, so the table must outlive its use here or be replaced first. A
    // null table or a negative count is stored with a count of 0.
    distortion_ = pairs;
    distortionCount_ = pairs && count > 0 ? count : 0;
    distortionValue_ = value;
}

void ParametricManagerV2::SetStitchOption(int option)
{
    std::lock_guard<std::mutex> lock(mutex_);
    stitchOption_ = option;
}

void ParametricManagerV2::SetCircleCount(int count)
{
    std::lock_guard<std::mutex> lock(mutex_);
    // Stored as given: DrawCircleFrames stops at two circles, and draws none for zero or less.
    circleCount_ = count;
}

// On false the outputs are left untouched. For circle 0 or 1 all three pointers are written
// without a check, so none may be null.
bool ParametricManagerV2::GetCircleParameters(float* cx, float* cy, float* radius, int circle)
{
    if (circle != 0 && circle != 1) {
        return false;
    }
    std::lock_guard<std::mutex> lock(mutex_);
    *radius = circleRadius_[circle];
    *cx = circleCentre_[circle].x;
    *cy = circleCentre_[circle].y;
    return true;
}

void ParametricManagerV2::SetCircleParameters(float cx, float cy, float radius, int circle)
{
    if (circle != 0 && circle != 1) {
        return;
    }
    std::lock_guard<std::mutex> lock(mutex_);
    // The frame itself is not touched; DrawCircleFrames passes the values on at the next draw.
    circleRadius_[circle] = radius;
    circleCentre_[circle] = vec3(cx, cy, 0);
}

void ParametricManagerV2::DrawCircleFrames()
{
    int count;
    CircleFrame* frames[2];
    float radius[2];
    vec3 centre[2];
    {
        // Values are copied under the lock and drawn after it, so setters need not wait for the
        // drawing. The frames are copied as pointers only and must stay alive until the loop ends.
        std::lock_guard<std::mutex> lock(mutex_);
        count = circleCount_;
        for (int i = 0; i < 2; ++i) {
            frames[i] = circleFrames_[i];
            radius[i] = circleRadius_[i];
            centre[i] = circleCentre_[i];
        }
    }
    for (int i = 0; i < 2 && i < count; ++i) {
        if (!frames[i]) {
            continue;
        }
        frames[i]->SetPosition(centre[i], false, 0);
        frames[i]->SetRadius(radius[i]);
        frames[i]->DrawSelf(0);
    }
}
