/*
 * Checks point snapping against small hand-built models: which kind of candidate a point gets,
 * which entities, path and transform come with it, and where the underlying line tests draw their
 * limits. The fixture builds one model, binds a view to it and keeps the paths of the root and of
 * the group, so a test only has to name a point and a context. Its tests go through Classify,
 * which runs ClassifyPoint on the view's query scene. The remaining tests call IsPointOnLine,
 * IntersectEdgeWithLine and IntersectEdges directly.
 */
#include <optional>

#include <gtest/gtest.h>

#include "model/Component.h"
#include "support/NearPoints.h"
#include "viewport/InferenceTestViews.h"
#include "viewport/PointClassification.h"

namespace {

using namespace inference_test;
using viewport::detail::Candidate;
using viewport::detail::ClassifyPoint;

// Everything in z = 0, apart enough not to interfere:
//   origin edge   (0,0)-(1,0)          its start is the context origin
//   crossing      (2,-1)-(2,1) and (1.5,0.5)-(2.7,0.5), crossing at (2,0.5)
//   collinear     (0,2)-(1,2) and (0.5,2)-(1.5,2), overlapping
//   hidden edge   (3,2)-(4,2); soft edge (3,4)-(4,4)
//   holed face    (-3,-1)-(-1,1) with the hole (-2.5,-0.5)-(-1.5,0.5)
//   group         at (0,3,0) holding the edge (0,0)-(1,0)
struct Classification : ::testing::Test {
    // The model has to be finished before the view and the two paths are made, since all three are
    // taken from it.
    Classification() {
        model::ModelBuilder builder;
        const model::Entities root = builder.GetEntities();
        origin_edge = fixtures::AddSegment(builder, root, {0, 0, 0}, {1, 0, 0}).edge;
        crossing_first = fixtures::AddSegment(builder, root, {2, -1, 0}, {2, 1, 0}).edge;
        crossing_second = fixtures::AddSegment(builder, root, {1.5, 0.5, 0}, {2.7, 0.5, 0}).edge;
        // The two lines share the stretch from x = 0.5 to 1, so a point at x = 0.75 is on both and
        // is neither an end nor a midpoint of either.
        fixtures::AddSegment(builder, root, {0, 2, 0}, {1, 2, 0});
        fixtures::AddSegment(builder, root, {0.5, 2, 0}, {1.5, 2, 0});
        // Built from bare vertices and AddEdge so that the edge flags can be passed.
        const auto hidden_ends = fixtures::AddVertices(builder, root, {{3, 2, 0}, {4, 2, 0}});
        builder.AddEdge(root, hidden_ends[0], hidden_ends[1], std::nullopt, {.hidden = 1});
        const auto soft_ends = fixtures::AddVertices(builder, root, {{3, 4, 0}, {4, 4, 0}});
        builder.AddEdge(root, soft_ends[0], soft_ends[1], std::nullopt, {.soft = 1});
        // The outer loop runs counterclockwise seen from +z and the hole clockwise. The expected
        // face normal (0, 0, 1) agrees with the outer loop.
        holed = fixtures::AddPolygonFace(builder, root,
                                         {{{-3, -1, 0}, {-1, -1, 0}, {-1, 1, 0}, {-3, 1, 0}},
                                          {{-2.5, -0.5, 0}, {-2.5, 0.5, 0}, {-1.5, 0.5, 0}, {-1.5, -0.5, 0}}})
                    .face;
        const model::ComponentDefinition definition = builder.AddComponentDefinition("Group#1");
        // Given in the definition's own coordinates. The group's translation puts this edge at
        // (0,3,0)-(1,3,0) in the world, which is where the tests look for it.
        group_edge = fixtures::AddSegment(builder, definition.GetEntities(), {0, 0, 0}, {1, 0, 0}).edge;
        group = builder.AddGroup(root, "Group", definition, cgmath::Affine3<double>::Translation({0, 3, 0}));
        model = fixtures::Finish(builder);
        view.emplace(MakeBoundView(*model));
        root_path = RootPath(*model);
        group_path = *root_path.Append(group);
    }

    // The point is in world coordinates even when the context is the group. The scene is fetched
    // again on each call, so a view setting changed between two calls can take effect.
    std::optional<Candidate> Classify(const Point& p, const model::InstancePath& context) const {
        // No test expects kind 99, so a holder that kept its old content would fail the rows that
        // expect nothing as well as those that expect a snap.
        std::optional<Candidate> holder = Candidate{.kind = 99};  // emptied first
        ClassifyPoint(holder, *view, *view->GetQueryScene(), context, context.GetTransform(), p);
        return holder;
    }

