// The video decoder's states as one script: what each key frame, decode, close and
// reopen does to the result, the active flag, the codec and the picture size.
#include "support/MediaFixtures.h"

#include "media/VXMedia.h"

#include <gtest/gtest.h>

namespace {

enum class Op { Init, InitAsRgb24, Decode, MarkInactive, Release, ReopenOff };

// One row of the script: the call to make, then the full visible state expected after it. Rows
// build on each other, so inserting or moving one changes what the later rows start from.
struct Step {
    const char* rule;
    Op op;
    int clip;       // index into the clips below
    int frame;      // Decode: which frame of the clip
    int result;     // Init/Decode result (ignored for the others)
    bool active;
    AVCodecID codec;
    int width, height;
};

}  // namespace

TEST(DecoderState, Table)
{
    // The second and third clips share one size, so switching between them changes nothing but the
    // codec. Each has two frames: the key frame at index 0 and the delta frame at index 1.
    const ClipSpec specs[] = {
        {AV_CODEC_ID_H264, 176, 144, 2},
        {AV_CODEC_ID_H264, 320, 240, 2},
        {AV_CODEC_ID_HEVC, 320, 240, 2},
    };
    std::vector<std::vector<EncodedFrame>> clips;
    for (const ClipSpec& s : specs) {
        clips.push_back(EncodeClip(s));
        ASSERT_EQ(clips.back().size(), 2u);
    }
    // Parallel to specs: a step's clip index selects both the frames and the codec announced for
    // them.
    const AVCodecID clipCodec[] = {AV_CODEC_ID_H264, AV_CODEC_ID_H264, AV_CODEC_ID_HEVC};
    constexpr AVCodecID kNone = AV_CODEC_ID_NONE, k264 = AV_CODEC_ID_H264, k265 = AV_CODEC_ID_HEVC;

    // Init returns 0 when it opens a decoder, -3 when it keeps the current one and -1 when it
    // refuses the picture format; decoding without an active decoder gives -2. Closing the channel
    // keeps codec and size, while a release clears the codec but not the size. The refused RGB24
    // init still leaves the newly probed size, 176 x 140. The rounding shows only at height 144,
    // since 240 is already a multiple of 10.
    const Step steps[] = {
        {"decode before any key frame", Op::Decode, 0, 1, -2, false, kNone, 0, 0},
        // Until a picture comes, the probed height rounded down to a multiple of 10.
        {"first key frame opens", Op::Init, 0, 0, 0, true, k264, 176, 140},
        {"key frame decodes", Op::Decode, 0, 0, 0, true, k264, 176, 144},
        {"same size, same codec: kept", Op::Init, 0, 0, -3, true, k264, 176, 144},
        {"kept decoder continues with the delta frame", Op::Decode, 0, 1, 0, true, k264, 176, 144},
        {"size change reopens", Op::Init, 1, 0, 0, true, k264, 320, 240},
        {"new size decodes", Op::Decode, 1, 0, 0, true, k264, 320, 240},
        {"codec change at the same size reopens", Op::Init, 2, 0, 0, true, k265, 320, 240},
        {"H.265 decodes", Op::Decode, 2, 0, 0, true, k265, 320, 240},
        {"channel closed", Op::MarkInactive, 0, 0, 0, false, k265, 320, 240},
        {"closed decoder does not decode", Op::Decode, 2, 1, -2, false, k265, 320, 240},
        {"inactive decoder opens for the same codec", Op::Init, 2, 0, 0, true, k265, 320, 240},
        {"reopened decoder decodes", Op::Decode, 2, 0, 0, true, k265, 320, 240},
        {"no reopen flag (download recording)", Op::ReopenOff, 0, 0, 0, true, k265, 320, 240},
        {"channel closed again", Op::MarkInactive, 0, 0, 0, false, k265, 320, 240},
        {"inactive opens even without the reopen flag", Op::Init, 2, 0, 0, true, k265, 320, 240},
        {"decodes", Op::Decode, 2, 0, 0, true, k265, 320, 240},
        {"release", Op::Release, 0, 0, 0, false, kNone, 320, 240},
        {"released decoder does not decode", Op::Decode, 2, 1, -2, false, kNone, 320, 240},
        {"unusable picture format", Op::InitAsRgb24, 0, 0, -1, false, kNone, 176, 140},
        {"after the refusal a key frame opens", Op::Init, 0, 0, 0, true, k264, 176, 140},
        {"and decodes", Op::Decode, 0, 0, 0, true, k264, 176, 144},
    };

    VXMedia media;
    for (const Step& s : steps) {
        // Looked up for every step, so rows that use no frame still need valid indices.
        const EncodedFrame& f = clips[static_cast<size_t>(s.clip)][static_cast<size_t>(s.frame)];
        const int n = static_cast<int>(f.bytes.size());
        // Stays 0 for operations that return nothing, which is why their rows expect 0.
        int result = 0;
        switch (s.op) {
        case Op::Init:
            result = media.InitVideoDecoder(clipCodec[s.clip], f.bytes.data(), n, AV_PIX_FMT_RGBA);
            break;
        case Op::InitAsRgb24:
            result = media.InitVideoDecoder(clipCodec[s.clip], f.bytes.data(), n, AV_PIX_FMT_RGB24);
            break;
        case Op::Decode:
            // The frame type passed is 1 for a key frame and 2 for a delta frame.
            result = media.DecodeVideo(f.bytes.data(), n, f.key ? 1 : 2);
            break;
        case Op::MarkInactive:
            media.MarkVideoDecoderInactive();
            break;
        case Op::Release:
            media.ReleaseVideoDecoder();
            break;
        case Op::ReopenOff:
            media.SetReopenDecoder(0);
            break;
        }
        EXPECT_EQ(result, s.result) << s.rule;
        EXPECT_EQ(media.IsVideoDecoderActive(), s.active) << s.rule;
        EXPECT_EQ(media.GetCodecId(), s.codec) << s.rule;
        EXPECT_EQ(media.GetVideoWidth(), s.width) << s.rule;
        EXPECT_EQ(media.GetVideoHeight(), s.height) << s.rule;
        // After a successful decode the picture must have the real size, not the rounded one, at
        // four bytes per RGBA pixel: 176 x 144 gives 101376 bytes.
        if (s.op == Op::Decode && s.result == 0) {
            const VXPicture p = media.AcquirePicture();
            EXPECT_EQ(p.width, s.width) << s.rule;
            EXPECT_EQ(p.height, s.height) << s.rule;
            EXPECT_EQ(p.size, s.width * s.height * 4) << s.rule;
        }
        if (s.op == Op::Release) {
            EXPECT_EQ(media.GetPictureBuffer(), nullptr) << s.rule;
        }
    }
}

