// What the page's window and connection commands do, beyond their range lines: each
// command, sent as the host hands it over, must reach the device (the recording fake
// connector's log), the wall's windows or the page's events as its effect. The instance's
// engine is built on the test's GL context and its render loop never turns, so the windows
// change only by the commands.
#include "HostedModule.h"
#include "Network/tables/ConnectManager2.h"
#include "Network/connection/VXConnect.h"
#include "Network/wire/RecordSearchBlock.h"
#include "engine/GLES_V2_Animations.h"
#include "engine/GLES_V2_Connections.h"
#include "engine/GLES_V2_ConnectorManager.h"
#include "engine/GLES_V2_Context.h"
#include "engine/GLES_V2_Input.h"
#include "engine/GLES_V2_Render.h"
#include "engine/GLES_V2_Windows.h"
#include "engine/GLES_V2_WindowSetters.h"
#include "pepper/c/ppb.h"
#include "plugin/DemoInstance.h"
#include "render/window/ParametricManagerV2.h"
#include "support/FakeConnector.h"
#include "support/GlTestContext.h"
#include "support/WallPictures.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <chrono>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace std::chrono_literals;

// The fake connector, with a record search that finds one record and a download that
// starts (play handle 77).
class EffectsConnector : public FakeConnector {
public:
    using FakeConnector::FakeConnector;
    static VXP2PManager* Create(ConnectorKind kind, P2PEventTable* events)
    {
        return new EffectsConnector(kind, events);
    }
    intptr_t findFileTaskStart(const uint8_t* channels, int count, int32_t begin, int32_t end, int) override
    {
        log.Add("findFileTaskStart " + std::to_string(channels[0]) + " " + std::to_string(count) + " " +
                std::to_string(begin) + " " + std::to_string(end));
        found_ = false;
        return 9;
    }
    int findFileCount(intptr_t) override { return 1; }
    RecordSearchBlock* findFileNext(intptr_t) override
    {
        if (found_) {
            return nullptr;
        }
        found_ = true;
        block_.count = 1;
        block_.records[0] = RecordSearchEntry{2, 1, 120, 180, 0};
        return &block_;
    }
    int findFileTaskClose(intptr_t) override { return 0; }
    intptr_t playBackStart2(const uint8_t* channels, int, int32_t begin, int32_t end, int, PlaybackFrameCallback,
                            void*) override
    {
        log.Add("playBackStart2 " + std::to_string(channels[0]) + " " + std::to_string(begin) + " " +
                std::to_string(end));
        return 77;
    }

private:
    bool found_ = false;
    RecordSearchBlock block_{};
};

// The texts the instance posted, in order; any thread.
std::mutex g_effectsMutex;
std::vector<std::string>* g_effectsPosted = nullptr;

void EffectsCapturePost(PP_Instance, PP_Var message)
{
    std::string text;
    if (Browser::Current() && VarToText(Browser::Current()->vars(), message, &text)) {
        std::lock_guard<std::mutex> lock(g_effectsMutex);
        g_effectsPosted->push_back(text);
    }
}
const PPB_Messaging_1_0 kEffectsMessaging = {EffectsCapturePost};

// The host's interfaces with this test's messaging and without the 3D context: the
// engine is built on the test's context, and the host's loop, which would turn the render
// loop, never runs.
const void* EffectsInterfaces(const char* name)
{
    if (std::strcmp(name, PPB_MESSAGING_INTERFACE) == 0) {
        return &kEffectsMessaging;
    }
    return std::strcmp(name, PPB_GRAPHICS_3D_INTERFACE) == 0 ? nullptr : Browser::GetInterface(name);
}

constexpr int kEffectsViewW = 128, kEffectsViewH = 96;

