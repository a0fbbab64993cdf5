/* The plug-in side of the GL binding. GL calls go straight to the process's GLES2
 * library; these functions tie them to the host's 3D contexts. Main thread only. */
#ifndef PEPPER_GLES2_GL2_BINDING_H
#define PEPPER_GLES2_GL2_BINDING_H

#include "pepper/c/pp_types.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Looks up "PPB_OpenGLES2;1.0"; false (0) when the host does not offer it. */
int glInitializePPAPI(PPB_GetInterface get_browser_interface);
/* Makes the context current on the calling thread; 0 clears the current context. */
void glSetCurrentContextPPAPI(PP_Resource context);
/* Forgets the binding; true (1) when it had been initialised. */
int glTerminatePPAPI(void);

#ifdef __cplusplus
}
#endif

#endif
