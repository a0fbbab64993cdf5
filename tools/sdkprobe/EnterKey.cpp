/*
 * Blocks the main thread on standard input until a line end or the end of input; the prompt is
 * flushed because it must show before the read blocks.
 */
#include "EnterKey.h"

#include <cstdio>

#include <unistd.h>

namespace sdkprobe {

const char* const kEnterPrompt = "Press Enter to go on...\n";

bool waitForEnter()
{
    if (::isatty(STDIN_FILENO)) {
        std::fputs(kEnterPrompt, stdout);
        std::fflush(stdout);
    }
    for (;;) {
        const int c = std::getchar();
        if (c == EOF)
            return false;
        if (c == '\n')
            return true;
    }
}

}  // namespace sdkprobe
