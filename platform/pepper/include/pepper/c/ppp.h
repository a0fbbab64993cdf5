/* What the plug-in offers the host: the three module entry points it exports and the
 * interfaces the host asks for by name through PPP_GetInterface. The host calls all of
 * them on its main thread. */
#ifndef PEPPER_C_PPP_H
#define PEPPER_C_PPP_H

#include "pepper/c/pp_types.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Exported by the plug-in library (resolved by the host with dlsym). */
typedef int32_t (*PPP_InitializeModule_Func)(PP_Module module, PPB_GetInterface get_browser_interface);
typedef const void* (*PPP_GetInterface_Func)(const char* interface_name);
typedef void (*PPP_ShutdownModule_Func)(void);

#define PPP_INSTANCE_INTERFACE "PPP_Instance;1.1"
struct PPP_Instance_1_1 {
  /* Creates the instance for an element; PP_FALSE makes the host give it up (it then
   * calls DidDestroy). */
  PP_Bool (*DidCreate)(PP_Instance instance, uint32_t argc, const char* argn[], const char* argv[]);
  void (*DidDestroy)(PP_Instance instance);
  /* view is a PPB_View resource valid for the duration of the call. */
  void (*DidChangeView)(PP_Instance instance, PP_Resource view);
  void (*DidChangeFocus)(PP_Instance instance, PP_Bool has_focus);
  PP_Bool (*HandleDocumentLoad)(PP_Instance instance, PP_Resource url_loader);
};

#define PPP_INPUT_EVENT_INTERFACE "PPP_InputEvent;0.1"
struct PPP_InputEvent_0_1 {
  /* input_event is valid for the duration of the call; PP_TRUE when handled. */
  PP_Bool (*HandleInputEvent)(PP_Instance instance, PP_Resource input_event);
};

#define PPP_MESSAGING_INTERFACE "PPP_Messaging;1.0"
struct PPP_Messaging_1_0 {
  /* message is borrowed: the plug-in adds a reference to keep it. */
  void (*HandleMessage)(PP_Instance instance, struct PP_Var message);
};

#define PPP_GRAPHICS_3D_INTERFACE "PPP_Graphics_3D;1.0"
struct PPP_Graphics3D_1_0 {
  void (*Graphics3DContextLost)(PP_Instance instance);
};

#ifdef __cplusplus
}
#endif

#endif
