#pragma once
// One embedded element. The host creates it through the module, then calls Init; all
// virtual operations run on the main thread. PostMessage and LogToConsole may be called
// from any thread.
#include "pepper/cpp/input_event.h"
#include "pepper/cpp/rect.h"
#include "pepper/cpp/var.h"
#include "pepper/cpp/view.h"

namespace pp {

class Graphics3D;
class Graphics3DClient;

class Instance {
public:
    explicit Instance(PP_Instance instance);
    virtual ~Instance();
    Instance(const Instance&) = delete;
    Instance& operator=(const Instance&) = delete;

    virtual bool Init(uint32_t argc, const char* argn[], const char* argv[]);
    virtual void DidChangeView(const View& view);  // calls the rectangle form
    virtual void DidChangeView(const Rect& position, const Rect& clip);
    virtual void DidChangeFocus(bool has_focus);
    virtual bool HandleInputEvent(const InputEvent& event);
    virtual bool HandleDocumentLoad(PP_Resource url_loader);
    virtual void HandleMessage(const Var& message);

    bool BindGraphics(const Graphics3D& graphics);
    int32_t RequestInputEvents(uint32_t event_classes);
    void PostMessage(const Var& message);
    void LogToConsole(PP_LogLevel level, const Var& value);

    PP_Instance pp_instance() const { return pp_instance_; }

    // The client that hears of this instance's context loss (set by Graphics3DClient).
    Graphics3DClient* graphics_3d_client() const { return graphics_3d_client_; }
    void set_graphics_3d_client(Graphics3DClient* client) { graphics_3d_client_ = client; }

private:
    PP_Instance pp_instance_;
    Graphics3DClient* graphics_3d_client_ = nullptr;
};

}  // namespace pp
