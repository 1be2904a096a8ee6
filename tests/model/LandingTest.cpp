// Moved, copied, pasted and exploded loose geometry that lands on coplanar
// geometry merges with it as drawing does, and faces whose own outline a move
// makes cross split into simple faces. After every case the model passes the
// strict check, every face triangulates, each point of the plane is covered by
// as many faces as before (at most one), and drawing and erasing there works.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <expected>
#include <functional>
#include <numbers>
#include <optional>
#include <vector>

#include "Canvas.h"
#include "FaceChecks.h"
#include "cgmath/Affine3.h"
#include "model/ChangeFlags.h"
#include "model/Component.h"
#include "model/Entities.h"
#include "model/EntitySnapshot.h"

namespace {

using canvas::Canvas;
using canvas::Point;
using cgmath::Affine3;
using face_checks::Point2;
using Covered = std::function<bool(const Point2&)>;

std::vector<Point> Circle(const Point& centre, double radius, int segments, double phase = 0) {
    std::vector<Point> points;
    for (int k = 0; k <= segments; ++k) {
        const double angle = phase + 2 * std::numbers::pi * (k % segments) / segments;
        points.push_back({centre.x + radius * std::cos(angle), centre.y + radius * std::sin(angle), centre.z});
    }
    return points;
}

std::vector<Point2> Flat(const std::vector<Point>& points) {
    std::vector<Point2> ring;
    for (std::size_t k = 0; k + 1 < points.size(); ++k) ring.push_back({points[k].x, points[k].y});
    return ring;
}

bool InBox(const Point2& p, double x0, double y0, double x1, double y1) {
    return p.x > x0 && p.x < x1 && p.y > y0 && p.y < y1;
}

// Every face triangulates, and over the box [lo, hi]^2 each sample point is
// covered by exactly one face where `covered` says so and by none elsewhere.
void ExpectPlaneCover(Canvas& canvas, double lo, double hi, const Covered& covered) {
    EXPECT_EQ(face_checks::FirstTriangulationProblem(canvas.Root()), "");
    int wrong = 0;
    for (double x = lo + 0.0113; x < hi; x += 0.137) {
        for (double y = lo + 0.0071; y < hi; y += 0.131) {
            const Point2 p{x, y};
            const int expected = covered(p) ? 1 : 0;
            const int count = face_checks::CoverCount(canvas.Root(), p);
            if (count != expected && ++wrong <= 3) {
                ADD_FAILURE() << "(" << x << ", " << y << ") covered " << count << " times, expected " << expected;
            }
        }
    }
    EXPECT_EQ(wrong, 0);
}

double TotalArea(const Canvas& canvas) {
    double total = 0;
    for (const double area : canvas.Areas()) total += area;
    return total;
}

// Drawing across the place and erasing what was drawn both succeed and keep
// the model consistent; with `area_kept`, the drawing adds no face area (it
// closes no empty region).
void ExpectDrawAndEraseWork(Canvas& canvas, const Point& a, const Point& b, bool area_kept = true) {
    const double before = TotalArea(canvas);
    auto drawn = canvas.Draw(a, b);
    ASSERT_TRUE(drawn.has_value()) << drawn.error().message;
    EXPECT_EQ(canvas.ValidationError(), "");
    if (area_kept) {
        EXPECT_NEAR(TotalArea(canvas), before, 1e-9);
    }
    auto erased = canvas.Root().EraseEdges(canvas.Operation(), drawn->edges);
    ASSERT_TRUE(erased.has_value()) << erased.error().message;
    EXPECT_EQ(canvas.ValidationError(), "");
    EXPECT_EQ(face_checks::FirstTriangulationProblem(canvas.Root()), "");
}

std::vector<model::DrawingElement> Elements(const std::vector<model::Face>& faces) {
    return {faces.begin(), faces.end()};
}

// The face of the polygon drawn through `outline`, wrapped into a group.
std::optional<model::Group> GroupedPolygon(Canvas& canvas, const std::vector<Point>& outline) {
    canvas.Polygon(outline);
    const std::vector<model::DrawingElement> grouping = Elements(canvas.Root().GetFaces());
    auto group = canvas.Root().CreateGroup(canvas.Operation(), grouping);
    EXPECT_TRUE(group.has_value()) << group.error().message;
    return group ? std::optional(*group) : std::nullopt;
}

model::Face FaceWithArea(const Canvas& canvas, double area) {
    for (const model::Face& face : canvas.Root().GetFaces()) {
        if (std::abs(shared_mesh::Area(face) - area) < 1e-9) return face;
    }
    ADD_FAILURE() << "no face of area " << area;
    return {};
}

std::vector<double> SortedAreas(const Canvas& canvas) {
    std::vector<double> areas = canvas.Areas();
    std::sort(areas.begin(), areas.end());
    return areas;
}

TEST(Landing, ATriangleMovedIntoASquareSplitsIt) {
    Canvas canvas;
    canvas.Polygon({{0, 0, 0}, {4, 0, 0}, {4, 4, 0}, {0, 4, 0}});
    canvas.Polygon({{10, 1, 0}, {12, 1, 0}, {11, 3, 0}});
    const model::Face triangle = FaceWithArea(canvas, 2);
    const std::vector<model::DrawingElement> moving{triangle};
    auto moved = canvas.Root().TransformEntities(canvas.Operation(), moving, Affine3<double>::Translation({-9, 0, 0}));
    ASSERT_TRUE(moved.has_value()) << moved.error().message;

    EXPECT_EQ(canvas.ValidationError(), "");
    EXPECT_EQ(canvas.Count(), (canvas::Counts{7, 7, 3, 2}));
    EXPECT_EQ(SortedAreas(canvas), (std::vector<double>{2, 14}));
    ExpectPlaneCover(canvas, -1, 13, [](const Point2& p) { return InBox(p, 0, 0, 4, 4); });
    ExpectDrawAndEraseWork(canvas, {0, 2, 0}, {4, 2, 0});
    EXPECT_EQ(SortedAreas(canvas), (std::vector<double>{2, 14}));
}

TEST(Landing, ACircleCopiedAcrossASquareCutsItWithoutOverlap) {
    Canvas canvas;
    canvas.Polygon({{0, 0, 0}, {4, 0, 0}, {4, 4, 0}, {0, 4, 0}});
    const std::vector<Point> circle = Circle({8, 2.3, 0}, 1.5, 12, 0.1);
    auto drawn = canvas.Root().InsertCurve(canvas.Operation(), circle, true);
    ASSERT_TRUE(drawn.has_value()) << drawn.error().message;
    const double disc = std::abs(model::detail::SignedArea(Flat(circle)));
    const model::Face round = FaceWithArea(canvas, disc);
    const std::vector<model::DrawingElement> copying{round};
    const Affine3<double> shift = Affine3<double>::Translation({-4, 0, 0});
    auto copied = canvas.Root().CopyEntities(canvas.Operation(), copying, shift);
    ASSERT_TRUE(copied.has_value()) << copied.error().message;
    for (const model::DrawingElement& element : *copied) EXPECT_TRUE(element.IsValid());

    EXPECT_EQ(canvas.ValidationError(), "");
    std::vector<Point2> copy_ring;
    for (const Point2& p : Flat(circle)) copy_ring.push_back({p.x - 4, p.y});
    const std::vector<Point2> source_ring = Flat(circle);
    // The square, the part of the copy inside it, the part outside, the source circle.
    EXPECT_EQ(canvas.Count().faces, 4u);
    ExpectPlaneCover(canvas, -1, 10, [&](const Point2& p) {
        return InBox(p, 0, 0, 4, 4) || model::detail::RingContains(copy_ring, p) ||
               model::detail::RingContains(source_ring, p);
    });
    ExpectDrawAndEraseWork(canvas, {3, -1, 0}, {3, 5, 0});
}

TEST(Landing, AFaceMovedHalfOntoAnotherLeavesThreeFaces) {
    Canvas canvas;
    canvas.Polygon({{0, 0, 0}, {4, 0, 0}, {4, 4, 0}, {0, 4, 0}});
    canvas.Polygon({{10, 0, 0}, {14, 0, 0}, {14, 4, 0}, {10, 4, 0}});
    const model::Face second = canvas.Root().GetFaces().back();
    const std::vector<model::DrawingElement> moving{second};
    auto moved = canvas.Root().TransformEntities(canvas.Operation(), moving, Affine3<double>::Translation({-8, 2, 0}));
    ASSERT_TRUE(moved.has_value()) << moved.error().message;

    EXPECT_EQ(canvas.ValidationError(), "");
    EXPECT_EQ(SortedAreas(canvas), (std::vector<double>{4, 12, 12}));
    ExpectPlaneCover(canvas, -1, 15,
                     [](const Point2& p) { return InBox(p, 0, 0, 4, 4) || InBox(p, 2, 2, 6, 6); });
    ExpectDrawAndEraseWork(canvas, {1, 3, 0}, {5, 3, 0});
}

TEST(Landing, AMirrorCopyOntoItsOriginalMerges) {
    struct Case {
        const char* name;
        std::vector<Point> outline;
        std::vector<double> areas;
        Covered covered;
    };
    const Case cases[] = {
        {"Square",
         {{0, 0, 0}, {4, 0, 0}, {4, 3, 0}, {0, 3, 0}},
         {12},
         [](const Point2& p) { return InBox(p, 0, 0, 4, 3); }},
        {"LShape",
         {{0, 0, 0}, {4, 0, 0}, {4, 1, 0}, {1, 1, 0}, {1, 3, 0}, {0, 3, 0}},
         {2, 2, 4},
         [](const Point2& p) { return InBox(p, 0, 0, 4, 1) || InBox(p, 0, 1, 1, 3) || InBox(p, 3, 1, 4, 3); }},
    };
    // Mirror in the line x = 2.
    const Affine3<double> mirror = Affine3<double>::Translation({2, 0, 0}) *
                                   Affine3<double>::Scaling(-1, 1, 1) * Affine3<double>::Translation({-2, 0, 0});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Canvas canvas;
        canvas.Polygon(c.outline);
        const std::vector<model::DrawingElement> copying = Elements(canvas.Root().GetFaces());
        auto copied = canvas.Root().CopyEntities(canvas.Operation(), copying, mirror);
        ASSERT_TRUE(copied.has_value()) << copied.error().message;
        EXPECT_EQ(canvas.ValidationError(), "");
        EXPECT_EQ(SortedAreas(canvas), c.areas);
        ExpectPlaneCover(canvas, -1, 5, c.covered);
        ExpectDrawAndEraseWork(canvas, {0.5, -1, 0}, {0.5, 4, 0});
    }
}

