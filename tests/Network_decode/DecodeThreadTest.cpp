// The decode thread against the real ring buffer and the real decoder, with a fake owner.
#include "support/DecodeHarness.h"

#include "Network/VXConnectAccess.h"

#include "Network/connection/ConnectStatus.h"
#include "Network/wire/MediaFrameHeader.h"
#include "Network/connection/VXMediaConnectionMedia.h"
#include "media/G711.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>

namespace {

using namespace std::chrono_literals;

class DecodeThreadTest : public ::testing::Test {
protected:
    void SetUp() override { InstallDecodeTestFactories(); }
    void TearDown() override
    {
        owner.ReleaseHeldPicture();  // a failed test must not leave the decode thread held
        conn.reset();
        RemoveDecodeTestFactories();
    }
    void Open()
    {
        conn.reset(new DecodeConnection(owner));
        ASSERT_TRUE(conn->Connect());
    }
    size_t Pictures()
    {
        std::lock_guard<std::mutex> lock(owner.mutex);
        return owner.pictures.size();
    }
    int FirstFrameReports()
    {
        std::lock_guard<std::mutex> lock(owner.mutex);
        int n = 0;
        for (const DecodedPicture& p : owner.pictures) n += p.firstFrame;
        return n;
    }

    // A 176 x 144 H.264 clip with one key frame, opened on a live channel.
    static std::vector<EncodedFrame> Clip(int frames)
    {
        ClipSpec spec;
        spec.frames = frames;
        return EncodeClip(spec);
    }
    void OpenLiveWith(const std::vector<EncodedFrame>& clip)
    {
        Open();
        ASSERT_TRUE(conn->OpenLive());
        ASSERT_TRUE(conn->WriteClip(clip, "H264", 1000, 40));
    }

