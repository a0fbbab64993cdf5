/*
 * Chooses whether a frame's samples begin at its start or behind the device header, and returns a
 * pointer into the payload without copying.
 */
#include "Network/wire/LiveAudioPayload.h"

#include <strings.h>

bool LiveAudioPayload(const uint8_t* payload, int length, const char* codec, bool isAac, bool playback,
                      AudioPayload* out)
{
    if (!payload || length <= 0) {
        return false;
    }
    bool header = false;
    if (!playback) {
        if (isAac) {
            header = codec && strcasecmp(codec, "AAC") == 0;
        } else {
            // A frame of 356 bytes loses 36 and gives 320.
            header = length != 160 && length != 320;
        }
    }
    const int skip = header ? kLiveAudioHeaderSize : 0;
    if (length <= skip) {
        return false;
    }
    out->data = payload + skip;
    out->length = length - skip;
    return true;
}
