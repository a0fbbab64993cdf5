// What the page is told, read back from an instance whose posts this test receives:
// every value docs/page-protocol.md names for "error", "progressnum", "err_code" and
// "event" is posted in the situation the document gives for it, and the document names
// no value the plug-in does not post; and a thread the engine cannot start reaches the
// page as the failed command's answer. The instance's engine is built on the test's GL
// context.
#include "HostedModule.h"
#include "Network/tables/ConnectManager2.h"
#include "Network/connection/ConnectStatus.h"
#include "Network/connection/StallWatch.h"
#include "Network/connection/VXConnect.h"
#include "Utils/ThreadStart.h"
#include "engine/GLES_V2_ConnectionEvents.h"
#include "engine/GLES_V2_ConnectionLimit.h"
#include "engine/GLES_V2_Connections.h"
#include "engine/GLES_V2_ConnectorManager.h"
#include "pepper/c/ppb.h"
#include "pepper/c/ppp.h"
#include "pepper/cpp/var.h"
#include "plugin/DemoInstance.h"
#include "support/GlTestContext.h"
#include "support/PageExamples.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cstring>
#include <functional>
#include <memory>
#include <mutex>
#include <regex>
#include <set>
#include <string>
#include <vector>

namespace {

// The texts the instance posted, in order; any thread.
struct Posted {
    std::mutex mutex;
    std::vector<std::string> texts;
};
Posted* g_posted = nullptr;

void CapturePost(PP_Instance, PP_Var message)
{
    std::string text;
    if (Browser::Current() && VarToText(Browser::Current()->vars(), message, &text)) {
        std::lock_guard<std::mutex> lock(g_posted->mutex);
        g_posted->texts.push_back(text);
    }
}
const PPB_Messaging_1_0 kCapture = {CapturePost};

// The render loop's next turns, kept unrun: the test draws nothing. They are aborted
// once the instances are gone (which frees them).
std::mutex g_laterMutex;
std::vector<PP_CompletionCallback> g_later;
void KeepForLater(int32_t, PP_CompletionCallback callback, int32_t)
{
    std::lock_guard<std::mutex> lock(g_laterMutex);
    g_later.push_back(callback);
}
void AbortKept()
{
    std::vector<PP_CompletionCallback> kept;
    {
        std::lock_guard<std::mutex> lock(g_laterMutex);
        kept.swap(g_later);
    }
    for (const PP_CompletionCallback& callback : kept) {
        if (callback.func) {
            callback.func(callback.user_data, PP_ERROR_ABORTED);
        }
    }
}
void NoResource(PP_Resource) {}
PP_Time NoTime() { return 0; }
PP_TimeTicks NoTicks() { return 0; }
PP_Bool OnMainThread() { return PP_TRUE; }
const PPB_Core_1_0 kCore = {NoResource, NoResource, NoTime, NoTicks, KeepForLater, OnMainThread};

// The host's vars, this test's messaging and core, and nothing else: no 3D context (the
// engine is built on the test's), no console, no main-thread loop.
const void* Interfaces(const char* name)
{
    if (std::strcmp(name, PPB_MESSAGING_INTERFACE) == 0) {
        return &kCapture;
    }
    if (std::strcmp(name, PPB_CORE_INTERFACE) == 0) {
        return &kCore;
    }
    if (std::strcmp(name, PPB_VAR_INTERFACE) == 0 || std::strcmp(name, PPB_VAR_DICTIONARY_INTERFACE) == 0 ||
        std::strcmp(name, PPB_VAR_ARRAY_INTERFACE) == 0) {
        return Browser::GetInterface(name);
    }
    return nullptr;
}

class PostedValuesTest : public ::testing::Test {
public:
    static void SetUpTestSuite()
    {
        gl_ = new GlTestContext(128, 96);
        g_posted = new Posted();
        module_ = new HostedModule(&Interfaces);
        ASSERT_TRUE(module_->initialised());
        instance_ = NewInstance(1);
    }
    static void TearDownTestSuite()
    {
        testing::internal::CaptureStdout();
        delete instance_;
        instance_ = nullptr;
        testing::internal::GetCapturedStdout();
        AbortKept();
        delete module_;
        module_ = nullptr;
        delete g_posted;
        g_posted = nullptr;
        delete gl_;
        gl_ = nullptr;
    }

protected:
    void SetUp() override
    {
        if (!gl_->ok()) {
            GTEST_SKIP() << gl_->error();
        }
        ASSERT_NE(instance_->GetConnectorManager(), nullptr);
        Take();
    }
    void TearDown() override { FailThreadStarts(nullptr, 0); }

