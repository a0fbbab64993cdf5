/*
 * Wraps a browser 3D graphics resource in a C++ value and ties a client object to a plugin
 * instance. Copies share one resource, and each holds its own reference to it. Buffer calls go to
 * the browser interface, or return PP_ERROR_BADRESOURCE when the interface or the resource is
 * missing. The client keeps a plain pointer to its instance, which must outlive it.
 */
#include "pepper/cpp/graphics_3d.h"

#include "interfaces.h"
#include "pepper/c/ppp.h"
#include "pepper/cpp/instance.h"

namespace pp {

extern const PPP_Graphics3D_1_0 kGraphics3DInterface;

namespace {

const PPB_Graphics3D_1_0* Graphics()
{
    return internal::Browser<PPB_Graphics3D_1_0>(PPB_GRAPHICS_3D_INTERFACE);
}

void AddRefResource(PP_Resource resource)
{
    Module* module = Module::Get();
    if (resource && module && module->core()) {
        module->core()->AddRefResource(resource);
    }
}

void ReleaseResource(PP_Resource resource)
{
    Module* module = Module::Get();
    if (resource && module && module->core()) {
        module->core()->ReleaseResource(resource);
    }
}

}  // namespace

Graphics3D::Graphics3D(const Instance* instance, const int32_t attrib_list[])
{
    if (auto* iface = Graphics()) {
        resource_ = iface->Create(instance->pp_instance(), 0, attrib_list);
    }
}

Graphics3D::Graphics3D(const Graphics3D& other) : resource_(other.resource_)
{
    AddRefResource(resource_);
}

Graphics3D& Graphics3D::operator=(const Graphics3D& other)
{
    if (this != &other) {
        // The new reference is taken before the old one is released: if both objects hold the same
        // resource, releasing first could drop its last reference.
        AddRefResource(other.resource_);
        ReleaseResource(resource_);
        resource_ = other.resource_;
    }
    return *this;
}

Graphics3D::~Graphics3D()
{
    ReleaseResource(resource_);
}

int32_t Graphics3D::ResizeBuffers(int32_t width, int32_t height)
{
    auto* iface = Graphics();
    return iface && resource_ ? iface->ResizeBuffers(resource_, width, height) : PP_ERROR_BADRESOURCE;
}

int32_t Graphics3D::SwapBuffers(const CompletionCallback& callback)
{
    auto* iface = Graphics();
    if (!iface || !resource_) {
        return PP_ERROR_BADRESOURCE;
    }
    return iface->SwapBuffers(resource_, callback.pp_completion_callback());
}

Graphics3DClient::Graphics3DClient(Instance* instance) : associated_instance_(instance)
{
    if (Module* module = Module::Get()) {
        module->AddPluginInterface(PPP_GRAPHICS_3D_INTERFACE, &kGraphics3DInterface);
    }
    instance->set_graphics_3d_client(this);
}

Graphics3DClient::~Graphics3DClient()
{
    // A newer client may have replaced this one on the instance; its registration must stay.
    if (associated_instance_->graphics_3d_client() == this) {
        associated_instance_->set_graphics_3d_client(nullptr);
    }
}

}  // namespace pp
