// Audio of the decode pass: G.711 by table, AAC through the decoder, both to 16-bit
// mono PCM at 8000 Hz for the owner.
#include "Network/connection/VXConnect.h"

#include "Network/connection/ConnectionMedia.h"
#include "Network/wire/LiveAudioPayload.h"
#include "media/G711.h"

#include <cstring>
#include <strings.h>

namespace {
constexpr int kMaxG711Payload = 4000;  // 8000 bytes of PCM: what the PCM buffer holds
constexpr int kPcmRate = 8000;
}  // namespace

void VXConnect::DecodeAudioFrame(const uint8_t* payload, int length, const char* codec, bool aac, int mode)
{
    const bool playback = mode == CONNECT_MODE_PLAYBACK;
    AudioPayload audio{};
    if (!LiveAudioPayload(payload, length, codec, aac, playback, &audio)) {
        return;  // nothing behind the device header
    }
    auto slot = mCallback ? mCallback->OnAudioFrame : nullptr;
    if (!aac) {
        if (audio.length > kMaxG711Payload || !mPcmBuffer) {
            return;
        }
        int16_t samples[kMaxG711Payload];
        if (codec && strcasecmp(codec, "G711A") == 0) {
            G711_DecodeAlaw(samples, audio.data, audio.length);
        } else {
            G711_DecodeUlaw(samples, audio.data, audio.length);
        }
        std::memcpy(mPcmBuffer, samples, size_t(audio.length) * sizeof(int16_t));
        if (slot) {
            slot(this, mPcmBuffer, audio.length * int(sizeof(int16_t)), OwnerUser());
        }
        return;
    }
    if (!mDecoder) {
        return;
    }
    std::vector<uint8_t>& pcm = mDecodeState.aacPcm;
    mDecoder->InitAudioDecoder(AV_CODEC_ID_AAC, kPcmRate, 1, 16, playback ? length : kAacPcmBufferSize);
    int decoded = 0;
    // The owner gets what was decoded, in playback as in live mode.
    if (mDecoder->DecodeAudio(audio.data, audio.length, pcm.data(), int(pcm.size()), &decoded) == 0 && decoded > 0 &&
        slot) {
        slot(this, pcm.data(), decoded, OwnerUser());
    }
}
