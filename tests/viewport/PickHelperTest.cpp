// Point and rectangle picking: ranking of edge and face hits, what a window or a
// crossing rectangle selects, and the refusals. Cameras are fixed and pixels are
// the projections of known world points.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "InferenceTestViews.h"
#include "fixtures/ModelFixtures.h"
#include "model/Component.h"
#include "model/Geometry.h"
#include "model/ModelBuilder.h"
#include "model/src/ModelValidation.h"
#include "viewport/PickHelper.h"
#include "viewport/View.h"

namespace {

using Point = cgmath::Point3<double>;
using Screen = cgmath::Point2<float>;
using cgmath::Affine3;
using drawing::Camera;
using inference_test::MakeBoundView;
using inference_test::RootPath;
using inference_test::ScreenOf;
using viewport::PickHelper;
using viewport::View;

// Run at the end of the tests to show that picking, and the commits made along the way, left a
// consistent model. The message is read only when there is an error, because the optional is empty
// for a valid model.
void ExpectValid(const model::Model& model) {
    const std::optional<model::ModelError> error = model::detail::ValidateModel(*model.GetState(), true);
    EXPECT_FALSE(error.has_value()) << (error ? error->message : "");
}

// Looks straight down at (x, y) from 10 m above.
Camera TopDown(double x, double y) { return Camera({x, y, 10}, {x, y, 0}, {0, 1, 0}, true, 45); }

// Matches the two end positions in either direction, so callers need not know which way an edge
// runs. Exact comparison works because the cube's corners are whole numbers. A miss is recorded as
// a failure without stopping the test, which then goes on with an empty edge handle.
model::Edge EdgeBetween(const fixtures::Cube& cube, const Point& a, const Point& b) {
    for (const model::Edge& edge : cube.edges) {
        const Point s = edge.GetStart().GetPosition();
        const Point e = edge.GetEnd().GetPosition();
        if ((s == a && e == b) || (s == b && e == a)) return edge;
    }
    ADD_FAILURE() << "no such cube edge";
    return {};
}

// Returns the count when the element is not in the list. A missing element therefore compares as
// ranked after each listed one, so a test of order also needs a check that the index is below the
// count.
std::size_t IndexOf(const PickHelper& picker, const model::Entity& element) {
    for (std::size_t i = 0; i < picker.GetCount(); ++i) {
        if (*picker.GetLeafAt(i) == element) return i;
    }
    return picker.GetCount();
}

// ---------------------------------------------------------------------------
// Point picking on the unit cube, seen from the front and above
// ---------------------------------------------------------------------------

class CubePick : public testing::Test {
protected:
    CubePick() : cube_(fixtures::MakeUnitCube()), view_(MakeBoundView(cube_.model)) {
        // The eye is in front of the cube (y = -3) and above it (z = 3), looking at its centre, so
        // the front face at y = 0 and the top face at z = 1 are both visible.
        view_.GetCamera() = Camera({0.5, -3, 3}, {0.5, 0.5, 0.5}, {0, 0, 1}, true, 45);
    }
    const fixtures::Cube& Cube() const { return cube_.cube; }

