#pragma once
// The plug-in's module in this process on the host's own browser tables, without a
// loaded library: a browser with no plug-in serves the var interfaces, and the module
// and its instances run on top of it. Header-only, for the suites of this folder; one
// at a time per process (the module is a singleton).
#include "Browser.h"
#include "EventLoop.h"
#include "HostOptions.h"
#include "HostOutput.h"
#include "VarJson.h"
#include "pepper/c/ppp.h"
#include "pepper/cpp/var.h"

#include <gtest/gtest.h>

#include <string>

// The plug-in's entry points (module.cpp of the binding), as the host resolves them.
extern "C" {
int32_t PPP_InitializeModule(PP_Module module, PPB_GetInterface get_browser_interface);
const void* PPP_GetInterface(const char* interface_name);
void PPP_ShutdownModule();
}

class HostedModule {
public:
    // getInterface serves the module; it may put tables of its own before the host's.
    explicit HostedModule(PPB_GetInterface getInterface = &Browser::GetInterface)
        : initialised_(PPP_InitializeModule(1, getInterface) == PP_OK)
    {
    }
    ~HostedModule()
    {
        if (initialised_) {
            PPP_ShutdownModule();
        }
    }
    HostedModule(const HostedModule&) = delete;
    HostedModule& operator=(const HostedModule&) = delete;

    bool initialised() const { return initialised_; }
    VarTable& vars() { return browser_.vars(); }
    // A page message of a JSON value, as the host would post it.
    pp::Var Message(const char* json)
    {
        Json parsed;
        std::string error;
        EXPECT_TRUE(ParseJsonText(json, &parsed, &error)) << json << ": " << error;
        return pp::Var(pp::Var::PassRef{}, JsonToVar(browser_.vars(), parsed));
    }

private:
    HostOptions options_;  // the browser keeps references to these three
    EventLoop loop_;
    HostOutput output_{"", ""};
    Browser browser_{options_, loop_, output_};
    bool initialised_;
};
