/*
 * Drives a document session through its public calls and checks the state it is left in. A fake
 * presenter stands in for rendering: it records the scenes it is offered and can be told to refuse
 * them or to run out of memory. Edits go in as tasks or commands, after which the session brings
 * scene, selection and opened group into step with the model; a scene that fails is offered again
 * by Update. Input events take a separate path through the context menu, the interface and the
 * active tool. A session must be initialized before it accepts any of the edits, and tasks must
 * come from its owning thread.
 */
#include "application/DocumentSession.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <thread>

#include "fixtures/ModelFixtures.h"
#include "application/SessionTestSupport.h"
#include "application/OpenDocument.h"
#include "tools/BuiltinToolTable.h"
#include "tools/Tool.h"
#include "tools/Tools.h"

namespace {

using application::InputEvent;
using application::InputEventKind;
using application::InputKey;
using document::DocumentError;
using document::DocumentTask;
using sessiontest::DrawSquare;
using sessiontest::FakePresenter;
using sessiontest::SessionFixture;

// The smallest task that succeeds. It changes nothing, so a failure from RunTask(Ok) is the
// session's own refusal.
std::expected<void, DocumentError> Ok(DocumentTask&) { return {}; }

const DocumentError kNotInitialized{1, "Session is not initialized"};
const DocumentError kUnavailable{2, "Document is unavailable"};

TEST(DocumentSessionLifecycle, AccessBeforeInitialisationAndAfterShutdown) {
    FakePresenter presenter;
    application::DocumentSession session(&presenter);
    EXPECT_EQ(session.RunTask(Ok), std::unexpected(kNotInitialized));
    EXPECT_EQ(session.ApplyCommand(UiCommand{EraseCommand{}}), std::unexpected(kNotInitialized));

    ASSERT_TRUE(session.Initialize().has_value());
    EXPECT_EQ(session.Initialize(), std::unexpected(DocumentError{0, "Session is already initialized"}));
    // Tool 3 is the starting tool; the cursor and context menu tests below rely on that.
    EXPECT_EQ(session.GetTools().ActiveToolId(), tools::ToolId(3));
    // Initialization itself presents a scene, without waiting for the first Update.
    EXPECT_EQ(presenter.presented.size(), 1u);

    // An edit is needed first, so that the modified flag is really set when Shutdown has to clear
    // it.
    DrawSquare(session, 0, 0, 1);
    EXPECT_TRUE(session.IsModified());
    session.Shutdown();
    EXPECT_FALSE(session.IsModified());
    EXPECT_TRUE(session.CurrentPath().empty());
    EXPECT_EQ(session.RunTask(Ok), std::unexpected(kNotInitialized));

    // It may be initialized again, on a fresh empty model.
    ASSERT_TRUE(session.Initialize().has_value());
    EXPECT_FALSE(session.IsModified());
}

TEST(DocumentSessionLifecycle, AFailingFirstSynchronisationFailsInitialisation) {
    FakePresenter presenter;
    // Must be set before Initialize, because the first scene is offered during that call. A
    // refusal then fails initialization as a whole, and the session goes on answering as if it had
    // never been initialized.
    presenter.refuse = true;
    application::DocumentSession session(&presenter);
    EXPECT_EQ(session.Initialize(),
              std::unexpected(DocumentError{1, "Could not render the edited model: refused"}));
    EXPECT_FALSE(session.IsInitialized());
    EXPECT_EQ(session.RunTask(Ok), std::unexpected(kNotInitialized));
}

TEST_F(SessionFixture, TaskRefusals) {
    // Starts out as a success, so the check below also fails if the inner call is never made.
    std::expected<void, DocumentError> nested;
    ASSERT_TRUE(session.RunTask([&](DocumentTask& task) -> std::expected<void, DocumentError> {
                           EXPECT_EQ(task.host, &session.GetEditHost());
                           // A task may not start another one: the inner call is refused, while
                           // the outer task still completes successfully.
                           nested = session.RunTask(Ok);
                           return {};
                       })
                    .has_value());
    EXPECT_EQ(nested, std::unexpected(kUnavailable));

    std::expected<void, DocumentError> elsewhere;
    // The join must come before `elsewhere` is read; it guarantees that the other thread has
    // finished writing the result.
    std::thread([&] { elsewhere = session.RunTask(Ok); }).join();
    EXPECT_EQ(elsewhere, std::unexpected(DocumentError{2, "Document task requires the owning thread"}));
}

TEST_F(SessionFixture, AThrowingTaskLeavesTheSessionUsableAndInStep) {
    // The guide is committed before the throw, so the model has already moved on when the
    // exception leaves the task. RunTask has to let the exception through and still bring the
    // scene up to date.
    EXPECT_THROW((void)session.RunTask([](DocumentTask& task) -> std::expected<void, DocumentError> {
        auto operation = task.model->BeginOperation("Guide");
        if (operation) (void)task.path->GetEntities().AddGuide(*operation, {1, 2, 3}, {0, 0, 1});
        if (operation) (void)operation->Commit();
        throw std::runtime_error("script error");
    }),
                 std::runtime_error);
    // Equal revisions show that the committed guide reached the presenter although the task never
    // returned.
    EXPECT_EQ(presenter.presented.back().model_revision, session.GetModel().GetRevision());
    EXPECT_TRUE(session.RunTask(Ok).has_value());
}

TEST_F(SessionFixture, ReportsCountEveryError) {
    // Errors are counted relative to this value, so the test does not depend on the count it
    // starts with. Repeating the same text still adds one each time, giving before + 2.
    const std::uint64_t before = session.ErrorCount();
    session.ReportError("same");
    session.ReportError("same");
    EXPECT_EQ(session.ErrorCount(), before + 2);
    EXPECT_EQ(session.LastError(), "same");
}

// A refusal was told only by the error popup, which the next click now closes: the status
// bar keeps it while the same tool is active and the model has not moved on.
TEST_F(SessionFixture, TheStatusBarKeepsTheLastErrorUntilTheToolOrTheModelMovesOn) {
    session.ReportError("Tool input failed: refused");
    EXPECT_EQ(session.GetInterfaceState().status_error, "Tool input failed: refused");
    ASSERT_TRUE(session.RunTask(Ok).has_value());
    EXPECT_EQ(session.GetInterfaceState().status_error, "Tool input failed: refused");  // nothing committed

    // Unlike Ok, this task commits a change, and that is what clears the message.
    ASSERT_TRUE(session.RunTask([](DocumentTask& task) -> std::expected<void, DocumentError> {
        auto operation = task.model->BeginOperation("Guide");
        (void)task.path->GetEntities().AddGuide(*operation, {1, 2, 3}, {0, 0, 1});
        (void)operation->Commit();
        return {};
    }));
    EXPECT_EQ(session.GetInterfaceState().status_error, "");

    // A new error is needed because the commit has cleared the first one. Activating another tool
    // is then tested separately from a change to the model.
    session.ReportError("Select one component to change its axes");
    EXPECT_EQ(session.GetInterfaceState().status_error, "Select one component to change its axes");
    ASSERT_TRUE(session.ApplyCommand(UiCommand{ActivateToolCommand{tools::builtin::kLine}}).has_value());
    EXPECT_EQ(session.GetInterfaceState().status_error, "");
}

TEST_F(SessionFixture, ARefusedSceneIsRetriedWithoutRebuildingAndReportedOnce) {
    presenter.refuse = true;
    const std::uint64_t errors = session.ErrorCount();
    auto drawn = session.RunTask([](DocumentTask& task) -> std::expected<void, DocumentError> {
        auto operation = task.model->BeginOperation("Draw");
        // The last point repeats the first, so the curve closes into a triangle. That is where the
        // 3 edges and 1 triangle expected at the end come from.
        const std::vector<cgmath::Point3<double>> points = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 0, 0}};
        (void)task.path->GetEntities().InsertCurve(*operation, points, false);
        (void)operation->Commit();
        return {};
    });
    // The task itself returned success; the error comes from the presentation that follows it. The
    // committed triangle stays in the model, and the later frames present it without drawing it
    // again.
    EXPECT_EQ(drawn, std::unexpected(DocumentError{3, "Could not render the edited model: refused"}));
    EXPECT_EQ(session.ErrorCount(), errors + 1);
    EXPECT_TRUE(session.IsSceneFailed());
    // While the scene is failed even a task that does nothing is refused, with the same error as a
    // nested task.
    EXPECT_EQ(session.RunTask(Ok), std::unexpected(kUnavailable));

    const int offered = presenter.calls;
    for (int frame = 0; frame < 3; ++frame) session.Update({800, 600}, 1.0f);
    // Each Update offers the scene exactly once, so three frames add three calls, while the error
    // count stays where the first refusal left it.
    EXPECT_EQ(presenter.calls, offered + 3);
    EXPECT_EQ(session.ErrorCount(), errors + 1);
    // The same prepared scene each time: its meshes are shared, not rebuilt.
    const auto& first = presenter.offered[static_cast<std::size_t>(offered) - 1];
    // `offered` calls had been made before the loop, so index offered - 1 is the scene refused
    // within RunTask, and back() is the one from the third frame.
    const auto& last = presenter.offered.back();
    ASSERT_EQ(first.meshes.size(), last.meshes.size());
    for (std::size_t i = 0; i < first.meshes.size(); ++i) EXPECT_EQ(first.meshes[i], last.meshes[i]);

    presenter.refuse = false;
    // One frame is enough to recover: no new edit is needed, and tasks are accepted again
    // afterwards.
    session.Update({800, 600}, 1.0f);
    EXPECT_FALSE(session.IsSceneFailed());
    EXPECT_TRUE(session.RunTask(Ok).has_value());
    EXPECT_EQ(presenter.presented.back().statistics.mesh_edges, 3u);
    EXPECT_EQ(presenter.presented.back().statistics.mesh_triangles, 1u);
}

