// View modes of a window: the preset tables, mode switches, the field of view.
#include "render/window/ParametricManagerV2.h"

#include <cstdio>

// Reads and changes the placement presets of a window's views, and passes mode switches on to
// SwitchModeCore. The getters and setters go through PresetLocked, which finds the current mode's
// row and then the view in it. presetMutex_ guards the presets and the focused views, while mode
// switches and the transition flag use mutex_. Each preset holds live values beside defaults, and
// ResetTransform copies the defaults back over the live ones.
int ParametricManagerV2::GetModeTableIndex(int mode)
{
    // The rows' modes never change after construction, so the lookup needs no lock.
    return FindModeRow(CurrentTable(), mode);
}

// The caller must hold presetMutex_ and keep holding it while it uses the pointer. Null means that
// the current mode has no row or the view lies outside it: with a viewCount of 2, views 0 and 1
// are found and 2 is not.
ViewPreset* ParametricManagerV2::PresetLocked(int view)
{
    ModeTable& table = CurrentTable();
    const int row = FindModeRow(table, _current_mode.load());
    if (row < 0) {
        return nullptr;
    }
    ModeTableRow* r = table.at(row)->value;
    if (!r || view < 0 || view >= r->viewCount) {
        return nullptr;
    }
    return &r->presets[view];
}

// Only the live value changes, so ResetTransform can still undo it. Without a matching preset the
// value is dropped silently.
void ParametricManagerV2::SetPosition(vec3 v, bool second, int view)
{
    std::lock_guard<std::mutex> lock(presetMutex_);
    if (ViewPreset* p = PresetLocked(view)) {
        (second ? p->translate2 : p->translate) = v;
    }
}

void ParametricManagerV2::SetScale(vec3 v, bool second, int view)
{
    std::lock_guard<std::mutex> lock(presetMutex_);
    if (ViewPreset* p = PresetLocked(view)) {
        (second ? p->scale2 : p->scale) = v;
    }
}

void ParametricManagerV2::SetRotate(vec3 v, bool second, int view)
{
    std::lock_guard<std::mutex> lock(presetMutex_);
    if (ViewPreset* p = PresetLocked(view)) {
        (second ? p->rotate2 : p->rotate) = v;
    }
}

// A missing preset reads as (0, 0, 0), which a caller cannot tell from a stored zero position.
vec3 ParametricManagerV2::GetPosition(bool second, int view)
{
    const int mode = _current_mode.load();
    std::printf("begin  GetPosition %d _current_mode=%d\n", GetModeTableIndex(mode), mode);
    std::lock_guard<std::mutex> lock(presetMutex_);
    ViewPreset* p = PresetLocked(view);
    if (!p) {
        return vec3(0, 0, 0);
    }
    const vec3 v = second ? p->translate2 : p->translate;
    std::printf("%s GetPosition,:%d, \"x\":%f, \"y\":%f, \"z\":%f \n", second ? "ture" : "false", view, v.x, v.y,
                v.z);
    return v;
}

vec3 ParametricManagerV2::GetScale(bool second, int view)
{
    std::lock_guard<std::mutex> lock(presetMutex_);
    ViewPreset* p = PresetLocked(view);
    return p ? (second ? p->scale2 : p->scale) : vec3(0, 0, 0);
}

vec3 ParametricManagerV2::GetRotate(bool second, int view)
{
    std::lock_guard<std::mutex> lock(presetMutex_);
    ViewPreset* p = PresetLocked(view);
    return p ? (second ? p->rotate2 : p->rotate) : vec3(0, 0, 0);
}

// Covers every row of the table in use, not just the current mode's.
void ParametricManagerV2::ResetTransform()
{
    std::lock_guard<std::mutex> lock(presetMutex_);
    for (auto* node = CurrentTable().head; node; node = node->next) {
        ModeTableRow* r = node->value;
        for (int v = 0; v < r->viewCount; ++v) {
            ViewPreset& p = r->presets[v];
            p.translate = p.defTranslate;
            p.scale = p.defScale;
            p.rotate = p.defRotate;
            p.translate2 = p.defTranslate2;
            p.scale2 = p.defScale2;
            p.rotate2 = p.defRotate2;
        }
    }
}

// Hands out a copy, so the caller can read it after the lock is gone. An unknown mode empties
// `out`, leaving no views from an earlier call.
bool ParametricManagerV2::CopyModeRow(int mode, std::vector<ViewPreset>* out)
{
    std::lock_guard<std::mutex> lock(presetMutex_);
    ModeTable& table = CurrentTable();
    const int row = FindModeRow(table, mode);
    if (row < 0) {
        out->clear();
        return false;
    }
    ModeTableRow* r = table.at(row)->value;
    out->assign(r->presets, r->presets + r->viewCount);
    return true;
}

void ParametricManagerV2::SetSelected(bool on, int view)
{
    std::lock_guard<std::mutex> lock(presetMutex_);
    // The focus is stored per mode, and -1 stands for no view.
    focusedView_[_current_mode.load()] = on ? view : -1;
}

int ParametricManagerV2::GetSelectedView(int)
{
    std::lock_guard<std::mutex> lock(presetMutex_);
    return focusedView_[_current_mode.load()];
}

void ParametricManagerV2::SwitchMode(int mode, bool animate)
{
    // Both bounds are themselves accepted.
    if (mode < SCRN_NORMAL || mode > kMaxSwitchMode) {
        return;
    }
    std::lock_guard<std::mutex> lock(mutex_);
    // Nothing would step a transition of a window without its animation thread.
    SwitchModeCore(mode, dualLens_.load() == 1 || !AnimationThreadStarted() ? false : animate);
}

bool ParametricManagerV2::TransitionActive()
{
    std::lock_guard<std::mutex> lock(mutex_);
    return transitionActive_;
}

void ParametricManagerV2::UpdateViewAngle(float fov)
{
    std::lock_guard<std::mutex> lock(presetMutex_);
    fieldOfView_.store(fov);
    // The single-lens table only, whatever the lens count: the two-lens views are not
    // tilted.
    for (auto* node = tables_[0].head; node; node = node->next) {
        ModeTableRow* r = node->value;
        for (int v = 0; v < r->viewCount; ++v) {
            ViewPreset& p = r->presets[v];
            if (p.vertexType == VERTEX_TYPE_HEMISPHERE && p.flag == 0) {
                // A field of view of 180 gives a tilt of 0, and 90 gives 45. The default is
                // changed too, so a reset keeps the tilt; the live y and z fall back to their
                // defaults.
                p.defRotate = vec3(90.0f - fov / 2.0f, p.defRotate.y, p.defRotate.z);
                p.rotate = p.defRotate;
            }
        }
    }
}
