// The page's commands that start view animations, preset moves and cruises, and the
// cruise's swing callbacks.
#include "engine/GLES_V2_Animations.h"
#include "engine/GLES_V2_Context.h"
#include "engine/GLES_V2_Windows.h"
#include "plugin/CommandArgs.h"
#include "plugin/DemoInstance.h"
#include "plugin/EventText.h"
#include "render/Animation.h"

#include <cstdio>

using namespace CommandArgs;

namespace {

constexpr float kSwingDegrees = 45.0f;
constexpr int kSwingSteps = 1000;

// One cruise animation: a loop unless a swing callback ends it.
struct CruiseLeg {
    float x, y, z;
    int steps, duration, loop, type, secondSet, view;
};

// Starts the swing towards y = target on view 0 of the window, ending in next.
void StartSwing(GLES_V2_Context* wall, float target, GLES_V2_AnimationEnd next, void* instance, int window,
                const char* line)
{
    float rx = 0, ry = 0, rz = 0;
    GLES_V2_GetObjectPosition(wall, &rx, &ry, &rz, VX_ANI_TYPE_ROTATE, 0, window, 0);
    std::printf(line, rx, ry, rz);
    GLES_V2_StartAnimation(wall, rx, target, rz, kSwingSteps, 500, 0, VX_ANI_TYPE_ROTATE, 0, 0, 0, next, instance,
                           window);
}

}  // namespace

// The animation runs on the wall it came from: the context is the one the engine passes
// as the first argument, so a wall being replaced never sees the next wall's windows.
void DemoInstance::OnCuriseSwingPlus(void* wall, void* instance, int window)
{
    if (!instance) {
        return;
    }
    StartSwing(static_cast<GLES_V2_Context*>(wall), kSwingDegrees, &DemoInstance::OnCuriseSwingMinus, instance,
               window, "**********************************1**GLES_V2_GetObjectPosition : xx=%f  yy=%f zz=%f\n");
}

void DemoInstance::OnCuriseSwingMinus(void* wall, void* instance, int window)
{
    if (!instance) {
        return;
    }
    StartSwing(static_cast<GLES_V2_Context*>(wall), -kSwingDegrees, &DemoInstance::OnCuriseSwingPlus, instance,
               window, "******************************2******GLES_V2_GetObjectPosition : xx=%f  yy=%f zz=%f\n");
}

void DemoInstance::CmdStartAnimation(const pp::VarDictionary& m)
{
    const float ex = Float(m, "ex");
    const float ey = Float(m, "ey");
    const float ez = Float(m, "ez");
    const int step = Int(m, "step");
    const int duration = Int(m, "duration");
    const int loop = Int(m, "loop");
    const int anitype = Int(m, "anitype");
    const int srcindex = Int(m, "srcindex");
    const int inertia = Int(m, "inertia");
    const int index = Int(m, "index");
    const int texture = Int(m, "texture");
    printf("GLES_V2_StartAnimation .... 1");
    if (!IsWallWindow(index)) {
        printf("command == startanimation index:%d error \n", index);
        return;
    }
    const uint32_t handle = GLES_V2_StartAnimation(m_mgn, ex, ey, ez, step, duration, loop, anitype, texture, index,
                                                   inertia, nullptr, nullptr, srcindex);
    PostEvent(EventText::GetAnmationHandle(static_cast<int>(handle)));
}

void DemoInstance::CmdGetCurrentPosition(const pp::VarDictionary& m)
{
    int index = Int(m, "index");
    if (index < 0) {
        index = GLES_V2_GetCuriseIndex(m_mgn);
    }
    const int window = GLES_V2_GetSelected(m_mgn);
    for (int type = VX_ANI_TYPE_POSITION; type <= VX_ANI_TYPE_ROTATE; ++type) {
        float x = 0, y = 0, z = 0;
        GLES_V2_GetObjectPosition(m_mgn, &x, &y, &z, type, 0, window, index);
        printf("getcurrentposition,:%d, \"x\":%f, \"y\":%f, \"z\":%f \n", index, x, y, z);
        PostEvent(EventText::GetCurrentPosition(index, type, x, y, z));
    }
}

