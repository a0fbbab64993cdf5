#pragma once
// The plug-in module: one per loaded library, created by pp::CreateModule() from the
// PPP_InitializeModule entry point. It keeps the host's interface lookup and the
// instances by handle. Main thread only, except GetBrowserInterface and core(), which
// are read-only after initialisation.
#include "pepper/c/ppb.h"

#include <map>
#include <string>

namespace pp {

class Instance;

class Module {
public:
    Module();
    virtual ~Module();
    Module(const Module&) = delete;
    Module& operator=(const Module&) = delete;

    // The module of this library; null before PPP_InitializeModule and after shut-down.
    static Module* Get();

    virtual bool Init();
    virtual Instance* CreateInstance(PP_Instance instance) = 0;

    // The host's table for the name, or null when the host does not offer it.
    const void* GetBrowserInterface(const char* name) const;
    PPB_GetInterface get_browser_interface() const { return get_browser_interface_; }
    PP_Module pp_module() const { return pp_module_; }
    const PPB_Core_1_0* core() const { return core_; }

    // Plug-in interfaces added at run time (the 3D client adds "PPP_Graphics_3D;1.0").
    void AddPluginInterface(const std::string& name, const void* table);
    const void* GetPluginInterface(const char* name) const;

    Instance* InstanceForPPInstance(PP_Instance instance) const;

    // Called by the entry points only.
    bool InternalInit(PP_Module module, PPB_GetInterface get_browser_interface);
    bool InternalCreateInstance(PP_Instance instance, uint32_t argc, const char* argn[], const char* argv[]);
    void InternalDestroyInstance(PP_Instance instance);

private:
    PP_Module pp_module_ = 0;
    PPB_GetInterface get_browser_interface_ = nullptr;
    const PPB_Core_1_0* core_ = nullptr;
    std::map<PP_Instance, Instance*> instances_;
    std::map<std::string, const void*> extra_interfaces_;
};

// Implemented by the plug-in: its module object, or null when it cannot be made.
Module* CreateModule();

}  // namespace pp
