// Change sets: what commits, undo and redo report, how they accumulate into the
// model's pending set, and per-context lookup.
#include <map>
#include <vector>

#include <gtest/gtest.h>

#include "EditSteps.h"
#include "fixtures/ModelFixtures.h"
#include "model/Model.h"
#include "model/ModelChangeSet.h"

namespace {

using Point = cgmath::Point3<double>;
using model::ChangeFlags;
using model::ModelChangeSet;

// Returns the context indexes in the order the set iterates them, without sorting or removing
// duplicates. Comparing the result with a literal list therefore checks order and uniqueness as
// well as membership.
std::vector<std::uint64_t> Indexes(const ModelChangeSet& changes) {
    std::vector<std::uint64_t> out;
    for (const model::Entities& context : changes) out.push_back(context.GetIndex());
    return out;
}

// Commits one change with `flags` recorded in each of `contexts`.
ModelChangeSet CommitFlags(model::Model& model, const std::map<std::uint64_t, std::uint8_t>& contexts) {
    // The value() call throws if the model refuses the operation, so the caller must not hold
    // another operation open on the same model.
    model::ModelOperation operation = model.BeginOperation("Edit").value();
    // The token ties each record to the open operation. No entity is edited here, so the resulting
    // change set holds just the flags passed in, and an empty map produces a commit with no
    // recorded change.
    for (const auto& [context, flags] : contexts) model.GetState()->RecordChange(operation.GetToken(), context, flags);
    return operation.Commit().value();
}

TEST(ModelChangeSetPending, TwoCommitsMergeIntoOneSpanningSet) {
    auto nested = fixtures::MakeGroupWithInstance();
    // Context 0 appears in the first commit alone, context 1 in the second alone, and context 2 in
    // both with different flags. The merged set must therefore unite the contexts and also combine
    // the bits of the shared one.
    const ModelChangeSet first = CommitFlags(nested.model, {{0, ChangeFlags::Appearance}, {2, ChangeFlags::Geometry}});
    const ModelChangeSet second =
        CommitFlags(nested.model, {{1, ChangeFlags::Visibility}, {2, ChangeFlags::Appearance}});
    EXPECT_EQ(Indexes(first), (std::vector<std::uint64_t>{0, 2}));

    auto pending = nested.model.TakeChanges();
    ASSERT_TRUE(pending.has_value());
    // The merged set spans from the state before the first commit to the state after the second,
    // so a reader that takes it once misses neither step.
    EXPECT_EQ(pending->GetBaseRevision(), first.GetBaseRevision());
    EXPECT_EQ(pending->GetRevision(), second.GetRevision());
    EXPECT_EQ(pending->GetChangeFlags(), ChangeFlags::Appearance | ChangeFlags::Geometry | ChangeFlags::Visibility);
    EXPECT_EQ(Indexes(*pending), (std::vector<std::uint64_t>{0, 1, 2}));
    // Context 0 keeps its own Appearance bit and does not pick up the Geometry or Visibility bits
    // recorded for the other contexts.
    EXPECT_EQ(pending->GetContextFlags(nested.model.GetEntities()), ChangeFlags::Appearance);
    EXPECT_EQ(pending->GetContextFlags(nested.part_definition.GetEntities()),
              ChangeFlags::Geometry | ChangeFlags::Appearance);
    EXPECT_FALSE(pending->RequiresFullRebuild());
    EXPECT_TRUE(pending->BelongsTo(nested.model));

    // Taking the set also empties it, so a second call without a new change in between returns
    // nothing.
    EXPECT_FALSE(nested.model.TakeChanges().has_value()) << "taken once";
}

TEST(ModelChangeSetPending, UndoAfterCommitMergesAndEmptyCommitsAreLeftOut) {
    auto square = fixtures::MakeUnitSquare();
    {
        model::ModelOperation operation = square.model.BeginOperation("Move").value();
        edit_steps::MoveVertex(square.model, operation, square.vertices[0], {1, 2, 0});
        ASSERT_TRUE(operation.Commit().has_value());
    }
    auto undone = square.model.Undo();
    ASSERT_TRUE(undone.has_value());
    EXPECT_EQ(undone->GetChangeFlags(), ChangeFlags::Geometry | ChangeFlags::Bounds);
    EXPECT_EQ(Indexes(*undone), (std::vector<std::uint64_t>{0}));
    // An empty commit after the undo must neither advance the revision nor extend the pending set.
    CommitFlags(square.model, {});

    auto pending = square.model.TakeChanges();
    ASSERT_TRUE(pending.has_value());
    // The move goes from revision 0 to 1 and the undo from 1 to 2. The empty commit adds no step,
    // so the span is 0 to 2.
    EXPECT_EQ(pending->GetBaseRevision(), 0u);
    EXPECT_EQ(pending->GetRevision(), 2u);
    EXPECT_EQ(Indexes(*pending), (std::vector<std::uint64_t>{0}));

    // The redo still works after the empty commit. It also starts a new pending set at revision 2,
    // because the earlier span has already been taken.
    ASSERT_TRUE(square.model.Redo().has_value());
    auto redone = square.model.TakeChanges();
    ASSERT_TRUE(redone.has_value());
    EXPECT_EQ(redone->GetBaseRevision(), 2u);
    EXPECT_EQ(redone->GetRevision(), 3u);
}

TEST(ModelChangeSetContextFlags, ContextsOfAnotherModelReadZero) {
    auto first = fixtures::MakeUnitSquare();
    auto second = fixtures::MakeUnitSquare();
    // Both models have a context with index 0, so a lookup by index alone would wrongly find these
    // flags for the second model too.
    const ModelChangeSet changes = CommitFlags(first.model, {{0, ChangeFlags::Geometry}});
    EXPECT_EQ(changes.GetContextFlags(first.model.GetEntities()), ChangeFlags::Geometry);
    EXPECT_EQ(changes.GetContextFlags(second.model.GetEntities()), 0) << "same index, other model";
    EXPECT_EQ(changes.GetContextFlags(model::Entities(first.model.GetState(), 1)), 0) << "untouched context";
    EXPECT_EQ(changes.GetContextFlags(model::Entities()), 0);
    EXPECT_FALSE(changes.BelongsTo(second.model));
}

TEST(ModelChangeSetConstruction, ContextsWithoutAnEntryTakeTheOverallFlags) {
    auto square = fixtures::MakeUnitSquare();
    // Context 0 is listed as touched but has no entry in the flag map, so its lookup falls back to
    // the overall Visibility. Context 1 has an entry, and that entry replaces the overall flags
    // instead of adding to them.
    const ModelChangeSet changes(square.model.GetState(), 3, 4, true, ChangeFlags::Visibility, {0, 1},
                                 {{1, ChangeFlags::Geometry}});
    EXPECT_TRUE(changes.RequiresFullRebuild());
    EXPECT_EQ(changes.GetContextFlags(model::Entities(square.model.GetState(), 0)), ChangeFlags::Visibility);
    EXPECT_EQ(changes.GetContextFlags(model::Entities(square.model.GetState(), 1)), ChangeFlags::Geometry);
}

TEST(ModelChangeSetMerge, UnitesContextsByIndexAndKeepsTheBaseRevision) {
    auto square = fixtures::MakeUnitSquare();
    const auto state = square.model.GetState();
    // Context 4 is in both sets, so its bits combine: 0x01 | 0x04 = 0x05. The lists {1, 4} and {0,
    // 4, 7} unite to {0, 1, 4, 7}, with 4 appearing once and the order still ascending.
    ModelChangeSet earlier(state, 1, 2, false, ChangeFlags::Geometry, {1, 4}, {{1, 0x01}, {4, 0x01}});
    const ModelChangeSet later(state, 2, 5, true, ChangeFlags::Appearance, {0, 4, 7}, {{0, 0x04}, {4, 0x04}, {7, 0x04}});
    earlier.Merge(later);
    EXPECT_EQ(earlier.GetBaseRevision(), 1u);
    EXPECT_EQ(earlier.GetRevision(), 5u);
    // The rebuild request comes from the later set alone; merging must not lose it because the
    // earlier set had none.
    EXPECT_TRUE(earlier.RequiresFullRebuild());
    EXPECT_EQ(earlier.GetChangeFlags(), 0x05);
    EXPECT_EQ(Indexes(earlier), (std::vector<std::uint64_t>{0, 1, 4, 7}));
    EXPECT_EQ(earlier.GetContextFlags(model::Entities(state, 4)), 0x05);
    EXPECT_EQ(earlier.GetContextFlags(model::Entities(state, 0)), 0x04);
}

}  // namespace
