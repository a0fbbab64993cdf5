// The main road end to end: a simulator with the default devices, the host with the
// plug-in and a page script; events, screenshots and what the devices recorded.
#include "support/DeviceWallTest.h"
#include "support/PageScript.h"
#include "support/TestDevices.h"
#include "support/WaveOutput.h"

#include <nlohmann/json.hpp>

extern "C" {
#include <libavformat/avformat.h>
}

#include <algorithm>
#include <cmath>
#include <ctime>
#include <fstream>
#include <set>

namespace {

class MainRoadTest : public DeviceWallTest {};

const char* kConnectCamera = R"({"command":"connect","connstr":"VWCAM0001","verify":"admin:admin123","ctx":9})";

}  // namespace

TEST_F(MainRoadTest, ConnectOpenVideoAndThePictureReachesItsWindow)
{
    const HostRun run = RunPage({
        kConnectCamera,
        R"({"host":"wait_event","cmd":"OnConnected","timeout_ms":10000})",
        R"({"command":"openvideo","winindex":0,"conn":1,"channel":0,"stream":0})",
        R"({"host":"wait_event","cmd":"OnFirstFrame","timeout_ms":10000})",
        R"({"host":"wait_swaps","count":3,"timeout_ms":30000})",  // the picture drawn
        R"({"host":"screenshot","file":"wall.png"})",
    });
    ASSERT_EQ(run.exitCode, 0) << run.errors;
    const auto before = run.Events("OnBeforeConnect");
    ASSERT_EQ(before.size(), 1u);
    EXPECT_EQ(before[0]["usrdata"], 9);
    const auto connected = run.Events("OnConnected");
    ASSERT_EQ(connected.size(), 1u);
    EXPECT_EQ(connected[0]["usrdata"], -1);  // not bound to a window yet
    const auto first = run.Events("OnFirstFrame");
    ASSERT_EQ(first.size(), 1u);
    EXPECT_EQ(first[0]["videowidth"], 320);  // the main stream, 1920 x 1080 made small
    EXPECT_EQ(first[0]["videoheight"], 180);
    EXPECT_EQ(first[0]["usrdata"], 0);

    // Window 0's cell (the top-left quarter) shows the camera's moving colour pattern,
    // not the plain logo: many distinct colours, few white pixels.
    Picture picture;
    ASSERT_TRUE(ReadPicture(Path("wall.png"), &picture));
    int white = 0, coloured = 0, samples = 0;
    for (int y = 20; y < 220; y += 5) {
        for (int x = 10; x < 310; x += 5) {
            const uint8_t* p = picture.At(x, y);
            ++samples;
            white += p[0] > 240 && p[1] > 240 && p[2] > 240;
            coloured += std::abs(p[0] - p[1]) > 40 || std::abs(p[1] - p[2]) > 40;
        }
    }
    EXPECT_LT(white, samples / 10);
    EXPECT_GT(coloured, samples / 3);
    // Live pictures carry the camera's send time up to the upload, where the wall
    // measures how long they took.
    EXPECT_EQ(CountLinesWith(run.output, "live pictures, send to upload: median"), 1) << run.output;
}

// Every failed connect reaches the page, the error telling the cases apart: 10 wrong
// password, 11 time-out, 3 connect failed (offline or unknown device).
TEST_F(MainRoadTest, FailedConnectsReachThePage)
{
    devicesim::Faults slowLogin;
    slowLogin.loginDelayMs = 4000;
    ASSERT_TRUE(sim_->setFaults("VWNVR0001", slowLogin));
    const HostRun run = RunPage({
        R"({"command":"connect","connstr":"VWCAM0001","verify":"admin:wrong","ctx":1})",
        R"({"command":"connect","connstr":"VWOFFLINE01","verify":"admin:admin123","ctx":2})",
        R"({"command":"connect","connstr":"NOSUCHDEV01","verify":"admin:x","ctx":3})",
        R"({"command":"connect","connstr":"VWNVR0001","verify":"admin:nvr123","ctx":4})",
        R"({"host":"wait_event","cmd":"OnDisconnected","timeout_ms":15000})",
        R"({"host":"wait_event","cmd":"OnDisconnected","timeout_ms":15000})",
        R"({"host":"wait_event","cmd":"OnDisconnected","timeout_ms":15000})",
        R"({"host":"wait_event","cmd":"OnDisconnected","timeout_ms":15000})",
    });
    ASSERT_EQ(run.exitCode, 0) << run.errors;
    std::map<int, int> errorByConn;
    for (const auto& event : run.Events("OnDisconnected")) {
        errorByConn[event["conn"].get<int>()] = event["error"].get<int>();
    }
    EXPECT_EQ(errorByConn[1], 10);
    EXPECT_EQ(errorByConn[2], 3);
    EXPECT_EQ(errorByConn[3], 3);
    EXPECT_EQ(errorByConn[4], 11);
    EXPECT_TRUE(run.Events("OnConnected").empty());
    EXPECT_EQ(run.output.find("admin:wrong"), std::string::npos);
}

