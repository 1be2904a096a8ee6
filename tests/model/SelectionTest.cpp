// Selections: the four update modes, refusals that leave the elements alone,
// pruning after erasure, context changes, the selected curve, and the
// conversion from the interface commands' numbering of modes. Seeded random
// sequences check that the selection's id index and its memory of the last
// prune give what a whole search and a prune before every Add give.
#include <algorithm>
#include <cstdint>
#include <expected>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "StateAccess.h"
#include "fixtures/ModelFixtures.h"
#include "model/ModelOperation.h"
#include "model/Selection.h"

namespace {

using model::DrawingElement;
using model::InstancePath;
using model::Selection;
using model::SelectionMode;

// The order given is kept, which matters because the tests compare selections as ordered lists.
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
    // Results are in order. Replacing with a, b, a keeps the first of each. Adding a, b to b gives
    // b, a: what was selected stays in front. In the last row b is given twice and still ends up
    // selected, so a repeated element counts once; toggling one by one would add it and take it
    // away again.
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
        // The starting elements are set through Replace, so each row also relies on that mode
        // taking a list as given.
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
        // The valid element comes first on purpose. An update that worked through the list before
        // checking all of it would already have removed or toggled the group when it met the
        // foreign face; the selection must still hold exactly the group afterwards.
        const std::vector<DrawingElement> given{group, nest.part_face};
        const auto result = selection.Update(given, mode);
        ASSERT_FALSE(result.has_value());
        // The error names just the offending element, not the valid one given with it.
        EXPECT_EQ(result.error(), (model::ModelError{0, "selected element does not belong to the active context",
                                                     {nest.part_face.GetId()}}));
        EXPECT_EQ(selection.GetElements(), std::vector<DrawingElement>{group});
    }
    Selection selection(InstancePath::Root(nest.model).value());
    const DrawingElement nothing;
    // An empty element has no id to report, so the refusal carries an empty list instead of an
    // invalid id.
    EXPECT_TRUE(selection.Update(std::vector<DrawingElement>{nothing}, SelectionMode::Add).error().ids.empty());
    // With no elements given, nothing but the mode can be at fault, so the message proves that the
    // mode itself is checked.
    EXPECT_EQ(selection.Update({}, static_cast<SelectionMode>(7)).error().message, "unknown selection mode");
}

TEST(SelectionEditing, AddToggleAndSelectOnly) {
    const fixtures::UnitSquare square = fixtures::MakeUnitSquare();
    Selection selection(InstancePath::Root(square.model).value());
    // Comparing the result with a bool also demands success, since an expected holding an error
    // equals neither true nor false. True means newly added; the false two lines below means
    // already selected, not refused.
    EXPECT_EQ(selection.Add(square.edges[0]), true);
    EXPECT_EQ(selection.Add(square.face), true);
    EXPECT_EQ(selection.Add(square.edges[0]), false);
    EXPECT_EQ(selection.GetElements().size(), 2u);
    // Toggle returns whether the element is selected afterwards. Taking the edge out and in again
    // moves it behind the face, which the ordered comparison below shows.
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
    // The call names the outer group on the path, not the selected face. The face has to go
    // because its context can no longer be reached.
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

    // The constructor accepts a path with a leaf and keeps just the part that leads to the leaf: a
    // group at the root gives the root, an instance inside the group gives the group.
    EXPECT_EQ(Selection(root.AttachLeaf(nest.group).value()).GetContext(), root);
    EXPECT_EQ(Selection(in_group.AttachLeaf(nest.instance).value()).GetContext(), in_group);

    Selection selection(root);
    ASSERT_TRUE(selection.Add(nest.group).has_value());
    // A path built anew but equal to the present context counts as no change, so the selected
    // group stays.
    ASSERT_TRUE(selection.SetContext(InstancePath::Root(nest.model).value()).has_value());
    EXPECT_EQ(selection.GetElements().size(), 1u);
    // Unlike the constructor, SetContext refuses a path with a leaf, and the empty path as well.
    // The size checked after both refusals shows that neither cleared the selection.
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
    // The order of selection must not matter, so the edges are given out of order; the fixed seed
    // keeps the order the same from run to run.
    std::shuffle(edges.begin(), edges.end(), std::mt19937(7));
    Selection selection(InstancePath::Root(circle.model).value());

    ASSERT_TRUE(selection.Update(edges, SelectionMode::Replace).has_value());
    ASSERT_TRUE(selection.GetSelectedCurve().has_value());
    EXPECT_EQ(*selection.GetSelectedCurve(), circle.curve);

    // All edges of the curve are still selected here, but one element more is enough for the
    // answer to be none.
    ASSERT_TRUE(selection.Add(circle.face).has_value());
    EXPECT_FALSE(selection.GetSelectedCurve().has_value());

    // One edge short of the curve must not select it either, although every selected edge belongs
    // to it.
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
    // The first number past the known commands gives no mode, so callers must test the result
    // before using it.
    EXPECT_FALSE(model::SelectionModeFromCommand(4).has_value());
    // Pins the model's own numbers. Casting command 2 straight to the enum would give Remove where
    // the command means Toggle.
    EXPECT_EQ(static_cast<std::uint32_t>(SelectionMode::Remove), 2u);
    EXPECT_EQ(static_cast<std::uint32_t>(SelectionMode::Toggle), 3u);

    // Command mode 2 on a selected element deselects it and selects the other.
    const fixtures::UnitSquare square = fixtures::MakeUnitSquare();
    Selection selection(InstancePath::Root(square.model).value());
    ASSERT_TRUE(selection.Add(square.edges[0]).has_value());
    const std::vector<DrawingElement> given{square.edges[0], square.edges[1]};
    // Shows the difference in effect: toggling the first two edges with the first selected leaves
    // the second, while a remove would leave nothing.
    ASSERT_TRUE(selection.Update(given, *model::SelectionModeFromCommand(2)).has_value());
    EXPECT_EQ(selection.GetElements(), std::vector<DrawingElement>{square.edges[1]});
}

