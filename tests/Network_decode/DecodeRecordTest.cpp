// The recording and snapshot steps of a connection: arming, the pre-buffer, starting,
// writing and stopping, and the file names the page gives; against the real decoder and
// recorder, and against a stand-in recorder that keeps what it is given.
#include "support/DecodeHarness.h"
#include "support/RecordFixtures.h"

#include "Network/wire/MediaFrameHeader.h"
#include "Network/connection/VXMediaConnectionMedia.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>

namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

struct Written {
    int length;
    int kind;
    int interval;
    uint64_t timestamp;
};

// The real decoder with a recorder that records its calls; a stop writes a file of
// fileBytes bytes under the recording's name.
class RecorderMedia : public VXMediaConnectionMedia {
public:
    int StartRecord(const char* name, uint8_t, int fps, int audioType, int, void*) override
    {
        std::lock_guard<std::mutex> lock(mutex);
        ++starts;
        file = name;
        startFps = fps;
        startAudioType = audioType;
        open = true;
        return 1;
    }
    int WriteRecordFrame(const uint8_t*, int length, int kind, int interval, uint64_t timestampMs) override
    {
        std::lock_guard<std::mutex> lock(mutex);
        if (failed) ++callsAfterFailure;
        if (!open) return 0;
        if (int(written.size()) == failAtWrite) {
            open = false;  // as the real recorder closes a recording that failed
            failed = true;
            return -1;
        }
        written.push_back({length, kind, interval, timestampMs});
        return 0;
    }
    int StopRecord(int64_t discardBelowBytes, int64_t* size) override
    {
        std::lock_guard<std::mutex> lock(mutex);
        int64_t ignored = 0;
        if (!size) size = &ignored;
        *size = -1;
        if (!open) return RECORD_STOP_NO_FILE;
        open = false;
        if (!createsFile) return RECORD_STOP_NO_FILE;  // stopped before it had a picture to start its file with
        *size = fileBytes;
        if (fileBytes < discardBelowBytes) return RECORD_STOP_DISCARDED;  // never reaches the name
        std::ofstream(file, std::ios::binary) << std::string(size_t(fileBytes), 'x');
        return RECORD_STOP_KEPT;
    }
    bool IsRecording() override
    {
        std::lock_guard<std::mutex> lock(mutex);
        return open;
    }

    static ConnectionMedia* Create(VXConnect*) { return new RecorderMedia; }

    std::mutex mutex;
    int starts = 0;
    int startFps = 0;
    int startAudioType = 0;
    std::string file;
    bool open = false;
    int fileBytes = 1000;
    bool createsFile = true;
    int failAtWrite = -1;  // the write (counted from 0) that fails, -1 none
    bool failed = false;
    int callsAfterFailure = 0;
    std::vector<Written> written;
};

class DecodeRecordTest : public ::testing::Test {
protected:
    void TearDown() override
    {
        owner.ReleaseHeldPicture();
        conn.reset();
        RemoveDecodeTestFactories();
    }
    void Open(ConnectionMediaFactory media)
    {
        InstallDecodeTestFactories(media);
        conn.reset(new DecodeConnection(owner));
        ASSERT_TRUE(conn->Connect());
        ASSERT_TRUE(conn->OpenLive());
    }
    RecorderMedia* Recorder() { return dynamic_cast<RecorderMedia*>(conn->get()->GetMedia()); }
    static std::vector<EncodedFrame> Clip(int frames)
    {
        ClipSpec spec;
        spec.frames = frames;
        return EncodeClip(spec);
    }

    TempDir dir;
    DecodeOwner owner;
    std::unique_ptr<DecodeConnection> conn;
};

