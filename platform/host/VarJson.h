#pragma once
// Between JSON texts and vars. Page messages come in as JSON lines and become vars;
// vars the plug-in posts or logs go out as text.
//
// JSON to var: an object becomes a dictionary (keys in the line's order), an array an
// array, an integer that fits 32 bits PP_VARTYPE_INT32 and any other number a double,
// strings, booleans and null as they are. The var returned carries one reference.
//
// Var to text: a string var is its bytes as they stand; anything else is serialised as
// JSON (dictionaries in insertion order; undefined, null, non-finite numbers and types
// JSON cannot carry as null; bytes that are no UTF-8 as U+FFFD). A value that nests
// deeper than limits::kMaxJsonDepth or contains itself, and a string var the table does
// not hold, have no text: false.
#include "JsonValue.h"
#include "VarTable.h"

#include <nlohmann/json.hpp>

#include <string>

// Parses one JSON text, refusing nesting deeper than limits::kMaxJsonDepth. On failure
// false with a one-line reason.
bool ParseJsonText(const std::string& text, Json* out, std::string* error);

PP_Var JsonToVar(VarTable& vars, const Json& value);

bool VarToText(const VarTable& vars, const PP_Var& var, std::string* text);