class PageCommandEffectsTest : public ::testing::Test {
public:
    static void SetUpTestSuite()
    {
        gl_ = new GlTestContext(kEffectsViewW, kEffectsViewH);
        g_effectsPosted = new std::vector<std::string>();
        SetConnectorFactory(&EffectsConnector::Create);
        module_ = new HostedModule(&EffectsInterfaces);
        ASSERT_TRUE(module_->initialised());
        testing::internal::CaptureStdout();
        instance_ = new DemoInstance(1);
        instance_->DidChangeView(pp::Rect(0, 0, kEffectsViewW, kEffectsViewH),
                                 pp::Rect(0, 0, kEffectsViewW, kEffectsViewH));
        testing::internal::GetCapturedStdout();
    }
    static void TearDownTestSuite()
    {
        testing::internal::CaptureStdout();
        delete instance_;
        instance_ = nullptr;
        testing::internal::GetCapturedStdout();
        delete module_;
        module_ = nullptr;
        SetConnectorFactory(nullptr);
        delete g_effectsPosted;
        g_effectsPosted = nullptr;
        delete gl_;
        gl_ = nullptr;
    }

protected:
    void SetUp() override
    {
        if (!gl_->ok()) {
            GTEST_SKIP() << gl_->error();
        }
        ASSERT_NE(wall(), nullptr);
        FakeConnector::log.Clear();
        Take();
        seen_.clear();
    }

    static GLES_V2_Context* wall() { return instance_->GetGLESContext(); }
    static GLES_V2_ConnectorManager* manager() { return instance_->GetConnectorManager(); }
    static ParametricManagerV2* window(int i) { return wall()->mWindows[i]; }

    // A page message of a JSON object, handled as the host hands it over.
    static void Send(const std::string& json)
    {
        const pp::Var message = module_->Message(json.c_str());
        testing::internal::CaptureStdout();
        instance_->HandleMessage(message);
        testing::internal::GetCapturedStdout();
    }
    // The texts posted since the last call.
    static std::vector<std::string> Take()
    {
        std::lock_guard<std::mutex> lock(g_effectsMutex);
        return std::exchange(*g_effectsPosted, {});
    }
    // Waits (up to 30 s) until the instance posted an event of this name whose fields
    // hold the given values, and takes it from those posted; the event, or null when none
    // came. Other events stay for later waits.
    static nlohmann::json WaitForEvent(const char* cmd, const nlohmann::json& fields)
    {
        const auto deadline = std::chrono::steady_clock::now() + 30s;
        do {
            for (const std::string& text : Take()) {
                seen_.push_back(text);
            }
            for (auto text = seen_.begin(); text != seen_.end(); ++text) {
                const nlohmann::json event = nlohmann::json::parse(*text, nullptr, false);
                if (event.is_discarded() || event.value("cmd", "") != cmd) {
                    continue;
                }
                bool all = true;
                for (auto it = fields.begin(); it != fields.end(); ++it) {
                    all = all && event.contains(it.key()) && event[it.key()] == it.value();
                }
                if (all) {
                    seen_.erase(text);
                    return event;
                }
            }
            std::this_thread::sleep_for(2ms);
        } while (std::chrono::steady_clock::now() < deadline);
        return nullptr;
    }
    template <typename F>
    static bool Eventually(F condition)
    {
        const auto deadline = std::chrono::steady_clock::now() + 30s;
        while (!condition()) {
            if (std::chrono::steady_clock::now() > deadline) {
                return false;
            }
            std::this_thread::sleep_for(1ms);
        }
        return true;
    }
    static std::string Conn(uint32_t conn) { return std::to_string(conn); }

    // "connect", then "openvideo" of channel 1 in the window; the connection id once the
    // device was asked for the channel.
    static uint32_t ConnectInWindow(int win)
    {
        Send(R"({"command":"connect"})");
        const nlohmann::json before = WaitForEvent("OnBeforeConnect", nlohmann::json::object());
        if (before.is_null()) {
            return 0;
        }
        const uint32_t conn = before["conn"];
        VXConnect* connection = manager()->mTable->GetConnect(conn);
        if (!connection || !Eventually([&] { return connection->IsConnected(); })) {
            return 0;
        }
        Send(R"({"command":"openvideo","channel":1,"stream":0,"winindex":)" + std::to_string(win) + R"(,"conn":)" +
             Conn(conn) + "}");
        GLES_V2_FlushConnectQueue(manager());
        return FakeConnector::log.WaitFor("openChannel 1 0 1", 30s) ? conn : 0;
    }
    // Ends a connection of a test: its page record goes and the engine forgets it.
    static void Drop(uint32_t conn)
    {
        instance_->EraseModuleCtx(conn);
        GLES_V2_FlushConnectQueue(manager());
        testing::internal::CaptureStdout();
        GLES_V2_DestroyConnector(manager(), conn);
        testing::internal::GetCapturedStdout();
    }
    // A loop animation that turns view 0 of the window until it is stopped.
    static void Turn(int win)
    {
        ASSERT_NE(GLES_V2_StartAnimation(wall(), 0, 0, 1, 1, 10, 1, 2, 0, 0, 0, nullptr, nullptr, win), 0u);
    }

