// Selections: the four update modes, refusals that leave the elements alone,
// pruning after erasure, context changes, the selected curve, and the
// conversion from the interface commands' numbering of modes.
#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "StateAccess.h"
#include "fixtures/ModelFixtures.h"
#include "model/Selection.h"

namespace {

using model::DrawingElement;
using model::InstancePath;
using model::Selection;
using model::SelectionMode;

std::vector<DrawingElement> Elements(std::initializer_list<model::Edge> edges) {
    return std::vector<DrawingElement>(edges.begin(), edges.end());
}

TEST(SelectionUpdate, ModeTable) {
    const fixtures::UnitSquare square = fixtures::MakeUnitSquare();
    const model::Edge a = square.edges[0], b = square.edges[1], c = square.edges[2];
    struct Row {
        SelectionMode mode;
        std::vector<DrawingElement> current;
        std::vector<DrawingElement> given;
        std::vector<DrawingElement> result;
    };
    const Row rows[] = {
        {SelectionMode::Replace, Elements({c}), Elements({a, b, a}), Elements({a, b})},
        {SelectionMode::Replace, Elements({c}), {}, {}},
        {SelectionMode::Add, Elements({b}), Elements({a, b}), Elements({b, a})},
        {SelectionMode::Remove, Elements({a, b, c}), Elements({b}), Elements({a, c})},
        {SelectionMode::Toggle, Elements({a, b}), Elements({b, c}), Elements({a, c})},
        {SelectionMode::Toggle, Elements({a}), Elements({b, b}), Elements({a, b})},
    };
    for (const Row& row : rows) {
        Selection selection(InstancePath::Root(square.model).value());
        ASSERT_TRUE(selection.Update(row.current, SelectionMode::Replace).has_value());
        ASSERT_TRUE(selection.Update(row.given, row.mode).has_value());
        EXPECT_EQ(selection.GetElements(), row.result) << static_cast<int>(row.mode);
    }
}

TEST(SelectionUpdate, AnElementOfAnotherContextIsRefusedInEveryModeWithNoChange) {
    const fixtures::GroupWithInstance nest = fixtures::MakeGroupWithInstance();
    const model::Model other = fixtures::MakeUnitSquare().model;
    const model::Group group = nest.group;
    for (const SelectionMode mode :
         {SelectionMode::Replace, SelectionMode::Add, SelectionMode::Remove, SelectionMode::Toggle}) {
        Selection selection(InstancePath::Root(nest.model).value());
        ASSERT_TRUE(selection.Add(group).has_value());
        const std::vector<DrawingElement> given{group, nest.part_face};
        const auto result = selection.Update(given, mode);
        ASSERT_FALSE(result.has_value());
        EXPECT_EQ(result.error(), (model::ModelError{0, "selected element does not belong to the active context",
                                                     {nest.part_face.GetId()}}));
        EXPECT_EQ(selection.GetElements(), std::vector<DrawingElement>{group});
    }
    Selection selection(InstancePath::Root(nest.model).value());
    const DrawingElement nothing;
    EXPECT_TRUE(selection.Update(std::vector<DrawingElement>{nothing}, SelectionMode::Add).error().ids.empty());
    EXPECT_EQ(selection.Update({}, static_cast<SelectionMode>(7)).error().message, "unknown selection mode");
}

TEST(SelectionEditing, AddToggleAndSelectOnly) {
    const fixtures::UnitSquare square = fixtures::MakeUnitSquare();
    Selection selection(InstancePath::Root(square.model).value());
    EXPECT_EQ(selection.Add(square.edges[0]), true);
    EXPECT_EQ(selection.Add(square.face), true);
    EXPECT_EQ(selection.Add(square.edges[0]), false);
    EXPECT_EQ(selection.GetElements().size(), 2u);
    EXPECT_EQ(selection.Toggle(square.edges[0]), false);
    EXPECT_EQ(selection.Toggle(square.edges[0]), true);
    EXPECT_EQ(selection.GetElements(), (std::vector<DrawingElement>{square.face, square.edges[0]}));
    ASSERT_TRUE(selection.SelectOnly(square.edges[2]).has_value());
    EXPECT_EQ(selection.GetElements(), std::vector<DrawingElement>{square.edges[2]});
    EXPECT_TRUE(selection.Remove(square.edges[2]));
    EXPECT_FALSE(selection.Remove(square.edges[2]));
    EXPECT_TRUE(selection.GetElements().empty());
}

TEST(SelectionContext, ErasingTheContextsContainerPrunesEverythingAndRefusesAdds) {
    const fixtures::GroupWithInstance nest = fixtures::MakeGroupWithInstance();
    const std::vector<DrawingElement> steps{nest.group, nest.instance};
    Selection selection(InstancePath::FromEntities(nest.model, steps).value());
    ASSERT_TRUE(selection.Add(nest.part_face).has_value());
    model_test::EraseSlot(nest.model, nest.group);
    selection.Prune();
    EXPECT_TRUE(selection.GetElements().empty());
    EXPECT_EQ(selection.Add(nest.part_face).error().message, "selected element does not belong to the active context");
}

TEST(SelectionContext, ConstructionAndSetContext) {
    const fixtures::GroupWithInstance nest = fixtures::MakeGroupWithInstance();
    const InstancePath root = InstancePath::Root(nest.model).value();
    const InstancePath in_group =
        InstancePath::FromEntities(nest.model, std::vector<DrawingElement>{nest.group}).value();

    EXPECT_EQ(Selection(root.AttachLeaf(nest.group).value()).GetContext(), root);
    EXPECT_EQ(Selection(in_group.AttachLeaf(nest.instance).value()).GetContext(), in_group);

    Selection selection(root);
    ASSERT_TRUE(selection.Add(nest.group).has_value());
    ASSERT_TRUE(selection.SetContext(InstancePath::Root(nest.model).value()).has_value());
    EXPECT_EQ(selection.GetElements().size(), 1u);
    EXPECT_EQ(selection.SetContext(root.AttachLeaf(nest.group).value()).error(),
              (model::ModelError{0, "selection context must be a valid leafless path"}));
    EXPECT_EQ(selection.SetContext(InstancePath()).error().message, "selection context must be a valid leafless path");
    EXPECT_EQ(selection.GetElements().size(), 1u);
    ASSERT_TRUE(selection.SetContext(in_group).has_value());
    EXPECT_TRUE(selection.GetElements().empty());
    EXPECT_EQ(selection.GetContext(), in_group);
}

TEST(SelectionCurve, OnlyExactlyTheEdgesOfOneCurveSelectIt) {
    const fixtures::Circle24 circle = fixtures::MakeCircle24();
    std::vector<DrawingElement> edges(circle.edges.begin(), circle.edges.end());
    std::shuffle(edges.begin(), edges.end(), std::mt19937(7));
    Selection selection(InstancePath::Root(circle.model).value());

    ASSERT_TRUE(selection.Update(edges, SelectionMode::Replace).has_value());
    ASSERT_TRUE(selection.GetSelectedCurve().has_value());
    EXPECT_EQ(*selection.GetSelectedCurve(), circle.curve);

    ASSERT_TRUE(selection.Add(circle.face).has_value());
    EXPECT_FALSE(selection.GetSelectedCurve().has_value());

    edges.pop_back();
    ASSERT_TRUE(selection.Update(edges, SelectionMode::Replace).has_value());
    EXPECT_FALSE(selection.GetSelectedCurve().has_value());

    const fixtures::UnitSquare square = fixtures::MakeUnitSquare();
    Selection plain(InstancePath::Root(square.model).value());
    ASSERT_TRUE(plain.Add(square.edges[0]).has_value());
    EXPECT_FALSE(plain.GetSelectedCurve().has_value());
    EXPECT_FALSE(Selection(InstancePath()).GetSelectedCurve().has_value());
}

// The interface commands number toggle 2 and remove 3; the model the other
// way round. A command's mode must reach the model through the conversion.
TEST(SelectionModes, CommandNumberingConvertsToTheModelsModes) {
    EXPECT_EQ(model::SelectionModeFromCommand(0), SelectionMode::Replace);
    EXPECT_EQ(model::SelectionModeFromCommand(1), SelectionMode::Add);
    EXPECT_EQ(model::SelectionModeFromCommand(2), SelectionMode::Toggle);
    EXPECT_EQ(model::SelectionModeFromCommand(3), SelectionMode::Remove);
    EXPECT_FALSE(model::SelectionModeFromCommand(4).has_value());
    EXPECT_EQ(static_cast<std::uint32_t>(SelectionMode::Remove), 2u);
    EXPECT_EQ(static_cast<std::uint32_t>(SelectionMode::Toggle), 3u);

    // Command mode 2 on a selected element deselects it and selects the other.
    const fixtures::UnitSquare square = fixtures::MakeUnitSquare();
    Selection selection(InstancePath::Root(square.model).value());
    ASSERT_TRUE(selection.Add(square.edges[0]).has_value());
    const std::vector<DrawingElement> given{square.edges[0], square.edges[1]};
    ASSERT_TRUE(selection.Update(given, *model::SelectionModeFromCommand(2)).has_value());
    EXPECT_EQ(selection.GetElements(), std::vector<DrawingElement>{square.edges[1]});
}

}  // namespace