// A frame's scene that no longer fits in memory ended the program with
// std::bad_alloc; now the failure is reported once, the program keeps running and
// a later frame presents the scene when memory allows.
TEST_F(SessionFixture, RunningOutOfMemoryForTheSceneIsReportedAndRetried) {
    presenter.out_of_memory = true;
    const std::uint64_t errors = session.ErrorCount();
    auto drawn = session.RunTask([](DocumentTask& task) -> std::expected<void, DocumentError> {
        auto operation = task.model->BeginOperation("Draw");
        const std::vector<cgmath::Point3<double>> points = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 0, 0}};
        (void)task.path->GetEntities().InsertCurve(*operation, points, false);
        (void)operation->Commit();
        return {};
    });
    // The code is 3 as for a refused scene, but the text says "rebuild" instead of "render", so
    // the two failures can be told apart.
    EXPECT_EQ(drawn, std::unexpected(DocumentError{3, "Could not rebuild the edited model: out of memory"}));
    EXPECT_EQ(session.ErrorCount(), errors + 1);
    EXPECT_TRUE(session.IsSceneFailed());
    const int tried = presenter.calls;
    session.Update({800, 600}, 1.0f);
    EXPECT_EQ(presenter.calls, tried + 1) << "the next frame tries again";
    EXPECT_EQ(session.ErrorCount(), errors + 1) << "reported once";

    presenter.out_of_memory = false;
    session.Update({800, 600}, 1.0f);
    EXPECT_FALSE(session.IsSceneFailed());
    EXPECT_EQ(presenter.presented.back().statistics.mesh_triangles, 1u);
}

