// The plug-in's text helpers: UTF-8 to the ANSI code page (GB2312) with its size rules,
// and the console writer.
#include "plugin/PluginUtilities.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

TEST(Utf8ToAnsi, ConvertsAndReportsSizes)
{
    const struct {
        const char* rule;
        const char* utf8;
        std::string ansi;  // without the terminator
    } rows[] = {
        {"ASCII stays", "abc 123", "abc 123"},
        {"Chinese becomes two bytes a character", "\xE4\xB8\xAD\xE6\x96\x87", "\xD6\xD0\xCE\xC4"},
        {"mixed", "A\xE4\xB8\xAD" "B", "A\xD6\xD0" "B"},
        {"a character GB2312 lacks is ?", "x\xE2\x82\xAC" "y", "x?y"},
        {"a character beyond the BMP is one ?", "\xF0\x9F\x98\x80!", "?!"},
        {"a stray continuation byte is ?", "a\x80" "b", "a?b"},
        {"an overlong form is ? per byte", "\xC0\xAF", "??"},
        {"a sequence cut short is ?", "a\xE4\xB8", "a??"},
        {"empty", "", ""},
    };
    for (const auto& row : rows) {
        // A null buffer with size 0 asks for the size needed, terminator included: 8 for the seven
        // characters of "abc 123".
        const int needed = Utf8ToAnsi(row.utf8, nullptr, 0);
        EXPECT_EQ(needed, static_cast<int>(row.ansi.size()) + 1) << row.rule;
        char buffer[64];
        // The fill leaves no zero behind, so the string comparison below holds only if the call
        // wrote the terminator itself.
        std::memset(buffer, 'Z', sizeof buffer);
        EXPECT_EQ(Utf8ToAnsi(row.utf8, buffer, needed), needed) << row.rule;
        EXPECT_EQ(std::string(buffer), row.ansi) << row.rule;
        // Too small a buffer gives 0. For the empty row this passes size 0 with a real buffer,
        // which also gives 0, not the size 1.
        EXPECT_EQ(Utf8ToAnsi(row.utf8, buffer, needed - 1), 0) << row.rule << ": one byte short";
    }
    char buffer[8];
    // Null text gives 0 even when the size is asked for, unlike empty text, which needs 1.
    EXPECT_EQ(Utf8ToAnsi(nullptr, buffer, sizeof buffer), 0);
    EXPECT_EQ(Utf8ToAnsi(nullptr, nullptr, 0), 0);
}

TEST(ConsoleWrite, WritesTheTextToStandardOutput)
{
    testing::internal::CaptureStdout();
    ConsoleWrite("first line\n");
    // A null text adds nothing to the output.
    ConsoleWrite(nullptr);
    ConsoleWrite("second");
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "first line\nsecond");
}
