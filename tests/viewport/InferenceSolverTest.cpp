/*
 * Runs the whole inference search on small models at chosen pixels and checks the kinds, label,
 * freedom and position that come out. Solver holds a model and its view; Solve gives the final
 * answer, while Search stops earlier and exposes the candidates and locks that the last stage
 * chooses from. Cursors are mostly made by projecting a known world point, so the expected snap is
 * known beforehand. The Choice tests skip the search and hand that last stage candidates written
 * by hand. Locks and visibility settings are read from the view, so they must be set before
 * solving.
 */
#include <algorithm>
#include <cmath>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "model/Component.h"
#include "support/NearPoints.h"
#include "viewport/InferenceSolver.h"
#include "viewport/InferenceTestViews.h"
#include "viewport/InputPoint.h"

namespace {

using namespace inference_test;
using viewport::InputPoint;
using viewport::detail::Candidate;
using viewport::detail::InferenceSearch;
using viewport::detail::InputPointData;
using Kinds = std::vector<std::uint32_t>;

// Keeps the order of the records, in which the snap's kind comes before the axis's.
Kinds KindsOf(const InputPointData& data) {
    Kinds kinds;
    for (const auto& record : data.inferences) kinds.push_back(viewport::detail::GetInferenceKind(record));
    return kinds;
}

// A model bound to a 960 x 640 view with the default camera, solved at pixels.
struct Solver {
    // The view and the root path are built from the member model, not from the parameter, which
    // has been moved from by then.
    explicit Solver(model::Model built) : model(std::move(built)), view(MakeBoundView(model)), root(RootPath(model)) {}

    // Without a context the root is used, so a position relative to a group needs its path passed
    // in.
    InputPointData Solve(Screen cursor, const InputPoint& reference = InputPoint{},
                         const std::optional<cgmath::Plane3<double>>& plane = std::nullopt,
                         const std::optional<model::InstancePath>& context = std::nullopt) const {
        return viewport::detail::SolveInference(view, *view.GetQueryScene(), view.GetInferenceState(),
                                                context.value_or(root), cursor, reference, plane);
    }
    // Takes the same arguments as Solve. An empty result means that the lock itself is unusable,
    // which Solve reports as an invalid point.
    std::optional<InferenceSearch> Search(Screen cursor, const InputPoint& reference = InputPoint{},
                                          const std::optional<cgmath::Plane3<double>>& plane = std::nullopt,
                                          const std::optional<model::InstancePath>& context = std::nullopt) const {
        return viewport::detail::SearchInferenceCandidates(view, *view.GetQueryScene(), view.GetInferenceState(),
                                                           context.value_or(root), cursor, reference, plane);
    }