    static constexpr int kWidth = 176;
    static constexpr int kHeight = 144;
    DecodeOwner owner;
    std::unique_ptr<DecodeConnection> conn;
};

struct CodecRow {
    AVCodecID codec;
    const char* name;  // as the device names it in the frame
};

class DecodeCodecTest : public DecodeThreadTest, public ::testing::WithParamInterface<CodecRow> {};

// N frames give N pictures of the stream's size; each channel opening reports one first
// frame; the picture handed over is the decoded one.
TEST_P(DecodeCodecTest, PicturePerFrameAndOneFirstFramePerOpening)
{
    ClipSpec spec;
    spec.codec = GetParam().codec;
    spec.frames = 6;
    const std::vector<EncodedFrame> clip = EncodeClip(spec);
    ASSERT_EQ(clip.size(), 6u);
    const std::vector<RgbaPicture> reference = ReferenceDecode(spec.codec, clip);
    ASSERT_EQ(reference.size(), 6u);
    owner.keepLastPicture = true;
    Open();

    for (int opening = 1; opening <= 2; ++opening) {
        ASSERT_TRUE(conn->OpenLive());
        ASSERT_TRUE(conn->WriteClip(clip, GetParam().name, 1000, 40));
        ASSERT_TRUE(owner.WaitPictures(6u * opening)) << "opening " << opening << ": " << Pictures();
        EXPECT_EQ(FirstFrameReports(), opening);
    }
    ASSERT_TRUE(owner.WaitUntil([&] { return owner.frameTimes.size() >= 12; }));
    std::lock_guard<std::mutex> lock(owner.mutex);
    EXPECT_EQ(owner.pictures.size(), 12u) << "no picture without a frame";
    for (const DecodedPicture& p : owner.pictures) {
        EXPECT_EQ(p.size, spec.width * spec.height * 4);
    }
    EXPECT_EQ(owner.pictures[0].type, MEDIA_FRAME_KEY);
    EXPECT_EQ(owner.pictures[1].type, MEDIA_FRAME_VIDEO);
    for (const std::string& text : owner.frameTimes) EXPECT_EQ(text, "(null)");
    // Same decoder and bicubic RGBA conversion: within 2 levels on average.
    const RgbaPicture& last = reference.back();
    ASSERT_EQ(owner.lastPicture.size(), last.pixels.size());
    EXPECT_LE(MeanByteDifference(owner.lastPicture, last.pixels), 2.0);
}

INSTANTIATE_TEST_SUITE_P(Codecs, DecodeCodecTest,
                         ::testing::Values(CodecRow{AV_CODEC_ID_H264, "H264"}, CodecRow{AV_CODEC_ID_HEVC, "h265"}),
                         [](const auto& info) { return std::string(info.param.name); });

// Frames that come before a channel's first key frame are neither decoded nor reported,
// even with the decoder still open from the previous opening.
TEST_F(DecodeThreadTest, NothingBeforeTheFirstKeyFrame)
{
    const std::vector<EncodedFrame> clip = Clip(5);
    ASSERT_EQ(clip.size(), 5u);
    OpenLiveWith(clip);
    ASSERT_TRUE(owner.WaitPictures(5));

    ASSERT_TRUE(conn->OpenLive());
    for (size_t i = 1; i < clip.size(); ++i) {
        ASSERT_TRUE(conn->Write(clip[i].bytes, MEDIA_FRAME_VIDEO, 2000 + 40 * i, "H264"));
    }
    ASSERT_TRUE(conn->Write(std::vector<uint8_t>(160, 0xD5), MEDIA_FRAME_AUDIO, 2300, "G711A"));
    ASSERT_TRUE(conn->WriteClip(clip, "H264", 3000, 40));
    // The buffer is read in order: once the second clip is shown, what came before it
    // has been handled.
    ASSERT_TRUE(owner.WaitPictures(10));
    std::lock_guard<std::mutex> lock(owner.mutex);
    EXPECT_EQ(owner.pictures.size(), 10u);
    EXPECT_EQ(owner.pictures[5].type, MEDIA_FRAME_KEY);
    EXPECT_TRUE(owner.pictures[5].firstFrame);
    EXPECT_TRUE(owner.audio.empty()) << "audio before the key frame is dropped";
}

// A picture that passed the hand-over check just before a re-open is not announced as
// the new opening's first: it is the old stream's. Under load the page got a second
// "OnFirstFrame" in one connect cycle that way.
TEST_F(DecodeThreadTest, APictureOfAnOpeningThatEndedIsNotTheNextFirst)
{
    const std::vector<EncodedFrame> clip = Clip(3);
    OpenLiveWith(clip);
    ASSERT_TRUE(owner.WaitPictures(3));
    ASSERT_EQ(FirstFrameReports(), 1);
    // The re-open comes between the decode thread's check and the callback.
    bool bumped = false;
    owner.atPicture = [&bumped](VXConnect* c) {
        if (!bumped) {
            bumped = true;
            VXConnectAccess::BumpOpening(*c);
        }
    };
    ASSERT_TRUE(conn->Write(clip[0].bytes, MEDIA_FRAME_KEY, 2000, "H264"));
    ASSERT_TRUE(owner.WaitPictures(4));
    std::lock_guard<std::mutex> lock(owner.mutex);
    EXPECT_FALSE(owner.pictures[3].firstFrame) << "the ended opening's picture taken for the new one's first";
}

// A decode thread that has read everything waits for the next write instead of polling
// the buffer, and the write wakes it.
TEST_F(DecodeThreadTest, IdleThreadWaitsForTheNextWrite)
{
    const std::vector<EncodedFrame> clip = Clip(3);
    ASSERT_EQ(clip.size(), 3u);
    OpenLiveWith({clip[0], clip[1]});
    ASSERT_TRUE(owner.WaitPictures(2));
    ASSERT_TRUE(Eventually([&] { return conn->get()->IsDecodeThreadWaitingForData(); }));
    ASSERT_TRUE(conn->Write(clip[2].bytes, MEDIA_FRAME_VIDEO, 1080, "H264"));
    EXPECT_TRUE(owner.WaitPictures(3));
}

// A renderer that never takes its pictures slows the stream to one picture per 200 ms
// at most: every frame still becomes a picture.
TEST_F(DecodeThreadTest, StalledRendererCostsAtMost200msPerPicture)
{
    const std::vector<EncodedFrame> clip = Clip(4);
    ASSERT_EQ(clip.size(), 4u);
    owner.renderPromptly = false;
    OpenLiveWith(clip);
    ASSERT_TRUE(owner.WaitPictures(4, 5s));
    std::lock_guard<std::mutex> lock(owner.mutex);
    // The channel opening marks the hand-off done, so the first picture does not wait;
    // every later one waits out the 200 ms once (a key frame does not wait twice).
    const auto span = owner.pictures.back().at - owner.pictures.front().at;
    EXPECT_GE(span, 3 * 190ms);
    EXPECT_LE(span, 3 * 200ms + 1500ms) << "sanitizer slack included";
}

// Live audio: G.711 frames of 160 or 320 bytes are decoded whole, other lengths lose the
// 36-byte device header, and a frame no longer than the header holds nothing.
TEST_F(DecodeThreadTest, LiveG711Lengths)
{
    const std::vector<EncodedFrame> clip = Clip(1);
    ASSERT_EQ(clip.size(), 1u);
    OpenLiveWith(clip);

    struct Row {
        int length;
        const char* codec;
        uint8_t code;
        int pcmBytes;   // -1: no audio callback
        int16_t sample; // first sample (A-law 0xD5 is +8, 0x55 is -8; mu-law 0x80 is +32124)
    };
    const Row rows[] = {
        {160, "G711A", 0xD5, 320, 8},   {320, "G711A", 0x55, 640, -8}, {196, "G711U", 0x80, 320, 32124},
        {36, "G711A", 0xD5, -1, 0},     {4036, "G711A", 0xD5, 8000, 8}, {4037, "G711A", 0xD5, -1, 0},
    };
    uint64_t ts = 2000;
    for (const Row& row : rows) {
        std::vector<uint8_t> payload(size_t(row.length), row.code);
        std::fill(payload.begin(), payload.begin() + std::min<size_t>(36, payload.size()), uint8_t(0x00));
        if (row.length == 160 || row.length == 320) {
            std::fill(payload.begin(), payload.end(), row.code);
        }
        ASSERT_TRUE(conn->Write(payload, MEDIA_FRAME_AUDIO, ts += 20, row.codec));
    }
    // A marker frame behind the rows: once its audio arrives every row has been handled.
    ASSERT_TRUE(conn->Write(std::vector<uint8_t>(160, 0xAA), MEDIA_FRAME_AUDIO, ts + 20, "G711A"));
    std::vector<Row> expected;
    for (const Row& row : rows) {
        if (row.pcmBytes >= 0) expected.push_back(row);
    }
    ASSERT_TRUE(owner.WaitUntil([&] { return owner.audio.size() >= expected.size() + 1; }));
    std::lock_guard<std::mutex> lock(owner.mutex);
    ASSERT_EQ(owner.audio.size(), expected.size() + 1);
    for (size_t i = 0; i < expected.size(); ++i) {
        ASSERT_EQ(int(owner.audio[i].size()), expected[i].pcmBytes) << "row " << i;
        int16_t first;
        std::memcpy(&first, owner.audio[i].data(), sizeof(first));
        EXPECT_EQ(first, expected[i].sample) << "row " << i;
    }
    int16_t marker;
    std::memcpy(&marker, owner.audio.back().data(), sizeof(marker));
    EXPECT_EQ(marker, 32256);  // A-law 0xAA
}

// AAC named "AAC1" (no device header) and AAC recognised by its ADTS header alone both
// reach the owner as PCM.
TEST_F(DecodeThreadTest, AacByNameOrByHeader)
{
    const std::vector<EncodedFrame> clip = Clip(1);
    ASSERT_EQ(clip.size(), 1u);
    const std::vector<std::vector<uint8_t>> tone = EncodeAdtsTone(8000, 1, 8);
    ASSERT_GE(tone.size(), 8u);
    OpenLiveWith(clip);
    // "AAC" frames carry the 36-byte device header, "AAC1" frames none, and frames under
    // another name are known by their ADTS header.
    const char* names[] = {"AAC", "AAC1", "XYZ"};
    uint64_t ts = 2000;
    for (size_t i = 0; i < 8; ++i) {
        std::vector<uint8_t> payload = tone[i];
        if (i % 3 == 0) payload.insert(payload.begin(), 36, uint8_t(0x5A));
        ASSERT_TRUE(conn->Write(payload, MEDIA_FRAME_AUDIO, ts += 128, names[i % 3]));
    }
    ASSERT_TRUE(owner.WaitUntil([&] { return owner.audio.size() >= 6; }));
    std::lock_guard<std::mutex> lock(owner.mutex);
    // 1024 samples of 8000 Hz mono each; a frame taken for G.711 would give twice its
    // length less the header instead.
    for (const auto& pcm : owner.audio) {
        EXPECT_EQ(pcm.size(), 2048u);
    }
}

// The real decoder, counting how often its audio decoder is opened.
class AudioOpenCounter : public VXMediaConnectionMedia {
public:
    int InitAudioDecoder(AVCodecID codec, int rate, int channels, int bits, int frameSize) override
    {
        ++opens;
        return VXMediaConnectionMedia::InitAudioDecoder(codec, rate, channels, bits, frameSize);
    }
    static ConnectionMedia* Create(VXConnect*) { return new AudioOpenCounter; }
    static std::atomic<int> opens;
};
std::atomic<int> AudioOpenCounter::opens{0};

// The AAC step outside the decode pass opens its decoder once per connect; each ADTS
// frame's PCM (1024 samples) goes to the owner, and its size to the log line.
TEST_F(DecodeThreadTest, AacStepOpensItsDecoderOncePerConnect)
{
    InstallDecodeTestFactories(&AudioOpenCounter::Create);
    AudioOpenCounter::opens = 0;
    const std::vector<std::vector<uint8_t>> tone = EncodeAdtsTone(8000, 1, 8);
    ASSERT_GE(tone.size(), 8u);
    Open();  // connected, no channel open: the decode pass does not run
    testing::internal::CaptureStdout();
    int decoded = 0;
    for (size_t i = 0; i < 4; ++i) {
        const int n = conn->get()->DecodeAacAudioOnce(tone[i].data(), int(tone[i].size()));
        EXPECT_TRUE(n == 0 || n == 2048) << i << ": " << n;
        decoded += n;
    }
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("1mDecoder->DecodeAudio====outsize=2048\n"), std::string::npos);
    EXPECT_EQ(AudioOpenCounter::opens.load(), 1);
    {
        std::lock_guard<std::mutex> lock(owner.mutex);
        EXPECT_EQ(owner.audio.size(), size_t(decoded / 2048));
        EXPECT_GE(owner.audio.size(), 2u);
        for (const auto& pcm : owner.audio) EXPECT_EQ(pcm.size(), 2048u);
        owner.statuses.clear();
    }
    EXPECT_EQ(conn->get()->DecodeAacAudioOnce(nullptr, 10), -1);

