/*
 * Makes the module for the Pepper runtime, then its instances, giving null when memory runs out.
 */
#include "plugin/DemoModule.h"

#include "plugin/DemoInstance.h"

#include <new>

DemoModule::~DemoModule() = default;

pp::Instance* DemoModule::CreateInstance(PP_Instance instance)
{
    return new (std::nothrow) DemoInstance(instance);
}

namespace pp {

Module* CreateModule()
{
    return new (std::nothrow) DemoModule();
}

}  // namespace pp
