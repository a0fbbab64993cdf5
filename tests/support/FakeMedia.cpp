/*
 * Switches connections over to the recording connector and to a media object that just stores
 * circle values, under a mutex, for tests to read back.
 */
#include "support/FakeMedia.h"

#include "Network/connection/VXConnect.h"
#include "support/FakeConnector.h"

void UseFakeConnectorAndMedia()
{
    VXConnect::InitP2PEvents("");
    SetConnectorFactory(&FakeConnector::Create);
    SetConnectionMediaFactory(&FakeMedia::Create);
    // Every script field returns to its default. The gate, live count and last handle are not
    // reset here and carry over between tests.
    FakeConnector::script = ConnectorScript{};
    FakeConnector::log.Clear();
}

void StopFakeConnectorAndMedia()
{
    SetConnectorFactory(nullptr);
    SetConnectionMediaFactory(nullptr);
}

void FakeMedia::UpdateCircleParameter(int radius, int x, int y)
{
    std::lock_guard<std::mutex> lock(mMutex);
    // Leaves wallMode and fromDevice as the last SetCircleParameter put them.
    ++mCircle.updates;
    mCircle.radius = float(radius);
    mCircle.x = float(x);
    mCircle.y = float(y);
}

void FakeMedia::SetCircleParameter(uint8_t fromDevice, float x, float y, float radius, int wallMode)
{
    std::lock_guard<std::mutex> lock(mMutex);
    ++mCircle.sets;
    mCircle.fromDevice = fromDevice;
    mCircle.x = x;
    mCircle.y = y;
    mCircle.radius = radius;
    // A negative mode keeps the stored one: after 2, a call with -1 still reads back 2.
    if (wallMode >= 0) {
        mCircle.wallMode = wallMode;
    }
}

void FakeMedia::GetCircleParameter(float* x, float* y, float* radius)
{
    std::lock_guard<std::mutex> lock(mMutex);
    *x = mCircle.x;
    *y = mCircle.y;
    *radius = mCircle.radius;
}

int FakeMedia::GetWallMode()
{
    std::lock_guard<std::mutex> lock(mMutex);
    return mCircle.wallMode;
}

FakeMedia::Circle FakeMedia::circle()
{
    std::lock_guard<std::mutex> lock(mMutex);
    return mCircle;
}

ConnectionMedia* FakeMedia::Create(VXConnect*) { return new FakeMedia; }
