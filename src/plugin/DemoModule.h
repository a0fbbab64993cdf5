#pragma once
// The plug-in module: makes one DemoInstance per embedded element.
#include "pepper/cpp/module.h"

class DemoModule : public pp::Module {
public:
    ~DemoModule() override;
    // A new DemoInstance for the handle, or null when it cannot be made.
    pp::Instance* CreateInstance(PP_Instance instance) override;
};
