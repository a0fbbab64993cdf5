/*
 * Stores string, array and dictionary objects in a map by id and keeps their reference counts.
 * Public methods take the mutex once and then work through private helpers that expect it to be
 * held, because the mutex is not recursive. Storing a value in a container adds a reference, and
 * replacing or removing it gives one back, which may free a whole tree. Objects live behind
 * unique_ptr, so their addresses stay put when the map grows.
 */
#include "VarTable.h"

#include "Limits.h"

bool IsRefCountedVar(const PP_Var& var)
{
    return var.type == PP_VARTYPE_STRING || var.type == PP_VARTYPE_ARRAY || var.type == PP_VARTYPE_DICTIONARY;
}

namespace {

PP_Var MakeVar(PP_VarType type)
{
    // Value-initialised so that the value field is zero for types that carry none.
    PP_Var var{};
    var.type = type;
    return var;
}

}  // namespace

PP_Var MakeUndefinedVar() { return MakeVar(PP_VARTYPE_UNDEFINED); }
PP_Var MakeNullVar() { return MakeVar(PP_VARTYPE_NULL); }

PP_Var MakeBoolVar(bool value)
{
    PP_Var var = MakeVar(PP_VARTYPE_BOOL);
    var.value.as_bool = value ? PP_TRUE : PP_FALSE;
    return var;
}

PP_Var MakeIntVar(int32_t value)
{
    PP_Var var = MakeVar(PP_VARTYPE_INT32);
    var.value.as_int = value;
    return var;
}

PP_Var MakeDoubleVar(double value)
{
    PP_Var var = MakeVar(PP_VARTYPE_DOUBLE);
    var.value.as_double = value;
    return var;
}

// The initial count of 1 belongs to whoever receives the var; no further AddRef is needed to hand
// it out.
PP_Var VarTable::Insert(PP_VarType type, std::string text)
{
    auto object = std::make_unique<Object>();
    object->type = type;
    object->refs = 1;
    object->text = std::move(text);
    PP_Var var = MakeVar(type);
    var.value.as_id = nextId_++;
    objects_.emplace(var.value.as_id, std::move(object));
    return var;
}

PP_Var VarTable::MakeString(std::string_view bytes)
{
    std::lock_guard<std::mutex> lock(mutex_);
    return Insert(PP_VARTYPE_STRING, std::string(bytes));
}

PP_Var VarTable::MakeArray()
{
    std::lock_guard<std::mutex> lock(mutex_);
    return Insert(PP_VARTYPE_ARRAY, {});
}

PP_Var VarTable::MakeDictionary()
{
    std::lock_guard<std::mutex> lock(mutex_);
    return Insert(PP_VARTYPE_DICTIONARY, {});
}

// Both the var's tag and the stored object's type must agree, so a var whose tag was altered finds
// nothing instead of being read as another kind.
VarTable::Object* VarTable::Find(const PP_Var& var, PP_VarType type)
{
    if (var.type != type) {
        return nullptr;
    }
    const auto it = objects_.find(var.value.as_id);
    return it == objects_.end() || it->second->type != type ? nullptr : it->second.get();
}

const VarTable::Object* VarTable::Find(const PP_Var& var, PP_VarType type) const
{
    return const_cast<VarTable*>(this)->Find(var, type);
}

// Plain values and ids not in the table are ignored, so callers can pass any var without testing
// it first.
void VarTable::AddRefLocked(const PP_Var& var)
{
    if (Object* object = IsRefCountedVar(var) ? Find(var, var.type) : nullptr) {
        ++object->refs;
    }
}

void VarTable::ReleaseLocked(const PP_Var& var)
{
    // A worklist rather than recursion: a deeply nested value must not exhaust the stack.
    std::vector<PP_Var> work{var};
    while (!work.empty()) {
        const PP_Var next = work.back();
        work.pop_back();
        const auto it = IsRefCountedVar(next) ? objects_.find(next.value.as_id) : objects_.end();
        // The order of the tests matters: the count drops only once the id is known to be held
        // with the right type.
        if (it == objects_.end() || it->second->type != next.type || --it->second->refs > 0) {
            continue;
        }
        // The object is moved out before its map entry goes, because its children are still read
        // below. Each slot held one reference, so a string stored twice in an array is queued
        // twice.
        std::unique_ptr<Object> dead = std::move(it->second);
        objects_.erase(it);
        work.insert(work.end(), dead->elements.begin(), dead->elements.end());
        for (const auto& entry : dead->entries) {
            work.push_back(entry.second);
        }
    }
}

