#pragma once
// Texts from the command line into settings of a fixed size. `size` counts a
// terminating zero, as the settings' fixed buffers do, so a setting of size n holds at
// most n - 1 characters.
#include <cstddef>
#include <string>

namespace sdkprobe {

// True when text (null counts as empty) fits a setting of `size`; then *out is the text.
// False, with *out untouched, when it is too long.
bool fitsSetting(const char* text, size_t size, std::string* out);

}  // namespace sdkprobe
