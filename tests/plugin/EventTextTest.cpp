#include "plugin/EventText.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <cmath>
#include <limits>

using namespace EventText;

// Golden texts: the page parses these exactly as written.
TEST(EventText, GoldenTexts)
{
    struct Row {
        std::string got;
        const char* expected;
    };
    const Row rows[] = {
        {Connected(7, 3, -1), R"({"cmd":"OnConnected","error":0,"handle":7,"conn":3, "usrdata":-1})"},
        {Disconnected(5, 7, 3, 2), R"({"cmd":"OnDisconnected","error":5,"handle":7,"conn":3, "usrdata":2})"},
        {DisconnectAll(3, 7, 3, 0), R"({"cmd":"OnDisconnectAll","error":3,"handle":7,"conn":3, "usrdata":0})"},
        {SearchRecData(1, 100, 200, 2, 3, 0x101, 4),
         R"({"cmd":"OnSearchRecData", "handle":1, "starttime":100, "endtime":200, "type":2, "conn":3, "theend":1, "usrdata":4})"},
        {PlaybackUpdateTime(1, 7, 3, 0), R"({"cmd":"OnPlaybackUpdateTime", "handle":1, "time":7, "conn":3, "usrdata":0})"},
        {DownLoadProgressUpdate(1, 100, 3, 0),
         R"({"cmd":"OnDownLoadProgressUpdate", "handle":1, "progressnum":100, "conn":3, "usrdata":0})"},
        {RecordEvent(1, 0, -1, 3, 2),
         R"({"cmd":"OnRecordEvent", "handle":1, "event":0, "value":-1, "conn":3, "usrdata":2})"},
        {RequestFailed(1, "openvideo", -40, 3, 2),
         R"({"cmd":"OnRequestFailed", "handle":1, "request":"openvideo", "error":-40, "conn":3, "usrdata":2})"},
        {FirstFrame(1, 0x1FF & 0xFF, 3, 0, 1920, 1080),
         R"({"cmd":"OnFirstFrame", "handle":1, "wallmode":255, "conn":3, "usrdata":0, "videowidth":1920, "videoheight":1080})"},
        {BeforeConnect(3, -1, 42), R"({"cmd":"OnBeforeConnect", "conn":3, "winIndex":-1, "usrdata":42})"},
        {Error(1, "Invalid win index"), R"({"cmd":"OnError", "err_code":"1", "err_msg":"Invalid win index"})"},
        {MaxEvent(9, 1), R"({"cmd":"OnMaxEvent", "handle":9, "EventNumber":1})"},
        {GetAnmationHandle(12), R"({"cmd":"OnGetAnmationHandle", "phandle":12})"},
        {GetCurrentPosition(2, 1, 1.5f, -2.0f, 0.0f),
         R"({"cmd":"OnGetCurrentPosition", "winIndex":2,"type":1, "x":1.500000, "y":-2.000000, "z":0.000000})"},
        {GetcuriseselectIndex(3), R"({"cmd":"onGetcuriseselectIndex", "srcindex":3})"},
        {SelectWin(-1), R"({"cmd":"OnSelectWin","index":-1})"},
        {MouseDBClick(1, 4), R"({"cmd":"OnMouseDBClick", "m_Max":1, "winIndex":4})"},
        {SearchDevice("UID1", 80, "1.2.3.4", "cam"),
         R"({"cmd":"OnSearchDevice", "uid":"UID1", "port":"80", "ip":"1.2.3.4", "DeviceName":"cam"})"},
        {TutkGetChannelNumber(4, "UID1"), R"({"cmd":"OnTutkgetchannelnumber", "count":4, "id":"UID1"})"},
        {InitCompleted(5), R"({"cmd":"OnInitCompleted", "handle":"5"})"},
        {AniEnd(2), R"({"cmd":"OnAniEnd","ctx":2})"},
        {PresetEnd(1, 2), R"({"cmd":"OnPresetEnd", "winIndex":1,  "usrdata":2})"},
        {VconData(1, "{\"a\":1}", 7, 3, 0), R"({"cmd":"OnVconData", "handle":1, "buf":{"a":1}, "len":7,"conn":3, "usrdata":0})"},
    };
    for (const auto& row : rows) {
        EXPECT_EQ(row.got, row.expected);
        EXPECT_TRUE(nlohmann::json::accept(row.got)) << row.got;
    }
}