TEST_F(MainRoadTest, DisconnectReusesTheConnectionAndDisconnectAllReports)
{
    const HostRun run = RunPage({
        kConnectCamera,
        R"({"host":"wait_event","cmd":"OnConnected","timeout_ms":10000})",
        R"({"command":"openvideo","winindex":0,"conn":1,"channel":0,"stream":0})",
        R"({"host":"wait_event","cmd":"OnFirstFrame","timeout_ms":10000})",
        R"({"command":"disconnect","conn":1,"channel":0,"stream":0})",
        R"({"host":"wait","ms":300})",
        kConnectCamera,
        R"({"host":"wait_event","cmd":"OnConnected","timeout_ms":10000})",
        R"({"command":"disconnectall"})",
        R"({"host":"wait_event","cmd":"OnDisconnectAll","timeout_ms":10000})",
    });
    ASSERT_EQ(run.exitCode, 0) << run.errors;
    const auto before = run.Events("OnBeforeConnect");
    ASSERT_EQ(before.size(), 2u);
    EXPECT_EQ(before[0]["conn"], before[1]["conn"]);  // the released id is handed out again
    EXPECT_EQ(run.Events("OnConnected").size(), 2u);
    const auto all = run.Events("OnDisconnectAll");
    ASSERT_GE(all.size(), 1u);
    EXPECT_EQ(all[0]["error"], 3);
}

TEST_F(MainRoadTest, RecordSearchPtzAndDataReachTheDevice)
{
    const int now = static_cast<int>(std::time(nullptr));
    const std::string search = R"({"command":"searchrecord","conn":1,"channel":0,"starttime":)" +
                               std::to_string(now - 86400) + R"(,"endtime":)" + std::to_string(now) + "}";
    const HostRun run = RunPage({
        R"({"command":"connect","connstr":"VWNVR0001","verify":"admin:nvr123","ctx":3})",
        R"({"host":"wait_event","cmd":"OnConnected","timeout_ms":10000})",
        search,
        // Every row, up to the end marker.
        R"({"host":"wait_event","cmd":"OnSearchRecData","where":{"theend":1},"timeout_ms":10000})",
        R"({"command":"ptzctrl","conn":1,"type":2,"channel":0,"param1":5,"param2":0})",
        R"({"command":"senddata","conn":1,"data":"{\"get\":\"config\"}","type":0})",
        R"({"host":"wait_event","cmd":"OnVconData","timeout_ms":10000})",
    });
    ASSERT_EQ(run.exitCode, 0) << run.errors;
    const auto rows = run.Events("OnSearchRecData");
    ASSERT_GE(rows.size(), 2u);  // the recorder's two records of channel 0, then the end marker
    EXPECT_EQ(rows.back()["theend"], 1);
    for (size_t i = 0; i + 1 < rows.size(); ++i) {
        EXPECT_EQ(rows[i]["theend"], 0);
        EXPECT_LT(rows[i]["starttime"].get<long>(), rows[i]["endtime"].get<long>());
    }
    EXPECT_FALSE(sim_->ptzRecords().empty());
    EXPECT_FALSE(sim_->dataRecords().empty());
    EXPECT_EQ(run.Events("OnVconData").size(), 1u);
}

