// The instance's senders that nothing in the plug-in calls, and its record lookup, on an
// instance without an engine. The host's var table makes the texts; what the instance
// writes to the console and posts is recorded here, in the order it happens.
#include "HostedModule.h"
#include "plugin/AnimationEndEvents.h"
#include "plugin/DemoInstance.h"

#include <gtest/gtest.h>

#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace {

constexpr PP_Instance kInstance = 1;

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
    Note((instance == kInstance ? "post " : "post elsewhere ") + TextOf(message));
}

void RecordLog(PP_Instance instance, PP_LogLevel level, PP_Var value)
{
    Note((instance == kInstance ? "console " : "console elsewhere ") + std::to_string(level) + " " + TextOf(value));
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
        instance_ = std::make_unique<DemoInstance>(kInstance);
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