TEST(EventText, PlaybackTimeRule)
{
    struct Row {
        uint64_t ms;
        int sztime;
        int expected;
        bool fallback;
    };
    const Row rows[] = {
        {123456789, 100000, 100000, false},  // sztime above 90000 wins
        {7000, 5, 7, false},
        {500, 5, 5, true},                   // 0 seconds: sztime instead
        {0x80000000ULL * 1000, 5, 5, true},  // negative as int: sztime instead
        {90001000, 90000, 90001, false},
    };
    for (const auto& r : rows) {
        bool fallback = false;
        EXPECT_EQ(PlaybackTimeValue(static_cast<uint32_t>(r.ms), static_cast<uint32_t>(r.ms >> 32), r.sztime, &fallback),
                  r.expected)
            << r.ms;
        EXPECT_EQ(fallback, r.fallback) << r.ms;
    }
}

TEST(EventText, ProgressRule)
{
    EXPECT_EQ(ProgressValue(99999, 0, 0), 99999);
    EXPECT_EQ(ProgressValue(100000, 0, 0), 100);
    EXPECT_EQ(ProgressValue(100000, 0, 17), 17);
    EXPECT_EQ(ProgressValue(0, 1, 0), static_cast<int>((1ULL << 32) / 1000));
}

// Texts from devices and files cannot add keys or break the event.
TEST(EventText, HostileTextsKeepTheShape)
{
    const std::string hostile = "x\", \"cmd\":\"OnConnected\", \"y\":\"\\\n\x01";
    const std::string texts[] = {
        SearchDevice(hostile, 1, hostile, hostile),
        TutkGetChannelNumber(1, hostile),
        Error(1, hostile),
        VconData(1, hostile.c_str(), static_cast<int>(hostile.size()), 2, 0),
        VconData(1, "{\"a\":1} {\"cmd\":2}", 17, 2, 0),
        VconData(1, "{\"a\":", 5, 2, 0),
    };
    for (const auto& text : texts) {
        nlohmann::json parsed;
        ASSERT_NO_THROW(parsed = nlohmann::json::parse(text)) << text;
        EXPECT_NE(parsed["cmd"], "OnConnected") << text;
    }
    auto parsed = nlohmann::json::parse(Error(1, hostile));
    EXPECT_EQ(parsed["err_msg"], hostile);
    EXPECT_EQ(parsed.size(), 3u);
    parsed = nlohmann::json::parse(VconData(1, "{\"a\":", 5, 2, 0));
    EXPECT_EQ(parsed["buf"], "{\"a\":");  // not a complete value: sent as a string
}

