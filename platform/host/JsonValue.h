#pragma once
// The host's JSON value, declared only. nlohmann/json.hpp alone takes seconds to compile
// (more under the sanitizers), and most files that include Browser.h never look inside
// a value; those that do include VarJson.h.
#include <nlohmann/json_fwd.hpp>

using Json = nlohmann::ordered_json;
