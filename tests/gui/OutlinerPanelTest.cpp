// The Outliner drawn headless over a small tree: placeholder, gestures and their
// commands, the eye of hidden rows, and rows opened once for a nested selection.
#include "gui/OutlinerPanel.h"

#include <gtest/gtest.h>

#include <variant>
#include <vector>

#include "DrawnText.h"
#include "GuiTestHarness.h"
#include "fixtures/ModelFixtures.h"
#include "model/Component.h"
#include "model/ModelBuilder.h"
#include "window/Event.h"

namespace gui::testing {
namespace {

// Rows at the root: Kitchen, Group (the shed), Attic (hidden, holding Beam), Component.
// Kitchen holds Chair and Seat, each showing Leg.
using Tree = fixtures::ContainerTree;
constexpr auto MakeTree = fixtures::MakeContainerTree;

model::InstancePath PathOf(const model::Model& model, std::vector<model::DrawingElement> containers) {
    model::InstancePath path = *model::InstancePath::Root(model);
    for (const auto& container : containers) path = *path.Append(container);
    return path;
}

InterfaceState StateFor(const model::Model& model, const model::InstancePath& context,
                        const std::vector<model::DrawingElement>& selected) {
    InterfaceState state;
    state.model_root_path = *model::InstancePath::Root(model);
    model::Selection selection(context);
    for (const auto& element : selected) EXPECT_TRUE(selection.Add(element).has_value());
    state.selection = selection;
    state.outliner_editable = true;
    state.model_serial = model.GetSerial();
    return state;
}

struct OutlinerFixture : ::testing::Test {
    void Draw() {
        InPanelWindow(OutlinerWindowLabel(), ImVec2(320, 400), [&] { panel.DrawContents(state, commands); });
    }
    GuiTestHarness::DrawFn draw = [this] { Draw(); };
    std::vector<ItemRecord> Rows() const { return h.Items("row"); }
    ImVec2 RowCenter(std::size_t index) const {
        const auto rows = Rows();
        EXPECT_LT(index, rows.size());
        return index < rows.size() ? rows[index].rect.GetCenter() : ImVec2();
    }
    ImVec2 RowArrow(std::size_t index) const {
        const ImRect rect = Rows().at(index).rect;
        return ImVec2(rect.Min.x + 4, rect.GetCenter().y);
    }