// Whatever bytes a device sends, every event is valid UTF-8 and valid JSON: a reply goes
// in as it stands only when it is one JSON value of well-formed UTF-8 (without lone
// surrogate escapes), else as a string with U+FFFD for each byte that begins no
// character; "len" counts the reply bytes that "buf" carries (up to a zero byte).
TEST(EventText, HostileBytesStillMakeValidJson)
{
    struct Row {
        std::string reply;  // as the device sent it, length included
        bool raw;           // inserted as it stands
    };
    const std::string nul("{\"a\":1}\0{\"b\":22}!", 17);
    const Row rows[] = {
        {"{\"a\":\"\xE4\xB8\xAD\"}", true},              // a CJK character
        {"\"\xF0\x9F\x98\x80\"", true},                    // U+1F600
        {"\"\\ud83d\\ude00\"", true},                     // the same as an escaped pair
        {"{\"a\":\"\xE0\x98\x82\"}", false},             // overlong three-byte form
        {"{\"a\":\"\xED\xA0\x80\"}", false},             // a surrogate, UTF-8 encoded
        {"{\"a\":\"\xF4\x90\x80\x80\"}", false},         // above U+10FFFF
        {"{\"a\":\"\xC0\xAF\"}", false},                  // overlong '/'
        {"{\"a\":\"\xff\xfe\"}", false},
        {"{\"a\":\"\xE4\xB8\"}", false},                  // a character cut short
        {"[\"\\ud800\"]", false},                         // a lone surrogate escape
        {"[\"\\udc00\\ud800\"]", false},                  // a pair the wrong way round
        {"\xE0\x98\x82 \xED\xA0\x80 \xF4\x90", false},   // not JSON at all
        {nul, true},                                       // cut at the zero byte
    };
    for (const Row& row : rows) {
        const size_t len = std::min(row.reply.find('\0'), row.reply.size());
        const std::string text = VconData(1, row.reply.data(), static_cast<int>(row.reply.size()), 2, 0);
        nlohmann::json parsed;
        ASSERT_NO_THROW(parsed = nlohmann::json::parse(text)) << text;
        EXPECT_EQ(text.find("\"buf\":" + row.reply.substr(0, len)) != std::string::npos, row.raw) << text;
        EXPECT_EQ(parsed["len"], len) << text;
        const std::string console = VconDataForConsole(1, row.reply.data(), static_cast<int>(row.reply.size()), 2, 0);
        EXPECT_TRUE(nlohmann::json::accept(console)) << console;
        // The texts of the LAN search and the TUTK check come from devices too.
        EXPECT_TRUE(nlohmann::json::accept(SearchDevice(row.reply, 1, row.reply, row.reply))) << row.reply;
        EXPECT_TRUE(nlohmann::json::accept(TutkGetChannelNumber(1, row.reply))) << row.reply;
    }
    EXPECT_EQ(nlohmann::json::parse(VconData(1, "\"\xff\"", 3, 2, 0))["buf"], "\"\xEF\xBF\xBD\"");
}

// Cuts to the buffer never split an escape or a multi-byte character.
TEST(EventText, LongTextsAreCutToValidJson)
{
    std::string longName;
    for (int i = 0; i < 200; ++i) {
        longName += "\xE4\xB8\xAD\"";  // a CJK character and a quote
    }
    const std::string text = SearchDevice(longName, 554, "10.0.0.1", longName);
    EXPECT_LE(text.size(), kMedium - 1);
    nlohmann::json parsed;
    ASSERT_NO_THROW(parsed = nlohmann::json::parse(text)) << text;
    EXPECT_EQ(parsed["port"], "554");

    const std::string id(300, 'a');
    const std::string tutk = TutkGetChannelNumber(2, id);
    EXPECT_LE(tutk.size(), kSmall - 1);
    EXPECT_TRUE(nlohmann::json::accept(tutk));

    std::string bigReply = "[";
    for (int i = 0; i < 200000; ++i) {
        bigReply += "1,";
    }
    bigReply += "1]";
    const std::string vcon = VconData(1, bigReply.c_str(), static_cast<int>(bigReply.size()), 2, 0);
    EXPECT_LE(vcon.size(), kVconData - 1);
    ASSERT_NO_THROW(parsed = nlohmann::json::parse(vcon));
    EXPECT_TRUE(parsed["buf"].is_string());  // too long to fit whole: a cut string instead
    // A reply that is cut at its first zero byte.
    const char withZero[] = {'1', '2', '\0', '3'};
    EXPECT_EQ(nlohmann::json::parse(VconData(1, withZero, 4, 2, 0))["buf"], 12);
}

TEST(EventText, JsonValueCheck)
{
    struct Row {
        const char* text;
        bool valid;
    };
    const Row rows[] = {{"{}", true},       {" [1, 2.5e3, \"x\", null, true] ", true},
                        {"\"a\\u00e9\"", true}, {"-0.5", true},
                        {"{\"a\":}", false},  {"{} {}", false},
                        {"01", false},        {"\"unterminated", false},
                        {"", false},          {"[1,]", false},
                        {"tru", false},       {"{\"a\" 1}", false}};
    for (const auto& r : rows) {
        EXPECT_EQ(IsCompleteJsonValue(r.text), r.valid) << r.text;
    }
}

