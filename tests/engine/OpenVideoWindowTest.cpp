// Which windows "openvideo" accepts: those of the layout the page asked for last, even
// before a frame has shown it; a screen count from the page does not change them.
#include "engine/GLES_V2_Connections.h"
#include "engine/GLES_V2_Context.h"
#include "engine/GLES_V2_ConnectorManager.h"
#include "engine/GLES_V2_Windows.h"

#include <gtest/gtest.h>

namespace {

struct BareWallAndManager {
    BareWallAndManager()
    {
        context.mLockReady = true;
        GLES_V2_RegisterContext(&manager, &context);
    }
    ~BareWallAndManager() { GLES_V2_UnregisterContext(&manager, &context); }
    GLES_V2_Context context;
    GLES_V2_ConnectorManager manager;
};

TEST(OpenVideoWindow, TheRequestedLayoutCountsBeforeItIsShown)
{
    BareWallAndManager wall;
    ASSERT_EQ(wall.context.mSplit, 1);  // four windows
    EXPECT_TRUE(GLES_V2_OpenVideoWindowAccepted(&wall.manager, 4)) << "a window equal to the count";
    EXPECT_FALSE(GLES_V2_OpenVideoWindowAccepted(&wall.manager, 5));

    GLES_V2_SetSplitMode(&wall.context, 6, 0);  // sixteen, shown at the end of the next frame
    ASSERT_EQ(wall.context.mSplit, 1);
    for (int window : {5, 8, 15, 16})
        EXPECT_TRUE(GLES_V2_OpenVideoWindowAccepted(&wall.manager, window)) << window;
    EXPECT_FALSE(GLES_V2_OpenVideoWindowAccepted(&wall.manager, 17));

    GLES_V2_SetSplitMode(&wall.context, 0, 0);  // one window asked for: the old four no longer count
    EXPECT_TRUE(GLES_V2_OpenVideoWindowAccepted(&wall.manager, 1));
    EXPECT_FALSE(GLES_V2_OpenVideoWindowAccepted(&wall.manager, 2));

    for (int window : {-1, 64})
        EXPECT_FALSE(GLES_V2_OpenVideoWindowAccepted(&wall.manager, window)) << window;
}

// A screen count from the page changes nothing: the layout alone says how many windows
// the wall shows.
TEST(OpenVideoWindow, AScreenCountChangesNoLayout)
{
    BareWallAndManager wall;
    GLES_V2_SetSplitMode(&wall.context, 6, 0);
    GLES_V2_SetScreenCount(&wall.context, 1, 0);
    GLES_V2_SetScreenCount(nullptr, 4, 0);
    EXPECT_EQ(wall.context.mSplit, 1);
    EXPECT_EQ(wall.context.mPendingSplit, 6);
    EXPECT_TRUE(GLES_V2_OpenVideoWindowAccepted(&wall.manager, 16));
    EXPECT_FALSE(GLES_V2_OpenVideoWindowAccepted(&wall.manager, 17));
}

}  // namespace