TEST_F(SessionFixture, ToolHosting) {
    EXPECT_EQ(session.GetEditHost().ActivateTool(tools::ToolId(0)),
              std::unexpected(DocumentError{4, "Tool is not registered"}));
    const std::uint64_t errors = session.ErrorCount();
    // An error handed over by a tool goes through the same reporting as ReportError: it is
    // counted, and its text gets the prefix "Tool input failed: ". The tool's code 5 does not
    // appear in the text.
    session.ApplyToolResponse(std::unexpected(tools::ToolError{5, "bad length"}));
    EXPECT_EQ(session.ErrorCount(), errors + 1);
    EXPECT_EQ(session.LastError(), "Tool input failed: bad length");
}

// The kind depends on the state at the time of asking: 1 with tool 3 and 2 with tool 23 while the
// pointer is over the viewport, and 0 before it enters, while the context menu is open or without
// an initialized session.
TEST_F(SessionFixture, CursorRequests) {
    EXPECT_EQ(session.CursorRequest().kind, 0);  // the pointer has not entered
    InputEvent enter;
    enter.kind = InputEventKind::kPointerEnter;
    enter.position = {100, 100};
    session.HandleInput(enter, {}, {800, 600}, 1.0f);
    InputEvent move = enter;
    move.kind = InputEventKind::kPointerMove;
    session.HandleInput(move, {}, {800, 600}, 1.0f);
    EXPECT_EQ(session.CursorRequest().kind, 1);
    EXPECT_EQ(session.CursorRequest().tool, tools::ToolId(3));

    ASSERT_TRUE(session.GetEditHost().ActivateTool(tools::ToolId(23)).has_value());  // Pick material
    // No pointer event was sent since the tool changed, so the request has to follow the active
    // tool and not the last movement.
    EXPECT_EQ(session.CursorRequest().kind, 2);

    ASSERT_TRUE(session.OpenContextMenu({100, 100}).has_value());
    // Tool 23 is still active here; the open menu takes precedence over it.
    EXPECT_EQ(session.CursorRequest().kind, 0);

    FakePresenter presenter2;
    application::DocumentSession uninitialized(&presenter2);
    EXPECT_EQ(uninitialized.CursorRequest().kind, 0);
}

