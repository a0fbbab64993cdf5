#include "engine/GLES_V2_ConnectorManager.h"
#include "engine/GLES_V2_Context.h"
#include "engine/GLES_V2_Wall.h"
#include "engine/GLES_V2_DrawQueue.h"
#include "engine/GLES_V2_FisheyeParams.h"
#include "engine/GlesCommand.h"
#include "render/surfaces/VertexObject.h"
#include "render/window/VertexObjectImplV2.h"
#include "render/surfaces/sphere.h"
#include "render/motion/GPUMotionTracking.h"
#include "render/surfaces/SphereStitchImp.h"
#include "support/GlTestContext.h"

#include <vector>

class WallContextTest : public GlTest {
protected:
    int ViewWidth() const override { return 320; }
    int ViewHeight() const override { return 180; }
};

TEST_F(WallContextTest, StateAfterSetUp)
{
    GLES_V2_InitParams params{};
    GLES_V2_ConnectorCallbacks callbacks{};
    GLES_V2_ConnectorManager* manager = GLES_V2_CreateConnectorManager(nullptr, &callbacks);
    GLES_V2_Context* wall = GLES_V2_CreateContext(320, 180, 0, 0, manager, &params);
    EXPECT_EQ(wall->mSplit, 1);
    EXPECT_EQ(wall->mSelected, 0);
    EXPECT_EQ(wall->mPage, 0);
    EXPECT_EQ(wall->mPendingSplit, -1);
    EXPECT_EQ(wall->mSavedSplit, -1);
    EXPECT_EQ(wall->mTargetPage, -1);
    EXPECT_FLOAT_EQ(wall->mPageAngle, 360.0f);
    EXPECT_FLOAT_EQ(wall->mSplitTransition, 1.1f);
    EXPECT_EQ(wall->mInitialising, 1);
    EXPECT_EQ(wall->mRunning.load(), 1);
    for (int i = 0; i < kWallWindowCount; ++i) {
        EXPECT_EQ(wall->mInstallMode[i], -1) << i;
    }
    EXPECT_NE(wall->mReadBuffer, nullptr);
    EXPECT_EQ(GLES_V2_NewestContext(manager), wall);
    EXPECT_EQ(GLES_V2_FindConnectorManager(manager->mId), manager);
    EXPECT_NE(manager->mId, 0u);

    GLES_V2_DestroyContext(wall);
    EXPECT_EQ(GLES_V2_NewestContext(manager), nullptr);
    const uint32_t id = manager->mId;
    GLES_V2_DestroyConnectorManager(manager);
    EXPECT_EQ(GLES_V2_FindConnectorManager(id), nullptr);
}

// A wall makes each distinct mesh and program once: its three sphere surfaces draw from
// one set of meshes and one program, the renderer's de-warp surface from its own, the
// tracker's 16 detectors from one program; all of them go with the wall.
TEST_F(WallContextTest, SurfacesOfTheWallShareMeshesAndProgramsThatGoWithIt)
{
    GLES_V2_Context* wall = GLES_V2_CreateContext(320, 180, 0, 0, nullptr, nullptr);
    const sphere* spheres[] = {wall->mSphere, wall->mStitchImp->sphereSurface(),
                               wall->mVertexImpl->stitcher()->sphereSurface()};
    const VertexObject* dewarp = wall->mVertexImpl->dewarpSurface();
    std::vector<GLuint> buffers;
    for (int t = 0; t < kVertexTypeCount; ++t) {
        const DewarpSurface::MeshBuffers first = spheres[0]->meshBuffers(t);
        for (const sphere* s : spheres) {
            EXPECT_EQ(s->meshBuffers(t).positions, first.positions) << t;
            EXPECT_EQ(s->meshBuffers(t).texCoords, first.texCoords) << t;
        }
        EXPECT_NE(dewarp->meshBuffers(t).positions, first.positions) << t;
        buffers.insert(buffers.end(), {first.positions, first.texCoords, dewarp->meshBuffers(t).positions,
                                       dewarp->meshBuffers(t).texCoords});
    }
    std::vector<GLuint> programs = {spheres[0]->program(), dewarp->program(), dewarp->plainProgram(),
                                    wall->mTracker->Detector(0)->program()};
    for (const sphere* s : spheres) {
        EXPECT_EQ(s->program(), programs[0]);
    }
    for (int c = 0; c < GPUMotionTracking::kChannels; ++c) {
        EXPECT_EQ(wall->mTracker->Detector(c)->program(), programs[3]) << c;
    }
    for (GLuint b : buffers) {
        ASSERT_TRUE(glIsBuffer(b));
    }
    for (GLuint p : programs) {
        ASSERT_TRUE(glIsProgram(p));
    }
    GLES_V2_DestroyContext(wall);
    glUseProgram(0);
    for (GLuint b : buffers) {
        EXPECT_FALSE(glIsBuffer(b)) << "a mesh of the wall leaked";
    }
    for (GLuint p : programs) {
        EXPECT_FALSE(glIsProgram(p)) << "a program of the wall leaked";
    }
}