void DemoInstance::CmdStartPresetCurise(const pp::VarDictionary& m)
{
    Int(m, "usrdata");  // read as the page sends it; it has no effect
    const int window = SelectedWhenNegative(Int(m, "winIndex"));
    const int type = Int(m, "type");
    int index = Int(m, "index");
    if (index < 0) {
        index = GLES_V2_GetCuriseIndex(m_mgn);
    }
    if (!IsWallWindow(window) || !IsWallWindow(index)) {
        printf("command == startpresetcurise index:%d error \n", window);
        return;
    }
    const float x = Float(m, "x");
    const float y = Float(m, "y");
    const float z = Float(m, "z");
    printf(" startpresetcurise,:%d, \"x\":%f, \"y\":%f, \"z\":%f \n", index, x, y, z);
    GLES_V2_StartAnimation(m_mgn, x, y, z, 100, 500, 0, type, 0, index, 1, nullptr, nullptr, window);
}

void DemoInstance::CmdStartCurise(const pp::VarDictionary& m)
{
    const int speed = Int(m, "speed");
    const float turn = static_cast<float>(speed * 0.05);
    const float shift = static_cast<float>(speed * 0.003);
    const int window = GLES_V2_GetSelected(m_mgn);
    const int mode = GLES_V2_GetWindowMode(m_mgn, window);
    const int installMode = GLES_V2_GetInstallMode(m_mgn, window);

    // Loop legs turn their view by their value at every tick: about the vertical axis (z)
    // for a ceiling camera, sideways (y) otherwise.
    const CruiseLeg spinZ{0, 0, turn, 1, 10, 1, VX_ANI_TYPE_ROTATE, 0, 0};
    const CruiseLeg spinY{0, turn, 0, 1, 10, 1, VX_ANI_TYPE_ROTATE, 0, 0};
    const CruiseLeg scroll{shift, 0, 0, 10, 10, 1, VX_ANI_TYPE_POSITION, 1, 0};
    std::vector<CruiseLeg> legs;
    auto onViews = [&](const CruiseLeg& leg, int count) {
        for (int view = 0; view < count; ++view) {
            CruiseLeg l = leg;
            l.view = view;
            legs.push_back(l);
        }
    };
    bool swing = false;
    switch (mode) {
    case 1:
        if (installMode == 0) {
            legs.push_back(spinZ);
        } else if (installMode == 1) {
            swing = true;
        } else if (installMode == 2) {
            // A loop that carries the swing's end callback, which therefore never runs.
            legs.push_back({0, turn, 0, 10, 500, 1, VX_ANI_TYPE_ROTATE, 0, 0});
        }
        break;
    case 2:
    case 16: legs.push_back(scroll); break;
    case 4: onViews(scroll, 2); break;
    case 7:
        legs.push_back(spinY);
        onViews(installMode == 0 ? spinZ : spinY, 2);
        break;
    case 10: onViews(installMode == 0 ? spinZ : spinY, 2); break;
    case 5: onViews(installMode == 0 ? spinZ : spinY, 4); break;
    case 8: onViews(installMode == 0 ? spinZ : spinY, 5); break;
    default: break;
    }
    if (legs.empty() && !swing) {
        return;
    }
    // Every cruise replaces the window's running one: a second "startcurise" must not
    // stack a second tour on the first.
    GLES_V2_StopWindowAnimations(m_mgn, window);
    if (swing) {
        StartSwing(m_mgn, kSwingDegrees, &DemoInstance::OnCuriseSwingMinus, this, window,
                   "**********************************1**GLES_V2_GetObjectPosition : xx=%f  yy=%f zz=%f\n");
        return;
    }
    const bool swingCallback = mode == 1 && installMode == 2;
    for (const CruiseLeg& l : legs) {
        GLES_V2_StartAnimation(m_mgn, l.x, l.y, l.z, l.steps, l.duration, l.loop, l.type, l.secondSet, l.view, 0,
                               swingCallback ? &DemoInstance::OnCuriseSwingMinus : nullptr,
                               swingCallback ? this : nullptr, window);
    }
}
