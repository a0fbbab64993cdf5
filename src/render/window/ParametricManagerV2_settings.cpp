// Settings of a window that nothing in the system uses: the selected-flag query, a
// direct transform of the renderer's layout, the gesture parameters, the surfaces'
// texture reset and the distortion-table query.
#include "render/window/ParametricManagerV2.h"
#include "render/geometry/VertexObjectImplV2.h"

#include <cstdio>

bool ParametricManagerV2::GetSelected()
{
    if (_current_mode.load() == SCRN_NOVIEW) {
        return false;
    }
    printf("PM GetSelected ....wpx\n");
    return renderer_ && renderer_->IsWindowSelected();
}

void ParametricManagerV2::SetViewTransform(int mode, float x, float y, float z, bool second, int kind, int view)
{
    if (renderer_) {
        renderer_->SetViewTransform(mode, x, y, z, second, kind, view);
    }
}

void ParametricManagerV2::SetGestureParameter(int kind, float value)
{
    if (kind == 1) {
        inertiaGain_.store(value);
    } else if (kind == 0) {
        spareGestureValue_.store(value);
    }
}

void ParametricManagerV2::ClearSurfaceTextures()
{
    for (auto* node = surfaces_.head; node; node = node->next) {
        if (node->value) {
            node->value->SetTexture(0, 0);
        }
    }
}

int ParametricManagerV2::GetStitchOption()
{
    std::lock_guard<std::mutex> lock(mutex_);
    return stitchOption_;
}

const float* ParametricManagerV2::GetDistortionTable(int* count, float* value)
{
    std::lock_guard<std::mutex> lock(mutex_);
    if (count) {
        *count = distortionCount_;
    }
    if (value) {
        *value = distortionValue_;
    }
    return distortion_;
}
