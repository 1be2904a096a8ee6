// The capture that the transform tools share: preview segments of a lone
// vertex and of selected containers (outlined or boxed), staleness after
// outside changes, bounds in the context's or a container's frame, and erasing
// copies with the vertices they leave behind.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "ToolTestSession.h"
#include "model/Component.h"
#include "model/Geometry.h"
#include "model/ModelBuilder.h"
#include "tools/TransformSession.h"

namespace {

using cgmath::Affine3;
using tool_test::Point;
using tool_test::Session;
using tools::TransformSession;

// A definition holding `count` separate unit segments along +X, one per row.
model::ComponentDefinition SegmentRows(model::ModelBuilder& builder, int count) {
    const model::ComponentDefinition definition = builder.AddComponentDefinition("");
    for (int i = 0; i < count; ++i) {
        // The rows lie 0.01 apart and share no ends, so the definition has exactly `count` edges
        // and twice as many vertices.
        fixtures::AddSegment(builder, definition.GetEntities(), {0, 0.01 * i, 0}, {1, 0.01 * i, 0});
    }
    return definition;
}

// Two groups of `first` and `second` segments, side by side, both selected.
struct TwoGroups {
    model::Model model;
    model::Group a;
    model::Group b;
};
// Each group gets a definition of its own, so the two edge counts can differ. The second group is
// shifted by 2 along X, which leaves a gap between the first group's ends at x = 1 and its own
// start at x = 2.
TwoGroups MakeTwoGroups(int first, int second, bool hide_second = false) {
    model::ModelBuilder builder;
    const model::Entities root = builder.GetEntities();
    const model::Group a = builder.AddGroup(root, "", SegmentRows(builder, first), {});
    const model::Group b = builder.AddGroup(root, "", SegmentRows(builder, second),
                                            Affine3<double>::Translation({2, 0, 0}), std::nullopt, hide_second);
    return {fixtures::Finish(builder), a, b};
}

TEST(TransformSessionPreview, ALoneCornerStretchesItsTwoEdgesAndMovesNothingElse) {
    fixtures::UnitSquare square = fixtures::MakeUnitSquare();
    Session session(std::move(square.model));
    // The face handle is used after its model has moved into the session, so this relies on
    // handles surviving a move of the model.
    const model::Vertex corner = square.face.GetOuterLoop().GetEdgeUses()[0].GetStart();

    TransformSession transform;
    transform.Capture(session.Context(), corner);
    // Segments are stored as pairs of points: the two edges that meet at the corner give 2 * 2 =
    // 4. Neither edge moves as a whole, so the moved list stays empty.
    EXPECT_EQ(transform.GetAffectedSegments().size(), 4u);
    EXPECT_TRUE(transform.GetMovedSegments().empty());
    const std::vector<bool>& flags = transform.GetMovingFlags();
    // One end of each edge is the corner and gets a set flag. The two far ends stay where they
    // are.
    EXPECT_EQ(std::count(flags.begin(), flags.end(), true), 2);

    // Cleared first so that the counts below cover what DrawPreview adds and nothing older.
    session.View().ClearOverlay();
    transform.DrawPreview(session.View(), Affine3<double>::Translation({0, 0, 1}), true);
    EXPECT_TRUE(session.View().GetOverlayPrimitives().empty());
    // The same capture and the same translation as before: just the last argument decides whether
    // the stretched edges are drawn. Both edges go into a single primitive.
    transform.DrawPreview(session.View(), Affine3<double>::Translation({0, 0, 1}), false);
    EXPECT_EQ(session.View().GetOverlayPrimitives().size(), 1u);
}

TEST(TransformSessionPreview, ContainersAreOutlinedUpToTheCapThenBoxed) {
    struct Case {
        int first, second;
        bool hide_second, show_hidden;
        // Expected number of segment end points, two for each line. An outlined group gives two
        // per edge, a boxed one 12 box edges * 2 = 24.
        std::size_t points;
    };
    // The cap counts the edges of all drawn containers together, not of each one. 512 + 513 = 1025
    // goes over it although neither group does so alone, and both groups turn into boxes: 2 * 24 =
    // 48. A hidden group adds nothing to the sum, so the remaining 512 edges are outlined with
    // 1024 points.
    const Case cases[] = {
        {512, 512, false, false, 2048},  // exactly 1024 edges: outlined
        {512, 513, false, false, 48},    // one more: two boxes
        {512, 513, true, false, 1024},   // the hidden group is left out
        {512, 513, true, true, 48},      // unless hidden objects are shown
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.first << " + " << c.second << " hidden " << c.hide_second);
        TwoGroups groups = MakeTwoGroups(c.first, c.second, c.hide_second);
        Session session(std::move(groups.model));
        // Set before the capture, because Capture gathers the segments. The checks below read them
        // without drawing anything.
        session.View().SetShowHiddenObjects(c.show_hidden);
        ASSERT_TRUE(session.Selection().Add(groups.a).has_value());
        ASSERT_TRUE(session.Selection().Add(groups.b).has_value());
        TransformSession transform;
        transform.Capture(session.Context(), std::nullopt);
        EXPECT_EQ(transform.GetContainerSegments().size(), c.points);
        // Containers have a list of their own. No loose edge is selected or touched here, so the
        // list of affected edges stays empty.
        EXPECT_TRUE(transform.GetAffectedSegments().empty());
    }
}

