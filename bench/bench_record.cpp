// Recording throughput: 1080p H.264 copied and G.711 encoded, into MOV (AAC) and AVI
// (MP3). Prints video frames written per second of wall time (the decode thread's
// cost of recording one stream), the start-up cost until the file exists, and the
// audio share.
#include "support/MediaFixtures.h"
#include "support/RecordFixtures.h"

#include "media/VXMedia.h"

#include <chrono>
#include <cstdio>

namespace {

using Clock = std::chrono::steady_clock;

double Seconds(Clock::time_point since) { return std::chrono::duration<double>(Clock::now() - since).count(); }

void Run(const char* label, const std::vector<EncodedFrame>& clip, const char* fileName, int audioType, int rounds)
{
    const std::vector<uint8_t> codes = G711Tone(528, audioType == 3);  // 66 ms of audio per frame
    TempDir dir;
    const std::string path = dir.File(fileName);
    double total = 0;
    double firstFrame = 0;
    size_t bytes = 0;
    int frames = 0;
    for (int r = 0; r < rounds; ++r) {
        VXMedia media;
        const auto start = Clock::now();
        if (media.StartRecord(path.c_str(), 0, 15, audioType, 0, nullptr) != 1) {
            printf("%s: StartRecord failed\n", label);
            return;
        }
        for (size_t i = 0; i < clip.size(); ++i) {
            media.WriteRecordFrame(clip[i].bytes.data(), static_cast<int>(clip[i].bytes.size()), clip[i].key ? 1 : 2,
                                   66, 0);
            if (audioType != 0)
                media.WriteRecordFrame(codes.data(), static_cast<int>(codes.size()), 0, 0, 0);
            if (i == 1)
                firstFrame += Seconds(start);  // the probe and check decode happen here
            bytes += clip[i].bytes.size();
            ++frames;
        }
        media.StopRecord();
        total += Seconds(start);
    }
    printf("%-28s %8.1f frames/s  %7.1f MB/s in  start-up %6.2f ms\n", label, frames / total, bytes / total / 1e6,
           1000.0 * firstFrame / rounds);
}

}  // namespace

int main()
{
    setvbuf(stdout, nullptr, _IOLBF, 0);
    const std::vector<EncodedFrame> clip = EncodeClip({AV_CODEC_ID_H264, 1920, 1080, 60});
    if (clip.size() != 60) {
        fprintf(stderr, "could not encode the 1080p clip\n");
        return 1;
    }
    Run("MOV H.264 copy, no audio", clip, "a.mov", 0, 5);
    Run("MOV H.264 copy + G.711->AAC", clip, "b.mov", 2, 5);
    Run("AVI H.264 copy + G.711->MP3", clip, "c.avi", 2, 5);
    return 0;
}
