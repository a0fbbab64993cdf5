// The small checks at the edges of the host: output lines, 3D attribute lists and the
// interface names served.
#include "Browser.h"
#include "Graphics3D.h"
#include "HostOutput.h"
#include "Limits.h"
#include "pepper/c/ppb.h"

#include <gtest/gtest.h>

// A line break inside a posted text must not split the event into two lines.
TEST(HostOutput, TextsStayOnOneLine)
{
    struct Row {
        const char* text;
        const char* line;
    };
    // The expected texts hold a backslash followed by a letter, two characters in place of each
    // line break. Carriage returns are written out in the same way.
    const Row rows[] = {
        {"plain", "plain"},
        {"two\nlines", "two\\nlines"},
        {"crlf\r\n", "crlf\\r\\n"},
        {"", ""},
    };
    for (const Row& row : rows) {
        EXPECT_EQ(AsOneLine(row.text), row.line) << row.text;
    }
}

TEST(HostOutput, LevelNames)
{
    EXPECT_STREQ(ConsoleLevelName(PP_LOGLEVEL_TIP), "TIP");
    EXPECT_STREQ(ConsoleLevelName(PP_LOGLEVEL_LOG), "LOG");
    EXPECT_STREQ(ConsoleLevelName(PP_LOGLEVEL_WARNING), "WARNING");
    EXPECT_STREQ(ConsoleLevelName(PP_LOGLEVEL_ERROR), "ERROR");
    // A level outside the four known ones falls back to LOG, so a plug-in passing an odd number
    // still gets a usable name.
    EXPECT_STREQ(ConsoleLevelName(17), "LOG");
}

// The attribute list of Graphics3D::Create: what is offered is taken, what is not is
// refused, and the list must end within limits::kMaxAttribPairs pairs.
TEST(Graphics3DAttribs, ListsAreCheckedWhereTheyEnter)
{
    const int32_t W = PP_GRAPHICS3DATTRIB_WIDTH;
    const int32_t H = PP_GRAPHICS3DATTRIB_HEIGHT;
    const int32_t NONE = PP_GRAPHICS3DATTRIB_NONE;
    struct Row {
        const char* name;
        std::vector<int32_t> list;
        bool ok;
    };
    // Lists are name and value pairs closed by a single NONE, and the size may come after other
    // attributes. Width and height are required and must lie in range: 0 and 16385 are refused.
    // Depth and samples are accepted as 0 but refused as 24 and 4, and a colour size of 10 is
    // refused where 8 is asked for elsewhere.
    const std::vector<Row> rows = {
        {"size only", {W, 64, H, 48, NONE}, true},
        {"full list", {PP_GRAPHICS3DATTRIB_ALPHA_SIZE, 8, PP_GRAPHICS3DATTRIB_DEPTH_SIZE, 0,
                       PP_GRAPHICS3DATTRIB_SAMPLES, 0, W, 1, H, 1, NONE}, true},
        {"no size", {PP_GRAPHICS3DATTRIB_RED_SIZE, 8, NONE}, false},
        {"zero width", {W, 0, H, 48, NONE}, false},
        {"too wide", {W, 16385, H, 48, NONE}, false},
        {"depth", {PP_GRAPHICS3DATTRIB_DEPTH_SIZE, 24, W, 4, H, 4, NONE}, false},
        {"multisampled", {PP_GRAPHICS3DATTRIB_SAMPLES, 4, W, 4, H, 4, NONE}, false},
        {"deep colour", {PP_GRAPHICS3DATTRIB_RED_SIZE, 10, W, 4, H, 4, NONE}, false},
        {"unknown", {0x1234, 1, W, 4, H, 4, NONE}, false},
        {"preserved", {PP_GRAPHICS3DATTRIB_SWAP_BEHAVIOR, PP_GRAPHICS3DATTRIB_BUFFER_PRESERVED, W, 4, H, 4, NONE}, true},
        {"destroyed", {PP_GRAPHICS3DATTRIB_SWAP_BEHAVIOR, PP_GRAPHICS3DATTRIB_BUFFER_DESTROYED, W, 4, H, 4, NONE}, true},
        {"other swap", {PP_GRAPHICS3DATTRIB_SWAP_BEHAVIOR, 1, W, 4, H, 4, NONE}, false},
        {"unterminated", std::vector<int32_t>(2 * limits::kMaxAttribPairs + 2, PP_GRAPHICS3DATTRIB_RED_SIZE), false},
    };
    for (const Row& row : rows) {
        // Fresh for each row, so a text left in error by a refused list cannot fail the
        // empty-error check of a later accepted one.
        Graphics3DAttribs attribs;
        std::string error;
        EXPECT_EQ(ParseGraphics3DAttribs(row.list.data(), &attribs, &error), row.ok) << row.name << ": " << error;
        if (row.ok) {
            EXPECT_TRUE(error.empty());
        }
    }
    Graphics3DAttribs attribs;
    std::string error;
    // Reuses the "size only" row, so the order of the table matters here: its first entry must
    // stay the 64 by 48 list.
    ASSERT_TRUE(ParseGraphics3DAttribs(rows[0].list.data(), &attribs, &error));
    EXPECT_EQ(attribs.width, 64);
    EXPECT_EQ(attribs.height, 48);
    // Without a swap behaviour in the list the buffer is not preserved. The same attribs object is
    // then parsed into again, and the flag has to turn true.
    EXPECT_FALSE(attribs.preserved);
    const std::vector<int32_t> preserved = {PP_GRAPHICS3DATTRIB_SWAP_BEHAVIOR, PP_GRAPHICS3DATTRIB_BUFFER_PRESERVED, W,
                                            4, H, 4, NONE};
    ASSERT_TRUE(ParseGraphics3DAttribs(preserved.data(), &attribs, &error));
    EXPECT_TRUE(attribs.preserved);
    // A null list is refused like a bad one and must not be read.
    EXPECT_FALSE(ParseGraphics3DAttribs(nullptr, &attribs, &error));
}