TEST(TransformSessionPreview, HiddenAndSoftEdgesNeedHiddenGeometry) {
    model::ModelBuilder builder;
    const model::Entities root = builder.GetEntities();
    const std::vector<model::Vertex> v = fixtures::AddVertices(builder, root, {{0, 0, 0}, {1, 0, 0}, {2, 0, 0}, {3, 0, 0}});
    const model::Edge shown = builder.AddEdge(root, v[0], v[1]);
    builder.AddEdge(root, v[1], v[2], std::nullopt, {.soft = 1});
    builder.AddEdge(root, v[2], v[3], std::nullopt, {.hidden = 1});
    Session session(fixtures::Finish(builder));
    for (const bool show : {false, true}) {
        SCOPED_TRACE(show);
        session.View().SetShowHiddenGeometry(show);
        // Replaces the selection, since the session is shared by both rounds and the edge is still
        // selected in the second one.
        ASSERT_TRUE(session.Selection().SelectOnly(shown).has_value());
        TransformSession transform;
        // Captures the selected edge and the lone vertex v2 together, so v0, v1 and v2 move while
        // v3 stays.
        transform.Capture(session.Context(), v[2]);
        // The shown edge moves; the soft one stretches from v1 and v2; the hidden one from v2.
        EXPECT_EQ(transform.GetAffectedSegments().size(), show ? 6u : 2u);
        // Two points in both rounds, for the selected edge alone. The soft edge has both ends
        // moving as well, yet it counts as affected and not as moved, because it was not captured
        // itself.
        EXPECT_EQ(transform.GetMovedSegments().size(), 2u);
    }
}

// A session on a unit cube whose top face is selected from the start. The tests change the model
// through Lift, which keeps the session in step with it, or by hand where the session is meant to
// fall behind.
class TransformSessionOnCube : public testing::Test {
protected:
    // The session takes the model out of cube_, so cube_ must be declared before session_. The
    // handles in cube_.cube stay in use afterwards.
    TransformSessionOnCube() : cube_(fixtures::MakeUnitCube()), session_(std::move(cube_.model)) {
        // Not an ASSERT, because googletest's fatal assertions return from the function and cannot
        // be used in a constructor.
        EXPECT_TRUE(session_.Selection().Add(cube_.cube.faces[fixtures::Cube::kTop]).has_value());
    }
    // Moves the top face up by `dz` in its own operation.
    void Lift(double dz) {
        auto operation = session_.Model().BeginOperation("Move");
        ASSERT_TRUE(operation.has_value());
        const model::DrawingElement top = cube_.cube.faces[fixtures::Cube::kTop];
        ASSERT_TRUE(session_.Model().GetEntities()
                        .TransformEntities(*operation, std::span(&top, 1), Affine3<double>::Translation({0, 0, dz}))
                        .has_value());
        auto changes = operation->Commit();
        ASSERT_TRUE(changes.has_value());
        // Passes the committed changes on to the session. Without this step its queries would lag
        // behind the model, and IsCurrent would be false even with no capture.
        session_.Sync(*changes);
    }