// A frame decoded on arrival, outside the ring buffer: before the first key frame no
// picture comes; the key frame opens the decoder and starts an armed recording at 15
// frames a second; every picture reaches the owner as it was decoded, and every frame
// from the key frame on is recorded with the interval 60.
TEST_F(DecodeRecordTest, FramesDecodedOnArrival)
{
    InstallDecodeTestFactories(&RecorderMedia::Create);
    conn.reset(new DecodeConnection(owner));
    ASSERT_TRUE(conn->Connect());  // the video is open and the decode gate closed: no pass runs
    owner.keepLastPicture = true;
    ClipSpec spec;
    spec.frames = 4;
    const std::vector<EncodedFrame> clip = EncodeClip(spec);
    ASSERT_EQ(clip.size(), 4u);
    const std::vector<RgbaPicture> reference = ReferenceDecode(spec.codec, clip);
    ASSERT_EQ(reference.size(), 4u);
    VXConnect* c = conn->get();
    auto arrive = [&](const std::vector<uint8_t>& bytes, int type, uint64_t timestamp, const char* codec) {
        return c->DecodeFrameOnArrival(bytes.data(), int(bytes.size()), type, timestamp, codec);
    };
    ASSERT_TRUE(c->StartRecord(dir.File("direct.mov").c_str()));
    const std::vector<uint8_t> alaw(160, 0xD5);
    EXPECT_EQ(arrive(clip[1].bytes, MEDIA_FRAME_VIDEO, 960, "H264"), 1) << "no decoder before a key frame";
    EXPECT_EQ(arrive(alaw, MEDIA_FRAME_AUDIO, 970, "G711A"), 1);
    for (size_t i = 0; i < clip.size(); ++i) {
        EXPECT_EQ(arrive(clip[i].bytes, clip[i].key ? MEDIA_FRAME_KEY : MEDIA_FRAME_VIDEO, 1000 + 40 * i, "H264"), 0)
            << i;
    }
    EXPECT_EQ(arrive(alaw, MEDIA_FRAME_AUDIO, 1200, "G711A"), 1);
    EXPECT_EQ(c->DecodeFrameOnArrival(nullptr, 10, MEDIA_FRAME_VIDEO, 0, "H264"), -1);
    {
        std::lock_guard<std::mutex> lock(owner.mutex);
        ASSERT_EQ(owner.pictures.size(), 4u);
        EXPECT_EQ(owner.pictures[0].type, MEDIA_FRAME_KEY);
        // Same decoder and RGBA conversion as the reference: within 2 levels on average.
        const RgbaPicture& last = reference.back();
        ASSERT_EQ(owner.lastPicture.size(), last.pixels.size());
        EXPECT_LE(MeanByteDifference(owner.lastPicture, last.pixels), 2.0);
    }
    RecorderMedia* rec = Recorder();
    ASSERT_NE(rec, nullptr);
    std::lock_guard<std::mutex> lock(rec->mutex);
    EXPECT_EQ(rec->starts, 1);
    EXPECT_EQ(rec->startFps, -1) << "the stream's own rate";
    EXPECT_EQ(rec->startAudioType, 2);  // the A-law heard before the start
    ASSERT_EQ(rec->written.size(), 5u);
    const int kinds[] = {MEDIA_FRAME_KEY, MEDIA_FRAME_VIDEO, MEDIA_FRAME_VIDEO, MEDIA_FRAME_VIDEO, 0};
    const uint64_t stamps[] = {1000, 1040, 1080, 1120, 1200};
    // Each picture's real distance from the one before (the first from the picture at
    // 960 that came before the key frame); audio carries none.
    const int intervals[] = {40, 40, 40, 40, 0};
    for (size_t i = 0; i < rec->written.size(); ++i) {
        EXPECT_EQ(rec->written[i].kind, kinds[i]) << i;
        EXPECT_EQ(rec->written[i].timestamp, stamps[i]) << i;
        EXPECT_EQ(rec->written[i].interval, intervals[i]) << i;
    }
}

// The decoder's recorder refuses (its folder does not exist): the start is reported as a
// failure and the connection does not claim to record.
TEST_F(DecodeRecordTest, RefusedStartIsReportedAsFailure)
{
    Open(nullptr);
    const std::vector<EncodedFrame> clip = Clip(9);
    ASSERT_EQ(clip.size(), 9u);
    ASSERT_TRUE(conn->get()->StartRecord(dir.File("no-such-folder/rec.mov").c_str()));
    ASSERT_TRUE(conn->WriteClip(clip, "H264", 1000, 40));
    ASSERT_TRUE(owner.WaitUntil([&] { return !owner.recordEvents.empty(); }));
    {
        std::lock_guard<std::mutex> lock(owner.mutex);
        EXPECT_EQ(owner.recordEvents, (std::vector<TwoValues>{{0, -1}}));
    }
    EXPECT_FALSE(conn->get()->IsRecording());
    ASSERT_TRUE(owner.WaitPictures(9)) << "pictures keep flowing";
}

// Without audio the recorder starts once 8 frames are pre-buffered; the pre-buffer is
// written first, from its key frame, and every frame reaches the file exactly once.
TEST_F(DecodeRecordTest, StartsAfterEightFramesFromTheKeyFrame)
{
    Open(&RecorderMedia::Create);
    const std::vector<EncodedFrame> clip = Clip(12);
    ASSERT_EQ(clip.size(), 12u);
    ASSERT_TRUE(conn->get()->StartRecord(dir.File("rec.mov").c_str()));
    EXPECT_TRUE(conn->get()->IsRecording());
    ASSERT_TRUE(conn->WriteClip(clip, "H264", 1000, 40));
    ASSERT_TRUE(owner.WaitPictures(12));
    RecorderMedia* rec = Recorder();
    ASSERT_NE(rec, nullptr);
    std::lock_guard<std::mutex> lock(rec->mutex);
    EXPECT_EQ(rec->starts, 1);
    EXPECT_EQ(rec->startFps, -1) << "the file declares the stream's own rate";
    ASSERT_EQ(rec->written.size(), 12u);
    for (size_t i = 0; i < rec->written.size(); ++i) {
        const Written& w = rec->written[i];
        EXPECT_EQ(w.timestamp, 1000 + 40 * i) << i;
        EXPECT_EQ(w.kind, i == 0 ? MEDIA_FRAME_KEY : MEDIA_FRAME_VIDEO) << i;
        EXPECT_EQ(w.length, int(clip[i].bytes.size())) << i;
        // Pre-buffered and live frames alike carry their real distance from the one
        // before (25 frames a second); the first has none and takes the stream's
        // interval, which before its first second is the default 40 ms.
        EXPECT_EQ(w.interval, 40) << i;
    }
}

