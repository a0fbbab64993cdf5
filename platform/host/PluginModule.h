#pragma once
// The plug-in library and its three entry points. Main thread only.
//
// The library is never unloaded: a plug-in thread that outlives PPP_ShutdownModule
// would otherwise run unmapped code; the process exit unloads it.
#include "pepper/c/ppp.h"

#include <memory>
#include <string>

class PluginModule {
public:
    // dlopens path (absolute) and resolves PPP_InitializeModule, PPP_GetInterface and
    // PPP_ShutdownModule. Throws HostError naming what is missing.
    static std::unique_ptr<PluginModule> Load(const std::string& path);

    int32_t Initialize(PP_Module module, PPB_GetInterface getInterface) const { return initialize_(module, getInterface); }
    const void* GetInterface(const char* name) const { return getInterface_(name); }
    void Shutdown() const { shutdown_(); }
    const std::string& path() const { return path_; }

private:
    PluginModule() = default;

    std::string path_;
    void* handle_ = nullptr;
    PPP_InitializeModule_Func initialize_ = nullptr;
    PPP_GetInterface_Func getInterface_ = nullptr;
    PPP_ShutdownModule_Func shutdown_ = nullptr;
};
