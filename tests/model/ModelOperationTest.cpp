// Model operations and the undo history: beginning, committing, amending,
// restoring the last step, aborting, undo and redo, and the change counter.
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <utility>

#include <gtest/gtest.h>

#include "EditSteps.h"
#include "fixtures/ModelFixtures.h"
#include "model/Model.h"
#include "model/ModelOperation.h"

namespace {

using Point = cgmath::Point3<double>;
using model::ModelError;

// Three different targets let a position check tell which edit is in effect. kOrigin is where the
// fixture places its first vertex, so it stands for the state before any edit.
constexpr Point kA{5, 0, 0};
constexpr Point kB{6, 0, 0};
constexpr Point kC{7, 0, 0};
constexpr Point kOrigin{0, 0, 0};

// For setup that has to succeed: value() throws if the model refuses, so tests of refusals call
// BeginOperation directly.
model::ModelOperation Begin(model::Model& model, std::string name = "Move") {
    return model.BeginOperation(std::move(name)).value();
}

// Moves `vertex` to `to` as one committed operation; returns the revision it produced.
std::uint64_t CommitMove(model::Model& model, const model::Vertex& vertex, Point to, std::string name = "Move") {
    // The helper opens and ends its own operation, so it cannot be called while the caller holds
    // one open on the same model.
    model::ModelOperation operation = Begin(model, std::move(name));
    edit_steps::MoveVertex(model, operation, vertex, to);
    return operation.Commit().value().GetRevision();
}

void ExpectError(const ModelError& error, int code, const std::string& message) {
    EXPECT_EQ(error.code, code);
    EXPECT_EQ(error.message, message);
}

// --- beginning --------------------------------------------------------------

TEST(ModelOperationBegin, RefusesNestingBeforeCheckingTheName) {
    struct Case {
        const char* label;
        bool operation_open;
        std::string name;
        std::string message;
    };
    // The second row breaks both rules at once. Its expected message is the one about nesting,
    // which fixes the order of the two checks.
    const Case cases[] = {
        {"nested", true, "Second", "model operations cannot be nested"},
        {"nested with an empty name", true, "", "model operations cannot be nested"},
        {"empty name", false, "", "model operation name cannot be empty"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        auto square = fixtures::MakeUnitSquare();
        std::optional<model::ModelOperation> open;
        // The optional keeps the first operation alive until the end of the row. As a temporary it
        // would be destroyed at once, which aborts it, and the second call would then be allowed.
        if (c.operation_open) open.emplace(Begin(square.model, "First"));
        auto refused = square.model.BeginOperation(c.name);
        ASSERT_FALSE(refused.has_value());
        ExpectError(refused.error(), ModelError::kOperationState, c.message);
        // The refused call must not end or replace the operation that is already open.
        if (open) {
            EXPECT_TRUE(open->IsActive());
        }
    }
}

TEST(ModelOperationBegin, TokensAreNeverReused) {
    auto square = fixtures::MakeUnitSquare();
    std::uint64_t first = 0;
    {
        // This operation is not committed, so leaving the block aborts it. Its token must stay
        // used up all the same, so that a stale token cannot match a later operation.
        model::ModelOperation operation = Begin(square.model);
        first = operation.GetToken();
    }
    model::ModelOperation second = Begin(square.model);
    // Zero is what an ended operation reports as its token, so a live one must differ from it.
    EXPECT_NE(first, 0u);
    EXPECT_GT(second.GetToken(), first);
}

// --- undo and redo refusals -------------------------------------------------

TEST(ModelHistoryStep, RefusesUndoAndRedoItCannotDo) {
    enum class Step { Undo, Redo };
    struct Case {
        const char* label;
        int commits;
        bool undo_first;
        bool operation_open;
        Step step;
        int code;
        std::string message;
    };
    // The two rows with an open operation also prepare a step that would otherwise succeed: a
    // commit to undo, or an undone commit to redo. Their error, code 4, must therefore come from
    // the open operation and not from an empty history, which gives code 5.
    const Case cases[] = {
        {"undo during an operation", 1, false, true, Step::Undo, 4, "cannot undo during a model operation"},
        {"redo during an operation", 1, true, true, Step::Redo, 4, "cannot redo during a model operation"},
        {"undo with no history", 0, false, false, Step::Undo, 5, "there is no model operation to undo"},
        {"redo with nothing undone", 1, false, false, Step::Redo, 5, "there is no model operation to redo"},
        {"redo with no history", 0, false, false, Step::Redo, 5, "there is no model operation to redo"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        auto square = fixtures::MakeUnitSquare();
        for (int i = 0; i < c.commits; ++i) CommitMove(square.model, square.vertices[0], kA);
        // The undo has to happen before the operation opens, since an open operation would make it
        // fail.
        if (c.undo_first) {
            ASSERT_TRUE(square.model.Undo().has_value());
        }
        std::optional<model::ModelOperation> open;
        if (c.operation_open) open.emplace(Begin(square.model));
        // The revision is read after all the setup steps, so the check below covers the refused
        // call alone.
        const std::uint64_t revision = square.model.GetRevision();

        auto result = c.step == Step::Undo ? square.model.Undo() : square.model.Redo();
        ASSERT_FALSE(result.has_value());
        ExpectError(result.error(), c.code, c.message);
        EXPECT_EQ(square.model.GetRevision(), revision);
    }
}

// --- commit -----------------------------------------------------------------

TEST(ModelOperationCommit, WithoutRecordedChangeLeavesHistoryRevisionAndPendingSet) {
    auto square = fixtures::MakeUnitSquare();
    // A commit and an undo leave one redoable entry and revision 2. This gives the empty commit
    // something it could wrongly discard.
    CommitMove(square.model, square.vertices[0], kA);
    ASSERT_TRUE(square.model.Undo().has_value());
    const std::uint64_t revision = square.model.GetRevision();

    model::ModelOperation operation = Begin(square.model, "Nothing");
    // Committing nothing succeeds and reports an empty set whose base and result are both revision
    // 2. It still ends the operation.
    auto changes = operation.Commit();
    ASSERT_TRUE(changes.has_value());
    EXPECT_EQ(changes->GetBaseRevision(), revision);
    EXPECT_EQ(changes->GetRevision(), revision);
    EXPECT_EQ(changes->GetChangeFlags(), 0);
    EXPECT_TRUE(changes->GetTouchedContexts().empty());
    EXPECT_FALSE(operation.IsActive());

    EXPECT_EQ(square.model.GetRevision(), revision);
    EXPECT_TRUE(square.model.CanRedo()) << "the undone entry stays redoable";
    EXPECT_EQ(square.model.GetRedoName(), "Move");
    // The pending set holds the commit from 0 to 1 and the undo from 1 to 2, and the empty commit
    // leaves it at that.
    auto pending = square.model.TakeChanges();
    ASSERT_TRUE(pending.has_value());
    EXPECT_EQ(pending->GetBaseRevision(), 0u) << "pending set spans the commit and the undo only";
    EXPECT_EQ(pending->GetRevision(), revision);
}

TEST(ModelOperationCommit, AfterUndoDropsTheUndoneEntries) {
    auto square = fixtures::MakeUnitSquare();
    CommitMove(square.model, square.vertices[0], kA, "First");
    CommitMove(square.model, square.vertices[0], kB, "Second");
    // The position goes from the origin to kA and kB, then back to kA. The next commit is made
    // with Second undone but still redoable.
    ASSERT_TRUE(square.model.Undo().has_value());
    ASSERT_TRUE(square.model.CanRedo());

    // A new commit replaces the undone tail of the history. Keeping Second would let redo apply an
    // edit that was made on a different state.
    CommitMove(square.model, square.vertices[0], kC, "Third");
    EXPECT_FALSE(square.model.CanRedo());
    EXPECT_EQ(square.model.GetUndoName(), "Third");
    // Undoing Third gives kA, the position it started from, and not the kB of the dropped entry.
    ASSERT_TRUE(square.model.Undo().has_value());
    EXPECT_EQ(square.vertices[0].GetPosition(), kA);
    EXPECT_EQ(square.model.GetUndoName(), "First");
}

TEST(ModelOperationCommit, UndoThenRedoRestoresTheMarkerWhileTheRevisionGrowsByTwo) {
    auto square = fixtures::MakeUnitSquare();
    // The revision counts every step while the marker names the place in the history. Over commit,
    // undo and redo the revision runs 1, 2, 3 and the marker 1, 0, 1.
    const std::uint64_t committed = CommitMove(square.model, square.vertices[0], kA);
    EXPECT_EQ(committed, 1u);
    EXPECT_EQ(square.model.GetHistoryMarker(), committed);

    auto undone = square.model.Undo();
    ASSERT_TRUE(undone.has_value());
    EXPECT_EQ(undone->GetBaseRevision(), committed);
    EXPECT_EQ(undone->GetRevision(), committed + 1);
    // Marker 0 stands for the state before the first entry. Comparing markers can thus show that
    // the content is back where it was, which the growing revision cannot.
    EXPECT_EQ(square.model.GetHistoryMarker(), 0u);
    EXPECT_EQ(square.vertices[0].GetPosition(), kOrigin);

    ASSERT_TRUE(square.model.Redo().has_value());
    EXPECT_EQ(square.model.GetHistoryMarker(), committed);
    EXPECT_EQ(square.model.GetRevision(), committed + 2);
    EXPECT_EQ(square.vertices[0].GetPosition(), kA);
}

TEST(ModelOperationCommit, EndsTheOperation) {
    auto square = fixtures::MakeUnitSquare();
    model::ModelOperation operation = Begin(square.model);
    edit_steps::MoveVertex(square.model, operation, square.vertices[0], kA);
    EXPECT_TRUE(operation.HasChanges());
    ASSERT_TRUE(operation.Commit().has_value());

    // After the commit the object still exists but no longer refers to an open operation: it is
    // inactive, reports no changes and has token 0.
    EXPECT_FALSE(operation.IsActive());
    EXPECT_FALSE(operation.HasChanges());
    EXPECT_EQ(operation.GetToken(), 0u);
    // A second commit is an error and not a silent success, and it must not add another revision.
    auto again = operation.Commit();
    ASSERT_FALSE(again.has_value());
    ExpectError(again.error(), ModelError::kOperationState, "model operation is no longer active");
    EXPECT_EQ(square.model.GetRevision(), 1u);
}

TEST(ModelHistoryNames, FollowThePositionAndAreHiddenDuringAnOperation) {
    auto square = fixtures::MakeUnitSquare();
    // With an empty history the name is an empty optional, not an empty string.
    EXPECT_EQ(square.model.GetUndoName(), std::nullopt);
    CommitMove(square.model, square.vertices[0], kA, "First");
    CommitMove(square.model, square.vertices[0], kB, "Second");
    ASSERT_TRUE(square.model.Undo().has_value());
    EXPECT_EQ(square.model.GetUndoName(), "First");
    EXPECT_EQ(square.model.GetRedoName(), "Second");
    {
        // Both directions have an entry at this point, yet an open operation hides them. Callers
        // that use these queries to enable undo and redo get the same answer that Undo and Redo
        // would give.
        model::ModelOperation operation = Begin(square.model);
        EXPECT_FALSE(square.model.CanUndo());
        EXPECT_FALSE(square.model.CanRedo());
        EXPECT_EQ(square.model.GetUndoName(), std::nullopt);
        EXPECT_EQ(square.model.GetRedoName(), std::nullopt);
    }
    // The operation ended with its block without committing, so the position in the history is the
    // same as before and both directions are available again.
    EXPECT_TRUE(square.model.CanUndo());
    EXPECT_TRUE(square.model.CanRedo());
}

// --- amend and restore ------------------------------------------------------

TEST(ModelOperationAmend, FoldsTheEditIntoTheLastEntry) {
    auto square = fixtures::MakeUnitSquare();
    const std::uint64_t first = CommitMove(square.model, square.vertices[0], kA);

    // An amending operation begins like any other, and its name is required. The name is not used
    // when it is folded in: the entry is still called Move afterwards.
    model::ModelOperation amend = Begin(square.model, "Again");
    edit_steps::MoveVertex(square.model, amend, square.vertices[0], kB);
    // The argument names the revision the caller believes is the last step. The amend goes ahead
    // because nothing has changed the history since that commit.
    auto changes = amend.CommitAmend(first);
    ASSERT_TRUE(changes.has_value());
    EXPECT_EQ(changes->GetBaseRevision(), first);
    EXPECT_EQ(changes->GetRevision(), first + 1);
    // The single entry now answers for revision 1, the original commit, and for revision 2, the
    // amended one. A caller that remembered the older number can still ask whether its edit is in
    // effect.
    EXPECT_TRUE(square.model.HistoryContains(first));
    EXPECT_TRUE(square.model.HistoryContains(first + 1));
    EXPECT_EQ(square.model.GetHistoryMarker(), first + 1);
    EXPECT_EQ(square.model.GetUndoName(), "Move") << "the entry keeps its name";

    // The older revision no longer names the model's last step.
    model::ModelOperation late = Begin(square.model, "Late");
    edit_steps::MoveVertex(square.model, late, square.vertices[0], kC);
    // The last step is now revision 2, so amending with 1 is refused although HistoryContains
    // still accepts 1. Being contained in the history is not enough to be amended.
    auto refused = late.CommitAmend(first);
    ASSERT_FALSE(refused.has_value());
    ExpectError(refused.error(), ModelError::kOperationState, "cannot amend an intervening history change");
    EXPECT_TRUE(late.IsActive()) << "a refused amend leaves the operation open";
    // The operation has to be ended before the undo below, which is refused while one is open.
    late.Abort();

    // One undo step takes back both edits.
    ASSERT_TRUE(square.model.Undo().has_value());
    // The entry keeps the state from before the first edit. Had the amend overwritten it, the undo
    // would stop at kA.
    EXPECT_EQ(square.vertices[0].GetPosition(), kOrigin);
    EXPECT_FALSE(square.model.CanUndo());
    EXPECT_FALSE(square.model.HistoryContains(first));
    // Redo goes directly to kB, the final state of the entry, without passing through kA.
    ASSERT_TRUE(square.model.Redo().has_value());
    EXPECT_EQ(square.vertices[0].GetPosition(), kB);
}

TEST(ModelOperationAmend, IsRefusedAfterAnUndo) {
    auto square = fixtures::MakeUnitSquare();
    CommitMove(square.model, square.vertices[0], kA);
    const std::uint64_t second = CommitMove(square.model, square.vertices[0], kB);
    ASSERT_TRUE(square.model.Undo().has_value());

    // After the undo, `second` names a commit that is no longer in effect, and the current
    // revision, 3, names the undo itself. Neither is the last committed step, so both have to be
    // refused.
    for (const std::uint64_t revision : {second, square.model.GetRevision()}) {
        // The refused amend leaves this operation open, and the end of the loop body aborts it.
        // That lets the next pass begin a new one and puts the vertex back to kA for the check
        // after the loop.
        model::ModelOperation operation = Begin(square.model);
        edit_steps::MoveVertex(square.model, operation, square.vertices[0], kC);
        auto refused = operation.CommitAmend(revision);
        ASSERT_FALSE(refused.has_value());
        EXPECT_EQ(refused.error().message, "cannot amend an intervening history change");
    }
    EXPECT_EQ(square.vertices[0].GetPosition(), kA);
}

TEST(ModelOperationRestoreLast, RedoingTheLastEditFoldsIntoOneUndoStep) {
    auto square = fixtures::MakeUnitSquare();
    const std::uint64_t revision = CommitMove(square.model, square.vertices[0], kA);

    model::ModelOperation operation = Begin(square.model, "Typed");
    // RestoreLast puts the state from before the last commit into the open operation and records
    // it as a change. The history entry stays until the operation is committed, so aborting can
    // still bring the committed state back.
    ASSERT_TRUE(operation.RestoreLast(revision).has_value());
    EXPECT_EQ(square.vertices[0].GetPosition(), kOrigin);
    EXPECT_TRUE(operation.HasChanges());
    EXPECT_EQ(square.model.GetRevision(), revision) << "restoring commits nothing";

    edit_steps::MoveVertex(square.model, operation, square.vertices[0], kB);
    // The same revision is still valid for the amend, because restoring did not advance it. The
    // entry then runs from the origin to kB, and the first result, kA, is no longer part of it.
    ASSERT_TRUE(operation.CommitAmend(revision).has_value());
    EXPECT_EQ(square.vertices[0].GetPosition(), kB);

    ASSERT_TRUE(square.model.Undo().has_value());
    EXPECT_EQ(square.vertices[0].GetPosition(), kOrigin);
    // There is one undo step, not two: the repeated edit took the place of the first.
    EXPECT_FALSE(square.model.CanUndo());
}

TEST(ModelOperationRestoreLast, RestoresCreatedEntitiesAndUnitSettings) {
    auto square = fixtures::MakeUnitSquare();
    // Declared outside the block so that the handle can still be queried after the operation that
    // created the vertex has ended.
    model::Vertex added;
    std::uint64_t revision = 0;
    {
        model::ModelOperation operation = Begin(square.model, "Add");
        added = edit_steps::AddVertex(square.model, operation, kA);
        ASSERT_TRUE(square.model.SetUnitSettings(operation, {2, 1, 0}).has_value());
        revision = operation.Commit().value().GetRevision();
    }
    model::ModelOperation operation = Begin(square.model, "Typed");
    ASSERT_TRUE(operation.RestoreLast(revision).has_value());
    // The restored vertex is marked as deleted and is left out of the context's list, which is
    // back to the four vertices of the square.
    EXPECT_TRUE(added.IsDeleted());
    EXPECT_EQ(square.model.GetUnitSettings(), model::UnitSettings{});
    EXPECT_EQ(square.model.GetEntities().GetVertices().size(), 4u);

    // Nothing is edited after the restore, so the amended entry starts and ends in the same state.
    // It still has to take the new end state, or the redo below would bring back the vertex and
    // the changed units.
    ASSERT_TRUE(operation.CommitAmend(revision).has_value());
    ASSERT_TRUE(square.model.Undo().has_value());
    ASSERT_TRUE(square.model.Redo().has_value());
    EXPECT_TRUE(added.IsDeleted()) << "the amended step ends without the vertex";
    EXPECT_EQ(square.model.GetUnitSettings(), model::UnitSettings{});
}

TEST(ModelOperationRestoreLast, RefusalsLeaveTheModelAndTheOperationAsTheyWere) {
    // Carries the operation out of each setup function together with the revision to try. The
    // operation must be moved, because destroying it inside the function would abort it.
    struct Setup {
        model::ModelOperation operation;
        std::uint64_t revision;
    };
    struct Case {
        const char* label;
        std::function<Setup(fixtures::UnitSquare&)> setup;
        bool open_scope;
        std::string message;
    };
    // Five different situations give this same message, so the text alone does not tell a caller
    // which of them applied.
    const std::string intervening = "cannot restore an intervening or active edit";
    const Case cases[] = {
        {"after a recorded change",
         [](fixtures::UnitSquare& s) {
             const std::uint64_t r = CommitMove(s.model, s.vertices[0], kA);
             model::ModelOperation op = Begin(s.model);
             // The revision is right here, but the operation already holds an edit of its own.
             // Restoring is meant to come first in an operation, so this is refused.
             edit_steps::MoveVertex(s.model, op, s.vertices[1], kB);
             return Setup{std::move(op), r};
         },
         false, intervening},
        {"with an older revision",
         [](fixtures::UnitSquare& s) {
             const std::uint64_t r = CommitMove(s.model, s.vertices[0], kA);
             // The second commit makes the first revision out of date, and restoring always
             // concerns the last step.
             CommitMove(s.model, s.vertices[0], kB);
             return Setup{Begin(s.model), r};
         },
         false, intervening},
        {"after an undo",
         [](fixtures::UnitSquare& s) {
             CommitMove(s.model, s.vertices[0], kA);
             CommitMove(s.model, s.vertices[0], kB);
             EXPECT_TRUE(s.model.Undo().has_value());
             // The revision passed is the current one, but the undo produced it. Matching the
             // model's revision is therefore not sufficient; the last step must also be a commit.
             return Setup{Begin(s.model), s.model.GetRevision()};
         },
         false, intervening},
        {"with no history", [](fixtures::UnitSquare& s) { return Setup{Begin(s.model), 0}; }, false, intervening},
        {"inside an open mutation scope",
         [](fixtures::UnitSquare& s) {
             const std::uint64_t r = CommitMove(s.model, s.vertices[0], kA);
             // Operation and revision would both be accepted on their own. The scope opened
             // further down is the sole reason for the refusal.
             return Setup{Begin(s.model), r};
         },
         true, intervening},
        {"after an entry that created a context",
         [](fixtures::UnitSquare& s) {
             model::ModelOperation op = Begin(s.model, "Make Component");
             // Adding a definition also creates its drawing context. Such an entry can be undone
             // as a whole but not restored inside an operation, and it has its own message.
             edit_steps::AddDefinition(s.model, op, "Part");
             const std::uint64_t r = op.Commit().value().GetRevision();
             return Setup{Begin(s.model), r};
         },
         false, "cannot restore an operation that created contexts"},
        {"with an aborted operation",
         [](fixtures::UnitSquare& s) {
             const std::uint64_t r = CommitMove(s.model, s.vertices[0], kA);
             model::ModelOperation op = Begin(s.model);
             // An aborted operation is refused with the message about inactivity although the
             // revision is the right one.
             op.Abort();
             return Setup{std::move(op), r};
         },
         false, "model operation is no longer active"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        auto square = fixtures::MakeUnitSquare();
        Setup setup = c.setup(square);
        // Read after the setup, which may itself have moved the vertex, so the comparison shows
        // what the refused call did.
        const Point before = square.vertices[0].GetPosition();
        const bool had_changes = setup.operation.HasChanges();
        const bool was_active = setup.operation.IsActive();
        // Declared after `setup`, so it is destroyed first: the scope closes before the operation
        // that encloses it is aborted.
        std::optional<edit_steps::MutationWriter> scope;
        if (c.open_scope) scope.emplace(*square.model.GetState());

        auto refused = setup.operation.RestoreLast(setup.revision);
        ASSERT_FALSE(refused.has_value());
        ExpectError(refused.error(), ModelError::kOperationState, c.message);
        // A refusal must not leave a half-restored model. The flags are compared with their
        // earlier values instead of fixed ones, since the rows start with different operations.
        EXPECT_EQ(square.vertices[0].GetPosition(), before);
        EXPECT_EQ(setup.operation.HasChanges(), had_changes);
        EXPECT_EQ(setup.operation.IsActive(), was_active);
    }
}

// --- abort and lifetime -----------------------------------------------------

TEST(ModelOperationAbort, DestroyingAnActiveOperationRestoresEntitiesListsAndUnits) {
    auto square = fixtures::MakeUnitSquare();
    const std::uint64_t revision = square.model.GetRevision();
    model::Vertex added;
    {
        model::ModelOperation operation = Begin(square.model);
        edit_steps::MoveVertex(square.model, operation, square.vertices[0], kA);
        added = edit_steps::AddVertex(square.model, operation, kB);
        ASSERT_TRUE(square.model.SetUnitSettings(operation, {1, 2, 0}).has_value());
        // Confirms that the edits really took effect, so the checks after the block test a
        // rollback and not edits that did nothing.
        ASSERT_EQ(square.model.GetEntities().GetVertices().size(), 5u);
    }
    EXPECT_EQ(square.vertices[0].GetPosition(), kOrigin);
    // The handle outlives the aborted operation and must report the vertex as deleted.
    EXPECT_TRUE(added.IsDeleted());
    EXPECT_FALSE(square.model.GetEntities().Contains(added));
    // Reads the stored list directly. A deleted vertex left behind in it would be counted here
    // even if the public view filtered it out.
    EXPECT_EQ(square.model.GetState()->contexts[0].List(model::detail::EntityList::Vertices).size(), 4u);
    EXPECT_EQ(square.model.GetUnitSettings(), model::UnitSettings{});
    // An abort makes no step: the revision, the undo history and the pending set all look as if
    // the operation had not begun.
    EXPECT_EQ(square.model.GetRevision(), revision);
    EXPECT_FALSE(square.model.CanUndo());
    EXPECT_FALSE(square.model.TakeChanges().has_value());
    // The operation returned here is a temporary and aborts itself at the end of the statement.
    EXPECT_TRUE(square.model.BeginOperation("Next").has_value()) << "no operation is left open";
}

TEST(ModelOperationAbort, MoveAssigningOverAnActiveOperationAbortsIt) {
    auto first = fixtures::MakeUnitSquare();
    auto second = fixtures::MakeUnitSquare();
    // Two models are needed, because a single model would refuse the second operation while the
    // first is open.
    model::ModelOperation target = Begin(first.model);
    edit_steps::MoveVertex(first.model, target, first.vertices[0], kA);
    model::ModelOperation source = Begin(second.model);

    // The target's own operation has to be rolled back before it takes over the other one. Without
    // that the first model would keep an uncommitted move and stay blocked for new operations.
    target = std::move(source);
    EXPECT_EQ(first.vertices[0].GetPosition(), kOrigin);
    EXPECT_TRUE(first.model.BeginOperation("Free again").has_value());
    EXPECT_TRUE(target.IsActiveFor(second.model));
    // The source gives up its operation, so destroying it later cannot abort the one the target
    // now holds.
    EXPECT_FALSE(source.IsActive());  // NOLINT(bugprone-use-after-move): moved-from state is specified
    EXPECT_EQ(source.GetToken(), 0u);
}

TEST(ModelOperationLifetime, MoveConstructionTransfersTheToken) {
    auto square = fixtures::MakeUnitSquare();
    model::ModelOperation source = Begin(square.model);
    const std::uint64_t token = source.GetToken();
    model::ModelOperation target(std::move(source));
    // The token stays the same across the move, so changes recorded with it before and after
    // belong to one operation. The inactive source ensures that one object alone can end it.
    EXPECT_EQ(target.GetToken(), token);
    EXPECT_TRUE(target.IsActive());
    EXPECT_FALSE(source.IsActive());  // NOLINT(bugprone-use-after-move)
}

TEST(ModelOperationLifetime, AnOperationOfAGoneModelIsInactive) {
    // The optional outlives the model created in the block below, and the operation does not keep
    // that model alive.
    std::optional<model::ModelOperation> operation;
    {
        auto square = fixtures::MakeUnitSquare();
        operation.emplace(Begin(square.model));
    }
    EXPECT_FALSE(operation->IsActive());
    EXPECT_FALSE(operation->HasChanges());
    auto refused = operation->Commit();
    ASSERT_FALSE(refused.has_value());
    EXPECT_EQ(refused.error().message, "model operation is no longer active");
    // Being active is checked before the revision, so this gives the message about inactivity and
    // not the one about an intervening edit.
    EXPECT_EQ(operation->RestoreLast(0).error().message, "model operation is no longer active");
    // Aborting with the model gone must simply return, as the destructor may also run in this
    // situation.
    operation->Abort();
}

// --- the change counter -----------------------------------------------------

// The pair (revision, change counter) must name one model content, or a cache
// keyed on it (a planned push/pull) is reused on the wrong content. Walks
// commits, reverted scopes, an abort, undo and redo, probing the content after
// every step, and checks that the counter never goes back and no pair is seen
// with two contents.
TEST(ModelChangeCounter, NeverGoesBackSoEveryPairNamesOneContent) {
    auto square = fixtures::MakeUnitSquare();
    // The reference stays valid for the whole test because `square` keeps owning the state.
    const model::detail::ModelState& state = *square.model.GetState();
    // Maps each pair of revision and counter to the position first seen with it. One vertex
    // position is enough to represent the content, as every edit below moves that vertex.
    std::map<std::pair<std::uint64_t, std::uint64_t>, Point> seen;
    std::uint64_t last_counter = 0;
    auto probe = [&](const char* step) {
        SCOPED_TRACE(step);
        // An equal counter is allowed, since the pair can still differ through its revision.
        EXPECT_GE(state.change_counter, last_counter);
        last_counter = state.change_counter;
        const Point content = square.vertices[0].GetPosition();
        // On a repeated pair try_emplace keeps the position stored first, so the comparison below
        // is between the old content and the new.
        auto [it, inserted] = seen.try_emplace({state.revision, state.change_counter}, content);
        if (!inserted) {
            EXPECT_EQ(it->second, content);
        }
    };

    probe("start");
    {
        model::ModelOperation operation = Begin(square.model);
        edit_steps::MoveVertex(square.model, operation, square.vertices[0], kA);
        probe("moved in an operation");
        {
            // Nothing keeps this scope, so its end takes the vertex from kB back to kA while the
            // operation stays open.
            edit_steps::MutationWriter outer(*square.model.GetState());
            edit_steps::MoveVertex(square.model, operation, square.vertices[0], kB);
            probe("moved in an inner scope");
        }
        probe("outer scope reverted");
        // This is the step a rewound counter would break. Suppose the move to kA gave counter 1
        // and the scoped move to kB gave 2. If the revert went back to 1, this move would get 2
        // again, and the same pair would name both kB and kC.
        edit_steps::MoveVertex(square.model, operation, square.vertices[0], kC);
        probe("moved again");
    }
    // The abort brings back the origin with the revision unchanged since the start, so the counter
    // has to keep this state apart from the kA, kB and kC seen in between.
    probe("aborted");
    CommitMove(square.model, square.vertices[0], kA);
    probe("committed");
    {
        // The same risk exists after a commit: this move and its abort both happen at revision 1,
        // with kB and then kA as content.
        model::ModelOperation operation = Begin(square.model);
        edit_steps::MoveVertex(square.model, operation, square.vertices[0], kB);
        probe("moved before abort");
    }
    probe("aborted after a commit");
    // Undo and redo each advance the revision, which gives their states new pairs even if the
    // counter stands still. The redone kA thus has a different pair from the committed kA, which
    // is allowed: one content may have several pairs.
    ASSERT_TRUE(square.model.Undo().has_value());
    probe("undone");
    ASSERT_TRUE(square.model.Redo().has_value());
    probe("redone");
}

}  // namespace
