#include "EnterKey.h"

#include <cstdio>

namespace sdkprobe {

bool waitForEnter()
{
    for (;;) {
        const int c = std::getchar();
        if (c == EOF)
            return false;
        if (c == '\n')
            return true;
    }
}

}  // namespace sdkprobe
