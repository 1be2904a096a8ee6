// The fixed panel layout: the column's width, the split, tabs per slot, empty slots,
// dragged ratios kept in the layout file and the reset.
#include <gtest/gtest.h>

#include <string>

#include "GuiFixture.h"
#include "gui/MainWindow.h"
#include "gui/PanelLayout.h"
#include "gui/Style.h"

namespace gui {
namespace {

using testing::GuiFixture;
using testing::HarnessOptions;

// Runs the GUI headless and checks where the panel column, its two slots and the viewport end up.
// Each test builds a GuiFixture, sets open flags or moves the pointer, runs frames, and then reads
// rectangles and ratios from the layout inside the GUI's state. The rectangles come from drawn
// frames, so flags have to be set before the frames that should show them. The tab constants are
// complete ImGui labels: an icon and the shown text, then a part from ### on that alone makes the
// ID.
constexpr const char* kOutlinerTab = "\xEE\x80\x84  Outliner###Outliner";
constexpr const char* kDiagnosticsTab = "\xEE\x80\x81  Diagnostics###Model viewer";
constexpr const char* kPropertiesTab = "\xEE\x80\x82  Properties###Properties";
constexpr const char* kMaterialsTab = "\xEE\x80\x83  Materials###Materials";

TEST(PanelLayout, ColumnTakesItsShareOfTheWidth) {
    struct Case {
        float width, ratio;
    };
    // The share falls as the window grows: 0.4 of 600 is 240 units, 0.34 of 1000 is 340, and 0.2
    // of 3000 is 600.
    for (const Case c : {Case{600, 0.4f}, Case{1000, 0.34f}, Case{3000, 0.2f}}) {
        SCOPED_TRACE(c.width);
        EXPECT_FLOAT_EQ(PanelLayout::DefaultColumnRatio(c.width), c.ratio);
        GuiFixture f(HarnessOptions{.display_size = {c.width, 700}});
        f.gui.State().diagnostics_open = true;
        f.gui.State().materials_open = true;
        ImRect host;
        // The host rectangle is read inside the frame, right after drawing, and the value of the
        // third frame is the one kept for the checks.
        f.h.RunFrames(3, [&] {
            f.DrawFn()();
            host = LayoutHostRect();
        });
        const ImRect upper = f.gui.State().layout.UpperRect();
        const ImRect lower = f.gui.State().layout.LowerRect();
        EXPECT_NEAR(upper.GetWidth(), c.ratio * c.width, 1.0);
        // With both slots in use the upper one takes 56% of the height, so a host 600 high splits
        // into 336 and 264.
        EXPECT_NEAR(upper.GetHeight(), 0.56f * host.GetHeight(), 1.0);
        EXPECT_NEAR(upper.GetHeight() + lower.GetHeight(), host.GetHeight(), 0.5);
        // Each slot shows its open panels as tabs.
        for (const char* tab : {kOutlinerTab, kDiagnosticsTab, kPropertiesTab, kMaterialsTab}) {
            EXPECT_TRUE(f.h.ItemRect(tab).has_value()) << tab;
        }
        // Finding a tab only proves that it was drawn; its centre tells which of the two slots
        // holds it.
        EXPECT_TRUE(upper.Contains(f.h.ItemCenter(kOutlinerTab)));
        EXPECT_TRUE(upper.Contains(f.h.ItemCenter(kDiagnosticsTab)));
        EXPECT_TRUE(lower.Contains(f.h.ItemCenter(kPropertiesTab)));
        EXPECT_TRUE(lower.Contains(f.h.ItemCenter(kMaterialsTab)));
    }
}

TEST(PanelLayout, EmptySlotsGiveTheirRoomAway) {
    struct Case {
        const char* name;
        bool outliner, diagnostics, properties, materials;
        bool upper, lower;
    };
    const Case cases[] = {
        {"lower slot empty", true, false, false, false, true, false},
        {"upper slot empty", false, false, true, false, false, true},
        {"every panel closed", false, false, false, false, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        GuiFixture f(HarnessOptions{.display_size = {1000, 700}});
        Gui::Impl& gui = f.gui.State();
        gui.outliner.open = c.outliner;
        gui.diagnostics_open = c.diagnostics;
        gui.properties_open = c.properties;
        gui.materials_open = c.materials;
        ImRect host;
        f.h.RunFrames(2, [&] {
            f.DrawFn()();
            host = LayoutHostRect();
        });
        const ImRect upper = gui.layout.UpperRect(), lower = gui.layout.LowerRect();
        // A slot without open panels is reported with zero height, which is how the cases tell an
        // empty slot from a used one.
        EXPECT_EQ(upper.GetHeight() > 0, c.upper);
        EXPECT_EQ(lower.GetHeight() > 0, c.lower);
        if (c.upper || c.lower) {
            // One height is zero in these cases, so the sum shows that the remaining slot fills
            // the whole column.
            EXPECT_NEAR(upper.GetHeight() + lower.GetHeight(), host.GetHeight(), 0.5);
            // At 1000 units the column keeps its 0.34 share even with a single slot, leaving 660
            // less the splitter for the viewport.
            EXPECT_NEAR(gui.viewport_area.GetWidth(), 0.66f * 1000 - kSplitterSize, 1.0);
        } else {
            // With every panel closed the column and its splitter both go, so nothing is
            // subtracted from the width.
            EXPECT_FLOAT_EQ(gui.viewport_area.GetWidth(), 1000);
        }
    }
}

TEST(PanelLayout, PanelThatOpensBecomesTheSelectedTab) {
    GuiFixture f;
    f.Frames(2);
    EXPECT_TRUE(f.h.DrawsColor(ToU32(palette::kText), f.gui.State().layout.UpperRect()));
    f.gui.State().diagnostics_open = true;
    f.Frames(2);
    // The Diagnostics contents show in the upper slot: its tab is the selected one.
    ImGuiTabBar* bar = nullptr;
    ImGuiContext& g = *f.h.Context();
    // The upper slot's bar is recognised by its two tabs, Outliner and Diagnostics. TryGetMapData
    // gives null for unused pool entries, hence the check before reading Tabs.
    for (int i = 0; i < g.TabBars.GetMapSize(); ++i) {
        if (ImGuiTabBar* candidate = g.TabBars.TryGetMapData(i); candidate != nullptr && candidate->Tabs.Size == 2) {
            bar = candidate;
        }
    }
    ASSERT_NE(bar, nullptr);
    const ImGuiID diagnostics = f.h.Items(kDiagnosticsTab).at(0).id;
    EXPECT_EQ(bar->SelectedTabId, diagnostics);
}

TEST(PanelLayout, DraggedRatiosSurviveARestartUntilTheReset) {
    std::string saved;
    {
        // The inner scope ends the first GUI before the second one starts, so only the saved text
        // can carry the ratios over.
        GuiFixture f(HarnessOptions{.display_size = {1000, 700}});
        f.gui.State().materials_open = true;
        f.Frames(2);
        // Drag the column edge 100 units to the left and the split 50 units down.
        const ImVec2 edge = f.h.ItemCenter("##Drag", "##Column splitter");
        // Each pointer or button change gets its own frame, so that the splitter is hovered before
        // the press and held before the move.
        f.h.MovePointer(edge);
        f.Frame();
        f.h.PressButton();
        f.Frame();
        // 100 of 1000 units to the left widens the column from a share of 0.34 to 0.44.
        f.h.MovePointer(ImVec2(edge.x - 100, edge.y));
        f.Frame();
        f.h.ReleaseButton();
        f.Frame();
        // Looked up only now, because the column drag has changed the width that this splitter
        // spans.
        const ImVec2 split = f.h.ItemCenter("##Drag", "##Slot splitter");
        f.h.MovePointer(split);
        f.Frame();
        f.h.PressButton();
        f.Frame();
        f.h.MovePointer(ImVec2(split.x, split.y + 50));
        f.Frame();
        f.h.ReleaseButton();
        f.Frame();
        // ImGui owns the returned buffer, so the text is copied into the string while this context
        // still exists.
        saved = ImGui::SaveIniSettingsToMemory();
        EXPECT_NEAR(f.gui.State().layout.ColumnRatio(1000), 0.44f, 0.005f);
    }
    EXPECT_NE(saved.find("[ZeltravLayout][State]"), std::string::npos);
    EXPECT_NE(saved.find("Column="), std::string::npos);
    EXPECT_NE(saved.find("Split="), std::string::npos);

    GuiFixture restarted(HarnessOptions{.display_size = {1000, 700}});
    ImGui::LoadIniSettingsFromMemory(saved.c_str(), saved.size());
    PanelLayout& layout = restarted.gui.State().layout;
    EXPECT_NEAR(layout.ColumnRatio(1000), 0.44f, 0.005f);
    // Only the direction is checked, since the share that 50 units make up depends on the host's
    // height.
    EXPECT_GT(layout.SplitRatio(), PanelLayout::kDefaultSplit);

    restarted.Frames(2);
    // The flag is a request that the next frame carries out, so a frame must run before the ratios
    // are read.
    restarted.gui.State().layout_reset_requested = true;
    restarted.Frame();
    EXPECT_FLOAT_EQ(layout.ColumnRatio(1000), 0.34f);
    EXPECT_FLOAT_EQ(layout.SplitRatio(), PanelLayout::kDefaultSplit);
    // After a reset no column ratio is written at all, so the next start falls back to the default
    // for its width.
    EXPECT_EQ(std::string(ImGui::SaveIniSettingsToMemory()).find("Column="), std::string::npos);
}

}  // namespace
}  // namespace gui
