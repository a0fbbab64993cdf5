#pragma once
// Where the audio samples of a frame begin.
//
// Live frames from a device may carry a 36-byte device header in front of the audio:
// AAC frames named "AAC" always do, G.711 frames do unless they are exactly 160 or 320
// bytes long. Recorded (playback) frames and "AAC1" frames carry none. A frame that is
// not longer than the header it must lose holds no audio and is refused, so the decoder
// never reads before or past the payload.
#include <cstdint>

constexpr int kLiveAudioHeaderSize = 36;

struct AudioPayload {
    const uint8_t* data;
    int length;
};

// isAac: the frame is AAC (by name or by its ADTS header). False when there is nothing
// to decode (null payload, non-positive length, or no bytes after the header).
bool LiveAudioPayload(const uint8_t* payload, int length, const char* codec, bool isAac, bool playback,
                      AudioPayload* out);
