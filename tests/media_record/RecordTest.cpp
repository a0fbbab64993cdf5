// Recording through VXMedia: containers, codecs, timing, the start and stop rules.
#include "support/MediaFixtures.h"
#include "support/RecordFixtures.h"

#include "media/MediaRecorder.h"
#include "media/RecordFrameRate.h"
#include "media/RecordInput.h"
#include "media/VXMedia.h"

#include <gtest/gtest.h>

#include <algorithm>

#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr int kFrames = 12;
constexpr int kIntervalMs = 66;

enum class Audio { None, Alaw, Ulaw, Aac };

// The connection's audio type numbers.
int ConnectionAudioType(Audio audio)
{
    switch (audio) {
    case Audio::Aac: return 1;
    case Audio::Alaw: return 2;
    case Audio::Ulaw: return 3;
    default: return 0;
    }
}

// One frame to the recorder as the decode thread hands it over.
int Put(VXMedia& media, const std::vector<uint8_t>& bytes, int kind, int interval = kIntervalMs)
{
    return media.WriteRecordFrame(bytes.data(), static_cast<int>(bytes.size()), kind, interval, 0);
}

int PutVideo(VXMedia& media, const EncodedFrame& frame, int interval = kIntervalMs)
{
    return Put(media, frame.bytes, frame.key ? 1 : 2, interval);
}

const std::vector<EncodedFrame>& Clip(AVCodecID codec)
{
    static const std::vector<EncodedFrame> h264 = EncodeClip({AV_CODEC_ID_H264, 320, 240, kFrames});
    static const std::vector<EncodedFrame> h265 = EncodeClip({AV_CODEC_ID_HEVC, 320, 240, kFrames});
    return codec == AV_CODEC_ID_HEVC ? h265 : h264;
}

// Feeds a recording as the decode thread does: every video frame, and after each the
// audio of its interval (G.711 in two chunks, AAC one ADTS frame per 128 ms).
// Returns the number of G.711 samples given.
int FeedStream(VXMedia& media, const std::vector<EncodedFrame>& clip, Audio audio, int intervalMs = kIntervalMs)
{
    static const std::vector<std::vector<uint8_t>> aac = EncodeAdtsTone(8000, 1, 16);
    int samples = 0;
    size_t aacIndex = 0;
    for (size_t i = 0; i < clip.size(); ++i) {
        const EncodedFrame& f = clip[i];
        EXPECT_EQ(PutVideo(media, f, intervalMs), 0);
        if (audio == Audio::Alaw || audio == Audio::Ulaw) {
            const int n = intervalMs * 8;
            for (int half = 0; half < 2; ++half) {
                const std::vector<uint8_t> codes = G711Tone(n / 2, audio == Audio::Ulaw, samples);
                Put(media, codes, 0, 0);
                samples += n / 2;
            }
        } else if (audio == Audio::Aac && i % 2 == 1 && aacIndex < aac.size()) {
            const std::vector<uint8_t>& frame = aac[aacIndex++];
            Put(media, frame, -1, 0);
        }
    }
    return samples;
}

struct ContainerRow {
    const char* name;
    AVCodecID video;
    Audio audio;
    bool avi;                // expected container
    AVCodecID audioCodec;    // expected audio codec in the file
};

class RecordContainer : public ::testing::TestWithParam<ContainerRow> {};

// The extension picks the container (exactly "avi" or "AVI"), video is copied packet
// for packet, G.711 is encoded to the container's codec and AAC copied; the last
// frame is in the file and the video lasts N x interval within one frame.
TEST_P(RecordContainer, WritesEveryFrameWithItsCodecs)
{
    const ContainerRow& row = GetParam();
    const std::vector<EncodedFrame>& clip = Clip(row.video);
    ASSERT_EQ(clip.size(), static_cast<size_t>(kFrames));
    TempDir dir;
    const std::string path = dir.File(row.name);
    VXMedia media;
    ASSERT_EQ(media.StartRecord(path.c_str(), row.video == AV_CODEC_ID_HEVC, 15, ConnectionAudioType(row.audio), 0,
                                nullptr),
              1);
    const int samples = FeedStream(media, clip, row.audio);
    EXPECT_TRUE(media.IsRecording());
    EXPECT_EQ(media.StopRecord(), 1);
    EXPECT_FALSE(media.IsRecording());

    const FileReport report = ReadRecording(path);
    ASSERT_TRUE(report.opened);
    EXPECT_EQ(report.format == "avi", row.avi) << report.format;
    EXPECT_EQ(report.video.codec, row.video);
    EXPECT_EQ(report.video.packets, kFrames);
    EXPECT_TRUE(report.video.firstIsKey);
    EXPECT_EQ(report.video.keyPackets, 1);
    const double expected = kFrames * kIntervalMs / 1000.0;
    EXPECT_NEAR(report.video.end, expected, kIntervalMs / 1000.0);
    ASSERT_EQ(report.video.pts.size(), static_cast<size_t>(kFrames));
    EXPECT_NEAR(report.video.pts.back(), (kFrames - 1) * kIntervalMs / 1000.0, kIntervalMs / 1000.0);

    EXPECT_EQ(report.audio.codec, row.audioCodec);
    if (row.audio != Audio::None) {
        EXPECT_GT(report.audio.packets, 0);
        EXPECT_EQ(report.audio.decodeErrors, 0);
        EXPECT_GT(report.audio.decodedSamples, 0);
    }
    if (row.audioCodec == AV_CODEC_ID_AAC) {  // MOV and AVI both need the AudioSpecificConfig
        EXPECT_GE(report.audio.extradataSize, 2);
    }
    if (row.audio == Audio::Alaw || row.audio == Audio::Ulaw) {
        // Every sample given comes out, plus at most the padding of the last frame
        // and the encoder's own delay.
        EXPECT_GE(report.audio.decodedSamples, samples);
        EXPECT_LE(report.audio.decodedSamples, samples + 2 * 1152 + 1024);
    }
}

