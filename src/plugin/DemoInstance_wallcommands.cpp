// The page's commands for the wall's layout, windows, views and animations.
#include "engine/GLES_V2_Context.h"
#include "engine/GLES_V2_DrawQueue.h"
#include "engine/GLES_V2_Windows.h"
#include "engine/SplitLayout.h"
#include "plugin/CommandArgs.h"
#include "plugin/DemoInstance.h"
#include "plugin/EventText.h"
#include "plugin/MaxEvent.h"
#include "render/window/ViewModes.h"

#include <cstdio>

using namespace CommandArgs;

namespace {

// The last mode "switchmode" offers; the page's others become SCRN_NORMAL.
constexpr int kPageLastMode = SCRN_SINGLE;

// The view angle "switchmode" gives a window: by install mode, and SCRN_SINGLE apart; a
// negative result leaves the angle as it is.
float SwitchModeViewAngle(int installMode, int mode)
{
    // The two wall modes differ: INSTALL_WALL gives 60 degrees for every mode, while INSTALL_WALL2
    // gives 120 for SCRN_SINGLE and 60 for the rest. INSTALL_CEILING goes the other way, with 60
    // for SCRN_SINGLE and 90 otherwise. An install mode outside these three gives -1, which
    // CmdSwitchMode skips.
    switch (installMode) {
    case INSTALL_CEILING: return mode == SCRN_SINGLE ? 60.0f : 90.0f;
    case INSTALL_WALL: return 60.0f;
    case INSTALL_WALL2: return mode == SCRN_SINGLE ? 120.0f : 60.0f;
    default: return -1.0f;
    }
}

uint32_t WallId(GLES_V2_Context* wall)
{
    // Id 0 stands for no wall, so the trace in CmdSwitchMode can be printed without one.
    return wall ? wall->mId : 0;
}

}  // namespace

void DemoInstance::CmdChangeWindows(const pp::VarDictionary& m)
{
    // HandleMouseDown reads this value: while it is 2, a press is not tested for a double click.
    m_currnet_window = Int(m, "currentwindows");
    printf("m_currnet_window = %d\n", m_currnet_window);
}

void DemoInstance::CmdSplitScreen(const pp::VarDictionary& m)
{
    const int mode = Byte(m, "mode");
    // Leaves the maximised state before the new layout is set, so that the wall, OnMaxEvent and
    // m_Max agree again.
    if (m_Max == 1) {
        GLES_V2_SwitchScreen(m_mgn);
        OnMaxEvent(m_mgn, 0, this);
        m_Max = 0;
    }
    // Read after the switch above, since that call may have changed the mode.
    const int current = GLES_V2_GetSplitMode(m_mgn);
    // If m_Max was 1 and the page asks for kSplitMaximised again, the block above has already
    // reset it to 0. Should the wall then be in another mode, this block switches once more and
    // OnMaxEvent is called with 0 and then with 1.
    if (mode == kSplitMaximised && current != kSplitMaximised) {
        GLES_V2_SwitchScreen(m_mgn);
        OnMaxEvent(m_mgn, 1, this);
        m_Max = 1;
    }
    // Runs on every path, also after one or two screen switches.
    GLES_V2_SetSplitMode(m_mgn, mode, 0);
    printf("splitscreen:%d\n", mode);
    char line[64];
    std::snprintf(line, sizeof line, "GLES_V2_SetSplitMode:%d", mode);
    LogToConsole(PP_LOGLEVEL_LOG, pp::Var(line));
}

void DemoInstance::CmdSwitchMode(const pp::VarDictionary& m)
{
    int mode = Byte(m, "mode");
    // A mode outside the range is replaced, not refused, so the rest of the command still runs.
    if (mode < SCRN_NORMAL || mode > kPageLastMode) {
        mode = SCRN_NORMAL;
    }
    // Settled once, so all the calls below act on the same window.
    const int window = SelectedWhenNegative(Int(m, "winIndex"));
    const int installMode = Byte(m, "installmode");
    // Animations stop first, so that none carries on across the change of install mode, angle and
    // view mode.
    GLES_V2_StopAllAnimations(m_mgn, window);
    GLES_V2_SetInstallMode(m_mgn, installMode, window);
    printf("switchmode, ani:%d, mode :%d, index:%d, installmode:%d\n", 0, mode, window, installMode);
    const float angle = SwitchModeViewAngle(installMode, mode);
    // Skips the -1 of an unknown install mode, and the window keeps its angle.
    if (angle > 0) {
        GLES_V2_UpdateViewAngle(m_mgn, angle, window);
    }
    printf("enter VR scrindex:%d\n", window);
    GLES_V2_SwitchMode(m_mgn, mode, window, 0);
    // Requested last, once the new mode is in place.
    GLES_V2_RequestDraw(m_mgn, window);
    printf("HandleMessage request draw..........................%d:%d\n", static_cast<int>(WallId(m_mgn)),
           window);
}