TEST(Landing, AGroupExplodedOverLooseFacesMergesWithThem) {
    Canvas canvas;
    const std::optional<model::Group> group = GroupedPolygon(canvas, {{0, 0, 0}, {2, 0, 0}, {2, 2, 0}, {0, 2, 0}});
    ASSERT_TRUE(group.has_value());
    canvas.Polygon({{1, 1, 0}, {3, 1, 0}, {3, 3, 0}, {1, 3, 0}});
    canvas.Polygon({{1.5, -1, 0}, {3, -1, 0}, {3, 0.5, 0}, {1.5, 0.5, 0}});
    const std::vector<model::DrawingElement> containers{*group};
    auto exploded = canvas.Root().Explode(canvas.Operation(), containers);
    ASSERT_TRUE(exploded.has_value()) << exploded.error().message;
    for (const model::DrawingElement& element : *exploded) EXPECT_TRUE(element.IsValid());

    EXPECT_EQ(canvas.ValidationError(), "");
    EXPECT_NEAR(TotalArea(canvas), 4 + 4 + 2.25 - 1 - 0.25, 1e-9);
    ExpectPlaneCover(canvas, -2, 4, [](const Point2& p) {
        return InBox(p, 0, 0, 2, 2) || InBox(p, 1, 1, 3, 3) || InBox(p, 1.5, -1, 3, 0.5);
    });
    ExpectDrawAndEraseWork(canvas, {0.5, -0.5, 0}, {2.5, 2.5, 0});
}

