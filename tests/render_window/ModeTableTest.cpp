/*
 * These tests pin the built-in view presets of both mode tables, single-lens and two-lens, and how
 * a manager reads and edits its own pair of them. The first tests build the tables directly and
 * compare them with expected rows. The rest go through a ParametricManagerV2, where the current
 * mode picks the row and the dual-lens setting picks the table. Rows are addressed by table index
 * and not by mode id, so the two numbers must be kept apart throughout.
 */
#include "render/window/ViewPreset.h"

#include "WindowTestSupport.h"
#include "support/GlTestContext.h"

#include <gtest/gtest.h>

namespace {

// The array has room for the largest row, the six views of mode 8. Shorter rows leave the
// remaining entries zero, and these are not compared because the loop stops at the view count.
struct RowExpect {
    int row, mode, views;
    int types[6];
};

// The rows of both tables: mode id, view count and the vertex type of each view.
const RowExpect kModeRows[] = {
    {0, 1, 1, {0}},
    {1, 2, 1, {2}},
    {2, 3, 1, {3}},
    {3, 4, 2, {1, 1}},
    {4, 5, 4, {0, 0, 0, 0}},
    {5, 7, 3, {0, 0, 1}},
    {6, 8, 6, {0, 0, 0, 0, 0, 0}},
    {7, 6, 2, {0, 0}},
    {8, 12, 1, {1}},
    {9, 27, 1, {5}},
    {10, 9, 1, {0}},
    {11, 10, 4, {0, 0, 1, 0}},
    {12, 16, 1, {6}},
    {13, 0, 1, {4}},
    {14, 14, 1, {-1}},
    {15, 27, 1, {-1}},
    {16, 19, 1, {0}},
};

// Both tables must agree on row order, mode ids, view counts and vertex types, so that a row index
// found in one is valid in the other; only the preset values may differ.
TEST(ModeTable, BothTablesHoldTheSameRowsModesAndTypes)
{
    for (bool dual : {false, true}) {
        ModeTable table;
        BuildModeTable(table, dual);
        ASSERT_EQ(table.count(), kModeTableRows);
        for (const RowExpect& e : kModeRows) {
            ModeTableRow* r = table.at(e.row)->value;
            EXPECT_EQ(r->mode, e.mode) << "row " << e.row;
            // This has to be an ASSERT: the loop below indexes the presets up to the expected
            // count and would run past a shorter row.
            ASSERT_EQ(r->viewCount, e.views) << "row " << e.row;
            for (int v = 0; v < e.views; ++v) {
                EXPECT_EQ(r->presets[v].vertexType, e.types[v]) << "row " << e.row << " view " << v;
                EXPECT_EQ(r->presets[v].rotate2, vec3(0, 0, 0));
                EXPECT_EQ(r->presets[v].scale2, vec3(1, 1, 1));
                // A freshly built row starts out at its own default rotation, the two diverging
                // only once a view is turned.
                EXPECT_EQ(r->presets[v].defRotate, r->presets[v].rotate);
            }
        }
        FreeModeTable(table);
    }
}

// Here row is the table index: row 4 holds mode 5 and row 6 holds mode 8.
struct PresetExpect {
    bool dual;
    int row, view;
    vec3 translate, scale, rotate;
    int flag;
};

// Sample presets where the two tables differ and where the single-lens one is special.
const PresetExpect kPresets[] = {
    {false, 1, 0, vec3(0, 0, -6), vec3(1, 1, 1), vec3(30, 180, 0), 0},
    {true, 1, 0, vec3(0, 0, -6), vec3(1, 1, 1), vec3(-30, 0, 0), 0},
    {false, 4, 3, vec3(0, 0, 3), vec3(1, 1, 1), vec3(60, 0, -270), 0},
    {true, 4, 3, vec3(0, 0, 2), vec3(1, 1, 1), vec3(0, -270, 0), 0},
    {false, 6, 5, vec3(0, 0, 0), vec3(1, 1, 1), vec3(0, 0, 0), 1},
    {true, 6, 4, vec3(0, 0, 2), vec3(1, 1, 1), vec3(0, 300, 0), 0},
    {false, 8, 0, vec3(0, 0, 0), vec3(1, 0.5f, 1), vec3(0, 0, 0), 0},
    {false, 10, 0, vec3(0, 0, 0), vec3(0.85f, 0.85f, 0.85f), vec3(60, 0, 0), 0},
    {true, 10, 0, vec3(0, 0, 1.5f), vec3(1, 1, 1), vec3(-90, 0, 0), 0},
    {true, 11, 1, vec3(0, 0, 2), vec3(1, 1, 1), vec3(0, 90, 0), 0},
    {false, 11, 3, vec3(0, 0, 0), vec3(1, 1, 1), vec3(0, 0, 0), 1},
    {false, 16, 0, vec3(0, 0, 0), vec3(1, 1, 1), vec3(0, 0, 0), 1},
};

TEST(ModeTable, PresetValues)
{
    // Both tables are alive together, with the dual flag as index, so each expected preset can
    // name its table.
    ModeTable tables[2];
    BuildModeTable(tables[0], false);
    BuildModeTable(tables[1], true);
    for (const PresetExpect& e : kPresets) {
        const ViewPreset& p = tables[e.dual ? 1 : 0].at(e.row)->value->presets[e.view];
        EXPECT_EQ(p.translate, e.translate) << "dual " << e.dual << " row " << e.row << " view " << e.view;
        EXPECT_EQ(p.scale, e.scale) << "dual " << e.dual << " row " << e.row;
        EXPECT_EQ(p.rotate, e.rotate) << "dual " << e.dual << " row " << e.row;
        EXPECT_EQ(p.flag, e.flag) << "dual " << e.dual << " row " << e.row;
    }
    // Rows that share one static array still get copies of their own.
    tables[0].at(0)->value->presets[0].rotate = vec3(1, 2, 3);
    // Row 16 must still read zero after the write to row 0; shared storage would give (1, 2, 3)
    // here.
    EXPECT_EQ(tables[0].at(16)->value->presets[0].rotate, vec3(0, 0, 0));
    FreeModeTable(tables[0]);
    FreeModeTable(tables[1]);
}

// Lookup goes from mode id to row index, and -1 means that no row has the mode. Mode 27 sits in
// rows 9 and 15 and must give 9, while mode 0 is found at row 13 and mode 1 at row 0.
TEST(ModeTable, FirstMatchWins)
{
    ModeTable table;
    BuildModeTable(table, false);
    const int cases[][2] = {{27, 9}, {11, -1}, {0, 13}, {1, 0}, {19, 16}, {14, 14}, {17, -1}, {-1, -1}};
    for (const auto& c : cases) {
        EXPECT_EQ(FindModeRow(table, c[0]), c[1]) << "mode " << c[0];
    }
    FreeModeTable(table);
}

// ManualManager starts no animation thread, so the presets change only through the calls a test
// makes.
class ManagerPresetTest : public GlTest {
protected:
    void SetUp() override
    {
        GlTest::SetUp();
        // A skip in the base SetUp returns from that function alone, so it has to be checked again
        // before a manager is built.
        if (IsSkipped()) {
            return;
        }
        manager_ = ManualManager(&clock_);
    }
    void TearDown() override
    {
        // The manager goes first, while the base fixture is still set up. After a skip the pointer
        // is empty and the reset does nothing.
        manager_.reset();
        GlTest::TearDown();
    }
    // Declared before the manager, which holds its address, so the clock is destroyed after it.
    ManualClock clock_;
    std::unique_ptr<ParametricManagerV2> manager_;
};

TEST_F(ManagerPresetTest, ModeTableIndexInBothTables)
{
    for (int dual : {0, 1}) {
        manager_->SetDualLens(dual);
        EXPECT_EQ(manager_->GetModeTableIndex(27), 9);
        EXPECT_EQ(manager_->GetModeTableIndex(11), -1);
        EXPECT_EQ(manager_->GetModeTableIndex(10), 11);
    }
}

// The accepted range is not the set of modes with a row: 17 is accepted without one, and getters
// then return zero vectors.
TEST_F(ManagerPresetTest, SwitchModeRange)
{
    EXPECT_EQ(manager_->GetMode(), 0);
    manager_->SwitchMode(5, false);
    EXPECT_EQ(manager_->GetMode(), 5);
    manager_->SwitchMode(18, false);
    manager_->SwitchMode(-1, false);
    EXPECT_EQ(manager_->GetMode(), 5) << "ids outside 0..17 change nothing";
    manager_->SwitchMode(17, false);
    EXPECT_EQ(manager_->GetMode(), 17);
    testing::internal::CaptureStdout();
    EXPECT_EQ(manager_->GetPosition(false, 0), vec3(0, 0, 0)) << "mode 17 has no row";
    testing::internal::GetCapturedStdout();
    manager_->SetRotate(vec3(1, 1, 1), false, 0);  // no row: nothing to write, no crash
    // The focused view is kept by mode id and not in the table row, so it can be stored even here.
    manager_->SetSelected(true, 2);
    EXPECT_EQ(manager_->GetSelectedView(0), 2) << "every mode id has a focused view";
}

// The bool argument picks one of two independent sets of values: a rotation written with false
// leaves the one read with true at zero.
TEST_F(ManagerPresetTest, SettersAndGettersTouchTheCurrentRowOnly)
{
    manager_->SwitchMode(5, false);
    manager_->SetRotate(vec3(10, 20, 30), false, 2);
    manager_->SetPosition(vec3(1, 2, 3), true, 1);
    manager_->SetScale(vec3(2, 2, 2), false, 3);
    EXPECT_EQ(manager_->GetRotate(false, 2), vec3(10, 20, 30));
    EXPECT_EQ(manager_->GetScale(false, 3), vec3(2, 2, 2));
    EXPECT_EQ(manager_->GetRotate(true, 2), vec3(0, 0, 0));
    testing::internal::CaptureStdout();
    EXPECT_EQ(manager_->GetPosition(true, 1), vec3(1, 2, 3));
    const std::string log = testing::internal::GetCapturedStdout();
    EXPECT_NE(log.find("begin  GetPosition 4 _current_mode=5"), std::string::npos) << log;
    EXPECT_NE(log.find("ture GetPosition,:1,"), std::string::npos) << log;

    // View 4 of a four-view mode does not exist.
    manager_->SetRotate(vec3(9, 9, 9), false, 4);
    manager_->SetRotate(vec3(9, 9, 9), false, -1);
    // A view out of range reads as zero, and the loop below checks that neither rejected write
    // landed in a real view.
    EXPECT_EQ(manager_->GetRotate(false, 4), vec3(0, 0, 0));
    for (int v = 0; v < 4; ++v) {
        EXPECT_NE(manager_->GetRotate(false, v), vec3(9, 9, 9));
    }
    // Another mode's row is untouched.
    manager_->SwitchMode(10, false);
    EXPECT_EQ(manager_->GetRotate(false, 2), vec3(0, 0, 0));
}

// Edits and resets act on the table that the dual-lens setting selects at that moment. Switching
// lenses copies nothing across, so (5, 5, 5) is still there after the two-lens table was edited
// and reset.
TEST_F(ManagerPresetTest, ResetTransformRestoresTheCurrentTableOnly)
{
    manager_->SwitchMode(2, false);
    manager_->SetRotate(vec3(5, 5, 5), false, 0);
    manager_->SetDualLens(1);
    manager_->SetRotate(vec3(7, 7, 7), false, 0);
    manager_->ResetTransform();
    EXPECT_EQ(manager_->GetRotate(false, 0), vec3(-30, 0, 0)) << "two-lens defaults";
    manager_->SetDualLens(0);
    EXPECT_EQ(manager_->GetRotate(false, 0), vec3(5, 5, 5)) << "the single-lens table kept its change";
    manager_->ResetTransform();
    EXPECT_EQ(manager_->GetRotate(false, 0), vec3(30, 180, 0));
}

// The new x rotation is 90 minus half the angle, so 90 gives 45 and 120 gives 30. It replaces the
// old tilt instead of adding to it, and y and z return to their defaults.
TEST_F(ManagerPresetTest, UpdateViewAngleRetiltsSingleLensHemisphereViews)
{
    manager_->SwitchMode(5, false);
    manager_->SetRotate(vec3(1, 2, 3), false, 1);  // turned y and z go back to the defaults
    manager_->UpdateViewAngle(90);
    EXPECT_FLOAT_EQ(manager_->FieldOfView(), 90.0f);
    const float expectZ[4] = {0, -90, -180, -270};
    for (int v = 0; v < 4; ++v) {
        EXPECT_EQ(manager_->GetRotate(false, v), vec3(45, 0, expectZ[v])) << "view " << v;
    }
    manager_->SwitchMode(8, false);
    // The call was made in mode 5, yet mode 8 is tilted too: the update covers other rows than the
    // current one.
    EXPECT_EQ(manager_->GetRotate(false, 0), vec3(45, 0, 60));
    EXPECT_EQ(manager_->GetRotate(false, 5), vec3(0, 0, 0)) << "flag-1 view keeps its rotation";
    manager_->SwitchMode(1, false);
    EXPECT_EQ(manager_->GetRotate(false, 0), vec3(0, 0, 0));
    manager_->SwitchMode(5, false);
    manager_->SetDualLens(1);
    EXPECT_EQ(manager_->GetRotate(false, 1), vec3(0, -90, 0)) << "the two-lens table is not tilted";
    manager_->SetDualLens(0);
    manager_->ResetTransform();
    EXPECT_EQ(manager_->GetRotate(false, 0), vec3(45, 0, 0)) << "the tilt became the default";
    // The page's values: 60 -> 60, 120 -> 30.
    manager_->UpdateViewAngle(120);
    EXPECT_EQ(manager_->GetRotate(false, 0), vec3(30, 0, 0));
}

// Each mode remembers its own focus, so clearing it in mode 5 leaves view 4 focused in mode 8.
// Deselecting gives -1 even when the view passed, 3, is not the focused one, 0.
TEST_F(ManagerPresetTest, FocusedViewPerMode)
{
    manager_->SwitchMode(8, false);
    EXPECT_EQ(manager_->GetSelectedView(0), 0);
    manager_->SetSelected(true, 4);
    manager_->SwitchMode(5, false);
    EXPECT_EQ(manager_->GetSelectedView(0), 0);
    manager_->SetSelected(false, 3);
    EXPECT_EQ(manager_->GetSelectedView(0), -1);
    manager_->SwitchMode(8, false);
    EXPECT_EQ(manager_->GetSelectedView(0), 4);
}

}  // namespace
