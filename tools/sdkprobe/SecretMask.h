#pragma once
// Device replies are printed, and a reply may carry credentials (a settings reply can
// echo the request's verify token or a password). Before a reply is printed the string
// values of secret keys are masked.
#include <cstddef>
#include <string>

namespace sdkprobe {

// The text with every non-empty JSON string value of a key "password", "pwd", "Verify"
// or "token" (ASCII case ignored) replaced by "******". Other text is kept as it is;
// size bytes are read, a NUL among them included.
std::string maskSecrets(const char* data, size_t size);

}  // namespace sdkprobe