void VarTable::AddRef(const PP_Var& var)
{
    std::lock_guard<std::mutex> lock(mutex_);
    AddRefLocked(var);
}

void VarTable::Release(const PP_Var& var)
{
    std::lock_guard<std::mutex> lock(mutex_);
    ReleaseLocked(var);
}

// The pointer outlives the lock, which works because the text is never modified and the object
// does not move. The caller must hold a reference for as long as it uses the bytes.
const char* VarTable::StringBytes(const PP_Var& var, uint32_t* length) const
{
    std::lock_guard<std::mutex> lock(mutex_);
    const Object* object = Find(var, PP_VARTYPE_STRING);
    if (length) {
        *length = object ? static_cast<uint32_t>(object->text.size()) : 0;
    }
    return object ? object->text.data() : nullptr;
}

const std::string* VarTable::KeyText(const PP_Var& key) const
{
    const Object* object = Find(key, PP_VARTYPE_STRING);
    return object ? &object->text : nullptr;
}

// A linear search by name. The pointer returned leads into the dictionary's entries, so it may be
// used only under the same lock and before those entries change.
const PP_Var* VarTable::EntryValue(const PP_Var& dict, const PP_Var& key) const
{
    const Object* object = Find(dict, PP_VARTYPE_DICTIONARY);
    const std::string* name = KeyText(key);
    if (object && name) {
        for (const auto& entry : object->entries) {
            if (entry.first == *name) {
                return &entry.second;
            }
        }
    }
    return nullptr;
}

PP_Var VarTable::DictionaryGet(const PP_Var& dict, const PP_Var& key) const
{
    std::lock_guard<std::mutex> lock(mutex_);
    const PP_Var* value = EntryValue(dict, key);
    if (!value) {
        return MakeUndefinedVar();
    }
    // The reference is added under the same lock as the lookup; otherwise another thread could
    // delete the entry and free the value before the caller owned it.
    const_cast<VarTable*>(this)->AddRefLocked(*value);
    return *value;
}

bool VarTable::DictionarySet(const PP_Var& dict, const PP_Var& key, const PP_Var& value)
{
    // The key is copied because the lock must be dropped before the overload below takes it again,
    // and the key's var might be released in between.
    std::string name;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        const std::string* text = KeyText(key);
        if (!text) {
            return false;
        }
        name = *text;
    }
    return DictionarySet(dict, name, value);
}

bool VarTable::DictionarySet(const PP_Var& dict, std::string_view key, const PP_Var& value)
{
    std::lock_guard<std::mutex> lock(mutex_);
    Object* object = Find(dict, PP_VARTYPE_DICTIONARY);
    // A counted value must still be in the table, or the dictionary would store an id that names
    // nothing.
    if (!object || (IsRefCountedVar(value) && !Find(value, value.type))) {
        return false;
    }
    // Taken before the old value is released: storing the same var again with a count of 1 goes 1,
    // 2, 1, whereas the reverse order would free it. A replaced key keeps its position.
    AddRefLocked(value);
    for (auto& entry : object->entries) {
        if (entry.first == key) {
            const PP_Var old = entry.second;
            entry.second = value;
            ReleaseLocked(old);
            return true;
        }
    }
    object->entries.emplace_back(std::string(key), value);
    return true;
}

void VarTable::DictionaryDelete(const PP_Var& dict, const PP_Var& key)
{
    std::lock_guard<std::mutex> lock(mutex_);
    Object* object = Find(dict, PP_VARTYPE_DICTIONARY);
    const std::string* name = KeyText(key);
    if (!object || !name) {
        return;
    }
    for (auto it = object->entries.begin(); it != object->entries.end(); ++it) {
        if (it->first == *name) {
            // Copied out first, since erase destroys the entry. The loop must end here because
            // erase also invalidates the iterator.
            const PP_Var old = it->second;
            object->entries.erase(it);
            ReleaseLocked(old);
            return;
        }
    }
}

