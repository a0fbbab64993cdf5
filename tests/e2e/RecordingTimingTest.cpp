// Recordings keep the camera's time: live recordings of cameras at 12.5, 15, 25 and 30
// frames a second, into MOV and AVI files, and a download, each read back with the
// ffprobe program. All of them run side by side in one host, so the whole costs one
// recording's time.
#include "devicesim/Simulator.h"
#include "support/WallhostRun.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

struct Camera {
    const char* id;
    double fps;
    const char* rate;  // as ffprobe writes it
    const char* file;
};

// One device per recording: a connection records one file at a time.
const Camera kCameras[] = {
    {"VWRATE125M", 12.5, "25/2", "rate12_5.mov"}, {"VWRATE125A", 12.5, "25/2", "rate12_5.avi"},
    {"VWRATE15M", 15, "15/1", "rate15.mov"},      {"VWRATE15A", 15, "15/1", "rate15.avi"},
    {"VWRATE25M", 25, "25/1", "rate25.mov"},      {"VWRATE25A", 25, "25/1", "rate25.avi"},
    {"VWRATE30M", 30, "30/1", "rate30.mov"},      {"VWRATE30A", 30, "30/1", "rate30.avi"},
};
constexpr char kRecorder[] = "VWRATEDL01";  // 25 frames a second, one recording to download
constexpr char kHevcCamera[] = "VWRATE265";
constexpr char kDropCamera[] = "VWRATEDROP";  // 1280 x 720: a few seconds are kept
constexpr int kRecordMs = 10000;
constexpr int kDownloadSeconds = 8;
constexpr double kKeyFrameSeconds = 0.5;  // every camera's group of pictures
constexpr double kLiveLagSeconds = 2;      // what a live view may lag behind its camera

devicesim::DeviceConfig Device(const std::string& id, double fps, int index)
{
    devicesim::DeviceConfig d;
    d.id = id;
    d.ip = "10.0.7." + std::to_string(index + 1);
    d.password = "rate";
    devicesim::StreamConfig stream;
    // Large enough that ten seconds are kept: the plug-in deletes recordings under
    // 400000 bytes.
    stream.width = 640;
    stream.height = 360;
    stream.fps = fps;
    stream.gop = static_cast<int>(std::lround(fps * kKeyFrameSeconds));
    d.channels[0].streams.push_back(stream);
    d.channels[0].audio = devicesim::AudioCodec::G711A;
    return d;
}

class RecordingTimingTest : public WallhostTest {
protected:
    static void SetUpTestSuite()
    {
        now_ = static_cast<uint32_t>(std::time(nullptr));
        devicesim::SimConfig config;
        int index = 0;
        for (const Camera& camera : kCameras)
            config.devices.push_back(Device(camera.id, camera.fps, index++));
        devicesim::DeviceConfig recorder = Device(kRecorder, 25, index++);
        recorder.recordings.push_back({0, 1, now_ - 600, now_ - 600 + kDownloadSeconds});
        config.devices.push_back(recorder);
        devicesim::DeviceConfig hevc = Device(kHevcCamera, 25, index++);
        hevc.channels[0].streams[0].codec = devicesim::VideoCodec::H265;
        config.devices.push_back(hevc);
        devicesim::DeviceConfig drop = Device(kDropCamera, 25, index++);
        drop.channels[0].streams[0].width = 1280;
        drop.channels[0].streams[0].height = 720;
        config.devices.push_back(drop);
        std::string error;
        sim_ = devicesim::Simulator::start(config, "127.0.0.1:0", &error);
        ASSERT_NE(sim_, nullptr) << error;
    }
    static void TearDownTestSuite() { sim_.reset(); }
    void SetUp() override
    {
        ASSERT_NE(sim_, nullptr);
        WallhostTest::SetUp();
    }
    HostRun RunPage(std::vector<std::string> script)
    {
        script.insert(script.begin(), R"({"host":"view","w":640,"h":480})");
        return Run(script, {"--plugin", VideowallPluginPath()},
                   {"ALSOFT_DRIVERS=null", "DEVICESIM_ADDR=" + sim_->address()});
    }
    pid_t StartPage(std::vector<std::string> script)
    {
        script.insert(script.begin(), R"({"host":"view","w":640,"h":480})");
        return Start(script, {"--plugin", VideowallPluginPath()},
                     {"ALSOFT_DRIVERS=null", "DEVICESIM_ADDR=" + sim_->address()});
    }
    static std::string Connect(const std::string& id)
    {
        return R"({"command":"connect","connstr":")" + id + R"(","verify":"admin:rate","ctx":1})";
    }
    static std::string Wait(const std::string& cmd, const std::string& where = "")
    {
        return R"({"host":"wait_event","cmd":")" + cmd + "\"" + (where.empty() ? "" : R"(,"where":)" + where) +
               R"(,"timeout_ms":60000})";
    }
    static std::unique_ptr<devicesim::Simulator> sim_;  // one for the suite
    static uint32_t now_;
};