const ContainerRow kContainerRows[] = {
    {"h264_alaw.mov", AV_CODEC_ID_H264, Audio::Alaw, false, AV_CODEC_ID_AAC},
    {"h264_ulaw.mov", AV_CODEC_ID_H264, Audio::Ulaw, false, AV_CODEC_ID_AAC},
    {"h264_aac.mov", AV_CODEC_ID_H264, Audio::Aac, false, AV_CODEC_ID_AAC},
    {"h265_alaw.mov", AV_CODEC_ID_HEVC, Audio::Alaw, false, AV_CODEC_ID_AAC},
    {"h265_aac.mov", AV_CODEC_ID_HEVC, Audio::Aac, false, AV_CODEC_ID_AAC},
    {"h264_none.mov", AV_CODEC_ID_H264, Audio::None, false, AV_CODEC_ID_NONE},
    {"h264_alaw.avi", AV_CODEC_ID_H264, Audio::Alaw, true, AV_CODEC_ID_MP3},
    {"h264_ulaw.AVI", AV_CODEC_ID_H264, Audio::Ulaw, true, AV_CODEC_ID_MP3},
    {"h264_aac.avi", AV_CODEC_ID_H264, Audio::Aac, true, AV_CODEC_ID_AAC},
    {"mixed_case.Avi", AV_CODEC_ID_H264, Audio::Alaw, false, AV_CODEC_ID_AAC},
    {"no_dot_at_all", AV_CODEC_ID_H264, Audio::Alaw, false, AV_CODEC_ID_AAC},
};

INSTANTIATE_TEST_SUITE_P(Rows, RecordContainer, ::testing::ValuesIn(kContainerRows),
                         [](const ::testing::TestParamInfo<ContainerRow>& info) {
                             std::string name = info.param.name;
                             for (char& c : name)
                                 if (!isalnum(static_cast<unsigned char>(c)))
                                     c = '_';
                             return name;
                         });

struct AacInputRow {
    int rate;
    int channels;
    int devicePrefix;  // bytes of the device's own header in front of the ADTS header
    int firstAfter;    // video frames before the first AAC chunk
};

// Copied AAC is declared with what its ADTS header says, behind the device's header
// or not, and decodes.
TEST(Record, CopiedAacKeepsItsOwnConfiguration)
{
    const AacInputRow rows[] = {{8000, 1, 0, 1}, {16000, 1, 0, 1}, {16000, 2, 0, 1}, {8000, 1, 36, 1},
                                {16000, 1, 0, 4}};
    const std::vector<EncodedFrame>& clip = Clip(AV_CODEC_ID_H264);
    for (const AacInputRow& row : rows) {
        const std::vector<std::vector<uint8_t>> aac = EncodeAdtsTone(row.rate, row.channels, 8);
        ASSERT_FALSE(aac.empty());
        TempDir dir;
        const std::string path = dir.File("aac.mov");
        VXMedia media;
        ASSERT_EQ(media.StartRecord(path.c_str(), 0, 15, 1, 0, nullptr), 1);
        for (size_t i = 0; i < clip.size(); ++i) {
            PutVideo(media, clip[i]);
            const size_t chunk = i + 1 - static_cast<size_t>(row.firstAfter);
            if (i + 1 >= static_cast<size_t>(row.firstAfter) && chunk < aac.size()) {
                std::vector<uint8_t> frame(static_cast<size_t>(row.devicePrefix), 0x11);
                frame.insert(frame.end(), aac[chunk].begin(), aac[chunk].end());
                Put(media, frame, -1, 0);
            }
        }
        ASSERT_EQ(media.StopRecord(), 1);
        const FileReport report = ReadRecording(path);
        EXPECT_EQ(report.audio.sampleRate, row.rate) << row.rate;
        EXPECT_EQ(report.audio.packets, static_cast<int>(aac.size()));
        EXPECT_EQ(report.video.packets, kFrames);
        EXPECT_EQ(report.audio.decodeErrors, 0);
        EXPECT_GT(report.audio.decodedSamples, 0);
    }
}

TEST(Record, H265IsRefusedForAvi)
{
    TempDir dir;
    VXMedia media;
    for (const char* name : {"a.avi", "b.AVI"}) {
        const std::string path = dir.File(name);
        EXPECT_EQ(media.StartRecord(path.c_str(), 1, 15, 2, 0, nullptr), -1) << name;
        EXPECT_FALSE(media.IsRecording());
        EXPECT_FALSE(FileExists(path));
    }
}

