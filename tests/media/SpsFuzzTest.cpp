// The SPS fuzz target run as a bounded, seeded mutation test (the sanitizer build
// turns any out-of-bounds read into a failure).
#include "SpsBuilder.h"
#include "SpsFuzzTarget.h"

#include <gtest/gtest.h>

#include <random>

namespace {

// Feeds the SPS fuzz entry with two repeatable sets of input: edited copies of valid parameter
// sets and short random strings. Seeds supplies the valid ones, chosen for long syntax paths such
// as scaling lists, a POC cycle and five H.265 sub-layers. Mutate alters a copy, and the result
// goes straight to LLVMFuzzerTestOneInput. The tests contain no expectations of their own, since a
// bad size aborts the process.
std::vector<std::vector<uint8_t>> Seeds()
{
    H264SpsFields high;
    high.profileIdc = 100;
    high.scalingMatrix = true;
    high.pocType = 1;
    high.pocCycle = 4;
    H265SpsFields layered;
    layered.maxSubLayersMinus1 = 4;
    layered.subLayerProfiles = true;
    const std::vector<uint8_t> aud = {0x09, 0xF0};
    return {
        AnnexBOf({aud, BuildH264Sps(H264SpsFields{})}),
        AnnexBOf({BuildH264Sps(high)}),
        BuildH264Sps(high),
        AnnexBOf({BuildH265Sps(H265SpsFields{})}),
        AnnexBOf({BuildH265Sps(layered)}),
    };
}

std::vector<uint8_t> Mutate(const std::vector<uint8_t>& in, std::mt19937& rng)
{
    std::vector<uint8_t> out = in;
    const int edits = 1 + static_cast<int>(rng() % 4);
    for (int e = 0; e < edits; ++e) {
        // Zero for an empty buffer avoids a modulo by zero. Earlier edits can empty it, since
        // truncating at position 0 leaves nothing.
        const size_t pos = out.empty() ? 0 : rng() % out.size();
        switch (rng() % 5) {
        case 0:
            if (!out.empty())
                out[pos] ^= static_cast<uint8_t>(1u << (rng() % 8));
            break;
        case 1:
            if (!out.empty())
                out[pos] = static_cast<uint8_t>(rng());
            break;
        case 2:
            // Values 0 to 3 are the ones that form start codes and escapes.
            out.insert(out.begin() + static_cast<long>(pos), static_cast<uint8_t>(rng() % 4));
            break;
        case 3:
            if (!out.empty())
                out.erase(out.begin() + static_cast<long>(pos));
            break;
        case 4:
            out.resize(pos);  // truncate
            break;
        }
    }
    return out;
}

}  // namespace

TEST(SpsFuzz, BoundedMutationsOfValidParameterSets)
{
    std::mt19937 rng(20240917);
    const auto seeds = Seeds();
    for (int i = 0; i < 30000; ++i) {
        const std::vector<uint8_t> input = Mutate(seeds[static_cast<size_t>(i) % seeds.size()], rng);
        // A copy allocates exactly its size, so a read one past the end is caught.
        const std::vector<uint8_t> exact(input);
        LLVMFuzzerTestOneInput(exact.data(), exact.size());
    }
}

TEST(SpsFuzz, RandomBytes)
{
    std::mt19937 rng(7);
    for (int i = 0; i < 5000; ++i) {
        std::vector<uint8_t> input(rng() % 64);
        // Extra zeros make start codes likelier.
        for (auto& b : input)
            b = static_cast<uint8_t>(rng() % 3 == 0 ? 0 : rng());
        LLVMFuzzerTestOneInput(input.data(), input.size());
    }
}