    conn->get()->Connect("ABCDEFGHIJ", "admin:pw");  // disconnects, connects again
    ASSERT_TRUE(owner.WaitStatus(NET_STATUS_CONNECTED));
    EXPECT_GE(conn->get()->DecodeAacAudioOnce(tone[4].data(), int(tone[4].size())), 0);
    EXPECT_GE(conn->get()->DecodeAacAudioOnce(tone[5].data(), int(tone[5].size())), 0);
    EXPECT_EQ(AudioOpenCounter::opens.load(), 2) << "opened again after the new connect, and only once";
}

// Playback: the device's playback time goes to the owner only when it moves forward; a
// full buffer pauses the remote playback and a drained one continues it, both through
// the task thread.
TEST_F(DecodeThreadTest, PlaybackTimesAndFlowControl)
{
    const std::vector<EncodedFrame> clip = Clip(48);
    ASSERT_EQ(clip.size(), 48u);
    Open();
    ASSERT_TRUE(conn->StartPlayback());
    // Written at once, while the first picture's one-second pre-roll lets them pile up.
    ASSERT_TRUE(conn->WriteClip(clip, "H264", 5000, 40, 1600000000));
    ASSERT_TRUE(FakeConnector::log.WaitFor("playBackPause 77", 10s));
    ASSERT_TRUE(FakeConnector::log.WaitFor("playBackContinue 77", 10s));
    ASSERT_TRUE(owner.WaitUntil([&] { return owner.frameTimes.size() >= 48; }, 15s));
    {
        std::lock_guard<std::mutex> lock(DecodeConnector::threadsMutex);
        ASSERT_FALSE(DecodeConnector::flowThreads.empty());
        for (const std::thread::id& id : DecodeConnector::flowThreads) {
            EXPECT_EQ(id, DecodeConnector::taskThread) << "the connector is called from the task thread only";
        }
    }
    std::lock_guard<std::mutex> lock(owner.mutex);
    EXPECT_NE(owner.decodeThread, DecodeConnector::taskThread);
    // The on-screen time of a recorded picture is the device's time as local calendar
    // text; live pictures of this clip carry times before 2000 and get none (below).
    ASSERT_EQ(owner.frameTimes.size(), 48u);
    for (const std::string& text : owner.frameTimes) {
        EXPECT_EQ(text.size(), 19u) << text;
        EXPECT_EQ(text.substr(0, 3), "202") << text;
    }
    ASSERT_EQ(owner.playbackTimes.size(), 48u);
    for (size_t i = 0; i < owner.playbackTimes.size(); ++i) {
        EXPECT_EQ(owner.playbackTimes[i], (TwoValues{0, 1600000000 + int(i)})) << i;
    }
}