// Each frame's interval is its distance to the one before, in the file's clock.
TEST(Record, VideoTimestampsFollowTheIntervals)
{
    const std::vector<EncodedFrame>& clip = Clip(AV_CODEC_ID_H264);
    const int intervals[] = {66, 33, 100, 66, 40, 500, 66, 66, 20, 66, 66, 66};
    TempDir dir;
    const std::string path = dir.File("t.mov");
    VXMedia media;
    ASSERT_EQ(media.StartRecord(path.c_str(), 0, 15, 0, 0, nullptr), 1);
    for (int i = 0; i < kFrames; ++i)
        PutVideo(media, clip[i], intervals[i]);
    ASSERT_EQ(media.StopRecord(), 1);
    const FileReport report = ReadRecording(path);
    ASSERT_EQ(report.video.pts.size(), static_cast<size_t>(kFrames));
    for (int i = 1; i < kFrames; ++i)
        EXPECT_NEAR(report.video.pts[i] - report.video.pts[i - 1], intervals[i] / 1000.0, 0.0005) << i;
}

struct RateRow {
    const char* name;
    AVCodecID codec;
    AVRational rate;          // the camera's
    std::vector<int> gaps;    // ms between its frames as its clock gives them, repeated
};

double Fps(AVRational rate) { return rate.den ? av_q2d(rate) : 0; }

// A recording of the stream's own rate (StartRecord's -1) declares the rate its
// parameter sets give (AVI's clock counts in it) and keeps the camera's timing: the
// file reads back at that rate, frames over duration too.
TEST(Record, DeclaresTheStreamsFrameRate)
{
    const RateRow rows[] = {
        {"12_5.avi", AV_CODEC_ID_H264, {25, 2}, {80}},
        {"15.avi", AV_CODEC_ID_H264, {15, 1}, {67, 67, 66}},
        {"25.avi", AV_CODEC_ID_H264, {25, 1}, {40}},
        {"30.avi", AV_CODEC_ID_H264, {30, 1}, {33, 33, 34}},
        {"12_5.mov", AV_CODEC_ID_H264, {25, 2}, {80}},
        {"30.mov", AV_CODEC_ID_HEVC, {30, 1}, {33, 33, 34}},
    };
    constexpr int kRateFrames = 30;
    for (const RateRow& row : rows) {
        SCOPED_TRACE(row.name);
        ClipSpec spec{row.codec, 176, 144, kRateFrames};
        spec.frameRate = row.rate;
        const std::vector<EncodedFrame> clip = EncodeClip(spec);
        ASSERT_EQ(clip.size(), static_cast<size_t>(kRateFrames));
        TempDir dir;
        const std::string path = dir.File(row.name);
        VXMedia media;
        ASSERT_EQ(media.StartRecord(path.c_str(), row.codec == AV_CODEC_ID_HEVC, -1, 0, 0, nullptr), 1);
        int total = 0;
        for (int i = 0; i < kRateFrames; ++i) {
            const int gap = row.gaps[static_cast<size_t>(i) % row.gaps.size()];
            total += i > 0 ? gap : 0;
            ASSERT_EQ(PutVideo(media, clip[static_cast<size_t>(i)], gap), 0);
        }
        ASSERT_EQ(media.StopRecord(), 1);
        const FileReport report = ReadRecording(path);
        ASSERT_EQ(report.video.packets, kRateFrames);
        EXPECT_NEAR(Fps(report.video.frameRate), Fps(row.rate), 0.01)
            << report.video.frameRate.num << "/" << report.video.frameRate.den;
        EXPECT_NEAR(Fps(report.video.averageRate), Fps(row.rate), Fps(row.rate) * 0.02)
            << report.video.averageRate.num << "/" << report.video.averageRate.den;
        EXPECT_NEAR(report.video.pts.back() - report.video.pts.front(), total / 1000.0, 0.02);
    }
}

