// The Eraser on small models: a click erases the edge under the pointer with
// its whole curve, faces in front and closed groups protect edges, a fast drag
// erases every edge it crosses, and Escape or a vanished edge erase nothing.
#include <gtest/gtest.h>

#include <variant>
#include <vector>

#include "ToolTestSession.h"
#include "model/Geometry.h"
#include "model/ModelBuilder.h"
#include "tools/EraserTool.h"

namespace {

using tool_test::Point;
using tool_test::Screen;
using tool_test::Session;
using tools::EraserTool;

// The result is in the coordinates of the edge's own definition; for an edge inside a group or
// component it still needs the placement. The middle keeps a click well away from the edge's ends.
Point Midpoint(const model::Edge& edge) {
    return (edge.GetStart().GetPosition() + edge.GetEnd().GetPosition()) * 0.5;
}

// Five separate vertical segments x = 0, 0.5, ..., 2 from y = 0 to y = 1 in z = 0.
struct Fence {
    model::Model model;
    // Post i stands at x = 0.5 * i, so posts[4] is the one at x = 2. The tests rely on this order.
    std::vector<model::Edge> posts;
};

Fence MakeFence() {
    model::ModelBuilder builder;
    std::vector<model::Edge> posts;
    for (int i = 0; i < 5; ++i) {
        const double x = 0.5 * i;
        posts.push_back(fixtures::AddSegment(builder, builder.GetEntities(), {x, 0, 0}, {x, 1, 0}).edge);
    }
    return {fixtures::Finish(builder), posts};
}

// The click hits one of 24 edges, and the whole curve goes in one operation. The single undo
// therefore brings back all 24 edges and the face, and leaves nothing more to undo.
TEST(EraserClick, ErasesAWholeCircleInOneStep) {
    const fixtures::Circle24 circle = fixtures::MakeCircle24();
    Session session(circle.model);
    session.View().GetCamera() = tool_test::TopDown(0, 0, 5);
    EraserTool tool;

    const tools::ToolResult result = session.Click(tool, session.ScreenOf(Midpoint(circle.edges[5])));
    ASSERT_TRUE(result.has_value()) << result.error().message;
    EXPECT_TRUE(result->handled);
    EXPECT_TRUE(result->changes.has_value());
    // Read again after the undo: the handle shows the model's current state and is no copy of it.
    const model::Entities root = session.Model().GetEntities();
    EXPECT_EQ(root.GetEdges().size(), 0u);
    EXPECT_EQ(root.GetFaces().size(), 0u);  // the disc lost its boundary
    EXPECT_EQ(session.Model().GetUndoName(), "Erase edges");
    session.ExpectValid();

    session.Undo();
    EXPECT_EQ(root.GetEdges().size(), 24u);
    EXPECT_EQ(root.GetFaces().size(), 1u);
    EXPECT_FALSE(session.Model().CanUndo());  // one step only
}

TEST(EraserClick, AFaceInFrontProtectsTheEdgeBehindIt) {
    const fixtures::UnitCube cube = fixtures::MakeUnitCube();
    Session session(cube.model);
    // From here the line of sight to (0.5, 1, 0) passes y = 0 after three quarters of its way, at
    // height 3 - 0.75 * 3 = 0.75. That is within the front face, which therefore hides the bottom
    // back edge.
    session.View().GetCamera() = drawing::Camera({0.5, -3, 3}, {0.5, 0.5, 0.5}, {0, 0, 1}, true, 45);
    EraserTool tool;
    const model::Entities root = session.Model().GetEntities();

    // The bottom back edge lies behind the front face.
    tools::ToolResult result = session.Click(tool, session.ScreenOf({0.5, 1, 0}));
    ASSERT_TRUE(result.has_value());
    EXPECT_TRUE(result->handled);
    // A protected edge is no error: the click is handled, but nothing is committed and no undo
    // step appears.
    EXPECT_FALSE(result->changes.has_value());
    EXPECT_EQ(root.GetEdges().size(), 12u);
    EXPECT_FALSE(session.Model().CanUndo());

    // The top front edge is seen: it goes, with the two faces it bounded.
    result = session.Click(tool, session.ScreenOf({0.5, 0, 1}));
    ASSERT_TRUE(result.has_value());
    EXPECT_TRUE(result->changes.has_value());
    // One of 12 edges is gone, and the two faces that met in it with it, so 6 - 2 = 4 faces stay.
    EXPECT_EQ(root.GetEdges().size(), 11u);
    EXPECT_EQ(root.GetFaces().size(), 4u);
    session.ExpectValid();
}

// The same edge and the same screen point are tried twice, first from the root and then with the
// component open. The editing path is the one difference, so it alone decides whether the edge can
// be erased.
TEST(EraserClick, EdgesInsideAClosedGroupStayUntilItIsOpened) {
    const fixtures::GroupWithInstance nested = fixtures::MakeGroupWithInstance();
    Session session(nested.model);
    // The instance lies in the group, so its placement applies first and stands on the right.
    // Swapping the factors would in general give another point and the click could miss the edge.
    const cgmath::Affine3<double> to_world = nested.kGroupPlacement * nested.kInstancePlacement;
    const model::Edge edge = nested.part_face.GetOuterLoop().GetEdgeUses().front().GetEdge();
    const Point on_edge = to_world.TransformPoint(Midpoint(edge));
    session.View().GetCamera() = tool_test::TopDown(on_edge.x, on_edge.y, 20);
    EraserTool tool;
    const Screen at = session.ScreenOf(on_edge);
    const model::Entities part = nested.part_definition.GetEntities();

    // Neither highlighted nor erased from the root.
    ASSERT_TRUE(tool.OnPointerMove(session.Context(), 0, at).has_value());
    // The highlight drawn by DrawOverlay comes from the edges that the last pointer move found, so
    // both are checked.
    EXPECT_TRUE(tool.GetHoverEdges().empty());
    tool.DrawOverlay(session.Context());
    EXPECT_TRUE(session.View().GetOverlayPrimitives().empty());
    tools::ToolResult result = session.Click(tool, at);
    ASSERT_TRUE(result.has_value());
    EXPECT_FALSE(result->changes.has_value());
    EXPECT_EQ(part.GetEdges().size(), 4u);

    // With the component open for editing it is both.
    session.Edit(tool_test::PathThrough(session.Model(), {nested.group, nested.instance}));
    ASSERT_TRUE(tool.OnPointerMove(session.Context(), 0, at).has_value());
    // ASSERT_ here and below, because front() on an empty list is undefined.
    ASSERT_EQ(tool.GetHoverEdges().size(), 1u);
    EXPECT_TRUE(tool.GetHoverEdges().front() == edge);
    tool.DrawOverlay(session.Context());
    ASSERT_EQ(session.View().GetOverlayPrimitives().size(), 1u);
    const auto* highlight = std::get_if<drawing::WorldPrimitive>(&session.View().GetOverlayPrimitives().front());
    ASSERT_NE(highlight, nullptr);
    EXPECT_EQ(highlight->color, (drawing::Color{0.1f, 0.35f, 1.0f, 1.0f}));
    EXPECT_EQ(highlight->line_width, 3.0f);
    ASSERT_EQ(highlight->points.size(), 2u);
    // The overlay holds world positions, so the edge's start has to go through both placements
    // before it is compared.
    EXPECT_NEAR(Distance(highlight->points[0], to_world.TransformPoint(edge.GetStart().GetPosition())), 0, 1e-12);

    result = session.Click(tool, at);
    ASSERT_TRUE(result.has_value());
    EXPECT_TRUE(result->changes.has_value());
    // The part's square loses one of its four edges and with it the closed boundary of its face.
    EXPECT_EQ(part.GetEdges().size(), 3u);
    EXPECT_EQ(part.GetFaces().size(), 0u);
    session.ExpectValid();
}

class EraserOnFence : public testing::Test {
protected:
    // The session takes the model from fence_, which must be declared first for that reason.
    EraserOnFence() : fence_(MakeFence()), session_(fence_.model) {
        session_.View().GetCamera() = tool_test::TopDown(1, 0.5);
    }
    // Counts in the fixture's own model handle, which follows what the session's operations do.
    std::size_t EdgeCount() const { return fence_.model.GetEntities().GetEdges().size(); }

