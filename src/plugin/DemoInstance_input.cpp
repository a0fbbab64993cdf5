// Mouse and wheel input of the instance: window selection, view drag and zoom, the
// selection and double-click events, and the audio that follows the selected window.
#include "Utils/Clock.h"
#include "engine/GLES_V2_Input.h"
#include "engine/GLES_V2_Windows.h"
#include "engine/GLES_V2_IdleFrame.h"
#include "plugin/DemoInstance.h"
#include "plugin/EventText.h"
#include "plugin/WheelDelta.h"

#include <cstdio>

bool DemoInstance::HandleInputEvent(const pp::InputEvent& event)
{
    // What the page or the user does may change any cell: the next frame draws them all.
    GLES_V2_MarkFullRedraw(m_mgn);
    const PP_InputEvent_Type type = event.GetType();
    char line[64];
    std::snprintf(line, sizeof line, "InputEvent type:%d", static_cast<int>(type));
    LogToConsole(PP_LOGLEVEL_LOG, pp::Var(line));
    switch (type) {
    case PP_INPUTEVENT_TYPE_MOUSEDOWN:
        return HandleMouseDown(pp::MouseInputEvent(event));
    case PP_INPUTEVENT_TYPE_MOUSEUP: {
        const pp::MouseInputEvent mouse(event);
        if (mouse.GetButton() == PP_INPUTEVENT_MOUSEBUTTON_LEFT) {
            const pp::Point p = mouse.GetPosition();
            GLES_V2_MouseUp(m_mgn, p.x(), p.y(), 0);
        }
        return true;
    }
    case PP_INPUTEVENT_TYPE_MOUSEMOVE: {
        const pp::MouseInputEvent mouse(event);
        const pp::Point p = mouse.GetPosition();
        if (mouse.GetButton() == PP_INPUTEVENT_MOUSEBUTTON_LEFT) {
            GLES_V2_MouseMove(m_mgn, p.x(), p.y(), 0);
        }
        m_mouse.x = p.x();
        m_mouse.y = p.y();
        return true;
    }
    case PP_INPUTEVENT_TYPE_WHEEL: {
        const pp::WheelInputEvent wheel(event);
        // The wheel has no position of its own: it zooms the window under the last move.
        GLES_V2_MouseWheel(m_mgn, WheelDeltaToInt(wheel.GetDelta().y()), m_mouse.x, m_mouse.y);
        return true;
    }
    default:
        return false;
    }
}

bool DemoInstance::HandleMouseDown(const pp::MouseInputEvent& mouse)
{
    if (mouse.GetButton() != PP_INPUTEVENT_MOUSEBUTTON_LEFT) {
        return true;
    }
    const pp::Point p = mouse.GetPosition();
    int index = 0;
    GLES_V2_MouseDown(m_mgn, p.x(), p.y(), &index);
    printf("Mouse down End\n");
    PostEvent(EventText::SelectWin(index));
    if (m_currnet_window != 2) {
        MouseDBClickTest(p.x(), p.y());
    }
    const uint32_t conn = GetCurrentWindowConn();
    if (conn > 0) {
        SetModuleAllowAudio(conn, 1);
        m_audioConn.exchange(static_cast<int>(conn));
    } else {
        m_audioConn.exchange(0);
    }
    return true;
}

void DemoInstance::MouseDBClickTest(int x, int y)
{
    printf("MouseDBClickTest...SplitMode:%d\n", GLES_V2_GetSplitMode(m_mgn));
    const int32_t now = GetTickMs();
    char line[64];
    std::snprintf(line, sizeof line, "last : %d, current : %d", m_lastClick.time(), now);
    LogToConsole(PP_LOGLEVEL_LOG, pp::Var(line));
    if (m_lastClick.Press(x, y, now)) {
        printf("MouseDBClickTest...SplitMode:%d\n", GLES_V2_GetSplitMode(m_mgn));
        PostEvent(EventText::MouseDBClick(m_Max, GLES_V2_GetSelected(m_mgn)));
    }
}