    // An instance with its engine, as after the page's first view change.
    static DemoInstance* NewInstance(PP_Instance id)
    {
        testing::internal::CaptureStdout();
        auto* instance = new DemoInstance(id);
        instance->DidChangeView(pp::Rect(0, 0, 128, 96), pp::Rect(0, 0, 128, 96));
        testing::internal::GetCapturedStdout();
        return instance;
    }
    // The texts posted since the last call.
    static std::vector<std::string> Take()
    {
        std::lock_guard<std::mutex> lock(g_posted->mutex);
        return std::exchange(g_posted->texts, {});
    }
    // A page message of a JSON object, handled as the host would hand it over.
    static void Send(DemoInstance* instance, const char* json)
    {
        const pp::Var message = module_->Message(json);
        testing::internal::CaptureStdout();
        instance->HandleMessage(message);
        testing::internal::GetCapturedStdout();
    }
    // A connection of the shared instance's engine, made for the situations.
    static uint32_t NewConnection() { return GLES_V2_CreateConnector(instance_->GetConnectorManager()); }
    static ConnectManager2* Table() { return instance_->GetConnectorManager()->mTable; }
    static void DropConnection(uint32_t conn) { GLES_V2_DestroyConnector(instance_->GetConnectorManager(), conn); }

    static GlTestContext* gl_;  // the engine draws here
    static HostedModule* module_;
    static DemoInstance* instance_;
};

GlTestContext* PostedValuesTest::gl_ = nullptr;
HostedModule* PostedValuesTest::module_ = nullptr;
DemoInstance* PostedValuesTest::instance_ = nullptr;

// Every "error", "progressnum", "err_code" and "event" value the document names, as it
// writes it.
std::set<std::string> DocumentedValues()
{
    const std::string doc = ReadTextFile(VW_SOURCE_DIR "/docs/page-protocol.md");
    static const std::regex value("\"(?:error|progressnum|err_code|event)\":\"?-?[0-9]+\"?");
    std::set<std::string> values;
    for (std::sregex_iterator it(doc.begin(), doc.end(), value), end; it != end; ++it) {
        values.insert(it->str());
    }
    return values;
}

// Each value as the document writes it, the event that carries it, and what makes the
// plug-in post it: a connection's own report, a library's disconnect reason, a page
// command. (That a connection reports these values for a recording, a download and a
// snapshot is pinned by the decode tests; here they go on to the page.)
struct Situation {
    const char* value;
    const char* event;
    std::function<void()> cause;
};

}  // namespace