// The rate the parameter sets give is taken with the first picture, whatever the gaps
// say; a stream whose parameter sets give none is declared at the rate its first frames
// measure, and its header waits for them.
TEST(Record, TakesTheParameterSetsRateOrMeasuresOne)
{
    const struct {
        const char* name;
        AVCodecID codec;
        bool timing;
        int headerAt;  // frames given when the header is written
    } rows[] = {{"given.mov", AV_CODEC_ID_H264, true, 2},
                {"measured.mov", AV_CODEC_ID_HEVC, false, kMeasuredRateFrames}};
    // A 12.5 frames-a-second camera's gaps (80 ms), with a burst; the first row's
    // stream says 30 a second, and that is what it declares.
    const int gaps[] = {80, 81, 79, 80, 80, 1, 159, 80, 80, 80, 80, 80};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        ClipSpec spec{row.codec, 176, 144, 12};
        spec.frameRate = row.timing ? AVRational{30, 1} : AVRational{25, 2};
        spec.timingInParameterSets = row.timing;
        const std::vector<EncodedFrame> clip = EncodeClip(spec);
        ASSERT_EQ(clip.size(), 12u);
        TempDir dir;
        MediaRecorder recorder;
        recorder.SetFileName(dir.File(row.name).c_str());
        recorder.SetFrameRate(-1);
        ASSERT_TRUE(recorder.Open(row.codec == AV_CODEC_ID_HEVC ? MediaRecorder::kVideoH265 : MediaRecorder::kVideoH264,
                                  MediaRecorder::kAudioNone));
        for (int i = 0; i < 12; ++i) {
            ASSERT_EQ(recorder.WriteVideo(clip[i].bytes.data(), static_cast<int>(clip[i].bytes.size()), clip[i].key,
                                          gaps[i]),
                      0);
            EXPECT_EQ(recorder.IsHeaderWritten(), i + 1 >= row.headerAt) << i;
        }
        const AVRational expected = row.timing ? AVRational{30, 1} : AVRational{25, 2};
        EXPECT_EQ(recorder.FrameRate().num, expected.num);
        EXPECT_EQ(recorder.FrameRate().den, expected.den);
        recorder.Close();
        const FileReport report = ReadRecording(dir.File(row.name));
        ASSERT_EQ(report.video.packets, 12);
        // The frames the header waited for keep their own distances, as the later ones do.
        for (int i = 1; i < 12; ++i)
            EXPECT_NEAR(report.video.pts[i] - report.video.pts[i - 1], gaps[i] / 1000.0, 0.0005) << i;
    }
}

// Audio that comes before the first key frame waits with the rest: in MOV all of it is
// in the file and the first picture lies as far in as that audio lasts, so both end
// together; an AVI, whose streams begin together, starts both with the picture.
TEST(Record, AudioBeforeTheFirstKeyFrameWaits)
{
    constexpr int kLeadChunks = 10;
    constexpr int kChunk = 320;  // 40 ms of G.711
    constexpr double kLeadSeconds = kLeadChunks * kChunk / 8000.0;
    const std::vector<EncodedFrame>& clip = Clip(AV_CODEC_ID_H264);
    for (const bool avi : {false, true}) {
        SCOPED_TRACE(avi ? "avi" : "mov");
        TempDir dir;
        const std::string path = dir.File(avi ? "lead.avi" : "lead.mov");
        VXMedia media;
        ASSERT_EQ(media.StartRecord(path.c_str(), 0, -1, 2, 0, nullptr), 1);
        int samples = 0;
        for (int i = 0; i < kLeadChunks; ++i, samples += kChunk)
            ASSERT_EQ(Put(media, G711Tone(kChunk, false, samples), 0, 0), 0);
        const int leadSamples = samples;
        ASSERT_EQ(Put(media, clip[1].bytes, 2), 0) << "not a key frame: not written, and no start";
        samples += FeedStream(media, clip, Audio::Alaw);
        ASSERT_EQ(media.StopRecord(), 1);

        const FileReport report = ReadRecording(path);
        ASSERT_EQ(report.video.packets, kFrames);
        const double videoSeconds = kFrames * kIntervalMs / 1000.0;
        const int padding = 2 * 1152 + 1024;  // the last frame's padding and the encoder's delay
        if (avi) {
            EXPECT_NEAR(report.video.pts.front(), 0, 0.001);
            EXPECT_GE(report.audio.decodedSamples, samples - leadSamples);
            EXPECT_LE(report.audio.decodedSamples, samples - leadSamples + padding);
        } else {
            EXPECT_NEAR(report.video.pts.front(), kLeadSeconds, 0.001);
            EXPECT_GE(report.audio.decodedSamples, samples);
            EXPECT_LE(report.audio.decodedSamples, samples + padding);
        }
        EXPECT_NEAR(report.audio.end, report.video.end, 0.2);
        EXPECT_NEAR(report.video.end, (avi ? 0 : kLeadSeconds) + videoSeconds, kIntervalMs / 1000.0);
    }
}

// The top-level boxes of an ISO/QuickTime file, in order ("" after a box that runs past
// the end: a file cut short).
std::vector<std::string> TopLevelBoxes(const std::string& path)
{
    const std::string bytes = ReadText(path);
    std::vector<std::string> boxes;
    for (size_t at = 0; at + 8 <= bytes.size();) {
        const auto byte = [&](size_t i) { return static_cast<uint64_t>(static_cast<uint8_t>(bytes[at + i])); };
        uint64_t size = byte(0) << 24 | byte(1) << 16 | byte(2) << 8 | byte(3);
        if (size == 1 && at + 16 <= bytes.size()) {
            size = 0;
            for (size_t i = 8; i < 16; ++i)
                size = size << 8 | byte(i);
        }
        boxes.push_back(bytes.substr(at + 4, 4));
        if (size < 8 || at + size > bytes.size()) {
            boxes.push_back("");
            break;
        }
        at += size;
    }
    return boxes;
}