std::unique_ptr<devicesim::Simulator> RecordingTimingTest::sim_;
uint32_t RecordingTimingTest::now_ = 0;

struct ProbedStream {
    bool found = false;
    std::string codec;
    std::string frameRate;    // r_frame_rate
    double averageRate = 0;   // avg_frame_rate
    double start = 0, end = 0;
    long frames = 0;          // decoded
};

struct Probed {
    ProbedStream video, audio;
};

double Ratio(const std::string& text)
{
    double num = 0, den = 0;
    return std::sscanf(text.c_str(), "%lf/%lf", &num, &den) == 2 && den > 0 ? num / den : 0;
}

// The file as `ffprobe -show_streams -count_frames` reads it.
Probed Ffprobe(const std::string& path)
{
    Probed probed;
    FILE* pipe = popen(("ffprobe -v error -show_streams -count_frames -of json 'file:" + path + "'").c_str(), "r");
    if (!pipe)
        return probed;
    std::string text;
    char buffer[4096];
    for (size_t n; (n = fread(buffer, 1, sizeof buffer, pipe)) > 0;)
        text.append(buffer, n);
    pclose(pipe);
    const auto json = nlohmann::json::parse(text, nullptr, false);
    if (!json.is_object() || !json.contains("streams"))
        return probed;
    for (const auto& stream : json["streams"]) {
        const std::string type = stream.value("codec_type", "");
        ProbedStream* s = type == "video" ? &probed.video : type == "audio" ? &probed.audio : nullptr;
        if (!s || s->found)
            continue;
        s->found = true;
        s->codec = stream.value("codec_name", "");
        s->frameRate = stream.value("r_frame_rate", "");
        s->averageRate = Ratio(stream.value("avg_frame_rate", ""));
        s->start = std::atof(stream.value("start_time", "0").c_str());
        s->end = s->start + std::atof(stream.value("duration", "0").c_str());
        s->frames = std::atol(stream.value("nb_read_frames", "0").c_str());
    }
    return probed;
}

// What every recording must show: the camera's rate, read by ffprobe (declared by an
// AVI, measured over a MOV's frames); the camera's time, so that its frames last as
// long as the camera took to send them (within 10 %) and its sound ends with its
// picture; and about the time it was recorded for.
void ExpectTimedLikeTheCamera(const Probed& file, double fps, const std::string& rate, bool avi, double lowest,
                              double highest)
{
    ASSERT_TRUE(file.video.found);
    ASSERT_TRUE(file.audio.found);
    ASSERT_GT(file.video.frames, 0);
    if (avi) {
        EXPECT_EQ(file.video.frameRate, rate);
    }
    EXPECT_NEAR(file.video.averageRate, fps, fps * 0.05);
    const double seconds = file.video.end - file.video.start;
    const double sent = file.video.frames / fps;
    EXPECT_NEAR(seconds, sent, sent * 0.1) << file.video.frames << " frames";
    EXPECT_GE(seconds, lowest);
    EXPECT_LE(seconds, highest);
    // The two streams stop at the packet under way when the recording ends, so their ends
    // may also differ by one picture's interval beside the sound's own packet.
    EXPECT_NEAR(file.audio.end, file.video.end, 0.2 + 1.0 / fps) << "audio " << file.audio.start << " .. " << file.audio.end
                                                      << ", video " << file.video.start << " .. " << file.video.end;
}