// The recorder's first recording of channel 0 (begins two hours before the device set
// was loaded, lasts 4 s): played back into window 0, then downloaded.
TEST_F(MainRoadTest, PlaybackAndDownloadReportTheirProgress)
{
    const int now = static_cast<int>(loadedAt_);
    const std::string range = R"("starttime":)" + std::to_string(now - 7200) + R"(,"endtime":)" +
                              std::to_string(now - 7196);
    const HostRun run = RunPage({
        R"({"command":"connect","connstr":"VWNVR0001","verify":"admin:nvr123","ctx":3})",
        R"({"host":"wait_event","cmd":"OnConnected","timeout_ms":10000})",
        R"({"command":"startplayback","conn":1,"channel":0,"winIndex":0,)" + range + "}",
        R"({"host":"wait_event","cmd":"OnPlaybackUpdateTime","timeout_ms":10000})",
        R"({"command":"stopplayback","conn":1,"channel":0})",
        R"({"command":"startdownloadplayback","conn":1,"channel":0,)" + range + "}",
        R"({"host":"wait_event","cmd":"OnDownLoadProgressUpdate","where":{"progressnum":29401},"timeout_ms":60000})",
    });
    ASSERT_EQ(run.exitCode, 0) << run.errors;
    const auto times = run.Events("OnPlaybackUpdateTime");
    ASSERT_FALSE(times.empty());
    EXPECT_GT(times[0]["time"].get<long>(), 0);
    EXPECT_EQ(times[0]["usrdata"], 0);
    const auto progress = run.Events("OnDownLoadProgressUpdate");
    ASSERT_FALSE(progress.empty());
    // The download ends with the finish value.
    EXPECT_EQ(progress.back()["progressnum"], 29401) << run.events.back();
}

// A link the device drops reaches the page with the connector's reason.
TEST_F(MainRoadTest, LinkLossReachesThePage)
{
    devicesim::Faults drop;
    drop.dropAfterFrames = 20;
    drop.dropReason = 5;
    ASSERT_TRUE(sim_->setFaults("VWCAM0001", drop));
    const HostRun run = RunPage({
        kConnectCamera,
        R"({"host":"wait_event","cmd":"OnConnected","timeout_ms":10000})",
        R"({"command":"openvideo","winindex":0,"conn":1,"channel":0,"stream":0})",
        R"({"host":"wait_event","cmd":"OnDisconnected","timeout_ms":10000})",
    });
    ASSERT_EQ(run.exitCode, 0) << run.errors;
    const auto lost = run.Events("OnDisconnected");
    ASSERT_EQ(lost.size(), 1u);
    EXPECT_EQ(lost[0]["error"], 5);
    EXPECT_EQ(lost[0]["usrdata"], 0);
}

namespace {

// What libavformat reads from a finished recording: its format and its video stream.
struct RecordedFile {
    bool opened = false;
    std::string format;
    AVCodecID videoCodec = AV_CODEC_ID_NONE;
    double seconds = 0;
};

RecordedFile ProbeRecording(const std::string& path)
{
    RecordedFile file;
    AVFormatContext* format = nullptr;
    if (avformat_open_input(&format, path.c_str(), nullptr, nullptr) < 0) {
        return file;
    }
    if (avformat_find_stream_info(format, nullptr) >= 0) {
        file.opened = true;
        file.format = format->iformat->name;
        for (unsigned i = 0; i < format->nb_streams; ++i) {
            const AVStream* stream = format->streams[i];
            if (stream->codecpar->codec_type == AVMEDIA_TYPE_VIDEO) {
                file.videoCodec = stream->codecpar->codec_id;
                file.seconds = stream->duration > 0 ? stream->duration * av_q2d(stream->time_base) : 0;
            }
        }
    }
    avformat_close_input(&format);
    return file;
}

}  // namespace

