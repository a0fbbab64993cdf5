// The instance's senders (those that nothing in the plug-in calls, and the maximise
// event), its no-op members and its record lookup, on an instance without an engine. The host's var table makes the texts; what the instance
// writes to the console and posts is recorded here, in the order it happens.
#include "HostedModule.h"
#include "plugin/AnimationEndEvents.h"
#include "plugin/DemoInstance.h"
#include "plugin/MaxEvent.h"
#include "plugin/PluginUtilities.h"
#include "engine/GLES_V2_Context.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace {

constexpr PP_Instance kEventsInstance = 1;

// What reached the page side: "post TEXT" and "console LEVEL TEXT" lines.
std::mutex g_linesMutex;
std::vector<std::string> g_lines;

std::string TextOf(PP_Var var)
{
    uint32_t length = 0;
    const char* bytes = Browser::Current()->vars().StringBytes(var, &length);
    return bytes ? std::string(bytes, length) : std::string("(not a string)");
}

void Note(std::string line)
{
    std::lock_guard<std::mutex> lock(g_linesMutex);
    g_lines.push_back(std::move(line));
}

void RecordPost(PP_Instance instance, PP_Var message)
{
    Note((instance == kEventsInstance ? "post " : "post elsewhere ") + TextOf(message));
}

void RecordLog(PP_Instance instance, PP_LogLevel level, PP_Var value)
{
    Note((instance == kEventsInstance ? "console " : "console elsewhere ") + std::to_string(level) + " " + TextOf(value));
}

void RecordLogWithSource(PP_Instance instance, PP_LogLevel level, PP_Var, PP_Var value)
{
    RecordLog(instance, level, value);
}

const PPB_Messaging_1_0 kRecordingMessaging = {&RecordPost};
const PPB_Console_1_0 kRecordingConsole = {&RecordLog, &RecordLogWithSource};

// The host's interfaces, with messaging and the console recorded instead.
const void* RecordingInterface(const char* name)
{
    if (std::string(name) == PPB_MESSAGING_INTERFACE) {
        return &kRecordingMessaging;
    }
    if (std::string(name) == PPB_CONSOLE_INTERFACE) {
        return &kRecordingConsole;
    }
    return Browser::GetInterface(name);
}

class InstanceEventsTest : public ::testing::Test {
public:
    static void SetUpTestSuite()
    {
        module_ = new HostedModule(&RecordingInterface);
        ASSERT_TRUE(module_->initialised());
    }

    static void TearDownTestSuite()
    {
        delete module_;
        module_ = nullptr;
    }

protected:
    void SetUp() override
    {
        testing::internal::CaptureStdout();
        instance_ = std::make_unique<DemoInstance>(kEventsInstance);
        std::lock_guard<std::mutex> lock(g_linesMutex);
        g_lines.clear();
    }
    void TearDown() override
    {
        instance_.reset();
        testing::internal::GetCapturedStdout();
    }
    static std::vector<std::string> Lines()
    {
        std::lock_guard<std::mutex> lock(g_linesMutex);
        return g_lines;
    }

    static HostedModule* module_;
    std::unique_ptr<DemoInstance> instance_;
};

HostedModule* InstanceEventsTest::module_ = nullptr;

}  // namespace

// Rule: every event is written to the console at the log level, then posted; a sender
// without an instance to report to sends nothing.
TEST_F(InstanceEventsTest, AnimationAndPresetEndSendersEchoThenPost)
{
    const std::string log = "console " + std::to_string(PP_LOGLEVEL_LOG) + " ";
    const std::string aniEnd = R"({"cmd":"OnAniEnd","ctx":7})";
    const std::string presetEnd = R"({"cmd":"OnPresetEnd", "winIndex":2,  "usrdata":-5})";

    AniEndCtx pair{instance_.get(), 7};
    OnAniEnd(nullptr, &pair, 3);
    OnPresetEnd(2, -5, instance_.get());
    EXPECT_EQ(Lines(), (std::vector<std::string>{log + aniEnd, "post " + aniEnd, log + presetEnd,
                                                  "post " + presetEnd}));

    AniEndCtx nobody{nullptr, 1};
    OnAniEnd(nullptr, &nobody, 0);
    OnAniEnd(nullptr, nullptr, 0);
    OnPresetEnd(1, 1, nullptr);
    EXPECT_EQ(Lines().size(), 4u);
}

