/* Basic types shared by the plug-in and the host: handles, vars, geometry, callbacks
 * and result codes. Plain C, so either side can be written in any language. */
#ifndef PEPPER_C_PP_TYPES_H
#define PEPPER_C_PP_TYPES_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef int32_t PP_Instance; /* 0 is never a valid instance */
typedef int32_t PP_Resource; /* 0 is the null resource */
typedef int32_t PP_Module;
typedef double PP_Time;
typedef double PP_TimeTicks;
typedef double PP_TimeDelta;

typedef enum { PP_FALSE = 0, PP_TRUE = 1 } PP_Bool;

/* Results of asynchronous and resource calls. */
enum {
  PP_OK = 0,
  PP_OK_COMPLETIONPENDING = -1,
  PP_ERROR_FAILED = -2,
  PP_ERROR_ABORTED = -3,
  PP_ERROR_BADARGUMENT = -4,
  PP_ERROR_BADRESOURCE = -5,
  PP_ERROR_NOINTERFACE = -6,
  PP_ERROR_NOMEMORY = -8,
  PP_ERROR_INPROGRESS = -11,
  PP_ERROR_CONTEXT_LOST = -50
};

struct PP_Point { int32_t x; int32_t y; };
struct PP_FloatPoint { float x; float y; };
struct PP_Size { int32_t width; int32_t height; };
struct PP_Rect { struct PP_Point point; struct PP_Size size; };

/* A value crossing the boundary. Strings, arrays and dictionaries are reference-counted
 * objects of the host, named by value.as_id; the receiver of a var returned by a call
 * owns one reference and gives it back with PPB_Var::Release. */
typedef enum {
  PP_VARTYPE_UNDEFINED = 0,
  PP_VARTYPE_NULL = 1,
  PP_VARTYPE_BOOL = 2,
  PP_VARTYPE_INT32 = 3,
  PP_VARTYPE_DOUBLE = 4,
  PP_VARTYPE_STRING = 5,
  PP_VARTYPE_OBJECT = 6,
  PP_VARTYPE_ARRAY = 7,
  PP_VARTYPE_DICTIONARY = 8,
  PP_VARTYPE_ARRAY_BUFFER = 9
} PP_VarType;

union PP_VarValue {
  PP_Bool as_bool;
  int32_t as_int;
  double as_double;
  int64_t as_id;
};

struct PP_Var {
  PP_VarType type;
  int32_t padding;
  union PP_VarValue value;
};

/* Work to run later on the main thread (a swap completing, a posted task). func is
 * called exactly once with the result, unless the host shuts down first. */
typedef void (*PP_CompletionCallback_Func)(void* user_data, int32_t result);
enum { PP_COMPLETIONCALLBACK_FLAG_NONE = 0, PP_COMPLETIONCALLBACK_FLAG_OPTIONAL = 1 };
struct PP_CompletionCallback {
  PP_CompletionCallback_Func func;
  void* user_data;
  int32_t flags;
};

typedef enum {
  PP_LOGLEVEL_TIP = 0,
  PP_LOGLEVEL_LOG = 1,
  PP_LOGLEVEL_WARNING = 2,
  PP_LOGLEVEL_ERROR = 3
} PP_LogLevel;

/* The browser's interface lookup: the interface's table, or null when not offered. */
typedef const void* (*PPB_GetInterface)(const char* interface_name);

#ifdef __cplusplus
}
#endif

#endif