// A MOV recording goes out in fragments cut at key frames (so that a crash keeps all
// but the last group of pictures), and its close ends the file with the fragments'
// index: a whole file, every frame in it, at its time.
TEST(Record, MovIsWrittenInFragmentsAndClosedWithTheirIndex)
{
    const std::vector<EncodedFrame> clip =
        EncodeClip({AV_CODEC_ID_H264, 320, 240, kFrames, 250, AV_PIX_FMT_YUV420P, Scene::Pattern});
    ASSERT_EQ(clip.size(), static_cast<size_t>(kFrames));
    TempDir dir;
    const std::string path = dir.File("groups.mov");
    VXMedia media;
    ASSERT_EQ(media.StartRecord(path.c_str(), 0, 15, 2, 0, nullptr), 1);
    // Three groups of pictures: the clip's key frame again every 4 frames.
    for (int i = 0; i < kFrames; ++i) {
        const EncodedFrame& f = i % 4 == 0 ? clip[0] : clip[static_cast<size_t>(i)];
        ASSERT_EQ(Put(media, f.bytes, i % 4 == 0 ? 1 : 2), 0);
        Put(media, G711Tone(kIntervalMs * 8, false, i * kIntervalMs * 8), 0, 0);
    }
    ASSERT_EQ(media.StopRecord(), 1);
    const std::vector<std::string> boxes = TopLevelBoxes(path);
    ASSERT_FALSE(boxes.empty());
    EXPECT_EQ(boxes.front(), "ftyp");
    EXPECT_EQ(std::count(boxes.begin(), boxes.end(), "moov"), 1);
    EXPECT_EQ(std::count(boxes.begin(), boxes.end(), "moof"), 3) << "one fragment per group";
    EXPECT_EQ(boxes.back(), "mfra");
    const FileReport report = ReadRecording(path);
    EXPECT_EQ(report.video.packets, kFrames);
    EXPECT_EQ(report.video.keyPackets, 3);
    EXPECT_NEAR(report.video.end, kFrames * kIntervalMs / 1000.0, kIntervalMs / 1000.0);
}

// FFmpeg's parsers read past the end of what they are given: frames that end right
// before an unreadable page are recorded whole, for a moving scene and for a static
// one (P-frames of a few bytes).
TEST(Record, FramesEndingAtAnUnreadablePageAreRecorded)
{
    for (const Scene scene : {Scene::Pattern, Scene::Dark}) {
        SCOPED_TRACE(scene == Scene::Dark ? "static scene" : "moving scene");
        const std::vector<EncodedFrame> clip =
            EncodeClip({AV_CODEC_ID_H264, 320, 240, kFrames, 250, AV_PIX_FMT_YUV420P, scene});
        ASSERT_EQ(clip.size(), static_cast<size_t>(kFrames));
        TempDir dir;
        const std::string path = dir.File("guarded.mov");
        VXMedia media;
        ASSERT_EQ(media.StartRecord(path.c_str(), 0, 15, 0, 0, nullptr), 1);
        for (const EncodedFrame& f : clip) {
            const GuardedBytes bytes(f.bytes);
            ASSERT_NE(bytes.data(), nullptr);
            EXPECT_EQ(media.WriteRecordFrame(bytes.data(), bytes.size(), f.key ? 1 : 2, kIntervalMs, 0), 0);
        }
        ASSERT_EQ(media.StopRecord(), 1);
        EXPECT_EQ(ReadRecording(path).video.packets, kFrames);
    }
}

// Side data (15) and dropped frames (3) are not pictures; the start frame goes out once.
TEST(Record, SideDataAndDroppedFramesAreNotWritten)
{
    const std::vector<EncodedFrame>& clip = Clip(AV_CODEC_ID_H264);
    TempDir dir;
    const std::string path = dir.File("s.mov");
    VXMedia media;
    ASSERT_EQ(media.StartRecord(path.c_str(), 0, 15, 0, 0, nullptr), 1);
    const std::vector<uint8_t> side = {1, 2, 3, 4};
    for (const EncodedFrame& f : clip) {
        Put(media, side, 15);
        PutVideo(media, f);
        Put(media, f.bytes, 3);
    }
    ASSERT_EQ(media.StopRecord(), 1);
    EXPECT_EQ(ReadRecording(path).video.packets, kFrames);
}

// A stop right after the start writes nothing: a file already at that path stays.
TEST(Record, StopRightAfterStartLeavesAnExistingFileAlone)
{
    TempDir dir;
    const std::string path = dir.File("existing.mov");
    WriteText(path, "not a recording");
    VXMedia media;
    ASSERT_EQ(media.StartRecord(path.c_str(), 0, 15, 2, 0, nullptr), 1);
    EXPECT_EQ(media.StopRecord(), 0);
    EXPECT_EQ(ReadText(path), "not a recording");
    EXPECT_FALSE(media.IsRecording());
}

// Until a key frame arrives nothing can be decoded, so nothing is created.
TEST(Record, StopBeforeAnyKeyFrameCreatesNoFile)
{
    const std::vector<EncodedFrame>& clip = Clip(AV_CODEC_ID_H264);
    TempDir dir;
    const std::string path = dir.File("nokey.mov");
    VXMedia media;
    ASSERT_EQ(media.StartRecord(path.c_str(), 0, 15, 2, 0, nullptr), 1);
    const std::vector<uint8_t> codes = G711Tone(320, false);
    for (size_t i = 1; i < clip.size(); ++i) {
        Put(media, clip[i].bytes, 2);
        Put(media, codes, 0, 0);
    }
    EXPECT_EQ(media.StopRecord(), 0);
    EXPECT_FALSE(FileExists(path));
}