// A live view that falls behind while recording: the wall skips to the newest key frame,
// the recording still gets every frame once, in order.
TEST_F(DecodeRecordTest, LiveBacklogSkipKeepsEveryRecordedFrame)
{
    owner.holdFirstPicture = true;
    Open(&RecorderMedia::Create);
    const std::vector<EncodedFrame> clip = ThreeGroupClip();
    ASSERT_FALSE(clip.empty());
    const size_t newestKey = NewestKeyFrame(clip);
    ASSERT_TRUE(conn->get()->StartRecord(dir.File("rec.mov").c_str()));
    ASSERT_TRUE(conn->WriteClipBehindHeldPicture(clip, "H264", 1000, 40));

    const uint64_t last = 1000 + 40 * (clip.size() - 1);
    ASSERT_TRUE(owner.WaitUntil([&] { return !owner.frameStamps.empty() && owner.frameStamps.back() == last; }, 20s));
    {
        std::lock_guard<std::mutex> lock(owner.mutex);
        std::vector<uint64_t> shown{1000};
        for (size_t i = newestKey; i < clip.size(); ++i) shown.push_back(1000 + 40 * i);
        EXPECT_EQ(owner.frameStamps, shown);
    }
    RecorderMedia* rec = Recorder();
    ASSERT_NE(rec, nullptr);
    std::lock_guard<std::mutex> lock(rec->mutex);
    ASSERT_EQ(rec->written.size(), clip.size());
    for (size_t i = 0; i < rec->written.size(); ++i) {
        EXPECT_EQ(rec->written[i].timestamp, 1000 + 40 * i) << i;
    }
}

// With audio the recorder starts at the first audio frame, with that audio type, and the
// audio is written as G.711 (kind 0) with interval 0 from the pre-buffer.
TEST_F(DecodeRecordTest, AudioStartsTheRecordingAtOnce)
{
    Open(&RecorderMedia::Create);
    const std::vector<EncodedFrame> clip = Clip(3);
    ASSERT_EQ(clip.size(), 3u);
    ASSERT_TRUE(conn->get()->StartRecord(dir.File("rec.mov").c_str()));
    ASSERT_TRUE(conn->Write(clip[0].bytes, MEDIA_FRAME_KEY, 1000, "H264"));
    ASSERT_TRUE(conn->Write(std::vector<uint8_t>(160, 0xD5), MEDIA_FRAME_AUDIO, 1010, "G711A"));
    ASSERT_TRUE(conn->Write(clip[1].bytes, MEDIA_FRAME_VIDEO, 1100, "H264"));
    ASSERT_TRUE(owner.WaitPictures(2));
    RecorderMedia* rec = Recorder();
    std::lock_guard<std::mutex> lock(rec->mutex);
    EXPECT_EQ(rec->starts, 1);
    EXPECT_EQ(rec->startAudioType, 2);
    ASSERT_EQ(rec->written.size(), 3u);
    EXPECT_EQ(rec->written[0].kind, MEDIA_FRAME_KEY);
    EXPECT_EQ(rec->written[1].kind, 0);
    EXPECT_EQ(rec->written[1].interval, 0);
    EXPECT_EQ(rec->written[2].kind, MEDIA_FRAME_VIDEO);
    EXPECT_EQ(rec->written[2].interval, 100);
}

