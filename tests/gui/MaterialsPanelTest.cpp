// The Materials panel headless: the paint source line, the material table's texts,
// opening by itself while painting, and the colour popup's commands.
#include "gui/MaterialsPanel.h"

#include <gtest/gtest.h>

#include <set>
#include <variant>
#include <vector>

#include "DrawnText.h"
#include "GuiTestHarness.h"
#include "fixtures/ModelFixtures.h"
#include "model/ModelBuilder.h"

namespace gui::testing {
namespace {

// Drives the Materials panel without a real window and checks what it draws and which commands it
// queues. The fixture holds a two-material model, the interface state and the command list; its
// draw callback first lets the panel follow the paint source, which may open it, then draws the
// contents. Tests change the state, run frames or clicks through the harness, and read back drawn
// text, item rectangles and commands. Queued commands are never applied here, so the state changes
// only where a test assigns it. This helper adds materials in list order, which the tests rely on
// when indexing GetMaterials().
model::Model MakeMaterials(const std::vector<std::pair<std::string, model::Color>>& materials) {
    model::ModelBuilder builder;
    for (const auto& [name, color] : materials) builder.AddMaterial(name, color);
    return fixtures::Finish(builder);
}

struct MaterialsFixture : ::testing::Test {
    // Editing is switched on and the serial matches the model, so tests start from a usable panel;
    // those that need otherwise override the state themselves.
    void SetUp() override {
        state.settings_editable = true;
        state.model_serial = model.GetSerial();
    }
    void Draw() {
        // Runs before the check of open because it can set that flag, so a panel opened by a new
        // paint source is drawn in the same frame.
        panel.FollowPaintSource(state, open);
        if (open) InPanelWindow(MaterialsWindowLabel(), ImVec2(500, 400), [&] { panel.DrawContents(state, model, commands); });
    }
    bool Drew(std::string_view text) const { return DrewText(*h.DrawData(), text); }

