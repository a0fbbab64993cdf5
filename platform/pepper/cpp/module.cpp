/*
 * Connects the host's C entry points to one Module object and the Instance objects it owns.
 * PPP_InitializeModule must succeed first; the host then fetches callback tables by name through
 * PPP_GetInterface. A callback in those tables finds the module through the singleton, maps the
 * PP_Instance handle to its object and forwards the event in C++ types. PPP_ShutdownModule deletes
 * the module together with the instances still registered.
 */
#include "pepper/cpp/module.h"

#include "pepper/c/ppp.h"
#include "pepper/cpp/graphics_3d.h"
#include "pepper/cpp/instance.h"

#include <cstring>

namespace pp {

namespace {

// Set and cleared only by PPP_InitializeModule and PPP_ShutdownModule; null outside that span,
// which the callbacks treat as having nothing to do.
Module* g_module_singleton = nullptr;

PP_Bool DidCreate(PP_Instance instance, uint32_t argc, const char* argn[], const char* argv[])
{
    Module* module = Module::Get();
    return module && module->InternalCreateInstance(instance, argc, argn, argv) ? PP_TRUE : PP_FALSE;
}

void DidDestroy(PP_Instance instance)
{
    if (Module* module = Module::Get()) {
        module->InternalDestroyInstance(instance);
    }
}

// Null for an unknown handle as well as for no module, so a late callback is ignored or answered
// PP_FALSE.
Instance* Find(PP_Instance instance)
{
    Module* module = Module::Get();
    return module ? module->InstanceForPPInstance(instance) : nullptr;
}

void DidChangeView(PP_Instance instance, PP_Resource view)
{
    if (Instance* object = Find(instance)) {
        object->DidChangeView(View(view));
    }
}

void DidChangeFocus(PP_Instance instance, PP_Bool has_focus)
{
    if (Instance* object = Find(instance)) {
        object->DidChangeFocus(has_focus == PP_TRUE);
    }
}

PP_Bool HandleDocumentLoad(PP_Instance instance, PP_Resource loader)
{
    Instance* object = Find(instance);
    return object && object->HandleDocumentLoad(loader) ? PP_TRUE : PP_FALSE;
}

PP_Bool HandleInputEvent(PP_Instance instance, PP_Resource event)
{
    Instance* object = Find(instance);
    return object && object->HandleInputEvent(InputEvent(event)) ? PP_TRUE : PP_FALSE;
}

void HandleMessage(PP_Instance instance, PP_Var message)
{
    if (Instance* object = Find(instance)) {
        // The message is borrowed from the host. This Var constructor adds a reference for the
        // temporary, which gives it back when the call ends.
        object->HandleMessage(Var(message));
    }
}

void Graphics3DContextLost(PP_Instance instance)
{
    Instance* object = Find(instance);
    if (object && object->graphics_3d_client()) {
        object->graphics_3d_client()->Graphics3DContextLost();
    }
}

// The entries are positional and must follow the member order of the C struct. The tables are
// static because the host is handed their addresses.
const PPP_Instance_1_1 kInstanceInterface = {&DidCreate, &DidDestroy, &DidChangeView, &DidChangeFocus,
                                             &HandleDocumentLoad};
const PPP_InputEvent_0_1 kInputEventInterface = {&HandleInputEvent};
const PPP_Messaging_1_0 kMessagingInterface = {&HandleMessage};

}  // namespace

// Served once a Graphics3DClient exists.
extern const PPP_Graphics3D_1_0 kGraphics3DInterface;
// A const at namespace scope has internal linkage by default; the extern declaration above is what
// lets other source files refer to this table.
const PPP_Graphics3D_1_0 kGraphics3DInterface = {&Graphics3DContextLost};

Module::Module() = default;

Module::~Module()
{
    for (auto& entry : instances_) {
        delete entry.second;
    }
    instances_.clear();
}

Module* Module::Get()
{
    return g_module_singleton;
}

bool Module::Init()
{
    return true;
}

const void* Module::GetBrowserInterface(const char* name) const
{
    return get_browser_interface_ ? get_browser_interface_(name) : nullptr;
}

void Module::AddPluginInterface(const std::string& name, const void* table)
{
    // Adding a name again replaces its table. Only the pointer is stored, so the table must
    // outlive its use by the host.
    extra_interfaces_[name] = table;
}

// The three built-in names are tested first, so a table added under one of them is not returned.
// The name must not be null; PPP_GetInterface checks that.
const void* Module::GetPluginInterface(const char* name) const
{
    if (std::strcmp(name, PPP_INSTANCE_INTERFACE) == 0) {
        return &kInstanceInterface;
    }
    if (std::strcmp(name, PPP_INPUT_EVENT_INTERFACE) == 0) {
        return &kInputEventInterface;
    }
    if (std::strcmp(name, PPP_MESSAGING_INTERFACE) == 0) {
        return &kMessagingInterface;
    }
    auto it = extra_interfaces_.find(name);
    return it == extra_interfaces_.end() ? nullptr : it->second;
}

Instance* Module::InstanceForPPInstance(PP_Instance instance) const
{
    auto it = instances_.find(instance);
    return it == instances_.end() ? nullptr : it->second;
}

bool Module::InternalInit(PP_Module module, PPB_GetInterface get_browser_interface)
{
    pp_module_ = module;
    get_browser_interface_ = get_browser_interface;
    // This lookup goes through get_browser_interface_, so the pointer has to be stored first.
    // Without the core table Init is not run and start-up fails.
    core_ = static_cast<const PPB_Core_1_0*>(GetBrowserInterface(PPB_CORE_INTERFACE));
    return core_ != nullptr && Init();
}

bool Module::InternalCreateInstance(PP_Instance instance, uint32_t argc, const char* argn[], const char* argv[])
{
    Instance* object = CreateInstance(instance);
    if (!object) {
        return false;
    }
    // Registered before Init runs, so a lookup by handle already finds the object during Init.
    instances_[instance] = object;
    if (!object->Init(argc, argn, argv)) {
        // The host answers a refused instance with DidDestroy, which deletes it.
        return false;
    }
    return true;
}

void Module::InternalDestroyInstance(PP_Instance instance)
{
    auto it = instances_.find(instance);
    if (it == instances_.end()) {
        return;
    }
    Instance* object = it->second;
    // The entry goes before the object, so a lookup made while the destructor runs cannot return a
    // half-destroyed instance.
    instances_.erase(it);
    delete object;
}

}  // namespace pp

extern "C" {

__attribute__((visibility("default"))) int32_t PPP_InitializeModule(PP_Module module, PPB_GetInterface get_browser_interface)
{
    if (pp::g_module_singleton) {
        return PP_ERROR_FAILED;
    }
    pp::Module* object = pp::CreateModule();
    if (!object) {
        return PP_ERROR_FAILED;
    }
    // Published before InternalInit because internal::Browser reaches the host through
    // Module::Get(), which Init may need. A failure below withdraws it again.
    pp::g_module_singleton = object;
    if (!object->InternalInit(module, get_browser_interface)) {
        pp::g_module_singleton = nullptr;
        delete object;
        return PP_ERROR_FAILED;
    }
    return PP_OK;
}

__attribute__((visibility("default"))) const void* PPP_GetInterface(const char* interface_name)
{
    pp::Module* module = pp::Module::Get();
    return module && interface_name ? module->GetPluginInterface(interface_name) : nullptr;
}

__attribute__((visibility("default"))) void PPP_ShutdownModule()
{
    pp::Module* module = pp::g_module_singleton;
    // Cleared before the delete, so wrappers called from destructors find no module and skip their
    // host calls.
    pp::g_module_singleton = nullptr;
    delete module;
}

}  // extern "C"
