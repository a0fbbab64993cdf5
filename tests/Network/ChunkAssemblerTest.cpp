/*
 * Feeds sequences of chunks to a ChunkAssembler and checks the result of each one, and the joined
 * text once a message is complete. The table covers whole lengths and chunk contents; a negative
 * chunk length has its own test. Steps within a case share one assembler, so their order matters.
 */
#include "Network/wire/ChunkAssembler.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

struct Step {
    int32_t total;
    std::string bytes;   // this chunk
    bool nullData;
    ChunkAssembler::Result expected;
};

// The chunk points into step.bytes, so the step must outlive it. With nullData the length still
// counts the bytes, giving a length without data.
P2PChunk ChunkOf(const Step& step)
{
    return {step.total, int32_t(step.bytes.size()),
            step.nullData ? nullptr : reinterpret_cast<const uint8_t*>(step.bytes.data())};
}

std::string Message(const ChunkAssembler& a) { return std::string(a.message().begin(), a.message().end()); }

TEST(ChunkAssembler, TableOfChunkSequences)
{
    using R = ChunkAssembler;
    struct Case {
        const char* rule;
        std::vector<Step> steps;
        std::string message;  // after the last step, when complete
    };
    const Case cases[] = {
        {"three chunks make one message",
         {{11, "abc", false, R::kIncomplete}, {11, "defg", false, R::kIncomplete}, {11, "hijk", false, R::kComplete}},
         "abcdefghijk"},
        {"one chunk", {{3, "xyz", false, R::kComplete}}, "xyz"},
        {"a chunk that would overflow the whole length drops the message",
         {{5, "abc", false, R::kIncomplete}, {5, "def", false, R::kRejected}, {2, "ok", false, R::kComplete}}, "ok"},
        {"a whole length that changes mid-message drops it",
         {{6, "abc", false, R::kIncomplete}, {7, "def", false, R::kRejected}}, ""},
        {"zero or negative whole length", {{0, "", false, R::kRejected}, {-4, "ab", false, R::kRejected}}, ""},
        {"whole length above the limit", {{kChunkMessageLimit + 1, "ab", false, R::kRejected}}, ""},
        {"bytes without a data pointer", {{4, "ab", true, R::kRejected}}, ""},
        {"an empty chunk in between is harmless",
         {{4, "ab", false, R::kIncomplete}, {4, "", false, R::kIncomplete}, {4, "cd", false, R::kComplete}}, "abcd"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.rule);
        // A new assembler for each case keeps a dropped or half-built message from leaking into
        // the next.
        ChunkAssembler assembler;
        ChunkAssembler::Result last = R::kIncomplete;
        for (const Step& step : c.steps) {
            last = assembler.Add(ChunkOf(step));
            EXPECT_EQ(last, step.expected);
        }
        // The text is compared only after a complete last step, so the empty message in the
        // rejected cases is not checked.
        if (last == R::kComplete) {
            EXPECT_EQ(Message(assembler), c.message);
        }
    }
}

// ChunkOf takes its length from a string and cannot produce -1, so this chunk is built by hand.
TEST(ChunkAssembler, NegativeChunkLengthIsRefused)
{
    ChunkAssembler assembler;
    const uint8_t bytes[4] = {};
    EXPECT_EQ(assembler.Add({4, -1, bytes}), ChunkAssembler::kRejected);
    EXPECT_FALSE(assembler.collecting());
}

}  // namespace