    // Brick has a fractional channel and partial opacity to exercise the texts; the second has an
    // empty name to exercise the fallback label.
    model::Model model = MakeMaterials({{"Brick", {1, 0.5f, 0, 0.25f}}, {"", {0, 0, 1, 1}}});
    InterfaceState state;
    MaterialsPanel panel;
    bool open = true;
    std::vector<UiCommand> commands;
    GuiTestHarness h;
    // Captures the fixture rather than copies of its members, so a change to state or model
    // between frames shows in the next frame.
    GuiTestHarness::DrawFn draw = [this] { Draw(); };
};

TEST(MaterialTexts, RgbAndOpacity) {
    struct Case {
        model::Color color;
        const char* rgb;
        const char* opacity;
    };
    // Channels scale to 0..255 after clamping to 0..1: 0.5 gives 127.5, rounded to 128 or 80 in
    // hex; 0.2 gives 51 or 33; 2 and -1 end as FF and 00.
    const Case cases[] = {
        {{1, 0.5f, 0, 0.25f}, "#FF8000", "25%"},  // 127.5 rounds up
        {{0, 0, 0, 1}, "#000000", "100%"},
        {{2, -1, 0.2f, 1.5f}, "#FF0033", "100%"},  // clamped
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.rgb);
        EXPECT_EQ(MaterialRgbText(c.color), c.rgb);
        EXPECT_EQ(MaterialOpacityText(c.color), c.opacity);
    }
}

TEST_F(MaterialsFixture, SourceLineAndTable) {
    const std::vector<model::Material> materials = model.GetMaterials();
    // Nothing chosen: white swatch, "Default material", its row highlighted.
    h.RunFrames(2, draw);
    EXPECT_TRUE(Drew("Default material"));
    EXPECT_TRUE(Drew("2 materials"));
    EXPECT_TRUE(Drew("#FF8000"));
    EXPECT_TRUE(Drew("25%"));
    EXPECT_TRUE(Drew("Unnamed material"));
    ASSERT_TRUE(h.ItemRect("Selected color"));
    EXPECT_TRUE(h.DrawsColor(IM_COL32_WHITE, *h.ItemRect("Selected color")));
    ASSERT_TRUE(h.ItemRect("Default material"));
    const ImU32 header = ImGui::GetColorU32(ImGuiCol_Header);
    EXPECT_TRUE(h.DrawsColor(header, *h.ItemRect("Default material")));

    // The unnamed material chosen: named so in the source line too; the default row plain.
    state.paint_material = materials[1];
    state.paint_color = materials[1].GetColor();
    h.RunFrames(2, draw);
    EXPECT_TRUE(Drew("Selected material Unnamed material"));
    EXPECT_FALSE(h.DrawsColor(header, *h.ItemRect("Default material")));

    // A click on a name chooses it; on "Default material", no material.
    commands.clear();
    h.Click(h.ItemCenter("Brick"), draw);
    h.Click(h.ItemCenter("Default material"), draw);
    // Both clicks are made while the second material is still the chosen one in the state, so each
    // must queue its own command.
    ASSERT_EQ(commands.size(), 2u);
    EXPECT_EQ(std::get<SetPaintMaterialCommand>(commands[0]).material, materials[0]);
    EXPECT_FALSE(std::get<SetPaintMaterialCommand>(commands[1]).material.has_value());

    struct Case {
        const char* name;
        std::vector<std::pair<std::string, model::Color>> materials;
        std::vector<const char*> drawn;
    };
    const Case cases[] = {
        {"one", {{"Glass", {0, 0, 0, 1}}}, {"1 material", "Glass"}},
        {"none", {}, {"0 materials", "No materials in this model."}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        model = MakeMaterials(c.materials);
        // Drops the paint material chosen above, which belongs to the model just replaced. The
        // texts must also appear with this default state.
        state = {};
        h.RunFrames(2, draw);
        for (const char* text : c.drawn) EXPECT_TRUE(Drew(text)) << text;
        // Guards the singular form for a count of one.
        EXPECT_FALSE(Drew("1 materials"));
    }
}

TEST(MaterialsPanelOpening, OpensWhenPaintingStartsOrItsSourceChanges) {
    model::Model model = MakeMaterials({{"Brick", {1, 0, 0, 1}}, {"Tile", {0, 1, 0, 1}}});
    const auto materials = model.GetMaterials();
    struct Frame {
        const char* name;
        bool painting;
        std::optional<model::Material> material;
        std::optional<model::Color> color;
        bool open_before;
        bool open_after;
    };
    // The rows are consecutive frames of one panel, so each expectation depends on the row before.
    // With painting on, the same material and colour leave a closed panel closed, while a changed
    // source opens it.
    const Frame frames[] = {
        {"not painting", false, materials[0], model::Color{1, 0, 0, 1}, false, false},
        {"painting starts", true, materials[0], model::Color{1, 0, 0, 1}, false, true},
        {"closed while painting", true, materials[0], model::Color{1, 0, 0, 1}, false, false},
        {"another material picked", true, materials[1], model::Color{0, 1, 0, 1}, false, true},
        {"closed again", true, materials[1], model::Color{0, 1, 0, 1}, false, false},
        {"a custom colour", true, std::nullopt, model::Color{0, 0, 1, 1}, false, true},
        {"painting stops", false, std::nullopt, model::Color{0, 0, 0, 1}, false, false},
        {"the window menu's choice stays", false, std::nullopt, std::nullopt, true, true},
    };
    MaterialsPanel panel;
    for (const Frame& f : frames) {
        SCOPED_TRACE(f.name);
        InterfaceState state;
        state.paint_tool_is_base = f.painting;
        state.paint_material = f.material;
        state.paint_color = f.color;
        // Set afresh for each row, standing in for the user or the window menu opening or closing
        // the panel between frames.
        bool open = f.open_before;
        panel.FollowPaintSource(state, open);
        EXPECT_EQ(open, f.open_after);
    }
}

TEST_F(MaterialsFixture, ColorPopupCommandsAndSilentClose) {
    const std::vector<model::Material> materials = model.GetMaterials();
    h.RunFrames(2, draw);

    // The custom colour (no material chosen): only paint colour commands.
    h.Click(h.ItemCenter("Selected color"), draw);
    // One more frame after the click lets the popup be drawn, so its items can be found.
    h.RunFrame(draw);
    ASSERT_TRUE(h.ItemRect("sv"));
    EXPECT_TRUE(Drew("Custom color"));
    commands.clear();
    h.Click(h.ItemCenter("sv"), draw);
    ASSERT_FALSE(commands.empty());
    for (const UiCommand& command : commands) {
        ASSERT_TRUE(std::holds_alternative<SetPaintColorCommand>(command));
        EXPECT_TRUE(std::get<SetPaintColorCommand>(command).color.has_value());
    }
    h.Click(h.ItemCenter("Close"), draw);
    h.RunFrame(draw);
    EXPECT_FALSE(h.ItemRect("sv"));

    // A material's swatch: chooses it, then edits its colour.
    commands.clear();
    // Swatches come in table order: index 0 is Brick, index 1 the unnamed material.
    h.Click(h.Items("Color swatch").at(0).rect.GetCenter(), draw);
    h.RunFrame(draw);
    ASSERT_EQ(commands.size(), 1u);
    EXPECT_EQ(std::get<SetPaintMaterialCommand>(commands[0]).material, materials[0]);
    commands.clear();
    h.Click(h.ItemCenter("sv"), draw);
    ASSERT_FALSE(commands.empty());
    for (const UiCommand& command : commands) {
        ASSERT_TRUE(std::holds_alternative<EditMaterialColorCommand>(command));
        // The state still has no paint material, so the popup must remember which material it was
        // opened for.
        EXPECT_EQ(std::get<EditMaterialColorCommand>(command).material, materials[0]);
    }

    // Another model loads: the popup closes without a command.
    commands.clear();
    // Only the serial changes; the model object stays, so the serial alone has to close the popup.
    state.model_serial += 1;
    h.RunFrames(2, draw);
    EXPECT_FALSE(h.ItemRect("sv"));
    EXPECT_TRUE(commands.empty());

    // Its material gone: the same.
    state.model_serial = model.GetSerial();
    h.Click(h.Items("Color swatch").at(1).rect.GetCenter(), draw);
    h.RunFrame(draw);
    // Without an open popup the checks below would pass without testing anything.
    ASSERT_TRUE(h.ItemRect("sv"));
    // This handle comes from another model while the serial stays put, leaving the missing
    // material as the only reason to close.
    panel.edited_material = MakeMaterials({{"Gone", {0, 0, 0, 1}}}).GetMaterials().front();
    commands.clear();
    h.RunFrames(2, draw);
    EXPECT_FALSE(h.ItemRect("sv"));
    EXPECT_TRUE(commands.empty());
}

// Two presses in the colour picker with frames between them: each press is one
// gesture, however many frames its drag sends, and the next press is another.
TEST_F(MaterialsFixture, EachPressInThePickerIsOneGesture) {
    h.RunFrames(2, draw);
    h.Click(h.Items("Color swatch").at(0).rect.GetCenter(), draw);
    h.RunFrame(draw);
    ASSERT_TRUE(h.ItemRect("sv"));
    const ImRect sv = *h.ItemRect("sv");
    // The gestures of the colour edits one held press sends while it drags across the square.
    const auto press_and_drag = [&](float from, float to) {
        commands.clear();
        h.MovePointer(ImVec2(sv.Min.x + from * sv.GetWidth(), sv.GetCenter().y));
        h.PressButton();
        h.RunFrame(draw);
        for (int step = 1; step <= 4; ++step) {
            h.MovePointer(ImVec2(sv.Min.x + (from + (to - from) * step / 4) * sv.GetWidth(), sv.GetCenter().y));
            h.RunFrame(draw);
        }
        h.ReleaseButton();
        // Frames after the release let the picker see the button go up before the next press.
        h.RunFrames(3, draw);
        std::set<std::uint64_t> gestures;
        for (const UiCommand& command : commands) {
            gestures.insert(std::get<EditMaterialColorCommand>(command).gesture);
        }
        // At least one edit per drag step, so a single gesture number really spans several
        // commands.
        EXPECT_GE(commands.size(), 4u);
        return gestures;
    };
    const std::set<std::uint64_t> first = press_and_drag(0.2f, 0.5f);
    const std::set<std::uint64_t> second = press_and_drag(0.8f, 0.6f);
    ASSERT_EQ(first.size(), 1u);
    ASSERT_EQ(second.size(), 1u);
    // Zero is not accepted as the number of a real gesture.
    EXPECT_NE(*first.begin(), 0u);
    EXPECT_NE(*second.begin(), 0u);
    EXPECT_NE(*first.begin(), *second.begin());
}

TEST_F(MaterialsFixture, NothingWhileEditingIsUnavailable) {
    state.settings_editable = false;
    h.RunFrames(2, draw);
    h.Click(h.ItemCenter("Selected color"), draw);
    h.Click(h.ItemCenter("Default material"), draw);
    h.Click(h.Items("Color swatch").at(0).rect.GetCenter(), draw);
    // Gives a wrongly opened popup the frame it would need to show up.
    h.RunFrame(draw);
    EXPECT_FALSE(h.ItemRect("sv"));
    // The list is not cleared in this test, so this covers all three clicks.
    EXPECT_TRUE(commands.empty());
}

}  // namespace
}  // namespace gui::testing
