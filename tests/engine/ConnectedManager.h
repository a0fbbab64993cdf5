#pragma once
// A connector manager (with its connect thread) whose connection `conn` has connected
// and logged in through the recording fake connector, decoding with FakeMedia. For the
// suites of this folder that drive the engine's connection operations.
#include "support/FakeConnector.h"
#include "support/FakeMedia.h"

#include "Network/tables/ConnectManager2.h"
#include "Network/connection/VXConnect.h"
#include "engine/GLES_V2_Connections.h"
#include "engine/GLES_V2_ConnectorManager.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <thread>

class ConnectedManagerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        UseFakeConnectorAndMedia();
        std::memset(&callbacks, 0, sizeof callbacks);
        manager = GLES_V2_CreateConnectorManager(nullptr, &callbacks);
        table = manager->mTable;
        conn = ConnectNew("ABCDEFGHIJ", "admin:pw");
        ASSERT_NE(conn, 0u);
    }

    void TearDown() override
    {
        GLES_V2_DestroyConnectorManager(manager);
        StopFakeConnectorAndMedia();
    }

    // A new connection of the manager, connected to the address with the verify text;
    // 0 when it did not connect within the deadline.
    uint32_t ConnectNew(const char* address, const char* verify)
    {
        const uint32_t id = GLES_V2_CreateConnector(manager);
        if (!id) {
            return 0;
        }
        GLES_V2_ConnectDevice(manager, id, address, verify);
        return WaitConnected(table->GetConnect(id)) ? id : 0;
    }

    static bool WaitConnected(VXConnect* connection)
    {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (connection && !connection->IsConnected() && std::chrono::steady_clock::now() < deadline) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return connection && connection->IsConnected();
    }

    GLES_V2_ConnectorCallbacks callbacks;
    GLES_V2_ConnectorManager* manager = nullptr;
    ConnectManager2* table = nullptr;
    uint32_t conn = 0;
};
