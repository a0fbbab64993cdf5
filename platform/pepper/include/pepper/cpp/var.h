#pragma once
// Vars of the binding: a pp::Var owns one reference to its host object (strings,
// arrays, dictionaries) and gives it back when it goes. Safe on any thread: the host's
// var calls are.
#include "pepper/c/pp_types.h"

#include <string>

namespace pp {

class Var {
public:
    struct PassRef {};      // adopt a reference the caller already owns
    struct DontManage {};   // borrow: no reference is taken or released

    Var();                  // undefined
    Var(bool value);
    Var(int32_t value);
    Var(double value);
    Var(const char* utf8);
    Var(const std::string& utf8);
    Var(PassRef, const PP_Var& var);
    Var(DontManage, const PP_Var& var);
    explicit Var(const PP_Var& var);  // takes a new reference
    Var(const Var& other);
    Var& operator=(const Var& other);
    virtual ~Var();

    bool is_undefined() const { return var_.type == PP_VARTYPE_UNDEFINED; }
    bool is_null() const { return var_.type == PP_VARTYPE_NULL; }
    bool is_bool() const { return var_.type == PP_VARTYPE_BOOL; }
    bool is_int() const { return var_.type == PP_VARTYPE_INT32; }
    bool is_double() const { return var_.type == PP_VARTYPE_DOUBLE; }
    bool is_number() const { return is_int() || is_double(); }
    bool is_string() const { return var_.type == PP_VARTYPE_STRING; }
    bool is_array() const { return var_.type == PP_VARTYPE_ARRAY; }
    bool is_dictionary() const { return var_.type == PP_VARTYPE_DICTIONARY; }

    // Conversions: a number converts to the other number type (a double truncates toward
    // zero); any other type gives 0, false or the empty text.
    bool AsBool() const;
    int32_t AsInt() const;
    double AsDouble() const;
    std::string AsString() const;
    std::string DebugString() const;

    const PP_Var& pp_var() const { return var_; }
    // Hands the reference to the caller; this var becomes undefined.
    PP_Var Detach();

protected:
    PP_Var var_;
    bool managed_ = true;
};

class VarArray : public Var {
public:
    VarArray();
    explicit VarArray(const Var& var);  // undefined-backed empty array when var is no array
    Var Get(uint32_t index) const;
    bool Set(uint32_t index, const Var& value);
    uint32_t GetLength() const;
    bool SetLength(uint32_t length);
};

class VarDictionary : public Var {
public:
    VarDictionary();
    explicit VarDictionary(const Var& var);  // reads as empty when var is no dictionary
    Var Get(const Var& key) const;           // undefined when absent
    bool Set(const Var& key, const Var& value);
    void Delete(const Var& key);
    bool HasKey(const Var& key) const;
    VarArray GetKeys() const;
};

}  // namespace pp