    // Must stay declared before view_: members are built in declaration order, and view_ is bound
    // to this cube's model.
    fixtures::UnitCube cube_;
    View view_;
};

// One picker serves three pixels, and each pick replaces the previous list. Together they fix the
// ranking: a visible edge, then the face under the pointer, then what that face hides.
TEST_F(CubePick, RanksEdgesAndFacesUnderThePointer) {
    const model::Edge top_front = EdgeBetween(Cube(), {0, 0, 1}, {1, 0, 1});
    const model::Edge top_back = EdgeBetween(Cube(), {1, 1, 1}, {0, 1, 1});
    const model::Edge bottom_back = EdgeBetween(Cube(), {1, 1, 0}, {0, 1, 0});
    const model::Face& front = Cube().faces[fixtures::Cube::kFront];
    const model::Face& top = Cube().faces[fixtures::Cube::kTop];
    PickHelper picker = view_.MakePickHelper(RootPath(cube_.model));

    // On an edge's pixel the edge is the best hit.
    ASSERT_TRUE(picker.PickPoint(ScreenOf(view_, {0.5, 0, 1}), 6).has_value());
    ASSERT_GE(picker.GetCount(), 2u);
    EXPECT_TRUE(*picker.GetLeafAt(0) == top_front);

    // An edge hidden behind the front face is listed after that face.
    ASSERT_TRUE(picker.PickPoint(ScreenOf(view_, {0.5, 1, 0}), 6).has_value());
    EXPECT_TRUE(*picker.GetLeafAt(0) == front);
    EXPECT_LT(IndexOf(picker, front), IndexOf(picker, bottom_back));
    // Without this line the comparison above would also pass if the hidden edge were missing from
    // the list, as IndexOf would then give the count.
    EXPECT_LT(IndexOf(picker, bottom_back), picker.GetCount());

    // A visible edge ranks before the face under the pointer even when the face hit is nearer.
    const Screen below_top_back = ScreenOf(view_, {0.5, 1, 1}) + Screen{0, 3};
    ASSERT_TRUE(picker.PickPoint(below_top_back, 6).has_value());
    EXPECT_TRUE(*picker.GetLeafAt(0) == top_back);
    ASSERT_TRUE(*picker.GetLeafAt(1) == top);
    // The face is nearer than the edge by more than 1 mm, which rules out a plain depth order or a
    // depth tie as the reason why the edge comes first.
    EXPECT_LT(*picker.GetDepthAt(1) + 1e-3, *picker.GetDepthAt(0));
    ExpectValid(cube_.model);
}

TEST_F(CubePick, NegativeToleranceActsAsZeroAndAccessorsEndAtTheCount) {
    const model::Edge top_front = EdgeBetween(Cube(), {0, 0, 1}, {1, 0, 1});
    PickHelper picker = view_.MakePickHelper(RootPath(cube_.model));
    const Screen beside = ScreenOf(view_, {0.5, 0, 1}) + Screen{0, -1};  // 1 px above the edge, over the top face
    // The edge is 1 px away. Tolerance -3 must neither fail nor count as 3: it acts as 0 and
    // leaves the edge out, whereas 2 lets it in.
    auto count = picker.PickPoint(beside, -3);
    ASSERT_TRUE(count.has_value());
    EXPECT_EQ(IndexOf(picker, top_front), picker.GetCount());
    ASSERT_TRUE(picker.PickPoint(beside, 2).has_value());
    EXPECT_TRUE(*picker.GetLeafAt(0) == top_front);

    // n is the first index past the list, where the accessors answer with an empty optional. The
    // edge found above proves that the list is not empty, so n - 1 does not wrap around.
    const std::size_t n = picker.GetCount();
    EXPECT_FALSE(picker.GetPathAt(n).has_value());
    EXPECT_FALSE(picker.GetLeafAt(n).has_value());
    EXPECT_FALSE(picker.GetDepthAt(n).has_value());
    EXPECT_FALSE(picker.GetTransformAt(n).has_value());
    EXPECT_TRUE(picker.GetPathAt(n - 1).has_value());
    EXPECT_EQ(*picker.GetBestPath(), *picker.GetPathAt(0));

    // Off the cube nothing is hit.
    ASSERT_TRUE(picker.PickPoint({5, 5}, 6).has_value());
    EXPECT_EQ(picker.GetCount(), 0u);
    EXPECT_FALSE(picker.GetBestPath().has_value());
}

TEST_F(CubePick, RefusalsLeaveTheHitListEmpty) {
    // A helper without a view has to refuse both kinds of pick with an error instead of reaching
    // through the null pointer.
    PickHelper orphan(nullptr, RootPath(cube_.model));
    auto count = orphan.PickPoint({480, 320}, 6);
    ASSERT_FALSE(count.has_value());
    EXPECT_EQ(count.error(), (viewport::ViewportError{3, "pick helper has no view"}));
    auto rectangle = orphan.PickRectangle(0, 0, 10, 10, PickHelper::kWindow);
    ASSERT_FALSE(rectangle.has_value());
    EXPECT_EQ(rectangle.error(), (viewport::ViewportError{3, "pick helper has no view"}));

    PickHelper picker = view_.MakePickHelper(RootPath(cube_.model));
    // Fills the list first; otherwise the zero count after the refused pick would prove nothing.
    ASSERT_TRUE(picker.PickPoint(ScreenOf(view_, {0.5, 0.5, 1}), 6).has_value());
    ASSERT_GT(picker.GetCount(), 0u);
    auto operation = cube_.model.BeginOperation("Hide");
    ASSERT_TRUE(Cube().edges[0].SetHidden(*operation, true).has_value());
    // The commit gives the model a new revision, while view_ was bound to the earlier one, so the
    // next pick is refused with code 1.
    ASSERT_TRUE(operation->Commit().has_value());
    count = picker.PickPoint(ScreenOf(view_, {0.5, 0.5, 1}), 6);
    ASSERT_FALSE(count.has_value());
    EXPECT_EQ(count.error().code, 1);
    EXPECT_EQ(picker.GetCount(), 0u);
    ExpectValid(cube_.model);
}

// ---------------------------------------------------------------------------
// Point picking through groups, seen from above
// ---------------------------------------------------------------------------

// Group "C" (identity) holds a unit square at (6,0); the root holds the same square,
// made after C so that C's id is the smaller. Group "A" (moved by (3,0,0)) holds
// group "B" holding a unit square at the origin. A soft edge runs from (9,0,0) to
// (9,1,0).
struct Groups {
    model::Model model;
    model::Face root_face;
    model::Group c;
    model::Face c_face;
    model::Group a;
    model::Group b;
    model::Face nested_face;
    model::Edge soft;
};

// The order of the builder calls matters, because ids follow it: group C has to be added before
// the root's own square. Each definition is filled before a group places it, so B's square exists
// before A takes in B.
Groups MakeGroups() {
    model::ModelBuilder builder;
    const model::Entities root = builder.GetEntities();
    const model::ComponentDefinition c_definition = builder.AddComponentDefinition("C");
    const model::Face c_face = fixtures::AddSquare(builder, c_definition.GetEntities(), {6, 0, 0});
    const model::Group c = builder.AddGroup(root, "C", c_definition, Affine3<double>::Identity());
    const model::Face root_face = fixtures::AddSquare(builder, root, {6, 0, 0});
    const model::ComponentDefinition b_definition = builder.AddComponentDefinition("B");
    const model::Face nested_face = fixtures::AddSquare(builder, b_definition.GetEntities(), {0, 0, 0});
    const model::ComponentDefinition a_definition = builder.AddComponentDefinition("A");
    const model::Group b = builder.AddGroup(a_definition.GetEntities(), "B", b_definition, Affine3<double>::Identity());
    const model::Group a = builder.AddGroup(root, "A", a_definition, Affine3<double>::Translation({3, 0, 0}));
    const model::Vertex s = builder.AddVertex(root, {9, 0, 0});
    const model::Vertex e = builder.AddVertex(root, {9, 1, 0});
    const model::Edge soft = builder.AddEdge(root, s, e, std::nullopt, model::EdgeFlags{1, 0, 0});
    // The braced list is evaluated from left to right, so the model is finished first and the
    // handles taken from the builder are then stored beside it. They go on naming the same
    // entities in the finished model.
    return {fixtures::Finish(builder), root_face, c, c_face, a, b, nested_face, soft};
}

TEST(GroupPick, CoplanarFaceDirectlyInTheContextRanksFirst) {
    Groups groups = MakeGroups();
    // Guards the setup: with C's id the smaller, a ranking by id would favour C. The root's face
    // can then lead only because it lies directly in the context.
    ASSERT_LT(groups.c.GetId(), groups.root_face.GetId());
    View view = MakeBoundView(groups.model);
    view.GetCamera() = TopDown(6.5, 0.5);
    PickHelper picker = view.MakePickHelper(RootPath(groups.model));
    // (480,320) is the middle of the 960 x 640 view, so the ray runs straight down through
    // (6.5,0.5), the centre of both squares. No edge is hit there, which leaves exactly the two
    // faces.
    ASSERT_TRUE(picker.PickPoint({480, 320}, 0).has_value());
    ASSERT_EQ(picker.GetCount(), 2u);
    EXPECT_TRUE(*picker.GetLeafAt(0) == groups.root_face);
    EXPECT_TRUE(*picker.GetLeafAt(1) == groups.c_face);
    EXPECT_EQ(picker.GetPathAt(1)->GetContainers().size(), 1u);
    ExpectValid(groups.model);
}

TEST(GroupPick, NestedFaceComesWithItsFullPathAndTransform) {
    Groups groups = MakeGroups();
    View view = MakeBoundView(groups.model);
    // The nested square runs from x = 0 to 1 in its own group and from 3 to 4 in the world, so its
    // centre is at (3.5,0.5).
    view.GetCamera() = TopDown(3.5, 0.5);
    const model::InstancePath root = RootPath(groups.model);
    PickHelper picker = view.MakePickHelper(root);
    ASSERT_TRUE(picker.PickPoint({480, 320}, 6).has_value());
    ASSERT_EQ(picker.GetCount(), 1u);
    // Containers are listed from the outside in: A, then B, then the face as leaf. A path in
    // another order, or without B, would not compare equal.
    const model::InstancePath expected = *root.Append(groups.a)->Append(groups.b)->AttachLeaf(groups.nested_face);
    EXPECT_EQ(*picker.GetBestPath(), expected);
    EXPECT_TRUE(*picker.GetLeafAt(0) == groups.nested_face);
    // The transform is that of the whole chain: A's shift by (3,0,0) combined with B's identity.
    EXPECT_EQ(*picker.GetTransformAt(0), Affine3<double>::Translation({3, 0, 0}));
    // The eye is at z = 10 and the face at z = 0, so the depth is the 10 m between them.
    EXPECT_NEAR(*picker.GetDepthAt(0), 10, 1e-12);

    // Inside group C only C's contents count.
    view.GetCamera() = TopDown(6.5, 0.5);
    // The root's square lies under the same pixel in the same plane, but it is outside this
    // picker's context, so a single hit remains.
    PickHelper inside = view.MakePickHelper(*root.Append(groups.c));
    ASSERT_TRUE(inside.PickPoint({480, 320}, 0).has_value());
    ASSERT_EQ(inside.GetCount(), 1u);
    EXPECT_TRUE(*inside.GetLeafAt(0) == groups.c_face);
    ExpectValid(groups.model);
}

TEST(GroupPick, SoftEdgesArePickableOnlyWithHiddenGeometry) {
    Groups groups = MakeGroups();
    View view = MakeBoundView(groups.model);
    // Aims at the middle of the soft edge, so the distance to the pointer cannot be what keeps it
    // out of the list.
    view.GetCamera() = TopDown(9, 0.5);
    PickHelper picker = view.MakePickHelper(RootPath(groups.model));
    ASSERT_TRUE(picker.PickPoint({480, 320}, 6).has_value());
    EXPECT_EQ(picker.GetCount(), 0u);
    // The picker was made before this change and is not rebuilt: it reads the setting from the
    // view at each pick. The change does not make the view's queries stale either.
    view.SetShowHiddenGeometry(true);
    ASSERT_TRUE(picker.PickPoint({480, 320}, 6).has_value());
    ASSERT_EQ(picker.GetCount(), 1u);
    EXPECT_TRUE(*picker.GetLeafAt(0) == groups.soft);
    ExpectValid(groups.model);
}

// Comparing hits in pairs with a tolerance is not transitive: layer 0 ties with 1, and 1 with 2,
// but 0 does not tie with 49. A sort on such a comparison has no defined result, so this test pins
// down the one order that has to come out.
TEST(GroupPick, NearlyCoplanarHitsSortIntoOneWellDefinedOrder) {
    // 50 groups, each a unit square lifted by i * 1e-10 m, and a root square in the
    // middle of the stack: neighbours lie within the depth tie, the ends do not.
    model::ModelBuilder builder;
    const model::Entities root = builder.GetEntities();
    std::vector<model::Group> stack;
    for (int i = 0; i < 50; ++i) {
        const model::ComponentDefinition definition = builder.AddComponentDefinition("Layer");
        fixtures::AddSquare(builder, definition.GetEntities(), {0, 0, 0});
        stack.push_back(builder.AddGroup(root, "Layer", definition, Affine3<double>::Translation({0, 0, i * 1e-10})));
    }
    // Lies at the height of layer 25. Layers 26 to 49 are nearer to the eye, by up to 24e-10 m,
    // yet this face must lead because it is directly in the root.
    const model::Face middle = fixtures::AddSquare(builder, root, {0, 0, 25e-10});
    const model::Model model = fixtures::Finish(builder);
    View view = MakeBoundView(model);
    view.GetCamera() = TopDown(0.5, 0.5);
    PickHelper picker = view.MakePickHelper(RootPath(model));
    ASSERT_TRUE(picker.PickPoint({480, 320}, 0).has_value());
    ASSERT_EQ(picker.GetCount(), 51u);
    EXPECT_TRUE(*picker.GetLeafAt(0) == middle);
    // Place 0 belongs to the middle face, so place i holds layer i - 1. The layers come in the
    // order of their ids, from the farthest to the nearest, and not by depth.
    for (std::size_t i = 1; i < 51; ++i) {
        SCOPED_TRACE(i);
        EXPECT_TRUE(picker.GetPathAt(i)->GetContainers().front() == stack[i - 1]);
    }
    ExpectValid(model);
}

TEST(GroupPick, EdgesTiedOnScreenAndInDepthRankByIdWhenTheBestIsReadFirst) {
    // Three edges leave the vertex under the pointer: each is 0 pixels away with its
    // picked point at depth 10, so the lowest id must come first even before the
    // rest of the list is ranked.
    model::ModelBuilder builder;
    const model::Entities root = builder.GetEntities();
    const model::Vertex corner = builder.AddVertex(root, {0, 0, 0});
    std::vector<model::Edge> edges;
    // The edges are added in this order, so their ids ascend from edges[0] to edges[2], which is
    // the order expected below.
    for (const Point end : {Point{0, 1, 0}, Point{1, 0, 0}, Point{-1, -1, 0}}) {
        edges.push_back(builder.AddEdge(root, corner, builder.AddVertex(root, end)));
    }
    const model::Model model = fixtures::Finish(builder);
    View view = MakeBoundView(model);
    view.GetCamera() = TopDown(0, 0);
    PickHelper picker = view.MakePickHelper(RootPath(model));
    // A refused pick turns into 0 here and fails the comparison, so no error value is unwrapped.
    ASSERT_EQ(picker.PickPoint(ScreenOf(view, {0, 0, 0}), 6).value_or(0), 3u);
    // Index 0 has to be read first: the test is about the best hit being right before the others
    // are asked for.
    EXPECT_TRUE(*picker.GetLeafAt(0) == edges[0]);
    EXPECT_TRUE(*picker.GetLeafAt(1) == edges[1]);
    EXPECT_TRUE(*picker.GetLeafAt(2) == edges[2]);
}

// ---------------------------------------------------------------------------
// Rectangle picking, seen from above
// ---------------------------------------------------------------------------

// Group "W" holds a unit square at the origin and group "V" with an edge from
// (0.2,0.2) to (0.8,0.2). The root holds a free edge (2,0)-(3,0) and a large square
// from (5,-10) of side 20.
struct Plot {
    model::Model model;
    model::Group w;
    model::Group v;
    model::Edge free_edge;
    model::Face large;
};

// W, the free edge and the large square are added to the root in this order, so their ids ascend
// in it, and the rectangle tests rely on that for the order of results. The large square reaches
// from (5,-10) to (25,10).
Plot MakePlot() {
    model::ModelBuilder builder;
    const model::Entities root = builder.GetEntities();
    const model::ComponentDefinition v_definition = builder.AddComponentDefinition("V");
    fixtures::AddSegment(builder, v_definition.GetEntities(), {0.2, 0.2, 0}, {0.8, 0.2, 0});
    const model::ComponentDefinition w_definition = builder.AddComponentDefinition("W");
    fixtures::AddSquare(builder, w_definition.GetEntities(), {0, 0, 0});
    const model::Group v = builder.AddGroup(w_definition.GetEntities(), "V", v_definition, Affine3<double>::Identity());
    const model::Group w = builder.AddGroup(root, "W", w_definition, Affine3<double>::Identity());
    const model::Edge free_edge = fixtures::AddSegment(builder, root, {2, 0, 0}, {3, 0, 0}).edge;
    const model::Face large = fixtures::AddSquare(builder, root, {5, -10, 0}, {}, 20);
    return {fixtures::Finish(builder), w, v, free_edge, large};
}

struct PixelBox {
    Point min, max;  // world corners in z = 0
};

// In the root context the group W stands for whatever is inside it, including V's edge, so the
// inner parts are not reported by themselves. A window needs the whole of an element, as half of W
// gives nothing; a crossing is content with a touch, even when the rectangle lies inside a face
// and meets none of its edges.
TEST(RectanglePick, WindowNeedsEverythingInsideAndCrossingAnyTouch) {
    Plot plot = MakePlot();
    View view = MakeBoundView(plot.model);
    view.GetCamera() = TopDown(1.5, 0.5);
    const model::InstancePath root = RootPath(plot.model);
    // Rectangle picks hand back their selection and work on a const helper, unlike point picks,
    // which store a list in it.
    const PickHelper picker = view.MakePickHelper(root);
    struct Case {
        const char* name;
        PixelBox box;
        std::uint32_t mode;
        std::vector<model::DrawingElement> selected;
    };
    const Case cases[] = {
        {"window around the group", {{-0.1, -0.1, 0}, {1.1, 1.1, 0}}, PickHelper::kWindow, {plot.w}},
        {"window over half the group", {{-0.1, -0.1, 0}, {0.5, 1.1, 0}}, PickHelper::kWindow, {}},
        {"crossing over half the group", {{-0.1, -0.1, 0}, {0.5, 1.1, 0}}, PickHelper::kCrossing, {plot.w}},
        {"crossing over the inner edge only", {{0.4, 0.1, 0}, {0.6, 0.3, 0}}, PickHelper::kCrossing, {plot.w}},
        {"window around group and free edge", {{-0.1, -0.1, 0}, {3.1, 1.1, 0}}, PickHelper::kWindow,
         {plot.w, plot.free_edge}},
        {"crossing inside the large face", {{6, -1, 0}, {7, 1, 0}}, PickHelper::kCrossing, {plot.large}},
        {"window inside the large face", {{6, -1, 0}, {7, 1, 0}}, PickHelper::kWindow, {}},
        {"zero-width crossing across the free edge", {{2.5, -0.2, 0}, {2.5, 0.2, 0}}, PickHelper::kCrossing,
         {plot.free_edge}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Screen a = ScreenOf(view, c.box.min);
        const Screen b = ScreenOf(view, c.box.max);
        const float x = std::min(a.x, b.x);
        // World y grows upwards and pixel rows downwards, so the corner with the larger y has the
        // smaller row. Taking the minimum gives the top left corner that the pick expects.
        const float y = std::min(a.y, b.y);
        // Two projections of the same x might differ in the last bit, so the width is set to an
        // exact 0 for the zero-width case.
        const float width = c.box.min.x == c.box.max.x ? 0 : std::abs(a.x - b.x);
        const auto selected = picker.PickRectangle(x, y, width, std::abs(a.y - b.y), c.mode);
        ASSERT_TRUE(selected.has_value()) << selected.error().message;
        ASSERT_EQ(selected->size(), c.selected.size());
        for (std::size_t i = 0; i < c.selected.size(); ++i) EXPECT_TRUE((*selected)[i] == c.selected[i]) << i;
    }

    // Inside W, its nested group V stands for V's edge.
    const PickHelper in_w = view.MakePickHelper(*root.Append(plot.w));
    const Screen a = ScreenOf(view, {0.1, 0.1, 0});
    const Screen b = ScreenOf(view, {0.9, 0.3, 0});
    // a is the lower left corner on screen and b the upper right, so the rectangle starts at (a.x,
    // b.y) and both sizes are positive. It encloses V's edge at y = 0.2 but just a part of W's
    // square, so the window selects V and nothing else.
    const auto selected = in_w.PickRectangle(a.x, b.y, b.x - a.x, a.y - b.y, PickHelper::kWindow);
    ASSERT_TRUE(selected.has_value());
    ASSERT_EQ(selected->size(), 1u);
    EXPECT_TRUE(selected->front() == plot.v);
    ExpectValid(plot.model);
}

TEST(RectanglePick, ResultsAscendByIdAndBadBoundsAreRefused) {
    Plot plot = MakePlot();
    View view = MakeBoundView(plot.model);
    view.GetCamera() = TopDown(1.5, 0.5);
    const PickHelper picker = view.MakePickHelper(RootPath(plot.model));
    // The rectangle covers the whole view. The large square's other edges, at y = -10, y = 10 and
    // x = 25, are out of sight and must not be selected.
    const auto all = picker.PickRectangle(0, 0, 960, 640, PickHelper::kCrossing);
    ASSERT_TRUE(all.has_value());
    // W, the free edge, the large face and the one of its edges that crosses the view (x = 5).
    ASSERT_EQ(all->size(), 4u);
    EXPECT_TRUE((*all)[0] == plot.w);
    EXPECT_TRUE((*all)[1] == plot.free_edge);
    // The plot keeps no handle to this edge, so its kind is checked. It precedes its face because
    // the results go by id, not by kind.
    EXPECT_TRUE((*all)[2].GetKind() == model::EntityKind::Edge);
    EXPECT_TRUE((*all)[3] == plot.large);
    EXPECT_TRUE(std::is_sorted(all->begin(), all->end(),
                               [](const auto& x, const auto& y) { return x.GetId() < y.GetId(); }));

    const float inf = std::numeric_limits<float>::infinity();
    struct Case {
        const char* name;
        float x, y, width, height;
    };
    // Each case breaks one bound and leaves the others valid. NaN needs a check of its own kind,
    // since a test such as width < 0 is false for it.
    const Case cases[] = {
        {"negative width", 10, 10, -1, 10},
        {"negative height", 10, 10, 10, -0.5f},
        {"infinite corner", inf, 10, 10, 10},
        {"NaN size", 10, 10, std::nanf(""), 10},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto result = picker.PickRectangle(c.x, c.y, c.width, c.height, PickHelper::kWindow);
        ASSERT_FALSE(result.has_value());
        EXPECT_EQ(result.error(), (viewport::ViewportError{3, "rectangle bounds are invalid"}));
    }
    // Zero is the smallest size accepted: the rectangle is then a single point, and the pick
    // succeeds.
    EXPECT_TRUE(picker.PickRectangle(10, 10, 0, 0, PickHelper::kWindow).has_value());
    ExpectValid(plot.model);
}

// The start lies 5 m behind the eye and has no place on the screen. Dividing by its negative depth
// would give a mirrored pixel, so only the part in front of the eye may count for a crossing, and
// a window can never hold the whole edge.
TEST(RectanglePick, SegmentsReachingBehindTheEyeFailWindowsAndCrossOnlyInFront) {
    // A free edge from behind the eye, (0,-10,0.2), to (0,5,0.2) in front of it,
    // seen along +Y from (0,-5,0.5).
    model::ModelBuilder builder;
    const model::Edge edge = fixtures::AddSegment(builder, builder.GetEntities(), {0, -10, 0.2}, {0, 5, 0.2}).edge;
    const model::Model model = fixtures::Finish(builder);
    View view = MakeBoundView(model);
    view.GetCamera() = Camera({0, -5, 0.5}, {0, 0, 0.5}, {0, 0, 1}, true, 45);
    const PickHelper picker = view.MakePickHelper(RootPath(model));
    const Screen far_end = ScreenOf(view, {0, 5, 0.2});
    struct Case {
        const char* name;
        float x, y, width, height;
        std::uint32_t mode;
        bool selected;
    };
    // Eye and edge both lie in the plane x = 0, so the edge shows as a vertical line through the
    // far end's column. The first crossing reaches 3 px to either side of that column and meets
    // it; the second starts 20 px to the right and misses.
    const Case cases[] = {
        {"window over the whole view", 0, 0, 960, 640, PickHelper::kWindow, false},
        {"crossing around the far end", far_end.x - 3, far_end.y - 3, 6, 6, PickHelper::kCrossing, true},
        {"crossing beside the far end", far_end.x + 20, far_end.y - 3, 6, 6, PickHelper::kCrossing, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto selected = picker.PickRectangle(c.x, c.y, c.width, c.height, c.mode);
        // An edge reaching behind the eye is not an error: the pick succeeds in each case, and the
        // answer is in the size of the selection.
        ASSERT_TRUE(selected.has_value());
        ASSERT_EQ(selected->size(), c.selected ? 1u : 0u);
        if (c.selected) {
            EXPECT_TRUE(selected->front() == edge);
        }
    }
    ExpectValid(model);
}

}  // namespace