// The times of one stream's packets in the file, in seconds, as ffprobe reads them.
std::vector<double> PacketTimes(const std::string& path, const char* stream)
{
    std::vector<double> times;
    FILE* pipe = popen(("ffprobe -v error -select_streams " + std::string(stream) +
                        " -show_entries packet=pts_time -of csv=p=0 'file:" + path + "'")
                           .c_str(),
                       "r");
    if (!pipe)
        return times;
    char line[256];
    while (fgets(line, sizeof line, pipe))
        times.push_back(std::atof(line));
    pclose(pipe);
    std::sort(times.begin(), times.end());
    return times;
}

double LargestStep(const std::vector<double>& times)
{
    double largest = 0;
    for (size_t i = 1; i < times.size(); ++i)
        largest = std::max(largest, times[i] - times[i - 1]);
    return largest;
}

}  // namespace

// Eight cameras record for ten seconds and a recorder's eight seconds are downloaded;
// every file keeps the camera's time and frame rate, with its sound ending beside its
// picture. A live recording also holds what came before its "startrecord": the group
// of pictures under way (half a second), and the frames its connection had received
// but not yet shown, which on a loaded machine lag its live view by a second or two.
TEST_F(RecordingTimingTest, RecordingsLastTheirTimeAtTheCamerasRate)
{
    const int cameras = static_cast<int>(std::size(kCameras));
    const int download = cameras + 1;  // its connection handle
    std::vector<std::string> script = {R"({"command":"splitscreen","mode":4})"};
    for (const Camera& camera : kCameras)
        script.push_back(Connect(camera.id));
    script.push_back(Connect(kRecorder));
    for (int i = 0; i <= cameras; ++i)
        script.push_back(Wait("OnConnected"));
    for (int i = 0; i < cameras; ++i)
        script.push_back(R"({"command":"openvideo","winindex":)" + std::to_string(i) + R"(,"conn":)" +
                         std::to_string(i + 1) + R"(,"channel":0,"stream":0})");
    for (int i = 0; i < cameras; ++i)
        script.push_back(Wait("OnFirstFrame"));
    // The download, as a user does it: "startrecord" first.
    const std::string downloadFile = Path("download.mov");
    script.push_back(R"({"command":"startrecord","conn":)" + std::to_string(download) + R"(,"filename":")" +
                     downloadFile + R"("})");
    script.push_back(R"({"command":"startdownloadplayback","conn":)" + std::to_string(download) +
                     R"(,"channel":0,"starttime":)" + std::to_string(now_ - 600) + R"(,"endtime":)" +
                     std::to_string(now_ - 600 + kDownloadSeconds) + "}");
    script.push_back(Wait("OnDownLoadProgressUpdate", R"({"progressnum":29401})"));
    script.push_back(R"({"command":"stoprecord","conn":)" + std::to_string(download) + "}");
    for (int i = 0; i < cameras; ++i)
        script.push_back(R"({"command":"startrecord","conn":)" + std::to_string(i + 1) + R"(,"filename":")" +
                         Path(kCameras[i].file) + R"("})");
    // The time under test: how long the page lets the cameras record.
    script.push_back(R"({"host":"wait","ms":)" + std::to_string(kRecordMs) + "}");
    for (int i = 0; i < cameras; ++i)
        script.push_back(R"({"command":"stoprecord","conn":)" + std::to_string(i + 1) + "}");

    const HostRun run = RunPage(script);
    ASSERT_EQ(run.exitCode, 0) << run.errors;
    EXPECT_TRUE(run.Events("OnRecordEvent").empty()) << "no recording was refused";

    const double recorded = kRecordMs / 1000.0;
    for (const Camera& camera : kCameras) {
        SCOPED_TRACE(camera.file);
        const bool avi = std::string(camera.file).find(".avi") != std::string::npos;
        const Probed file = Ffprobe(Path(camera.file));
        EXPECT_EQ(file.video.codec, "h264");
        EXPECT_EQ(file.audio.codec, avi ? "mp3" : "aac");
        ExpectTimedLikeTheCamera(file, camera.fps, camera.rate, avi, recorded * 0.9,
                                 recorded * 1.1 + kKeyFrameSeconds + kLiveLagSeconds);
    }
    SCOPED_TRACE("download");
    ExpectTimedLikeTheCamera(Ffprobe(downloadFile), 25, "25/1", false, kDownloadSeconds * 0.9,
                             kDownloadSeconds * 1.1);
}

