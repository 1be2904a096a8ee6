// The Model Settings and Diagnostics windows headless: unit commands and what the
// document, scene and frame-rate lines show.
#include <gtest/gtest.h>

#include <variant>
#include <vector>

#include "DrawnText.h"
#include "GuiTestHarness.h"
#include "gui/DiagnosticsWindow.h"
#include "gui/ModelSettingsWindow.h"

namespace gui::testing {
namespace {

// Drives the settings window by clicking widgets found by their labels and comparing the commands
// that pile up in one vector, while the diagnostics test resets a shared state and looks for drawn
// text. The harness reads item positions from frames already run, so a test draws before it
// clicks. Nothing here applies a command back to the state, so the window keeps showing the units
// from SetUp.
struct SettingsFixture : ::testing::Test {
    void SetUp() override {
        state.settings_editable = true;
        state.unit_settings = {2, 1, 1};  // millimetres, one decimal, suffix shown
    }
    void Draw() {
        // Pinned to the origin on each frame, so item positions measured in one frame still hold
        // for the click in the next.
        ImGui::SetNextWindowPos(ImVec2(0, 0), ImGuiCond_Always);
        DrawModelSettings(state, open, commands);
    }
    InterfaceState state;
    bool open = true;
    std::vector<UiCommand> commands;
    GuiTestHarness h;
    GuiTestHarness::DrawFn draw = [this] { Draw(); };
};

TEST_F(SettingsFixture, EveryChoiceIsOneCommandWithAllValues) {
    h.RunFrames(2, draw);
    // The unit already shown still counts.
    h.Click(h.ItemCenter("Length"), draw);
    h.RunFrame(draw);  // the list places itself
    h.Click(h.ItemCenter("Millimeters"), draw);
    ASSERT_EQ(commands.size(), 1u);
    EXPECT_EQ(std::get<ChangeModelUnitsCommand>(commands[0]).units, (model::UnitSettings{2, 1, 1}));

    h.Click(h.ItemCenter("Precision"), draw);
    h.RunFrame(draw);
    h.Click(h.ItemCenter("0.000"), draw);
    h.Click(h.ItemCenter("Show unit suffix"), draw);
    // The vector is not cleared between clicks, so a total of 3 also proves that the precision and
    // suffix clicks added one command apiece.
    ASSERT_EQ(commands.size(), 3u);
    EXPECT_EQ(std::get<ChangeModelUnitsCommand>(commands[1]).units, (model::UnitSettings{2, 3, 1}));
    // The frame state has not changed yet: the other values are the model's.
    EXPECT_EQ(std::get<ChangeModelUnitsCommand>(commands[2]).units, (model::UnitSettings{2, 1, 0}));
}

// Clicks a list and a checkbox while editing is off. Both must leave the vector empty, yet the
// hint text is still drawn.
TEST_F(SettingsFixture, DisabledWithoutADocument) {
    state.settings_editable = false;
    h.RunFrames(2, draw);
    h.Click(h.ItemCenter("Length"), draw);
    h.RunFrame(draw);
    EXPECT_FALSE(h.ItemRect("Meters"));  // the list never opened
    h.Click(h.ItemCenter("Show unit suffix"), draw);
    EXPECT_TRUE(commands.empty());
    EXPECT_TRUE(DrewText(*h.DrawData(), "Bare lengths use the selected unit."));
}

TEST(DiagnosticsWindow, DocumentSceneWarningsAndFrameRate) {
    HarnessOptions options;
    // 59.6 frames a second must read "60 fps": the rate is rounded, where cutting off the decimals
    // would show 59.
    options.frame_seconds = 1.0 / 59.6;
    GuiTestHarness h(options);
    InterfaceState state;
    auto draw = [&] {
        InPanelWindow(DiagnosticsWindowLabel(), ImVec2(400, 500), [&] { DrawDiagnosticsContents(state); });
    };
    auto drew = [&](std::string_view text) { return DrewText(*h.DrawData(), text); };

    struct Case {
        const char* name;
        bool loading;
        std::string file_name;
        std::optional<SceneStatistics> statistics;
        std::vector<std::string> warnings;
        std::vector<const char*> drawn;
        std::vector<const char*> absent;
    };
    const Case cases[] = {
        {"untitled", false, "", std::nullopt, {}, {"DOCUMENT", "Untitled model", "Viewport / 60 fps"},
         {"Geometry", "Warnings"}},
        {"loading", true, "", std::nullopt, {}, {"Loading house.skp..."}, {"Untitled model"}},
        {"a scene and notes", false, "w.zelt", SceneStatistics{3, 4, 1234, 56}, {"Layer 'Tags' dropped"},
         {"w.zelt", "Geometry", "Meshes3", "Instances4", "Triangles1234", "Edges56", "Warnings",
          "Layer 'Tags' dropped"},
         {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The draw lambda holds this object by reference, so it is reset in place; otherwise
        // warnings or statistics of one case would show in the next.
        state = {};
        state.loading = c.loading;
        // The file name stays empty in the loading case, so "Loading house.skp..." can come from
        // this field alone.
        state.loading_file_name = c.loading ? "house.skp" : "";
        state.file_name = c.file_name;
        state.scene_statistics = c.statistics;
        state.warnings = c.warnings;
        h.RunFrames(2, draw);
        for (const char* text : c.drawn) EXPECT_TRUE(drew(text)) << text;
        for (const char* text : c.absent) EXPECT_FALSE(drew(text)) << text;
    }
}

}  // namespace
}  // namespace gui::testing