    fixtures::UnitCube cube_;
    Session session_;
};

TEST_F(TransformSessionOnCube, IsCurrentFollowsOwnAndOutsideChanges) {
    TransformSession transform;
    EXPECT_TRUE(transform.IsCurrent(session_.Context()));  // no capture
    transform.Capture(session_.Context(), std::nullopt);
    EXPECT_TRUE(transform.IsCurrent(session_.Context()));

    Lift(0.5);  // own commit, then recorded
    // A commit makes the capture stale no matter who made it. RecordCommit is what marks the new
    // state as the tool's own, so a tool must call it after each commit it wants to carry on from.
    EXPECT_FALSE(transform.IsCurrent(session_.Context()));
    transform.RecordCommit(*session_.Context().document);
    EXPECT_TRUE(transform.IsCurrent(session_.Context()));

    Lift(0.5);  // an outside commit
    EXPECT_FALSE(transform.IsCurrent(session_.Context()));

    transform.Capture(session_.Context(), std::nullopt);
    session_.Undo();
    EXPECT_FALSE(transform.IsCurrent(session_.Context()));
    // Redo brings back the very geometry that was captured, and the capture is still stale.
    // Staleness therefore follows the changes made to the document and does not come from
    // comparing shapes.
    auto redone = session_.Model().Redo();
    ASSERT_TRUE(redone.has_value());
    session_.Sync(*redone);
    EXPECT_FALSE(transform.IsCurrent(session_.Context()));

    // A reordered selection of the same elements is another selection.
    transform.Capture(session_.Context(), std::nullopt);
    ASSERT_TRUE(session_.Selection().Add(cube_.cube.faces[fixtures::Cube::kBottom]).has_value());
    transform.Capture(session_.Context(), std::nullopt);
    // The capture saw top, then bottom; the selection is rebuilt as bottom, then top. The model
    // does not change in between, so the selection is all that can make the capture stale.
    session_.Selection().Clear();
    ASSERT_TRUE(session_.Selection().Add(cube_.cube.faces[fixtures::Cube::kBottom]).has_value());
    ASSERT_TRUE(session_.Selection().Add(cube_.cube.faces[fixtures::Cube::kTop]).has_value());
    EXPECT_FALSE(transform.IsCurrent(session_.Context()));

    // Without a capture it only asks whether the queries match the model.
    transform.Reset();
    EXPECT_TRUE(transform.IsCurrent(session_.Context()));
    Lift(0.5);
    // The same steps as Lift but without the final Sync, which leaves the session's queries one
    // commit behind the model.
    auto operation = session_.Model().BeginOperation("Move");
    ASSERT_TRUE(operation.has_value());
    const model::DrawingElement top = cube_.cube.faces[fixtures::Cube::kTop];
    ASSERT_TRUE(session_.Model().GetEntities()
                    .TransformEntities(*operation, std::span(&top, 1), Affine3<double>::Translation({0, 0, 1}))
                    .has_value());
    ASSERT_TRUE(operation->Commit().has_value());  // queries not rebuilt
    EXPECT_FALSE(transform.IsCurrent(session_.Context()));
}

