// The tool bar and the status bar drawn headless: tools that do not fit go under
// "More", group separators, the commands of a click, the right label and the room it
// leaves the hint, the chip and the hint's tooltip, key caps measured as drawn, and an
// import being read in the hint's place.
#include "gui/StatusBar.h"
#include "gui/ToolBar.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <variant>

#include "DrawnText.h"
#include "GuiTestHarness.h"

namespace gui::testing {
namespace {

using tools::ToolId;

ToolButton Tool(std::uint32_t id, std::string name, std::string shortcut, bool group_start = false) {
    ToolButton button;
    button.id = tools::ToolId(id);
    button.name = std::move(name);
    button.shortcut = std::move(shortcut);
    button.group_start = group_start;
    return button;
}

// Select (active, starting a group), Line, Rectangle, then Orbit starting the next group.
InterfaceState FourTools() {
    InterfaceState state;
    state.tool_buttons = {Tool(3, "Select", "Space", true), Tool(4, "Line", "L"), Tool(5, "Rectangle", "R"),
                          Tool(1, "Orbit", "O", true)};
    state.tool_buttons[0].active = true;
    state.tool_name = "Select";
    return state;
}

struct ToolBarFixture : ::testing::Test {
    explicit ToolBarFixture(ImVec2 display = {1280, 800}) : h(HarnessOptions{display}) {}
    void Draw() { DrawToolBar(state, icons, 0, commands); }
    std::vector<ToolId> Activated() const {
        std::vector<ToolId> ids;
        for (const UiCommand& command : commands) {
            if (const auto* activate = std::get_if<ActivateToolCommand>(&command)) ids.push_back(activate->tool);
        }
        return ids;
    }