    static GlTestContext* gl_;
    static HostedModule* module_;
    static DemoInstance* instance_;
    static std::vector<std::string> seen_;  // posted, not yet taken by a wait
};

GlTestContext* PageCommandEffectsTest::gl_ = nullptr;
HostedModule* PageCommandEffectsTest::module_ = nullptr;
DemoInstance* PageCommandEffectsTest::instance_ = nullptr;
std::vector<std::string> PageCommandEffectsTest::seen_;

}  // namespace

// Rule: "closevideo" closes the connection's channel at once and resets the window the
// connection shows in (its animations stopped, mode 0, no picture, no video kept); while
// the wall is maximised it first stops the animations of window 0 as well.
TEST_F(PageCommandEffectsTest, CloseVideoClosesTheChannelAndResetsItsWindow)
{
    for (const bool maximised : {false, true}) {
        SCOPED_TRACE(maximised ? "maximised" : "split");
        const uint32_t conn = ConnectInWindow(3);
        ASSERT_NE(conn, 0u);
        ASSERT_EQ(wall()->mHasVideo[3], 1);
        GLES_V2_SwitchMode(wall(), 5, 3, 0);
        GLES_V2_SetVideoTexture(wall(), 77, 64, 48, 3);
        Turn(3);
        Turn(0);
        if (maximised) {
            Send(R"({"command":"switchbmax"})");
            ASSERT_FALSE(WaitForEvent("OnMaxEvent", {{"EventNumber", 1}}).is_null());
        }
        FakeConnector::log.Clear();
        Send(R"({"command":"closevideo","channel":1,"stream":0,"conn":)" + Conn(conn) + "}");
        EXPECT_TRUE(FakeConnector::log.WaitFor("openChannel 1 0 0", 30s)) << "the channel is closed";
        EXPECT_EQ(wall()->mHasVideo[3], 0);
        EXPECT_EQ(window(3)->GetMode(), 0);
        EXPECT_EQ(window(3)->GetTexture(0), 0u);
        EXPECT_EQ(window(3)->AnimationCount(), 0);
        EXPECT_EQ(window(0)->AnimationCount(), maximised ? 0 : 1) << "window 0 is stopped only when maximised";
        if (maximised) {
            Send(R"({"command":"switchbmax"})");
        }
        GLES_V2_StopAllAnimations(wall(), 0);
        window(0)->ResetTransform();
        Drop(conn);
    }
}

// Rule: "disconnectvideo" has the connect thread close the channel, end the link and stop
// the window's loading picture; the instance keeps its record of the connection.
TEST_F(PageCommandEffectsTest, DisconnectVideoEndsTheLinkAndTheSpinAndKeepsTheRecord)
{
    const uint32_t conn = ConnectInWindow(2);
    ASSERT_NE(conn, 0u);
    ASSERT_TRUE(window(2)->LoadingSpinOn()) << "no picture came yet";
    FakeConnector::log.Clear();
    Send(R"({"command":"disconnectvideo","channel":1,"stream":0,"winindex":2,"conn":)" + Conn(conn) + "}");
    GLES_V2_FlushConnectQueue(manager());
    EXPECT_TRUE(FakeConnector::log.WaitFor("closeP2P", 30s));
    const int closed = FakeConnector::log.IndexOf("openChannel 1 0 0");
    EXPECT_GE(closed, 0);
    EXPECT_LT(closed, FakeConnector::log.IndexOf("closeP2P")) << "the channel closes before the link";
    EXPECT_FALSE(window(2)->LoadingSpinOn());
    EXPECT_TRUE(instance_->HasModuleCtx(conn));
    EXPECT_EQ(instance_->GetModuleWinIndex(conn), 2);
    Drop(conn);
}

