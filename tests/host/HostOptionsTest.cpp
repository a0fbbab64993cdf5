/*
 * Checks how the host's command line becomes a HostOptions and how a page colour is blended under
 * the plug-in's pixels. Most tests are tables of input and expected result: ParseSize reports bad
 * text by returning false, while ParseHostOptions throws HostError. The second argument of
 * ParseHostOptions is the program's directory, from which the default plug-in path is built. The
 * last test feeds a parsed colour to CompositeOverPage and compares exact bytes.
 */
#include "HostError.h"
#include "HostOptions.h"

#include <gtest/gtest.h>

// --size takes strict WxH with both sides 1..16384.
TEST(HostOptions, ParseSizeIsStrict)
{
    struct Row {
        const char* text;
        bool ok;
        int width;
        int height;
    };
    // Both ends of the range are covered, 1 and 16384, with 0 and 16385 just outside. The refused
    // rows also cover a missing side, a sign, a space, a capital X and a number too large for 32
    // bits.
    const Row rows[] = {
        {"640x480", true, 640, 480}, {"1x1", true, 1, 1},     {"16384x16384", true, 16384, 16384},
        {"16385x10", false, 0, 0},   {"0x10", false, 0, 0},   {"10x", false, 0, 0},
        {"x10", false, 0, 0},        {"-1x10", false, 0, 0},  {"10 x10", false, 0, 0},
        {"10X10", false, 0, 0},      {"99999999999x1", false, 0, 0}, {"", false, 0, 0},
    };
    for (const Row& row : rows) {
        int width = 0;
        int height = 0;
        EXPECT_EQ(ParseSize(row.text, &width, &height), row.ok) << row.text;
        if (row.ok) {
            EXPECT_EQ(width, row.width) << row.text;
            EXPECT_EQ(height, row.height) << row.text;
        }
    }
}

TEST(HostOptions, DefaultsPointBesideTheProgram)
{
    const HostOptions options = ParseHostOptions({}, "/opt/vw/bin");
    // The path is compared as text, so the ".." has to stay in it unresolved.
    EXPECT_EQ(options.pluginPath, "/opt/vw/bin/../lib/libvideowall.so");
    EXPECT_EQ(options.fps, 60);
    EXPECT_EQ(options.width, 640);
    EXPECT_EQ(options.height, 480);
    EXPECT_TRUE(options.eventsPath.empty());
    EXPECT_TRUE(options.consolePath.empty());
}

TEST(HostOptions, ValuesAndRepeatedDenials)
{
    const HostOptions options =
        ParseHostOptions({"--plugin", "/p/lib.so", "--size", "320x200", "--fps", "1000", "--deny-interface", "A;1.0",
                          "--deny-interface", "B;1.0", "--events", "e.txt", "--console", "c.txt", "--script", "-"},
                         "/bin");
    EXPECT_EQ(options.pluginPath, "/p/lib.so");
    EXPECT_EQ(options.width, 320);
    EXPECT_EQ(options.height, 200);
    EXPECT_EQ(options.fps, 1000);
    // --deny-interface may be repeated and its values add up in a set. The other options that take
    // a value are refused when repeated, as the --fps and --script rows of
    // BadCommandLinesAreRefused show.
    EXPECT_EQ(options.deniedInterfaces, (std::set<std::string>{"A;1.0", "B;1.0"}));
    EXPECT_EQ(options.eventsPath, "e.txt");
    EXPECT_EQ(options.consolePath, "c.txt");
    EXPECT_EQ(options.scriptPath, "-");
}

TEST(HostOptions, RelativePluginPathIsMadeAbsolute)
{
    const HostOptions options = ParseHostOptions({"--plugin", "lib/x.so"}, "/bin");
    ASSERT_FALSE(options.pluginPath.empty());
    EXPECT_EQ(options.pluginPath[0], '/');
    // The directory put in front depends on where the test runs, so only the last 9 characters,
    // the length of "/lib/x.so", are compared.
    EXPECT_EQ(options.pluginPath.substr(options.pluginPath.size() - 9), "/lib/x.so");
}

TEST(HostOptions, BadCommandLinesAreRefused)
{
    // "6O" ends in a letter, so a parser that stops at the first non-digit would read 6. "30303"
    // is one digit short of a colour.
    const std::vector<std::vector<std::string>> rows = {
        {"--fps", "0"},    {"--fps", "10001"}, {"--fps", "6O"},     {"--size", "1x0"},
        {"--plugin"},      {"--bogus", "1"},   {"--fps", "1", "--fps", "2"},
        {"--script", "a", "--script", "b"}, {"--page-color", "30303"}, {"--page-color", "gg0000"},
        {"--page-color"},
    };
    for (const auto& args : rows) {
        EXPECT_THROW(ParseHostOptions(args, "/bin"), HostError) << args[0];
    }
}

// The page behind the plug-in: a dark grey unless told, "none" for the plug-in's own
// pixels; --window takes no value.
TEST(HostOptions, PageColorAndWindow)
{
    const HostOptions defaults = ParseHostOptions({}, "/bin");
    EXPECT_FALSE(defaults.pageColor.none);
    EXPECT_EQ(defaults.pageColor.r, 0x30);
    EXPECT_FALSE(defaults.window);
    // --fps right after --window shows that --window does not swallow the next argument. The
    // leading # of a colour is optional: PageColor.CompositeOverThePage parses one without it.
    const HostOptions set = ParseHostOptions({"--page-color", "#FF8001", "--window", "--fps", "5"}, "/bin");
    EXPECT_EQ(set.pageColor.r, 0xFF);
    EXPECT_EQ(set.pageColor.g, 0x80);
    EXPECT_EQ(set.pageColor.b, 0x01);
    EXPECT_TRUE(set.window);
    EXPECT_EQ(set.fps, 5);
    EXPECT_TRUE(ParseHostOptions({"--page-color", "none"}, "/bin").pageColor.none);
}

// Straight alpha over the page, rounded, opaque afterwards; no page keeps every byte.
TEST(PageColor, CompositeOverThePage)
{
    const struct {
        uint8_t in[4];
        uint8_t out[4];
    } rows[] = {
        {{0, 0, 0, 0}, {0x30, 0x60, 0x90, 255}},        // transparent: the page
        {{200, 100, 50, 255}, {200, 100, 50, 255}},     // opaque: the plug-in
        {{255, 0, 0, 128}, {152, 48, 72, 255}},         // half: (255 * 128 + 48 * 127) / 255 ...
        {{10, 20, 30, 1}, {48, 96, 144, 255}},
    };
    PageColor page;
    ASSERT_TRUE(ParsePageColor("306090", &page));
    for (const auto& row : rows) {
        std::vector<uint8_t> pixel(row.in, row.in + 4);
        CompositeOverPage(page, &pixel);
        EXPECT_EQ(pixel, std::vector<uint8_t>(row.out, row.out + 4)) << int(row.in[3]);
        std::vector<uint8_t> raw(row.in, row.in + 4);
        // With none set, the pixel keeps its own alpha as well; it is not made opaque.
        CompositeOverPage(PageColor{true}, &raw);
        EXPECT_EQ(raw, std::vector<uint8_t>(row.in, row.in + 4));
    }
}