// Rule: "OnMaxEvent" carries the wall's id and the event number, echoed then posted;
// the two commands that toggle the maximised window send it through the same sender
// (no wall here: handle 0), 1 when maximising, 0 when restoring.
TEST_F(InstanceEventsTest, MaxEventSenderEchoesThenPostsForTheToggleCommands)
{
    const std::string log = "console " + std::to_string(PP_LOGLEVEL_LOG) + " ";
    GLES_V2_Context wall;
    wall.mId = 42;
    OnMaxEvent(&wall, 1, instance_.get());
    OnMaxEvent(nullptr, 0, instance_.get());
    OnMaxEvent(&wall, 1, nullptr);  // no instance: nothing
    const std::string maximised = R"({"cmd":"OnMaxEvent", "handle":42, "EventNumber":1})";
    const std::string restored = R"({"cmd":"OnMaxEvent", "handle":0, "EventNumber":0})";
    EXPECT_EQ(Lines(), (std::vector<std::string>{log + maximised, "post " + maximised, log + restored,
                                                  "post " + restored}));

    const auto posts = [] {
        std::vector<std::string> out;
        for (const std::string& line : Lines()) {
            if (line.rfind("post ", 0) == 0) out.push_back(line.substr(5));
        }
        return out;
    };
    const std::string on = R"({"cmd":"OnMaxEvent", "handle":0, "EventNumber":1})";
    {
        std::lock_guard<std::mutex> lock(g_linesMutex);
        g_lines.clear();
    }
    instance_->HandleMessage(module_->Message(R"({"command":"switchbmax"})"));
    instance_->HandleMessage(module_->Message(R"({"command":"switchbmax"})"));
    instance_->HandleMessage(module_->Message(R"({"command":"switchbmax"})"));
    instance_->HandleMessage(module_->Message(R"({"command":"splitscreen","mode":1})"));
    EXPECT_EQ(posts(), (std::vector<std::string>{on, restored, on, restored}));
}

// Rule: the instance's empty members and the empty event function do nothing: nothing
// reaches the page or the console, and the audio connection stays.
TEST_F(InstanceEventsTest, EmptyMembersAndTheUnusedEventDoNothing)
{
    instance_->HandleMessage(module_->Message(R"({"command":"openaudio","conn":3})"));
    ASSERT_EQ(instance_->AudioConnection(), 3);
    {
        std::lock_guard<std::mutex> lock(g_linesMutex);
        g_lines.clear();
    }
    const struct {
        const char* what;
        std::function<void(DemoInstance&)> call;
    } rows[] = {
        {"EmptyMethodA", [](DemoInstance& i) { i.EmptyMethodA(1, 2); }},
        {"EmptyMethodB", [](DemoInstance& i) { i.EmptyMethodB(-1, 64); }},
        {"OnUnusedEvent", [](DemoInstance&) { OnUnusedEvent(); }},
    };
    for (const auto& row : rows) {
        row.call(*instance_);
        EXPECT_TRUE(Lines().empty()) << row.what;
        EXPECT_EQ(instance_->AudioConnection(), 3) << row.what;
    }
}

// The lookup gives the first record of a connection and holds the records' lock while
// it is kept: a change made through it is what the other lookups read afterwards.
// Without an engine every connect step gets handle 0, so both records here have it.
TEST_F(InstanceEventsTest, FindModuleCtxGivesTheFirstRecordOfTheConnection)
{
    instance_->HandleMessage(module_->Message(R"({"command":"connect","connstr":"A","ctx":7})"));
    instance_->HandleMessage(module_->Message(R"({"command":"connectvideo","connstr":"B","winindex":3,"ctx":8})"));
    {
        const LockedModuleCtx record = instance_->FindModuleCtx(0);
        ASSERT_TRUE(record);
        EXPECT_EQ(record->usrdata, 7);
        EXPECT_EQ(record->winIndex, -1);
        EXPECT_EQ(record->instance, instance_.get());
        record->allowAudio = 1;
    }
    EXPECT_EQ(instance_->GetModuleAllowAudio(0), 1);
    EXPECT_EQ(instance_->GetModuleUsrdata(0), 7);

    const LockedModuleCtx none = instance_->FindModuleCtx(5);
    EXPECT_FALSE(none);
    EXPECT_EQ(none.get(), nullptr);
    EXPECT_FALSE(instance_->HasModuleCtx(5)) << "an empty result holds no lock";

    instance_->EraseModuleCtx(0);
    const LockedModuleCtx second = instance_->FindModuleCtx(0);
    ASSERT_TRUE(second);
    EXPECT_EQ(second->usrdata, 8);
    EXPECT_EQ(second->winIndex, 3);
    EXPECT_EQ(second->allowAudio, 0);
}
