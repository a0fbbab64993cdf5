/*
 * Checks the lookup of connectors by library handle against a stub that adds itself to the
 * registry when built and removes itself when destroyed. Scope therefore decides what is
 * registered at each lookup. Each test uses its own handle numbers.
 */
#include "Network/connectors/ConnectorRegistry.h"
#include "Network/connectors/VXP2PManager.h"

#include <gtest/gtest.h>

namespace {

// A connector that only has a handle: every other operation keeps the base default.
class BareConnector : public VXP2PManager {
public:
    // The handle is set before the connector is added, so the registry is never given one that has
    // no handle yet.
    explicit BareConnector(intptr_t handle) { mLibraryHandle = handle; AddConnector(this); }
    ~BareConnector() override { RemoveConnector(this); }
    P2PEventTable* getCallbacks() override { return &mEvents; }
    P2PEventTable mEvents{};
};

TEST(ConnectorRegistry, UnknownHandleFindsNothing)
{
    BareConnector a(501);
    EXPECT_EQ(FindConnectorByHandle(502), nullptr);
    EXPECT_EQ(FindConnectorByHandle(0), nullptr);
    EXPECT_EQ(FindConnectorByHandle(501), &a);
}

TEST(ConnectorRegistry, DuplicateHandleTheFirstRegisteredWins)
{
    BareConnector first(601);
    {
        BareConnector second(601);
        EXPECT_EQ(FindConnectorByHandle(601), &first);
    }
    // The second connector's destructor has run by now. Removal has to go by object: removing by
    // handle 601 would have taken the first one out.
    EXPECT_EQ(FindConnectorByHandle(601), &first);
}

TEST(ConnectorRegistry, DeletedConnectorIsGoneAndRemovingAnAbsentOneIsHarmless)
{
    auto* gone = new BareConnector(701);
    BareConnector stays(702);
    delete gone;
    EXPECT_EQ(FindConnectorByHandle(701), nullptr);
    RemoveConnector(&stays);
    RemoveConnector(&stays);  // absent now: nothing happens
    RemoveConnector(nullptr);
    EXPECT_EQ(FindConnectorByHandle(702), nullptr);
    AddConnector(&stays);     // the destructor removes it again
    EXPECT_EQ(FindConnectorByHandle(702), &stays);
}

TEST(ConnectorRegistry, OperationsNotOverriddenReportFailure)
{
    // The stub overrides only getCallbacks, so these calls reach the base class, whose failure
    // value is -1 or null depending on the return type.
    BareConnector c(801);
    EXPECT_EQ(c.searchDevice(nullptr, nullptr), -1);
    EXPECT_EQ(c.findFileNext(1), nullptr);
    EXPECT_EQ(c.connect3("id", "", 0), -1);
    EXPECT_EQ(c.playBackStart(nullptr, 0, 0, 0, 15, nullptr, nullptr), -1);
    EXPECT_EQ(c.getConnectProto(), nullptr);
    EXPECT_EQ(c.getHandle(), 801);
}

}  // namespace
