// The picture a camera sends is the picture its window shows: a simulated camera's
// stream in the wall's single window, read back from a screenshot and compared with the
// same stream decoded, converted and scaled here.
#include "MediaCache.h"
#include "devicesim/Simulator.h"
#include "media/AvPtr.h"
#include "support/ScreenPictures.h"
#include "support/WallhostRun.h"

extern "C" {
#include <libavcodec/avcodec.h>
}

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

// Receives every picture the decoder has ready and converts it.
bool ReceivePictures(AVCodecContext* decoder, AVFrame* frame, std::vector<Picture>* out, std::string* error)
{
    for (;;) {
        const int rc = avcodec_receive_frame(decoder, frame);
        if (rc == AVERROR(EAGAIN) || rc == AVERROR_EOF) {
            return true;
        }
        if (rc < 0 || frame->format != AV_PIX_FMT_YUV420P) {
            *error = rc < 0 ? "decoding failed" : "the decoder gave a picture that is not YUV 4:2:0";
            return false;
        }
        out->push_back(Yuv420ToRgba(frame->width, frame->height, frame->data[0], frame->linesize[0], frame->data[1],
                                    frame->data[2], frame->linesize[1]));
        av_frame_unref(frame);
    }
}

// The group of pictures decoded to RGBA, picture n being the one whose counter is n.
std::vector<Picture> DecodeGroup(const devicesim::EncodedVideo& video, std::string* error)
{
    std::vector<Picture> pictures;
    const AVCodec* codec = avcodec_find_decoder(video.codecName == "h265" ? AV_CODEC_ID_HEVC : AV_CODEC_ID_H264);
    AvCodecContextPtr decoder(codec ? avcodec_alloc_context3(codec) : nullptr);
    AvFramePtr frame(av_frame_alloc());
    AvPacketPtr packet(av_packet_alloc());
    if (!decoder || !frame || !packet || avcodec_open2(decoder.get(), codec, nullptr) < 0) {
        *error = "cannot open the decoder";
        return {};
    }
    for (const devicesim::EncodedFrame& encoded : video.frames) {
        if (av_new_packet(packet.get(), static_cast<int>(encoded.data.size())) < 0) {
            *error = "out of memory";
            return {};
        }
        std::copy(encoded.data.begin(), encoded.data.end(), packet->data);
        const int rc = avcodec_send_packet(decoder.get(), packet.get());
        av_packet_unref(packet.get());
        if (rc < 0) {
            *error = "the decoder refused a packet";
            return {};
        }
        if (!ReceivePictures(decoder.get(), frame.get(), &pictures, error)) {
            return {};
        }
    }
    if (avcodec_send_packet(decoder.get(), nullptr) < 0) {
        *error = "the decoder refused the end of the stream";
        return {};
    }
    if (!ReceivePictures(decoder.get(), frame.get(), &pictures, error)) {
        return {};
    }
    return pictures;
}

// The frame counter the simulator draws over every picture: 16 blocks of 16 x 16 video
// pixels along the top edge, bit 15 first, white for 1 and black for 0. `cell` shows
// the video scaled to its size; each block is read at its centre. -1 when a block is
// neither clearly white nor clearly black (no counter where it should be).
int ReadFrameCounter(const Picture& cell, int videoWidth, int videoHeight)
{
    constexpr int kBlock = 16;
    int value = 0;
    for (int bit = 0; bit < 16; ++bit) {
        const int x = (bit * kBlock + kBlock / 2) * cell.width / videoWidth;
        const int y = (kBlock / 2) * cell.height / videoHeight;
        const uint8_t* p = cell.At(x, y);
        const int level = (p[0] + p[1] + p[2]) / 3;
        if (level > 60 && level < 195) {
            return -1;
        }
        value = value << 1 | (level >= 195 ? 1 : 0);
    }
    return value;
}

// The page behind the plug-in in the screenshots (--page-color).
constexpr uint8_t kPageColour[3] = {0x20, 0x30, 0x40};
const char* const kPageColourOption = "203040";