// The selection as a whole search: a linear Contains, and a prune of every
// element before every Add.
struct SearchedSelection {
    InstancePath context;
    std::vector<DrawingElement> elements;

    // Asks the model anew on each call and remembers nothing, so erasures, undo and redo show at
    // once.
    bool Lies(const DrawingElement& element) const { return context.GetEntities().Contains(element); }
    bool Contains(const DrawingElement& element) const {
        return std::find(elements.begin(), elements.end(), element) != elements.end();
    }
    // Gives nullopt for a refusal, false for an element already selected and true for a new one.
    // Stale elements are dropped first, even when the new one is then refused.
    std::optional<bool> Add(const DrawingElement& element) {
        std::erase_if(elements, [&](const DrawingElement& e) { return !Lies(e); });
        if (!Lies(element)) return std::nullopt;
        if (Contains(element)) return false;
        elements.push_back(element);
        return true;
    }
    // Neither prunes nor looks at the context, so an element that was erased from the model but is
    // still listed can be removed and gives true.
    bool Remove(const DrawingElement& element) { return std::erase(elements, element) != 0; }
    // Removal comes first, so toggling a listed element that was erased meanwhile deselects it and
    // gives false; only an element not listed can be refused.
    std::optional<bool> Toggle(const DrawingElement& element) {
        if (Remove(element)) return false;
        return Add(element);
    }
    // Remove mode: the current elements in the context that are not given.
    bool RemoveAll(const std::vector<DrawingElement>& given) {
        // One given element outside the context refuses the whole call and leaves the list alone,
        // stale elements included. If all are inside, stale ones go too: from a and an erased b,
        // removing c leaves a.
        if (!std::all_of(given.begin(), given.end(), [&](const DrawingElement& e) { return Lies(e); })) return false;
        std::erase_if(elements, [&](const DrawingElement& e) {
            return !Lies(e) || std::find(given.begin(), given.end(), e) != given.end();
        });
        return true;
    }
};

// Folds every error into nullopt, the reference's sign for a refusal. The random test thus
// compares whether a call is refused, not its message.
std::optional<bool> Answer(const std::expected<bool, model::ModelError>& result) {
    if (!result) return std::nullopt;
    return *result;
}

