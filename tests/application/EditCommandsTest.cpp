/*
 * Checks the edit commands two ways: plain tests call the check functions on models built in
 * memory, and fixture tests draw squares in a session and send it commands. A command's outcome is
 * read back from three shared places: the model's entities, the session's selection and the name
 * of the latest undo step. Refusals are compared whole, code and message together, so changing a
 * message's wording breaks a test. Tests that edit the model end by expecting an empty validation
 * error, which catches an edit that gives the right answer but leaves the model inconsistent.
 */
#include "application/EditCommands.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "fixtures/ModelFixtures.h"
#include "application/SessionTestSupport.h"

namespace {

using document::DocumentError;
using sessiontest::DrawSquare;
using sessiontest::SessionFixture;

// Dereferences the result unchecked, so the model passed in must be able to give a root path.
model::InstancePath RootOf(const model::Model& model) { return *model::InstancePath::Root(model); }

// Adds an empty component definition named `name` through the builder's model.
model::Model ModelWithDefinitions(const std::vector<std::string>& names) {
    model::ModelBuilder builder;
    // Names go in as given and in the given order, repeats included; the random rounds below do
    // draw the same name more than once.
    for (const std::string& name : names) builder.AddComponentDefinition(name);
    return fixtures::Finish(builder);
}

TEST(EditCommandChecks, NextComponentNameTakesTheFirstFreeNumber) {
    // 1 and 3 are taken, so the gap at 2 is filled rather than continuing at 4.
    EXPECT_EQ(application::NextComponentName(ModelWithDefinitions({"Component#1", "Component#3"})), "Component#2");
    // Case matters here: a lower-case "component#1" leaves "Component#1" free.
    EXPECT_EQ(application::NextComponentName(ModelWithDefinitions({"component#1"})), "Component#1");
}

// The name found by trying Component#1, #2, ... against every definition name.
std::string NameBySearch(const model::Model& model) {
    // The loop has no upper bound, but it ends: a model with k definitions can block at most k
    // numbers, so one of the first k + 1 is free.
    for (std::uint64_t n = 1;; ++n) {
        std::string name = "Component#" + std::to_string(n);
        if (!application::IsDefinitionNameTaken(model, name)) return name;
    }
}

// Names only the exact "Component#N" form takes a number from; the one pass
// over the names must answer as the search does, whatever else is in them.
TEST(EditCommandChecks, NextComponentNameAnswersAsASearchOfEveryName) {
    // The cases aim at what a number parser could get wrong: names out of order, leading zeros,
    // signs, spaces, no digits, trailing letters. 18446744073709551615 is the largest 64-bit
    // unsigned value and the name ending in 616 is one past it, so a parser that wrapped around
    // would read that one as 0.
    const std::vector<std::vector<std::string>> cases = {
        {},
        {"Component#2", "Component#1"},
        {"Component#01", "Component#+1", "Component# 1", "Component#1 ", "Component#", "Component#0"},
        {"Component#1", "Component#18446744073709551616", "Component#18446744073709551615", "Component#2x"},
        {"Component#1", "Component#2", "Component#3"},
    };
    for (const auto& names : cases) {
        const model::Model model = ModelWithDefinitions(names);
        EXPECT_EQ(application::NextComponentName(model), NameBySearch(model)) << testing::PrintToString(names);
    }
    // A fixed seed repeats the same rounds on each run with one standard library; the
    // distributions may map the same engine output differently in another.
    std::mt19937 random(11);
    for (int round = 0; round < 50; ++round) {
        std::vector<std::string> names;
        const int count = std::uniform_int_distribution<int>(0, 12)(random);
        for (int i = 0; i < count; ++i) {
            const int n = std::uniform_int_distribution<int>(0, 14)(random);
            // 0, 5 and 10 get a leading zero, giving "Component#00", "Component#05" and
            // "Component#010". Plain "Component#5" is therefore absent from each round, and the
            // search stops at 5 at the latest.
            names.push_back(n % 5 == 0 ? "Component#0" + std::to_string(n) : "Component#" + std::to_string(n));
        }
        const model::Model model = ModelWithDefinitions(names);
        EXPECT_EQ(application::NextComponentName(model), NameBySearch(model)) << testing::PrintToString(names);
    }
}

TEST(EditCommandChecks, ComponentNames) {
    auto square = fixtures::MakeUnitSquare();
    // A copy of the model object still reaches the same model: "Wall" is created through an
    // operation on this copy, and the check on square.model below must find the name taken.
    model::Model named = square.model;
    const model::InstancePath root = RootOf(square.model);
    model::Selection selected(root);
    ASSERT_TRUE(selected.Add(square.face).has_value());
    {
        // The inner scope ends the operation's life before the name checks run.
        auto operation = named.BeginOperation("Component");
        // The component is made from one edge, leaving the selected face out of it.
        ASSERT_TRUE(root.GetEntities().CreateComponent(*operation, std::vector<model::DrawingElement>{square.edges[0]}, "Wall").has_value());
        ASSERT_TRUE(operation->Commit().has_value());
    }
    model::Selection empty(root);
    struct Case {
        const char* name;
        const model::Selection* selection;
        std::expected<std::string, DocumentError> expected;
    };
    // Spaces, tabs, carriage returns and line feeds are trimmed from the ends. A vertical tab is
    // not, so "\v Door" comes back whole, with the space behind the \v kept too. The last case has
    // a usable name, so its error can come from the empty selection alone.
    const Case cases[] = {
        {"  Door\t", &selected, "Door"},
        {"\v Door", &selected, "\v Door"},
        {" \t\r\n", &selected, std::unexpected(DocumentError{5, "Enter a component name"})},
        {"Wall", &selected, std::unexpected(DocumentError{5, "A component with that name already exists"})},
        {"Door", &empty, std::unexpected(DocumentError{5, "Select geometry to make a component"})},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(application::CheckComponentName(square.model, root, *c.selection, c.name), c.expected);
    }
    EXPECT_EQ(fixtures::ValidationError(square.model), "");
}

TEST_F(SessionFixture, UnhideLastShowsTheLatestHideStillApplied) {
    // The squares start at x = 0 and x = 3 with side 1, so they share no edge and each keeps its
    // own face. Element 0 of a drawn square is its face and the edges follow.
    auto first = DrawSquare(session, 0, 0, 1);
    auto second = DrawSquare(session, 3, 0, 1);
    model::Model& model = session.GetModel();
    const model::InstancePath root = session.GetEditingPath();
    std::vector<application::HideRecord> records;
    model::Selection selection(root);

    // Hide A's face, then both squares' faces, then undo the second hide.
    ASSERT_TRUE(application::SetVisibility(model, records, {{first[0]}, true, root.GetEntities()}).has_value());
    // The first face is already hidden, so this call changes the second face alone and its record
    // must not claim the first. Otherwise unhiding the last hide would also bring back a face
    // hidden by the earlier one.
    ASSERT_TRUE(application::SetVisibility(model, records, {{first[0], second[0]}, true, root.GetEntities()}).has_value());
    ASSERT_EQ(records.size(), 2u);
    EXPECT_EQ(records[1].elements.size(), 1u);  // only the face that changed
    auto last = application::CollectUnhideTargets(model, root, selection, records, application::UnhideMode::kLast);
    EXPECT_EQ(last, std::vector<model::DrawingElement>{second[0]});

    // False means undo. The records are not passed in, so the second one stays in the list
    // although its hide no longer applies; the next collection has to skip it and fall back to the
    // first record.
    ASSERT_TRUE(application::UndoRedo(model, false).has_value());
    last = application::CollectUnhideTargets(model, root, selection, records, application::UnhideMode::kLast);
    EXPECT_EQ(last, std::vector<model::DrawingElement>{first[0]});
    // Feeds the collected targets straight back with the flag at false, which is how an unhide is
    // made from a collection.
    ASSERT_TRUE(application::SetVisibility(model, records, {last, false, root.GetEntities()}).has_value());
    EXPECT_FALSE(first[0].IsHidden());
    // Both records are now spent, one by the undo and one by the unhide, so there is nothing left
    // to collect.
    EXPECT_TRUE(application::CollectUnhideTargets(model, root, selection, records, application::UnhideMode::kLast).empty());
    EXPECT_EQ(model.GetUndoName(), "Unhide");
    EXPECT_EQ(fixtures::ValidationError(model), "");
}

TEST(EditCommands, UndoRedoMessages) {
    // A freshly finished model has no step in either direction, so building it must not itself
    // count as something to undo.
    model::Model model = ModelWithDefinitions({});
    EXPECT_EQ(application::UndoRedo(model, false),
              std::unexpected(DocumentError{5, "There is no model operation to undo"}));
    EXPECT_EQ(application::UndoRedo(model, true), std::unexpected(DocumentError{5, "There is no model operation to redo"}));
    model::UnitSettings bad;
    // The check has to refuse this unit value before any settings reach the model.
    bad.length_unit = 9;
    EXPECT_EQ(application::CheckUnitsChange(model, bad), std::unexpected(DocumentError{5, "Invalid unit settings"}));
}

TEST_F(SessionFixture, ExplodeSelectsTheRestThenTheFormerContents) {
    auto grouped = DrawSquare(session, 0, 0, 1);
    auto loose = DrawSquare(session, 3, 0, 1);
    sessiontest::Select(session, grouped);
    ASSERT_TRUE(session.ApplyCommand(UiCommand{MakeGroupCommand{}}).has_value());
    // Make Group leaves the new group as the sole selected element, which is how the test gets
    // hold of it.
    const model::DrawingElement group = session.GetSelection().GetElements().front();
    // The group is put first on purpose: the result must list the loose edges ahead of the
    // exploded contents, so the order cannot come from simply replacing the group in its place.
    sessiontest::Select(session, {group, loose[1], loose[2]});
    // Held as a separate copy, because ExplodeSelection gets the selection itself as well and
    // changes it.
    const auto elements = session.GetSelection().GetElements();
    ASSERT_TRUE(application::ExplodeSelection(session.GetModel(), session.GetEditingPath(), session.GetSelection(),
                                              elements)
                    .has_value());
    const auto& selected = session.GetSelection().GetElements();
    ASSERT_EQ(selected.size(), 7u);  // two edges, then the group's face and four edges
    EXPECT_EQ(selected[0], loose[1]);
    EXPECT_EQ(selected[1], loose[2]);
    EXPECT_EQ(session.GetModel().GetEntities().GetGroups().size(), 0u);
    // One face came out of the group and one belongs to the loose square.
    EXPECT_EQ(session.GetModel().GetEntities().GetFaces().size(), 2u);
    EXPECT_EQ(session.GetModel().GetUndoName(), "Explode");
    EXPECT_EQ(fixtures::ValidationError(session.GetModel()), "");
}

TEST_F(SessionFixture, MakeGroupAndCutAreOneNamedStepEach) {
    auto drawn = DrawSquare(session, 0, 0, 1);
    sessiontest::Select(session, drawn);
    ASSERT_TRUE(session.ApplyCommand(UiCommand{MakeGroupCommand{}}).has_value());
    ASSERT_EQ(session.GetSelection().GetElements().size(), 1u);
    EXPECT_EQ(session.GetSelection().GetElements().front().GetKind(), model::EntityKind::Group);
    EXPECT_EQ(session.GetModel().GetUndoName(), "Make Group");
    EXPECT_TRUE(session.LastInputReport().committed);

    // Nothing is selected again in between: the cut works on the group that the previous command
    // left selected.
    ASSERT_TRUE(session.ApplyCommand(UiCommand{CutCommand{}}).has_value());
    EXPECT_TRUE(session.GetSelection().GetElements().empty());
    EXPECT_EQ(session.GetModel().GetUndoName(), "Cut");
    EXPECT_TRUE(session.GetClipboard().has_value());
    EXPECT_TRUE(session.LastInputReport().handled);
    EXPECT_EQ(session.GetModel().GetEntities().GetGroups().size(), 0u);

    // One undo must bring the group back as a group. If the cut took several steps, or had merged
    // with Make Group, the count here would differ.
    ASSERT_TRUE(session.ApplyCommand(UiCommand{UndoCommand{}}).has_value());
    EXPECT_EQ(session.GetModel().GetEntities().GetGroups().size(), 1u);
    EXPECT_TRUE(session.ApplyCommand(UiCommand{RedoCommand{}}).has_value());
    EXPECT_EQ(session.GetModel().GetEntities().GetGroups().size(), 0u);
    EXPECT_EQ(fixtures::ValidationError(session.GetModel()), "");
}

TEST_F(SessionFixture, CaptureSelection) {
    auto drawn = DrawSquare(session, 0, 0, 1);
    const model::InstancePath root = session.GetEditingPath();
    // Two layers of result: the outer one says the capture succeeded, the inner one is empty
    // because nothing was selected. An empty selection is thus no error.
    auto none = application::CaptureSelection(root, model::Selection(root));
    ASSERT_TRUE(none.has_value());
    EXPECT_FALSE(none->has_value());

    sessiontest::Select(session, drawn);
    ASSERT_TRUE(session.ApplyCommand(UiCommand{MakeGroupCommand{}}).has_value());
    const model::DrawingElement group = session.GetSelection().GetElements().front();
    // Builds the path into the group without opening it, so the session's selection still belongs
    // to the root.
    auto inside = root.Append(group);
    ASSERT_TRUE(inside.has_value());
    // The root's selection judged against the group's context.
    EXPECT_EQ(application::CaptureSelection(*inside, session.GetSelection()),
              std::unexpected(DocumentError{5, "Selection is outside the active context"}));
}

TEST_F(SessionFixture, PasteInPlaceKeepsTheWorldPosition) {
    const model::DrawingElement group = sessiontest::GroupedSquare(session, 0, 0, 1);
    // Move the group by (5, 0, 0) so the contexts' coordinates differ.
    ASSERT_TRUE(session.RunTask([&](document::DocumentTask& task) -> std::expected<void, DocumentError> {
                           auto operation = task.model->BeginOperation("Move");
                           const model::DrawingElement moved[] = {group};
                           // EXPECT is used inside the lambda because a failing ASSERT does a
                           // plain return, which does not compile in a function that returns a
                           // value.
                           EXPECT_TRUE(task.path->GetEntities()
                                           .TransformEntities(*operation, moved,
                                                              cgmath::Affine3<double>::Translation({5, 0, 0}))
                                           .has_value());
                           EXPECT_TRUE(operation->Commit().has_value());
                           return {};
                       })
                    .has_value());
    sessiontest::Open(session, group);
    // The face is chosen and copied while the group is open, so its own coordinates run from x = 0
    // to 1 although it stands at 5 to 6 in the world.
    sessiontest::Select(session, {session.GetEditingPath().GetEntities().GetFaces().front()});
    ASSERT_TRUE(session.ApplyCommand(UiCommand{CopyCommand{}}).has_value());
    // Leaving the group makes the root the place to paste into, whose coordinates differ from the
    // group's by the move.
    session.LeaveContext();
    ASSERT_TRUE(session.GetEditingPath().IsRoot());

    ASSERT_TRUE(session.ApplyCommand(UiCommand{PasteInPlaceCommand{}}).has_value());
    EXPECT_EQ(session.GetModel().GetUndoName(), "Paste in Place");
    // The original face lives in the group's definition, so the one face among the root's entities
    // is the pasted one.
    const auto faces = session.GetModel().GetEntities().GetFaces();
    ASSERT_EQ(faces.size(), 1u);
    EXPECT_TRUE(session.GetSelection().Contains(faces.front()));
    const auto bounds = faces.front().GetBounds();
    ASSERT_TRUE(bounds.has_value());
    // Local 0 to 1 plus the move of 5 gives 5 to 6. Pasting the group's coordinates unchanged
    // would give 0 to 1.
    EXPECT_DOUBLE_EQ(bounds->min.x, 5.0);
    EXPECT_DOUBLE_EQ(bounds->max.x, 6.0);
    EXPECT_EQ(fixtures::ValidationError(session.GetModel()), "");
}

TEST_F(SessionFixture, Rename) {
    const model::DrawingElement group = sessiontest::GroupedSquare(session, 0, 0, 1);
    model::Model& model = session.GetModel();
    // The check has three outcomes: false and true are both successes, for no rename and a rename
    // to make, and an error is kept for a target that cannot be renamed.
    EXPECT_EQ(application::CheckRename(model, RenameCommand{group, ""}), false);
    EXPECT_EQ(application::CheckRename(model, RenameCommand{group, "Table"}), true);
    ASSERT_TRUE(application::RenameComponent(model, RenameCommand{group, "Table"}).has_value());
    EXPECT_EQ(model.GetUndoName(), "Rename group");
    EXPECT_EQ(group.AsGroup()->GetName(), "Table");
    // An edge inside the group is a live element, but of a kind that cannot take a name.
    EXPECT_EQ(application::CheckRename(model, RenameCommand{group.AsGroup()->GetDefinition().GetEntities().GetEdges().front(), "x"}),
              std::unexpected(DocumentError{5, "Invalid rename target"}));
    // A default-made element refers to nothing. RenameComponent refuses it by itself, so callers
    // get the same error even without calling CheckRename first.
    EXPECT_EQ(application::RenameComponent(model, RenameCommand{model::DrawingElement{}, "x"}),
              std::unexpected(DocumentError{5, "Invalid rename target"}));
    EXPECT_EQ(fixtures::ValidationError(model), "");
}

}  // namespace
