/*
 * Runs a table of replies through maskSecrets and compares each whole output, then checks a null
 * pointer and an embedded NUL apart from the table.
 */
#include "SecretMask.h"

#include <gtest/gtest.h>

#include <string>

using sdkprobe::maskSecrets;

// Replies are printed with the string values of secret keys masked; nothing else changes.
TEST(SecretMaskTest, MasksSecretValuesOnly)
{
    // The mask is six asterisks whatever the value's length; an empty value, a number and a key
    // name used as a value stay.
    const struct {
        std::string in, out;
    } rows[] = {
        {R"({"Verify":"Qm7tRz0="})", R"({"Verify":"******"})"},
        {R"({"password" : "pw","username":"admin"})", R"({"password" : "******","username":"admin"})"},
        {R"({"PWD":"x","Token":"t"})", R"({"PWD":"******","Token":"******"})"},
        {R"({"password":""})", R"({"password":""})"},
        {R"({"password":"a\"b","next":1})", R"({"password":"******","next":1})"},
        {R"({"password":5})", R"({"password":5})"},
        {R"({"user":"password"})", R"({"user":"password"})"},
        {R"({"password":"unterminated)", R"({"password":"******)"},
        {"reply:start", "reply:start"},
        {R"(["Verify","x"])", R"(["Verify","x"])"},
        {"", ""},
    };
    for (const auto& row : rows)
        EXPECT_EQ(maskSecrets(row.in.data(), row.in.size()), row.out) << row.in;
    EXPECT_EQ(maskSecrets(nullptr, 5), "");
    // The explicit length 3 keeps the byte after the NUL.
    const std::string withNul("a\0b", 3);
    EXPECT_EQ(maskSecrets(withNul.data(), withNul.size()), withNul);
}
