/*
 * Carries values across the boundary between JSON text and the var table, in both directions.
 * Inbound, a text is parsed under a nesting guard and the resulting tree is then rebuilt as vars,
 * children handed to their container as they are made. Outbound, a string var is copied directly,
 * while other values are first turned into a JSON tree under the table's lock and serialised once
 * it is released.
 */
#include "VarJson.h"

#include "Limits.h"

#include <algorithm>
#include <cmath>
#include <limits>

bool ParseJsonText(const std::string& text, Json* out, std::string* error)
{
    bool tooDeep = false;
    // The parser reports the outermost container at depth 0, so with a limit of 3, [[[1]]] would
    // pass and [[[[1]]]] would not.
    const Json::parser_callback_t depthGuard = [&tooDeep](int depth, Json::parse_event_t event, Json&) {
        if (event == Json::parse_event_t::object_start || event == Json::parse_event_t::array_start) {
            if (depth >= limits::kMaxJsonDepth) {
                tooDeep = true;
            }
        }
        return !tooDeep;
    };
    Json parsed = Json::parse(text, depthGuard, false);
    // Tested before is_discarded(), since a refused container can also leave a discarded result
    // and the reason should name the nesting.
    if (tooDeep) {
        *error = "nested deeper than " + std::to_string(limits::kMaxJsonDepth) + " levels";
        return false;
    }
    if (parsed.is_discarded()) {
        *error = "not valid JSON";
        return false;
    }
    *out = std::move(parsed);
    return true;
}

PP_Var JsonToVar(VarTable& vars, const Json& value)
{
    switch (value.type()) {
    case Json::value_t::object: {
        const PP_Var dict = vars.MakeDictionary();
        for (const auto& item : value.items()) {
            const PP_Var element = JsonToVar(vars, item.value());
            vars.DictionarySet(dict, item.key(), element);
            // The element arrives with one reference and the dictionary adds its own; releasing
            // ours leaves the container as sole owner.
            vars.Release(element);
        }
        return dict;
    }
    case Json::value_t::array: {
        const PP_Var array = vars.MakeArray();
        uint32_t index = 0;
        for (const auto& item : value) {
            const PP_Var element = JsonToVar(vars, item);
            vars.ArraySet(array, index++, element);
            vars.Release(element);
        }
        return array;
    }
    case Json::value_t::string:
        return vars.MakeString(value.get_ref<const std::string&>());
    case Json::value_t::boolean:
        return MakeBoolVar(value.get<bool>());
    // The parser stores negative integers under this type and the others as unsigned, so both
    // cases need the 32-bit test: 2147483647 stays an int, 2147483648 becomes a double.
    case Json::value_t::number_integer: {
        const int64_t n = value.get<int64_t>();
        if (n >= std::numeric_limits<int32_t>::min() && n <= std::numeric_limits<int32_t>::max()) {
            return MakeIntVar(static_cast<int32_t>(n));
        }
        return MakeDoubleVar(static_cast<double>(n));
    }
    case Json::value_t::number_unsigned: {
        const uint64_t n = value.get<uint64_t>();
        if (n <= static_cast<uint64_t>(std::numeric_limits<int32_t>::max())) {
            return MakeIntVar(static_cast<int32_t>(n));
        }
        return MakeDoubleVar(static_cast<double>(n));
    }
    case Json::value_t::number_float:
        return MakeDoubleVar(value.get<double>());
    default:
        return MakeNullVar();
    }
}

namespace {

// path: the containers from the root to var, to find values that contain themselves.
bool ToJson(const VarTable::Lookup& lookup, const PP_Var& var, std::vector<int64_t>& path, Json* out)
{
    switch (var.type) {
    case PP_VARTYPE_BOOL:
        *out = var.value.as_bool == PP_TRUE;
        return true;
    case PP_VARTYPE_INT32:
        *out = var.value.as_int;
        return true;
    case PP_VARTYPE_DOUBLE:
        *out = std::isfinite(var.value.as_double) ? Json(var.value.as_double) : Json(nullptr);
        return true;
    case PP_VARTYPE_STRING:
    case PP_VARTYPE_ARRAY:
    case PP_VARTYPE_DICTIONARY:
        break;
    default:
        *out = nullptr;
        return true;
    }
    const VarTable::Object* object = lookup(var);
    if (!object) {
        *out = nullptr;
        return true;
    }
    if (var.type == PP_VARTYPE_STRING) {
        *out = object->text;
        return true;
    }
    // Only ancestors are on the path, so an array listed twice side by side is written twice,
    // while one found inside itself is refused.
    if (static_cast<int>(path.size()) >= limits::kMaxJsonDepth ||
        std::find(path.begin(), path.end(), var.value.as_id) != path.end()) {
        return false;
    }
    path.push_back(var.value.as_id);
    Json result = var.type == PP_VARTYPE_ARRAY ? Json::array() : Json::object();
    bool ok = true;
    for (const PP_Var& element : object->elements) {
        Json item;
        // After the first failure nothing more is converted; the loops just run out and the caller
        // discards the result.
        ok = ok && ToJson(lookup, element, path, &item);
        result.push_back(std::move(item));
    }
    // An array has no entries and a dictionary no elements, so just one of the two loops does any
    // work.
    for (const auto& entry : object->entries) {
        Json item;
        ok = ok && ToJson(lookup, entry.second, path, &item);
        result[entry.first] = std::move(item);
    }
    path.pop_back();
    *out = std::move(result);
    return ok;
}

}  // namespace

bool VarToText(const VarTable& vars, const PP_Var& var, std::string* text)
{
    if (var.type == PP_VARTYPE_STRING) {
        uint32_t length = 0;
        const char* bytes = vars.StringBytes(var, &length);
        if (!bytes) {
            return false;
        }
        text->assign(bytes, length);
        return true;
    }
    Json value;
    bool ok = false;
    // The lock is held throughout the walk, so ToJson must reach objects through lookup; a locking
    // VarTable method called here would deadlock.
    vars.Read([&](const VarTable::Lookup& lookup) {
        std::vector<int64_t> path;
        ok = ToJson(lookup, var, path, &value);
    });
    // The replace handler matters because dump() would otherwise throw on bytes that are not
    // UTF-8. On failure *text is left as it was.
    if (ok) {
        *text = value.dump(-1, ' ', false, Json::error_handler_t::replace);
    }
    return ok;
}
