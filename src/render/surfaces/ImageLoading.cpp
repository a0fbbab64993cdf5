/*
 * Draws a small picture with a band of light that sweeps across it while something loads. A worker
 * thread moves the band position and raises bandDirty_; DrawSelf reads the position through load()
 * without taking the mutex and hands it to the shader. Starting and stopping flip active_ under
 * the mutex, and the worker sleeps on the condition variable while it is false. The GL work stays
 * out of the worker.
 */
#include "render/surfaces/ImageLoading.h"

#include "render/shaders/FlatShaders.h"

#include "Utils/ThreadStart.h"

#include <chrono>

namespace {

// The added light w is 1 minus the distance from the band. With lightpos 0.5 the middle of the
// picture gains 1 and its edges 0.5; with lightpos -2 w is -1 or less across the picture, which
// turns it black.
const char* const kBandFragmentShader = R"(
precision mediump float;
uniform sampler2D sTexture;
uniform float texwidth;
uniform float texleft;
uniform float lightpos;
varying vec2 vTextureCoord;
void main()
{
    vec4 k = texture2D(sTexture, vTextureCoord);
    float w = 1.0 - abs((gl_FragCoord.x - texleft) / texwidth - lightpos);
    gl_FragColor = k + vec4(w, w, w, k.a);
}
)";

}  // namespace

ImageLoading::ImageLoading(float aspect, SurfaceOwner* owner) : owner_(owner)
{
    aspect_ = aspect;
    SetGridRange(1.0f, 1.0f, 1.0f, 2.0f, 2.0f);
    LoadProgram(kPlainVertexShader, kBandFragmentShader);
    ResetProjection();
    SetBuffer();
    cameraDistance_ = -2.74f;
    visible_ = false;
    // Without its thread the band is drawn where it stands.
    StartThread("ImageLoading", &thread_, [this] { BandLoop(); });
}

ImageLoading::~ImageLoading()
{
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // Changed under the mutex so that the worker cannot test its predicate, miss the
        // notification and then sleep on. The join must follow, since the worker uses this
        // object's members.
        running_ = false;
    }
    wake_.notify_all();
    if (thread_.joinable()) {
        thread_.join();
    }
}

void ImageLoading::LoadProgram(const char* vertexSource, const char* fragmentSource)
{
    ParametricSurface::LoadProgram(vertexSource, fragmentSource);
    texWidthLoc_ = program_ ? glGetUniformLocation(program_, "texwidth") : -1;
    texLeftLoc_ = program_ ? glGetUniformLocation(program_, "texleft") : -1;
    lightPosLoc_ = program_ ? glGetUniformLocation(program_, "lightpos") : -1;
}

vec3 ImageLoading::PositionAt(vec2 uv)
{
    return vec3((0.2f * uv.x - 0.1f) * aspect_, 0.2f * uv.y - 0.1f, 1.0f);
}

vec2 ImageLoading::TexCoordAt(vec2 uv)
{
    return vec2(uv.x, 1.0f - uv.y);
}

void ImageLoading::SetPictureGeometry(int width, int leftEdge)
{
    // A zero width would make the band's division non-finite.
    textureWidth_ = width > 0 ? static_cast<float>(width) : 1.0f;
    left_ = static_cast<float>(leftEdge);
}

void ImageLoading::DrawSelf(int scnindex)
{
    if (!program_) {
        return;
    }
    glUseProgram(program_);
    glUniform1f(texWidthLoc_, textureWidth_);
    glUniform1f(lightPosLoc_, light_.load());
    glUniform1f(texLeftLoc_, left_);
    bandDirty_.store(false);
    ParametricSurface::DrawSelf(scnindex);
}

void ImageLoading::StartLoadingAnimation(int)
{
    visible_ = true;
    std::lock_guard<std::mutex> lock(mutex_);
    if (!active_) {
        active_ = true;
        wake_.notify_all();
    }
}

void ImageLoading::StopLoadingAnimation(int)
{
    {
        std::lock_guard<std::mutex> lock(mutex_);
        active_ = false;
    }
    visible_ = false;
}

bool ImageLoading::active()
{
    std::lock_guard<std::mutex> lock(mutex_);
    return active_;
}

void ImageLoading::BandLoop()
{
    for (;;) {
        {
            std::unique_lock<std::mutex> lock(mutex_);
            // Parks here while inactive. The band position is kept, so a restart goes on from
            // where the band stopped.
            wake_.wait(lock, [this] { return active_ || !running_; });
            if (!running_) {
                return;
            }
            // Steps of 0.01 from -2 to 2 make about 400 passes, roughly four seconds a sweep at 10
            // ms each.
            float next = light_.load() + 0.01f;
            if (next > 2.0f) {
                next = -2.0f;
            }
            light_.store(next);
            bandDirty_.store(true);
        }
        std::unique_lock<std::mutex> lock(mutex_);
        // Paces the steps. Only destruction cuts the pause short, because the predicate ignores
        // active_.
        wake_.wait_for(lock, std::chrono::milliseconds(10), [this] { return !running_; });
        if (!running_) {
            return;
        }
    }
}