    Fence fence_;
    Session session_;
    EraserTool tool_;
};

// The path between two pointer positions counts, not just the positions themselves, or a fast drag
// would jump over posts. Edges are gathered during the drag and erased together on release.
TEST_F(EraserOnFence, AFastDragErasesEveryCrossedEdgeOnce) {
    const tools::ToolContext context = session_.Context();
    // The drag starts left of the first post. Going to x = 1.8 it crosses the posts at 0, 0.5, 1
    // and 1.5 and stops before the one at 2.
    const Screen left = session_.ScreenOf({-0.3, 0.5, 0});
    const Screen right = session_.ScreenOf({1.8, 0.5, 0});  // beyond four of the five posts
    ASSERT_TRUE(tool_.OnLeftDown(context, 0, left).has_value());
    // One jump across four posts, then back over two of them.
    ASSERT_TRUE(tool_.OnPointerMove(context, 0, right).has_value());
    EXPECT_EQ(tool_.StatusText(), "Drag across edges to erase them; release to finish. Esc cancels.");
    // The way back to x = 0.7 crosses the posts at 1.5 and 1 a second time. They must stay in the
    // set once, and passing them again must not drop them.
    ASSERT_TRUE(tool_.OnPointerMove(context, 0, session_.ScreenOf({0.7, 0.5, 0})).has_value());
    const tools::ToolResult result = tool_.OnLeftUp(context, 0, session_.ScreenOf({0.7, 0.5, 0}));
    // The tool was called directly here and not through the session's Click, so its result is
    // handed to the session before the model is checked.
    session_.Apply(result);
    ASSERT_TRUE(result.has_value()) << result.error().message;
    EXPECT_TRUE(result->changes.has_value());
    ASSERT_EQ(EdgeCount(), 1u);
    EXPECT_TRUE(fence_.model.GetEntities().GetEdges().front() == fence_.posts[4]);
    EXPECT_EQ(session_.Model().GetUndoName(), "Erase edges");
    EXPECT_EQ(tool_.StatusText(), "Click an edge or drag across multiple edges to erase them.");
    session_.ExpectValid();
    // One undo brings back the four posts, so the drag made one operation and not one for each
    // post.
    session_.Undo();
    EXPECT_EQ(EdgeCount(), 5u);
    EXPECT_FALSE(session_.Model().CanUndo());
}

// Nothing is erased before the release, so Escape has no model change to take back; it drops the
// gathered edges and the press.
TEST_F(EraserOnFence, EscapeDuringADragErasesNothing) {
    const tools::ToolContext context = session_.Context();
    ASSERT_TRUE(tool_.OnLeftDown(context, 0, session_.ScreenOf({-0.3, 0.5, 0})).has_value());
    // Three posts, at 0, 0.5 and 1, are gathered on this stretch, and one overlay primitive shows
    // them together.
    ASSERT_TRUE(tool_.OnPointerMove(context, 0, session_.ScreenOf({1.2, 0.5, 0})).has_value());
    tool_.DrawOverlay(context);
    EXPECT_EQ(session_.View().GetOverlayPrimitives().size(), 1u);
    session_.View().ClearOverlay();

    tool_.Cancel(context, tools::CancelReason::kEscape);
    tool_.DrawOverlay(context);
    EXPECT_TRUE(session_.View().GetOverlayPrimitives().empty());
    const tools::ToolResult result = tool_.OnLeftUp(context, 0, session_.ScreenOf({1.2, 0.5, 0}));
    ASSERT_TRUE(result.has_value());
    // The press was forgotten with the cancel, so this release is no longer the tool's.
    EXPECT_FALSE(result->handled);
    EXPECT_EQ(EdgeCount(), 5u);
    EXPECT_FALSE(session_.Model().CanUndo());
}

// Each click removes the next post, so after click i there are 5 - (i + 1) = 4 - i left: 4, 3, 2,
// 1.
TEST_F(EraserOnFence, ModifiersMakeNoDifference) {
    const std::uint32_t modifiers[] = {0, tools::kModifierShift, tools::kModifierCtrl, tools::kModifierAlt};
    for (std::size_t i = 0; i < std::size(modifiers); ++i) {
        SCOPED_TRACE(modifiers[i]);
        const tools::ToolResult result =
            session_.Click(tool_, session_.ScreenOf(Midpoint(fence_.posts[i])), modifiers[i]);
        ASSERT_TRUE(result.has_value());
        EXPECT_TRUE(result->changes.has_value());
        EXPECT_EQ(EdgeCount(), 4 - i);
    }
    session_.ExpectValid();
}

TEST_F(EraserOnFence, ClickOnNothingAddsNoUndoStep) {
    // The point is between two posts in x and well above their tops at y = 1, so there is no edge
    // near it. The click is still handled, but no empty operation reaches the undo list.
    const tools::ToolResult result = session_.Click(tool_, session_.ScreenOf({1.25, 3, 0}));
    ASSERT_TRUE(result.has_value());
    EXPECT_TRUE(result->handled);
    EXPECT_FALSE(result->changes.has_value());
    EXPECT_FALSE(session_.Model().CanUndo());
    EXPECT_EQ(EdgeCount(), 5u);
}

// The erasure is all or nothing. Posts 0 and 1 are gathered, post 0 is gone by the time of the
// release, and post 1 must stay although it could still be erased.
TEST_F(EraserOnFence, AnEdgeErasedDuringTheGestureRefusesTheWholeErasure) {
    const tools::ToolContext context = session_.Context();
    const Screen on_post = session_.ScreenOf(Midpoint(fence_.posts[0]));
    ASSERT_TRUE(tool_.OnLeftDown(context, 0, on_post).has_value());
    ASSERT_TRUE(tool_.OnPointerMove(context, 0, session_.ScreenOf(Midpoint(fence_.posts[1]))).has_value());

    // Something else erases the first post meanwhile; the view catches up.
    {
        // This can begin in the middle of the drag because the tool holds no operation open while
        // gathering; a nested one would be refused.
        auto operation = session_.Model().BeginOperation("Erase");
        ASSERT_TRUE(operation.has_value());
        const model::Edge gone[] = {fence_.posts[0]};
        ASSERT_TRUE(session_.Model().GetEntities().EraseEdges(*operation, gone).has_value());
        auto changes = operation->Commit();
        ASSERT_TRUE(changes.has_value());
        session_.Sync(*changes);
    }
    const tools::ToolResult result = tool_.OnLeftUp(context, 0, session_.ScreenOf(Midpoint(fence_.posts[1])));
    ASSERT_FALSE(result.has_value());
    EXPECT_EQ(result.error(), (tools::ToolError{6, "edge does not belong to this drawing context"}));
    // Five posts less the one erased by the other operation. The undo name below is also still
    // that operation's, so the tool left no step behind.
    EXPECT_EQ(EdgeCount(), 4u);
    EXPECT_EQ(session_.Model().GetUndoName(), "Erase");
    session_.ExpectValid();
}

TEST_F(EraserOnFence, PickFailuresAtThePressResetTheTool) {
    // The view has a size but no model, so the pick at the press fails whatever the position.
    viewport::View unbound;
    unbound.Resize(tool_test::kViewSize, tool_test::kViewSize, 1.0f);
    // A copy of the context in which just the view is replaced; the release below uses the
    // session's own context again.
    tools::ToolContext context = session_.Context();
    context.view = &unbound;
    tools::ToolResult result = tool_.OnLeftDown(context, 0, {100, 100});
    ASSERT_FALSE(result.has_value());
    EXPECT_EQ(result.error(), (tools::ToolError{5, "view has no bound model"}));
    result = tool_.OnLeftUp(session_.Context(), 0, {100, 100});
    ASSERT_TRUE(result.has_value());
    // The failed press was not kept, so the release finds no gesture to finish, even with a
    // working view.
    EXPECT_FALSE(result->handled);
}

}  // namespace