TEST_F(PostedValuesTest, EveryDocumentedValueIsPostedInItsSituation)
{
    const uint32_t conn = NewConnection();
    ASSERT_NE(conn, 0u);
    VXConnect* connection = Table()->GetConnect(conn);
    ConnectionHandle* handle = Table()->Find(conn);
    GLES_V2_ConnectorManager* manager = instance_->GetConnectorManager();
    const auto status = [=](int code, int extra) { return [=] { connection->NotifyStatus(code, extra); }; };
    const auto reason = [=](int why) { return [=] { VXConnect::OnDisconnect(nullptr, why, connection); }; };
    const auto event = [=](uint64_t value, int progress) {
        return [=] { GLES_V2_OnEvent(connection, uint32_t(value), uint32_t(value >> 32), progress, handle, manager); };
    };
    const auto connect = [] { Send(instance_, R"({"command":"connect","connstr":"VWCAM0001","verify":"a:b"})"); };
    const Situation situations[] = {
        {R"("error":0)", "OnConnected", status(NET_STATUS_CONNECTED, 0)},
        {R"("error":3)", "OnDisconnected", status(NET_STATUS_CONNECTFAIL, 0)},
        {R"("error":3)", "OnDisconnectAll", status(NET_STATUS_RELEASED, 0)},
        {R"("error":10)", "OnDisconnected", status(NET_STATUS_AUTHOFAIL, 0)},
        {R"("error":11)", "OnDisconnected", status(NET_STATUS_TIMEOUT, 0)},
        {R"("error":5)", "OnDisconnected", reason(5)},
        {R"("error":-11)", "OnDisconnected", reason(-11)},
        {R"("error":-11)", "OnDisconnected", status(NET_STATUS_LINKLOST, kStallReason)},  // a live stream gone quiet
        {R"("error":4)", "OnDisconnected", reason(4)},
        {R"("error":-10)", "OnDisconnected", reason(-10)},
        {R"("progressnum":99999)", "OnDownLoadProgressUpdate", event(CONNECT_EVENT_SNAPSHOT_ARMED, 0)},
        {R"("progressnum":29401)", "OnDownLoadProgressUpdate",
         event(CONNECT_EVENT_DOWNLOAD_FINISHED, CONNECT_EVENT_DOWNLOAD_FINISHED / 1000)},
        {R"("progressnum":29402)", "OnDownLoadProgressUpdate",
         event(CONNECT_EVENT_SHORT_RECORD_DELETED, CONNECT_EVENT_SHORT_RECORD_DELETED / 1000)},
        {R"("error":-1)", "OnRequestFailed",  // a request on a connection the element does not hold
         [] { Send(instance_, R"({"command":"openvideo","winindex":0,"conn":77,"channel":0,"stream":0})"); }},
        {R"("event":0)", "OnRecordEvent", [=] { connection->StartRecord(""); }},
        {R"("event":1)", "OnRecordEvent",
         [=] { VXConnect::OnRecordEventResult(RECORD_EVENT_FAILED, -1, connection); }},  // the recorder's report
        {R"("err_code":"1")", "OnError",
         [] { Send(instance_, R"({"command":"connectvideo","winindex":-2,"connstr":"VWCAM0001"})"); }},
        {R"("err_code":"2")", "OnError",
         [=] {
             std::vector<uint32_t> filled;
             while (GLES_V2_ConnectorCount(manager) < kMaxConnections) {
                 filled.push_back(NewConnection());
             }
             connect();
             for (uint32_t c : filled) {
                 Table()->GetConnect(c)->BeginStop(true);  // all end side by side
             }
             for (uint32_t c : filled) {
                 DropConnection(c);
             }
         }},
        {R"("err_code":"3")", "OnError",
         [=] {
             FailThreadStarts("DecodeThread", 1);
             connect();
         }},
    };

    std::set<std::string> covered;
    for (const Situation& s : situations) {
        covered.insert(s.value);
    }
    EXPECT_EQ(DocumentedValues(), covered) << "the document and this table name the same values";

    for (const Situation& s : situations) {
        SCOPED_TRACE(s.value);
        Take();
        s.cause();
        const std::vector<std::string> posted = Take();
        ASSERT_FALSE(posted.empty());
        const nlohmann::json last = nlohmann::json::parse(posted.back());
        const nlohmann::json field = nlohmann::json::parse("{" + std::string(s.value) + "}");
        EXPECT_EQ(last["cmd"], s.event) << posted.back();
        EXPECT_EQ(last[field.begin().key()], field.begin().value()) << posted.back();
    }
    DropConnection(conn);
}

// A connecting command that gets no connection is answered at once: "OnBeforeConnect"
// with conn 0, then "OnError" code 3, also when the engine's connect thread could not
// start (the wall shows without a connector manager). Before the first view there is no
// engine yet: conn 0 and nothing more.
TEST_F(PostedValuesTest, ConnectWithoutAConnectorManagerIsRefused)
{
    FailThreadStarts("GLES_V2_ConnectorThread", 1);
    std::unique_ptr<DemoInstance> noThread(NewInstance(2));
    EXPECT_NE(noThread->GetGLESContext(), nullptr) << "the wall is still built";
    EXPECT_EQ(noThread->GetConnectorManager(), nullptr);
    std::unique_ptr<DemoInstance> noView(new DemoInstance(3));
    const char* before = R"({"cmd":"OnBeforeConnect", "conn":0, "winIndex":-1, "usrdata":7})";
    const struct {
        DemoInstance* instance;
        std::vector<std::string> posted;
    } rows[] = {
        {noThread.get(), {before, R"({"cmd":"OnError", "err_code":"3", "err_msg":"Connection not started"})"}},
        {noView.get(), {before}},
    };
    for (const auto& row : rows) {
        Take();
        Send(row.instance, R"({"command":"connect","connstr":"VWCAM0001","verify":"a:b","ctx":7})");
        EXPECT_EQ(Take(), row.posted);
    }
    testing::internal::CaptureStdout();
    noThread.reset();
    noView.reset();
    testing::internal::GetCapturedStdout();
}

// No check runs when its thread cannot start, so no answer would ever come: the page is
// told the check failed.
TEST_F(PostedValuesTest, TutkCheckThatCannotStartIsAnswered)
{
    FailThreadStarts("tutk_online_login", 1);
    Send(instance_, R"({"command":"tutk_get_channel_number","uid":"TUTKNOSTART000000001","user":"u","pwd":"p"})");
    EXPECT_EQ(Take(), (std::vector<std::string>{
                          R"({"cmd":"OnTutkgetchannelnumber", "count":0, "id":"TUTKNOSTART000000001"})"}));
}