    // Must stay the first member: members are initialised in declaration order, and the two below
    // are built from it.
    model::Model model;
    viewport::View view;
    model::InstancePath root;
};

// Edges added to the root, each from its first point to its second.
model::Model EdgesModel(const std::vector<std::pair<Point, Point>>& edges) {
    model::ModelBuilder builder;
    for (const auto& [from, to] : edges) fixtures::AddSegment(builder, builder.GetEntities(), from, to);
    return fixtures::Finish(builder);
}

// The pixel `offset` pixels off the screen image of segment a-b, straight across
// it from the image of the segment's point at parameter t.
Screen BesideSegment(const viewport::View& view, const Point& a, const Point& b, double t, float offset) {
    const Screen d = ScreenOf(view, b) - ScreenOf(view, a);
    // A quarter turn of the segment's screen direction, scaled to one pixel, so a negative offset
    // lands on the other side. The two ends must project to different pixels, or the length is
    // zero.
    const Screen normal = Screen{-d.y, d.x} / Length(d);
    // The parameter is applied in world space before projecting, so under perspective t = 0.5 is
    // the true midpoint and not the middle of the image.
    return ScreenOf(view, a + (b - a) * t) + normal * offset;
}

float DistanceToScreenLine(Screen p, Screen a, Screen b) {
    const Screen d = b - a;
    // The cross product is the area of the parallelogram on d and p - a, and dividing by the base
    // d leaves its height. The line is endless, so p may lie beyond a or b, but a and b must
    // differ.
    return std::abs(Cross(d, p - a)) / Length(d);
}

TEST(InferenceSolver, EmptyModelSnapsToTheOriginOrFallsOnTheGround) {
    const Solver s(EmptyModel());

    // The middle of the 960 x 640 view, where the default camera sees the origin.
    const InputPointData origin = s.Solve({480, 320});
    EXPECT_TRUE(origin.valid);
    EXPECT_EQ(KindsOf(origin), Kinds{1});
    EXPECT_EQ(origin.label, "Origin");
    EXPECT_EQ(origin.degrees_of_freedom, 0);
    EXPECT_EQ(origin.position, (Point{0, 0, 0}));

    // Far enough below the middle to miss the origin's snap, so the ray's hit on the ground is
    // used and counts as free.
    const InputPointData ground = s.Solve({480, 500});
    EXPECT_TRUE(ground.valid);
    EXPECT_EQ(KindsOf(ground), Kinds{31});
    EXPECT_EQ(ground.label, "");
    EXPECT_EQ(ground.degrees_of_freedom, 2);
    EXPECT_NEAR(ground.position.z, 0.0, 1e-12);
    EXPECT_FALSE(ground.face.has_value());
    EXPECT_EQ(ground.path_depth, 0u);

    // Above the horizon the pick ray points away from the ground.
    const InputPointData sky = s.Solve({480, 50});
    EXPECT_FALSE(sky.valid);
    EXPECT_TRUE(sky.inferences.empty());
    EXPECT_EQ(sky.degrees_of_freedom, 3);
}

TEST(InferenceSolver, BasePointAndLockedPlaneFollowTheLockTheReferenceAndThePlaneArgument) {
    model::ModelBuilder builder;
    const model::ComponentDefinition definition = builder.AddComponentDefinition("Moved");
    fixtures::AddSegment(builder, definition.GetEntities(), {0, 0, 0}, {1, 0, 0});
    const model::Group group =
        builder.AddGroup(builder.GetEntities(), "Moved", definition, cgmath::Affine3<double>::Translation({10, 0, 0}));
    Solver s(fixtures::Finish(builder));
    // Inside the group the context origin is (10, 0, 0), which tells it apart from the world
    // origin, the reference and the lock anchors.
    const model::InstancePath in_group = *s.root.Append(group);
    const InputPoint reference(Point{1, 2, 3});
    const cgmath::Plane3<double> argument{{0, 0, 5}, {0, 0, 1}};
    using State = viewport::detail::InferenceState;

    struct Case {
        const char* name;
        State state;
        bool with_reference;
        std::optional<cgmath::Plane3<double>> plane;
        Point base;
        std::optional<cgmath::Plane3<double>> locked_plane;
        bool axis_locked;
    };
    // The base point is an axis lock's anchor if there is one, else the reference, else the
    // context origin; a plane lock's anchor does not take part. The locked plane is the argument
    // if given, else the plane lock when it has both anchor and direction, else none. A plane
    // argument and an axis lock hold side by side.
    const Case cases[] = {
        {"no lock, no reference: the context origin", {}, false, std::nullopt, {10, 0, 0}, std::nullopt, false},
        {"no lock: the reference", {}, true, std::nullopt, {1, 2, 3}, std::nullopt, false},
        {"plane lock with anchor and direction", {4, Point{0, 0, 2}, Point{0, 0, 3}}, false, std::nullopt,
         {10, 0, 0}, cgmath::Plane3<double>{{0, 0, 2}, {0, 0, 3}}, false},
        {"plane lock without anchor", {4, std::nullopt, Point{0, 0, 3}}, false, std::nullopt, {10, 0, 0},
         std::nullopt, false},
        {"plane argument over a plane lock", {4, Point{0, 0, 2}, Point{0, 0, 3}}, false, argument, {10, 0, 0},
         argument, false},
        {"plane argument under an axis lock", {1, Point{7, 7, 7}, std::nullopt}, false, argument, {7, 7, 7},
         argument, true},
        {"axis lock with anchor: the anchor", {2, Point{7, 7, 7}, std::nullopt}, true, std::nullopt, {7, 7, 7},
         std::nullopt, true},
        {"axis lock without anchor: the reference", {3, std::nullopt, std::nullopt}, true, std::nullopt, {1, 2, 3},
         std::nullopt, true},
        {"axis lock without anchor or reference: the context origin", {3, std::nullopt, std::nullopt}, false,
         std::nullopt, {10, 0, 0}, std::nullopt, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        s.view.SetInferenceState(c.state);
        const auto search = s.Search({480, 320}, c.with_reference ? reference : InputPoint{}, c.plane, in_group);
        ASSERT_TRUE(search.has_value());
        EXPECT_EQ(search->base_point, c.base);
        EXPECT_EQ(search->locked_plane, c.locked_plane);
        EXPECT_EQ(search->axis_locked, c.axis_locked);
        EXPECT_EQ(search->axis_lock.has_value(), c.axis_locked);
        if (search->axis_lock) {
            // Lock kinds 1, 2 and 3 become the axis kinds 14, 15 and 16.
            EXPECT_EQ(search->axis_lock->kind, 13 + c.state.kind);
            EXPECT_EQ(search->axis_lock->line_origin, c.base);
        }
    }

    // A locked axis whose context squashes it to nothing ends the solve with nothing.
    {
        model::ModelBuilder squashed_builder;
        const model::ComponentDefinition thin = squashed_builder.AddComponentDefinition("Thin");
        fixtures::AddSegment(squashed_builder, thin.GetEntities(), {0, 0, 0}, {0, 1, 0});
        // The x scale shrinks the red direction to a length of 1e-8, too short to give a line,
        // while green grows to 1e4 and stays usable. The three scales multiply to 1, so the
        // transform is not singular and the failure belongs to the one axis. The edge runs along y
        // and is not squashed.
        const model::Group squashed = squashed_builder.AddGroup(squashed_builder.GetEntities(), "Thin", thin,
                                                                cgmath::Affine3<double>::Scaling(1e-8, 1e4, 1e4));
        Solver t(fixtures::Finish(squashed_builder));
        const model::InstancePath inside = *t.root.Append(squashed);
        t.view.SetInferenceLock(1);
        EXPECT_FALSE(t.Search({480, 320}, InputPoint{}, std::nullopt, inside).has_value());
        t.view.SetInferenceLock(2);
        EXPECT_TRUE(t.Search({480, 320}, InputPoint{}, std::nullopt, inside).has_value());
    }

    // A locked axis through a non-finite point ends the solve with nothing.
    s.view.SetInferenceState({1, Point{NAN, 0, 0}, std::nullopt});
    // The NaN anchor would spread into every distance measured from the axis, so the search gives
    // up at once.
    EXPECT_FALSE(s.Search({480, 320}).has_value());
    EXPECT_FALSE(s.Solve({480, 320}).valid);
}

TEST(InferenceSolver, EdgeSnapsAreJudgedByTheirOwnPixelDistance) {
    const Point a{-1, 1, 0}, b{1, 1, 0};
    const Solver s(EdgesModel({{a, b}}));
    struct Case {
        const char* name;
        double t;
        float offset;
        Kinds kinds;
    };
    // The snap limit of 8 pixels lies between the first two offsets. At t = 0.3 the point is x =
    // -0.4, well away from both the midpoint and the ends. In the last three cases the edge is
    // just as near as its midpoint or end, and the more specific snap wins.
    const Case cases[] = {
        {"7.9 px beside the edge", 0.3, 7.9f, {7}},
        {"8.05 px beside the edge", 0.3, 8.05f, {31}},
        {"beside the midpoint", 0.5, 7.9f, {5}},
        {"beside the end", 1.0, 7.9f, {3}},
        {"beside the start", 0.0, -7.9f, {3}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Screen cursor = BesideSegment(s.view, a, b, c.t, c.offset);
        const InputPointData data = s.Solve(cursor);
        EXPECT_EQ(KindsOf(data), c.kinds);
        if (c.kinds == Kinds{7}) {
            // The position is taken on the edge and not under the cursor, so y and z are the
            // edge's own although the cursor is 7.9 pixels aside.
            EXPECT_NEAR(data.position.y, 1.0, 1e-12);
            EXPECT_NEAR(data.position.z, 0.0, 1e-12);
            EXPECT_EQ(data.degrees_of_freedom, 1);
            EXPECT_EQ(data.label, "On Edge");
        }
    }
}

TEST(InferenceSolver, AnEndpointKeepsItsTieWithACrossingAtTheSamePoint) {
    // The first edge ends on the second's interior at (1, 1, 0).
    const Solver s(EdgesModel({{{0, 1, 0}, {1, 1, 0}}, {{1, 0.5, 0}, {1, 1.7, 0}}}));
    // Both an endpoint and a crossing are on offer here. The exact comparison of the position
    // below suits the endpoint, whose coordinates are not computed by an intersection.
    const InputPointData data = s.Solve(ScreenOf(s.view, {1, 1, 0}));
    EXPECT_EQ(KindsOf(data), Kinds{3});
    EXPECT_EQ(data.position, (Point{1, 1, 0}));

    // Two edges crossing in their interiors give the crossing.
    const Solver crossing(EdgesModel({{{0, 1, 0}, {2, 1, 0}}, {{1, 0.5, 0}, {1, 1.7, 0}}}));
    // The first edge now runs from x = 0 to 2, so its midpoint is also (1, 1, 0), and the crossing
    // has to win over that as well.
    const InputPointData x = crossing.Solve(ScreenOf(crossing.view, {1, 1, 0}));
    EXPECT_EQ(KindsOf(x), Kinds{4});
    near_points::ExpectPointNear(x.position, {1, 1, 0}, 1e-12);
}

TEST(InferenceSolver, GuideLinesAndTheirCrossings) {
    model::ModelBuilder builder;
    builder.AddGuide(builder.GetEntities(), {0.5, 0.5, 0}, {1, 0, 0});
    builder.AddGuide(builder.GetEntities(), {0.5, 0.5, 0}, {0, 1, 0});
    builder.AddGuide(builder.GetEntities(), {0.5, 0.5001, 0}, {2, 0, 0});  // parallel to the first
    builder.AddGuide(builder.GetEntities(), {-1, 1, 0}, {0, 0, 0});        // a guide point
    Solver s(fixtures::Finish(builder));

    // The third line crosses the second too, at y = 0.5001. The tolerance of 1e-9 therefore asks
    // for the crossing under the cursor and not its neighbour.
    const InputPointData crossing = s.Solve(ScreenOf(s.view, {0.5, 0.5, 0}));
    EXPECT_EQ(KindsOf(crossing), Kinds{10});
    near_points::ExpectPointNear(crossing.position, {0.5, 0.5, 0}, 1e-9);

    // Far along the first line only it and its parallel neighbour are near: no crossing.
    const InputPointData along = s.Solve(ScreenOf(s.view, {1.5, 0.5, 0}));
    EXPECT_EQ(KindsOf(along), Kinds{11});
    // Both parallel lines lie at z = 0, so this holds whichever of them is chosen; y is not
    // compared.
    EXPECT_NEAR(along.position.z, 0.0, 1e-9);

    // Three pixels aside still snaps, and the result is the guide point's own position.
    const InputPointData point = s.Solve(ScreenOf(s.view, {-1, 1, 0}) + Screen{3, 0});
    EXPECT_EQ(KindsOf(point), Kinds{10});
    EXPECT_EQ(point.position, (Point{-1, 1, 0}));

    // Hiding guides removes the lines, their crossings and the guide points from the search,
    // leaving the free point at both pixels.
    s.view.SetShowGuides(false);
    EXPECT_EQ(KindsOf(s.Solve(ScreenOf(s.view, {0.5, 0.5, 0}))), Kinds{31});
    EXPECT_EQ(KindsOf(s.Solve(ScreenOf(s.view, {-1, 1, 0}))), Kinds{31});
}

TEST(InferenceSolver, OnlyTheNearestVisibleFaceIsSnapped) {
    // Two squares one above the other; the cursor looks through both.
    model::ModelBuilder builder;
    const model::Face top = fixtures::AddSquare(builder, builder.GetEntities(), {-0.5, -0.5, 0.2});
    fixtures::AddSquare(builder, builder.GetEntities(), {-0.5, -0.5, -0.3});
    const Solver s(fixtures::Finish(builder));
    const Screen cursor = ScreenOf(s.view, {0.1, 0.2, 0.2});

    const auto search = s.Search(cursor);
    // The snap and the face under the cursor are separate holders, and both are dereferenced next.
    // They must agree on the upper square, or the answer could name one face and lie on another.
    ASSERT_TRUE(search && search->best_snap && search->nearest_face);
    EXPECT_EQ(*search->best_snap->face, top);
    EXPECT_EQ(*search->nearest_face->face, top);

    const InputPointData data = s.Solve(cursor);
    EXPECT_EQ(KindsOf(data), Kinds{8});
    EXPECT_EQ(data.label, "On Face");
    EXPECT_EQ(data.degrees_of_freedom, 2);
    // The position has gone to a pixel and back along a ray, so it gets a looser tolerance than
    // the normal, which is read from the face.
    near_points::ExpectPointNear(data.position, {0.1, 0.2, 0.2}, 1e-5);
    ASSERT_TRUE(data.face.has_value());
    EXPECT_EQ(data.face->face, top);
    near_points::ExpectPointNear(data.face->normal, {0, 0, 1}, 1e-12);
}

TEST(InferenceSolver, APickRayAlongTheDrawingPlaneGivesNoPoint) {
    const Solver s(EmptyModel());
    // The ray through the middle runs along this plane, which misses the origin.
    const Point forward = Normalized(s.view.GetCamera().GetTarget() - s.view.GetCamera().GetEye());
    // A unit vector at right angles to the view direction. Used as both point and normal it gives
    // a plane that contains that direction and passes 1 away from the origin. The middle ray never
    // meets it, and the origin snap that this pixel would otherwise give is off the plane, so
    // nothing is left.
    const Point across = Normalized(Cross(forward, Point{0, 0, 1}));
    const cgmath::Plane3<double> along{across, across};
    const InputPointData data = s.Solve({480, 320}, InputPoint{}, along);
    EXPECT_FALSE(data.valid);
}

TEST(InferenceSolver, AxesThroughTheReference) {
    const InputPoint reference(Point{0, 0, 0});
    const Solver empty(EmptyModel());
    const InputPointData axis = empty.Solve(ScreenOf(empty.view, {2, 0, 0}), reference);
    EXPECT_EQ(KindsOf(axis), Kinds{14});
    EXPECT_EQ(axis.label, "On Red Axis");
    EXPECT_EQ(axis.degrees_of_freedom, 1);
    // Only x depends on the cursor and needs a tolerance. The other two come from an axis through
    // zero with zero components, so they are compared exactly.
    EXPECT_NEAR(axis.position.x, 2.0, 1e-4);
    EXPECT_EQ(axis.position.y, 0.0);
    EXPECT_EQ(axis.position.z, 0.0);

    // An endpoint on the axis is reported with it.
    const Solver on_axis(EdgesModel({{{2, 0, 0}, {2, 1, 0}}}));
    const InputPointData endpoint = on_axis.Solve(ScreenOf(on_axis.view, {2, 0, 0}), reference);
    // The snap comes first and the axis second, which is also the order of the names in the label.
    EXPECT_EQ(KindsOf(endpoint), (Kinds{3, 14}));
    EXPECT_EQ(endpoint.label, "Endpoint \xC2\xB7 On Red Axis");
    EXPECT_EQ(endpoint.degrees_of_freedom, 0);
    EXPECT_EQ(endpoint.position, (Point{2, 0, 0}));

    // An endpoint about 5 px from the axis's screen line, off the axis, wins alone.
    const Screen axis_a = ScreenOf(empty.view, {0, 0, 0}), axis_b = ScreenOf(empty.view, {4, 0, 0});
    const double pixels_per_step = DistanceToScreenLine(ScreenOf(empty.view, {2, 0.01, 0}), axis_a, axis_b);
    // Scales the 0.01 step so that its image is 5 pixels from the line: if 0.01 covers 0.5 pixels,
    // y becomes 0.1. Perspective makes this approximate, hence the check of the real distance
    // below.
    const Point off{2, 0.01 * 5 / pixels_per_step, 0};
    const Solver off_axis(EdgesModel({{off, {2, 1, 0}}}));
    const Screen at = ScreenOf(off_axis.view, off);
    EXPECT_NEAR(DistanceToScreenLine(at, axis_a, axis_b), 5.0f, 0.1f);
    const InputPointData alone = off_axis.Solve(at, reference);
    EXPECT_EQ(KindsOf(alone), Kinds{3});
    EXPECT_EQ(alone.position, off);
}

TEST(InferenceSolver, AnEdgeSnapOnAnAxisLeavesALineOnlyWhenTheEdgeRunsAlongIt) {
    const InputPoint reference(Point{0, 0, 0});
    // An edge crossing the red axis at (2, 0, 0), its midpoint well away.
    const Solver crossing(EdgesModel({{{2, -1, 0}, {2, 2, 0}}}));
    const Screen a = ScreenOf(crossing.view, {2, 0, 0});
    const Screen along = ScreenOf(crossing.view, {2, 1, 0}) - a;
    // Three pixels from the crossing, measured along the image of the edge, so the nearest edge
    // point is not the crossing itself and has to be moved there.
    const InputPointData moved = crossing.Solve(a + along * (3.0f / Length(along)), reference);
    EXPECT_EQ(KindsOf(moved), (Kinds{7, 14}));
    // The kinds 7 and 14 each leave one degree of freedom, yet a line crossing a line leaves none.
    // The solver looks at the directions here, beyond taking the smallest value of the list.
    EXPECT_EQ(moved.degrees_of_freedom, 0);
    near_points::ExpectPointNear(moved.position, {2, 0, 0}, 1e-9);

    // An edge lying on the red axis.
    const Solver on_axis(EdgesModel({{{3, 0, 0}, {6, 0, 0}}}));
    // x = 3.8 keeps clear of the end at 3 and the midpoint at 4.5, so the edge itself is snapped.
    const InputPointData line = on_axis.Solve(ScreenOf(on_axis.view, {3.8, 0, 0}), reference);
    EXPECT_EQ(KindsOf(line), (Kinds{7, 14}));
    EXPECT_EQ(line.degrees_of_freedom, 1);
    EXPECT_EQ(line.label, "On Edge \xC2\xB7 On Red Axis");
}

TEST(InferenceSolver, SoftEdgesSnapOnlyWhileHiddenGeometryIsShown) {
    model::ModelBuilder builder;
    const auto ends = fixtures::AddVertices(builder, builder.GetEntities(), {{-1, 1, 0}, {1, 1, 0}});
    builder.AddEdge(builder.GetEntities(), ends[0], ends[1], std::nullopt, {.soft = 1});
    Solver s(fixtures::Finish(builder));
    const Screen at_end = ScreenOf(s.view, {1, 1, 0});
    // The cursor is right on the vertex, so a soft edge withholds its endpoints too and not just
    // the line between them.
    EXPECT_EQ(KindsOf(s.Solve(at_end)), Kinds{31});
    s.view.SetShowHiddenGeometry(true);
    EXPECT_EQ(KindsOf(s.Solve(at_end)), Kinds{3});
}

TEST(InferenceSolver, AnEndpointOffTheLockedAxisGivesAFromPoint) {
    Solver s(EdgesModel({{{1, 2, 0}, {1, 3, 0}}}));
    s.view.SetInferenceLock(2);  // green, anchored at the reference
    const InputPointData data = s.Solve(ScreenOf(s.view, {1, 2, 0}), InputPoint(Point{0, 0, 0}));
    ASSERT_TRUE(data.valid);
    const Kinds kinds = KindsOf(data);
    // Other records may come before the last two, so just the tail is compared, and this bound
    // keeps end() - 2 inside the vector. The braces below build a vector from a pair of iterators,
    // not a list of two numbers.
    ASSERT_GE(kinds.size(), 2u);
    EXPECT_EQ((Kinds{kinds.end() - 2, kinds.end()}), (Kinds{17, 15}));
    // The carried point is fixed by its source, so the freedom is 0 although the kinds 17 and 15
    // leave 1 each. The label likewise names the source, "From Endpoint", in place of the plain
    // "From Point".
    EXPECT_EQ(data.degrees_of_freedom, 0);
    EXPECT_EQ(data.label, "From Endpoint \xC2\xB7 On Green Axis");
    EXPECT_EQ(data.position, (Point{0, 2, 0}));
    EXPECT_FALSE(data.face.has_value());
    const auto& from = std::get<viewport::detail::FromPointData>(data.inferences[kinds.size() - 2]);
    EXPECT_EQ(from.reference.position, (Point{1, 2, 0}));
    EXPECT_EQ(from.reference.axis, 14u);  // the step from the endpoint to the axis runs along red
    EXPECT_EQ(viewport::detail::GetSourceKind(from.reference.source), 3u);
}

TEST(InferenceSolver, ALockedAxisOutOfSightNeedsASnap) {
    Solver s(EmptyModel());
    const Point behind_eye = s.view.GetCamera().GetEye() * 2.0;
    // Kind 3 locks the blue axis, a vertical line through a point behind the eye.
    s.view.SetInferenceState({3, behind_eye, std::nullopt});
    // Nothing near: the axis gives no point.
    EXPECT_FALSE(s.Solve({200, 500}).valid);
    // The origin snap is carried onto the axis: a valid From Point.
    const InputPointData carried = s.Solve({480, 320});
    EXPECT_TRUE(carried.valid);
    const Kinds kinds = KindsOf(carried);
    EXPECT_TRUE(std::ranges::find(kinds, 17u) != kinds.end());
    // The vertical line meets the origin's height at z = 0, so the carried point keeps the
    // anchor's x and y even though it is away from the cursor.
    EXPECT_EQ(carried.position, (Point{behind_eye.x, behind_eye.y, 0}));
}

// The final stage on holders made by hand.
struct Choice : ::testing::Test {
    Choice() : s(EmptyModel()) {}
    // The holders are taken by value, so a test can change its own copy and choose again. The
    // pixel is fixed and the scene is empty, which leaves the outcome to the holders.
    InputPointData Choose(InferenceSearch search) const {
        return viewport::detail::ChooseInferenceResult(s.view, *s.view.GetQueryScene(), s.root, {480, 320},
                                                      std::move(search));
    }
    Solver s;
};

TEST_F(Choice, AFaceOnTheAxisLeavesALineOnlyWhenTheAxisLiesInTheFace) {
    const Point p{1, 0, 0};
    // The normal's dot product with the axis direction decides. For (0,0,1) and (2,0,0) it is 0,
    // the axis lies in the face and a line remains; for (1,0,0) it is 2, the axis pierces the face
    // and the point is fixed.
    for (const auto& [normal, degrees] : {std::pair{Point{0, 0, 1}, 1}, std::pair{Point{1, 0, 0}, 0}}) {
        SCOPED_TRACE(degrees);
        InferenceSearch search;
        search.best_axis = Candidate{.position = p, .kind = 14, .line_origin = {0, 0, 0}, .line_direction = {2, 0, 0}};
        search.best_snap = Candidate{.position = p, .kind = 8, .priority = 3, .normal = normal};
        const InputPointData data = Choose(search);
        EXPECT_EQ(KindsOf(data), (Kinds{8, 14}));
        EXPECT_EQ(data.degrees_of_freedom, degrees);
        EXPECT_EQ(data.label, "On Face \xC2\xB7 On Red Axis");
    }
}

TEST_F(Choice, TheFaceUnderThePointIsRecordedOnlyWhenThePointIsNotBehindIt) {
    const auto& projection = [this](const Point& p) { return viewport::detail::ProjectPoint(s.view, p).depth; };
    const Point on_face{0, 0, 0};
    Candidate face{.position = on_face, .kind = 8, .priority = 3, .normal = Point{0, 0, 1}};
    // The depth is set by hand because no search has filled it in, and the last stage compares it
    // with the depth of the chosen point.
    face.depth = projection(on_face);
    // Equal depth counts as not behind, so a point on the face itself still records it.
    for (const auto& [point, recorded] : {std::pair{Point{0.5, -0.5, 0.5}, true},  // nearer the eye
                                          std::pair{on_face, true}, std::pair{Point{-0.5, 0.5, -0.5}, false}}) {
        SCOPED_TRACE(recorded);
        InferenceSearch search;
        search.best_snap = Candidate{.position = point, .kind = 3, .priority = 0};
        search.nearest_face = face;
        const InputPointData data = Choose(search);
        EXPECT_EQ(KindsOf(data), Kinds{3});
        EXPECT_EQ(data.face.has_value(), recorded);
    }
}

TEST_F(Choice, AStrongSnapOffTheAxisBeatsItAndAFaceGivesWay) {
    InferenceSearch search;
    search.best_axis = Candidate{.position = {1, 0, 0}, .kind = 14, .line_origin = {0, 0, 0}, .line_direction = {1, 0, 0}};
    search.best_snap = Candidate{.position = {1, 0.1, 0}, .kind = 5, .priority = 1};
    EXPECT_EQ(KindsOf(Choose(search)), Kinds{5});

    // The same place as before with priority 3 in place of 1: a midpoint off the axis beats it, a
    // face point does not.
    search.best_snap = Candidate{.position = {1, 0.1, 0}, .kind = 8, .priority = 3, .normal = Point{0, 0, 1}};
    const InputPointData axis = Choose(search);
    EXPECT_EQ(KindsOf(axis), Kinds{14});  // nothing lies at the axis point of the empty model
    EXPECT_EQ(axis.position, (Point{1, 0, 0}));

    // Under an axis lock a snap that does not lie on the axis gives way too.
    search.axis_locked = true;
    // Kind 1 is the red lock, matching the axis candidate of kind 14 that is still in place from
    // above.
    search.lock_kind = 1;
    search.best_snap = Candidate{.position = {1, 0.1, 0}, .kind = 5, .priority = 1};
    EXPECT_EQ(KindsOf(Choose(search)), Kinds{14});
    // With a locked axis and no axis point there is no point.
    search.best_axis.reset();
    // The midpoint from the previous step must be cleared as well, so that both holders are empty.
    search.best_snap.reset();
    EXPECT_FALSE(Choose(search).valid);
}

TEST_F(Choice, ASnapOffTheLockedPlaneIsDropped) {
    InferenceSearch search;
    search.locked_plane = cgmath::Plane3<double>{{0, 0, 0}, {0, 0, 1}};
    // Its z of 1 is off the plane z = 0, so even an endpoint yields to the plane point, which is
    // otherwise the fallback with priority 6.
    search.best_snap = Candidate{.position = {1, 1, 1}, .kind = 3};
    search.plane_point = Candidate{.position = {2, 2, 0}, .kind = 31, .priority = 6};
    const InputPointData data = Choose(search);
    EXPECT_EQ(KindsOf(data), Kinds{31});
    EXPECT_EQ(data.position, (Point{2, 2, 0}));
}

}  // namespace
