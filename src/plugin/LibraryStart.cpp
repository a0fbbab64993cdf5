// Once-only set-up when the host loads the library (the process-attach step of the
// library entry): the connection layer's event table and the global decode lock.
#include "Network/VXConnect.h"

#include <cstdio>

namespace {

__attribute__((constructor)) void OnLibraryLoad()
{
    printf("DllMain 888888888\n");
    VXConnect::InitP2PEvents("");
}

}  // namespace