// ---------------------------------------------------------------------------
// Faces whose outline a move makes cross itself
// ---------------------------------------------------------------------------

// Turns the two edges at the top (2.5, 2) of the circle of eight edges about
// (2.5, 1) with radius 1 by 180 degrees about the z axis through (1, 1, 1),
// across the rest of the circle.
std::expected<void, model::ModelError> TurnTopEdges(Canvas& canvas) {
    const Point top{2.5, 2, 0};
    std::vector<model::DrawingElement> rotating;
    for (const model::Edge& edge : canvas.Root().GetEdges()) {
        const Point a = edge.GetStart().GetPosition();
        const Point b = edge.GetEnd().GetPosition();
        const bool at_top = cgmath::DistanceSquared(a, top) < 1e-12 || cgmath::DistanceSquared(b, top) < 1e-12;
        if (at_top) rotating.push_back(edge);
    }
    EXPECT_EQ(rotating.size(), 2u);
    const Affine3<double> turn = Affine3<double>::Translation({1, 1, 1}) * Affine3<double>::Scaling(-1, -1, 1) *
                                 Affine3<double>::Translation({-1, -1, -1});
    return canvas.Root().TransformEntities(canvas.Operation(), rotating, turn);
}

// The circle's outline after TurnTopEdges: it crosses itself twice.
std::vector<Point2> TurnedCircleOutline() {
    const double r = std::sqrt(0.5);
    return {{3.5, 1}, {-0.5 - r, 1 - r}, {-0.5, 0}, {r - 0.5, 1 - r}, {1.5, 1}, {2.5 - r, 1 - r}, {2.5, 0}, {2.5 + r, 1 - r}};
}