// A download is recorded, not shown: the recorder starts after 8 frames, declaring the
// stream's own rate, and the end marker is not written.
TEST_F(DecodeRecordTest, DownloadIsRecorded)
{
    InstallDecodeTestFactories(&RecorderMedia::Create);
    conn.reset(new DecodeConnection(owner));
    ASSERT_TRUE(conn->Connect());
    ASSERT_TRUE(conn->StartDownload());
    const std::vector<EncodedFrame> clip = Clip(9);
    ASSERT_EQ(clip.size(), 9u);
    ASSERT_TRUE(conn->get()->StartRecord(dir.File("download.mov").c_str()));
    ASSERT_TRUE(conn->WriteClip(clip, "H264", 7000, 40));
    ASSERT_TRUE(conn->Write(std::vector<uint8_t>(8, 0), MEDIA_FRAME_VIDEO, 7400, "H264"));
    ASSERT_TRUE(owner.WaitUntil([&] { return owner.events.size() >= 10; }));
    RecorderMedia* rec = Recorder();
    std::lock_guard<std::mutex> lock(rec->mutex);
    EXPECT_EQ(rec->starts, 1);
    EXPECT_EQ(rec->startFps, -1);
    ASSERT_EQ(rec->written.size(), 9u);
    EXPECT_EQ(rec->written.front().kind, MEDIA_FRAME_KEY);
    EXPECT_EQ(rec->written.back().timestamp, 7320u);
    for (const Written& w : rec->written) {
        EXPECT_EQ(w.interval, 40) << "the download keeps its 25 frames a second, at " << w.timestamp;
    }
    EXPECT_TRUE(owner.pictures.empty());
}

// A stopped recording shorter than 400000 bytes is deleted and reported; a longer one
// stays, without a report.
TEST_F(DecodeRecordTest, StopDeletesShortFiles)
{
    struct Row {
        int bytes;
        bool kept;
    };
    for (const Row row : {Row{1000, false}, Row{0, false}, Row{400000, true}}) {
        Open(&RecorderMedia::Create);
        const std::vector<EncodedFrame> clip = Clip(2);
        const std::string name = dir.File("rec" + std::to_string(row.bytes) + ".mov");
        ASSERT_TRUE(conn->get()->StartRecord(name.c_str()));
        ASSERT_TRUE(conn->Write(clip[0].bytes, MEDIA_FRAME_KEY, 1000, "H264"));
        ASSERT_TRUE(conn->Write(std::vector<uint8_t>(160, 0xD5), MEDIA_FRAME_AUDIO, 1010, "G711A"));
        ASSERT_TRUE(Eventually([&] { return Recorder()->IsRecording(); }));
        Recorder()->fileBytes = row.bytes;
        conn->get()->StopRecord();
        EXPECT_EQ(bool(std::ifstream(name)), row.kept) << row.bytes;
        {
            std::lock_guard<std::mutex> lock(owner.mutex);
            const std::vector<TwoValues> expected =
                row.kept ? std::vector<TwoValues>{} : std::vector<TwoValues>{{CONNECT_EVENT_SHORT_RECORD_DELETED, 29402}};
            EXPECT_EQ(owner.events, expected) << row.bytes;
            owner.events.clear();
        }
        EXPECT_FALSE(conn->get()->IsRecording());
        conn.reset();
        RemoveDecodeTestFactories();
    }
}

// A recording stopped before it made its file never deletes what was already at its
// path, however small: the page may have named a file of its own.
TEST_F(DecodeRecordTest, StopKeepsAFileTheRecordingDidNotMake)
{
    Open(&RecorderMedia::Create);
    const std::string name = dir.File("mine.mov");
    std::ofstream(name) << "the page's own file";
    const std::vector<EncodedFrame> clip = Clip(2);
    ASSERT_TRUE(conn->get()->StartRecord(name.c_str()));
    ASSERT_TRUE(conn->Write(clip[0].bytes, MEDIA_FRAME_KEY, 1000, "H264"));
    ASSERT_TRUE(conn->Write(std::vector<uint8_t>(160, 0xD5), MEDIA_FRAME_AUDIO, 1010, "G711A"));
    ASSERT_TRUE(Eventually([&] { return Recorder()->IsRecording(); }));
    Recorder()->createsFile = false;
    conn->get()->StopRecord();
    std::ifstream in(name);
    EXPECT_EQ(std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>()),
              "the page's own file");
    std::lock_guard<std::mutex> lock(owner.mutex);
    EXPECT_TRUE(owner.events.empty());
}

// A stop before the recorder started cancels the armed recording: it never starts later.
TEST_F(DecodeRecordTest, StopBeforeStartCancels)
{
    Open(&RecorderMedia::Create);
    const std::vector<EncodedFrame> clip = Clip(12);
    ASSERT_EQ(clip.size(), 12u);
    ASSERT_TRUE(conn->get()->StartRecord(dir.File("rec.mov").c_str()));
    conn->get()->StopRecord();
    EXPECT_FALSE(conn->get()->IsRecording());
    ASSERT_TRUE(conn->WriteClip(clip, "H264", 1000, 40));
    ASSERT_TRUE(owner.WaitPictures(12));
    std::lock_guard<std::mutex> lock(Recorder()->mutex);
    EXPECT_EQ(Recorder()->starts, 0);
    EXPECT_TRUE(Recorder()->written.empty());
}

