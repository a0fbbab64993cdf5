#pragma once
// The host tables the binding uses, looked up once through the module. Null when the
// host does not offer one (every caller then does nothing).
#include "pepper/c/ppb.h"
#include "pepper/cpp/module.h"

namespace pp::internal {

template <typename T>
const T* Browser(const char* name)
{
    Module* module = Module::Get();
    return module ? static_cast<const T*>(module->GetBrowserInterface(name)) : nullptr;
}

inline const PPB_Var_1_2* VarInterface() { return Browser<PPB_Var_1_2>(PPB_VAR_INTERFACE); }
inline const PPB_VarDictionary_1_0* DictionaryInterface()
{
    return Browser<PPB_VarDictionary_1_0>(PPB_VAR_DICTIONARY_INTERFACE);
}
inline const PPB_VarArray_1_0* ArrayInterface() { return Browser<PPB_VarArray_1_0>(PPB_VAR_ARRAY_INTERFACE); }

}  // namespace pp::internal