// Frames that never decode are kept only up to the pending budget; then the
// recording fails, says so once, and keeps nothing.
TEST(Record, UndecodableStreamFailsInsteadOfGrowing)
{
    TempDir dir;
    const std::string path = dir.File("garbage.mov");
    VXMedia media;
    ASSERT_EQ(media.StartRecord(path.c_str(), 0, 15, 0, 0, nullptr), 1);
    std::vector<uint8_t> junk(2000, 0x5A);
    junk[0] = 0;
    junk[1] = 0;
    junk[2] = 1;
    junk[3] = 0x65;  // an IDR slice header that leads nowhere
    int failures = 0;
    int frames = 0;
    for (; frames < MediaRecorder::kMaxPendingFrames + 10 && media.IsRecording(); ++frames)
        failures += Put(media, junk, 1) < 0;
    EXPECT_EQ(failures, 1);
    EXPECT_LE(frames, MediaRecorder::kMaxPendingFrames + 1);
    EXPECT_FALSE(media.IsRecording());
    EXPECT_EQ(Put(media, junk, 1), 0);
    EXPECT_FALSE(FileExists(path));
}

// A file that cannot be created is a failed recording, reported on the frame that
// needed it.
TEST(Record, UncreatableFileFailsTheRecording)
{
    const std::vector<EncodedFrame>& clip = Clip(AV_CODEC_ID_H264);
    TempDir dir;
    const std::string path = dir.File("taken.mov");
    VXMedia media;
    ASSERT_EQ(media.StartRecord(path.c_str(), 0, 15, 0, 0, nullptr), 1);
    ASSERT_EQ(mkdir(path.c_str(), 0700), 0);  // a folder took the name since
    int result = 0;
    for (size_t i = 0; i < clip.size() && result == 0; ++i)
        result = PutVideo(media, clip[i]);
    EXPECT_EQ(result, -1);
    EXPECT_FALSE(media.IsRecording());
    EXPECT_EQ(media.StopRecord(), 0);
}

TEST(Record, StartRefusesUnusableNamesAndFolders)
{
    VXMedia media;
    TempDir dir;
    const std::string longName(1100, 'a');
    const std::string folder = dir.File("folder.mov");
    const std::string link = dir.File("link.mov");
    ASSERT_EQ(mkdir(folder.c_str(), 0700), 0);
    ASSERT_EQ(symlink(dir.File("target.mov").c_str(), link.c_str()), 0);
    for (const char* name : {static_cast<const char*>(nullptr), "", longName.c_str(), "/no/such/folder/x.mov",
                             folder.c_str(), link.c_str()})
        EXPECT_EQ(media.StartRecord(name, 0, 15, 2, 0, nullptr), -1) << (name ? name : "null");
    EXPECT_FALSE(media.IsRecording());
    EXPECT_FALSE(FileExists(dir.File("target.mov"))) << "the link's target is not made";
}

// A new start closes the running recording first; both files are complete.
TEST(Record, SecondStartClosesTheFirstRecording)
{
    const std::vector<EncodedFrame>& clip = Clip(AV_CODEC_ID_H264);
    TempDir dir;
    VXMedia media;
    ASSERT_EQ(media.StartRecord(dir.File("one.mov").c_str(), 0, 15, 0, 0, nullptr), 1);
    FeedStream(media, clip, Audio::None);
    ASSERT_EQ(media.StartRecord(dir.File("two.mov").c_str(), 0, 15, 0, 0, nullptr), 1);
    FeedStream(media, clip, Audio::None);
    EXPECT_EQ(media.StopRecord(), 1);
    EXPECT_EQ(ReadRecording(dir.File("one.mov")).video.packets, kFrames);
    EXPECT_EQ(ReadRecording(dir.File("two.mov")).video.packets, kFrames);
}

// A new start closes the running recording first, also when its own name is unusable:
// the first file is complete, and nothing records.
TEST(Record, StartWithAnUnusableNameStillClosesTheRunningRecording)
{
    const std::vector<EncodedFrame>& clip = Clip(AV_CODEC_ID_H264);
    TempDir dir;
    for (const char* name : {static_cast<const char*>(nullptr), ""}) {
        VXMedia media;
        ASSERT_EQ(media.StartRecord(dir.File("first.mov").c_str(), 0, 15, 0, 0, nullptr), 1);
        FeedStream(media, clip, Audio::None);
        EXPECT_EQ(media.StartRecord(name, 0, 15, 0, 0, nullptr), -1);
        EXPECT_FALSE(media.IsRecording());
        EXPECT_EQ(media.StopRecord(), 0) << "nothing is left open";
        EXPECT_EQ(ReadRecording(dir.File("first.mov")).video.packets, kFrames);
    }
}

// Destroying the media object closes the recording so the file is complete.
TEST(Record, DestructionClosesTheFile)
{
    const std::vector<EncodedFrame>& clip = Clip(AV_CODEC_ID_H264);
    TempDir dir;
    const std::string path = dir.File("d.mov");
    {
        VXMedia media;
        ASSERT_EQ(media.StartRecord(path.c_str(), 0, 15, 2, 0, nullptr), 1);
        FeedStream(media, clip, Audio::Alaw);
    }
    EXPECT_EQ(ReadRecording(path).video.packets, kFrames);
}

