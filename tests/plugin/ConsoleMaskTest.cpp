// Console copies of data-channel replies: secret values masked, nothing else changed.
#include "plugin/ConsoleMask.h"
#include "plugin/EventText.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <string>

using ConsoleMask::MaskSecretValues;

TEST(ConsoleMask, MasksSecretStringValuesOnly)
{
    const struct {
        std::string in, out;
    } rows[] = {
        {R"({"Verify":"Qm7tRz0="})", R"({"Verify":"******"})"},
        {R"({"password" : "pw","username":"admin"})", R"({"password" : "******","username":"admin"})"},
        {R"({"PWD":"x","TOKEN":"t","Password":"y"})", R"({"PWD":"******","TOKEN":"******","Password":"******"})"},
        {R"({"password":""})", R"({"password":""})"},                    // nothing to hide
        {R"({"password":"a\"b","next":1})", R"({"password":"******","next":1})"},
        {R"({"password":5})", R"({"password":5})"},                      // not a string
        {R"({"user":"password","a":"token"})", R"({"user":"password","a":"token"})"},  // values, not keys
        {R"({"passwords":"x","my_token":"y"})", R"({"passwords":"x","my_token":"y"})"},
        {R"({"password":"unterminated)", R"({"password":"******)"},
        {R"(reply:{"user":"admin","password":"admin123"})", R"(reply:{"user":"admin","password":"******"})"},
        {R"({"a":{"token":"deep"}})", R"({"a":{"token":"******"}})"},
        {"no quotes at all", "no quotes at all"},
        {"\"", "\""},
        {"", ""},
    };
    for (const auto& row : rows) {
        EXPECT_EQ(MaskSecretValues(row.in), row.out) << row.in;
    }
}

// The page receives the reply as the device sent it; only the console copy is masked,
// also when the reply is not JSON and travels as an escaped string.
TEST(ConsoleMask, OnlyTheConsoleCopyOfOnVconDataIsMasked)
{
    const std::string replies[] = {
        R"({"user":"admin","password":"admin123"})",
        R"(reply:{"user":"admin","password":"admin123"})",
    };
    for (const std::string& reply : replies) {
        const int length = static_cast<int>(reply.size());
        const std::string posted = EventText::VconData(4, reply.c_str(), length, 7, 2);
        const std::string console = EventText::VconDataForConsole(4, reply.c_str(), length, 7, 2);
        EXPECT_NE(posted.find("admin123"), std::string::npos) << posted;
        EXPECT_EQ(console.find("admin123"), std::string::npos) << console;
        const auto parsedPosted = nlohmann::json::parse(posted);
        const auto parsedConsole = nlohmann::json::parse(console);
        EXPECT_EQ(parsedConsole["len"], parsedPosted["len"]);
        EXPECT_EQ(parsedConsole["conn"], 7);
    }
}
