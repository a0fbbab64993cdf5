// PPB_Var, PPB_VarDictionary and PPB_VarArray: thin forwards to the var table, safe
// from any thread. Before the browser exists (or after it is gone) they do nothing.
#include "Browser.h"
#include "BrowserInterfaces.h"

namespace {

// Looks the table up afresh on each call, so a forward holds no pointer from an earlier browser.
// Null means there is no current browser, and each caller below tests for it before use.
VarTable* Vars()
{
    Browser* b = Browser::Current();
    return b ? &b->vars() : nullptr;
}

void AddRef(PP_Var var)
{
    if (VarTable* v = Vars()) {
        v->AddRef(var);
    }
}

void Release(PP_Var var)
{
    if (VarTable* v = Vars()) {
        v->Release(var);
    }
}

PP_Var VarFromUtf8(const char* data, uint32_t length)
{
    VarTable* v = Vars();
    // A null pointer is accepted only together with length 0: (nullptr, 0) goes on to make an
    // empty string, while (nullptr, 5) gives a null var.
    if (!v || (!data && length > 0)) {
        return MakeNullVar();
    }
    // The view carries the length, so data needs no terminator; a null data is replaced because
    // the view should start at a real address.
    return v->MakeString(std::string_view(data ? data : "", length));
}

const char* VarToUtf8(PP_Var var, uint32_t* length)
{
    VarTable* v = Vars();
    if (!v) {
        // length is optional here. It is zeroed so that a caller looking only at the length reads
        // no bytes through the null pointer.
        if (length) {
            *length = 0;
        }
        return nullptr;
    }
    return v->StringBytes(var, length);
}

PP_Var DictionaryCreate()
{
    VarTable* v = Vars();
    return v ? v->MakeDictionary() : MakeNullVar();
}

PP_Var DictionaryGet(PP_Var dict, PP_Var key)
{
    VarTable* v = Vars();
    // Without a table a lookup answers undefined, whereas the creating functions and
    // DictionaryGetKeys answer null.
    return v ? v->DictionaryGet(dict, key) : MakeUndefinedVar();
}

PP_Bool DictionarySet(PP_Var dict, PP_Var key, PP_Var value)
{
    VarTable* v = Vars();
    // && binds tighter than ?:, so a missing table gives PP_FALSE without a call.
    return v && v->DictionarySet(dict, key, value) ? PP_TRUE : PP_FALSE;
}

void DictionaryDelete(PP_Var dict, PP_Var key)
{
    if (VarTable* v = Vars()) {
        v->DictionaryDelete(dict, key);
    }
}

PP_Bool DictionaryHasKey(PP_Var dict, PP_Var key)
{
    VarTable* v = Vars();
    return v && v->DictionaryHasKey(dict, key) ? PP_TRUE : PP_FALSE;
}

PP_Var DictionaryGetKeys(PP_Var dict)
{
    VarTable* v = Vars();
    return v ? v->DictionaryKeys(dict) : MakeNullVar();
}

PP_Var ArrayCreate()
{
    VarTable* v = Vars();
    return v ? v->MakeArray() : MakeNullVar();
}

PP_Var ArrayGet(PP_Var array, uint32_t index)
{
    VarTable* v = Vars();
    return v ? v->ArrayGet(array, index) : MakeUndefinedVar();
}

PP_Bool ArraySet(PP_Var array, uint32_t index, PP_Var value)
{
    VarTable* v = Vars();
    return v && v->ArraySet(array, index, value) ? PP_TRUE : PP_FALSE;
}

uint32_t ArrayGetLength(PP_Var array)
{
    VarTable* v = Vars();
    return v ? v->ArrayLength(array) : 0;
}

PP_Bool ArraySetLength(PP_Var array, uint32_t length)
{
    VarTable* v = Vars();
    return v && v->ArraySetLength(array, length) ? PP_TRUE : PP_FALSE;
}

// The initialisers are positional and must follow the struct's field order; AddRef and Release
// have the same signature, so swapping them would still compile.
const PPB_Var_1_2 kVar = {AddRef, Release, VarFromUtf8, VarToUtf8};
const PPB_VarDictionary_1_0 kDictionary = {DictionaryCreate, DictionaryGet,    DictionarySet,
                                           DictionaryDelete, DictionaryHasKey, DictionaryGetKeys};
const PPB_VarArray_1_0 kArray = {ArrayCreate, ArrayGet, ArraySet, ArrayGetLength, ArraySetLength};

}  // namespace

// The tables are constants with static storage, so the pointers stay valid and the caller frees
// nothing.
const PPB_Var_1_2* VarInterface() { return &kVar; }
const PPB_VarDictionary_1_0* VarDictionaryInterface() { return &kDictionary; }
const PPB_VarArray_1_0* VarArrayInterface() { return &kArray; }
