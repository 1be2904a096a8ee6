// The captured editing context that tells a tool whether the model or the
// edited context changed under its interaction, and the lock keys.
#include <gtest/gtest.h>

#include <array>

#include "fixtures/ModelFixtures.h"
#include "tools/CapturedContext.h"
#include "tools/LockKeys.h"
#include "tools/ToolTestSession.h"
#include "viewport/InputPoint.h"

namespace {

using tool_test::Session;
using tools::CapturedContext;
using tools::ToolKey;

// A guide point added in the active context as one operation; the queries
// follow only when `sync` is set.
void AddGuidePoint(Session& session, bool sync = true) {
    // The ASSERT_ macros return from the function they stand in, so this helper has to be void,
    // and a failure here ends the helper but not the calling test.
    auto operation = session.Model().BeginOperation("Add guide");
    ASSERT_TRUE(operation.has_value());
    ASSERT_TRUE(session.Path().GetEntities().AddGuide(*operation, {0.5, 0.5, 0}, {0, 0, 0}).has_value());
    auto changes = operation->Commit();
    ASSERT_TRUE(changes.has_value());
    // Without this step the commit is in the model while the session's queries still stand at the
    // revision before it, which is the state the first test needs.
    if (sync) session.Sync(*changes);
}

// A capture that holds nothing still depends on the context: it needs something to edit and
// queries that have caught up with the model. The guide is committed without a sync, so the same
// empty capture turns from current to not current although nothing was captured.
TEST(CapturedContext, NotCurrentWhileTheQueriesLagTheModel) {
    Session session(fixtures::MakeUnitSquare().model);
    const CapturedContext nothing_captured;
    EXPECT_TRUE(nothing_captured.IsCurrent(session.Context()));
    EXPECT_FALSE(nothing_captured.IsCurrent(session.ViewOnly()));  // nothing to edit

    AddGuidePoint(session, /*sync=*/false);
    EXPECT_FALSE(nothing_captured.IsCurrent(session.Context()));
    session.ExpectValid();
}

// A capture compares revisions, not content. A commit puts it out of date until UpdateRevision
// takes over the new revision, which is how a tool tells its own commits from those of others.
TEST(CapturedContext, OwnCommitsStayCurrentUndoDoesNot) {
    Session session(fixtures::MakeUnitSquare().model);
    CapturedContext captured;
    captured.Capture(*session.Context().document);
    EXPECT_TRUE(captured.HasPath());
    EXPECT_TRUE(captured.IsCurrent(session.Context()));

    AddGuidePoint(session);
    EXPECT_FALSE(captured.IsCurrent(session.Context()));  // a change the tool did not announce
    captured.UpdateRevision(*session.Context().document);
    EXPECT_TRUE(captured.IsCurrent(session.Context()));

    // The capture now holds the revision that includes the guide. Undo takes the model away from
    // it, so the capture is out of date even though the drawing looks as it did at Capture.
    session.Undo();
    EXPECT_FALSE(captured.IsCurrent(session.Context()));
    // Given up: current again whenever the view has caught up.
    captured.Clear();
    EXPECT_FALSE(captured.HasPath());
    EXPECT_TRUE(captured.IsCurrent(session.Context()));
    // Shows that the undo did remove the guide, so the check before Clear was made against a real
    // change.
    EXPECT_EQ(session.Path().GetEntities().GetGuides().size(), 0u);
    session.ExpectValid();
}

// Besides the revision, a capture holds the edited context's placement and its path. Each half of
// the test changes one of the two and keeps the rest equal, so that a refusal has one possible
// cause.
TEST(CapturedContext, MovingTheEditedGroupByAnyAmountEndsIt) {
    const fixtures::GroupWithInstance nested = fixtures::MakeGroupWithInstance();
    Session session(nested.model);
    // Kept because Edit replaces the session's path. The group is an element of the root, so it
    // has to be moved through the root's entities, and the end of the test returns to this path.
    const model::InstancePath root = session.Path();
    session.Edit(*root.Append(nested.group));
    CapturedContext captured;
    captured.Capture(*session.Context().document);
    EXPECT_EQ(captured.GetTransform(), fixtures::GroupWithInstance::kGroupPlacement);

    auto operation = session.Model().BeginOperation("Move");
    ASSERT_TRUE(operation.has_value());
    const std::array<model::DrawingElement, 1> group{nested.group};
    // A shift of 1e-12 is far below what a drawing tolerance would notice, so the capture passes
    // this test by comparing placements exactly.
    ASSERT_TRUE(root.GetEntities()
                    .TransformEntities(*operation, group, cgmath::Affine3<double>::Translation({0, 0, 1e-12}))
                    .has_value());
    auto changes = operation->Commit();
    ASSERT_TRUE(changes.has_value());
    session.Sync(*changes);
    // Without this update the commit alone would make the capture out of date, and the next check
    // would say nothing about the placement.
    captured.UpdateRevision(*session.Context().document);  // only the placement differs now
    EXPECT_FALSE(captured.IsCurrent(session.Context()));

    // A different editing path ends it too.
    CapturedContext in_group;
    // Taken after the move, so revision and placement both match and the change of path below is
    // the one difference.
    in_group.Capture(*session.Context().document);
    EXPECT_TRUE(in_group.IsCurrent(session.Context()));
    session.Edit(root);
    EXPECT_FALSE(in_group.IsCurrent(session.Context()));
    session.ExpectValid();
}

// The lock number is the axis index plus one, which leaves 0 free for no lock: Up gives lock 3 and
// index 2. Keys that choose no axis answer 0 and -1.
TEST(LockKeys, ArrowKeysChooseAnAxis) {
    struct Case {
        ToolKey key;
        std::uint32_t lock;
        int axis;
    };
    const Case cases[] = {
        {ToolKey::kRight, 1, 0}, {ToolKey::kLeft, 2, 1}, {ToolKey::kUp, 3, 2},
        {ToolKey::kDown, 0, -1}, {ToolKey::kShift, 0, -1}, {ToolKey::kL, 0, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.key));
        EXPECT_EQ(tools::ArrowKeyAxisLock(c.key), c.lock);
        EXPECT_EQ(tools::ArrowKeyAxisIndex(c.key), c.axis);
    }
}

