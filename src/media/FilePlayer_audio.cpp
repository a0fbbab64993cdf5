#include "media/FilePlayer.h"

#include "media/G711.h"
#include "media/VX_OpenAL.h"

#include <chrono>
#include <thread>

extern "C" {
#include <libavcodec/packet.h>
}

namespace {
constexpr int kAudioPollMs = 41;
constexpr int kRecordAudioRate = 8000;
}  // namespace

void FilePlayer::DoAudioThread()
{
    VX_OpenAL* output = VX_OpenAL::GetInstance(this, kOpenalMono16);
    output->Acquire();
    AvPacketPtr packet(av_packet_alloc());
    QueuedHead queued;
    int16_t pcm[kFilePlayerAudioChunk];  // 10240 bytes
    uint32_t playedSerial = mSeekSerial.load();
    bool stopped = false;
    while (packet && !mStop.load()) {
        if (mPause.load()) {
            if (!stopped)
                output->Stop();
            stopped = true;
            std::this_thread::sleep_for(std::chrono::milliseconds(kAudioPollMs));
            continue;
        }
        stopped = false;
        output->Play();
        if (mAudioQueue.Get(packet.get(), &queued, 0) != 1) {
            std::this_thread::sleep_for(std::chrono::milliseconds(kAudioPollMs));
            continue;
        }
        const uint32_t serial = mSeekSerial.load();
        if (queued.serial != serial)
            continue;
        if (serial != playedSerial) {
            // What was queued before the seek must not play after it.
            output->Clear();
            playedSerial = serial;
        }
        // Payloads beyond one buffer's worth are played in buffer-sized pieces.
        for (int done = 0; done < packet->size; done += kFilePlayerAudioChunk) {
            const int count = packet->size - done < kFilePlayerAudioChunk ? packet->size - done : kFilePlayerAudioChunk;
            if (queued.head.codecType == kRecordCodecAlaw)
                G711_DecodeAlaw(pcm, packet->data + done, count);
            else
                G711_DecodeUlaw(pcm, packet->data + done, count);
            output->openAudio(pcm, 2 * count, kRecordAudioRate);
            mPcmBytes.fetch_add(2 * count);
        }
    }
    // Clear and Release, not Close: the output is shared with the live views, which
    // must keep their sound after a file player ends.
    output->Clear();
    output->Release();
    mAudioQueue.Flush();
    printf("DoAudioThread  2\n");
    mAudioDone = true;
    SignalStatus();
}