// The page's pause holds while the frames already buffered drain: flow control resumes
// only the pauses it made itself.
TEST_F(DecodeThreadTest, PageSPauseHoldsWhileTheBufferDrains)
{
    const std::vector<EncodedFrame> clip = Clip(10);
    Open();
    ASSERT_TRUE(conn->StartPlayback());
    conn->get()->PausePlayback(0);
    ASSERT_TRUE(FakeConnector::log.WaitFor("playBackPause 77", 10s));
    ASSERT_TRUE(Eventually([&] { return conn->get()->GetPlayState() == PLAY_STATE_PAUSED; }));
    ASSERT_TRUE(conn->WriteClip(clip, "H264", 5000, 40, 1600000000));
    ASSERT_TRUE(owner.WaitUntil([&] { return owner.frameTimes.size() >= clip.size(); }, 15s));
    conn->get()->CtrlPTZ(3, 0);  // a later command: the task thread has run anything queued before it
    ASSERT_TRUE(FakeConnector::log.WaitFor("ptzCtrl 0 3 1", 10s));
    EXPECT_EQ(FakeConnector::log.IndexOf("playBackContinue 77"), -1);
    EXPECT_EQ(conn->get()->GetPlayState(), PLAY_STATE_PAUSED);

    conn->get()->ContinuePlayback(0);
    ASSERT_TRUE(FakeConnector::log.WaitFor("playBackContinue 77", 10s));
    EXPECT_TRUE(Eventually([&] { return conn->get()->GetPlayState() == PLAY_STATE_PLAYING; }));
}