// The sound begins with the first picture (the encoder's own delay hidden by the
// file's edit list), and the file declares the AAC configuration of its 8000 Hz mono
// sound: 0x15 0x88.
TEST(Record, EncodedSoundStartsWithThePicture)
{
    TempDir dir;
    const std::string path = dir.File("sync.mov");
    VXMedia media;
    ASSERT_EQ(media.StartRecord(path.c_str(), 0, 15, 2, 0, nullptr), 1);
    FeedStream(media, Clip(AV_CODEC_ID_H264), Audio::Alaw);
    ASSERT_EQ(media.StopRecord(), 1);
    const FileReport report = ReadRecording(path);
    ASSERT_FALSE(report.video.pts.empty());
    EXPECT_NEAR(report.audio.firstSound, report.video.pts.front(), 0.01);
    EXPECT_EQ(report.audio.extradata, (std::vector<uint8_t>{0x15, 0x88}));
    EXPECT_EQ(report.audio.decodeErrors, 0);
}

// An AVI declares the bit rate its sound is encoded at (what its header tells a player
// of the sound's data rate).
TEST(Record, AviDeclaresTheEncodedBitRate)
{
    TempDir dir;
    const std::string path = dir.File("rate.avi");
    VXMedia media;
    ASSERT_EQ(media.StartRecord(path.c_str(), 0, 15, 2, 0, nullptr), 1);
    for (int i = 0; i < 3; ++i)
        FeedStream(media, Clip(AV_CODEC_ID_H264), Audio::Alaw);
    ASSERT_EQ(media.StopRecord(), 1);
    const FileReport report = ReadRecording(path);
    ASSERT_FALSE(report.audio.pts.empty());
    const double seconds = report.audio.end - report.audio.pts.front();
    ASSERT_GT(seconds, 0);
    EXPECT_NEAR(double(report.audio.bitRate), report.audio.bytes * 8 / seconds, report.audio.bitRate * 0.05);
}

struct GapRow {
    const char* name;
    Audio audio;
    int gapMs;  // nothing sent for this long after the sixth picture
};

// A camera's stream that stops for a while and comes back (a dropped link): pictures
// every 40 ms, G.711 in 40 ms chunks or AAC every 128 ms, each with the device's time,
// and the given time with nothing. The file keeps the gap in its pictures, within a
// frame of the real one, and its sound leaves the same gap: it still ends with its
// picture, silence in encoded sound, a step of its times in copied AAC. A gap over a
// minute is no real distance: it takes the stream's interval, and the sound follows on.
TEST(Record, AGapInTheStreamStaysInTheFile)
{
    constexpr int kFrameMs = 40;
    constexpr int kAacMs = 128;
    const std::vector<EncodedFrame>& clip = Clip(AV_CODEC_ID_H264);
    static const std::vector<std::vector<uint8_t>> aac = EncodeAdtsTone(8000, 1, 16);
    ASSERT_FALSE(aac.empty());
    const GapRow rows[] = {{"alaw.mov", Audio::Alaw, 350},   {"aac.mov", Audio::Aac, 350},
                           {"alaw.avi", Audio::Alaw, 350},   {"ulaw.mov", Audio::Ulaw, 5000},
                           {"long.mov", Audio::Alaw, 70000}};
    for (const GapRow& row : rows) {
        SCOPED_TRACE(row.name);
        TempDir dir;
        const std::string path = dir.File(row.name);
        VXMedia media;
        ASSERT_EQ(media.StartRecord(path.c_str(), 0, 25, ConnectionAudioType(row.audio), 0, nullptr), 1);
        const bool real = row.gapMs <= kLongestRecordIntervalMs;
        const uint64_t start = 1700000000000ull;
        uint64_t lastVideo = 0;
        int g711Samples = 0;
        size_t aacIndex = 0;
        uint64_t nextAac = start;
        for (int i = 0; i < kFrames; ++i) {
            const uint64_t t = start + uint64_t(i * kFrameMs) + (i >= kFrames / 2 ? uint64_t(row.gapMs) : 0);
            const int interval = lastVideo == 0 ? kFrameMs : int(t - lastVideo);
            lastVideo = t;
            const EncodedFrame& f = clip[static_cast<size_t>(i)];
            ASSERT_EQ(media.WriteRecordFrame(f.bytes.data(), int(f.bytes.size()), f.key ? 1 : 2,
                                             real ? interval : 66, t), 0);
            if (row.audio == Audio::Aac) {
                if (i == kFrames / 2)
                    nextAac += uint64_t(row.gapMs);
                for (; nextAac <= t && aacIndex < aac.size(); nextAac += kAacMs, ++aacIndex)
                    ASSERT_EQ(media.WriteRecordFrame(aac[aacIndex].data(), int(aac[aacIndex].size()), -1, 0, nextAac),
                              0);
            } else {
                const std::vector<uint8_t> codes = G711Tone(kFrameMs * 8, row.audio == Audio::Ulaw, g711Samples);
                ASSERT_EQ(media.WriteRecordFrame(codes.data(), int(codes.size()), 0, 0, t), 0);
                g711Samples += kFrameMs * 8;
            }
        }
        ASSERT_EQ(media.StopRecord(), 1);
        const FileReport report = ReadRecording(path);
        ASSERT_EQ(report.video.pts.size(), static_cast<size_t>(kFrames));
        const double step = report.video.pts[kFrames / 2] - report.video.pts[kFrames / 2 - 1];
        EXPECT_NEAR(step, real ? (kFrameMs + row.gapMs) / 1000.0 : 0.066, kFrameMs / 1000.0);
        EXPECT_EQ(report.audio.decodeErrors, 0);
        // Beside the encoder's delay and the last frame's padding (an MP3 frame in AVI).
        EXPECT_NEAR(report.audio.end, report.video.end, 0.2 + (real ? 0 : row.gapMs / 1000.0))
            << "audio " << report.audio.pts.front() << " .. " << report.audio.end << ", video "
            << report.video.pts.front() << " .. " << report.video.end;
        if (row.audio != Audio::Aac) {
            const int silence = real ? row.gapMs * 8 : 0;
            EXPECT_GE(report.audio.decodedSamples, g711Samples + silence);
            EXPECT_LE(report.audio.decodedSamples, g711Samples + silence + 2 * 1152 + 1024);
        } else if (real) {
            double largest = 0;
            for (size_t k = 1; k < report.audio.pts.size(); ++k)
                largest = std::max(largest, report.audio.pts[k] - report.audio.pts[k - 1]);
            EXPECT_NEAR(largest, (kAacMs + row.gapMs) / 1000.0, kFrameMs / 1000.0);
        }
    }
}