// Pixels of a screenshot outside its top-left cellWidth x cellHeight cell that are not
// the page's colour: the view beyond the grid shows the page, as an empty window does.
int PixelsBeyondTheCellNotOfThePage(const Picture& wall, int cellWidth, int cellHeight)
{
    int count = 0;
    for (int y = 0; y < wall.height; ++y) {
        for (int x = y < cellHeight ? cellWidth : 0; x < wall.width; ++x) {
            count += !std::equal(wall.At(x, y), wall.At(x, y) + 3, kPageColour);
        }
    }
    return count;
}

class WindowPictureTest : public WallhostTest {
protected:
    void SetUp() override
    {
        WallhostTest::SetUp();
        std::string error;
        sim_ = devicesim::Simulator::start(devicesim::SimConfig{}, "127.0.0.1:0", &error);
        ASSERT_TRUE(sim_) << error;
    }
    void TearDown() override
    {
        sim_.reset();
        WallhostTest::TearDown();
    }
    std::unique_ptr<devicesim::Simulator> sim_;
};

// The page connects a camera, opens its video in window 0 of a wall switched to its
// single window and takes a screenshot once pictures flow.
std::vector<std::string> SingleWindowScript(const std::string& device, int viewWidth, int viewHeight)
{
    return {
        R"({"host":"view","w":)" + std::to_string(viewWidth) + R"(,"h":)" + std::to_string(viewHeight) + "}",
        R"({"command":"splitscreen","mode":0})",
        R"({"command":"connect","connstr":")" + device + R"(","verify":"admin:pic","ctx":1})",
        R"({"host":"wait_event","cmd":"OnConnected","timeout_ms":10000})",
        R"({"command":"openvideo","winindex":0,"conn":1,"channel":0,"stream":0})",
        R"({"host":"wait_event","cmd":"OnFirstFrame","timeout_ms":10000})",
        R"({"host":"wait_swaps","count":3,"timeout_ms":30000})",
        R"({"host":"screenshot","file":"wall.png"})",
    };
}

}  // namespace

