/*
 * Checks which audio frames carry a 36-byte device header before their samples and which are
 * passed on whole. The decision depends on the length, the codec name, the AAC flag and whether
 * the frame is live or playback. A table drives one call per case and compares the returned
 * pointer and length with the input.
 */
#include "Network/wire/LiveAudioPayload.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

TEST(LiveAudioPayload, DeviceHeaderIsSkippedOnlyWhereItIs)
{
    struct Row {
        const char* rule;
        int length;
        const char* codec;
        bool isAac;
        bool playback;
        bool accepted;
        int offset;  // where the samples start
    };
    // For live G.711 the length decides: 160 and 320 are whole, while 196 is 36 + 160. Exactly 36
    // leaves no samples and is dropped.
    const Row rows[] = {
        {"live G.711 of 160 bytes is whole", 160, "G711A", false, false, true, 0},
        {"live G.711 of 320 bytes is whole", 320, "G711U", false, false, true, 0},
        {"live G.711 of 196 bytes loses 36", 196, "G711A", false, false, true, 36},
        {"live G.711 no longer than its header is dropped", 36, "G711A", false, false, false, 0},
        {"live G.711 shorter than its header is dropped", 20, "G711U", false, false, false, 0},
        {"live AAC loses its header", 100, "AAC", true, false, true, 36},
        {"live aac, any case", 100, "aac", true, false, true, 36},
        {"live AAC shorter than its header is dropped", 30, "AAC", true, false, false, 0},
        {"AAC1 has no header", 30, "AAC1", true, false, true, 0},
        {"ADTS without a name has no header", 30, "", true, false, true, 0},
        {"playback G.711 is whole", 20, "G711A", false, true, true, 0},
        {"playback AAC is whole", 20, "AAC", true, true, true, 0},
        {"empty frame", 0, "AAC1", true, false, false, 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.rule);
        // The empty row still gets one byte, so its refusal comes from the zero length and not
        // from a null pointer.
        std::vector<uint8_t> payload(size_t(row.length > 0 ? row.length : 1), 0);
        AudioPayload out{nullptr, -1};
        ASSERT_EQ(LiveAudioPayload(payload.data(), row.length, row.codec, row.isAac, row.playback, &out), row.accepted);
        if (row.accepted) {
            EXPECT_EQ(out.data, payload.data() + row.offset);
            EXPECT_EQ(out.length, row.length - row.offset);
        }
    }
    AudioPayload out{};
    EXPECT_FALSE(LiveAudioPayload(nullptr, 100, "AAC", true, false, &out));
}

}  // namespace
