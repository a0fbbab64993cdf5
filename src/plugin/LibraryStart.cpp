// Once-only set-up when the host loads the library (the process-attach step of the
// library entry): the connection layer's event table and the decoder and connectors
// every connection uses.
#include "Network/connectors/DefaultConnectors.h"
#include "Network/connection/VXConnect.h"
#include "Network/connection/VXMediaConnectionMedia.h"
#include "Utils/minidump.h"

#include <cstdio>

// Before every other load-time step, so a crash in any of them is dumped too.
CrashHandler g_crashHandler __attribute__((init_priority(101)));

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