// The wall stretches a plain picture over its whole cell (view mode 0 keeps no aspect).
// The single window's cell is 12 grid units each way, a unit being the view's side
// divided by 12 (integer division), from the top-left corner: a 640 x 480 view gives a
// 636 x 480 cell. The selected window's outline lies on the cell's edge, so a margin
// of kMargin pixels is left out of the comparison. Outside its cell the page shows.
TEST_F(WindowPictureTest, TheWindowShowsTheDecodedPictureScaledToItsCell)
{
    // Mean absolute difference per channel allowed between screenshot and reference.
    // The wall's own colour conversion and the GL filtering round differently from the
    // reference's, which leaves about 1.5 levels; the picture shifted by one video pixel
    // already gives 3.8.
    constexpr double kTolerance = 2.5;
    constexpr int kMargin = 4;
    const struct {
        const char* device;
        const char* address;
        devicesim::VideoCodec codec;
        int streamWidth, streamHeight;
        int viewWidth, viewHeight;
    } rows[] = {
        {"VWPICTURE01", "10.0.3.1", devicesim::VideoCodec::H264, 320, 240, 640, 480},  // enlarged 1.9875 x 2
        {"VWPICTURE02", "10.0.3.2", devicesim::VideoCodec::H264, 640, 360, 480, 360},  // narrowed 0.75 x 1
        {"VWPICTURE03", "10.0.3.3", devicesim::VideoCodec::H265, 320, 240, 480, 360},  // enlarged 1.5 x 1.5
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.device);
        devicesim::DeviceConfig camera;
        camera.id = row.device;
        camera.ip = row.address;
        camera.password = "pic";
        devicesim::StreamConfig stream;
        stream.codec = row.codec;
        stream.width = row.streamWidth;
        stream.height = row.streamHeight;
        camera.channels[0].streams.push_back(stream);
        std::string error;
        ASSERT_TRUE(sim_->addDevice(camera, &error)) << error;

        const HostRun run = Run(SingleWindowScript(row.device, row.viewWidth, row.viewHeight),
                                {"--plugin", VideowallPluginPath(), "--page-color", kPageColourOption},
                                {"ALSOFT_DRIVERS=null", "DEVICESIM_ADDR=" + sim_->address()});
        ASSERT_EQ(run.exitCode, 0) << run.errors;
        Picture wall;
        ASSERT_TRUE(ReadPicture(Path("wall.png"), &wall));
        ASSERT_EQ(wall.width, row.viewWidth);
        ASSERT_EQ(wall.height, row.viewHeight);
        const Picture cell = CropPicture(wall, 0, 0, row.viewWidth / 12 * 12, row.viewHeight / 12 * 12);
        EXPECT_EQ(PixelsBeyondTheCellNotOfThePage(wall, cell.width, cell.height), 0)
            << "the wall drew outside its cell";

        const int counter = ReadFrameCounter(cell, row.streamWidth, row.streamHeight);
        ASSERT_GE(counter, 0) << "no frame counter in the window";
        ASSERT_LT(counter, stream.gop) << "the counter names no picture of the group";

        const auto video = devicesim::encodeVideo(stream, devicesim::sceneFor(camera, 0, 0), &error);
        ASSERT_TRUE(video) << error;
        const std::vector<Picture> decoded = DecodeGroup(*video, &error);
        ASSERT_EQ(decoded.size(), static_cast<size_t>(stream.gop)) << error;
        const Picture reference = ScaleBilinear(decoded[counter], cell.width, cell.height);

        const RgbMeans shown = MeanAbsoluteDifference(cell, reference, kMargin);
        EXPECT_LT(shown.Largest(), kTolerance) << "picture " << counter << ": r " << shown.r << " g " << shown.g
                                               << " b " << shown.b;
        // The comparison tells pictures apart: another picture of the group (the pattern
        // has moved on) and a flat picture of the reference's own mean colour (a black
        // window or a logo would be further still) are both well outside the tolerance.
        const Picture other = ScaleBilinear(decoded[(counter + stream.gop / 2) % stream.gop], cell.width, cell.height);
        EXPECT_GT(MeanAbsoluteDifference(cell, other, kMargin).Largest(), 3 * kTolerance);
        const RgbMeans mean = MeanRgb(reference, kMargin);
        const Picture flat = FlatPicture(cell.width, cell.height, static_cast<uint8_t>(mean.r),
                                         static_cast<uint8_t>(mean.g), static_cast<uint8_t>(mean.b));
        EXPECT_GT(MeanAbsoluteDifference(cell, flat, kMargin).Largest(), 3 * kTolerance);
    }
}

namespace {

// Picture n of the stream as the ffmpeg program decodes it to rgb24 (alpha 255 added).
// The stream is written to dir as an elementary stream first. False with *error when
// ffmpeg is missing or fails.
bool FfmpegPicture(const devicesim::EncodedVideo& video, int n, const std::string& dir, Picture* out,
                   std::string* error)
{
    const bool hevc = video.codecName == "h265";
    const std::string path = dir + (hevc ? "/stream.hevc" : "/stream.h264");
    {
        std::ofstream file(path, std::ios::binary);
        for (const devicesim::EncodedFrame& frame : video.frames) {
            file.write(reinterpret_cast<const char*>(frame.data.data()), static_cast<std::streamsize>(frame.data.size()));
        }
        if (!file) {
            *error = "cannot write " + path;
            return false;
        }
    }
    const std::string command = std::string("ffmpeg -nostdin -v error -f ") + (hevc ? "hevc" : "h264") + " -i 'file:" +
                                path + "' -vf 'select=eq(n\\," + std::to_string(n) +
                                ")' -vsync passthrough -frames:v 1 -pix_fmt rgb24 -f rawvideo -";
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe) {
        *error = "cannot run ffmpeg";
        return false;
    }
    std::vector<uint8_t> rgb(static_cast<size_t>(video.width) * video.height * 3);
    const size_t got = std::fread(rgb.data(), 1, rgb.size(), pipe);
    if (pclose(pipe) != 0 || got != rgb.size()) {
        *error = "ffmpeg gave " + std::to_string(got) + " of " + std::to_string(rgb.size()) + " bytes: " + command;
        return false;
    }
    out->width = video.width;
    out->height = video.height;
    out->rgba.resize(static_cast<size_t>(video.width) * video.height * 4);
    for (size_t i = 0, j = 0; i < rgb.size(); i += 3, j += 4) {
        std::copy_n(&rgb[i], 3, &out->rgba[j]);
        out->rgba[j + 3] = 255;
    }
    return true;
}

}  // namespace

