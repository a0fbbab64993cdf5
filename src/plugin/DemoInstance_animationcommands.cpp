// The page's commands that start view animations, preset moves and cruises, and the
// cruise's swing callbacks.
#include "engine/GLES_V2_Animations.h"
#include "engine/GLES_V2_Context.h"
#include "engine/GLES_V2_Windows.h"
#include "plugin/CommandArgs.h"
#include "plugin/DemoInstance.h"
#include "plugin/EventText.h"
#include "render/Animation.h"
#include "render/WindowTours.h"

#include <cstdio>

using namespace CommandArgs;

namespace {

// Starts view animations when the page asks and keeps a cruise swinging without further messages.
// The cruise commands settle which window is meant and hand tour legs to StartTourLeg, which makes
// the engine call; a plain animation goes to the engine directly. A leg can name one of the two
// swing callbacks as its end, and that callback reads the rotation reached by then and starts the
// next leg from it.
constexpr const char* kSwingPlusLine =
    "**********************************1**GLES_V2_GetObjectPosition : xx=%f  yy=%f zz=%f\n";
constexpr const char* kSwingMinusLine =
    "******************************2******GLES_V2_GetObjectPosition : xx=%f  yy=%f zz=%f\n";

// View 0's rotation, which a swing starts from, printed as the swing's line.
vec3 SwingStart(GLES_V2_Context* wall, int window, const char* line)
{
    float rx = 0, ry = 0, rz = 0;
    GLES_V2_GetObjectPosition(wall, &rx, &ry, &rz, VX_ANI_TYPE_ROTATE, 0, window, 0);
    std::printf(line, rx, ry, rz);
    return vec3(rx, ry, rz);
}

}  // namespace

// Takes the wall as an argument, since the swing callbacks get theirs from the engine; instance is
// only passed on, not used here.
void DemoInstance::StartTourLeg(GLES_V2_Context* wall, const TourLeg& leg, void* instance, int window)
{
    GLES_V2_AnimationEnd end = nullptr;
    if (leg.end == kTourEndSwingMinus) {
        end = &DemoInstance::OnCuriseSwingMinus;
    } else if (leg.end == kTourEndSwingPlus) {
        end = &DemoInstance::OnCuriseSwingPlus;
    }
    // The instance goes along only with a callback. A leg whose end is neither swing value passes
    // null for both, so no swing follows it.
    GLES_V2_StartAnimation(wall, leg.x, leg.y, leg.z, leg.steps, leg.duration, leg.loop, leg.type,
                           leg.second ? 1 : 0, leg.view, leg.inertia ? 1 : 0, end, end ? instance : nullptr, window);
}

// The animation runs on the wall it came from: the context is the one the engine passes
// as the first argument, so a wall being replaced never sees the next wall's windows.
void DemoInstance::OnCuriseSwingPlus(void* wall, void* instance, int window)
{
    // Without an instance the chain stops here and no further leg starts.
    if (!instance) {
        return;
    }
    auto* context = static_cast<GLES_V2_Context*>(wall);
    // The rotation is read when the callback runs, so the next swing joins on where the view
    // stands now.
    StartTourLeg(context, SwingLeg(SwingStart(context, window, kSwingPlusLine), true), instance, window);
}

void DemoInstance::OnCuriseSwingMinus(void* wall, void* instance, int window)
{
    if (!instance) {
        return;
    }
    auto* context = static_cast<GLES_V2_Context*>(wall);
    StartTourLeg(context, SwingLeg(SwingStart(context, window, kSwingMinusLine), false), instance, window);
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
    // The slots match those in StartTourLeg: texture sits where a leg has second, index where it
    // has view, srcindex where it has window. No end callback is given, so no swing follows.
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
    // Relies on the numeric order of the type constants. Each type gets its own event, so one
    // request is answered by several messages.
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
    // Checked after both fallbacks, so a negative value has already been replaced by the selected
    // window or the current cruise index.
    if (!IsWallWindow(window) || !IsWallWindow(index)) {
        printf("command == startpresetcurise index:%d error \n", window);
        return;
    }
    const float x = Float(m, "x");
    const float y = Float(m, "y");
    const float z = Float(m, "z");
    printf(" startpresetcurise,:%d, \"x\":%f, \"y\":%f, \"z\":%f \n", index, x, y, z);
    StartTourLeg(m_mgn, PresetTourLeg(x, y, z, type, index), this, window);
}

void DemoInstance::CmdStartCurise(const pp::VarDictionary& m)
{
    const int speed = Int(m, "speed");
    const int window = GLES_V2_GetSelected(m_mgn);
    CruisePlan plan = PlanCruise(GLES_V2_GetWindowMode(m_mgn, window), GLES_V2_GetInstallMode(m_mgn, window), speed);
    // Has to come before the legs are started, or the stop would hit the new animations too.
    if (plan.stopFirst) {
        GLES_V2_StopWindowAnimations(m_mgn, window);
    }
    // PlanCruise is not given the rotation, so its first leg is replaced here by a swing from the
    // current one. The empty check guards legs[0].
    if (plan.needsRotation && !plan.legs.empty()) {
        plan.legs[0] = SwingLeg(SwingStart(m_mgn, window, kSwingPlusLine), true);
    }
    // The legs are started one after another without waiting; an empty plan starts none, though
    // the stop above may still have run.
    for (const TourLeg& leg : plan.legs) {
        StartTourLeg(m_mgn, leg, this, window);
    }
}