    // Declared before the view bound to it, so the view is destroyed first.
    std::optional<model::Model> model;
    model::Edge origin_edge, crossing_first, crossing_second, group_edge;
    model::Face holed;
    model::Group group;
    std::optional<viewport::View> view;
    model::InstancePath root_path, group_path;
};

// Several points satisfy more than one kind, and the row names the one that must win. (0,0,0) is
// the origin and an edge end and gives 1, not 3; (0.5,0,0) is a midpoint lying on the edge and
// gives 5, not 7.
TEST_F(Classification, FindsTheStrongestSnapAtAPoint) {
    struct Case {
        const char* name;
        Point point;
        bool in_group;
        std::uint32_t kind;  // 0: nothing
        Point position;
    };
    // The crossing at (2,0.5) is no midpoint of either line: those are (2,0) and (2.1,0.5). The
    // face row at y = 0.8 lies between the hole's top at 0.5 and the outer border at 1.
    const Case cases[] = {
        {"origin that is also an endpoint", {0, 0, 0}, false, 1, {0, 0, 0}},
        {"midpoint, not on edge", {0.5, 0, 0}, false, 5, {0.5, 0, 0}},
        {"edge end", {1, 0, 0}, false, 3, {1, 0, 0}},
        {"on an edge", {0.25, 0, 0}, false, 7, {0.25, 0, 0}},
        {"crossing", {2, 0.5, 0}, false, 4, {2, 0.5, 0}},
        {"collinear overlap is no crossing", {0.75, 2, 0}, false, 7, {0.75, 2, 0}},
        {"on the face", {-2, 0.8, 0}, false, 8, {-2, 0.8, 0}},
        {"in the face's hole", {-2, 0, 0}, false, 0, {}},
        {"in the face's plane outside it", {-4, 0, 0}, false, 0, {}},
        {"hidden edge", {3.5, 2, 0}, false, 0, {}},
        {"soft edge", {3.5, 4, 0}, false, 0, {}},
        {"nothing there", {5, 5, 0}, false, 0, {}},
        {"root edge outside the group context", {0.5, 0, 0}, true, 0, {}},
        {"group origin", {0, 3, 0}, true, 1, {0, 3, 0}},
        {"group edge midpoint", {0.5, 3, 0}, true, 5, {0.5, 3, 0}},
        {"group edge from the root context", {0.5, 3, 0}, false, 5, {0.5, 3, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::optional<Candidate> found = Classify(c.point, c.in_group ? group_path : root_path);
        if (c.kind == 0) {
            EXPECT_FALSE(found.has_value());
            continue;
        }
        ASSERT_TRUE(found.has_value());
        EXPECT_EQ(found->kind, c.kind);
        near_points::ExpectPointNear(found->position, c.position, 1e-12);
    }
}

TEST_F(Classification, SnapsCarryTheirEntities) {
    const auto crossing = Classify({2, 0.5, 0}, root_path);
    ASSERT_TRUE(crossing && crossing->edge);
    EXPECT_EQ(*crossing->edge, crossing_first);  // the smaller scene index of the pair

    const auto endpoint = Classify({1, 0, 0}, root_path);
    ASSERT_TRUE(endpoint && endpoint->vertex && endpoint->path);
    EXPECT_EQ(endpoint->vertex->GetPosition(), (Point{1, 0, 0}));
    EXPECT_EQ(*endpoint->edge, origin_edge);
    EXPECT_EQ(*endpoint->path, *root_path.AttachLeaf(origin_edge));  // the edge's path

    // Seen from the root, the path goes through one container, the group, and the transform is the
    // group's placement. The edge is still the one stored in the definition.
    const auto in_group = Classify({0.5, 3, 0}, root_path);
    ASSERT_TRUE(in_group && in_group->path);
    EXPECT_EQ(in_group->path->GetContainers().size(), 1u);
    EXPECT_EQ(*in_group->edge, group_edge);
    EXPECT_EQ(in_group->transform, cgmath::Affine3<double>::Translation({0, 3, 0}));

    const auto face = Classify({-2, 0.8, 0}, root_path);
    ASSERT_TRUE(face && face->normal);
    EXPECT_EQ(*face->face, holed);
    near_points::ExpectPointNear(*face->normal, {0, 0, 1}, 1e-12);
}

// The same two points give nothing in the table above while the setting is off. Both are
// midpoints, hence kind 5.
TEST_F(Classification, HiddenGeometryOnShowsHiddenAndSoftEdges) {
    view->SetShowHiddenGeometry(true);
    const auto hidden = Classify({3.5, 2, 0}, root_path);
    ASSERT_TRUE(hidden.has_value());
    EXPECT_EQ(hidden->kind, 5u);
    const auto soft = Classify({3.5, 4, 0}, root_path);
    ASSERT_TRUE(soft.has_value());
    EXPECT_EQ(soft->kind, 5u);
}

// A zero or 1e-8 long direction is refused even if the point is the line's origin. The line has no
// ends: 5 is accepted with a direction of length 2. The tolerance grows with distance: 5e-5 off at
// 1000 is a ratio of 5e-8 and passes, 2e-7 off at 1 does not.
TEST(PointOnLine, NeedsADirection) {
    EXPECT_FALSE(viewport::detail::IsPointOnLine({0, 0, 0}, {0, 0, 0}, {0, 0, 0}));
    EXPECT_FALSE(viewport::detail::IsPointOnLine({1, 0, 0}, {0, 0, 0}, {1e-8, 0, 0}));
    EXPECT_TRUE(viewport::detail::IsPointOnLine({5, 0, 0}, {0, 0, 0}, {2, 0, 0}));
    EXPECT_TRUE(viewport::detail::IsPointOnLine({1000, 5e-5, 0}, {0, 0, 0}, {1, 0, 0}));  // relative
    EXPECT_FALSE(viewport::detail::IsPointOnLine({1, 2e-7, 0}, {0, 0, 0}, {1, 0, 0}));
}

TEST(EdgeWithLine, CrossesOnlyNearTheCursor) {
    const auto square = fixtures::MakeUnitSquare();  // edge 0 runs (0,0,0)-(1,0,0)
    viewport::View view = MakeBoundView(square.model);
    const Candidate on_edge{.kind = 7, .edge = square.edges[0]};
    const Point crossing{0.5, 0, 0};
    // The cursor rows shift this screen position sideways while the line stays put, which brackets
    // the pixel limit between 7.5 and 8.5.
    const Screen at = ScreenOf(view, crossing);

    struct Case {
        const char* name;
        Point origin;
        Point direction;
        Screen cursor;
        bool found;
    };
    // In the row passing beyond the edge the cursor sits on the line at x = 1.5, so it is the
    // edge's end at x = 1 that rules the crossing out, not the distance to the cursor.
    const Case cases[] = {
        {"crossing under the cursor", {0.5, -1, 0}, {0, 1, 0}, at, true},
        {"crossing 7.5 px away", {0.5, -1, 0}, {0, 1, 0}, at + Screen{7.5f, 0}, true},
        {"crossing 8.5 px away", {0.5, -1, 0}, {0, 1, 0}, at + Screen{8.5f, 0}, false},
        {"parallel line", {0, 1, 0}, {1, 0, 0}, at, false},
        {"collinear line", {0, 0, 0}, {1, 0, 0}, at, false},
        {"line passing beyond the edge", {1.5, -1, 0}, {0, 1, 0}, ScreenOf(view, {1.5, 0, 0}), false},
        {"line passing above the edge", {0.5, -1, 0.1}, {0, 1, 0}, at, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto found = viewport::detail::IntersectEdgeWithLine(view, on_edge, c.origin, c.direction, c.cursor);
        EXPECT_EQ(found.has_value(), c.found);
        // The result is the exact crossing, also when the cursor is 7.5 px away from it.
        if (found) near_points::ExpectPointNear(*found, crossing, 1e-12);
    }
    // Without an edge there is nothing to cross.
    EXPECT_FALSE(viewport::detail::IntersectEdgeWithLine(view, Candidate{.kind = 7}, {0.5, -1, 0}, {0, 1, 0}, at));
}

TEST(EdgeCrossing, MeetsOnlyWithinBothSegments) {
    // Only the world end points are filled in; the other fields keep their defaults.
    auto edge = [](Point a, Point b) { return viewport::detail::QueryEdge{.world_start = a, .world_end = b}; };
    struct Case {
        const char* name;
        viewport::detail::QueryEdge a, b;
        std::optional<Point> meet;
    };
    // A shared end counts as a meeting, as at (2,0,0). A gap of 0.001 in z is already enough to
    // miss. Collinear segments sharing x from 1 to 2 have no single meeting point and give
    // nothing.
    const Case cases[] = {
        {"crossing", edge({0, 0, 0}, {2, 0, 0}), edge({1, -1, 0}, {1, 1, 0}), Point{1, 0, 0}},
        {"touching at an end", edge({0, 0, 0}, {2, 0, 0}), edge({2, 0, 0}, {2, 1, 0}), Point{2, 0, 0}},
        {"apart", edge({0, 0, 0}, {2, 0, 0}), edge({3, -1, 0}, {3, 1, 0}), std::nullopt},
        {"skew", edge({0, 0, 0}, {2, 0, 0}), edge({1, -1, 0.001}, {1, 1, 0.001}), std::nullopt},
        {"parallel", edge({0, 0, 0}, {2, 0, 0}), edge({0, 1, 0}, {2, 1, 0}), std::nullopt},
        {"collinear overlap", edge({0, 0, 0}, {2, 0, 0}), edge({1, 0, 0}, {3, 0, 0}), std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto meet = viewport::detail::IntersectEdges(c.a, c.b);
        // Fatal, because the next line reads c.meet whenever meet is set.
        ASSERT_EQ(meet.has_value(), c.meet.has_value());
        if (meet) near_points::ExpectPointNear(*meet, *c.meet, 1e-12);
    }
}

}  // namespace
