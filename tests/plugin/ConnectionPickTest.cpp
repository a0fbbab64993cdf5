// Which connection a connect step uses.
#include "plugin/ConnectionPick.h"

#include <gtest/gtest.h>

#include <set>

namespace {

// An engine that holds `held`, creates up to `limit` handles numbered from 100, and
// knows which handles failed.
struct FakeEngine {
    std::set<uint32_t> held;
    std::set<uint32_t> failed;
    size_t limit = 3;
    // Starts well above the handles 7 to 9 used in the rows, so a pick of 100 can only be a newly
    // created connection.
    uint32_t next = 100;

    ConnectionEngine Queries()
    {
        // The three callbacks capture this, so the FakeEngine must outlive the ConnectionEngine it
        // returns.
        ConnectionEngine e;
        e.holds = [this](uint32_t c) { return held.count(c) > 0; };
        e.create = [this]() -> uint32_t {
            // The limit counts handles held now, not handles ever created; 0 stands for a refusal.
            if (held.size() >= limit) return 0;
            held.insert(next);
            return next++;
        };
        e.failed = [this](uint32_t c) { return failed.count(c) > 0; };
        return e;
    }
};

TEST(ConnectionPick, ReleasedThenNewThenFailedThenNone)
{
    struct Row {
        const char* rule;
        std::vector<ConnItem> items;
        std::set<uint32_t> held, failed;
        uint32_t conn;
        bool wasFailed;
        size_t itemsAfter;
    };
    // In the second row 7 is marked released but not held, so its item goes; 8 is in use, one held
    // handle is below the limit of 3, and 100 joins 8: two items again.
    const Row rows[] = {
        {"a released handle comes first", {{7, 0}, {8, 1}}, {7, 8}, {7}, 8, false, 2},
        {"a released handle the engine lost is dropped", {{7, 1}, {8, 0}}, {8}, {}, 100, false, 2},
        {"below the limit a new one", {{7, 0}}, {7}, {7}, 100, false, 2},
        {"at the limit the first failed one", {{7, 0}, {8, 0}, {9, 0}}, {7, 8, 9}, {8, 9}, 8, true, 3},
        {"at the limit with none failed: none", {{7, 0}, {8, 0}, {9, 0}}, {7, 8, 9}, {}, 0, false, 3},
    };
    for (const Row& row : rows) {
        FakeEngine engine;
        engine.held = row.held;
        engine.failed = row.failed;
        // A copy, because PickConnection changes the list it is given and the rows are const.
        std::vector<ConnItem> items = row.items;
        const ConnectionPick pick = PickConnection(&items, engine.Queries());
        EXPECT_EQ(pick.conn, row.conn) << row.rule;
        EXPECT_EQ(pick.wasFailed, row.wasFailed) << row.rule;
        EXPECT_EQ(items.size(), row.itemsAfter) << row.rule;
        for (const ConnItem& item : items) {
            // With a pick of 0 no item matches, so the check applies only to a real connection.
            if (item.conn == pick.conn) {
                EXPECT_EQ(item.released, 0) << row.rule;
            }
        }
    }
}

}  // namespace