// Names the connection cannot hold whole, and a second start while one is armed, are
// refused at once, and each refusal is reported.
TEST_F(DecodeRecordTest, StartRefusals)
{
    Open(&RecorderMedia::Create);
    EXPECT_FALSE(conn->get()->StartRecord(nullptr));
    EXPECT_FALSE(conn->get()->StartRecord(""));
    EXPECT_FALSE(conn->get()->StartRecord(std::string(200, 'a').c_str()));
    EXPECT_FALSE(conn->get()->IsRecording());
    EXPECT_TRUE(conn->get()->StartRecord(dir.File(std::string(150, 'a')).substr(0, 199).c_str()));
    EXPECT_FALSE(conn->get()->StartRecord(dir.File("second.mov").c_str()));
    EXPECT_TRUE(conn->get()->IsRecording()) << "the first goes on";
    std::lock_guard<std::mutex> lock(owner.mutex);
    EXPECT_EQ(owner.recordEvents, std::vector<TwoValues>(4, TwoValues{RECORD_EVENT_NOT_STARTED, -1}));
}

// A recording the recorder gives up on (its file cannot be written, say) ends there: the
// owner is told once, the connection no longer records, and nothing more is written.
TEST_F(DecodeRecordTest, FailedRecordingIsReportedAndEnds)
{
    Open(&RecorderMedia::Create);
    const std::vector<EncodedFrame> clip = Clip(12);
    ASSERT_EQ(clip.size(), 12u);
    Recorder()->failAtWrite = 10;
    ASSERT_TRUE(conn->get()->StartRecord(dir.File("rec.mov").c_str()));
    ASSERT_TRUE(conn->WriteClip(clip, "H264", 1000, 40));
    ASSERT_TRUE(owner.WaitPictures(12));
    ASSERT_TRUE(owner.WaitUntil([&] { return !owner.recordEvents.empty(); }));
    {
        std::lock_guard<std::mutex> lock(owner.mutex);
        EXPECT_EQ(owner.recordEvents, (std::vector<TwoValues>{{RECORD_EVENT_FAILED, -1}}));
    }
    EXPECT_FALSE(conn->get()->IsRecording());
    std::lock_guard<std::mutex> lock(Recorder()->mutex);
    EXPECT_EQ(Recorder()->written.size(), 10u);
    EXPECT_EQ(Recorder()->callsAfterFailure, 0) << "no frame goes to the recorder after it failed";
}

// A link that drops while recording and comes back (connect and open again) 1.35 s
// later: the recording goes on, and the first picture after the gap carries its real
// distance from the last one before it, as every other picture does; the sound goes on
// with the device's times, from which the recorder leaves the same gap.
TEST_F(DecodeRecordTest, ALinkThatCameBackKeepsTheGapInTheRecording)
{
    Open(&RecorderMedia::Create);
    const std::vector<EncodedFrame> clip = Clip(8);
    ASSERT_EQ(clip.size(), 8u);
    constexpr int kGapMs = 1350;
    ASSERT_TRUE(conn->get()->StartRecord(dir.File("gap.mov").c_str()));
    std::vector<uint64_t> sent;  // every frame's time, video and audio in order
    const auto stream = [&](uint64_t start) {
        for (size_t i = 0; i < clip.size(); ++i) {
            const uint64_t ts = start + 40 * i;
            ASSERT_TRUE(conn->Write(clip[i].bytes, clip[i].key ? MEDIA_FRAME_KEY : MEDIA_FRAME_VIDEO, ts, "H264"));
            ASSERT_TRUE(conn->Write(std::vector<uint8_t>(320, 0xD5), MEDIA_FRAME_AUDIO, ts + 1, "G711A"));
            sent.push_back(ts);
            sent.push_back(ts + 1);
        }
    };
    RecorderMedia* rec = Recorder();
    const auto recorded = [&](size_t n) {
        return Eventually([&] {
            std::lock_guard<std::mutex> lock(rec->mutex);
            return rec->written.size() >= n;
        });
    };
    stream(1000);
    ASSERT_TRUE(recorded(sent.size())) << "all of it before the link goes";
    ASSERT_TRUE(conn->Connect());
    ASSERT_TRUE(conn->OpenLive());
    const uint64_t back = 1000 + 40 * (clip.size() - 1) + 40 + kGapMs;
    stream(back);
    ASSERT_TRUE(recorded(sent.size()));
    std::lock_guard<std::mutex> lock(rec->mutex);
    EXPECT_EQ(rec->starts, 1);
    ASSERT_EQ(rec->written.size(), sent.size());
    for (size_t i = 0; i < sent.size(); ++i) {
        const Written& w = rec->written[i];
        EXPECT_EQ(w.timestamp, sent[i]) << i;
        if (w.kind != 0) {
            EXPECT_EQ(w.interval, i == clip.size() * 2 ? 40 + kGapMs : 40) << i;
        }
    }
}

