/*
 * Takes the lens description received for one window, reports its install mode to the callbacks,
 * stores the mode in the wall context and sets up the window's distortion table and lenses. Tables
 * are copied into a per-context cache keyed by point count and last y, so a window can hold a bare
 * pointer to one after the received buffer is gone. The sink holds the context lock just for the
 * cache step, configures the window outside it and ends by marking the whole wall for redraw.
 */
#include "engine/GLES_V2_FisheyeParams.h"

#include "Network/ConnectManager2.h"
#include "engine/GLES_V2_ConnectorManager.h"
#include "engine/GLES_V2_Context.h"
#include "engine/GLES_V2_ConnectionEvents.h"
#include "engine/GLES_V2_IdleFrame.h"
#include "render/FishEyeParameter.h"
#include "render/ParametricManagerV2.h"

#include <cstdio>
#include <cstring>

bool IsAcceptableDistortionCount(int count)
{
    // The lower bound protects the key: with a count of 0 the last point would lie before the
    // start of the buffer.
    return count >= 1 && count <= kMaxDistortionPoints;
}

FisheyeParams* GLES_V2_FindFisheyeParams(GLES_V2_Context* context, int count, float value)
{
    if (!context) {
        return nullptr;
    }
    for (auto* node = context->mFisheyeParams.head; node; node = node->next) {
        FisheyeParams* set = node->value;
        // Exact float equality works here because the key is copied bit for bit from the received
        // data, not computed.
        if (set && set->count == count && set->value == value) {
            return set;
        }
    }
    return nullptr;
}

const FisheyeParams* GLES_V2_CacheFisheyeParams(GLES_V2_Context* context, const void* points, int count)
{
    if (!context || !points || !IsAcceptableDistortionCount(count)) {
        return nullptr;
    }
    // The points may lie anywhere in a received buffer: copied, never read in place.
    const auto* bytes = static_cast<const uint8_t*>(points);
    float value = 0.0f;
    // The floats run x0, y0, x1, y1 and so on: for 3 points the last y is float 5, at byte offset
    // 20.
    std::memcpy(&value, bytes + (2 * (count - 1) + 1) * sizeof(float), sizeof value);
    if (FisheyeParams* cached = GLES_V2_FindFisheyeParams(context, count, value)) {
        return cached;
    }
    // Tested after the lookup, so a full cache still serves the tables it already holds.
    if (context->mFisheyeParams.count() >= kMaxFisheyeParamSets) {
        printf("fisheye parameter cache full (%d tables): table of %d points ignored\n", kMaxFisheyeParamSets, count);
        return nullptr;
    }
    auto* set = new FisheyeParams();
    set->points.resize(2 * static_cast<size_t>(count));
    std::memcpy(set->points.data(), bytes, set->points.size() * sizeof(float));
    set->count = count;
    set->value = value;
    context->mFisheyeParams.insert(-1, set);
    return set;
}

void GLES_V2_ClearFisheyeParams(GLES_V2_Context* context)
{
    if (!context) {
        return;
    }
    // The tables are deleted while the nodes still lead to them, so the list is released last.
    for (auto* node = context->mFisheyeParams.head; node; node = node->next) {
        delete node->value;
    }
    context->mFisheyeParams.release();
}

void GLES_OnFishEyeParameter(ConnectionHandle* h, const void* record, const void* points, int count, int window,
                             int lensCount, void* managerWord)
{
    auto* manager = static_cast<GLES_V2_ConnectorManager*>(managerWord);
    if (!IsWallWindow(window) || !manager) {
        return;
    }
    printf("[SIXSCREEN]---------GLES_OnFishEyeParameter--------------------\n");
    if (!record) {
        return;  // nothing to read the install mode and the lenses from
    }
    FishEyeParameter lens;
    std::memcpy(&lens, record, sizeof lens);
    GLES_V2_ConnectorCallbacks* callbacks = manager->mCallbacks;
    // Runs before the context lookup, so the listener gets the mode even when there is no wall
    // context; a null handle is reported as id 0.
    if (callbacks && callbacks->OnFisheyeNotify) {
        callbacks->OnFisheyeNotify(h ? h->id : 0, lens.installMode, callbacks->user);
    }
    GLES_V2_Context* context = GLES_V2_NewestContext(manager);
    if (!context) {
        return;
    }
    // Stored before the window manager is checked, so the mode is kept even for a window without
    // one.
    context->mInstallMode[window] = lens.installMode;
    ParametricManagerV2* wm = context->mWindows[window];
    if (!wm) {
        return;
    }
    if (points) {
        const FisheyeParams* table = nullptr;
        {
            WallLock lock(context);
            table = GLES_V2_CacheFisheyeParams(context, points, count);
        }
        // The cached copy, never the caller's array: the window keeps the pointer.
        if (table) {
            wm->SetDistortionTable(table->points.data(), table->count, table->value);
        }
    }
    const auto setLens = [wm](const FishEyeParameter::Lens& l, int index) {
        wm->SetLensParameters(l.centreX, l.centreY, l.radius, l.rotationX, l.rotationY, l.rotationZ, index);
    };
    // A lensCount of 0 means one lens and 1 means two. Any other value leaves the window's lenses
    // as they were, though the table and the redraw still apply.
    if (lensCount == 0) {
        wm->SetDualLens(0);
        setLens(lens.lenses[0], 0);
    } else if (lensCount == 1) {
        wm->SetDualLens(1);
        setLens(lens.lenses[0], 0);
        setLens(lens.lenses[1], 1);
    }
    GLES_V2_MarkFullRedraw(context);
}

void* GLES_V2_ReturnArg5(void*, void*, void*, void*, void* e)
{
    return e;
}

void* GLES_V2_ReturnArg2(void*, void* b)
{
    return b;
}
