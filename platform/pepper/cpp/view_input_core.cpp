// The small read-only wrappers: view, input events and core services.
#include "interfaces.h"
#include "pepper/cpp/core.h"
#include "pepper/cpp/input_event.h"
#include "pepper/cpp/view.h"

namespace pp {

namespace {

// These helpers repeat the lookup on every call and cache nothing, so they return null again once
// the module has gone.
const PPB_View_1_0* ViewInterface()
{
    return internal::Browser<PPB_View_1_0>(PPB_VIEW_INTERFACE);
}
const PPB_InputEvent_1_0* InputInterface()
{
    return internal::Browser<PPB_InputEvent_1_0>(PPB_INPUT_EVENT_INTERFACE);
}
const PPB_MouseInputEvent_1_1* MouseInterface()
{
    return internal::Browser<PPB_MouseInputEvent_1_1>(PPB_MOUSE_INPUT_EVENT_INTERFACE);
}
const PPB_WheelInputEvent_1_0* WheelInterface()
{
    return internal::Browser<PPB_WheelInputEvent_1_0>(PPB_WHEEL_INPUT_EVENT_INTERFACE);
}

}  // namespace

Rect View::GetRect() const
{
    PP_Rect rect{};
    // The host fills rect only as an out parameter; its contents count only when the call returns
    // PP_TRUE, otherwise a default Rect is returned.
    if (auto* iface = ViewInterface(); iface && iface->GetRect(view_, &rect) == PP_TRUE) {
        return Rect(rect);
    }
    return Rect();
}

Rect View::GetClipRect() const
{
    PP_Rect rect{};
    if (auto* iface = ViewInterface(); iface && iface->GetClipRect(view_, &rect) == PP_TRUE) {
        return Rect(rect);
    }
    return Rect();
}

bool View::IsVisible() const
{
    auto* iface = ViewInterface();
    return iface && iface->IsVisible(view_) == PP_TRUE;
}

PP_InputEvent_Type InputEvent::GetType() const
{
    auto* iface = InputInterface();
    // Handle 0 is the null resource, so it is never passed to the host and reads as an undefined
    // event. The other getters follow the same pattern with their own defaults.
    return iface && event_ ? iface->GetType(event_) : PP_INPUTEVENT_TYPE_UNDEFINED;
}

PP_TimeTicks InputEvent::GetTimeStamp() const
{
    auto* iface = InputInterface();
    return iface && event_ ? iface->GetTimeStamp(event_) : 0.0;
}

uint32_t InputEvent::GetModifiers() const
{
    auto* iface = InputInterface();
    return iface && event_ ? iface->GetModifiers(event_) : 0;
}

// Narrows a general event to a mouse event. The handle is copied only if the host confirms the
// type, so callers can construct this from any event and then test it. No reference is added here,
// and the host keeps an input event valid only during the HandleInputEvent call.
MouseInputEvent::MouseInputEvent(const InputEvent& event)
{
    auto* iface = MouseInterface();
    if (iface && iface->IsMouseInputEvent(event.pp_resource()) == PP_TRUE) {
        event_ = event.pp_resource();
    }
}

PP_InputEvent_MouseButton MouseInputEvent::GetButton() const
{
    auto* iface = MouseInterface();
    // The fallback is NONE (-1) because 0 would mean the left button.
    return iface && event_ ? iface->GetButton(event_) : PP_INPUTEVENT_MOUSEBUTTON_NONE;
}

Point MouseInputEvent::GetPosition() const
{
    auto* iface = MouseInterface();
    return iface && event_ ? Point(iface->GetPosition(event_)) : Point();
}

int32_t MouseInputEvent::GetClickCount() const
{
    auto* iface = MouseInterface();
    return iface && event_ ? iface->GetClickCount(event_) : 0;
}

Point MouseInputEvent::GetMovement() const
{
    auto* iface = MouseInterface();
    return iface && event_ ? Point(iface->GetMovement(event_)) : Point();
}

// Same check as for mouse events, against the wheel table: a mouse event passed here does not have
// its handle copied.
WheelInputEvent::WheelInputEvent(const InputEvent& event)
{
    auto* iface = WheelInterface();
    if (iface && iface->IsWheelInputEvent(event.pp_resource()) == PP_TRUE) {
        event_ = event.pp_resource();
    }
}

FloatPoint WheelInputEvent::GetDelta() const
{
    auto* iface = WheelInterface();
    return iface && event_ ? FloatPoint(iface->GetDelta(event_)) : FloatPoint();
}

FloatPoint WheelInputEvent::GetTicks() const
{
    auto* iface = WheelInterface();
    return iface && event_ ? FloatPoint(iface->GetTicks(event_)) : FloatPoint();
}

bool WheelInputEvent::GetScrollByPage() const
{
    auto* iface = WheelInterface();
    return iface && event_ && iface->GetScrollByPage(event_) == PP_TRUE;
}

void Core::CallOnMainThread(int32_t delay_ms, const CompletionCallback& callback, int32_t result)
{
    Module* module = Module::Get();
    if (module && module->core()) {
        // The C struct is passed by value, so the CompletionCallback wrapper may go out of scope
        // before the callback runs. What user_data points to must last until then.
        module->core()->CallOnMainThread(delay_ms, callback.pp_completion_callback(), result);
    }
}

bool Core::IsMainThread()
{
    Module* module = Module::Get();
    // Also false when there is no module or core table, so false alone does not prove that the
    // caller is on another thread.
    return module && module->core() && module->core()->IsMainThread() == PP_TRUE;
}

PP_TimeTicks Core::GetTimeTicks()
{
    Module* module = Module::Get();
    // 0.0 stands for no clock available, so a difference taken across module start-up or shutdown
    // is meaningless.
    return module && module->core() ? module->core()->GetTimeTicks() : 0.0;
}

}  // namespace pp
