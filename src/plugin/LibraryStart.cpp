// Once-only set-up when the host loads the library (the process-attach step of the
// library entry).
#include <cstdio>

namespace {

__attribute__((constructor)) void OnLibraryLoad()
{
    printf("DllMain 888888888\n");
}

}  // namespace
