// PPB_InputEvent, PPB_MouseInputEvent, PPB_WheelInputEvent and PPB_View, and the
// script's view and mouse actions that create those resources.
#include "Browser.h"
#include "BrowserInterfaces.h"
#include "HostError.h"


namespace {

// A view handed to DidChangeView: the element's rectangle at (0, 0).
class ViewResource : public Resource {
public:
    explicit ViewResource(PP_Rect rect) : rect(rect) {}
    // A view is a fixed snapshot: ChangeView() makes a new resource for each size and never alters
    // one the plug-in may have kept.
    const PP_Rect rect;
};

// Serves both mouse and wheel events, with type deciding which getters will read it. SendMouse()
// fills only the fields of the kind at hand, and the rest keep these defaults.
class InputEventResource : public Resource {
public:
    PP_InputEvent_Type type = PP_INPUTEVENT_TYPE_UNDEFINED;
    PP_TimeTicks timeStamp = 0;
    PP_InputEvent_MouseButton button = PP_INPUTEVENT_MOUSEBUTTON_NONE;
    PP_Point position{0, 0};
    PP_Point movement{0, 0};
    int32_t clickCount = 0;
    PP_FloatPoint wheelDelta{0, 0};
    PP_FloatPoint wheelTicks{0, 0};
};

// Pixels of wheel delta per tick (a notch of a common mouse wheel).
constexpr float kWheelPixelsPerTick = 40.0f;

bool IsMouseType(PP_InputEvent_Type type)
{
    return type == PP_INPUTEVENT_TYPE_MOUSEDOWN || type == PP_INPUTEVENT_TYPE_MOUSEUP ||
           type == PP_INPUTEVENT_TYPE_MOUSEMOVE || type == PP_INPUTEVENT_TYPE_MOUSEENTER ||
           type == PP_INPUTEVENT_TYPE_MOUSELEAVE || type == PP_INPUTEVENT_TYPE_CONTEXTMENU;
}

// Common entry of the event getters. A wrong thread, an unknown id and a resource of another kind
// all give null, which each getter turns into a neutral value.
InputEventResource* Event(PP_Resource resource, const char* function)
{
    Browser* b = MainThreadBrowser(function);
    return b ? b->resources().Get<InputEventResource>(resource) : nullptr;
}

// Narrows Event() to mouse types, so that asking a wheel event for its position, for instance,
// yields (0, 0).
InputEventResource* MouseEvent(PP_Resource resource, const char* function)
{
    InputEventResource* e = Event(resource, function);
    return e && IsMouseType(e->type) ? e : nullptr;
}

InputEventResource* WheelEvent(PP_Resource resource, const char* function)
{
    InputEventResource* e = Event(resource, function);
    return e && e->type == PP_INPUTEVENT_TYPE_WHEEL ? e : nullptr;
}

constexpr uint32_t kKnownClasses = PP_INPUTEVENT_CLASS_MOUSE | PP_INPUTEVENT_CLASS_KEYBOARD |
                                   PP_INPUTEVENT_CLASS_WHEEL | PP_INPUTEVENT_CLASS_TOUCH |
                                   PP_INPUTEVENT_CLASS_IME;

// Requests accumulate: asking for the mouse and later for the wheel leaves both enabled until
// ClearInputEventRequest() removes them. SendMouse() consults the result before each delivery.
int32_t RequestInputEvents(PP_Instance instance, uint32_t classes)
{
    Browser* b = MainThreadBrowser("PPB_InputEvent::RequestInputEvents");
    if (!b || !b->IsOurInstance(instance)) {
        return PP_ERROR_BADARGUMENT;
    }
    // The classes it knows are taken even when others are asked for alongside.
    b->inputClasses |= classes & kKnownClasses;
    // An unknown bit makes the call report an error although the known classes are now active:
    // mouse plus an unknown bit enables the mouse and returns PP_ERROR_BADARGUMENT.
    return (classes & ~kKnownClasses) ? PP_ERROR_BADARGUMENT : PP_OK;
}

void ClearInputEventRequest(PP_Instance instance, uint32_t classes)
{
    Browser* b = MainThreadBrowser("PPB_InputEvent::ClearInputEventRequest");
    if (b && b->IsOurInstance(instance)) {
        // Clearing a class that was never requested changes nothing.
        b->inputClasses &= ~classes;
    }
}

PP_Bool IsInputEvent(PP_Resource resource)
{
    return Event(resource, "PPB_InputEvent::IsInputEvent") ? PP_TRUE : PP_FALSE;
}

PP_InputEvent_Type GetType(PP_Resource resource)
{
    InputEventResource* e = Event(resource, "PPB_InputEvent::GetType");
    return e ? e->type : PP_INPUTEVENT_TYPE_UNDEFINED;
}

PP_TimeTicks GetTimeStamp(PP_Resource resource)
{
    InputEventResource* e = Event(resource, "PPB_InputEvent::GetTimeStamp");
    return e ? e->timeStamp : 0;
}

// Events carry no key modifiers, so the answer is zero for any resource, even an invalid one.
uint32_t GetModifiers(PP_Resource)
{
    return 0;
}

PP_Bool IsMouseInputEvent(PP_Resource resource)
{
    return MouseEvent(resource, "PPB_MouseInputEvent::IsMouseInputEvent") ? PP_TRUE : PP_FALSE;
}

PP_InputEvent_MouseButton GetButton(PP_Resource resource)
{
    InputEventResource* e = MouseEvent(resource, "PPB_MouseInputEvent::GetButton");
    return e ? e->button : PP_INPUTEVENT_MOUSEBUTTON_NONE;
}

PP_Point GetPosition(PP_Resource resource)
{
    InputEventResource* e = MouseEvent(resource, "PPB_MouseInputEvent::GetPosition");
    return e ? e->position : PP_Point{0, 0};
}

int32_t GetClickCount(PP_Resource resource)
{
    InputEventResource* e = MouseEvent(resource, "PPB_MouseInputEvent::GetClickCount");
    return e ? e->clickCount : 0;
}

PP_Point GetMovement(PP_Resource resource)
{
    InputEventResource* e = MouseEvent(resource, "PPB_MouseInputEvent::GetMovement");
    return e ? e->movement : PP_Point{0, 0};
}

PP_Bool IsWheelInputEvent(PP_Resource resource)
{
    return WheelEvent(resource, "PPB_WheelInputEvent::IsWheelInputEvent") ? PP_TRUE : PP_FALSE;
}

PP_FloatPoint GetDelta(PP_Resource resource)
{
    InputEventResource* e = WheelEvent(resource, "PPB_WheelInputEvent::GetDelta");
    return e ? e->wheelDelta : PP_FloatPoint{0, 0};
}

PP_FloatPoint GetTicks(PP_Resource resource)
{
    InputEventResource* e = WheelEvent(resource, "PPB_WheelInputEvent::GetTicks");
    return e ? e->wheelTicks : PP_FloatPoint{0, 0};
}

PP_Bool GetScrollByPage(PP_Resource)
{
    return PP_FALSE;
}

ViewResource* View(PP_Resource resource, const char* function)
{
    Browser* b = MainThreadBrowser(function);
    return b ? b->resources().Get<ViewResource>(resource) : nullptr;
}

PP_Bool IsView(PP_Resource resource)
{
    return View(resource, "PPB_View::IsView") ? PP_TRUE : PP_FALSE;
}

PP_Bool GetRect(PP_Resource resource, PP_Rect* rect)
{
    ViewResource* v = View(resource, "PPB_View::GetRect");
    // On failure the caller's rectangle is left untouched.
    if (!v || !rect) {
        return PP_FALSE;
    }
    *rect = v->rect;
    return PP_TRUE;
}

PP_Bool IsFullscreen(PP_Resource)
{
    return PP_FALSE;
}

// A view counts as visible whenever it exists; PP_FALSE means that the id is not a view or the
// call came from another thread.
PP_Bool IsVisible(PP_Resource resource)
{
    return View(resource, "PPB_View::IsVisible") ? PP_TRUE : PP_FALSE;
}

PP_Bool IsPageVisible(PP_Resource resource)
{
    return View(resource, "PPB_View::IsPageVisible") ? PP_TRUE : PP_FALSE;
}

// RequestInputEvents fills both request slots, so filtering and plain requests behave alike:
// SendMouse() ignores what the handler returns either way.
const PPB_InputEvent_1_0 kInputEvent = {RequestInputEvents, RequestInputEvents, ClearInputEventRequest,
                                        IsInputEvent,       GetType,            GetTimeStamp,
                                        GetModifiers};
const PPB_MouseInputEvent_1_1 kMouse = {IsMouseInputEvent, GetButton, GetPosition, GetClickCount, GetMovement};
const PPB_WheelInputEvent_1_0 kWheel = {IsWheelInputEvent, GetDelta, GetTicks, GetScrollByPage};
// GetRect also fills the last slot, so the clip rectangle is always the whole view.
const PPB_View_1_0 kView = {IsView, GetRect, IsFullscreen, IsVisible, IsPageVisible, GetRect};

}  // namespace

