// Curve insertion: polylines drawn segment by segment and chained into curves
// while their edges join end to start, the refusals (a failing segment undoes
// the whole call), and the recognition of closed polylines on one circle.
#include <cmath>
#include <limits>
#include <numbers>
#include <vector>

#include <gtest/gtest.h>

#include "Canvas.h"
#include "SharedEdgeMesh.h"
#include "fixtures/ModelFixtures.h"
#include "model/EdgeInsertion.h"
#include "model/Model.h"
#include "model/src/ModelState.h"

namespace {

using model::EntityId;
using model::ModelError;
using Point = cgmath::Point3<double>;
using shared_mesh::Counts;
using shared_mesh::CountOf;
using canvas::EmptyModel;
using shared_mesh::ValidationError;

// Taking the model by value still opens the operation on the caller's model, because copies of a
// model refer to the same state. The tests rely on this when they draw through the operation and
// then inspect their own variable.
model::ModelOperation Begin(model::Model model) { return model.BeginOperation("Draw curve").value(); }

// The live curves and arc curves of the root, in id order.
std::vector<model::Curve> Curves(const model::Model& model) {
    // Context 0 is the root. The list is read straight from the model state, and slots marked as
    // deleted are left out, so the result is empty once a curve has been erased or undone.
    std::vector<model::Curve> curves;
    const model::detail::ModelState& state = *model.GetState();
    for (const std::uint64_t id : state.contexts[0].List(model::detail::EntityList::Curves)) {
        const model::detail::EntitySlot& slot = *state.entities[id];
        if (slot.deleted != 0) continue;
        // The slot's own kind goes into the handle, which lets the tests tell a plain curve from
        // an arc curve.
        curves.emplace_back(model.GetState(), EntityId{id}, static_cast<model::EntityKind>(slot.kind));
    }
    return curves;
}

// A closed regular polygon of `sides` about `center` in z = 0 (the first point
// repeated at the end), its first corner at angle 0.
std::vector<Point> ClosedPolygon(int sides, Point center, double radius) {
    std::vector<Point> points;
    for (int i = 0; i <= sides; ++i) {
        // The remainder makes the last corner use angle 0 again, so it equals the first one bit
        // for bit. With an angle of 2 pi the sine would not be exactly 0 and the polygon would be
        // closed merely by tolerance. A polygon of 24 sides yields 25 points.
        const double angle = 2 * std::numbers::pi * (i % sides) / sides;
        points.push_back(center + Point{radius * std::cos(angle), radius * std::sin(angle), 0});
    }
    return points;
}

// Covers too few points, a context that does not exist and an operation that has ended.
TEST(CurveInsertion, RefusalsChangeNothing) {
    model::Model model = EmptyModel();
    model::ModelOperation operation = Begin(model);
    const std::vector<Point> two{{0, 0, 0}, {1, 0, 0}};
    const std::vector<Point> one{{0, 0, 0}};
    const ModelError too_few{1, "a curve requires a valid context and two points"};
    EXPECT_EQ(model.GetEntities().InsertCurve(operation, {}, false).error(), too_few);
    EXPECT_EQ(model.GetEntities().InsertCurve(operation, one, false).error(), too_few);
    // The two points are valid here. The refusal comes from context 1, which an empty model does
    // not have, and it shares its error with the too short lists.
    EXPECT_EQ(model::Entities(model.GetState(), 1).InsertCurve(operation, two, false).error(), too_few);

    // The operation is moved into a new variable and aborted there, so the handle passed on exists
    // but is no longer the active one.
    model::ModelOperation stale = std::move(operation);
    stale.Abort();
    EXPECT_EQ(model.GetEntities().InsertCurve(stale, two, false).error(),
              (ModelError{4, "curve insertion requires the active operation for this model"}));
    EXPECT_EQ(CountOf(model.GetEntities()), (Counts{0, 0, 0, 0}));
}

// Square at the origin as drawn before the call, then a polyline whose third
// segment is refused: the first two segments, their vertices and curve go too.
TEST(CurveInsertion, AFailingSegmentLeavesNoTrace) {
    const fixtures::UnitSquare square = fixtures::MakeUnitSquare();
    // This is a second handle on the same state, which is why the square's own face handle can be
    // checked after the calls.
    model::Model model = square.model;
    model::ModelOperation operation = Begin(model);
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case {
        const char* label;
        std::vector<Point> points;
    };
    // In both rows the first two segments are good. The second, from (4,0,0) to (0.5,0.5,0),
    // enters the square through its side x = 1 and ends inside the face, so undoing it must
    // restore a changed face and not just drop new edges.
    const Case cases[] = {
        {"two equal consecutive points", {{3, 0, 0}, {4, 0, 0}, {0.5, 0.5, 0}, {0.5, 0.5, 0}}},
        {"a NaN coordinate", {{3, 0, 0}, {4, 0, 0}, {0.5, 0.5, 0}, {nan, 0, 0}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        // The error is the one for a single bad edge. The next row uses the same operation, so a
        // failed call must also leave it open.
        EXPECT_EQ(model.GetEntities().InsertCurve(operation, c.points, false).error(),
                  (ModelError{1, "edge endpoints must be finite and distinct", {}, {EntityId{0}}}));
        EXPECT_EQ(CountOf(model.GetEntities()), (Counts{4, 4, 1, 1}));
        EXPECT_TRUE(square.face.IsValid()) << "the second segment crossed the face and rebuilt it";
        EXPECT_TRUE(Curves(model).empty());
        // The rollback has to clear the record of the operation too, although the first two
        // segments had already been drawn.
        EXPECT_FALSE(operation.HasChanges());
    }
}

// An edge continues the current curve if it starts at the vertex where the previous edge ended.
// Otherwise the curve is closed and a new one begins.
TEST(CurveInsertion, EdgesChainIntoCurvesWhileTheyJoinEndToStart) {
    {
        SCOPED_TRACE("three collinear points");
        model::Model model = EmptyModel();
        model::ModelOperation operation = Begin(model);
        const std::vector<Point> points{{0, 0, 0}, {1, 0, 0}, {2, 0, 0}};
        // Recognition is switched on, but an open straight line lies on no circle, so the result
        // stays a plain curve.
        const auto inserted = model.GetEntities().InsertCurve(operation, points, true);
        ASSERT_TRUE(inserted.has_value());
        ASSERT_EQ(inserted->edges.size(), 2u);
        EXPECT_FALSE(inserted->faces_created);
        const std::vector<model::Curve> curves = Curves(model);
        ASSERT_EQ(curves.size(), 1u);
        EXPECT_EQ(curves[0].GetKind(), model::EntityKind::Curve);
        EXPECT_EQ(curves[0].GetEdges(), inserted->edges);
        EXPECT_EQ(CountOf(model.GetEntities()), (Counts{3, 2, 0, 0}));
        EXPECT_EQ(ValidationError(model), "");

        SCOPED_TRACE("the same polyline again");
        const auto again = model.GetEntities().InsertCurve(operation, points, false);
        ASSERT_TRUE(again.has_value());
        // Success with an empty list: the edges already exist and belong to a curve, so nothing
        // new is drawn and no second curve is made over them.
        EXPECT_TRUE(again->edges.empty());
        EXPECT_EQ(Curves(model).size(), 1u);
        EXPECT_EQ(CountOf(model.GetEntities()), (Counts{3, 2, 0, 0}));
    }
    {
        SCOPED_TRACE("a retrace closes the curve");
        model::Model model = EmptyModel();
        model::ModelOperation operation = Begin(model);
        // The third segment runs back over the second and adds no edge, but it ends the first
        // curve. The last segment therefore forms a curve of its own. Four different points and
        // three edges remain.
        const std::vector<Point> points{{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {1, 0, 0}, {2, 0, 0}};
        const auto inserted = model.GetEntities().InsertCurve(operation, points, false);
        ASSERT_TRUE(inserted.has_value());
        const std::vector<model::Curve> curves = Curves(model);
        ASSERT_EQ(curves.size(), 2u);
        ASSERT_EQ(curves[0].GetEdges().size(), 2u);
        ASSERT_EQ(curves[1].GetEdges().size(), 1u);
        EXPECT_EQ(inserted->edges, (std::vector<model::Edge>{curves[0].GetEdges()[0], curves[0].GetEdges()[1],
                                                            curves[1].GetEdges()[0]}))
            << "the retraced edge is listed once";
        EXPECT_EQ(CountOf(model.GetEntities()), (Counts{4, 3, 0, 0}));
        EXPECT_EQ(ValidationError(model), "");
    }
}

// Edge (2,0,0) -> (1,0,0) exists before the call; the polyline runs along it
// the other way, so it starts a curve of its own, and the next edge another.
TEST(CurveInsertion, AnExistingEdgeAgainstTheDirectionStartsANewCurve) {
    model::ModelBuilder builder;
    // The edge is stored from (2,0,0) to (1,0,0) and belongs to no curve yet.
    const model::Edge existing = fixtures::AddSegment(builder, builder.GetEntities(), {2, 0, 0}, {1, 0, 0}).edge;
    model::Model model = builder.Finish().value();
    model::ModelOperation operation = Begin(model);
    const std::vector<Point> points{{0, 0, 0}, {1, 0, 0}, {2, 0, 0}, {3, 0, 0}};
    const auto inserted = model.GetEntities().InsertCurve(operation, points, false);
    ASSERT_TRUE(inserted.has_value());
    ASSERT_EQ(inserted->edges.size(), 3u);
    // The existing edge is reused, not replaced, and it is still listed among the inserted ones.
    EXPECT_EQ(inserted->edges[1], existing);
    const std::vector<model::Curve> curves = Curves(model);
    ASSERT_EQ(curves.size(), 3u);
    for (std::size_t i = 0; i < 3; ++i) {
        // The first new edge ends at (1,0,0), but the existing one starts at (2,0,0). It ends at
        // (1,0,0), while the last edge starts at (2,0,0). Neither pair joins end to start, so
        // three curves of one edge result.
        EXPECT_EQ(curves[i].GetEdges(), std::vector<model::Edge>{inserted->edges[i]});
    }
    EXPECT_EQ(CountOf(model.GetEntities()), (Counts{4, 3, 0, 0}));
    EXPECT_EQ(ValidationError(model), "");
}

// The recognised polygon becomes an arc curve over the same edges: the counts are those of the
// polyline, and just the kind of the curve and its circle data differ.
TEST(CurveInsertion, AClosedPolylineOnOneCircleBecomesAnArcCurve) {
    struct Case {
        const char* label;
        std::vector<Point> points;
        bool recognise;
        bool arc;
        Counts after;
    };
    std::vector<Point> nearly_closed = ClosedPolygon(24, {1, 1, 0}, 2);
    // A gap of 2e-9 is enough to keep the last point a vertex of its own, so the outline stays
    // open: 25 vertices, 24 edges and no face.
    nearly_closed.back() = nearly_closed.back() + Point{0, 0, 2e-9};
    // The path of three points goes out and back over one edge, which leaves 2 vertices and 1 edge
    // and encloses nothing. The closed polygons have as many vertices as edges, and their outline
    // gains a face with or without recognition.
    const Case cases[] = {
        {"a regular 24-gon", ClosedPolygon(24, {1, 1, 0}, 2), true, true, {24, 24, 1, 1}},
        {"the 24-gon without recognition", ClosedPolygon(24, {1, 1, 0}, 2), false, false, {24, 24, 1, 1}},
        {"the last point 2e-9 off the first", nearly_closed, true, false, {25, 24, 0, 0}},
        {"three points", {{0, 0, 0}, {1, 0, 0}, {0, 0, 0}}, true, false, {2, 1, 0, 0}},
        // Only the corners are tested against the circle, so a polyline square
        // or triangle is taken for a circle when recognition is asked for.
        {"a square", ClosedPolygon(4, {0, 0, 0}, 1), true, true, {4, 4, 1, 1}},
        {"a triangle", ClosedPolygon(3, {0, 0, 0}, 1), true, true, {3, 3, 1, 1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        model::Model model = EmptyModel();
        model::ModelOperation operation = Begin(model);
        const auto inserted = model.GetEntities().InsertCurve(operation, c.points, c.recognise);
        ASSERT_TRUE(inserted.has_value());
        EXPECT_EQ(inserted->faces_created, c.after.faces == 1);
        EXPECT_EQ(CountOf(model.GetEntities()), c.after);
        EXPECT_EQ(ValidationError(model), "");
        const std::vector<model::Curve> curves = Curves(model);
        ASSERT_EQ(curves.size(), 1u);
        EXPECT_EQ(curves[0].GetEdges(), inserted->edges);
        ASSERT_EQ(curves[0].GetKind(), c.arc ? model::EntityKind::ArcCurve : model::EntityKind::Curve);
        // A plain curve has no centre, radius or angles to check.
        if (!c.arc) continue;
        const model::ArcCurve arc(model.GetState(), curves[0].GetId());
        // A list of 25 points marks the 24-gon about (1,1,0) with radius 2. The square and the
        // triangle are centred at the origin with radius 1. The nearly closed polygon has 25
        // points too, but it was skipped above.
        const Point center = c.points.size() == 25 ? Point{1, 1, 0} : Point{0, 0, 0};
        const double radius = c.points.size() == 25 ? 2 : 1;
        EXPECT_TRUE(arc.IsCircle());
        // The angles are compared exactly, as a full circle has to run from 0 to 2 pi without
        // rounding. Radius, centre and axes are computed from the corners and get a tolerance.
        EXPECT_EQ(arc.GetStartAngle(), 0.0);
        EXPECT_EQ(arc.GetEndAngle(), 6.283185307179586);
        EXPECT_NEAR(arc.GetRadius(), radius, 1e-12);
        EXPECT_NEAR(cgmath::Distance(arc.GetCenter(), center), 0, 1e-12);
        EXPECT_NEAR(cgmath::Distance(arc.GetXAxis(), Point{1, 0, 0}), 0, 1e-12) << "towards the first point";
        // The corners run counterclockwise seen from above, so the normal points up.
        EXPECT_NEAR(cgmath::Distance(arc.GetNormal(), Point{0, 0, 1}), 0, 1e-12);
    }
}

// The Line tool draws a square edge by edge: no curve at all, so nothing to recognise.
TEST(CurveInsertion, ASquareDrawnEdgeByEdgeIsNoCurve) {
    model::Model model = EmptyModel();
    model::ModelOperation operation = Begin(model);
    const std::vector<Point> corners = ClosedPolygon(4, {0, 0, 0}, 1);
    // Five points give four segments. The last one ends exactly on the first corner, which closes
    // the outline and creates the face.
    for (std::size_t i = 1; i < corners.size(); ++i) {
        ASSERT_TRUE(model.GetEntities().InsertEdge(operation, corners[i - 1], corners[i], std::nullopt).has_value());
    }
    EXPECT_TRUE(Curves(model).empty());
    // The same counts as for the square drawn as one polyline, so the missing curve is the sole
    // difference between the two ways of drawing.
    EXPECT_EQ(CountOf(model.GetEntities()), (Counts{4, 4, 1, 1}));
    EXPECT_EQ(ValidationError(model), "");
}

// A recognised circle is erased as a whole: one edge takes its curve, the
// other edges and the disc face with it.
TEST(CurveInsertion, ErasingOneEdgeOfADrawnCircleErasesTheCircle) {
    model::Model model = EmptyModel();
    model::ModelOperation operation = Begin(model);
    const auto circle = model.GetEntities().InsertCurve(operation, ClosedPolygon(24, {0, 0, 0}, 1), true);
    ASSERT_TRUE(circle.has_value());
    // Any edge would do, as the circle has no special one.
    const model::Edge one[] = {circle->edges[7]};
    ASSERT_TRUE(model.GetEntities().EraseEdges(operation, one).has_value());
    EXPECT_TRUE(Curves(model).empty());
    // The 24 corner vertices outlive their edges: erasing edges does not remove the vertices they
    // leave behind, and the model still counts as valid.
    EXPECT_EQ(CountOf(model.GetEntities()), (Counts{24, 0, 0, 0}));
    EXPECT_EQ(ValidationError(model), "");
}

}  // namespace
