// Where every page value enters the plug-in: the argument readers (by type, truncation,
// the byte rule, missing and wrong-typed keys), the window rules, and the commands'
// own choice of window rule, seen through their range lines. The page's vars come from
// the host's own var table; the instance runs without a 3D context, so its engine calls
// act on null walls and managers (the selected window is then 0).
#include "HostedModule.h"
#include "engine/GLES_V2_Context.h"
#include "pepper/cpp/var.h"
#include "plugin/CommandArgs.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <climits>
#include <cmath>
#include <memory>
#include <string>

namespace {

constexpr PP_Instance kInstance = 1;

// The plug-in's module and one instance on the host's var tables, in this process.
class PageArgsTest : public ::testing::Test {
public:
    static void SetUpTestSuite()
    {
        module_ = new HostedModule();
        ASSERT_TRUE(module_->initialised());
    }

    static void TearDownTestSuite()
    {
        delete module_;
        module_ = nullptr;
    }

protected:
    // The page message of a JSON object, as the host would post it.
    static pp::VarDictionary Message(const char* json) { return pp::VarDictionary(module_->Message(json)); }

    static HostedModule* module_;
};

HostedModule* PageArgsTest::module_ = nullptr;

struct ArgRow {
    const char* message;  // the value under "k", or no "k" at all
    int32_t asInt;
    int32_t asByte;
    float asFloat;
    const char* asText;
};

const ArgRow kArgRows[] = {
    // integers: a floating-point value is truncated toward zero; out of range saturates
    {R"({"k":7})", 7, 7, 7.0f, ""},
    {R"({"k":3.9})", 3, 3, 3.9f, ""},
    {R"({"k":-2.7})", -2, -2, -2.7f, ""},
    {R"({"k":4294967294})", INT32_MAX, -1, 4294967294.0f, ""},
    {R"({"k":-1e12})", INT32_MIN, 0, -1e12f, ""},
    // bytes: the low 8 bits as a signed value
    {R"({"k":300})", 300, 44, 300.0f, ""},
    {R"({"k":128})", 128, -128, 128.0f, ""},
    {R"({"k":-129})", -129, 127, -129.0f, ""},
    {R"({"k":255.9})", 255, -1, 255.9f, ""},
    // floats: narrowed to single precision; beyond its range, an infinity
    {R"({"k":1e40})", INT32_MAX, -1, HUGE_VALF, ""},
    {R"({"k":-1e40})", INT32_MIN, 0, -HUGE_VALF, ""},
    // texts: the string's bytes as they are
    {R"({"k":"5"})", 0, 0, 0.0f, "5"},
    {R"({"k":""})", 0, 0, 0.0f, ""},
    {R"({"k":"caméra 1"})", 0, 0, 0.0f, "caméra 1"},
    // missing or of another type: 0 and the empty text
    {R"({})", 0, 0, 0.0f, ""},
    {R"({"K":5})", 0, 0, 0.0f, ""},
    {R"({"k":true})", 0, 0, 0.0f, ""},
    {R"({"k":null})", 0, 0, 0.0f, ""},
    {R"({"k":[1]})", 0, 0, 0.0f, ""},
    {R"({"k":{"k":1}})", 0, 0, 0.0f, ""},
};

TEST_F(PageArgsTest, ValuesAreReadByType)
{
    for (const ArgRow& row : kArgRows) {
        const pp::VarDictionary m = Message(row.message);
        EXPECT_EQ(CommandArgs::Int(m, "k"), row.asInt) << row.message;
        EXPECT_EQ(CommandArgs::Byte(m, "k"), row.asByte) << row.message;
        EXPECT_EQ(CommandArgs::Float(m, "k"), row.asFloat) << row.message;
        EXPECT_EQ(CommandArgs::Text(m, "k"), row.asText) << row.message;
    }
}

TEST(WindowRulesTest, SelectedAndRange)
{
    using CommandArgs::Selects;
    constexpr int kSelected = 5;
    struct Row {
        int32_t argument;
        Selects rule;
        int32_t window;  // after the rule
        bool inWall;     // of the argument itself
    };
    const Row rows[] = {
        {-1, Selects::MinusOne, kSelected, false},
        {-2, Selects::MinusOne, -2, false},
        {INT32_MIN, Selects::MinusOne, INT32_MIN, false},
        {-1, Selects::AnyNegative, kSelected, false},
        {-64, Selects::AnyNegative, kSelected, false},
        {INT32_MIN, Selects::AnyNegative, kSelected, false},
        {0, Selects::MinusOne, 0, true},
        {0, Selects::AnyNegative, 0, true},
        {63, Selects::AnyNegative, 63, true},
        {64, Selects::AnyNegative, 64, false},
        {INT32_MAX, Selects::MinusOne, INT32_MAX, false},
    };
    for (const Row& row : rows) {
        EXPECT_EQ(CommandArgs::WindowOrSelected(row.argument, kSelected, row.rule), row.window) << row.argument;
        EXPECT_EQ(IsWallWindow(row.argument), row.inWall) << row.argument;
    }
}

// Each command's window rule, seen through what it prints: its range line, or the line
// of the engine call it goes on to. The selected window is 0 here.
struct CommandRow {
    const char* rule;
    const char* message;
    const char* printed;  // must appear (null: nothing to look for)
    const char* absent;   // must not appear (null: nothing)
};

const CommandRow kCommandRows[] = {
    {"openvideo: -1 is the selected window", R"({"command":"openvideo","winindex":-1})", nullptr,
     "command == openvideo index"},
    {"openvideo: only -1", R"({"command":"openvideo","winindex":-2})", "command == openvideo index:-2 error", nullptr},
    {"openvideo: 64 is outside", R"({"command":"openvideo","winindex":64})", "command == openvideo index:64 error",
     nullptr},
    {"openvideo: 63 is inside", R"({"command":"openvideo","winindex":63})", nullptr, "command == openvideo index"},
    {"connectvideo: -1 connects in the selected window", R"({"command":"connectvideo","winindex":-1})",
     "handleConnect  doConnect", "command == connectvideo index"},
    {"connectvideo: another negative connects nothing", R"({"command":"connectvideo","winindex":-5})", nullptr,
     "handleConnect  doConnect"},
    {"connectvideo: 64 is outside", R"({"command":"connectvideo","winindex":64})",
     "command == connectvideo index:64 error", "handleConnect  doConnect"},
    {"disconnectvideo: any negative is the selected window", R"({"command":"disconnectvideo","winindex":-7})",
     nullptr, "command == disconnectvideo index"},
    {"disconnectvideo: 64 is outside", R"({"command":"disconnectvideo","winindex":64})",
     "command == disconnectvideo index:64 error", nullptr},
    {"startplayback: any negative is the selected window",
     R"({"command":"startplayback","conn":1,"winIndex":-3,"channel":2})", "StartPlayBack, index:0 ..channel=2",
     "command == startplayback index"},
    {"startplayback: 64 is outside", R"({"command":"startplayback","conn":1,"winIndex":64})",
     "command == startplayback index:64 error", nullptr},
    {"pauseplayback: no selected window", R"({"command":"pauseplayback","conn":1,"winIndex":-1})",
     "command == pauseplayback index:-1 error", nullptr},
    {"continueplayback: no selected window", R"({"command":"continueplayback","conn":1,"winIndex":-1})",
     "command == continueplayback index:-1 error", nullptr},
    {"switchmode: any negative is the selected window", R"({"command":"switchmode","winIndex":-4,"mode":3})",
     "switchmode, ani:0, mode :3, index:0,", nullptr},
    {"startloadinganimation: a negative index ends silently", R"({"command":"startloadinganimation","index":-1})",
     nullptr, "startloadinganimation index"},
    {"startloadinganimation: 64 is outside", R"({"command":"startloadinganimation","index":64})",
     "command == startloadinganimation index:64 >= 64", nullptr},
    {"stoploadinganimation: 64 is outside", R"({"command":"stoploadinganimation","index":64})",
     "command == stoploadinganimation index:64 >= 64", nullptr},
    {"startmotiontracking: no selected window", R"({"command":"startmotiontracking","index":-1})",
     "command == startmotiontracking index:-1 error", nullptr},
    {"stopmotiontracking: 64 is outside", R"({"command":"stopmotiontracking","index":64})",
     "command == stopmotiontracking index:64 error", nullptr},
    {"stopanimation: no selected window", R"({"command":"stopanimation","srcindex":-1})",
     "command == stopanimation index:-1 error", nullptr},
    {"updateviewangle: 64 is outside", R"({"command":"updateviewangle","index":64})",
     "command == updateviewangle index:64 error", nullptr},
    {"setinstallmode: no selected window", R"({"command":"setinstallmode","index":-1})",
     "command == setinstallmode index:-1 error", nullptr},
    {"startanimation: 64 is outside", R"({"command":"startanimation","index":64})",
     "command == startanimation index:64 error", nullptr},
    {"startpresetcurise: a negative window is the selected one", R"({"command":"startpresetcurise","winIndex":-9,"index":3})",
     " startpresetcurise,:3,", "command == startpresetcurise index"},
    {"changestreammode: a negative window is the connection's own (0 without a record)",
     R"({"command":"changestreammode","conn":1,"winindex":-1,"channel":2,"oldstreamid":0,"streamid":1})",
     "ChangeStreamMode, channel:2, old:0, new:1 index:0", "command == changestreammode index"},
    {"changestreammode: 64 is outside", R"({"command":"changestreammode","conn":1,"winindex":64})",
     "command == changestreammode index:64 error", "ChangeStreamMode, channel"},
    {"changestreammode: a connection that is not positive ends the command silently",
     R"({"command":"changestreammode","conn":0,"winindex":64})", nullptr, "angestreammode "},
    {"startpresetcurise: a view index of 64 is outside, the window is printed",
     R"({"command":"startpresetcurise","winIndex":2,"index":64})", "command == startpresetcurise index:2 error",
     nullptr},
};

TEST_F(PageArgsTest, EachCommandKeepsItsWindowRule)
{
    const auto* instance = static_cast<const PPP_Instance_1_1*>(PPP_GetInterface(PPP_INSTANCE_INTERFACE));
    const auto* messaging = static_cast<const PPP_Messaging_1_0*>(PPP_GetInterface(PPP_MESSAGING_INTERFACE));
    ASSERT_TRUE(instance && messaging);
    const char* none[] = {nullptr};
    ASSERT_EQ(instance->DidCreate(kInstance, 0, none, none), PP_TRUE);
    for (const CommandRow& row : kCommandRows) {
        pp::Var message = Message(row.message);
        testing::internal::CaptureStdout();
        messaging->HandleMessage(kInstance, message.pp_var());
        const std::string out = testing::internal::GetCapturedStdout();
        if (row.printed) {
            EXPECT_NE(out.find(row.printed), std::string::npos) << row.rule << "\n" << out;
        }
        if (row.absent) {
            EXPECT_EQ(out.find(row.absent), std::string::npos) << row.rule << "\n" << out;
        }
    }
    instance->DidDestroy(kInstance);
}

}  // namespace