// Sound that comes late and then in a burst (a device's sending that jitters, below
// MediaRecorder::kAudioGapMs) has no gap: not a sample of silence is added.
TEST(Record, AudioThatJittersHasNoGap)
{
    const std::vector<EncodedFrame>& clip = Clip(AV_CODEC_ID_H264);
    TempDir dir;
    const std::string path = dir.File("jitter.mov");
    VXMedia media;
    ASSERT_EQ(media.StartRecord(path.c_str(), 0, 25, 2, 0, nullptr), 1);
    const uint64_t start = 1700000000000ull;
    const int lateBy[kFrames] = {0, 0, 0, 0, 150, 111, 72, 33, 0, 0, 0, 0};  // then caught up
    int samples = 0;
    for (int i = 0; i < kFrames; ++i) {
        const uint64_t t = start + uint64_t(i * 40 + lateBy[i]);
        ASSERT_EQ(PutVideo(media, clip[static_cast<size_t>(i)], 40), 0);
        const std::vector<uint8_t> codes = G711Tone(320, false, samples);
        ASSERT_EQ(media.WriteRecordFrame(codes.data(), int(codes.size()), 0, 0, t), 0);
        samples += 320;
    }
    ASSERT_EQ(media.StopRecord(), 1);
    const FileReport report = ReadRecording(path);
    EXPECT_GE(report.audio.decodedSamples, samples);
    EXPECT_LE(report.audio.decodedSamples, samples + 2 * 1024);
}

// Sound of the other kind than the recording's (a camera that changed its audio codec)
// ends the recording there: WriteRecordFrame says so once, the file is complete and
// every packet in it decodes.
TEST(Record, AudioOfTheOtherCodecEndsTheRecording)
{
    static const std::vector<std::vector<uint8_t>> aac = EncodeAdtsTone(8000, 1, 4);
    ASSERT_FALSE(aac.empty());
    const std::vector<uint8_t> g711 = G711Tone(320, false);
    const struct {
        const char* name;
        Audio recorded;
        const std::vector<uint8_t>* before;
        int beforeKind;
        const std::vector<uint8_t>* after;
        int afterKind;
    } rows[] = {{"aac_then_g711.mov", Audio::Aac, &aac[0], -1, &g711, 0},
                {"g711_then_aac.mov", Audio::Alaw, &g711, 0, &aac[1], -1}};
    const std::vector<EncodedFrame>& clip = Clip(AV_CODEC_ID_H264);
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        TempDir dir;
        const std::string path = dir.File(row.name);
        VXMedia media;
        ASSERT_EQ(media.StartRecord(path.c_str(), 0, 15, ConnectionAudioType(row.recorded), 0, nullptr), 1);
        for (int i = 0; i < kFrames / 2; ++i) {
            ASSERT_EQ(PutVideo(media, clip[static_cast<size_t>(i)]), 0);
            ASSERT_EQ(Put(media, *row.before, row.beforeKind, 0), 0);
        }
        EXPECT_EQ(Put(media, *row.after, row.afterKind, 0), -1);
        EXPECT_FALSE(media.IsRecording());
        EXPECT_EQ(PutVideo(media, clip[kFrames / 2]), 0) << "nothing records any more";
        EXPECT_EQ(media.StopRecord(), 0);
        const FileReport report = ReadRecording(path);
        EXPECT_GE(report.video.packets, kFrames / 2 - 1);  // the last may wait in the parser
        EXPECT_EQ(report.video.decodeErrors, 0);
        EXPECT_GT(report.audio.packets, 0);
        EXPECT_EQ(report.audio.decodeErrors, 0);
    }
}

}  // namespace