// Root squares, and a group whose square no root selection may take; edits
// erase and copy root elements, inside open operations too, and undo, redo
// and abort them between selection calls.
TEST(SelectionRandom, IndexAndRememberedPruneAnswerAsAWholeSearch) {
    for (const std::uint32_t seed : {1u, 2u, 3u, 4u, 5u}) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        model::ModelBuilder builder;
        for (int i = 0; i < 6; ++i) fixtures::AddSquare(builder, builder.GetEntities(), {2.0 * i, 0, 0});
        const model::ComponentDefinition definition = builder.AddComponentDefinition("");
        const model::Face inner = fixtures::AddSquare(builder, definition.GetEntities(), {0, 5, 0});
        builder.AddGroup(builder.GetEntities(), "", definition, cgmath::Affine3<double>::Identity());
        model::Model model = fixtures::Finish(builder);
        const model::Entities root = model.GetEntities();

        std::vector<DrawingElement> pool = root.GetElements();
        // This face lies inside the group's definition and the next entry is empty. Neither
        // belongs to the root, so the random calls keep meeting elements that must be refused.
        pool.push_back(inner);
        pool.push_back(DrawingElement());
        Selection selection(InstancePath::Root(model).value());
        SearchedSelection searched{InstancePath::Root(model).value(), {}};
        // Declared after the model, so an operation still open when the steps end is destroyed
        // first.
        std::optional<model::ModelOperation> open;
        std::mt19937 random(seed);
        const auto pick = [&] { return pool[std::uniform_int_distribution<std::size_t>(0, pool.size() - 1)(random)]; };
        // Starts an operation at the first edit that needs one and hands out the same one until a
        // commit or reset, so several edits and selection calls can fall inside one open
        // operation.
        const auto operation = [&]() -> model::ModelOperation& {
            if (!open) open.emplace(std::move(*model.BeginOperation("Edit")));
            return *open;
        };
        for (int step = 0; step < 400; ++step) {
            SCOPED_TRACE("step " + std::to_string(step));
            const DrawingElement element = pick();
            // Twelve equally likely numbers, with Add on three of them, so the list tends to have
            // something in it. The default case stands for 11, redo.
            switch (std::uniform_int_distribution<int>(0, 11)(random)) {
                case 0:
                case 1:
                case 2: ASSERT_EQ(Answer(selection.Add(element)), searched.Add(element)); break;
                case 3: ASSERT_EQ(selection.Remove(element), searched.Remove(element)); break;
                case 4: ASSERT_EQ(Answer(selection.Toggle(element)), searched.Toggle(element)); break;
                case 5: {
                    const std::vector<DrawingElement> given{pick(), pick()};
                    ASSERT_EQ(selection.Update(given, SelectionMode::Remove).has_value(), searched.RemoveAll(given));
                    break;
                }
                case 6: {
                    // The result is dropped, since a refused erasure is fine here: both selections
                    // look at the same model, whatever came of it.
                    const DrawingElement erased[] = {element};
                    (void)root.EraseElements(operation(), erased);
                    break;
                }
                case 7: {
                    const DrawingElement copied[] = {element};
                    auto made = root.CopyEntities(operation(), copied, cgmath::Affine3<double>::Translation({0, 0, 1}));
                    // Copies can be picked by later steps. They stay in the pool after an abort or
                    // undo takes them out of the model, which supplies elements that were once
                    // valid, and a redo may bring them back.
                    if (made) pool.insert(pool.end(), made->begin(), made->end());
                    break;
                }
                case 8:
                    if (open) {
                        ASSERT_TRUE(open->Commit().has_value());
                        open.reset();
                    }
                    break;
                case 9: open.reset(); break;  // aborts
                case 10:
                    // Undo, like redo below, waits until no operation is open; otherwise the step
                    // changes nothing.
                    if (!open) (void)model.Undo();
                    break;
                default:
                    if (!open) (void)model.Redo();
                    break;
            }
            // The lists must agree in order and in stale elements too: after an erasure the
            // reference keeps the element until its next Add, its next accepted removal of a list
            // or its own removal, and the real selection must do the same.
            ASSERT_EQ(selection.GetElements(), searched.elements);
            // Asks about the entire pool, not just the element of this step, so an id index that
            // drifted from the list shows at the step that caused it.
            for (const DrawingElement& e : pool) ASSERT_EQ(selection.Contains(e), searched.Contains(e));
        }
    }
}

}  // namespace