TEST(Landing, CircleEdgesRotatedAcrossTheCircleSplitItsFace) {
    Canvas canvas;
    auto drawn = canvas.Root().InsertCurve(canvas.Operation(), Circle({2.5, 1, 0}, 1, 8), true);
    ASSERT_TRUE(drawn.has_value()) << drawn.error().message;
    ASSERT_EQ(canvas.Count().faces, 1u);
    auto moved = TurnTopEdges(canvas);
    ASSERT_TRUE(moved.has_value()) << moved.error().message;

    EXPECT_EQ(canvas.ValidationError(), "");
    // The outline now crosses itself twice; its even-odd inside is covered
    // once, by simple faces.
    const std::vector<Point2> outline = TurnedCircleOutline();
    EXPECT_EQ(canvas.Count().faces, 3u);
    ExpectPlaneCover(canvas, -2, 4, [&](const Point2& p) { return model::detail::RingContains(outline, p); });
    // The line closes the empty region between the crossings into a face.
    ExpectDrawAndEraseWork(canvas, {0, 0.5, 0}, {4, 0.5, 0}, false);
}

// The same turn of a face with a hole: the hole stays out of every face
// whether the crossing outline keeps it inside (left of the crossing) or the
// turned edges run across it.
TEST(Landing, EdgesRotatedAcrossAFaceWithAHoleSplitItAroundTheHole) {
    struct Case {
        const char* name;
        Point2 hole_centre;
    };
    const Case cases[] = {
        {"hole beside the crossing", {3.3, 1.0}},
        {"hole under the turned edges", {2.5, 1.55}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Canvas canvas;
        auto drawn = canvas.Root().InsertCurve(canvas.Operation(), Circle({2.5, 1, 0}, 1, 8), true);
        ASSERT_TRUE(drawn.has_value()) << drawn.error().message;
        const double h = 0.1;
        const std::vector<Point> hole{{c.hole_centre.x - h, c.hole_centre.y - h, 0},
                                      {c.hole_centre.x + h, c.hole_centre.y - h, 0},
                                      {c.hole_centre.x + h, c.hole_centre.y + h, 0},
                                      {c.hole_centre.x - h, c.hole_centre.y + h, 0},
                                      {c.hole_centre.x - h, c.hole_centre.y - h, 0}};
        auto square = canvas.Root().InsertCurve(canvas.Operation(), hole, true);
        ASSERT_TRUE(square.has_value()) << square.error().message;
        std::vector<model::DrawingElement> inner;
        for (const model::Face& face : canvas.Root().GetFaces()) {
            if (face.GetInnerLoops().empty() && face.GetArea(Affine3<double>::Identity()) < 0.1) inner.push_back(face);
        }
        ASSERT_EQ(inner.size(), 1u);
        ASSERT_TRUE(canvas.Root().EraseElements(canvas.Operation(), inner).has_value());
        ASSERT_EQ(canvas.Count().faces, 1u);
        auto moved = TurnTopEdges(canvas);
        ASSERT_TRUE(moved.has_value()) << moved.error().message;

        EXPECT_EQ(canvas.ValidationError(), "");
        const std::vector<Point2> outline = TurnedCircleOutline();
        ExpectPlaneCover(canvas, -2, 4, [&](const Point2& p) {
            const bool in_hole = std::abs(p.x - c.hole_centre.x) < h && std::abs(p.y - c.hole_centre.y) < h;
            return model::detail::RingContains(outline, p) && !in_hole;
        });
    }
}

// A hole's edge moved out across its face's outline: the hole then opens the
// outline, and what stays covered is the face without the moved hole.
TEST(Landing, AHoleEdgeMovedAcrossTheOutlineOpensTheFace) {
    Canvas canvas;
    auto drawn = canvas.Root().InsertCurve(canvas.Operation(), Circle({2.5, 1, 0}, 1, 8), true);
    ASSERT_TRUE(drawn.has_value()) << drawn.error().message;
    const std::vector<Point> hole{{3.2, 0.9, 0}, {3.4, 0.9, 0}, {3.4, 1.1, 0}, {3.2, 1.1, 0}, {3.2, 0.9, 0}};
    auto square = canvas.Root().InsertCurve(canvas.Operation(), hole, true);
    ASSERT_TRUE(square.has_value()) << square.error().message;
    const std::vector<model::DrawingElement> inner{FaceWithArea(canvas, 0.04)};
    ASSERT_TRUE(canvas.Root().EraseElements(canvas.Operation(), inner).has_value());
    std::vector<model::DrawingElement> right_side;
    for (const model::Edge& edge : canvas.Root().GetEdges()) {
        if (std::abs(edge.GetStart().GetPosition().x - 3.4) < 1e-12 && std::abs(edge.GetEnd().GetPosition().x - 3.4) < 1e-12) {
            right_side.push_back(edge);
        }
    }
    ASSERT_EQ(right_side.size(), 1u);
    auto moved = canvas.Root().TransformEntities(canvas.Operation(), right_side, Affine3<double>::Translation({0.3, 0, 0}));
    ASSERT_TRUE(moved.has_value()) << moved.error().message;

    EXPECT_EQ(canvas.ValidationError(), "");
    const std::vector<Point2> outline = Flat(Circle({2.5, 1, 0}, 1, 8));
    ExpectPlaneCover(canvas, 1, 4, [&](const Point2& p) {
        return model::detail::RingContains(outline, p) && !InBox(p, 3.2, 0.9, 3.7, 1.1);
    });
}

TEST(Landing, ACircleVertexMovedAcrossTheCircleMakesSimpleFaces) {
    Canvas canvas;
    auto drawn = canvas.Root().InsertCurve(canvas.Operation(), Circle({0, 0, 0}, 2, 8), true);
    ASSERT_TRUE(drawn.has_value()) << drawn.error().message;
    const double full = canvas.Areas().front();
    model::Vertex right;
    for (const model::Vertex& vertex : canvas.Root().GetVertices()) {
        if (cgmath::DistanceSquared(vertex.GetPosition(), Point{2, 0, 0}) < 1e-12) right = vertex;
    }
    ASSERT_TRUE(right.IsValid());
    const std::vector<model::Entity> moving{right};
    auto moved =
        canvas.Root().ApplyTransformation(canvas.Operation(), moving, Affine3<double>::Translation({-5, 0, 0}));
    ASSERT_TRUE(moved.has_value()) << moved.error().message;

    EXPECT_EQ(canvas.ValidationError(), "");
    // The vertex now lies at (-3, 0): the outline folds over the left part of
    // the circle; its even-odd inside is covered once, by simple faces.
    std::vector<Point2> outline = Flat(Circle({0, 0, 0}, 2, 8));
    outline[0] = {-3, 0};
    EXPECT_GE(canvas.Count().faces, 2u);
    EXPECT_LT(TotalArea(canvas), full);
    ExpectPlaneCover(canvas, -3, 3, [&](const Point2& p) { return model::detail::RingContains(outline, p); });
    ExpectDrawAndEraseWork(canvas, {-2.5, 0.3, 0}, {2.5, 0.3, 0});
}


// The free end of a loose edge moved next to a corner of a square face. Within
// the coincidence tolerance it joins the corner; well apart it stays apart; in
// between it used to stay a separate vertex a sliver away, which left faces
// that could not be drawn. Such a move is refused and changes nothing.
TEST(Landing, AVertexMovedBesideAVertexOrEdgeJoinsItOrStaysClearOrIsRefused) {
    struct Case {
        const char* name;
        Point offset;  // from the corner (4, 4, 0)
        bool refused;
        std::size_t vertices;
    };
    const Case cases[] = {
        {"within the tolerance of the corner: joins it", {4e-10, 0, 0}, false, 5},
        {"3e-9 m from the corner: refused", {3e-9, 0, 0}, true, 6},
        {"5e-8 m beside the square's side: refused", {0, -1, 5e-8}, true, 6},
        {"1e-6 m from the corner: stays apart", {0, 0, 1e-6}, false, 6},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Canvas canvas;
        canvas.Polygon({{0, 0, 0}, {4, 0, 0}, {4, 4, 0}, {0, 4, 0}});
        const model::Edge loose = canvas.Line({6, 6, 0}, {7, 7, 0}).edges.front();
        const model::Vertex end = loose.GetStart();
        const Point goal = Point{4, 4, 0} + c.offset;
        const std::vector<model::Entity> moving{end};
        auto moved = canvas.Root().ApplyTransformation(canvas.Operation(), moving,
                                                       Affine3<double>::Translation(goal - end.GetPosition()));
        EXPECT_EQ(!moved.has_value(), c.refused);
        if (!moved) {
            EXPECT_EQ(moved.error().message, "move would leave a vertex beside other geometry, closer than 1e-7 m");
            EXPECT_EQ(end.GetPosition(), (Point{6, 6, 0}));
        }
        EXPECT_EQ(canvas.Count(), (canvas::Counts{c.vertices, 5, 1, 1}));
        EXPECT_EQ(canvas.ValidationError(), "");
    }
}

// Undo takes a merging move back whole; redo makes it again.
TEST(Landing, UndoAndRedoTakeTheMergeBackAndForth) {
    Canvas canvas;
    canvas.Polygon({{0, 0, 0}, {4, 0, 0}, {4, 4, 0}, {0, 4, 0}});
    canvas.Polygon({{10, 1, 0}, {12, 1, 0}, {11, 3, 0}});
    canvas.CommitRootFlags();
    model::Model model = canvas.Model();
    auto operation = model.BeginOperation("Move");
    ASSERT_TRUE(operation.has_value());
    const std::vector<model::DrawingElement> moving{FaceWithArea(canvas, 2)};
    ASSERT_TRUE(model.GetEntities().TransformEntities(*operation, moving, Affine3<double>::Translation({-9, 0, 0})));
    const auto changes = operation->Commit();
    ASSERT_TRUE(changes.has_value());
    EXPECT_EQ(changes->GetContextFlags(model.GetEntities()),
              model::ChangeFlags::Geometry | model::ChangeFlags::Bounds);
    EXPECT_EQ(canvas.Count(), (canvas::Counts{7, 7, 3, 2}));

    ASSERT_TRUE(model.Undo().has_value());
    EXPECT_EQ(canvas.Count(), (canvas::Counts{7, 7, 2, 2}));
    EXPECT_EQ(SortedAreas(canvas), (std::vector<double>{2, 16}));
    EXPECT_EQ(canvas.ValidationError(), "");
    ASSERT_TRUE(model.Redo().has_value());
    EXPECT_EQ(canvas.Count(), (canvas::Counts{7, 7, 3, 2}));
    EXPECT_EQ(SortedAreas(canvas), (std::vector<double>{2, 14}));
    EXPECT_EQ(canvas.ValidationError(), "");
}

// A loose face moved over a group's face merges with nothing: the group's
// contents live in a context of their own.
TEST(Landing, GroupContentsStayApart) {
    Canvas canvas;
    const std::optional<model::Group> group = GroupedPolygon(canvas, {{0, 0, 0}, {4, 0, 0}, {4, 4, 0}, {0, 4, 0}});
    ASSERT_TRUE(group.has_value());
    canvas.Polygon({{10, 1, 0}, {12, 1, 0}, {11, 3, 0}});
    const std::vector<model::DrawingElement> moving{FaceWithArea(canvas, 2)};
    auto moved = canvas.Root().TransformEntities(canvas.Operation(), moving, Affine3<double>::Translation({-9, 0, 0}));
    ASSERT_TRUE(moved.has_value()) << moved.error().message;

    EXPECT_EQ(canvas.Count(), (canvas::Counts{3, 3, 1, 1}));
    EXPECT_EQ(shared_mesh::CountOf(group->GetDefinition().GetEntities()), (canvas::Counts{4, 4, 1, 1}));
    EXPECT_EQ(canvas.ValidationError(), "");
}

}  // namespace

