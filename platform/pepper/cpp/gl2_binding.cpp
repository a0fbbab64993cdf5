#include "pepper/gles2/gl2_binding.h"

#include "pepper/c/ppb.h"

namespace {

// The host's GL entry, kept by the one module of the library (main thread only).
const PPB_OpenGLES2* g_gles2_interface = nullptr;

}  // namespace

extern "C" int glInitializePPAPI(PPB_GetInterface get_browser_interface)
{
    if (!get_browser_interface) {
        return 0;
    }
    g_gles2_interface = static_cast<const PPB_OpenGLES2*>(get_browser_interface(PPB_OPENGLES2_INTERFACE));
    return g_gles2_interface != nullptr;
}

extern "C" void glSetCurrentContextPPAPI(PP_Resource context)
{
    if (g_gles2_interface && g_gles2_interface->MakeCurrent) {
        g_gles2_interface->MakeCurrent(context);
    }
}

extern "C" int glTerminatePPAPI(void)
{
    const bool was_initialised = g_gles2_interface != nullptr;
    g_gles2_interface = nullptr;
    return was_initialised;
}