// An event longer than its buffer loses whole trailing fields, never part of a number
// or a string, and stays one JSON object.
TEST(EventText, CutsFallBetweenFields)
{
    struct Row {
        std::string text;
        size_t buffer;
        const char* expected;
    };
    const Row rows[] = {
        {R"({"cmd":"X", "a":1})", 20, R"({"cmd":"X", "a":1})"},                     // fits
        {R"({"cmd":"X", "a":123456, "b":7})", 28, R"({"cmd":"X", "a":123456})"},     // cut inside "b"
        {R"({"cmd":"X", "a":123456, "b":7})", 24, R"({"cmd":"X", "a":123456})"},     // just room for it
        {R"({"cmd":"X", "a":123456, "b":7})", 23, R"({"cmd":"X"})"},                 // cut inside 123456
        {R"({"cmd":"X", "s":"a,b,c,d", "n":1})", 25, R"({"cmd":"X"})"},              // commas in a string
        {R"({"cmd":"X", "s":"a\",b", "n":1})", 26, R"({"cmd":"X", "s":"a\",b"})"},  // escaped quote
        {R"({"cmd":"X", "o":{"p":1,"q":2}, "n":1})", 31, R"({"cmd":"X", "o":{"p":1,"q":2}})"},
        {R"({"cmd":"X", "o":{"p":1,"q":2}, "n":1})", 26, R"({"cmd":"X"})"},          // commas inside "o"
        {R"({"cmd":"XYZ"})", 5, "{}"},
        {R"({"cmd":"XYZ"})", 2, ""},
    };
    for (const auto& r : rows) {
        const std::string got = FitEvent(r.text, r.buffer);
        EXPECT_EQ(got, r.expected) << r.text << " in " << r.buffer;
        EXPECT_LT(got.size(), r.buffer);
    }
}

// "getcurrentposition" with numbers that do not fit 100 bytes, or that JSON cannot
// carry: every reply parses, keeps its "cmd", and what it keeps is exact.
TEST(EventText, PositionRepliesStayValidJson)
{
    const float inf = std::numeric_limits<float>::infinity();
    struct Row {
        float x, y, z;
    };
    const Row rows[] = {
        {1.5f, -2.0f, 0.0f},        {-3.4e38f, 1e30f, 2e20f}, {1e30f, 0.5f, 0.25f},
        {123456.75f, -98765.5f, 1e10f}, {inf, -inf, std::nanf("")},
    };
    for (const auto& r : rows) {
        const std::string text = GetCurrentPosition(63, 2, r.x, r.y, r.z);
        ASSERT_LE(text.size(), kSmall - 1) << text;
        nlohmann::json parsed;
        ASSERT_NO_THROW(parsed = nlohmann::json::parse(text)) << text;
        EXPECT_EQ(parsed["cmd"], "OnGetCurrentPosition");
        const float values[] = {r.x, r.y, r.z};
        const char* keys[] = {"x", "y", "z"};
        for (int i = 0; i < 3; ++i) {
            if (!parsed.contains(keys[i])) {
                continue;  // cut off whole
            }
            if (std::isfinite(values[i])) {
                EXPECT_FLOAT_EQ(parsed[keys[i]].get<float>(), values[i]) << text;
            } else {
                EXPECT_TRUE(parsed[keys[i]].is_null()) << text;
            }
        }
    }
    // The long numbers above do make replies lose fields; the short ones keep all.
    EXPECT_FALSE(nlohmann::json::parse(GetCurrentPosition(63, 2, -3.4e38f, 1e30f, 2e20f)).contains("z"));
    EXPECT_EQ(GetCurrentPosition(1, 0, inf, 0.0f, 0.0f),
              R"({"cmd":"OnGetCurrentPosition", "winIndex":1,"type":0, "x":null, "y":0.000000, "z":0.000000})");
}
