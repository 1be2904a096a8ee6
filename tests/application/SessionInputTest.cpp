/*
 * Drives a session with made-up pointer and key events and checks what they do to the selection,
 * the opened group, the model and its undo name. Events go through a small helper that uses one
 * fixed viewport size and scale. Clicks land either on the viewport centre or on a model point
 * projected with the session's own camera, so the pixel hits the intended geometry. Most tests end
 * by validating the model, to catch edits that leave it inconsistent.
 */
#include <gtest/gtest.h>

#include "application/DocumentSession.h"
#include "application/SessionTestSupport.h"
#include "fixtures/ModelFixtures.h"
#include "tools/Tools.h"
#include "viewport/ViewProjection.h"

namespace {

using application::InputButton;
using application::InputEvent;
using application::InputEventKind;
using application::InputKey;
using sessiontest::SessionFixture;

// The viewport as the user works it: 800 x 600 framebuffer pixels at scale 1; the
// default view looks at the origin, which lies at the centre.
struct ViewportUser {
    application::DocumentSession& session;

    // The size must match the one given to ValidateCamera in the tests, or projected points would
    // miss their edges.
    void Send(InputEvent event) { session.HandleInput(event, {}, {800, 600}, 1.0f); }
    void Move(float x, float y) {
        InputEvent event;
        event.kind = InputEventKind::kPointerMove;
        event.position = {x, y};
        Send(event);
    }
    // Moves first, as a real pointer would, then presses and releases at the same point, so that
    // no drag arises.
    void Click(float x, float y) {
        Move(x, y);
        InputEvent event;
        event.position = {x, y};
        event.button = InputButton::kLeft;
        event.kind = InputEventKind::kButtonDown;
        Send(event);
        event.kind = InputEventKind::kButtonUp;
        Send(event);
    }
    void Key(InputKey key) {
        InputEvent event;
        event.kind = InputEventKind::kKeyDown;
        event.key = key;
        Send(event);
        event.kind = InputEventKind::kKeyUp;
        Send(event);
    }
};

TEST_F(SessionFixture, DoubleClickOpensAGroupAndAClickOutsideItsBoxLeavesIt) {
    const model::DrawingElement group = sessiontest::GroupedSquare(session, -0.5, -0.5, 1);
    // GroupedSquare leaves the group selected; clearing it makes the selection checked below the
    // work of the click.
    session.GetSelection().Clear();
    ViewportUser user{session};
    user.Move(400, 300);

    user.Click(400, 300);
    EXPECT_EQ(session.GetSelection().GetElements(), std::vector<model::DrawingElement>{group});
    EXPECT_TRUE(session.GetEditingPath().IsRoot());
    // The second click at the same point, straight after the first, makes the double click. One
    // click only selects, and the editing path stays at the root.
    user.Click(400, 300);
    ASSERT_EQ(session.GetEditingPath().GetContainers().size(), 1u);
    EXPECT_EQ(session.GetEditingPath().GetContainers().front(), group);
    EXPECT_EQ(session.GetTools().ActiveToolId(), tools::ToolId(3));
    EXPECT_TRUE(session.GetEditingContext().local_bounds.has_value());

    user.Click(20, 20);  // the sky, outside the group's box
    EXPECT_TRUE(session.GetEditingPath().IsRoot());
    EXPECT_EQ(fixtures::ValidationError(session.GetModel()), "");
}

TEST_F(SessionFixture, TheEraserEditsThroughTheSessionAndTheEditIsUndoable) {
    const auto drawn = sessiontest::DrawSquare(session, -0.5, -0.5, 1);  // face, then four edges
    auto projection = viewport::detail::ValidateCamera(session.GetView().GetCamera(), {800, 600});
    ASSERT_TRUE(projection.has_value());
    // The square runs from -0.5 to 0.5, so this is the middle of its right edge, away from the
    // corners.
    const cgmath::Point2<float> edge = projection->Project({0.5, 0, 0}).screen;  // on the edge x = 0.5
    ViewportUser user{session};
    user.Key(InputKey::kE);
    ASSERT_EQ(session.GetTools().ActiveToolId(), tools::ToolId(6));
    user.Click(edge.x, edge.y);
    EXPECT_EQ(session.GetModel().GetUndoName(), "Erase edges");
    // The square was drawn as one curve, which goes as a whole.
    EXPECT_EQ(session.GetModel().GetEntities().GetEdges().size(), 0u);
    EXPECT_EQ(session.GetModel().GetEntities().GetFaces().size(), 0u);
    EXPECT_TRUE(session.LastInputReport().committed);

    ASSERT_TRUE(session.ApplyCommand(UiCommand{UndoCommand{}}).has_value());
    EXPECT_EQ(session.GetModel().GetEntities().GetEdges().size(), 4u);
    EXPECT_EQ(session.GetModel().GetEntities().GetFaces().size(), 1u);
    // The face handle was taken before the erase and must refer to a live face again after the
    // undo.
    EXPECT_TRUE(drawn.front().IsValid());
    EXPECT_FALSE(session.IsSceneFailed());
    EXPECT_EQ(fixtures::ValidationError(session.GetModel()), "");
}

TEST_F(SessionFixture, WhileTheSceneFailsTheToolsCannotEdit) {
    sessiontest::DrawSquare(session, -0.5, -0.5, 1);
    auto projection = viewport::detail::ValidateCamera(session.GetView().GetCamera(), {800, 600});
    ASSERT_TRUE(projection.has_value());
    const cgmath::Point2<float> edge = projection->Project({0.5, 0, 0}).screen;
    presenter.refuse = true;
    // The edit is reported as failed because the scene could not be shown, but it stays in the
    // model: "Hide" is still the undo name further down.
    EXPECT_EQ(sessiontest::SetHidden(session, session.GetModel().GetEntities().GetFaces().front(), true),
              std::unexpected(document::DocumentError{3, "Could not render the edited model: refused"}));
    ASSERT_TRUE(session.IsSceneFailed());

    ViewportUser user{session};
    user.Key(InputKey::kE);
    // The click has no effect while the scene is failed: all four edges remain and no new undo
    // step appears.
    user.Click(edge.x, edge.y);
    EXPECT_EQ(session.GetModel().GetEntities().GetEdges().size(), 4u);
    EXPECT_EQ(session.GetModel().GetUndoName(), "Hide");

    presenter.refuse = false;
    // A frame with a willing presenter clears the failure. The same click then erases without
    // pressing E again, so the tool chosen during the failure is still active.
    session.Update({800, 600}, 1.0f);
    user.Click(edge.x, edge.y);
    EXPECT_EQ(session.GetModel().GetEntities().GetEdges().size(), 0u);
    EXPECT_EQ(fixtures::ValidationError(session.GetModel()), "");
}

TEST_F(SessionFixture, TheDeleteKeyErasesTheSelection) {
    const model::DrawingElement group = sessiontest::GroupedSquare(session, -0.5, -0.5, 1);
    ViewportUser user{session};
    // Needs no click first, since GroupedSquare has left the group selected.
    user.Key(InputKey::kDelete);
    EXPECT_FALSE(group.IsValid());
    EXPECT_EQ(session.GetModel().GetUndoName(), "Delete selection");
    EXPECT_EQ(fixtures::ValidationError(session.GetModel()), "");
}

TEST_F(SessionFixture, ASecondaryClickOnAGroupSelectsItForTheMenu) {
    const model::DrawingElement group = sessiontest::GroupedSquare(session, -0.5, -0.5, 1);
    session.GetSelection().Clear();
    ViewportUser user{session};
    user.Move(400, 300);
    // Built by hand because Click sends the left button. The selection was cleared above, so the
    // group found in it comes from this right click.
    InputEvent event;
    event.position = {400, 300};
    event.button = InputButton::kRight;
    event.kind = InputEventKind::kButtonDown;
    user.Send(event);
    event.kind = InputEventKind::kButtonUp;
    user.Send(event);
    ASSERT_TRUE(session.GetContextMenu().has_value());
    EXPECT_EQ(session.GetSelection().GetElements(), std::vector<model::DrawingElement>{group});
    EXPECT_TRUE(session.LastInputReport().handled);
}

}  // namespace
