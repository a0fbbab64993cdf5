#pragma once
// Reading a page command's arguments by type. A missing key, or a value of another
// type, reads as 0 or the empty text.
#include "pepper/cpp/var.h"

#include <cstdint>
#include <string>

namespace CommandArgs {

// A floating-point value is truncated toward zero; out-of-range values saturate.
int32_t Int(const pp::VarDictionary& message, const char* key);
// The integer's low 8 bits as a signed value (a "channel" of 300 arrives as 44).
int32_t Byte(const pp::VarDictionary& message, const char* key);
float Float(const pp::VarDictionary& message, const char* key);
std::string Text(const pp::VarDictionary& message, const char* key);

// The byte rule on its own.
inline int32_t LowByte(int32_t value)
{
    return static_cast<int8_t>(static_cast<uint8_t>(value & 0xFF));
}

// Which negative window arguments stand for the selected window: only -1 in some
// commands, any negative value in others.
enum class Selects { MinusOne, AnyNegative };

// The window a command acts on: its argument, or selected where the rule lets the
// argument stand for the selected window. The range check comes after (IsWallWindow).
inline int32_t WindowOrSelected(int32_t window, int32_t selected, Selects rule)
{
    const bool standsForSelected = rule == Selects::MinusOne ? window == -1 : window < 0;
    return standsForSelected ? selected : window;
}

}  // namespace CommandArgs
