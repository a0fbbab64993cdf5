// A host killed in the middle of a MOV recording leaves a file that plays up to its last
// key frame: the recording goes out in fragments, one per group of pictures, each
// complete in the file as soon as the next group begins.
#include "devicesim/Simulator.h"
#include "support/WallhostRun.h"

#include <gtest/gtest.h>

extern "C" {
#include <libavformat/avformat.h>
}

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <sstream>
#include <string>
#include <thread>

#include <signal.h>

namespace {

constexpr int kFps = 20;

// Seconds of video in a MOV file, from its first picture to the end of its last one, as
// libavformat reads it (also while the file is being written); 0 when it does not open.
double VideoSeconds(const std::string& path)
{
    av_log_set_level(AV_LOG_QUIET);  // "moov atom not found" until the first group is complete
    AVFormatContext* input = nullptr;
    if (avformat_open_input(&input, ("file:" + path).c_str(), nullptr, nullptr) < 0)
        return 0;
    double first = -1, end = 0;
    const int video = avformat_find_stream_info(input, nullptr) >= 0
                          ? av_find_best_stream(input, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0)
                          : -1;
    AVPacket* packet = av_packet_alloc();
    while (video >= 0 && packet && av_read_frame(input, packet) >= 0) {
        if (packet->stream_index == video && packet->pts != AV_NOPTS_VALUE) {
            const double tb = av_q2d(input->streams[video]->time_base);
            const double pts = packet->pts * tb;
            first = first < 0 ? pts : std::min(first, pts);
            end = std::max(end, pts + packet->duration * tb);
        }
        av_packet_unref(packet);
    }
    av_packet_free(&packet);
    avformat_close_input(&input);
    return first < 0 ? 0 : end - first;
}

// The same as the ffprobe program reads it: the video packets' times and durations.
double FfprobeVideoSeconds(const std::string& path, int* packets)
{
    const std::string command = "ffprobe -v quiet -select_streams v:0 -show_entries packet=pts_time,duration_time "
                                "-of csv=p=0 'file:" + path + "'";
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe)
        return 0;
    double first = -1, end = 0;
    *packets = 0;
    char line[256];
    while (fgets(line, sizeof line, pipe)) {
        double pts = 0, duration = 0;
        if (sscanf(line, "%lf,%lf", &pts, &duration) != 2)
            continue;
        ++*packets;
        first = first < 0 ? pts : std::min(first, pts);
        end = std::max(end, pts + duration);
    }
    pclose(pipe);
    return first < 0 ? 0 : end - first;
}

class RecordingKillTest : public WallhostTest {
protected:
    void SetUp() override
    {
        WallhostTest::SetUp();
        devicesim::DeviceConfig camera;
        camera.id = "VWKILLREC1";
        camera.ip = "10.0.5.1";
        camera.password = "rec";
        devicesim::StreamConfig stream;
        stream.width = 640;
        stream.height = 360;
        stream.fps = kFps;
        stream.gop = kFps;  // a key frame every second
        camera.channels[0].streams.push_back(stream);
        camera.channels[0].audio = devicesim::AudioCodec::G711A;  // starts the recording at once
        devicesim::SimConfig config;
        config.devices.push_back(camera);
        std::string error;
        sim_ = devicesim::Simulator::start(config, "127.0.0.1:0", &error);
        ASSERT_TRUE(sim_) << error;
    }
    void TearDown() override
    {
        sim_.reset();
        WallhostTest::TearDown();
    }
    std::unique_ptr<devicesim::Simulator> sim_;
};

}  // namespace

// The test waits until the file, read while the host writes it, holds 10 s of video
// (a recording written only at its close never gets there), kills the host with
// SIGKILL and reads the file with ffprobe.
TEST_F(RecordingKillTest, AKilledHostLeavesAPlayableMovRecording)
{
    constexpr double kRecordedSeconds = 10;
    constexpr double kKeptSeconds = 8;
    const std::vector<std::string> script = {
        R"({"host":"view","w":320,"h":240})",
        R"({"command":"splitscreen","mode":0})",
        R"({"command":"connect","connstr":"VWKILLREC1","verify":"admin:rec","ctx":1})",
        R"({"host":"wait_event","cmd":"OnConnected","timeout_ms":20000})",
        R"({"command":"openvideo","winindex":0,"conn":1,"channel":0,"stream":0})",
        R"({"host":"wait_event","cmd":"OnFirstFrame","timeout_ms":20000})",
        R"({"command":"startrecord","conn":1,"filename":"rec.mov"})",
        R"({"host":"wait","ms":600000})",  // records until the test kills it
    };
    const pid_t host = Start(script, {"--plugin", VideowallPluginPath()},
                             {"ALSOFT_DRIVERS=null", "DEVICESIM_ADDR=" + sim_->address()});
    ASSERT_GT(host, 0);
    const std::string path = Path("rec.mov");
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
    double seen = 0;
    while ((seen = VideoSeconds(path)) < kRecordedSeconds && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(250));
    kill(host, SIGKILL);
    const HostRun run = Finish(host);
    ASSERT_GE(seen, kRecordedSeconds) << "the file being written never held " << kRecordedSeconds
                                      << " s of video\n" << run.errors;
    EXPECT_EQ(run.exitCode, 128 + SIGKILL);

    int packets = 0;
    const double kept = FfprobeVideoSeconds(path, &packets);
    EXPECT_GE(kept, kKeptSeconds) << packets << " video packets";
    EXPECT_GE(packets, static_cast<int>(kKeptSeconds * kFps));
}