TEST_F(TransformSessionOnCube, ACapturedFaceBoundsItsOwnVerticesAndAPointIsUnusable) {
    TransformSession transform;
    transform.Capture(session_.Context(), std::nullopt);
    ASSERT_TRUE(transform.ComputeBounds(session_.View(), false));
    // The face is flat, so minimum and maximum share z = 1. A box without thickness on one axis is
    // still usable; the single vertex below has no extent on any axis and is refused.
    EXPECT_EQ(transform.GetBounds().min, (Point{0, 0, 1}));
    EXPECT_EQ(transform.GetBounds().max, (Point{1, 1, 1}));

    // Emptied so that the vertex is all that the next capture holds.
    session_.Selection().Clear();
    const model::Vertex corner = cube_.cube.vertices[0];
    transform.Capture(session_.Context(), corner);
    EXPECT_FALSE(transform.ComputeBounds(session_.View(), false));
}

TEST(TransformSessionBounds, OneGroupUsesItsAxesTwoUseTheContexts) {
    model::ModelBuilder builder;
    const model::Entities root = builder.GetEntities();
    const model::ComponentDefinition definition = builder.AddComponentDefinition("");
    fixtures::AddCube(builder, definition.GetEntities(), {0, 0, 0}, 1);
    const double c = std::cos(M_PI / 6), s = std::sin(M_PI / 6);
    // The columns are the X, Y and Z axes turned by 30 degrees about Z, followed by the origin at
    // x = 5.
    const Affine3<double> turned = Affine3<double>::FromColumns({c, s, 0}, {-s, c, 0}, {0, 0, 1}, {5, 0, 0});
    const model::Group a = builder.AddGroup(root, "", definition, turned);
    const model::Group b = builder.AddGroup(root, "", definition, {});
    Session session(fixtures::Finish(builder));

    ASSERT_TRUE(session.Selection().Add(a).has_value());
    TransformSession transform;
    transform.Capture(session.Context(), std::nullopt);
    ASSERT_TRUE(transform.ComputeBounds(session.View(), true));
    EXPECT_EQ(transform.GetBoundsFrame(), turned);
    // In the group's own frame the cube is 1 wide. Measured along the context's axes the turned
    // cube would be c + s, about 1.366, so this value shows which axes were used.
    EXPECT_NEAR(transform.GetBounds().max.x - transform.GetBounds().min.x, 1, 1e-12);

    ASSERT_TRUE(session.Selection().Add(b).has_value());
    transform.Capture(session.Context(), std::nullopt);
    ASSERT_TRUE(transform.ComputeBounds(session.View(), true));
    // Two groups have no common frame, so the bounds fall back to the context's axes, which are
    // the identity at the root.
    EXPECT_EQ(transform.GetBoundsFrame(), Affine3<double>::Identity());
    EXPECT_NEAR(transform.GetBounds().min.x, 0, 1e-12);
    // The unturned cube starts at x = 0. The farthest corner of the turned one is its local (1,
    // 0), which lands at 5 + c, about 5.866.
    EXPECT_NEAR(transform.GetBounds().max.x, 5 + c, 1e-12);
}

TEST(EraseElementsWithVertices, AnEmptySpanChangesNothingAFreeEdgeGoesWithItsEnds) {
    model::ModelBuilder builder;
    const fixtures::Segment segment = fixtures::AddSegment(builder, builder.GetEntities(), {0, 0, 0}, {1, 0, 0});
    model::Model model = fixtures::Finish(builder);
    const model::Entities root = model.GetEntities();

    auto operation = model.BeginOperation("Erase");
    ASSERT_TRUE(operation.has_value());
    ASSERT_TRUE(tools::EraseElementsWithVertices(root, *operation, {}).has_value());
    // The empty call must not leave even an empty edit behind. The same operation then goes on to
    // erase the edge.
    EXPECT_FALSE(operation->HasChanges());

    const model::DrawingElement edge = segment.edge;
    ASSERT_TRUE(tools::EraseElementsWithVertices(root, *operation, std::span(&edge, 1)).has_value());
    ASSERT_TRUE(operation->Commit().has_value());
    EXPECT_TRUE(root.GetEdges().empty());
    // Nothing else uses the two end vertices, so they go with the edge. Erasing the edge alone
    // would leave them behind as loose points.
    EXPECT_TRUE(root.GetVertices().empty());
    EXPECT_EQ(fixtures::ValidationError(model), "");
}

}  // namespace