// Download: every video frame read reports its timestamp as progress, the 8-byte frame
// reports the end; nothing is decoded or shown.
TEST_F(DecodeThreadTest, DownloadProgressAndEnd)
{
    const std::vector<EncodedFrame> clip = Clip(3);
    ASSERT_EQ(clip.size(), 3u);
    Open();
    ASSERT_TRUE(conn->StartDownload());
    ASSERT_TRUE(conn->WriteClip(clip, "H264", 7000, 40));
    ASSERT_TRUE(conn->Write(std::vector<uint8_t>(8, 0), MEDIA_FRAME_VIDEO, 7200, "H264"));
    ASSERT_TRUE(owner.WaitUntil([&] { return owner.events.size() >= 4; }));
    std::lock_guard<std::mutex> lock(owner.mutex);
    const std::vector<TwoValues> expected = {
        {7000, 0}, {7040, 0}, {7080, 0}, {CONNECT_EVENT_DOWNLOAD_FINISHED, 29401}};
    EXPECT_EQ(owner.events, expected);
    EXPECT_TRUE(owner.pictures.empty());
}

// A snapshot is armed only while video is open; the next picture is written as PNG at
// the picture's size and reported.
TEST_F(DecodeThreadTest, SnapshotOfTheNextPicture)
{
    const std::vector<EncodedFrame> clip = Clip(3);
    ASSERT_EQ(clip.size(), 3u);
    TempDir dir;
    const std::string name = dir.File("shot.png");
    Open();
    ASSERT_TRUE(conn->OpenLive());
    ASSERT_TRUE(conn->get()->CaptureImage(name.c_str(), 1));
    EXPECT_FALSE(conn->get()->CaptureImage("", 1)) << "a name the decoder refuses";
    ASSERT_TRUE(conn->WriteClip(clip, "H264", 1000, 40));
    ASSERT_TRUE(owner.WaitUntil([&] { return owner.captures.size() >= 2; }));
    {
        std::lock_guard<std::mutex> lock(owner.mutex);
        EXPECT_EQ(owner.events, (std::vector<TwoValues>{{CONNECT_EVENT_SNAPSHOT_ARMED, 0}}));
        EXPECT_EQ(owner.captures.size(), 2u);
        EXPECT_EQ(owner.captures[0], std::make_pair(0, std::string())) << "the refused one, at once";
        EXPECT_EQ(owner.captures[1], std::make_pair(1, name));
    }
    int width = 0, height = 0;
    std::vector<uint8_t> rgb;
    ASSERT_TRUE(ReadPngRgb(name, &width, &height, &rgb));
    EXPECT_EQ(width, kWidth);
    EXPECT_EQ(height, kHeight);

    conn->get()->CloseChannel(0, 1);
    EXPECT_FALSE(conn->get()->CaptureImage(name.c_str(), 1)) << "no video open";
    EXPECT_FALSE(conn->get()->CaptureImageSilent(name.c_str()));
    std::lock_guard<std::mutex> lock(owner.mutex);
    EXPECT_EQ(owner.captures.back(), std::make_pair(0, name)) << "told at once; the silent one is not";
    EXPECT_EQ(owner.captures.size(), 3u);
}