// A camera that changes its video codec (H.265 to H.264) or its audio codec (AAC to
// G.711) while it is recorded: the recording ends at the change, its file complete with
// every frame before it and nothing after, every packet decoding; the owner is told
// once that the recording ended, and a later stop finds nothing to stop.
TEST_F(DecodeRecordTest, CodecChangeEndsTheRecordingWithACompleteFile)
{
    static const std::vector<std::vector<uint8_t>> aac = EncodeAdtsTone(8000, 1, 8);
    ASSERT_GE(aac.size(), 8u);
    const std::vector<uint8_t> alaw(320, 0xD5);
    const struct {
        const char* what;
        AVCodecID videoBefore, videoAfter;
        const char *codecBefore, *codecAfter;
        bool aacBefore, aacAfter;
    } rows[] = {
        {"video H.265 to H.264", AV_CODEC_ID_HEVC, AV_CODEC_ID_H264, "h265", "H264", false, false},
        {"audio AAC to G.711", AV_CODEC_ID_H264, AV_CODEC_ID_H264, "H264", "H264", true, false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        Open(nullptr);
        const std::vector<EncodedFrame> before = EncodeClip({row.videoBefore, 176, 144, 8});
        const std::vector<EncodedFrame> after = EncodeClip({row.videoAfter, 176, 144, 8});
        ASSERT_EQ(before.size(), 8u);
        ASSERT_EQ(after.size(), 8u);
        const std::string name = dir.File(std::string("change") + (row.aacBefore ? "_audio" : "_video") + ".mov");
        ASSERT_TRUE(conn->get()->StartRecord(name.c_str()));
        uint64_t ts = 1000;
        const auto stream = [&](const std::vector<EncodedFrame>& clip, const char* codec, bool withAac) {
            for (size_t i = 0; i < clip.size(); ++i, ts += 40) {
                ASSERT_TRUE(conn->Write(clip[i].bytes, clip[i].key ? MEDIA_FRAME_KEY : MEDIA_FRAME_VIDEO, ts, codec));
                if (withAac) {
                    ASSERT_TRUE(conn->Write(aac[i], MEDIA_FRAME_AUDIO, ts + 1, "AAC1"));
                } else {
                    ASSERT_TRUE(conn->Write(alaw, MEDIA_FRAME_AUDIO, ts + 1, "G711A"));
                }
            }
        };
        stream(before, row.codecBefore, row.aacBefore);
        ASSERT_TRUE(owner.WaitPictures(before.size()));
        ASSERT_TRUE(conn->get()->IsRecording()) << "the first codec is recorded";
        stream(after, row.codecAfter, row.aacAfter);
        ASSERT_TRUE(owner.WaitUntil([&] { return !owner.recordEvents.empty(); }));
        ASSERT_TRUE(owner.WaitPictures(before.size() + after.size())) << "the pictures go on";
        EXPECT_FALSE(conn->get()->IsRecording());
        conn->get()->StopRecord();
        {
            std::lock_guard<std::mutex> lock(owner.mutex);
            EXPECT_EQ(owner.recordEvents, (std::vector<TwoValues>{{RECORD_EVENT_FAILED, -1}}));
            EXPECT_TRUE(owner.events.empty()) << "not deleted as short: it ended, it was not stopped";
        }
        const FileReport report = ReadRecording(name);
        EXPECT_EQ(report.video.codec, row.videoBefore);
        // Every picture up to the change: the last may wait in the parser, and a change of
        // sound lets the picture before it in.
        EXPECT_GE(report.video.packets, int(before.size()) - 1);
        EXPECT_LE(report.video.packets, int(before.size()) + (row.aacBefore ? 1 : 0));
        EXPECT_EQ(report.video.decodedFrames, report.video.packets);
        EXPECT_EQ(report.video.decodeErrors, 0);
        EXPECT_EQ(report.audio.codec, AV_CODEC_ID_AAC);
        EXPECT_GT(report.audio.packets, 0);
        EXPECT_EQ(report.audio.decodeErrors, 0);
        EXPECT_EQ(FfmpegDecodeErrors(name), "");
        conn.reset();
        RemoveDecodeTestFactories();
        std::lock_guard<std::mutex> lock(owner.mutex);
        owner.recordEvents.clear();
        owner.events.clear();
        owner.pictures.clear();
    }
}

// The frame that ends a playback may name no codec (which reads as H.265): an H.264
// recording of the playback goes on over it, no codec change.
TEST_F(DecodeRecordTest, APlaybacksEndMarkerIsNoCodecChange)
{
    InstallDecodeTestFactories(&RecorderMedia::Create);
    conn.reset(new DecodeConnection(owner));
    ASSERT_TRUE(conn->Connect());
    ASSERT_TRUE(conn->StartPlayback());
    const std::vector<EncodedFrame> clip = Clip(9);
    ASSERT_EQ(clip.size(), 9u);
    ASSERT_TRUE(conn->get()->StartRecord(dir.File("playback.mov").c_str()));
    ASSERT_TRUE(conn->WriteClip(clip, "H264", 7000, 40, 1600000000));
    ASSERT_TRUE(conn->Write(std::vector<uint8_t>(8, 0), MEDIA_FRAME_VIDEO, 7360, ""));
    RecorderMedia* rec = Recorder();
    ASSERT_TRUE(Eventually([&] {
        std::lock_guard<std::mutex> lock(rec->mutex);
        return rec->written.size() >= 10 || !rec->open;
    }));
    EXPECT_TRUE(conn->get()->IsRecording());
    std::lock_guard<std::mutex> lock(owner.mutex);
    EXPECT_TRUE(owner.recordEvents.empty());
}

// ---- file names ----

constexpr char kTheirs[] = "the page's own file";
constexpr int kShortRecord = 400000;  // a recording that made its file and stays below is deleted
constexpr int kLong = kShortRecord + 50000;

// Runs the body with the current directory set to dir.
class InFolder {
public:
    explicit InFolder(const std::string& dir) : mOld(fs::current_path()) { fs::current_path(dir); }
    ~InFolder() { fs::current_path(mOld); }

private:
    fs::path mOld;
};

enum class Outcome {
    Written,   // a recording (or PNG) is at the name
    Refused,   // refused: nothing made, what was there is as it was
    TooShort,  // a recording too short to keep: not kept (29402), what was there is as it was
};

struct FileNameRow {
    const char* what;
    std::string name;
    std::function<void()> setup;  // what is there before
    Outcome outcome;
    int recordBytes;              // video to record: a made file shorter than kShortRecord is deleted
};

std::vector<FileNameRow> FileNameRows(const std::string& extension)
{
    const auto nothing = [] {};
    const auto theirs = [extension] { std::ofstream("old." + extension) << kTheirs; };
    const auto link = [extension] {
        std::ofstream("target") << kTheirs;
        fs::create_symlink("target", "link." + extension);
    };
    return {
        {"a new name", "new." + extension, nothing, Outcome::Written, kLong},
        {"a new name, too short a recording", "new." + extension, nothing, Outcome::TooShort, 0},
        {"an existing file", "old." + extension, theirs, Outcome::Written, kLong},
        // Never replaced by what is not kept: the page's file stays whole.
        {"an existing file, too short a recording", "old." + extension, theirs, Outcome::TooShort, 0},
        {"a symbolic link", "link." + extension, link, Outcome::Refused, 0},
        {"FFmpeg's pipe protocol", "pipe:1." + extension, nothing, Outcome::Written, kLong},
        {"a URL", "http://127.0.0.1:9/x." + extension, nothing, Outcome::Refused, 0},
        {"a missing folder", "missing/x." + extension, nothing, Outcome::Refused, 0},
    };
}

// No part file of a replacement, no folder made for a URL: only what the row expects.
void ExpectFolderHolds(const std::vector<std::string>& names)
{
    std::vector<std::string> found;
    for (const auto& entry : fs::directory_iterator("."))
        found.push_back(entry.path().filename().string());
    std::sort(found.begin(), found.end());
    std::vector<std::string> expected = names;
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(found, expected);
}

void ExpectUntouched(const FileNameRow& row)
{
    if (row.name.rfind("link.", 0) == 0) {
        EXPECT_TRUE(fs::is_symlink(fs::symlink_status(row.name))) << "the link is still a link";
        EXPECT_EQ(ReadText("target"), kTheirs) << "its target is as it was";
        ExpectFolderHolds({"target", row.name});
    } else if (row.name.rfind("old.", 0) == 0) {
        EXPECT_EQ(ReadText(row.name), kTheirs) << "the file at the name is as it was";
        ExpectFolderHolds({row.name});
    } else {
        ExpectFolderHolds({});
    }
}

// Whole clips until bytes went out, each frame followed by G.711 audio (which starts a
// recording at once); waits after each clip until the decode thread has shown it, so
// that the live stream never falls far enough behind to skip to a newer key frame.
void Stream(DecodeConnection& conn, DecodeOwner& owner, const std::vector<EncodedFrame>& clip, int bytesWanted)
{
    size_t pictures = 0;
    {
        std::lock_guard<std::mutex> lock(owner.mutex);
        pictures = owner.pictures.size();
    }
    uint64_t ts = 1000;
    int bytes = 0;
    for (size_t i = 0; i == 0 || bytes < bytesWanted || i % clip.size() != 0; ++i, ts += 40) {
        const EncodedFrame& f = clip[i % clip.size()];
        ASSERT_TRUE(conn.Write(f.bytes, f.key ? MEDIA_FRAME_KEY : MEDIA_FRAME_VIDEO, ts, "H264"));
        ASSERT_TRUE(conn.Write(std::vector<uint8_t>(320, 0xD5), MEDIA_FRAME_AUDIO, ts + 1, "G711A"));
        bytes += static_cast<int>(f.bytes.size());
        ++pictures;
        if ((i + 1) % clip.size() == 0) {
            ASSERT_TRUE(owner.WaitPictures(pictures, std::chrono::seconds(30)));
        }
    }
}

// The file names that "startrecord" and "capturepicture" hand to a connection are
// files and nothing else: a new name is created, an existing file is replaced (never
// deleted, and not at all by a recording too short to keep), a link is not followed,
// FFmpeg's protocol names ("pipe:") and URLs are plain names, and a missing folder is
// refused. Run against the real decoder and
// recorder, each row in a folder of its own that is also the current directory (so
// that the relative "pipe:" names land there).
TEST_F(DecodeRecordTest, FileNamesOfStartRecord)
{
    const std::vector<EncodedFrame> clip = EncodeClip({AV_CODEC_ID_H264, 1280, 720, 6});
    ASSERT_EQ(clip.size(), 6u);
    for (const FileNameRow& row : [] {
             std::vector<FileNameRow> rows = FileNameRows("mov");
             for (FileNameRow& row : FileNameRows("avi"))
                 rows.push_back(std::move(row));
             return rows;
         }()) {
        SCOPED_TRACE(std::string(row.what) + ": " + row.name);
        const std::string container = row.name.substr(row.name.size() - 3);
        TempDir rowDir;
        InFolder in(rowDir.path());
        row.setup();
        Open(nullptr);
        ASSERT_TRUE(conn->get()->StartRecord(row.name.c_str()));
        Stream(*conn, owner, clip, row.recordBytes);
        if (row.outcome == Outcome::Refused) {
            ASSERT_TRUE(owner.WaitUntil([&] { return !owner.recordEvents.empty(); }));
            std::lock_guard<std::mutex> lock(owner.mutex);
            EXPECT_EQ(owner.recordEvents, (std::vector<TwoValues>{{0, -1}})) << "the refusal is reported";
        }
        conn->get()->StopRecord();
        if (row.outcome == Outcome::Written) {
            // An absolute path: FFmpeg reading it back would take "pipe:1" for stdin.
            const FileReport report = ReadRecording(fs::absolute(row.name).string());
            EXPECT_EQ(report.format.substr(0, 3), container);
            EXPECT_GT(report.video.packets, 0);
            ExpectFolderHolds({row.name});
            std::lock_guard<std::mutex> lock(owner.mutex);
            EXPECT_TRUE(owner.events.empty()) << "no recording was deleted as short";
        } else {
            ExpectUntouched(row);
            std::lock_guard<std::mutex> lock(owner.mutex);
            const std::vector<TwoValues> shortDeleted = {{CONNECT_EVENT_SHORT_RECORD_DELETED, 29402}};
            EXPECT_EQ(owner.events, row.outcome == Outcome::TooShort ? shortDeleted : std::vector<TwoValues>{});
        }
        conn.reset();
        RemoveDecodeTestFactories();
        std::lock_guard<std::mutex> lock(owner.mutex);
        owner.recordEvents.clear();
        owner.events.clear();
    }
}

TEST_F(DecodeRecordTest, FileNamesOfCapturePicture)
{
    const std::vector<EncodedFrame> clip = EncodeClip({AV_CODEC_ID_H264, 176, 144, 1});
    ASSERT_EQ(clip.size(), 1u);
    for (const FileNameRow& row : FileNameRows("png")) {
        if (row.outcome == Outcome::TooShort) {
            continue;  // a snapshot has no size too short to keep
        }
        SCOPED_TRACE(std::string(row.what) + ": " + row.name);
        TempDir rowDir;
        InFolder in(rowDir.path());
        row.setup();
        Open(nullptr);
        ASSERT_TRUE(conn->get()->CaptureImage(row.name.c_str(), 1));
        ASSERT_TRUE(conn->Write(clip[0].bytes, MEDIA_FRAME_KEY, 1000, "H264"));
        ASSERT_TRUE(owner.WaitUntil([&] { return !owner.captures.empty(); }));
        {
            std::lock_guard<std::mutex> lock(owner.mutex);
            EXPECT_EQ(owner.captures[0], std::make_pair(row.outcome == Outcome::Written ? 1 : 0, row.name));
            owner.captures.clear();
        }
        if (row.outcome == Outcome::Written) {
            int width = 0, height = 0;
            std::vector<uint8_t> rgb;
            EXPECT_TRUE(ReadPngRgb(row.name, &width, &height, &rgb));
            EXPECT_EQ(width, 176);
            ExpectFolderHolds({row.name});
        } else {
            ExpectUntouched(row);
        }
        conn.reset();
        RemoveDecodeTestFactories();
    }
}

}  // namespace
