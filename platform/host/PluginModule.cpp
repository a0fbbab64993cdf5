/*
 * Opens a plug-in library and looks up the three entry points the host calls. Load either returns
 * a module with all three set or throws HostError, so the pointers need no null check later.
 */
#include "PluginModule.h"

#include "HostError.h"

#include <dlfcn.h>
#include <sys/stat.h>

std::unique_ptr<PluginModule> PluginModule::Load(const std::string& path)
{
    struct stat info {};
    if (stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) {
        throw HostError("plug-in not found: " + path);
    }
    std::unique_ptr<PluginModule> module(new PluginModule());
    module->path_ = path;
    // RTLD_NOW makes an unresolved symbol fail here and not at some later call, and RTLD_LOCAL
    // keeps the plug-in's symbols from serving libraries loaded afterwards.
    module->handle_ = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!module->handle_) {
        const char* why = dlerror();
        throw HostError("cannot load plug-in " + path + ": " + (why ? why : "dlopen failed"));
    }
    const auto resolve = [&](const char* name) {
        void* symbol = dlsym(module->handle_, name);
        if (!symbol) {
            throw HostError("plug-in " + path + " does not export " + name);
        }
        return symbol;
    };
    module->initialize_ = reinterpret_cast<PPP_InitializeModule_Func>(resolve("PPP_InitializeModule"));
    module->getInterface_ = reinterpret_cast<PPP_GetInterface_Func>(resolve("PPP_GetInterface"));
    module->shutdown_ = reinterpret_cast<PPP_ShutdownModule_Func>(resolve("PPP_ShutdownModule"));
    return module;
}