// A camera maximised on a view of its picture's size shows the decoded pixels
// themselves; on a smaller view its picture fills the single cell, scaled as a bilinear
// texture read at each pixel's centre. Judged against the ffmpeg program's decode of the
// stream the simulator sends (its media cache's), the picture named by the counter along
// the top edge. The selected window's outline lies within kOutline pixels of the cell's
// edges; every other pixel is compared.
TEST_F(WindowPictureTest, AMaximisedCameraShowsTheDecodedPixels)
{
    constexpr int kOutline = 5;
    // Largest error of any channel: the wall's conversion and ffmpeg's may round apart by
    // one level; GL's bilinear filtering works in fixed point (1 level measured). One
    // source column off, or a picture stretched by one pixel, is out by over 100 levels.
    constexpr int kExactError = 1, kScaledError = 2;
    devicesim::DeviceConfig camera;  // VWCAM0001's main stream
    camera.id = "VWFULLHD01";
    camera.ip = "10.0.3.9";
    camera.password = "pic";
    devicesim::StreamConfig stream;
    stream.width = 1920;
    stream.height = 1080;
    camera.channels[0].streams.push_back(stream);
    std::string error;
    ASSERT_TRUE(sim_->addDevice(camera, &error)) << error;

    std::vector<std::string> script = SingleWindowScript(camera.id, 1920, 1080);
    script.insert(script.end(), {R"({"host":"view","w":1280,"h":720})",
                                 R"({"host":"wait_swaps","count":3,"timeout_ms":10000})",
                                 R"({"host":"screenshot","file":"scaled.png"})"});
    const HostRun run = Run(script, {"--plugin", VideowallPluginPath(), "--page-color", kPageColourOption},
                            {"ALSOFT_DRIVERS=null", "DEVICESIM_ADDR=" + sim_->address()});
    ASSERT_EQ(run.exitCode, 0) << run.errors;
    devicesim::MediaCache cache;
    const auto video = cache.video(stream, devicesim::sceneFor(camera, 0, 0), &error);
    ASSERT_TRUE(video) << error;

    const struct {
        const char* file;
        int viewWidth, viewHeight, maxError;
    } shots[] = {{"wall.png", 1920, 1080, kExactError}, {"scaled.png", 1280, 720, kScaledError}};
    for (const auto& shot : shots) {
        SCOPED_TRACE(shot.file);
        Picture wall;
        ASSERT_TRUE(ReadPicture(Path(shot.file), &wall));
        ASSERT_EQ(wall.width, shot.viewWidth);
        ASSERT_EQ(wall.height, shot.viewHeight);
        const Picture cell = CropPicture(wall, 0, 0, shot.viewWidth / 12 * 12, shot.viewHeight / 12 * 12);
        EXPECT_EQ(PixelsBeyondTheCellNotOfThePage(wall, cell.width, cell.height), 0);
        const int counter = ReadFrameCounter(cell, stream.width, stream.height);
        ASSERT_GE(counter, 0) << "no frame counter in the window";
        ASSERT_LT(counter, stream.gop) << "the counter names no picture of the group";
        Picture decoded;
        ASSERT_TRUE(FfmpegPicture(*video, counter, Path(""), &decoded, &error)) << error;
        const Picture reference = decoded.width == cell.width && decoded.height == cell.height
                                      ? decoded
                                      : ScaleBilinear(decoded, cell.width, cell.height);
        EXPECT_LE(LargestDifference(cell, reference, kOutline), shot.maxError) << "picture " << counter;
    }
}

