/* Interfaces the host ("browser") offers the plug-in, looked up by name through
 * PPB_GetInterface. Every call is made on the host's main thread, except
 * PPB_Core::CallOnMainThread, PPB_Messaging::PostMessage, PPB_Console::Log and the
 * PPB_Var / PPB_VarDictionary / PPB_VarArray calls, which are safe from any thread. */
#ifndef PEPPER_C_PPB_H
#define PEPPER_C_PPB_H

#include "pepper/c/pp_types.h"

#ifdef __cplusplus
extern "C" {
#endif

#define PPB_CORE_INTERFACE "PPB_Core;1.0"
struct PPB_Core_1_0 {
  void (*AddRefResource)(PP_Resource resource);
  void (*ReleaseResource)(PP_Resource resource);
  PP_Time (*GetTime)(void);
  PP_TimeTicks (*GetTimeTicks)(void);
  /* Queues callback to run on the main thread after delay_in_milliseconds with the
   * given result. */
  void (*CallOnMainThread)(int32_t delay_in_milliseconds, struct PP_CompletionCallback callback, int32_t result);
  PP_Bool (*IsMainThread)(void);
};

#define PPB_INSTANCE_INTERFACE "PPB_Instance;1.0"
struct PPB_Instance_1_0 {
  /* Binds a 3D context to the element; PP_FALSE for a resource that is no context. */
  PP_Bool (*BindGraphics)(PP_Instance instance, PP_Resource device);
  PP_Bool (*IsFullFrame)(PP_Instance instance);
};

#define PPB_MESSAGING_INTERFACE "PPB_Messaging;1.0"
struct PPB_Messaging_1_0 {
  /* Posts a copy of the value to the page; asynchronous. */
  void (*PostMessage)(PP_Instance instance, struct PP_Var message);
};

#define PPB_CONSOLE_INTERFACE "PPB_Console;1.0"
struct PPB_Console_1_0 {
  void (*Log)(PP_Instance instance, PP_LogLevel level, struct PP_Var value);
  void (*LogWithSource)(PP_Instance instance, PP_LogLevel level, struct PP_Var source, struct PP_Var value);
};

#define PPB_VAR_INTERFACE "PPB_Var;1.2"
struct PPB_Var_1_2 {
  void (*AddRef)(struct PP_Var var);
  void (*Release)(struct PP_Var var);
  /* A new string var holding a copy of len bytes of UTF-8. */
  struct PP_Var (*VarFromUtf8)(const char* data, uint32_t len);
  /* The bytes of a string var (not NUL-terminated), valid while the var lives; null
   * and *len = 0 for a var that is not a string. */
  const char* (*VarToUtf8)(struct PP_Var var, uint32_t* len);
};

#define PPB_VAR_DICTIONARY_INTERFACE "PPB_VarDictionary;1.0"
struct PPB_VarDictionary_1_0 {
  struct PP_Var (*Create)(void);
  /* The value under the string key (with a reference for the caller), or undefined. */
  struct PP_Var (*Get)(struct PP_Var dict, struct PP_Var key);
  PP_Bool (*Set)(struct PP_Var dict, struct PP_Var key, struct PP_Var value);
  void (*Delete)(struct PP_Var dict, struct PP_Var key);
  PP_Bool (*HasKey)(struct PP_Var dict, struct PP_Var key);
  /* An array var of the keys, in insertion order. */
  struct PP_Var (*GetKeys)(struct PP_Var dict);
};

#define PPB_VAR_ARRAY_INTERFACE "PPB_VarArray;1.0"
struct PPB_VarArray_1_0 {
  struct PP_Var (*Create)(void);
  struct PP_Var (*Get)(struct PP_Var array, uint32_t index);
  PP_Bool (*Set)(struct PP_Var array, uint32_t index, struct PP_Var value);
  uint32_t (*GetLength)(struct PP_Var array);
  PP_Bool (*SetLength)(struct PP_Var array, uint32_t length);
};

/* 3D context attributes (EGL's numbers). */
enum {
  PP_GRAPHICS3DATTRIB_ALPHA_SIZE = 0x3021,
  PP_GRAPHICS3DATTRIB_BLUE_SIZE = 0x3022,
  PP_GRAPHICS3DATTRIB_GREEN_SIZE = 0x3023,
  PP_GRAPHICS3DATTRIB_RED_SIZE = 0x3024,
  PP_GRAPHICS3DATTRIB_DEPTH_SIZE = 0x3025,
  PP_GRAPHICS3DATTRIB_STENCIL_SIZE = 0x3026,
  PP_GRAPHICS3DATTRIB_SAMPLES = 0x3031,
  PP_GRAPHICS3DATTRIB_SAMPLE_BUFFERS = 0x3032,
  PP_GRAPHICS3DATTRIB_NONE = 0x3038,
  PP_GRAPHICS3DATTRIB_HEIGHT = 0x3056,
  PP_GRAPHICS3DATTRIB_WIDTH = 0x3057,
  /* Whether the back buffer keeps its picture across a swap: the value is one of the
   * two below; the default is PP_GRAPHICS3DATTRIB_BUFFER_DESTROYED. */
  PP_GRAPHICS3DATTRIB_SWAP_BEHAVIOR = 0x3093,
  PP_GRAPHICS3DATTRIB_BUFFER_PRESERVED = 0x3094,
  PP_GRAPHICS3DATTRIB_BUFFER_DESTROYED = 0x3095
};

#define PPB_GRAPHICS_3D_INTERFACE "PPB_Graphics3D;1.0"
struct PPB_Graphics3D_1_0 {
  int32_t (*GetAttribMaxValue)(PP_Resource instance, int32_t attribute, int32_t* value);
  /* A new context for the instance from a PP_GRAPHICS3DATTRIB_NONE-terminated list of
   * (attribute, value) pairs; 0 on failure. */
  PP_Resource (*Create)(PP_Instance instance, PP_Resource share_context, const int32_t attrib_list[]);
  PP_Bool (*IsGraphics3D)(PP_Resource resource);
  int32_t (*GetAttribs)(PP_Resource context, int32_t attrib_list[]);
  int32_t (*SetAttribs)(PP_Resource context, const int32_t attrib_list[]);
  int32_t (*GetError)(PP_Resource context);
  int32_t (*ResizeBuffers)(PP_Resource context, int32_t width, int32_t height);
  /* Presents the frame. Returns PP_OK_COMPLETIONPENDING and later runs the callback on
   * the main thread with PP_OK or an error; returns an error at once (and never runs
   * the callback) for a context that is not bound. */
  int32_t (*SwapBuffers)(PP_Resource context, struct PP_CompletionCallback callback);
};

/* The GL entry of the host: makes a context current on the calling (main) thread, or
 * none for 0. GL calls themselves go straight to the process's GLES2 library. */
#define PPB_OPENGLES2_INTERFACE "PPB_OpenGLES2;1.0"
struct PPB_OpenGLES2 {
  PP_Bool (*MakeCurrent)(PP_Resource context);
  void* (*GetProcAddress)(const char* name);
};

typedef enum {
  PP_INPUTEVENT_TYPE_UNDEFINED = -1,
  PP_INPUTEVENT_TYPE_MOUSEDOWN = 0,
  PP_INPUTEVENT_TYPE_MOUSEUP = 1,
  PP_INPUTEVENT_TYPE_MOUSEMOVE = 2,
  PP_INPUTEVENT_TYPE_MOUSEENTER = 3,
  PP_INPUTEVENT_TYPE_MOUSELEAVE = 4,
  PP_INPUTEVENT_TYPE_WHEEL = 5,
  PP_INPUTEVENT_TYPE_CONTEXTMENU = 13
} PP_InputEvent_Type;

typedef enum {
  PP_INPUTEVENT_CLASS_MOUSE = 1 << 0,
  PP_INPUTEVENT_CLASS_KEYBOARD = 1 << 1,
  PP_INPUTEVENT_CLASS_WHEEL = 1 << 2,
  PP_INPUTEVENT_CLASS_TOUCH = 1 << 3,
  PP_INPUTEVENT_CLASS_IME = 1 << 4
} PP_InputEvent_Class;

typedef enum {
  PP_INPUTEVENT_MOUSEBUTTON_NONE = -1,
  PP_INPUTEVENT_MOUSEBUTTON_LEFT = 0,
  PP_INPUTEVENT_MOUSEBUTTON_MIDDLE = 1,
  PP_INPUTEVENT_MOUSEBUTTON_RIGHT = 2
} PP_InputEvent_MouseButton;

#define PPB_INPUT_EVENT_INTERFACE "PPB_InputEvent;1.0"
struct PPB_InputEvent_1_0 {
  int32_t (*RequestInputEvents)(PP_Instance instance, uint32_t event_classes);
  int32_t (*RequestFilteringInputEvents)(PP_Instance instance, uint32_t event_classes);
  void (*ClearInputEventRequest)(PP_Instance instance, uint32_t event_classes);
  PP_Bool (*IsInputEvent)(PP_Resource resource);
  PP_InputEvent_Type (*GetType)(PP_Resource event);
  PP_TimeTicks (*GetTimeStamp)(PP_Resource event);
  uint32_t (*GetModifiers)(PP_Resource event);
};

#define PPB_MOUSE_INPUT_EVENT_INTERFACE "PPB_MouseInputEvent;1.1"
struct PPB_MouseInputEvent_1_1 {
  PP_Bool (*IsMouseInputEvent)(PP_Resource resource);
  PP_InputEvent_MouseButton (*GetButton)(PP_Resource mouse_event);
  struct PP_Point (*GetPosition)(PP_Resource mouse_event);
  int32_t (*GetClickCount)(PP_Resource mouse_event);
  struct PP_Point (*GetMovement)(PP_Resource mouse_event);
};

#define PPB_WHEEL_INPUT_EVENT_INTERFACE "PPB_WheelInputEvent;1.0"
struct PPB_WheelInputEvent_1_0 {
  PP_Bool (*IsWheelInputEvent)(PP_Resource resource);
  struct PP_FloatPoint (*GetDelta)(PP_Resource wheel_event);
  struct PP_FloatPoint (*GetTicks)(PP_Resource wheel_event);
  PP_Bool (*GetScrollByPage)(PP_Resource wheel_event);
};

#define PPB_VIEW_INTERFACE "PPB_View;1.0"
struct PPB_View_1_0 {
  PP_Bool (*IsView)(PP_Resource resource);
  PP_Bool (*GetRect)(PP_Resource resource, struct PP_Rect* rect);
  PP_Bool (*IsFullscreen)(PP_Resource resource);
  PP_Bool (*IsVisible)(PP_Resource resource);
  PP_Bool (*IsPageVisible)(PP_Resource resource);
  PP_Bool (*GetClipRect)(PP_Resource resource, struct PP_Rect* clip);
};

#ifdef __cplusplus
}
#endif

#endif