// "startrecord" during live video and "stoprecord" later leave a QuickTime file; one
// stopped while shorter than the recorder keeps (400000 bytes) is deleted and the page
// is told. Each stop waits for what it needs, the file made and the file grown past
// the limit, however long a loaded machine takes to record it.
TEST_F(MainRoadTest, RecordingLiveVideoWritesAMovFile)
{
    // A camera of 640 x 360, about 600 kbit/s. The decoder takes a picture only once the
    // wall has drawn the one before, so the view is small: a loaded machine's software
    // GL then still draws often enough for the recording to get most pictures.
    devicesim::DeviceConfig camera;
    camera.id = "VWRECCAM01";
    camera.ip = "10.0.2.2";
    camera.password = "rec";
    devicesim::StreamConfig stream;
    stream.width = 640;
    stream.height = 360;
    camera.channels[0].streams.push_back(stream);
    std::string error;
    ASSERT_TRUE(sim_->addDevice(camera, &error)) << error;
    const std::string shortFile = Path("short.mov");
    const std::string file = Path("live.mov");
    const HostRun run = RunPage({
        R"({"command":"connect","connstr":"VWRECCAM01","verify":"admin:rec","ctx":9})",
        R"({"host":"wait_event","cmd":"OnConnected","timeout_ms":10000})",
        R"({"command":"openvideo","winindex":0,"conn":1,"channel":0,"stream":0})",
        R"({"host":"wait_event","cmd":"OnFirstFrame","timeout_ms":10000})",
        R"({"command":"startrecord","conn":1,"filename":")" + shortFile + R"("})",
        R"({"host":"wait_file","file":")" + shortFile + R"(","timeout_ms":60000})",
        R"({"command":"stoprecord","conn":1})",
        R"({"host":"wait_event","cmd":"OnDownLoadProgressUpdate","timeout_ms":10000})",
        R"({"command":"startrecord","conn":1,"filename":")" + file + R"("})",
        R"({"host":"wait_file","file":")" + file + R"(","bytes":400001,"timeout_ms":120000})",
        R"({"command":"stoprecord","conn":1})",
    }, 320, 240);
    ASSERT_EQ(run.exitCode, 0) << run.errors;
    FILE* gone = std::fopen(shortFile.c_str(), "rb");
    EXPECT_EQ(gone, nullptr);
    if (gone) {
        std::fclose(gone);
    }
    const auto progress = run.Events("OnDownLoadProgressUpdate");
    ASSERT_EQ(progress.size(), 1u);
    EXPECT_EQ(progress[0]["progressnum"], 29402);

    FILE* f = std::fopen(file.c_str(), "rb");
    ASSERT_NE(f, nullptr) << "no recording written";
    char head[12] = {};
    const size_t got = std::fread(head, 1, sizeof head, f);
    std::fseek(f, 0, SEEK_END);
    const long size = std::ftell(f);
    std::fclose(f);
    ASSERT_EQ(got, sizeof head);
    EXPECT_EQ(std::string(head + 4, 4), "ftyp");
    EXPECT_GT(size, 400000);
    // Finished by the stop: a QuickTime file that reads back with the camera's video.
    const RecordedFile recorded = ProbeRecording(file);
    ASSERT_TRUE(recorded.opened);
    EXPECT_NE(recorded.format.find("mov"), std::string::npos) << recorded.format;
    EXPECT_EQ(recorded.videoCodec, AV_CODEC_ID_H264);
    EXPECT_GT(recorded.seconds, 1.0);
}

// "changestreammode" switches a window's connection to another stream of its channel:
// the window's next first picture has the other stream's size. A negative window is
// the one the connection is bound to.
TEST_F(MainRoadTest, ChangeStreamModeSwitchesTheWindowToTheOtherStream)
{
    devicesim::DeviceConfig camera = devicesim_test::plainCamera("VWSTREAMS01", "two");
    camera.channels[0].streams = {devicesim::StreamConfig{devicesim::VideoCodec::H264, 320, 180},
                                  devicesim::StreamConfig{devicesim::VideoCodec::H264, 160, 96}};
    std::string error;
    ASSERT_TRUE(sim_->addDevice(camera, &error)) << error;
    const HostRun run = RunPage({
        R"({"command":"connect","connstr":"VWSTREAMS01","verify":"admin:two","ctx":4})",
        R"({"host":"wait_event","cmd":"OnConnected","timeout_ms":10000})",
        R"({"command":"openvideo","winindex":1,"conn":1,"channel":0,"stream":0})",
        R"({"host":"wait_event","cmd":"OnFirstFrame","where":{"videowidth":320},"timeout_ms":10000})",
        R"({"command":"changestreammode","conn":1,"channel":0,"oldstreamid":0,"streamid":1,"winindex":-1})",
        R"({"host":"wait_event","cmd":"OnFirstFrame","where":{"videowidth":160},"timeout_ms":10000})",
    });
    ASSERT_EQ(run.exitCode, 0) << run.errors;
    const auto first = run.Events("OnFirstFrame");
    ASSERT_GE(first.size(), 2u);
    EXPECT_EQ(first.front()["videoheight"], 180);
    EXPECT_EQ(first.back()["videoheight"], 96);
    EXPECT_EQ(first.back()["usrdata"], 1);
    // The LynkClient connection changes streams without closing the old one first.
    EXPECT_EQ(CountLinesWith(run.output, "ChangeStreamMode, channel:0, old:0, new:1 index:1"), 2) << run.output;
    EXPECT_EQ(CountLinesWith(run.output, "new stream ChangeStreamMode, channel:0, old:0, index:1"), 1);
}

