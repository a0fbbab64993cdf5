#pragma once
// Hand-built H.264 and H.265 sequence parameter sets for the parser tests: the fields
// are written with their own bit writer, then escaped as a NAL unit would be.
#include <cstdint>
#include <vector>

class BitWriter {
public:
    void Bits(uint64_t value, int n)
    {
        for (int i = n - 1; i >= 0; --i)
            Bit((value >> i) & 1);
    }
    void Bit(int b)
    {
        if (mBit == 0)
            mBytes.push_back(0);
        if (b)
            mBytes.back() |= static_cast<uint8_t>(0x80 >> mBit);
        mBit = (mBit + 1) & 7;
    }
    void Ue(uint64_t value)
    {
        const uint64_t v = value + 1;
        int bits = 0;
        while ((v >> bits) > 1)
            ++bits;
        Bits(0, bits);
        Bits(v, bits + 1);
    }
    void Se(int64_t value) { Ue(value > 0 ? 2 * value - 1 : -2 * value); }
    // What was written, the last byte padded with zeros (no trailing bits).
    const std::vector<uint8_t>& Bytes() const { return mBytes; }
    // rbsp_trailing_bits
    std::vector<uint8_t> Finish()
    {
        Bit(1);
        while (mBit != 0)
            Bit(0);
        return mBytes;
    }

private:
    std::vector<uint8_t> mBytes;
    int mBit = 0;
};

// RBSP to NAL payload: 00 00 0x (x <= 3) gets an emulation-prevention byte.
inline std::vector<uint8_t> Escape(const std::vector<uint8_t>& rbsp)
{
    std::vector<uint8_t> out;
    int zeros = 0;
    for (uint8_t b : rbsp) {
        if (zeros >= 2 && b <= 3) {
            out.push_back(3);
            zeros = 0;
        }
        out.push_back(b);
        zeros = b == 0 ? zeros + 1 : 0;
    }
    return out;
}

struct H264SpsFields {
    int profileIdc = 66;
    int constraintByte = 0xC0;
    int levelIdc = 30;
    int spsId = 0;
    int chromaFormatIdc = 1;  // written for the high profiles only
    int separateColourPlane = 0;
    int bitDepthLumaMinus8 = 0;
    int bitDepthChromaMinus8 = 0;
    bool scalingMatrix = false;
    int log2MaxFrameNumMinus4 = 0;
    int pocType = 0;
    int pocCycle = 0;  // pocType 1
    int maxRefFrames = 1;
    int widthMbsMinus1 = 10;
    int heightMapUnitsMinus1 = 8;
    int frameMbsOnly = 1;
};

inline bool IsHighProfile(int p)
{
    return p == 100 || p == 110 || p == 122 || p == 244 || p == 44 || p == 83 || p == 86 || p == 118 ||
           p == 128 || p == 138 || p == 139 || p == 134 || p == 135 || p == 144;
}

// The whole NAL unit (header 0x67, escaped payload), no start code.
inline std::vector<uint8_t> BuildH264Sps(const H264SpsFields& f)
{
    BitWriter w;
    w.Bits(static_cast<uint64_t>(f.profileIdc), 8);
    w.Bits(static_cast<uint64_t>(f.constraintByte), 8);
    w.Bits(static_cast<uint64_t>(f.levelIdc), 8);
    w.Ue(static_cast<uint64_t>(f.spsId));
    if (IsHighProfile(f.profileIdc)) {
        w.Ue(static_cast<uint64_t>(f.chromaFormatIdc));
        if (f.chromaFormatIdc == 3)
            w.Bit(f.separateColourPlane);
        w.Ue(static_cast<uint64_t>(f.bitDepthLumaMinus8));
        w.Ue(static_cast<uint64_t>(f.bitDepthChromaMinus8));
        w.Bit(0);
        w.Bit(f.scalingMatrix);
        if (f.scalingMatrix) {
            const int lists = f.chromaFormatIdc == 3 ? 12 : 8;
            for (int i = 0; i < lists; ++i) {
                w.Bit(1);  // present, with explicit deltas
                for (int j = 0; j < (i < 6 ? 16 : 64); ++j)
                    w.Se(j % 3 - 1);
            }
        }
    }
    w.Ue(static_cast<uint64_t>(f.log2MaxFrameNumMinus4));
    w.Ue(static_cast<uint64_t>(f.pocType));
    if (f.pocType == 0) {
        w.Ue(2);
    } else if (f.pocType == 1) {
        w.Bit(0);
        w.Se(-3);
        w.Se(7);
        w.Ue(static_cast<uint64_t>(f.pocCycle));
        for (int i = 0; i < f.pocCycle; ++i)
            w.Se(i - 2);
    }
    w.Ue(static_cast<uint64_t>(f.maxRefFrames));
    w.Bit(0);
    w.Ue(static_cast<uint64_t>(f.widthMbsMinus1));
    w.Ue(static_cast<uint64_t>(f.heightMapUnitsMinus1));
    w.Bit(f.frameMbsOnly);
    if (!f.frameMbsOnly)
        w.Bit(0);  // mb_adaptive_frame_field_flag
    w.Bit(1);      // direct_8x8_inference_flag
    w.Bit(0);      // frame_cropping_flag
    w.Bit(0);      // vui_parameters_present_flag
    std::vector<uint8_t> nal = {0x67};
    const std::vector<uint8_t> payload = Escape(w.Finish());
    nal.insert(nal.end(), payload.begin(), payload.end());
    return nal;
}

