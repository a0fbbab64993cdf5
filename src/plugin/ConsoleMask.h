#pragma once
// The browser console keeps what it is given, and a device's data-channel reply may
// echo credentials (a settings reply that repeats the request's password or verify
// token). The console copy of such a text is masked; the event posted to the page is
// not: the page asked for the reply.
#include <string>

namespace ConsoleMask {

// text with the value of every JSON string member whose key is "password", "pwd",
// "verify" or "token" (ASCII case ignored) replaced by "******"; an empty value stays
// empty, and a value whose closing quote is missing is masked to the end. Everything
// else is kept byte for byte. Pure; any thread.
std::string MaskSecretValues(const std::string& text);

}  // namespace ConsoleMask
