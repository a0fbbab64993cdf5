/*
 * Each reader looks the value up by key and checks its type before converting it, so an absent or
 * mistyped argument becomes a default.
 */
#include "plugin/CommandArgs.h"

namespace CommandArgs {

int32_t Int(const pp::VarDictionary& message, const char* key)
{
    const pp::Var value = message.Get(pp::Var(key));
    return value.is_number() ? value.AsInt() : 0;
}

int32_t Byte(const pp::VarDictionary& message, const char* key)
{
    // Low bytes from 128 up turn negative: 200 (0xC8) comes back as -56.
    return LowByte(Int(message, key));
}

float Float(const pp::VarDictionary& message, const char* key)
{
    const pp::Var value = message.Get(pp::Var(key));
    return value.is_number() ? static_cast<float>(value.AsDouble()) : 0.0f;
}

std::string Text(const pp::VarDictionary& message, const char* key)
{
    const pp::Var value = message.Get(pp::Var(key));
    return value.is_string() ? value.AsString() : std::string();
}

}  // namespace CommandArgs
