/*
 * Wraps the host's PP_Var values in C++ objects that keep their reference counts balanced. Plain
 * values live inside the PP_Var, while strings, arrays and dictionaries are host objects reached
 * through the tables in interfaces.h. The constructor chosen decides whether a reference is added,
 * taken over or left to someone else, and managed_ records whether the destructor gives one back.
 * Reads of the wrong type, or without a host table, yield a default value.
 */
#include "pepper/cpp/var.h"

#include "interfaces.h"

#include <cmath>
#include <cstdio>

namespace pp {

namespace {

bool IsRefCounted(const PP_Var& var)
{
    // Relies on the order of PP_VarType: undefined, null, bool, int and double are 0 to 4, and
    // string (5) onwards name host objects.
    return var.type >= PP_VARTYPE_STRING;
}

void AddRef(const PP_Var& var)
{
    if (IsRefCounted(var)) {
        if (auto* iface = internal::VarInterface()) {
            iface->AddRef(var);
        }
    }
}

void Release(const PP_Var& var)
{
    if (IsRefCounted(var)) {
        if (auto* iface = internal::VarInterface()) {
            iface->Release(var);
        }
    }
}

PP_Var MakeString(const char* data, size_t length)
{
    if (auto* iface = internal::VarInterface()) {
        return iface->VarFromUtf8(data, static_cast<uint32_t>(length));
    }
    PP_Var undefined{};
    undefined.type = PP_VARTYPE_UNDEFINED;
    return undefined;
}

PP_Var Undefined()
{
    PP_Var var{};
    var.type = PP_VARTYPE_UNDEFINED;
    return var;
}

}  // namespace

Var::Var() : var_(Undefined()) {}

Var::Var(bool value) : var_(Undefined())
{
    var_.type = PP_VARTYPE_BOOL;
    var_.value.as_bool = value ? PP_TRUE : PP_FALSE;
}

Var::Var(int32_t value) : var_(Undefined())
{
    var_.type = PP_VARTYPE_INT32;
    var_.value.as_int = value;
}

Var::Var(double value) : var_(Undefined())
{
    var_.type = PP_VARTYPE_DOUBLE;
    var_.value.as_double = value;
}

// A null pointer is passed on as zero bytes, so it makes a string var and not an undefined one.
Var::Var(const char* utf8) : var_(MakeString(utf8 ? utf8 : "", utf8 ? std::char_traits<char>::length(utf8) : 0)) {}

Var::Var(const std::string& utf8) : var_(MakeString(utf8.data(), utf8.size())) {}

// Takes over a reference the caller already owns, as with a var returned by a host call; adding
// another here would leak it.
Var::Var(PassRef, const PP_Var& var) : var_(var) {}

// Borrows the var: no reference is added and none is released, so the owner must keep it alive.
Var::Var(DontManage, const PP_Var& var) : var_(var), managed_(false) {}

Var::Var(const PP_Var& var) : var_(var)
{
    AddRef(var_);
}

Var::Var(const Var& other) : var_(other.var_)
{
    AddRef(var_);
}

Var& Var::operator=(const Var& other)
{
    if (this != &other) {
        // The new reference is taken before the old one is dropped. If other merely borrows the
        // object this var holds, releasing first could destroy it.
        AddRef(other.var_);
        if (managed_) {
            Release(var_);
        }
        var_ = other.var_;
        // Assignment always ends with an owned reference, even if this var or the other was
        // borrowing.
        managed_ = true;
    }
    return *this;
}

Var::~Var()
{
    if (managed_) {
        Release(var_);
    }
}

// Hands the caller one reference to release. A borrowed var has none to give, so one is added
// first. This var becomes undefined, so its destructor has nothing to release.
PP_Var Var::Detach()
{
    PP_Var out = var_;
    if (!managed_) {
        AddRef(out);
    }
    var_ = Undefined();
    managed_ = true;
    return out;
}

bool Var::AsBool() const
{
    return is_bool() && var_.value.as_bool == PP_TRUE;
}

int32_t Var::AsInt() const
{
    if (is_int()) {
        return var_.value.as_int;
    }
    if (is_double()) {
        const double d = var_.value.as_double;
        if (!std::isfinite(d)) {
            return 0;
        }
        // Clamps first, because converting an out-of-range double to int32_t is undefined
        // behaviour. 3e9 gives INT32_MAX and -2.7 gives -2, while NaN and both infinities have
        // already returned 0.
        if (d >= 2147483647.0) {
            return INT32_MAX;
        }
        if (d <= -2147483648.0) {
            return INT32_MIN;
        }
        return static_cast<int32_t>(d);  // truncates toward zero
    }
    return 0;
}

double Var::AsDouble() const
{
    if (is_double()) {
        return var_.value.as_double;
    }
    if (is_int()) {
        return var_.value.as_int;
    }
    return 0.0;
}

std::string Var::AsString() const
{
    if (!is_string()) {
        return std::string();
    }
    auto* iface = internal::VarInterface();
    if (!iface) {
        return std::string();
    }
    uint32_t length = 0;
    const char* data = iface->VarToUtf8(var_, &length);
    // The host's bytes are not NUL-terminated, so the length is needed to copy them.
    return data ? std::string(data, length) : std::string();
}

std::string Var::DebugString() const
{
    char buffer[64];
    switch (var_.type) {
    case PP_VARTYPE_UNDEFINED: return "Var(UNDEFINED)";
    case PP_VARTYPE_NULL: return "Var(NULL)";
    case PP_VARTYPE_BOOL: return AsBool() ? "Var(true)" : "Var(false)";
    case PP_VARTYPE_INT32: std::snprintf(buffer, sizeof buffer, "Var(%d)", AsInt()); return buffer;
    // A very large double prints more digits than the buffer holds; snprintf then cuts the text
    // short.
    case PP_VARTYPE_DOUBLE: std::snprintf(buffer, sizeof buffer, "Var(%f)", AsDouble()); return buffer;
    case PP_VARTYPE_STRING: return "Var<'" + AsString() + "'>";
    case PP_VARTYPE_ARRAY: return "Var(ARRAY)";
    case PP_VARTYPE_DICTIONARY: return "Var(DICTIONARY)";
    default: return "Var(OBJECT)";
    }
}

VarArray::VarArray()
{
    if (auto* iface = internal::ArrayInterface()) {
        var_ = iface->Create();
    }
}

// The type is not checked here. A var that is no array is still wrapped, and the methods then act
// as on an empty array or return false.
VarArray::VarArray(const Var& var) : Var(var) {}

Var VarArray::Get(uint32_t index) const
{
    auto* iface = internal::ArrayInterface();
    // The host returns the element with a reference for the caller, and PassRef takes it over.
    return is_array() && iface ? Var(PassRef(), iface->Get(var_, index)) : Var();
}

bool VarArray::Set(uint32_t index, const Var& value)
{
    auto* iface = internal::ArrayInterface();
    return is_array() && iface && iface->Set(var_, index, value.pp_var()) == PP_TRUE;
}

uint32_t VarArray::GetLength() const
{
    auto* iface = internal::ArrayInterface();
    return is_array() && iface ? iface->GetLength(var_) : 0;
}

bool VarArray::SetLength(uint32_t length)
{
    auto* iface = internal::ArrayInterface();
    return is_array() && iface && iface->SetLength(var_, length) == PP_TRUE;
}

VarDictionary::VarDictionary()
{
    if (auto* iface = internal::DictionaryInterface()) {
        var_ = iface->Create();
    }
}

VarDictionary::VarDictionary(const Var& var) : Var(var) {}

Var VarDictionary::Get(const Var& key) const
{
    auto* iface = internal::DictionaryInterface();
    return is_dictionary() && iface ? Var(PassRef(), iface->Get(var_, key.pp_var())) : Var();
}

bool VarDictionary::Set(const Var& key, const Var& value)
{
    auto* iface = internal::DictionaryInterface();
    return is_dictionary() && iface && iface->Set(var_, key.pp_var(), value.pp_var()) == PP_TRUE;
}

void VarDictionary::Delete(const Var& key)
{
    if (auto* iface = internal::DictionaryInterface(); iface && is_dictionary()) {
        iface->Delete(var_, key.pp_var());
    }
}

bool VarDictionary::HasKey(const Var& key) const
{
    auto* iface = internal::DictionaryInterface();
    return is_dictionary() && iface && iface->HasKey(var_, key.pp_var()) == PP_TRUE;
}

VarArray VarDictionary::GetKeys() const
{
    auto* iface = internal::DictionaryInterface();
    if (!is_dictionary() || !iface) {
        // Wraps an undefined var, since the default VarArray constructor would create a new host
        // array. Its GetLength is 0.
        return VarArray(Var());
    }
    // The temporary takes over the returned reference, the VarArray adds its own, and the
    // temporary then releases the first, leaving one.
    return VarArray(Var(PassRef(), iface->GetKeys(var_)));
}

}  // namespace pp