TEST_F(SessionFixture, TheOpenContextMenuHoldsBackInputUntilFocusIsLost) {
    ASSERT_TRUE(session.OpenContextMenu({400, 300}).has_value());
    ASSERT_TRUE(session.GetContextMenu().has_value());
    // Kept to compare with the next opening: every opening in this test gets a new number, so a
    // reopened menu can be told from the earlier one even at the same position.
    const std::uint64_t serial = session.GetContextMenu()->serial;
    EXPECT_TRUE(session.LastInputReport().handled);

    InputEvent key;
    key.kind = InputEventKind::kKeyDown;
    key.key = InputKey::kE;  // the Eraser's shortcut (tool 6)
    session.HandleInput(key, {}, {800, 600}, 1.0f);
    // The key was swallowed by the menu: the tool did not change and the menu is still open.
    EXPECT_EQ(session.GetTools().ActiveToolId(), tools::ToolId(3));
    EXPECT_TRUE(session.GetContextMenu().has_value());

    InputEvent focus;
    focus.kind = InputEventKind::kFocusLost;
    session.HandleInput(focus, {}, {800, 600}, 1.0f);
    EXPECT_FALSE(session.GetContextMenu().has_value());

    ASSERT_TRUE(session.OpenContextMenu({400, 300}).has_value());
    EXPECT_EQ(session.GetContextMenu()->serial, serial + 1);

    // Without the menu the same key reaches the tools.
    session.HandleInput(focus, {}, {800, 600}, 1.0f);
    // The focus event just before this closed the reopened menu, so the identical key event now
    // activates tool 6.
    session.HandleInput(key, {}, {800, 600}, 1.0f);
    EXPECT_EQ(session.GetTools().ActiveToolId(), tools::ToolId(6));
}

TEST_F(SessionFixture, InputTheInterfaceTakesCancelsSelectsPress) {
    InputEvent press;
    press.kind = InputEventKind::kButtonDown;
    press.button = application::InputButton::kLeft;
    press.position = {400, 300};
    session.HandleInput(press, {}, {800, 600}, 1.0f);
    // ASSERT, because the rest of the test is about losing this capture and would mean nothing
    // without it.
    ASSERT_TRUE(session.GetTools().IsPointerCaptured());
    InputEvent move = press;
    move.kind = InputEventKind::kPointerMove;
    move.position = {420, 310};
    session.HandleInput(move, {}, {800, 600}, 1.0f);  // an uncaptured drag keeps it
    EXPECT_TRUE(session.GetTools().IsPointerCaptured());
    // The same move as before, but now with the first flag set to say that the interface takes it.
    // Only that difference makes the tool give up its press.
    session.HandleInput(move, {true, false}, {800, 600}, 1.0f);
    EXPECT_FALSE(session.GetTools().IsPointerCaptured());
}