const PPB_InputEvent_1_0* InputEventInterface() { return &kInputEvent; }
const PPB_MouseInputEvent_1_1* MouseInputEventInterface() { return &kMouse; }
const PPB_WheelInputEvent_1_0* WheelInputEventInterface() { return &kWheel; }
const PPB_View_1_0* ViewInterface() { return &kView; }

// Calls through instance_ without a check, so Start() must have succeeded first.
void Browser::ChangeView(int width, int height)
{
    const PP_Resource view = resources_.Add(std::make_unique<ViewResource>(PP_Rect{{0, 0}, {width, height}}));
    if (view == 0) {
        throw HostError("view: no resource id left");
    }
    instance_->DidChangeView(instanceId_, view);
    // Drops the host's reference once the call is over; a plug-in that wants the view for longer
    // must add its own during DidChangeView.
    resources_.Release(view);
}

// Wraps one action in an event resource and hands it to the plug-in synchronously. The script and
// PollWindow() both come through here.
bool Browser::SendMouse(const MouseAction& action)
{
    const uint32_t eventClass =
        action.type == PP_INPUTEVENT_TYPE_WHEEL ? PP_INPUTEVENT_CLASS_WHEEL : PP_INPUTEVENT_CLASS_MOUSE;
    const auto* handler = static_cast<const PPP_InputEvent_0_1*>(PluginInterface(PPP_INPUT_EVENT_INTERFACE));
    // An event that is not wanted returns before lastMouse changes, so the movement of the next
    // delivered event is measured from the last delivered position.
    if (!(inputClasses & eventClass) || !handler || !handler->HandleInputEvent) {
        return false;
    }
    auto event = std::make_unique<InputEventResource>();
    event->type = action.type;
    event->timeStamp = CoreInterface()->GetTimeTicks();
    if (action.type == PP_INPUTEVENT_TYPE_WHEEL) {
        event->wheelDelta = PP_FloatPoint{0, action.wheelDy};
        // The sign is kept: a wheelDy of 120 gives 3 ticks and -40 gives -1.
        event->wheelTicks = PP_FloatPoint{0, action.wheelDy / kWheelPixelsPerTick};
    } else {
        event->button = action.button;
        event->position = action.position;
        // With lastMouse at (10, 10), an action at (25, 8) has movement (15, -2). The first event
        // is measured from (0, 0).
        event->movement = PP_Point{action.position.x - lastMouse.x, action.position.y - lastMouse.y};
        // Every mouse event except a move counts as a single click; double clicks are not
        // recognised.
        event->clickCount = action.type == PP_INPUTEVENT_TYPE_MOUSEMOVE ? 0 : 1;
        lastMouse = action.position;
    }
    const PP_Resource resource = resources_.Add(std::move(event));
    if (resource == 0) {
        throw HostError("mouse: no resource id left");
    }
    // The handler's answer is not used, so returning true means delivered, not handled.
    handler->HandleInputEvent(instanceId_, resource);
    resources_.Release(resource);
    return true;
}
