// Once-only set-up when the host loads the library (the process-attach step of the
// library entry): the connection layer's event table, the global decode lock, and the
// decoder and connectors every connection uses.
#include "Network/DefaultConnectors.h"
#include "Network/VXConnect.h"
#include "Network/VXMediaConnectionMedia.h"

#include <cstdio>

namespace {

__attribute__((constructor)) void OnLibraryLoad()
{
    printf("DllMain 888888888\n");
    VXConnect::InitP2PEvents("");
    // Every connection decodes through the real media object and reaches its device
    // through the real connectors.
    InstallVXMediaConnectionMedia();
    InstallDefaultConnectors();
}

}  // namespace
