#pragma once
// Input events, valid during HandleInputEvent. The typed views read as empty (button
// none, position 0, delta 0) when the event is not of their class.
#include "pepper/c/ppb.h"
#include "pepper/cpp/rect.h"

namespace pp {

class InputEvent {
public:
    InputEvent() = default;
    explicit InputEvent(PP_Resource event) : event_(event) {}
    PP_InputEvent_Type GetType() const;
    PP_TimeTicks GetTimeStamp() const;
    uint32_t GetModifiers() const;
    PP_Resource pp_resource() const { return event_; }
    bool is_null() const { return event_ == 0; }

protected:
    PP_Resource event_ = 0;
};

class MouseInputEvent : public InputEvent {
public:
    explicit MouseInputEvent(const InputEvent& event);
    PP_InputEvent_MouseButton GetButton() const;
    Point GetPosition() const;
    int32_t GetClickCount() const;
    Point GetMovement() const;
};

class WheelInputEvent : public InputEvent {
public:
    explicit WheelInputEvent(const InputEvent& event);
    FloatPoint GetDelta() const;
    FloatPoint GetTicks() const;
    bool GetScrollByPage() const;
};

}  // namespace pp