// A rebuild registers a second context with the new manager; each manager uses its newest.
TEST_F(WallContextTest, ManagerUsesItsNewestContext)
{
    GLES_V2_ConnectorCallbacks callbacks{};
    GLES_V2_ConnectorManager* manager = GLES_V2_CreateConnectorManager(nullptr, &callbacks);
    GLES_V2_Context* first = GLES_V2_CreateContext(320, 180, 0, 0, manager, nullptr);
    GLES_V2_Context* second = GLES_V2_CreateContext(320, 180, 0, 0, manager, nullptr);
    EXPECT_EQ(GLES_V2_NewestContext(manager), second);
    GLES_V2_DestroyContext(second);
    EXPECT_EQ(GLES_V2_NewestContext(manager), first);
    GLES_V2_DestroyContext(first);
    GLES_V2_DestroyConnectorManager(manager);
}

// Destroying a context frees the records still queued (ASan checks the leak).
TEST_F(WallContextTest, DestroyFreesQueuedRecordsAndResizeReallocates)
{
    GLES_V2_Context* wall = GLES_V2_CreateContext(320, 180, 0, 0, nullptr, nullptr);
    GLES_V2_RequestDraw(wall, 0);
    GLES_V2_StartLoadingAnimation(wall, 3);
    GLES_V2_Resize(wall, 640, 360);
    EXPECT_EQ(wall->mWidth, 640);
    EXPECT_EQ(wall->mHeight, 360);
    wall->mReadBuffer[640 * 360 * 4 - 1] = 7;  // the new buffer has the new size
    GLES_V2_Resize(wall, 0, 10);               // refused
    EXPECT_EQ(wall->mWidth, 640);
    GLES_V2_DestroyContext(wall);
}

TEST(WallLockTest, NeverBuiltContextIsNotLocked)
{
    GLES_V2_Context context;  // mLockReady false
    GLES_V2_Lock(&context);
    EXPECT_TRUE(context.mMutex.try_lock());  // the lock was not taken
    context.mMutex.unlock();
    GLES_V2_Unlock(&context);  // and unlocking does not touch the mutex
    GLES_V2_Lock(nullptr);
    GLES_V2_Unlock(nullptr);
}

// Deleting a context that nothing reaches any more frees what it owns without any part
// above it: the distortion tables its lens sink cached and the records still queued
// (the leak checker of the ASan build reports any left behind).
TEST(WallContextOwnership, DeletingTheContextFreesItsTablesAndQueuedRecords)
{
    auto* context = new GLES_V2_Context();
    context->mLockReady = true;
    const float points[] = {0, 0, 10, 20};
    {
        WallLock lock(context);
        ASSERT_NE(GLES_V2_CacheFisheyeParams(context, points, 2), nullptr);
    }
    context->mDrawQueue.Append(NewGlesCommand(GLES_COMMAND_DRAWREQUEST, 0));
    EXPECT_EQ(context->mFisheyeParams.count(), 1);
    delete context;
}