TEST(DecoderState, KeyFramesThatCannotOpen)
{
    // A start code and an access unit delimiter (NAL type 9) with nothing after it, so there is no
    // parameter set to read a picture size from.
    const std::vector<uint8_t> audOnly = {0, 0, 0, 1, 0x09, 0xF0};
    const auto clip = EncodeClip({AV_CODEC_ID_H264, 176, 144, 1});
    ASSERT_EQ(clip.size(), 1u);
    const int n = static_cast<int>(clip[0].bytes.size());
    // H.265 is taken in the Main profiles' 4:2:0 only.
    const auto hevc422 = EncodeClip({AV_CODEC_ID_HEVC, 176, 144, 1, 250, AV_PIX_FMT_YUV422P});
    ASSERT_EQ(hevc422.size(), 1u);
    // The rows point into audOnly, clip and hevc422, which must therefore stay alive and unchanged
    // until the loop ends. Each bad argument is paired with good ones, such as a null pointer with
    // a positive size, so one check cannot stand in for another.
    struct Row {
        const char* rule;
        AVCodecID codec;
        const uint8_t* data;
        int size;
        int result;
    } rows[] = {
        {"no SPS in the key frame", AV_CODEC_ID_H264, audOnly.data(), static_cast<int>(audOnly.size()), -3},
        {"codec other than H.264/H.265", AV_CODEC_ID_MPEG4, clip[0].bytes.data(), n, -3},
        {"H.264 frame announced as H.265", AV_CODEC_ID_HEVC, clip[0].bytes.data(), n, -3},
        {"null header", AV_CODEC_ID_H264, nullptr, n, -3},
        {"negative size", AV_CODEC_ID_H264, clip[0].bytes.data(), -1, -3},
        {"H.265 in 4:2:2", AV_CODEC_ID_HEVC, hevc422[0].bytes.data(), static_cast<int>(hevc422[0].bytes.size()), -3},
    };
    for (const Row& row : rows) {
        // A new object per row keeps one refusal from affecting the next. Here -3 means that
        // nothing was opened, the same code the table above expects for a kept decoder; the active
        // flag tells the two apart.
        VXMedia media;
        EXPECT_EQ(media.InitVideoDecoder(row.codec, row.data, row.size, AV_PIX_FMT_RGBA), row.result) << row.rule;
        EXPECT_FALSE(media.IsVideoDecoderActive()) << row.rule;
    }
}