TEST_F(SessionFixture, EscapeWithSelectLeavesTheOpenedGroup) {
    const model::DrawingElement group = sessiontest::GroupedSquare(session, 0, 0, 1);
    sessiontest::Open(session, group);
    EXPECT_FALSE(session.GetEditingPath().IsRoot());

    InputEvent escape;
    escape.kind = InputEventKind::kKeyDown;
    escape.key = InputKey::kEscape;
    session.HandleInput(escape, {}, {800, 600}, 1.0f);
    // Escape leaves the group and empties the selection, but it does not dissolve the group: one
    // group is still counted below.
    EXPECT_TRUE(session.GetEditingPath().IsRoot());
    EXPECT_TRUE(session.GetSelection().GetElements().empty());
    session.HandleInput(escape, {}, {800, 600}, 1.0f);  // at the root: nothing
    EXPECT_TRUE(session.GetEditingPath().IsRoot());
    EXPECT_EQ(session.GetModel().GetEntities().GetGroups().size(), 1u);
    EXPECT_EQ(fixtures::ValidationError(session.GetModel()), "");
}

TEST_F(SessionFixture, RevalidationFallsBackWhenTheOpenedGroupGoes) {
    const model::DrawingElement group = sessiontest::GroupedSquare(session, 0, 0, 1);
    sessiontest::Open(session, group);
    // Selecting a face inside the opened group makes both the editing path and the selection refer
    // to things the undo takes away. Neither may keep pointing at them.
    sessiontest::Select(session, {session.GetEditingPath().GetEntities().GetFaces().front()});

    // Undoing "Make Group" erases the opened group.
    ASSERT_TRUE(session.ApplyCommand(UiCommand{UndoCommand{}}).has_value());
    EXPECT_TRUE(session.GetEditingPath().IsRoot());
    EXPECT_TRUE(session.GetSelection().GetElements().empty());
    EXPECT_EQ(session.GetModel().GetEntities().GetGroups().size(), 0u);
    // The square itself survives the undo: its one face is back among the model's top-level
    // entities.
    EXPECT_EQ(session.GetModel().GetEntities().GetFaces().size(), 1u);
    EXPECT_EQ(fixtures::ValidationError(session.GetModel()), "");
}

TEST_F(SessionFixture, HidingTheOpenedGroupOrASelectedFace) {
    auto drawn = DrawSquare(session, 0, 0, 1);
    auto other = DrawSquare(session, 3, 0, 1);
    sessiontest::Select(session, drawn);
    ASSERT_TRUE(session.ApplyCommand(UiCommand{MakeGroupCommand{}}).has_value());
    // Making a group leaves the new group selected, which is how it is found here. It has to be
    // remembered now, because the next selection replaces it.
    const model::DrawingElement group = session.GetSelection().GetElements().front();

    // A selected face hidden: it leaves the selection, the context stays.
    sessiontest::Select(session, other);
    ASSERT_TRUE(sessiontest::SetHidden(session, other.front(), true).has_value());
    EXPECT_TRUE(session.GetEditingPath().IsRoot());
    // The square was selected as one face and four edges. Hiding the face drops only that element,
    // so 5 - 1 = 4 remain.
    EXPECT_EQ(session.GetSelection().GetElements().size(), 4u);
    EXPECT_FALSE(session.GetSelection().Contains(other.front()));

    // The opened group hidden: back to the nearest visible context.
    sessiontest::Open(session, group);
    // The group is hidden while it is open for editing. It lies directly under the root, so the
    // root is the nearest context that is still visible.
    ASSERT_TRUE(sessiontest::SetHidden(session, group, true).has_value());
    EXPECT_TRUE(session.GetEditingPath().IsRoot());
    EXPECT_EQ(fixtures::ValidationError(session.GetModel()), "");
}

}  // namespace
