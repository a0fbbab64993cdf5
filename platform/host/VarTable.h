#pragma once
// The host's var objects: reference-counted strings, arrays and dictionaries named by
// 64-bit ids (1, 2, ...; never 0, never reused). Every call is safe from any thread:
// the table and all objects are guarded by one mutex.
//
// Ownership follows the interface: a var returned by Make*, Get or Keys carries one
// reference for the caller; containers hold one reference to each element. Calls with a
// var the table does not hold (an id already released, or of the wrong type) fail
// (false / undefined / 0 / null) and change nothing. Undefined, null, bools and numbers
// are plain values and need no reference.
#include "pepper/c/pp_types.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

bool IsRefCountedVar(const PP_Var& var);
PP_Var MakeUndefinedVar();
PP_Var MakeNullVar();
PP_Var MakeBoolVar(bool value);
PP_Var MakeIntVar(int32_t value);
PP_Var MakeDoubleVar(double value);

class VarTable {
public:
    struct Object {
        PP_VarType type;
        int64_t refs;
        std::string text;                                      // string
        std::vector<PP_Var> elements;                          // array
        std::vector<std::pair<std::string, PP_Var>> entries;  // dictionary, insertion order
    };

    PP_Var MakeString(std::string_view bytes);
    PP_Var MakeArray();
    PP_Var MakeDictionary();

    void AddRef(const PP_Var& var);
    void Release(const PP_Var& var);

    // The bytes of a string var, valid while the var lives (strings never change);
    // null and *length 0 for anything else.
    const char* StringBytes(const PP_Var& var, uint32_t* length) const;

    PP_Var DictionaryGet(const PP_Var& dict, const PP_Var& key) const;
    bool DictionarySet(const PP_Var& dict, const PP_Var& key, const PP_Var& value);
    bool DictionarySet(const PP_Var& dict, std::string_view key, const PP_Var& value);
    void DictionaryDelete(const PP_Var& dict, const PP_Var& key);
    bool DictionaryHasKey(const PP_Var& dict, const PP_Var& key) const;
    PP_Var DictionaryKeys(const PP_Var& dict);

    PP_Var ArrayGet(const PP_Var& array, uint32_t index) const;
    // Setting at or past the end grows the array (undefined in between).
    bool ArraySet(const PP_Var& array, uint32_t index, const PP_Var& value);
    uint32_t ArrayLength(const PP_Var& array) const;
    bool ArraySetLength(const PP_Var& array, uint32_t length);

    // Runs visit with the table locked; lookup gives the object of a var (or null).
    // For readers that need a consistent view of a whole tree (serialisation).
    using Lookup = std::function<const Object*(const PP_Var&)>;
    void Read(const std::function<void(const Lookup&)>& visit) const;

    size_t LiveObjects() const;

private:
    PP_Var Insert(PP_VarType type, std::string text);  // lock held
    Object* Find(const PP_Var& var, PP_VarType type);   // lock held
    const Object* Find(const PP_Var& var, PP_VarType type) const;
    void AddRefLocked(const PP_Var& var);
    void ReleaseLocked(const PP_Var& var);
    const std::string* KeyText(const PP_Var& key) const;  // lock held
    const PP_Var* EntryValue(const PP_Var& dict, const PP_Var& key) const;  // lock held

    mutable std::mutex mutex_;
    std::unordered_map<int64_t, std::unique_ptr<Object>> objects_;  // guarded by mutex_
    int64_t nextId_ = 1;                                             // guarded by mutex_
};