// Rule: "stopptz" ends the device's pan-tilt-zoom move on the channel (start flag 0), and
// "stopdownloadplayback" stops the download the device is sending.
TEST_F(PageCommandEffectsTest, StopPtzAndStopDownloadReachTheDevice)
{
    const uint32_t conn = ConnectInWindow(1);
    ASSERT_NE(conn, 0u);
    const std::string c = Conn(conn);
    Send(R"({"command":"ptzctrl","conn":)" + c + R"(,"type":5,"channel":2})");
    EXPECT_TRUE(FakeConnector::log.WaitFor("ptzCtrl 2 5 1", 30s));
    Send(R"({"command":"stopptz","conn":)" + c + R"(,"channel":2})");
    EXPECT_TRUE(FakeConnector::log.WaitFor("ptzCtrl 2 0 0", 30s));

    Send(R"({"command":"startdownloadplayback","conn":)" + c + R"(,"channel":1,"starttime":100,"endtime":200})");
    ASSERT_TRUE(FakeConnector::log.WaitFor("playBackStart2 1 100 200", 30s));
    EXPECT_EQ(FakeConnector::log.IndexOf("playBackStop 77"), -1);
    Send(R"({"command":"stopdownloadplayback","conn":)" + c + R"(,"channel":1})");
    EXPECT_TRUE(FakeConnector::log.WaitFor("playBackStop 77", 30s));
    Drop(conn);
}

// Rule: "connectandsearchrecord" connects with the page's "ctx" as the connection's window
// and searches the channel's records between the two times: each record found, and then
// the end marker, reaches the page with "usrdata" the "ctx".
TEST_F(PageCommandEffectsTest, ConnectAndSearchRecordSearchesUnderTheContext)
{
    Send(R"({"command":"connectandsearchrecord","ctx":9,"channel":2,"starttime":100,"endtime":200})");
    const nlohmann::json before = WaitForEvent("OnBeforeConnect", {{"winIndex", 9}, {"usrdata", 9}});
    ASSERT_FALSE(before.is_null());
    const uint32_t conn = before["conn"];
    EXPECT_TRUE(FakeConnector::log.WaitFor("findFileTaskStart 2 1 100 200", 30s));
    const nlohmann::json record = WaitForEvent(
        "OnSearchRecData", {{"starttime", 120}, {"endtime", 180}, {"type", 1}, {"theend", 0}, {"conn", conn}});
    ASSERT_FALSE(record.is_null());
    EXPECT_EQ(record["usrdata"], 9);
    const nlohmann::json end = WaitForEvent("OnSearchRecData", {{"theend", 1}, {"conn", conn}});
    ASSERT_FALSE(end.is_null());
    EXPECT_EQ(end["usrdata"], 9);
    EXPECT_EQ(instance_->GetModuleWinIndex(conn), 9);
    Drop(conn);
}

// Rule: "pauseplayback" stops the connection's decoding while the channel stays open;
// "continueplayback" starts it again.
TEST_F(PageCommandEffectsTest, PauseAndContinuePlaybackStopAndRestartTheDecoding)
{
    const uint32_t conn = ConnectInWindow(4);
    ASSERT_NE(conn, 0u);
    VXConnect* connection = manager()->mTable->GetConnect(conn);
    ASSERT_TRUE(Eventually([&] { return connection->IsDecodeRunning(); }));
    Send(R"({"command":"pauseplayback","winIndex":4,"channel":1,"conn":)" + Conn(conn) + "}");
    EXPECT_FALSE(connection->IsDecodeRunning());
    EXPECT_TRUE(connection->IsConnected());
    Send(R"({"command":"continueplayback","winIndex":4,"channel":1,"conn":)" + Conn(conn) + "}");
    EXPECT_TRUE(Eventually([&] { return connection->IsDecodeRunning(); }));
    Drop(conn);
}