// Sixteen cameras in the 16-window layout: every window gets its first picture.
TEST_F(MainRoadTest, SixteenCamerasInTheSixteenSplit)
{
    std::vector<std::string> script = {R"({"command":"splitscreen","mode":6})"};
    for (int i = 0; i < 16; ++i) {
        devicesim::DeviceConfig camera;
        camera.id = "VWWALL" + std::to_string(1000 + i);
        camera.ip = "10.0.1." + std::to_string(i + 1);
        camera.password = "wall";
        camera.channels[0].streams.push_back(devicesim::StreamConfig{});
        std::string error;
        ASSERT_TRUE(sim_->addDevice(camera, &error)) << error;
        script.push_back(R"({"command":"connectvideo","connstr":")" + camera.id +
                         R"(","verify":"admin:wall","winindex":)" + std::to_string(i) +
                         R"(,"channel":0,"streamid":0})");
    }
    for (int i = 0; i < 16; ++i) {
        script.push_back(R"({"host":"wait_event","cmd":"OnFirstFrame","timeout_ms":30000})");
    }
    const HostRun run = RunPage(script, 640, 480);
    ASSERT_EQ(run.exitCode, 0) << run.errors;
    std::set<int> windows;
    for (const auto& event : run.Events("OnFirstFrame")) {
        windows.insert(event["usrdata"].get<int>());
    }
    EXPECT_EQ(windows.size(), 16u);
    EXPECT_EQ(*windows.begin(), 0);
    EXPECT_EQ(*windows.rbegin(), 15);
}

// A recording armed during a download writes the downloaded video to the file, and the
// download reports its progress to the finish value.
TEST_F(MainRoadTest, DownloadIntoAFile)
{
    const uint32_t now = static_cast<uint32_t>(std::time(nullptr));
    devicesim::DeviceConfig recorder;
    recorder.id = "VWLONGREC01";
    recorder.ip = "10.0.2.1";
    recorder.password = "rec";
    devicesim::StreamConfig stream;
    stream.width = 640;
    stream.height = 360;
    recorder.channels[0].streams.push_back(stream);
    // Long enough that the file is kept (the recorder deletes very short ones): ten
    // seconds make about 750 kB; the download runs at the recording's pace.
    recorder.recordings.push_back(devicesim::Recording{0, 1, now - 600, now - 590});
    std::string error;
    ASSERT_TRUE(sim_->addDevice(recorder, &error)) << error;
    const std::string range = R"("starttime":)" + std::to_string(now - 600) + R"(,"endtime":)" +
                              std::to_string(now - 590);
    const std::string file = Path("download.mov");
    const HostRun run = RunPage({
        R"({"command":"connect","connstr":"VWLONGREC01","verify":"admin:rec","ctx":3})",
        R"({"host":"wait_event","cmd":"OnConnected","timeout_ms":10000})",
        R"({"command":"startdownloadplayback","conn":1,"channel":0,)" + range + "}",
        R"({"command":"startrecord","conn":1,"filename":")" + file + R"("})",
        R"({"host":"wait_event","cmd":"OnDownLoadProgressUpdate","where":{"progressnum":29401},"timeout_ms":60000})",
        R"({"command":"stoprecord","conn":1})",
    });
    ASSERT_EQ(run.exitCode, 0) << run.errors;
    bool finished = false;
    for (const auto& event : run.Events("OnDownLoadProgressUpdate")) {
        finished |= event["progressnum"] == 29401;
    }
    EXPECT_TRUE(finished);
    FILE* f = std::fopen(file.c_str(), "rb");
    ASSERT_NE(f, nullptr) << "no download file";
    char head[8] = {};
    EXPECT_EQ(std::fread(head, 1, sizeof head, f), sizeof head);
    std::fclose(f);
    EXPECT_EQ(std::string(head + 4, 4), "ftyp");
}