// The steps share one view and run in order, so each expected lock follows from the one before:
// Right sets 1, Right again clears it to 0, a third Right sets 1, and Left then puts 2 in its
// place without a clearing step between.
TEST(LockKeys, ArrowsToggleAndReplaceTheAxisLock) {
    viewport::View view;
    // An input point that was never picked is enough here, as the arrows lock to an axis and not
    // to a point.
    const viewport::InputPoint none;
    bool shift_lock = false;
    struct Step {
        ToolKey key;
        tools::LockKeyResult answer;
        std::uint32_t lock_after;
    };
    const Step steps[] = {
        {ToolKey::kRight, tools::LockKeyResult::kArrow, 1},  // red
        {ToolKey::kRight, tools::LockKeyResult::kArrow, 0},  // the same arrow again unlocks
        {ToolKey::kRight, tools::LockKeyResult::kArrow, 1},
        {ToolKey::kLeft, tools::LockKeyResult::kArrow, 2},   // another arrow replaces it
        {ToolKey::kDown, tools::LockKeyResult::kNone, 2},    // Down is no lock key
        {ToolKey::kUp, tools::LockKeyResult::kArrow, 3},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(static_cast<int>(step.key));
        EXPECT_EQ(tools::HandleLockKeyDown(shift_lock, view, step.key, none), step.answer);
        EXPECT_EQ(view.GetInferenceLock(), step.lock_after);
        // The flag marks a lock made by Shift, so an arrow must leave it false.
        EXPECT_FALSE(shift_lock);
    }
}

// The caller keeps shift_lock between key events. It is true while the view's lock came from
// Shift, and it decides whether releasing Shift clears the lock. HandleLockKeyUp answers true when
// it ended such a lock.
TEST(LockKeys, ShiftLocksToThePointUntilReleased) {
    Session session(fixtures::MakeUnitSquare().model);
    session.View().GetCamera() = tool_test::TopDown(0.5, 0.5);
    viewport::View& view = session.View();
    viewport::InputPoint on_face;
    // The point lies inside the square, away from its edges and corners, so the pick finds the
    // face and Shift has a plane to lock to.
    ASSERT_TRUE(on_face.Pick(view, session.Path(), session.ScreenOf({0.4, 0.6, 0})).has_value());
    ASSERT_TRUE(on_face.IsValid());
    bool shift_lock = false;

    // Without a valid point: answered, nothing locked.
    EXPECT_EQ(tools::HandleLockKeyDown(shift_lock, view, ToolKey::kShift, viewport::InputPoint{}),
              tools::LockKeyResult::kShift);
    EXPECT_FALSE(view.HasInferenceLock());
    EXPECT_FALSE(shift_lock);

    EXPECT_EQ(tools::HandleLockKeyDown(shift_lock, view, ToolKey::kShift, on_face), tools::LockKeyResult::kShift);
    EXPECT_EQ(view.GetInferenceLock(), 4u);  // the face's plane
    EXPECT_TRUE(shift_lock);
    // Releasing another key must not end the Shift lock; the next line still finds it to release.
    EXPECT_FALSE(tools::HandleLockKeyUp(shift_lock, view, ToolKey::kRight));
    EXPECT_TRUE(tools::HandleLockKeyUp(shift_lock, view, ToolKey::kShift));
    EXPECT_FALSE(view.HasInferenceLock());
    EXPECT_FALSE(shift_lock);

    // Shift over an arrow lock keeps the arrow's lock, also after its release.
    ASSERT_EQ(tools::HandleLockKeyDown(shift_lock, view, ToolKey::kRight, on_face), tools::LockKeyResult::kArrow);
    EXPECT_EQ(tools::HandleLockKeyDown(shift_lock, view, ToolKey::kShift, on_face), tools::LockKeyResult::kShift);
    EXPECT_EQ(view.GetInferenceLock(), 1u);
    // The lock belongs to the arrow, as Shift did not set the flag over it, so the release answers
    // false and lock 1 stays.
    EXPECT_FALSE(tools::HandleLockKeyUp(shift_lock, view, ToolKey::kShift));
    EXPECT_EQ(view.GetInferenceLock(), 1u);

    // An arrow replaces a Shift lock and takes it over.
    view.ClearInferenceLock();
    // The arrow's lock had to be cleared first: with it in place Shift would leave the flag false,
    // as shown above.
    ASSERT_EQ(tools::HandleLockKeyDown(shift_lock, view, ToolKey::kShift, on_face), tools::LockKeyResult::kShift);
    ASSERT_TRUE(shift_lock);
    EXPECT_EQ(tools::HandleLockKeyDown(shift_lock, view, ToolKey::kUp, on_face), tools::LockKeyResult::kArrow);
    EXPECT_FALSE(shift_lock);
    // The arrow cleared the flag when it took over, so letting go of Shift leaves lock 3 alone.
    EXPECT_FALSE(tools::HandleLockKeyUp(shift_lock, view, ToolKey::kShift));
    EXPECT_EQ(view.GetInferenceLock(), 3u);
}

}  // namespace
