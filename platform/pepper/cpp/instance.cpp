/*
 * Supplies the base behaviour of a plug-in instance and carries its requests to the host. Events
 * come in from the module's callbacks and are ignored or answered false here, while Init accepts
 * the instance. Requests go out through a host table looked up at the time of the call, with
 * pp_instance_ telling the host which instance is asking.
 */
#include "pepper/cpp/instance.h"

#include "interfaces.h"
#include "pepper/cpp/graphics_3d.h"

namespace pp {

Instance::Instance(PP_Instance instance) : pp_instance_(instance) {}

Instance::~Instance() = default;

bool Instance::Init(uint32_t, const char*[], const char*[])
{
    return true;
}

void Instance::DidChangeView(const View& view)
{
    // Splits the view into its two rectangles, so code that handles only the Rect overload still
    // sees view changes.
    DidChangeView(view.GetRect(), view.GetClipRect());
}

void Instance::DidChangeView(const Rect&, const Rect&) {}

void Instance::DidChangeFocus(bool) {}

bool Instance::HandleInputEvent(const InputEvent&)
{
    return false;
}

bool Instance::HandleDocumentLoad(PP_Resource)
{
    return false;
}

void Instance::HandleMessage(const Var&) {}

bool Instance::BindGraphics(const Graphics3D& graphics)
{
    auto* iface = internal::Browser<PPB_Instance_1_0>(PPB_INSTANCE_INTERFACE);
    return iface && iface->BindGraphics(pp_instance_, graphics.pp_resource()) == PP_TRUE;
}

int32_t Instance::RequestInputEvents(uint32_t event_classes)
{
    auto* iface = internal::Browser<PPB_InputEvent_1_0>(PPB_INPUT_EVENT_INTERFACE);
    // A missing table is reported as an error code, unlike PostMessage and LogToConsole, which
    // drop the call silently.
    return iface ? iface->RequestInputEvents(pp_instance_, event_classes) : PP_ERROR_NOINTERFACE;
}

void Instance::PostMessage(const Var& message)
{
    if (auto* iface = internal::Browser<PPB_Messaging_1_0>(PPB_MESSAGING_INTERFACE)) {
        iface->PostMessage(pp_instance_, message.pp_var());
    }
}

void Instance::LogToConsole(PP_LogLevel level, const Var& value)
{
    if (auto* iface = internal::Browser<PPB_Console_1_0>(PPB_CONSOLE_INTERFACE)) {
        iface->Log(pp_instance_, level, value.pp_var());
    }
}

}  // namespace pp