namespace {

// The wall program and plug-in a run uses, and what it adds to their environment:
// those of this tree, or those of the tree VW_RELEASE_TREE names (a build without
// sanitizers), run there under glibc's heap checks. FFmpeg's own SIMD code is invisible
// to the sanitizers; glibc's check bytes and perturbed memory catch what it writes past
// a buffer of ours.
struct HostUnderTest {
    std::string host = WallhostPath();
    std::string plugin = VideowallPluginPath();
    std::vector<std::string> environment = {"ALSOFT_DRIVERS=null"};
};

HostUnderTest ChooseHost()
{
    HostUnderTest chosen;
    if (const char* tree = std::getenv("VW_RELEASE_TREE")) {
        chosen.host = std::string(tree) + "/bin/wallhost";
        chosen.plugin = std::string(tree) + "/lib/libvideowall.so";
        chosen.environment.insert(chosen.environment.end(), {"LD_PRELOAD=libc_malloc_debug.so.0",
                                                             "GLIBC_TUNABLES=glibc.malloc.check=3",
                                                             "MALLOC_PERTURB_=165"});
    }
    return chosen;
}

}  // namespace

// Cameras of every width the scaler cannot write whole rows of (8 more than a multiple
// of 16 pixels) play side by side for 20 s: the host survives, and every window shows a
// picture of its camera's group (the best match among them, within the tolerance of the
// single-window test; a flat picture of the same mean is well outside it). A picture
// larger than its cell is shown reduced to the cell by averaging, not sampled from the
// whole picture.
TEST_F(WindowPictureTest, CamerasOfOddWidthsPlayOnTheWall)
{
#if defined(__SANITIZE_THREAD__)
    // Eleven decoders for 20 s under the thread checker take minutes and check no
    // thread that the other wall tests do not: the run belongs to the other trees.
    GTEST_SKIP() << "runs in the address-checked tree and against a Release tree";
#endif
    constexpr double kTolerance = 2.5;
    constexpr int kMargin = 4;
    constexpr int kPlayMs = 20000;  // how long they play: the span the host has to survive
    // 16 windows of 3 x 3 grid units on a 960 x 720 view: 240 x 180 pixels each.
    constexpr int kCellWidth = 240, kCellHeight = 180;
    const struct {
        devicesim::VideoCodec codec;
        int width, height;
    } rows[] = {
        // The narrow ones are tall enough to show their scene below the frame counter.
        {devicesim::VideoCodec::H264, 8, 48},    {devicesim::VideoCodec::H264, 24, 48},
        {devicesim::VideoCodec::H264, 360, 240}, {devicesim::VideoCodec::H264, 600, 400},
        {devicesim::VideoCodec::H264, 856, 480}, {devicesim::VideoCodec::H264, 1080, 720},
        // libx265 encodes nothing narrower than 16.
        {devicesim::VideoCodec::H265, 24, 48},   {devicesim::VideoCodec::H265, 360, 240},
        {devicesim::VideoCodec::H265, 600, 400}, {devicesim::VideoCodec::H265, 856, 480},
        {devicesim::VideoCodec::H265, 1080, 720},
    };
    std::vector<std::string> script = {R"({"host":"view","w":960,"h":720})", R"({"command":"splitscreen","mode":6})"};
    std::vector<devicesim::StreamConfig> streams;
    std::vector<devicesim::DeviceConfig> cameras;
    for (size_t i = 0; i < std::size(rows); ++i) {
        devicesim::DeviceConfig camera;
        camera.id = "VWWIDTH" + std::to_string(i);
        camera.ip = "10.0.4." + std::to_string(i + 1);
        camera.password = "pic";
        devicesim::StreamConfig stream;
        stream.codec = rows[i].codec;
        stream.width = rows[i].width;
        stream.height = rows[i].height;
        stream.gop = 5;  // a short group keeps the simulator's start and the comparison quick
        camera.channels[0].streams.push_back(stream);
        streams.push_back(stream);
        cameras.push_back(camera);
        std::string error;
        ASSERT_TRUE(sim_->addDevice(camera, &error)) << error;
        const std::string n = std::to_string(i);
        script.push_back(R"({"command":"connect","connstr":")" + camera.id + R"(","verify":"admin:pic","ctx":1})");
        script.push_back(R"({"host":"wait_event","cmd":"OnConnected","timeout_ms":20000})");
        script.push_back(R"({"command":"openvideo","winindex":)" + n + R"(,"conn":)" + std::to_string(i + 1) +
                         R"(,"channel":0,"stream":0})");
        // (a wait takes every event up to its own: one camera at a time)
        script.push_back(R"({"host":"wait_event","cmd":"OnFirstFrame","timeout_ms":20000})");
    }
    script.push_back(R"({"host":"wait","ms":)" + std::to_string(kPlayMs) + "}");
    script.push_back(R"({"host":"wait_swaps","count":3,"timeout_ms":60000})");  // the last pictures drawn
    script.push_back(R"({"host":"screenshot","file":"wall.png"})");

    const HostUnderTest host = ChooseHost();
    std::vector<std::string> environment = host.environment;
    environment.push_back("DEVICESIM_ADDR=" + sim_->address());
    // Eleven connects and decoders under the address checker on a busy machine take
    // well over the usual two minutes: the limit only catches a host that hangs.
    const HostRun run =
        Finish(Start(script, {"--plugin", host.plugin}, environment, host.host), std::chrono::seconds(240));
    ASSERT_EQ(run.exitCode, 0) << run.errors;
    Picture wall;
    ASSERT_TRUE(ReadPicture(Path("wall.png"), &wall));
    for (size_t i = 0; i < std::size(rows); ++i) {
        SCOPED_TRACE(testing::Message() << (rows[i].codec == devicesim::VideoCodec::H265 ? "H.265 " : "H.264 ")
                                        << rows[i].width << "x" << rows[i].height);
        const Picture cell = CropPicture(wall, int(i % 4) * kCellWidth, int(i / 4) * kCellHeight, kCellWidth,
                                         kCellHeight);
        std::string error;
        const auto video = devicesim::encodeVideo(streams[i], devicesim::sceneFor(cameras[i], 0, 0), &error);
        ASSERT_TRUE(video) << error;
        const std::vector<Picture> decoded = DecodeGroup(*video, &error);
        ASSERT_FALSE(decoded.empty()) << error;
        double best = 255;
        Picture bestReference;
        for (const Picture& picture : decoded) {
            // A picture larger than the cell reaches it converted down to the cell.
            Picture reference = picture.width > cell.width || picture.height > cell.height
                                    ? ScaleArea(picture, std::min(picture.width, cell.width),
                                                std::min(picture.height, cell.height))
                                    : picture;
            reference = ScaleBilinear(reference, cell.width, cell.height);
            const double difference = MeanAbsoluteDifference(cell, reference, kMargin).Largest();
            if (difference < best) {
                best = difference;
                bestReference = std::move(reference);
            }
        }
        EXPECT_LT(best, kTolerance) << "the window shows no picture of its camera";
        const RgbMeans mean = MeanRgb(bestReference, kMargin);
        const Picture flat = FlatPicture(cell.width, cell.height, static_cast<uint8_t>(mean.r),
                                         static_cast<uint8_t>(mean.g), static_cast<uint8_t>(mean.b));
        EXPECT_GT(MeanAbsoluteDifference(cell, flat, kMargin).Largest(), 3 * kTolerance);
    }
}
