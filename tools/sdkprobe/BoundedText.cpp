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

}  // namespace sdkprobe
