#pragma once
// The interface tables the browser serves, one getter per PPB name of pepper/c/ppb.h.
// Defined beside the functions they point to (Browser_*.cpp); static, never null.
#include "pepper/c/ppb.h"

const PPB_Core_1_0* CoreInterface();
const PPB_Instance_1_0* InstanceInterface();
const PPB_Messaging_1_0* MessagingInterface();
const PPB_Console_1_0* ConsoleInterface();
const PPB_Var_1_2* VarInterface();
const PPB_VarDictionary_1_0* VarDictionaryInterface();
const PPB_VarArray_1_0* VarArrayInterface();
const PPB_Graphics3D_1_0* Graphics3DInterface();
const PPB_OpenGLES2* OpenGLES2Interface();
const PPB_InputEvent_1_0* InputEventInterface();
const PPB_MouseInputEvent_1_1* MouseInputEventInterface();
const PPB_WheelInputEvent_1_0* WheelInputEventInterface();
const PPB_View_1_0* ViewInterface();
