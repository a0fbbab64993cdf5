#include "Limits.h"
#include "VarJson.h"

#include <gtest/gtest.h>

#include <string>

namespace {

std::string Nested(int depth)
{
    return std::string(static_cast<size_t>(depth), '[') + std::string(static_cast<size_t>(depth), ']');
}

}  // namespace

// A page message nests at most limits::kMaxJsonDepth levels.
TEST(VarJson, NestingIsBounded)
{
    Json value;
    std::string error;
    EXPECT_TRUE(ParseJsonText(Nested(limits::kMaxJsonDepth), &value, &error)) << error;
    EXPECT_FALSE(ParseJsonText(Nested(limits::kMaxJsonDepth + 1), &value, &error));
    EXPECT_NE(error.find("nested deeper"), std::string::npos);
    EXPECT_FALSE(ParseJsonText(Nested(100000), &value, &error));
    EXPECT_FALSE(ParseJsonText("{\"a\":", &value, &error));
    EXPECT_EQ(error, "not valid JSON");
}

// JSON in, var, text out: the types survive as the page wrote them; a string var's text
// is its bytes.
TEST(VarJson, RoundTripKeepsTypesAndOrder)
{
    struct Row {
        const char* json;
        PP_VarType type;
        const char* text;
    };
    const Row rows[] = {
        {R"({"b":1,"a":[2.5,"x",null,true]})", PP_VARTYPE_DICTIONARY, R"({"b":1,"a":[2.5,"x",null,true]})"},
        {"300", PP_VARTYPE_INT32, "300"},
        {"-2147483648", PP_VARTYPE_INT32, "-2147483648"},
        {"2147483648", PP_VARTYPE_DOUBLE, "2147483648.0"},
        {"18446744073709551615", PP_VARTYPE_DOUBLE, "1.8446744073709552e+19"},
        {"3.9", PP_VARTYPE_DOUBLE, "3.9"},
        {"-2.7", PP_VARTYPE_DOUBLE, "-2.7"},
        {R"("plain \"text\"")", PP_VARTYPE_STRING, R"(plain "text")"},
        {"false", PP_VARTYPE_BOOL, "false"},
        {"null", PP_VARTYPE_NULL, "null"},
    };
    for (const Row& row : rows) {
        VarTable vars;
        Json value;
        std::string error;
        ASSERT_TRUE(ParseJsonText(row.json, &value, &error)) << row.json;
        const PP_Var var = JsonToVar(vars, value);
        EXPECT_EQ(var.type, row.type) << row.json;
        std::string text;
        EXPECT_TRUE(VarToText(vars, var, &text));
        EXPECT_EQ(text, row.text) << row.json;
        vars.Release(var);
        EXPECT_EQ(vars.LiveObjects(), 0u) << row.json;
    }
}

// Bytes that are no UTF-8 inside a container are replaced, never thrown over.
TEST(VarJson, InvalidUtf8InsideAValueIsReplaced)
{
    VarTable vars;
    const PP_Var array = vars.MakeArray();
    const PP_Var bad = vars.MakeString("a\xff" "b");
    vars.ArraySet(array, 0, bad);
    std::string text;
    EXPECT_TRUE(VarToText(vars, array, &text));
    EXPECT_EQ(text, "[\"a\xef\xbf\xbd" "b\"]");
    EXPECT_TRUE(VarToText(vars, bad, &text));
    EXPECT_EQ(text, "a\xff" "b");  // a string posted on its own goes out as it is
    vars.Release(bad);
    vars.Release(array);
}
