#include "BoundedText.h"

#include <cstring>

namespace sdkprobe {

bool fitsSetting(const char* text, size_t size, std::string* out)
{
    const char* t = text ? text : "";
    // strnlen: an over-long argument is never scanned beyond what decides the answer.
    if (size == 0 || strnlen(t, size) >= size)
        return false;
    *out = t;
    return true;
}

std::string cutToSetting(const char* text, size_t size)
{
    if (!text || size == 0)
        return std::string();
    return std::string(text, strnlen(text, size - 1));
}

}  // namespace sdkprobe
