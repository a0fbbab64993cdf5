// A media object used as the system uses it: the decode thread decodes while the
// render side takes pictures and the library threads set the circle.
#include "support/MediaFixtures.h"

#include "media/VXMedia.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

TEST(MediaThreads, PicturesAndCircleWhileDecoding)
{
    const auto clip = EncodeClip({AV_CODEC_ID_H264, 176, 144, 8});
    ASSERT_EQ(clip.size(), 8u);
    const auto reference = ReferenceDecode(AV_CODEC_ID_H264, clip);
    ASSERT_EQ(reference.size(), 8u);

    VXMedia media;
    std::atomic<bool> done{false};
    std::atomic<int> unknownPictures{0};
    std::atomic<int> takes{0};
    std::thread render([&] {
        while (!done.load()) {
            const VXPicture p = media.AcquirePicture();
            if (!p)
                continue;
            // Every picture a reader sees is one whole decoded picture.
            bool known = false;
            for (const RgbaPicture& r : reference)
                known = known || std::equal(r.pixels.begin(), r.pixels.end(), p.data.get());
            unknownPictures += !known;
            ++takes;
            float x, y, r;
            media.GetCircleParameter(&x, &y, &r);
            (void)media.GetVideoWidth();
        }
    });
    std::thread library([&] {
        for (int i = 1; !done.load(); ++i) {
            media.UpdateCircleParameter(i % 50, 88, 72);
            media.SetCircleParameter(1, 88, 72, static_cast<float>(i % 50), i & 1);
        }
    });
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    for (int round = 0; (round < 5 || takes.load() < 20) && std::chrono::steady_clock::now() < deadline; ++round) {
        for (const EncodedFrame& f : clip) {
            if (f.key)
                OpenWith(media, AV_CODEC_ID_H264, f);
            ASSERT_EQ(Decode(media, f), 0);
        }
        media.MarkVideoDecoderInactive();  // the task thread closing the channel
    }
    done.store(true);
    render.join();
    library.join();
    EXPECT_GE(takes.load(), 20);
    EXPECT_EQ(unknownPictures.load(), 0);
}

// Connections decode side by side, each on its own thread with its own decoder and
// converter, while another thread writes snapshots of their pictures: every picture is
// the one plain FFmpeg gives for that frame (and the TSan run sees no race).
TEST(MediaThreads, ConnectionsDecodeSideBySide)
{
    const auto clip = EncodeClip({AV_CODEC_ID_H264, 176, 144, 6});
    ASSERT_EQ(clip.size(), 6u);
    const auto reference = ReferenceDecode(AV_CODEC_ID_H264, clip);
    ASSERT_EQ(reference.size(), 6u);
    TempDir dir;

    constexpr int kConnections = 4;
    std::vector<std::unique_ptr<VXMedia>> media;
    for (int i = 0; i < kConnections; ++i) media.emplace_back(new VXMedia);
    std::atomic<int> wrong{0};
    std::atomic<int> running{kConnections};
    std::vector<std::thread> decoders;
    for (int i = 0; i < kConnections; ++i) {
        decoders.emplace_back([&, i] {
            VXMedia& m = *media[size_t(i)];
            for (int round = 0; round < 3; ++round) {
                for (size_t f = 0; f < clip.size(); ++f) {
                    if (clip[f].key) OpenWith(m, AV_CODEC_ID_H264, clip[f]);
                    if (Decode(m, clip[f]) != 0) {
                        ++wrong;
                        continue;
                    }
                    const VXPicture p = m.AcquirePicture();
                    const RgbaPicture& r = reference[f];
                    wrong += !p || !std::equal(r.pixels.begin(), r.pixels.end(), p.data.get());
                }
                m.MarkVideoDecoderInactive();
            }
            --running;
        });
    }
    // How many snapshots land while decoding depends on the machine; each must be safe.
    while (running.load() > 0) {
        for (int i = 0; i < kConnections; ++i) {
            media[size_t(i)]->CaptureCurImage(dir.File("snap" + std::to_string(i) + ".png").c_str());
        }
    }
    for (std::thread& t : decoders) t.join();
    EXPECT_EQ(wrong.load(), 0);
    for (int i = 0; i < kConnections; ++i) {
        EXPECT_EQ(media[size_t(i)]->CaptureCurImage(dir.File("last.png").c_str()), 0);
    }
}
