// The facade's unit-settings edit and the definition rename: operation checks,
// what they record, and how undo and redo replay them.
#include <string>

#include <gtest/gtest.h>

#include "EditSteps.h"
#include "fixtures/ModelFixtures.h"
#include "model/Model.h"

namespace {

using model::ChangeFlags;
using model::ModelError;
using model::UnitSettings;

TEST(ModelSetUnitSettings, RecordsOnlyARealChange) {
    struct Case {
        const char* label;
        UnitSettings settings;
        bool has_changes;
    };
    // The changed rows each depart from {4, 3, 1} in a single field, so a comparison that skipped
    // the unit, the decimals or the suffix would fail on its own row.
    const Case cases[] = {
        {"the current settings", UnitSettings{}, false},
        {"other decimals", UnitSettings{4, 5, 1}, true},
        {"suffix hidden", UnitSettings{4, 3, 0}, true},
        {"another unit", UnitSettings{1, 3, 1}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        // Each row gets a new model, so CanUndo at the end reflects this row's commit and nothing
        // left by an earlier one.
        auto square = fixtures::MakeUnitSquare();
        model::ModelOperation operation = square.model.BeginOperation("Change model units").value();
        // Setting the values that are already in place succeeds; it is a call that records
        // nothing, not an error.
        ASSERT_TRUE(square.model.SetUnitSettings(operation, c.settings).has_value());
        EXPECT_EQ(operation.HasChanges(), c.has_changes);
        EXPECT_EQ(square.model.GetUnitSettings(), c.settings);
        auto changes = operation.Commit();
        ASSERT_TRUE(changes.has_value());
        // The Properties bit is set on the change set as a whole while the list of touched
        // contexts stays empty. Code that looks at touched contexts alone would miss a units
        // change, so it has to read the overall flags too.
        EXPECT_EQ(changes->GetChangeFlags(), c.has_changes ? ChangeFlags::Properties : 0);
        EXPECT_TRUE(changes->GetTouchedContexts().empty()) << "no drawing context is touched";
        EXPECT_EQ(square.model.CanUndo(), c.has_changes);
    }
}

TEST(ModelSetUnitSettings, UndoAndRedoReplayTheSettings) {
    auto square = fixtures::MakeUnitSquare();
    const UnitSettings feet{1, 2, 0};
    {
        model::ModelOperation operation = square.model.BeginOperation("Change model units").value();
        // Two edits in one operation share one undo step. Undo must return to the settings from
        // before the first edit, not to the intermediate {2, 0, 1}, and redo must go straight to
        // the last ones.
        ASSERT_TRUE(square.model.SetUnitSettings(operation, {2, 0, 1}).has_value());
        ASSERT_TRUE(square.model.SetUnitSettings(operation, feet).has_value());
        ASSERT_TRUE(operation.Commit().has_value());
    }
    ASSERT_TRUE(square.model.Undo().has_value());
    EXPECT_EQ(square.model.GetUnitSettings(), UnitSettings{});
    ASSERT_TRUE(square.model.Redo().has_value());
    EXPECT_EQ(square.model.GetUnitSettings(), feet) << "the last settings of the operation";
}

TEST(ModelSetUnitSettings, ARevertedScopePutsTheSettingsBack) {
    auto square = fixtures::MakeUnitSquare();
    model::ModelOperation operation = square.model.BeginOperation("Edit").value();
    {
        // The scope ends at the closing brace without being kept, which rolls back what was
        // written inside it.
        edit_steps::MutationWriter scope(*square.model.GetState());
        ASSERT_TRUE(square.model.SetUnitSettings(operation, {0, 1, 1}).has_value());
    }
    // The operation is still open here, so it is the end of the scope that put the settings back,
    // not an abort of the operation.
    EXPECT_EQ(square.model.GetUnitSettings(), UnitSettings{});
}

TEST(ModelSetUnitSettings, RefusesForeignInactiveOperationsAndInvalidSettings) {
    auto square = fixtures::MakeUnitSquare();
    auto other = fixtures::MakeUnitSquare();
    // This operation stays active on its own model, so its refusal shows that ownership is checked
    // and not just whether the operation is open.
    model::ModelOperation foreign = other.model.BeginOperation("Other").value();
    model::ModelOperation committed = square.model.BeginOperation("Done").value();
    // The commit has to come before the next operation begins, because a model allows one open
    // operation at a time.
    ASSERT_TRUE(committed.Commit().has_value());

    struct Case {
        const char* label;
        const model::ModelOperation* operation;
        UnitSettings settings;
        std::string message;
    };
    // An active operation of the right model leaves the settings as the sole reason for refusal in
    // the last two rows.
    model::ModelOperation own = square.model.BeginOperation("Own").value();
    // Unit 6 is paired with 3 decimals, and 7 decimals with unit 4, values accepted in other
    // tests. Each invalid row therefore fails on one field.
    const Case cases[] = {
        {"another model's active operation", &foreign, {4, 2, 1}, "invalid model operation"},
        {"a committed operation", &committed, {4, 2, 1}, "invalid model operation"},
        {"unit 6", &own, {6, 3, 1}, "invalid unit settings"},
        {"decimals 7", &own, {4, 7, 1}, "invalid unit settings"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        auto refused = square.model.SetUnitSettings(*c.operation, c.settings);
        ASSERT_FALSE(refused.has_value());
        EXPECT_EQ(refused.error().code, ModelError::kOperationState);
        EXPECT_EQ(refused.error().message, c.message);
        EXPECT_EQ(square.model.GetUnitSettings(), UnitSettings{});
    }
    // A refusal must come before anything is recorded; otherwise the operation would later commit
    // an undo step for an edit that did not happen.
    EXPECT_FALSE(own.HasChanges());
    EXPECT_FALSE(foreign.HasChanges());
}

TEST(ComponentDefinitionRename, RecordsPropertiesForTheDefinitionsOwnContext) {
    auto nested = fixtures::MakeGroupWithInstance();
    model::ModelOperation operation = nested.model.BeginOperation("Rename component").value();
    // The definition handle reads its name from the model, so the same handle shows the new name
    // at once and follows undo and redo below.
    ASSERT_TRUE(nested.part_definition.Rename(operation, "Bracket").has_value());
    EXPECT_EQ(nested.part_definition.GetName(), "Bracket");
    auto changes = operation.Commit();
    ASSERT_TRUE(changes.has_value());
    EXPECT_EQ(changes->GetChangeFlags(), ChangeFlags::Properties);
    ASSERT_EQ(changes->GetTouchedContexts().size(), 1u);
    // The touched context is the one the definition owns, not the context in which its instance is
    // placed.
    EXPECT_EQ(changes->GetTouchedContexts()[0].GetIndex(), nested.part_definition.GetEntities().GetIndex());

    ASSERT_TRUE(nested.model.Undo().has_value());
    EXPECT_EQ(nested.part_definition.GetName(), "Part");
    ASSERT_TRUE(nested.model.Redo().has_value());
    EXPECT_EQ(nested.part_definition.GetName(), "Bracket");
}

TEST(ComponentDefinitionRename, TheSameNameAddsNoChange) {
    auto nested = fixtures::MakeGroupWithInstance();
    model::ModelOperation operation = nested.model.BeginOperation("Rename component").value();
    // Renaming to the present name is accepted but records nothing, like setting unchanged units.
    ASSERT_TRUE(nested.part_definition.Rename(operation, "Part").has_value());
    EXPECT_FALSE(operation.HasChanges());
    auto changes = operation.Commit();
    ASSERT_TRUE(changes.has_value());
    // Equal base and result revisions mark a commit that made no step, which is why no undo entry
    // exists afterwards.
    EXPECT_EQ(changes->GetBaseRevision(), changes->GetRevision());
    EXPECT_FALSE(nested.model.CanUndo());
}

TEST(ComponentDefinitionRename, RefusalsLeaveTheName) {
    auto nested = fixtures::MakeGroupWithInstance();
    auto other = fixtures::MakeGroupWithInstance();
    // The operations on this model are begun one after another, each ended before the next starts,
    // and the one that must stay open comes last. The foreign one may overlap because it belongs
    // to another model.
    model::ModelOperation committed = nested.model.BeginOperation("Done").value();
    ASSERT_TRUE(committed.Commit().has_value());
    model::ModelOperation aborted = nested.model.BeginOperation("Dropped").value();
    aborted.Abort();
    model::ModelOperation foreign = other.model.BeginOperation("Other").value();
    model::ModelOperation own = nested.model.BeginOperation("Own").value();
    // Building a handle from a group's id succeeds, since the constructor does not reject the
    // wrong kind here. Rename has to check the slot's kind itself.
    const model::ComponentDefinition not_a_definition(nested.model.GetState(), nested.group.GetId());

    struct Case {
        const char* label;
        model::ModelOperation* operation;
        model::ComponentDefinition target;
        int code;
        std::string message;
    };
    // The first three rows pair a valid definition with an unusable operation, and the last two
    // pair a usable operation with an invalid target, so each row can fail for one reason. The two
    // groups are told apart by their error codes, 4 and 0.
    const Case cases[] = {
        {"committed operation", &committed, nested.part_definition, 4, "invalid rename operation"},
        {"aborted operation", &aborted, nested.part_definition, 4, "invalid rename operation"},
        {"another model's operation", &foreign, nested.part_definition, 4, "invalid rename operation"},
        {"a group's slot", &own, not_a_definition, 0, "invalid component"},
        {"the invalid id", &own, model::ComponentDefinition(nested.model.GetState(), model::EntityId{}), 0,
         "invalid component"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        auto refused = c.target.Rename(*c.operation, "Renamed");
        ASSERT_FALSE(refused.has_value());
        EXPECT_EQ(refused.error().code, c.code);
        EXPECT_EQ(refused.error().message, c.message);
        // The error carries no entity ids, even when the target is what was wrong.
        EXPECT_TRUE(refused.error().ids.empty());
    }
    // One check at the end is enough, because a rename that slipped through in any row would leave
    // the name changed.
    EXPECT_EQ(nested.part_definition.GetName(), "Part");
    EXPECT_FALSE(own.HasChanges());
}

}  // namespace