struct H265SpsFields {
    int maxSubLayersMinus1 = 0;
    bool subLayerProfiles = false;  // all present flags set
    int spsId = 0;
    int chromaFormatIdc = 1;
    int separateColourPlane = 0;
    uint32_t width = 320;
    uint32_t height = 240;
};

// profile_tier_level(1, maxSubLayersMinus1); bit i of profileMask / levelMask says
// whether sub-layer i carries its profile / level.
inline void WriteProfileTierLevel(BitWriter& w, int maxSubLayersMinus1, int profileMask, int levelMask)
{
    // general profile/tier/level: profile space 0, tier 0, profile 1, no compatibility
    // flags, zero constraint bits: long zero runs that need emulation prevention.
    w.Bits(1, 8);
    w.Bits(0, 32);
    w.Bits(0, 48);
    w.Bits(0, 8);  // general_level_idc 0 keeps the zero run going
    for (int i = 0; i < maxSubLayersMinus1; ++i) {
        w.Bit((profileMask >> i) & 1);
        w.Bit((levelMask >> i) & 1);
    }
    if (maxSubLayersMinus1 > 0) {
        for (int i = maxSubLayersMinus1; i < 8; ++i)
            w.Bits(0, 2);
    }
    for (int i = 0; i < maxSubLayersMinus1; ++i) {
        if ((profileMask >> i) & 1) {
            w.Bits(0x5A5A5A5A5A5AULL, 48);
            w.Bits(0x5A5A5A5AULL, 40);
        }
        if ((levelMask >> i) & 1)
            w.Bits(0x3C, 8);
    }
}

// The whole NAL unit (2-byte header of type 33, escaped payload), no start code.
inline std::vector<uint8_t> BuildH265Sps(const H265SpsFields& f)
{
    BitWriter w;
    w.Bits(0, 4);
    w.Bits(static_cast<uint64_t>(f.maxSubLayersMinus1), 3);
    w.Bit(1);
    WriteProfileTierLevel(w, f.maxSubLayersMinus1, f.subLayerProfiles ? 0x7F : 0, f.subLayerProfiles ? 0x7F : 0);
    w.Ue(static_cast<uint64_t>(f.spsId));
    w.Ue(static_cast<uint64_t>(f.chromaFormatIdc));
    if (f.chromaFormatIdc == 3)
        w.Bit(f.separateColourPlane);
    w.Ue(f.width);
    w.Ue(f.height);
    w.Bit(0);  // conformance_window_flag
    std::vector<uint8_t> nal = {0x42, 0x01};
    const std::vector<uint8_t> payload = Escape(w.Finish());
    nal.insert(nal.end(), payload.begin(), payload.end());
    return nal;
}

inline std::vector<uint8_t> AnnexBOf(const std::vector<std::vector<uint8_t>>& units)
{
    std::vector<uint8_t> out;
    for (const auto& u : units) {
        out.insert(out.end(), {0, 0, 0, 1});
        out.insert(out.end(), u.begin(), u.end());
    }
    return out;
}