// A renderer stalls on the first picture while three groups of pictures arrive. Live
// video skips to the newest key frame and shows everything from there; a playback keeps
// every frame.
struct BacklogRow {
    const char* name;
    bool live;
};
class DecodeBacklogTest : public DecodeThreadTest, public ::testing::WithParamInterface<BacklogRow> {};

TEST_P(DecodeBacklogTest, LiveSkipsToTheNewestKeyFramePlaybackKeepsEveryFrame)
{
    const std::vector<EncodedFrame> clip = ThreeGroupClip();
    ASSERT_FALSE(clip.empty());
    const size_t newestKey = NewestKeyFrame(clip);
    owner.holdFirstPicture = true;
    Open();
    ASSERT_TRUE(GetParam().live ? conn->OpenLive() : conn->StartPlayback());
    const uint64_t start = 5000;
    const int step = 40;
    const int firstExtra = GetParam().live ? 0 : 1600000000;
    ASSERT_TRUE(conn->WriteClipBehindHeldPicture(clip, "H264", start, step, firstExtra));

    const uint64_t last = start + uint64_t(step) * (clip.size() - 1);
    ASSERT_TRUE(owner.WaitUntil([&] { return !owner.frameStamps.empty() && owner.frameStamps.back() == last; }, 20s));
    std::vector<uint64_t> expected{start};
    for (size_t i = GetParam().live ? newestKey : 1; i < clip.size(); ++i) {
        expected.push_back(start + uint64_t(step) * i);
    }
    std::lock_guard<std::mutex> lock(owner.mutex);
    EXPECT_EQ(owner.frameStamps, expected);
    ASSERT_GE(owner.pictures.size(), 2u);
    EXPECT_EQ(owner.pictures[1].type, GetParam().live ? MEDIA_FRAME_KEY : MEDIA_FRAME_VIDEO);
}

INSTANTIATE_TEST_SUITE_P(Modes, DecodeBacklogTest,
                         ::testing::Values(BacklogRow{"Live", true}, BacklogRow{"Playback", false}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
