#pragma once
// The callback table that sdkprobe gives lynk_init: every event is printed on standard
// output, and the connect, login, first-frame and remote-setup events and the live
// byte total, and the first recorded frame, are noted in g_probeEvents. A stream that
// fails to open adds a line with the channel, the stream and the result's meaning.
// Called on the SDK's threads.
#include "lynk_client.h"

namespace sdkprobe {

// Fills slots 0, 1, 3, 4, 5, 6, 8, 12, 13, 14, 15 and 16; the others stay empty.
void fillCallbackTable(lynk_callback_t* table);

// Appends a live video frame to "./test.h264", which the first call creates (mode
// "w+") and which stays open for the life of the program; a call that cannot create it
// writes nothing and the next one tries again. Thread-safe.
void dump_video_frame(const char* data, unsigned long size);

}  // namespace sdkprobe
