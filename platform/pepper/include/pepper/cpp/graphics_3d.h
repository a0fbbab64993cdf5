#pragma once
// The element's 3D context, and the client interface that hears of its loss.
#include "pepper/cpp/completion_callback.h"

namespace pp {

class Instance;

class Graphics3D {
public:
    Graphics3D() = default;  // no resource
    // A new context for the instance; is_null() when the host refused it.
    Graphics3D(const Instance* instance, const int32_t attrib_list[]);
    Graphics3D(const Graphics3D& other);
    Graphics3D& operator=(const Graphics3D& other);
    ~Graphics3D();

    int32_t ResizeBuffers(int32_t width, int32_t height);
    // PP_OK_COMPLETIONPENDING and the callback later, or an error now (callback not run).
    int32_t SwapBuffers(const CompletionCallback& callback);

    bool is_null() const { return resource_ == 0; }
    PP_Resource pp_resource() const { return resource_; }

private:
    PP_Resource resource_ = 0;
};

// Registers "PPP_Graphics_3D;1.0" for its instance; the host calls
// Graphics3DContextLost on the main thread when the context is gone.
class Graphics3DClient {
public:
    explicit Graphics3DClient(Instance* instance);
    virtual ~Graphics3DClient();
    virtual void Graphics3DContextLost() = 0;

private:
    Instance* associated_instance_;
};

}  // namespace pp