    Tree tree = MakeTree();
    InterfaceState state = StateFor(tree.model, PathOf(tree.model, {}), {});
    OutlinerPanel panel;
    std::vector<UiCommand> commands;
    GuiTestHarness h;
};

TEST_F(OutlinerFixture, PlaceholderWithoutContainersOrDocument) {
    model::ModelBuilder empty_builder;
    model::Model empty = fixtures::Finish(empty_builder);
    model::ModelBuilder loose_builder;
    fixtures::AddSquare(loose_builder, loose_builder.GetEntities(), {0, 0, 0});
    model::Model loose = fixtures::Finish(loose_builder);
    struct Case {
        const char* name;
        InterfaceState state;
    };
    const Case cases[] = {
        {"empty model", StateFor(empty, *model::InstancePath::Root(empty), {})},
        {"loose geometry only", StateFor(loose, *model::InstancePath::Root(loose), {})},
        {"no document", InterfaceState{}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        state = c.state;
        h.RunFrames(2, draw);
        EXPECT_TRUE(DrewText(*h.DrawData(), "Organize your model"));
        EXPECT_TRUE(DrewText(*h.DrawData(), "Groups and components appear here."));
        EXPECT_TRUE(Rows().empty());
        h.Click(ImVec2(100, 300), draw);
        EXPECT_TRUE(commands.empty());
    }
    state = StateFor(tree.model, PathOf(tree.model, {}), {});
    h.RunFrames(2, draw);
    EXPECT_FALSE(DrewText(*h.DrawData(), "Organize your model"));
    EXPECT_TRUE(DrewText(*h.DrawData(), "Kitchen"));
    EXPECT_TRUE(DrewText(*h.DrawData(), "Group"));  // the unnamed shed
    EXPECT_EQ(Rows().size(), 4u);
}

TEST_F(OutlinerFixture, ClicksBecomeSelectOrEditCommands) {
    const model::InstancePath shed = PathOf(tree.model, {tree.shed});
    const UiCommand select0 = SelectPathCommand{shed, application::SelectPathMode::kReplace};
    const UiCommand select1 = SelectPathCommand{shed, application::SelectPathMode::kAdd};
    const UiCommand select2 = SelectPathCommand{shed, application::SelectPathMode::kToggle};
    const UiCommand select3 = SelectPathCommand{shed, application::SelectPathMode::kRemove};
    const UiCommand edit = EditPathCommand{shed};
    struct Case {
        const char* name;
        std::uint32_t modifiers;
        bool double_click;
        std::vector<UiCommand> expected;
    };
    const Case cases[] = {
        {"click", 0, false, {select0}},
        {"Ctrl", window::kModControl, false, {select1}},
        {"Super", window::kModSuper, false, {select1}},
        {"Shift", window::kModShift, false, {select2}},
        {"Ctrl+Shift", window::kModControl | window::kModShift, false, {select3}},
        {"Alt is ignored", window::kModAlt, false, {select0}},
        {"double click opens after selecting", 0, true, {select0, edit}},
        {"Shift double click toggles twice, no open", window::kModShift, true, {select2, select2}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        GuiTestHarness harness;
        OutlinerPanel fresh;
        auto draw_fresh = [&] {
            InPanelWindow(OutlinerWindowLabel(), ImVec2(320, 400), [&] { fresh.DrawContents(state, commands); });
        };
        harness.RunFrames(2, draw_fresh);
        commands.clear();
        const ImVec2 row = harness.Items("row").at(1).rect.GetCenter();
        harness.SetModifiers(c.modifiers);
        if (c.double_click) {
            harness.DoubleClick(row, draw_fresh, c.modifiers);
        } else {
            harness.Click(row, draw_fresh, 0, c.modifiers);
        }
        harness.SetModifiers(0);
        harness.RunFrame(draw_fresh);
        ASSERT_EQ(commands.size(), c.expected.size());
        for (std::size_t i = 0; i < commands.size(); ++i) {
            ASSERT_EQ(commands[i].index(), c.expected[i].index());
            if (const auto* select = std::get_if<SelectPathCommand>(&commands[i])) {
                EXPECT_EQ(select->path, shed);
                EXPECT_EQ(select->mode, std::get<SelectPathCommand>(c.expected[i]).mode);
            } else {
                EXPECT_EQ(std::get<EditPathCommand>(commands[i]).path, shed);
            }
        }
    }
}

TEST_F(OutlinerFixture, EmptySpaceDeselectsAndLoadingEmitsNothing) {
    h.RunFrames(2, draw);
    h.Click(ImVec2(150, 350), draw);
    ASSERT_EQ(commands.size(), 1u);
    EXPECT_TRUE(std::holds_alternative<DeselectAllCommand>(commands[0]));

    // A Shift click on empty space keeps the selection.
    commands.clear();
    h.SetModifiers(window::kModShift);
    h.Click(ImVec2(150, 350), draw, 0, window::kModShift);
    h.SetModifiers(0);
    EXPECT_TRUE(commands.empty());

    for (bool loading : {true, false}) {
        SCOPED_TRACE(loading ? "loading" : "not editable");
        state.loading = loading;
        state.outliner_editable = loading;  // loading: editable in itself, yet nothing goes
        commands.clear();
        h.RunFrame(draw);
        h.Click(RowCenter(0), draw);
        h.DoubleClick(RowCenter(1), draw);
        h.Click(h.Items("visibility").at(0).rect.GetCenter(), draw);
        h.Click(ImVec2(150, 350), draw);
        EXPECT_TRUE(commands.empty());
        EXPECT_EQ(Rows().size(), 4u);  // still drawn, dimmed
    }
}

TEST_F(OutlinerFixture, EnterOrSpaceSelectsTheFocusedRowAndKeepsItOpenOrClosed) {
    // With keyboard navigation on, ImGui itself would open or close a row on Space.
    struct Case {
        const char* name;
        bool navigation;
        int key;
    };
    for (const Case& c : {Case{"Enter", false, window::key::kEnter}, Case{"Space", false, window::key::kSpace},
                          Case{"Space with keyboard navigation", true, window::key::kSpace}}) {
        SCOPED_TRACE(c.name);
        if (c.navigation) h.Io().ConfigFlags |= ImGuiConfigFlags_NavEnableKeyboard;
        tree = MakeTree();  // another model: every row starts closed
        state = StateFor(tree.model, PathOf(tree.model, {}), {});
        h.RunFrames(2, draw);
        h.Click(RowCenter(0), draw);  // focuses and selects Kitchen
        if (c.navigation) {
            // Back to the keyboard: down to the next row and up again.
            h.TapKey(window::key::kDown);
            h.RunFrames(2, draw);
            h.TapKey(window::key::kUp);
            h.RunFrames(2, draw);
        }
        commands.clear();
        h.TapKey(c.key);
        h.RunFrames(2, draw);
        ASSERT_EQ(commands.size(), 1u);
        const auto& select = std::get<SelectPathCommand>(commands[0]);
        EXPECT_EQ(select.path, PathOf(tree.model, {tree.kitchen}));
        EXPECT_EQ(select.mode, application::SelectPathMode::kReplace);
        EXPECT_EQ(Rows().size(), 4u);  // Kitchen stays closed

        // Opened by its arrow, Enter keeps it open.
        h.Click(RowArrow(0), draw);
        h.RunFrame(draw);
        ASSERT_EQ(Rows().size(), 6u);
        commands.clear();
        h.TapKey(c.key);
        h.RunFrames(2, draw);
        EXPECT_EQ(commands.size(), 1u);
        EXPECT_EQ(Rows().size(), 6u);
    }
}

TEST_F(OutlinerFixture, HiddenRowsShowTheSlashedEyeAndTheirTooltips) {
    // Attic selected at the root: its row opens once, showing Beam.
    state = StateFor(tree.model, PathOf(tree.model, {}), {tree.attic});
    h.RunFrames(2, draw);
    const auto eyes = h.Items("visibility");
    ASSERT_EQ(eyes.size(), 5u);  // Kitchen, Group, Attic, Beam, Component
    const float f = ImGui::GetFontSize();
    const float padding = ImGui::GetStyle().FramePadding.x;
    auto slash_end = [&](const ItemRecord& eye) {
        return ImVec2(eye.rect.Min.x + padding + 0.1f * f, eye.rect.Min.y + 0.9f * f);
    };
    EXPECT_FALSE(DrawsVertexNear(*h.DrawData(), slash_end(eyes[1]), 2.0f));  // the shed is shown
    EXPECT_TRUE(DrawsVertexNear(*h.DrawData(), slash_end(eyes[2]), 2.0f));   // Attic is hidden
    EXPECT_TRUE(DrawsVertexNear(*h.DrawData(), slash_end(eyes[3]), 2.0f));   // Beam by its ancestor

    struct Case {
        std::size_t eye;
        const char* tooltip;
    };
    for (const Case& c : {Case{1, "Hide object"}, Case{2, "Show object"},
                          Case{3, "Hidden by ancestor; click to hide this object too"}}) {
        SCOPED_TRACE(c.tooltip);
        h.MovePointer(eyes[c.eye].rect.GetCenter());
        h.RunFrames(2, draw);
        EXPECT_TRUE(DrewText(*h.DrawData(), c.tooltip));
    }

    commands.clear();
    h.Click(eyes[3].rect.GetCenter(), draw);
    h.Click(eyes[2].rect.GetCenter(), draw);
    ASSERT_EQ(commands.size(), 2u);
    const auto& beam = std::get<SetHiddenCommand>(commands[0]);
    EXPECT_EQ(beam.path, PathOf(tree.model, {tree.attic, tree.beam}));
    EXPECT_TRUE(beam.hidden);
    const auto& attic = std::get<SetHiddenCommand>(commands[1]);
    EXPECT_EQ(attic.path, PathOf(tree.model, {tree.attic}));
    EXPECT_FALSE(attic.hidden);
}

TEST_F(OutlinerFixture, NestedSelectionOpensItsAncestorsOnce) {
    // Editing inside Chair with Leg selected: Kitchen and Chair open, Leg shows.
    state = StateFor(tree.model, PathOf(tree.model, {tree.kitchen, tree.chair}), {tree.leg});
    h.RunFrames(2, draw);
    EXPECT_TRUE(DrewText(*h.DrawData(), "Model / Kitchen / Chair"));
    EXPECT_TRUE(DrewText(*h.DrawData(), "Chair [editing]"));
    EXPECT_FALSE(DrewText(*h.DrawData(), "Leg [editing]"));
    ASSERT_EQ(Rows().size(), 7u);  // Kitchen, Chair, Leg, Seat, Group, Attic, Component

    // Closing Kitchen sticks while the selection stays the same.
    h.Click(RowArrow(0), draw);
    h.RunFrames(3, draw);
    EXPECT_EQ(Rows().size(), 4u);

    // A new selection reveals again; another model starts closed.
    state = StateFor(tree.model, PathOf(tree.model, {tree.kitchen}), {tree.chair});
    h.RunFrames(2, draw);
    EXPECT_EQ(Rows().size(), 7u);  // Chair opens too: it holds Leg
    Tree other = MakeTree();
    state = StateFor(other.model, PathOf(other.model, {}), {});
    h.RunFrames(2, draw);
    EXPECT_EQ(Rows().size(), 4u);
    EXPECT_EQ(fixtures::ValidationError(tree.model), "");
}

// Five thousand groups at the root: only the rows in view are drawn. Drawing every eye
// once overflowed the window's draw list (16-bit indices) and stopped the program.
TEST(OutlinerScrolling, OnlyRowsInViewAreDrawn) {
    model::ModelBuilder builder;
    const auto definition = builder.AddComponentDefinition("Box");
    fixtures::AddSquare(builder, definition.GetEntities(), {0, 0, 0});
    for (int i = 0; i < 5000; ++i) {
        builder.AddGroup(builder.GetEntities(), "", definition, cgmath::Affine3<double>::Identity());
    }
    model::Model model = fixtures::Finish(builder);
    InterfaceState state = StateFor(model, *model::InstancePath::Root(model), {});
    OutlinerPanel panel;
    std::vector<UiCommand> commands;
    GuiTestHarness h;
    auto draw = [&] {
        InPanelWindow(OutlinerWindowLabel(), ImVec2(320, 400), [&] { panel.DrawContents(state, commands); });
    };
    h.RunFrames(2, draw);
    EXPECT_LT(h.Items("row").size(), 40u);
    EXPECT_LT(h.DrawData()->TotalVtxCount, 20000);
}

// Forty groups at the root in a short window; the last one selected from the viewport.
// The rows out of view are not drawn, yet every row keeps its place: the revealed row
// scrolls into view exactly where a fully drawn list would put it.
TEST(OutlinerScrolling, RevealScrollsToTheRowAndSkippedRowsKeepTheirPlaces) {
    model::ModelBuilder builder;
    const auto definition = builder.AddComponentDefinition("Box");
    fixtures::AddSquare(builder, definition.GetEntities(), {0, 0, 0});
    std::vector<model::Group> groups;
    for (int i = 0; i < 40; ++i) {
        groups.push_back(builder.AddGroup(builder.GetEntities(), "Box " + std::to_string(i), definition,
                                          cgmath::Affine3<double>::Identity()));
    }
    model::Model model = fixtures::Finish(builder);
    const model::InstancePath root = *model::InstancePath::Root(model);
    InterfaceState state = StateFor(model, root, {});
    OutlinerPanel panel;
    std::vector<UiCommand> commands;
    GuiTestHarness h;
    auto draw = [&] {
        InPanelWindow(OutlinerWindowLabel(), ImVec2(320, 240), [&] { panel.DrawContents(state, commands); });
    };
    h.RunFrames(2, draw);
    const auto first_rows = h.Items("row");
    ASSERT_GE(first_rows.size(), 2u);
    ASSERT_LT(first_rows.size(), 20u);  // the rest is out of view
    const float top = first_rows[0].rect.Min.y;
    const float advance = first_rows[1].rect.Min.y - top;

    state = StateFor(model, root, {groups.back()});
    h.RunFrames(3, draw);
    const auto rows = h.Items("row");
    ASSERT_FALSE(rows.empty());
    const ImGuiWindow* hierarchy = h.FindWindow(rows.back().window);
    ASSERT_NE(hierarchy, nullptr);
    EXPECT_GT(hierarchy->Scroll.y, 0.0f);
    EXPECT_TRUE(rows.back().visible);
    EXPECT_FLOAT_EQ(rows.back().rect.Min.y, top + 39 * advance - hierarchy->Scroll.y);
    for (std::size_t i = 1; i < rows.size(); ++i) EXPECT_FLOAT_EQ(rows[i].rect.Min.y - rows[i - 1].rect.Min.y, advance);
    // The selected row carries the bar.
    EXPECT_TRUE(h.DrawsColor(IM_COL32(108, 182, 238, 255), rows.back().rect));
}

}  // namespace
}  // namespace gui::testing