// "openaudio" plays the camera's 1 kHz tone through OpenAL (here its wave-file driver);
// before it, and after "closeaudio", nothing is heard. Each is measured from where the
// output stood when the host posted the message: a quick machine plays within a few
// hundred milliseconds of the first view, a slow one seconds later.
TEST_F(MainRoadTest, OpenAudioPlaysTheCamerasTone)
{
    const WaveOutput out(dir_);
    const pid_t host = StartPage(
        {
            kConnectCamera,
            R"({"host":"wait_event","cmd":"OnConnected","timeout_ms":10000})",
            R"({"command":"openvideo","winindex":0,"conn":1,"channel":0,"stream":0})",
            R"({"host":"wait_event","cmd":"OnFirstFrame","timeout_ms":10000})",
            out.HoldsLine(0.5),  // half a second of output at least, before "openaudio"
            out.SizeLine(),
            R"({"command":"openaudio","conn":1})",
            WaitFileLine("heard"),
            out.SizeLine(),
            R"({"command":"closeaudio","conn":1})",
            out.SizeLine(),
            out.GrowsLine(0.5),
        },
        320, 240, out.Environment());
    const bool heard = out.WaitForTone(Path("console.txt"), 0, 1.5, host,
                                       std::chrono::steady_clock::now() + std::chrono::seconds(60));
    std::ofstream(Path("heard")) << "go";
    const HostRun run = Finish(host);
    ASSERT_EQ(run.exitCode, 0) << run.errors;
    ASSERT_TRUE(heard) << "no tone after \"openaudio\"";
    const std::vector<int64_t> sizes = out.Sizes(run.console);
    ASSERT_EQ(sizes.size(), 3u);
    WaveFile wave;
    ASSERT_TRUE(ReadWave(out.file(), &wave)) << "no wave output";
    ASSERT_EQ(wave.rate, WaveOutput::kRate);
    const size_t opened = wave.SamplesIn(sizes[0]);
    const size_t closing = wave.SamplesIn(sizes[1]);
    // What the driver had mixed but not yet written when "closeaudio" was posted lies
    // behind the size the host saw; the rest was mixed after it.
    const size_t closed = wave.SamplesIn(sizes[2] + out.LagBytes());
    const size_t rate = static_cast<size_t>(wave.rate);
    ASSERT_GE(opened, rate / 2);
    ASSERT_GE(closing, opened + rate);
    ASSERT_GE(wave.samples.size(), closed + rate / 5);

    // The loudest second while it played: its zero crossings give the tone's frequency.
    size_t best = opened;
    double bestLevel = 0;
    for (size_t start = opened; start + rate <= closing; start += rate / 4) {
        const double level = MeanLevel(wave, start, start + rate);
        if (level > bestLevel) {
            bestLevel = level;
            best = start;
        }
    }
    ASSERT_GT(bestLevel, 500.0) << "silent";
    // Crossings with a little hysteresis: G.711 has no exact zero, so samples near zero
    // flicker between +-8 and would count as crossings. The median distance between
    // crossings gives the tone's half period, whatever gaps a loaded machine leaves in
    // the stream.
    std::vector<size_t> halfPeriods;
    int side = 0;
    size_t lastCrossing = 0;
    for (size_t i = best; i < best + rate; ++i) {
        const int now = wave.samples[i] > 1000 ? 1 : (wave.samples[i] < -1000 ? -1 : side);
        if (side != 0 && now != side) {
            if (lastCrossing != 0) halfPeriods.push_back(i - lastCrossing);
            lastCrossing = i;
        }
        side = now;
    }
    ASSERT_GT(halfPeriods.size(), 100u);
    std::nth_element(halfPeriods.begin(), halfPeriods.begin() + halfPeriods.size() / 2, halfPeriods.end());
    const double frequency = wave.rate / (2.0 * halfPeriods[halfPeriods.size() / 2]);
    EXPECT_NEAR(frequency, 1000.0, 60.0);
    EXPECT_LT(MeanLevel(wave, 0, opened), 50.0) << "heard before \"openaudio\"";
    EXPECT_LT(MeanLevel(wave, closed, wave.samples.size()), 50.0) << "heard after \"closeaudio\"";
}

// "stoprecord" before the recording has made its file leaves a file that was already at
// that path alone. The camera stalls after its first second, so no picture can start the
// recording in between, however the two commands are timed.
TEST_F(MainRoadTest, AnEarlyStopLeavesAnExistingFileAlone)
{
    devicesim::Faults stall;
    stall.stallAfterFrames = 30;
    ASSERT_TRUE(sim_->setFaults("VWCAM0001", stall));
    const std::string file = Path("mine.mov");
    {
        std::ofstream out(file);
        out << "the page's own small file";
    }
    const HostRun run = RunPage({
        kConnectCamera,
        R"({"host":"wait_event","cmd":"OnConnected","timeout_ms":10000})",
        R"({"command":"openvideo","winindex":0,"conn":1,"channel":0,"stream":0})",
        R"({"host":"wait_event","cmd":"OnFirstFrame","timeout_ms":10000})",
        R"({"host":"wait","ms":2000})",
        R"({"command":"startrecord","conn":1,"filename":")" + file + R"("})",
        R"({"host":"wait","ms":300})",
        R"({"command":"stoprecord","conn":1})",
        R"({"host":"wait","ms":300})",
    });
    ASSERT_EQ(run.exitCode, 0) << run.errors;
    std::ifstream in(file);
    std::string content((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(content, "the page's own small file");
}