bool VarTable::DictionaryHasKey(const PP_Var& dict, const PP_Var& key) const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return EntryValue(dict, key) != nullptr;
}

// Returns a snapshot: later changes to the dictionary do not alter the array. Anything but a held
// dictionary gives a null var, not an empty array.
PP_Var VarTable::DictionaryKeys(const PP_Var& dict)
{
    std::lock_guard<std::mutex> lock(mutex_);
    const Object* object = Find(dict, PP_VARTYPE_DICTIONARY);
    if (!object) {
        return MakeNullVar();
    }
    std::vector<PP_Var> keys;
    for (const auto& entry : object->entries) {
        keys.push_back(Insert(PP_VARTYPE_STRING, entry.first));
    }
    PP_Var array = Insert(PP_VARTYPE_ARRAY, {});
    // The keys move in without AddRef, so the reference each got from Insert becomes the array's.
    // Releasing the array therefore frees them too, unless someone else holds one.
    objects_[array.value.as_id]->elements = std::move(keys);
    return array;
}

PP_Var VarTable::ArrayGet(const PP_Var& array, uint32_t index) const
{
    std::lock_guard<std::mutex> lock(mutex_);
    const Object* object = Find(array, PP_VARTYPE_ARRAY);
    if (!object || index >= object->elements.size()) {
        return MakeUndefinedVar();
    }
    const_cast<VarTable*>(this)->AddRefLocked(object->elements[index]);
    return object->elements[index];
}

bool VarTable::ArraySet(const PP_Var& array, uint32_t index, const PP_Var& value)
{
    std::lock_guard<std::mutex> lock(mutex_);
    Object* object = Find(array, PP_VARTYPE_ARRAY);
    // Widened to 64 bits before adding, so index 4294967295 gives a length of 4294967296 instead
    // of wrapping to 0. All checks come before the array is touched.
    if (!object || !limits::IsValidArrayLength(uint64_t{index} + 1) ||
        (IsRefCountedVar(value) && !Find(value, value.type))) {
        return false;
    }
    // Setting index 3 in an array of length 1 makes the length 4, with 1 and 2 left undefined.
    if (index >= object->elements.size()) {
        object->elements.resize(index + 1, MakeUndefinedVar());
    }
    // As in DictionarySet, the new reference precedes the release of the old one. In a slot just
    // grown, old is undefined and its release does nothing.
    AddRefLocked(value);
    const PP_Var old = object->elements[index];
    object->elements[index] = value;
    ReleaseLocked(old);
    return true;
}

uint32_t VarTable::ArrayLength(const PP_Var& array) const
{
    std::lock_guard<std::mutex> lock(mutex_);
    const Object* object = Find(array, PP_VARTYPE_ARRAY);
    return object ? static_cast<uint32_t>(object->elements.size()) : 0;
}

bool VarTable::ArraySetLength(const PP_Var& array, uint32_t length)
{
    std::lock_guard<std::mutex> lock(mutex_);
    Object* object = Find(array, PP_VARTYPE_ARRAY);
    if (!object || !limits::IsValidArrayLength(length)) {
        return false;
    }
    // The tail is saved before resize discards it: going from 5 to 2 releases elements 2, 3 and 4.
    // When growing, nothing is dropped and the new slots are undefined.
    std::vector<PP_Var> dropped;
    if (object->elements.size() > length) {
        dropped.assign(object->elements.begin() + length, object->elements.end());
    }
    object->elements.resize(length, MakeUndefinedVar());
    for (const PP_Var& old : dropped) {
        ReleaseLocked(old);
    }
    return true;
}

// visit must not call the table's locking methods, and must not keep lookup or the object pointers
// it gives after returning, as they rely on the lock.
void VarTable::Read(const std::function<void(const Lookup&)>& visit) const
{
    std::lock_guard<std::mutex> lock(mutex_);
    visit([this](const PP_Var& var) { return IsRefCountedVar(var) ? Find(var, var.type) : nullptr; });
}

// Counts objects, not references: an array holding the same string twice adds 2 to the total.
size_t VarTable::LiveObjects() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return objects_.size();
}