void DemoInstance::CmdSetScreenCount(const pp::VarDictionary& m)
{
    GLES_V2_SetScreenCount(m_mgn, Byte(m, "count"), 0);
}

void DemoInstance::CmdStopLoadingAnimation(const pp::VarDictionary& m)
{
    const int index = Int(m, "index");
    // A negative index returns silently and before the next test, so it is never reported as ">=
    // 64".
    if (index < 0) {
        return;
    }
    if (!IsWallWindow(index)) {
        printf("command == stoploadinganimation index:%d >= 64 \n", index);
        return;
    }
    GLES_V2_StopLoadingAnimation(m_mgn, index);
}

void DemoInstance::CmdStartLoadingAnimation(const pp::VarDictionary& m)
{
    const int index = Int(m, "index");
    // The same order of tests as in CmdStopLoadingAnimation: negative is silent, other refused
    // indexes are printed.
    if (index < 0) {
        return;
    }
    if (!IsWallWindow(index)) {
        printf("command == startloadinganimation index:%d >= 64 \n", index);
        return;
    }
    GLES_V2_StartLoadingAnimation(m_mgn, index);
}

void DemoInstance::CmdStartMotionTracking(const pp::VarDictionary& m)
{
    const int index = Int(m, "index");
    // No separate test for negative values here: IsWallWindow alone decides, and each refusal is
    // printed.
    if (!IsWallWindow(index)) {
        printf("command == startmotiontracking index:%d error \n", index);
        return;
    }
    GLES_V2_StartMotionTracking(m_mgn, index);
}

void DemoInstance::CmdStopMotionTracking(const pp::VarDictionary& m)
{
    const int index = Int(m, "index");
    if (!IsWallWindow(index)) {
        printf("command == stopmotiontracking index:%d error \n", index);
        return;
    }
    GLES_V2_StopMotionTracking(m_mgn, index);
}

void DemoInstance::CmdStopAnimation(const pp::VarDictionary& m)
{
    const int window = Int(m, "srcindex");
    if (!IsWallWindow(window)) {
        printf("command == stopanimation index:%d error \n", window);
        return;
    }
    // Stops the one animation named by its handle; CmdStopCurise and CmdStopPresetCurise stop all
    // those of a window.
    GLES_V2_StopAnimation(m_mgn, static_cast<uint32_t>(Int(m, "phandle")), window);
}

void DemoInstance::CmdUpdateViewAngle(const pp::VarDictionary& m)
{
    const int index = Int(m, "index");
    const float angle = Float(m, "angle");
    if (!IsWallWindow(index)) {
        printf("command == updateviewangle index:%d error \n", index);
        return;
    }
    GLES_V2_UpdateViewAngle(m_mgn, angle, index);
}

void DemoInstance::CmdSetInstallMode(const pp::VarDictionary& m)
{
    const int mode = Int(m, "mode");
    const int index = Int(m, "index");
    if (!IsWallWindow(index)) {
        printf("command == setinstallmode index:%d error \n", index);
        return;
    }
    // The engine takes the mode before the window.
    GLES_V2_SetInstallMode(m_mgn, mode, index);
}

void DemoInstance::CmdEnableGrid(const pp::VarDictionary&)
{
    // The message is not read: the grid is switched for the window selected at this moment, so
    // CmdDisableGrid acts on another window if the selection has moved since.
    GLES_V2_EnableGrid(m_mgn, 1, GLES_V2_GetSelected(m_mgn));
}

void DemoInstance::CmdDisableGrid(const pp::VarDictionary&)
{
    GLES_V2_EnableGrid(m_mgn, 0, GLES_V2_GetSelected(m_mgn));
}

void DemoInstance::CmdGetCuriseSelectIndex(const pp::VarDictionary&)
{
    // Handlers return nothing, so the answer goes back to the page as an event.
    PostEvent(EventText::GetcuriseselectIndex(GLES_V2_GetCuriseIndex(m_mgn)));
}

void DemoInstance::CmdStopPresetCurise(const pp::VarDictionary& m)
{
    // The page can name the window here, while CmdStopCurise uses the selected one.
    GLES_V2_StopAllAnimations(m_mgn, SelectedWhenNegative(Int(m, "winIndex")));
}

void DemoInstance::CmdStopCurise(const pp::VarDictionary&)
{
    GLES_V2_StopAllAnimations(m_mgn, GLES_V2_GetSelected(m_mgn));
}

void DemoInstance::CmdSwitchBMax(const pp::VarDictionary&)
{
    printf("GLES_V2_SwitchScreen bMax");
    // The wall switches before OnMaxEvent is called, in both directions.
    GLES_V2_SwitchScreen(m_mgn);
    // Turns m_Max over: 1 becomes 0, and any other value becomes 1. CmdSplitScreen tests the same
    // field and the double-click event reports it, so it must change with each screen switch.
    if (m_Max == 1) {
        OnMaxEvent(m_mgn, 0, this);
        m_Max = 0;
    } else {
        OnMaxEvent(m_mgn, 1, this);
        m_Max = 1;
    }
}