// Rule: "switchmode" sets the window's install mode, then its view angle from the install
// mode and the mode (mode 9 has its own column; install modes other than 0..2 leave the
// angle), then switches the mode; a mode outside 0..9 becomes 0.
TEST_F(PageCommandEffectsTest, SwitchModeSetsTheAngleOfItsInstallModeAndMode)
{
    constexpr float kBefore = 45.0f;  // the angle before each row
    const struct {
        int installMode, mode;
        float angle;
        int shownMode;
    } rows[] = {
        {0, 9, 60.0f, 9}, {0, 2, 90.0f, 2}, {1, 9, 60.0f, 9},     {1, 2, 60.0f, 2},
        {2, 9, 120.0f, 9}, {2, 2, 60.0f, 2}, {3, 2, kBefore, 2}, {0, 12, 90.0f, 0},
        {0, -1, 90.0f, 0}, {0, 10, 90.0f, 0}, {2, 10, 60.0f, 0},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE("install mode " + std::to_string(row.installMode) + ", mode " + std::to_string(row.mode));
        GLES_V2_SetInstallMode(wall(), 1, 1);
        GLES_V2_SwitchMode(wall(), 3, 1, 0);
        GLES_V2_UpdateViewAngle(wall(), kBefore, 1);
        Send(R"({"command":"switchmode","winIndex":1,"mode":)" + std::to_string(row.mode) + R"(,"installmode":)" +
             std::to_string(row.installMode) + "}");
        EXPECT_FLOAT_EQ(window(1)->FieldOfView(), row.angle);
        EXPECT_EQ(window(1)->GetMode(), row.shownMode);
        EXPECT_EQ(GLES_V2_GetInstallMode(wall(), 1), row.installMode <= 2 ? row.installMode : 1);
    }
    GLES_V2_SwitchMode(wall(), 0, 1, 0);
}

// Rule: "enablegrid" draws the mesh lines over the selected window's picture and
// "disablegrid" takes them away again; no other window changes.
TEST_F(PageCommandEffectsTest, GridCommandsDrawTheSelectedWindowsMesh)
{
    std::vector<uint8_t> white0, white2;
    for (int k : {0, 2}) {
        GLES_V2_SwitchMode(wall(), 0, k, 0);
        window(k)->ResetTransform();  // as an earlier test may have turned it
    }
    ShowPicture(wall(), 0, 255, 255, 255, &white0);
    ShowPicture(wall(), 2, 255, 255, 255, &white2);
    testing::internal::CaptureStdout();
    GLES_V2_SetSelected(wall(), 2);
    testing::internal::GetCapturedStdout();
    const auto frame = [] {
        GLES_V2_Render(wall(), 0);
        return gl_->ReadPixels();
    };
    // The pixels of cell k of the four-window layout whose brightness is below half.
    const auto darkIn = [](const std::vector<uint8_t>& pixels, int k) {
        const int w = kEffectsViewW / 2, h = kEffectsViewH / 2;
        const int x0 = (k % 2) * w, y0 = (1 - k / 2) * h;  // rows bottom-up
        int dark = 0;
        for (int y = y0 + 4; y < y0 + h - 4; ++y) {
            for (int x = x0 + 4; x < x0 + w - 4; ++x) {
                const Rgba p = PixelAt(pixels, kEffectsViewW, x, y);
                dark += p.r + p.g + p.b < 3 * 128;
            }
        }
        return dark;
    };
    const std::vector<uint8_t> plain = frame();
    ASSERT_EQ(darkIn(plain, 2), 0) << "the picture is white";
    Send(R"({"command":"enablegrid"})");
    const std::vector<uint8_t> grid = frame();
    EXPECT_GT(darkIn(grid, 2), 20) << "mesh lines over the selected window";
    EXPECT_EQ(darkIn(grid, 0), 0) << "another window shows no mesh";
    Send(R"({"command":"disablegrid"})");
    EXPECT_EQ(darkIn(frame(), 2), 0);
    testing::internal::CaptureStdout();
    GLES_V2_SetSelected(wall(), 0);
    testing::internal::GetCapturedStdout();
}