// Every PPB name of ppb.h is served, a denied or unknown name gets null.
TEST(Browser, ServesEachInterfaceByItsName)
{
    // GetInterface is static and takes just a name, so the denials reach it through the Browser
    // constructed here. The locals are destroyed in reverse order, so options, loop and output
    // outlive the browser.
    HostOptions options;
    options.deniedInterfaces = {PPB_OPENGLES2_INTERFACE};
    EventLoop loop;
    HostOutput output("", "");
    Browser browser(options, loop, output);
    // An interface newly added to the host belongs in this list too. PPB_OPENGLES2_INTERFACE is
    // left out because it is the denied one and is checked below.
    const char* served[] = {PPB_CORE_INTERFACE,           PPB_INSTANCE_INTERFACE,       PPB_MESSAGING_INTERFACE,
                            PPB_CONSOLE_INTERFACE,        PPB_VAR_INTERFACE,            PPB_VAR_DICTIONARY_INTERFACE,
                            PPB_VAR_ARRAY_INTERFACE,      PPB_GRAPHICS_3D_INTERFACE,    PPB_INPUT_EVENT_INTERFACE,
                            PPB_MOUSE_INPUT_EVENT_INTERFACE, PPB_WHEEL_INPUT_EVENT_INTERFACE, PPB_VIEW_INTERFACE};
    for (const char* name : served) {
        EXPECT_NE(Browser::GetInterface(name), nullptr) << name;
    }
    // Names are matched with their version: "PPB_Core;1.1" gets null although PPB_CORE_INTERFACE
    // is served. The denied name comes first, then an interface the host does not offer and an
    // empty name.
    for (const char* name : {PPB_OPENGLES2_INTERFACE, "PPB_Core;1.1", "PPB_Audio;1.0", ""}) {
        EXPECT_EQ(Browser::GetInterface(name), nullptr) << name;
    }
    EXPECT_EQ(Browser::GetInterface(nullptr), nullptr);
}