// A hidden group exploded beside a loose face: its edge that lands on the
// loose face's edge joins it, and that resting edge stays visible; the other
// exploded edges come out hidden.
TEST(Landing, AnExplodedEdgeJoiningARestingOneLeavesItsAttributes) {
    Canvas canvas;
    const std::optional<model::Group> group = GroupedPolygon(canvas, {{0, 0, 0}, {2, 0, 0}, {2, 2, 0}, {0, 2, 0}});
    ASSERT_TRUE(group.has_value());
    ASSERT_TRUE(model::DrawingElement(*group).SetHidden(canvas.Operation(), true).has_value());
    canvas.Polygon({{2, 0, 0}, {4, 0, 0}, {4, 2, 0}, {2, 2, 0}});
    const std::vector<model::DrawingElement> containers{*group};
    auto exploded = canvas.Root().Explode(canvas.Operation(), containers);
    ASSERT_TRUE(exploded.has_value()) << exploded.error().message;

    EXPECT_EQ(canvas.Count(), (canvas::Counts{6, 7, 2, 2}));
    int hidden = 0;
    for (const model::Edge& edge : canvas.Root().GetEdges()) {
        const bool shared = edge.GetStart().GetPosition().x == 2 && edge.GetEnd().GetPosition().x == 2;
        EXPECT_EQ(model::DrawingElement(edge).IsHidden(), !shared && edge.GetStart().GetPosition().x <= 2 &&
                                                               edge.GetEnd().GetPosition().x <= 2);
        hidden += model::DrawingElement(edge).IsHidden();
    }
    EXPECT_EQ(hidden, 3);
    EXPECT_EQ(canvas.ValidationError(), "");
}