// An H.265 camera cannot be recorded into an AVI file: no file is made, and the page is
// told so with the connection's handle.
TEST_F(RecordingTimingTest, AnH265CameraIntoAviIsRefusedToThePage)
{
    const std::string file = Path("hevc.avi");
    const HostRun run = RunPage({
        Connect(kHevcCamera),
        Wait("OnConnected"),
        R"({"command":"openvideo","winindex":0,"conn":1,"channel":0,"stream":0})",
        Wait("OnFirstFrame"),
        R"({"command":"startrecord","conn":1,"filename":")" + file + R"("})",
        Wait("OnRecordEvent"),
        R"({"command":"stoprecord","conn":1})",
    });
    ASSERT_EQ(run.exitCode, 0) << run.errors;
    const auto refused = run.Events("OnRecordEvent");
    ASSERT_EQ(refused.size(), 1u);
    EXPECT_EQ(refused[0]["event"], 0);
    EXPECT_EQ(refused[0]["value"], -1);
    EXPECT_EQ(refused[0]["conn"], 1);
    EXPECT_EQ(refused[0]["usrdata"], 0);  // bound to window 0
    EXPECT_FALSE(std::ifstream(file).good()) << "no file";
    EXPECT_TRUE(run.Events("OnDownLoadProgressUpdate").empty()) << "nothing was recorded to delete";
}

// A camera whose link drops while it is recorded ("OnDisconnected", error 5), and that
// the page connects again after a pause: the recording goes on in the same file, and the
// pictures that come back lie as far after the last ones as the camera was away (at least
// the pause, and no longer than the page took), the sound leaving the same gap and ending
// with the picture. Read back with ffprobe, every frame decoding.
TEST_F(RecordingTimingTest, ADroppedLinkLeavesItsGapInTheRecording)
{
    constexpr int kPauseMs = 1000;
    const std::string file = Path("drop.mov");
    devicesim::Faults drop;
    drop.dropAfterFrames = 150;  // about three seconds of pictures and sound
    drop.dropReason = 5;
    ASSERT_TRUE(sim_->setFaults(kDropCamera, drop));
    const std::string open = R"({"command":"openvideo","winindex":0,"conn":1,"channel":0,"stream":0})";
    const pid_t host = StartPage({
        Connect(kDropCamera),
        Wait("OnConnected"),
        open,
        Wait("OnFirstFrame"),
        R"({"command":"startrecord","conn":1,"filename":")" + file + R"("})",
        Wait("OnDisconnected"),
        R"({"host":"wait","ms":)" + std::to_string(kPauseMs) + "}",
        R"({"command":"disconnect","conn":1})",
        Connect(kDropCamera),
        Wait("OnConnected"),
        open,
        Wait("OnFirstFrame"),
        R"({"host":"wait","ms":1000})",
        R"({"command":"stoprecord","conn":1})",
    });
    ASSERT_GT(host, 0);
    // The camera comes back whole: once its link dropped, the next one stays.
    const auto dropped = [&] {
        std::ifstream events(Path("events.txt"));
        const std::string text((std::istreambuf_iterator<char>(events)), std::istreambuf_iterator<char>());
        return text.find("OnDisconnected") != std::string::npos;
    };
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
    while (!dropped() && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    const auto seen = std::chrono::steady_clock::now();
    ASSERT_TRUE(sim_->setFaults(kDropCamera, devicesim::Faults{}));
    const HostRun run = Finish(host);
    const double longest = std::chrono::duration<double>(std::chrono::steady_clock::now() - seen).count();
    ASSERT_EQ(run.exitCode, 0) << run.errors;
    EXPECT_TRUE(run.Events("OnRecordEvent").empty());
    EXPECT_TRUE(run.Events("OnDownLoadProgressUpdate").empty()) << "kept: not too short";

    const Probed probed = Ffprobe(file);
    ASSERT_TRUE(probed.video.found);
    ASSERT_TRUE(probed.audio.found);
    const std::vector<double> video = PacketTimes(file, "v:0");
    ASSERT_EQ(static_cast<long>(video.size()), probed.video.frames) << "every picture decodes";
    const double gap = LargestStep(video);
    EXPECT_GE(gap, kPauseMs / 1000.0);
    EXPECT_LE(gap, longest);
    EXPECT_NEAR(probed.audio.end, probed.video.end, 0.2 + 1.0 / 25)
        << "audio " << probed.audio.start << " .. " << probed.audio.end << ", video " << probed.video.start << " .. "
        << probed.video.end;
}