    GuiTestHarness h;
    InterfaceState state = FourTools();
    ToolIcons icons;
    std::vector<UiCommand> commands;
    GuiTestHarness::DrawFn draw = [this] { Draw(); };
};

TEST_F(ToolBarFixture, ButtonsSeparatorsAndACommandPerClick) {
    h.RunFrame(draw);
    const std::vector<ItemRecord> buttons = h.Items("##tool", "Tool bar");
    // Each button's id scope is its tool id, so the label alone finds all four.
    ASSERT_EQ(buttons.size(), 4u);
    EXPECT_FLOAT_EQ(buttons[0].rect.Min.x, 16.0f);  // a first tool starting a group has no separator
    EXPECT_FLOAT_EQ(buttons[1].rect.Min.x - buttons[0].rect.Min.x, 44.0f);
    EXPECT_FLOAT_EQ(buttons[3].rect.Min.x - buttons[2].rect.Min.x, 44.0f + 20.0f);  // separator before Orbit
    EXPECT_FALSE(h.ItemRect("More", "Tool bar"));
    EXPECT_TRUE(DrewText(*h.DrawData(), "?"));  // no icon textures without graphics

    h.Click(buttons[1].rect.GetCenter(), draw);
    EXPECT_EQ(Activated(), std::vector<ToolId>{ToolId(4)});
}

struct NarrowToolBar : ToolBarFixture {
    NarrowToolBar() : ToolBarFixture({120, 400}) {}
};

TEST_F(NarrowToolBar, OnlyMoreWhenTheFirstToolDoesNotFit) {
    h.RunFrame(draw);
    EXPECT_TRUE(h.Items("##tool", "Tool bar").empty());
    ASSERT_TRUE(h.ItemRect("More", "Tool bar"));
    h.Click(h.ItemCenter("More", "Tool bar"), draw);
    h.RunFrame(draw);
    // "More tools" lists every tool, one menu item each, in order.
    std::vector<ImRect> entries;
    for (const ItemRecord& item : h.AllItems()) {
        if (item.window.starts_with("##Popup")) entries.push_back(item.rect);
    }
    ASSERT_EQ(entries.size(), state.tool_buttons.size());
    for (const ToolButton& tool : state.tool_buttons) EXPECT_TRUE(DrewText(*h.DrawData(), tool.name)) << tool.name;
    h.Click(entries[2].GetCenter(), draw);
    EXPECT_EQ(Activated(), std::vector<ToolId>{ToolId(5)});
}

// ---- status bar ---------------------------------------------------------------------------

struct StatusBarFixture : ::testing::Test {
    GuiTestHarness h{HarnessOptions{{1000, 600}}};
    InterfaceState state;
    GuiTestHarness::DrawFn draw = [this] { DrawStatusBar(state); };
};

constexpr tools::KeyHint kKeys[] = {{"SHIFT", "", "", "lock direction"}, {"ESC", "", "", "cancel"}};

TEST_F(StatusBarFixture, RightLabelTakesTheValueOrTheUnit) {
    state.tool_name = "Line";
    state.tool_hint = "Click to start.";
    struct Case {
        const char* name;
        std::string value_label;
        std::string value_text;
        bool ready;
        std::string expected;  // empty: no label drawn
    };
    const Case cases[] = {
        {"value", "Length", "12 mm", true, "Length: 12 mm"},
        {"unit of a millimetre model", "Distance", "", true, "Units: mm"},
        {"no document", "Distance", "", false, ""},
        {"too wide", "Length", std::string(400, 'w'), true, ""},
    };
    state.unit_settings.length_unit = 2;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        state.value_label = c.value_label;
        state.value_text = c.value_text;
        state.edit_enabled = c.ready;
        h.RunFrame(draw);
        const std::string glyphs = DrawnGlyphs(*h.DrawData());
        if (!c.expected.empty()) {
            EXPECT_TRUE(DrewText(*h.DrawData(), c.expected)) << glyphs;
        }
        EXPECT_EQ(glyphs.find("Units:") != std::string::npos || glyphs.find("Length:") != std::string::npos,
                  !c.expected.empty())
            << glyphs;
        EXPECT_TRUE(DrewText(*h.DrawData(), "Click to start.")) << glyphs;  // the hint keeps its room
    }
}

// A label just under 0.35 of the width takes its room from the hint; one just over is
// not drawn and the same hint fits.
TEST_F(StatusBarFixture, ALabelTooWideLeavesTheHintItsRoom) {
    state.tool_name = "Line";
    state.value_label = "Length";
    // A hint about 0.6 of the width, built word by word.
    std::string hint;
    h.RunFrame([&] {
        while (ImGui::CalcTextSize((hint + " end").c_str()).x < 0.6f * 1000) hint += "word ";
        hint += "end";
    });
    state.tool_hint = hint;
    for (const float share : {0.33f, 0.36f}) {
        SCOPED_TRACE(share);
        std::string value;
        h.RunFrame([&] {
            while (ImGui::CalcTextSize(("Length: " + value).c_str()).x < share * 1000) value += "w";
        });
        state.value_text = value;
        h.RunFrame(draw);
        const bool label_shown = share < 0.35f;
        EXPECT_EQ(DrewText(*h.DrawData(), "Length:"), label_shown);
        EXPECT_EQ(DrewText(*h.DrawData(), "..."), label_shown);
        EXPECT_EQ(DrewText(*h.DrawData(), "wordend"), !label_shown);
    }
}

TEST_F(StatusBarFixture, ChipAndAHintCutShortWithItsTooltip) {
    state.breadcrumb = "Model / Walls";
    h.RunFrame(draw);
    EXPECT_TRUE(DrewText(*h.DrawData(), "Ready"));
    const ImVec2 chip(14, 600 - 34 + 12);
    h.MovePointer(chip);
    h.RunFrames(2, draw);
    EXPECT_TRUE(DrewText(*h.DrawData(), "Editing context: Model / Walls"));

    state.tool_name = "Line";
    for (int i = 0; i < 30; ++i) state.tool_hint += "word ";
    state.tool_hint += "the end";
    state.key_hints.assign(std::begin(kKeys), std::end(kKeys));
    h.SetDisplaySize({700, 600});
    h.MovePointer({10, 10});
    h.RunFrame(draw);
    EXPECT_TRUE(DrewText(*h.DrawData(), "..."));
    EXPECT_FALSE(DrewText(*h.DrawData(), "the end"));  // clipped
    h.MovePointer({200, 600 - 34 + 12});
    h.RunFrames(2, draw);
    const std::string glyphs = DrawnGlyphs(*h.DrawData());
    EXPECT_TRUE(DrewText(*h.DrawData(), "the end")) << glyphs;
    EXPECT_TRUE(DrewText(*h.DrawData(), "SHIFTlockdirection")) << glyphs;
    EXPECT_TRUE(DrewText(*h.DrawData(), "ESCcancel")) << glyphs;
}

// While a SketchUp file is read for import, the hint's place says so beside a turning
// busy mark; the tool's hint comes back once the import is over.
TEST_F(StatusBarFixture, AnImportBeingReadTakesTheHintsPlace) {
    state.tool_name = "Select";
    state.tool_hint = "Click to select.";
    state.key_hints.assign(std::begin(kKeys), std::end(kKeys));
    state.importing = true;
    state.loading_file_name = "porch.skp";
    h.RunFrame(draw);
    EXPECT_TRUE(DrewText(*h.DrawData(), "Importing porch.skp...")) << DrawnGlyphs(*h.DrawData());
    EXPECT_FALSE(DrewText(*h.DrawData(), "Click to select."));
    EXPECT_FALSE(DrewText(*h.DrawData(), "ESCcancel"));
    EXPECT_TRUE(DrewText(*h.DrawData(), "Select"));  // the chip stays
    // The busy mark turns: a quarter turn later its arc's far end lies elsewhere.
    const auto vertices = [&] {
        std::vector<ImVec2> points;
        const ImDrawData& data = *h.DrawData();
        for (int list = 0; list < data.CmdListsCount; ++list) {
            for (const ImDrawVert& vertex : data.CmdLists[list]->VtxBuffer) points.push_back(vertex.pos);
        }
        return points;
    };
    const std::vector<ImVec2> before = vertices();
    h.AdvanceTime(0.3);
    h.RunFrame(draw);
    const std::vector<ImVec2> after = vertices();
    ASSERT_EQ(before.size(), after.size());
    EXPECT_FALSE(std::equal(before.begin(), before.end(), after.begin(),
                            [](ImVec2 a, ImVec2 b) { return a.x == b.x && a.y == b.y; }));

    state.importing = false;
    h.RunFrame(draw);
    EXPECT_FALSE(DrewText(*h.DrawData(), "Importing"));
    EXPECT_TRUE(DrewText(*h.DrawData(), "Click to select."));
}

// A refusal was shown only in the error popup; the status bar now tells it in the hint's
// place while the session keeps it there.
TEST_F(StatusBarFixture, AnErrorTakesTheHintsPlace) {
    state.tool_name = "Push/Pull";
    state.tool_hint = "Click a face.";
    state.key_hints.assign(std::begin(kKeys), std::end(kKeys));
    state.status_error = "Tool input failed: extrusion does not support nonmanifold face boundaries";
    h.RunFrame(draw);
    EXPECT_TRUE(DrewText(*h.DrawData(), "Tool input failed: extrusion does not support nonmanifold face boundaries"))
        << DrawnGlyphs(*h.DrawData());
    EXPECT_FALSE(DrewText(*h.DrawData(), "Click a face."));
    EXPECT_FALSE(DrewText(*h.DrawData(), "ESCcancel"));
    EXPECT_TRUE(DrewText(*h.DrawData(), "Push/Pull"));
    state.status_error.clear();
    h.RunFrame(draw);
    EXPECT_TRUE(DrewText(*h.DrawData(), "Click a face."));
}

TEST_F(StatusBarFixture, KeyHintMeasuresWhatItDraws) {
    const tools::KeyHint hints[] = {
        {"ESC", "", "", ""},
        {"CTRL", "SHIFT", "", ""},
        {"CTRL", "ALT", "MIDDLE MOUSE", ""},
    };
    for (const tools::KeyHint& hint : hints) {
        SCOPED_TRACE(std::string(hint.key1) + "+" + std::string(hint.key2) + "+" + std::string(hint.key3));
        float measured = 0;
        float right = 0;
        h.RunFrame([&] {
            ImGui::SetNextWindowPos(ImVec2(0, 0));
            ImGui::SetNextWindowSize(ImVec2(600, 100));
            ImGui::Begin("keys");
            ImDrawList& list = *ImGui::GetWindowDrawList();
            const int first = list.VtxBuffer.Size;
            DrawKeyHint(hint, ImVec2(100, 40));
            for (int i = first; i < list.VtxBuffer.Size; ++i) right = std::max(right, list.VtxBuffer[i].pos.x);
            measured = MeasureKeyHint(hint);
            ImGui::End();
        });
        // Without an action text the last cap's outline ends 6 units before the advance.
        EXPECT_NEAR(right, 100 + measured - 6, 1.5f);  // the outline's anti-aliased edge
    }
}

}  // namespace
}  // namespace gui::testing
