// Drawing an edge re-forms the faces of every plane through it: closed loops
// become faces, faces are split, holed and rebuilt on split edges, and the
// attributes and facing of the faces they come from carry over.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <ostream>
#include <string>
#include <random>
#include <vector>

#include "Canvas.h"
#include "SharedEdgeMesh.h"
#include "model/ChangeFlags.h"
#include "model/EdgeInsertion.h"
#include "model/Geometry.h"
#include "model/Model.h"
#include "model/src/ModelState.h"
#include "model/src/edit/FacePhase.h"
#include "model/src/geometry/Plane.h"

namespace {

using canvas::Canvas;
using canvas::Counts;
using canvas::Point;
using model::EntityId;
using model::Face;
using model::ModelError;
using shared_mesh::Area;
using shared_mesh::FaceStyle;
using shared_mesh::SharedEdgeMesh;

constexpr std::uint8_t kGeometryAndBounds = model::ChangeFlags::Geometry | model::ChangeFlags::Bounds;

// A face's attributes and facing, to compare a rebuilt face with its source.
struct Look {
    std::optional<model::Material> front;
    std::optional<model::Material> back;
    bool hidden = false;
    std::optional<Point> normal;
    friend bool operator==(const Look&, const Look&) = default;
};

Look LookOf(const Face& face) { return {face.GetMaterial(), face.GetBackMaterial(), face.IsHidden(), face.GetNormal()}; }

// A rectangle (0,0)-(2,0)-(2,1)-(0,1) wound clockwise seen from +Z (normal
// -Z), with a front and a back material, hidden.
struct HiddenRectangle {
    model::Model model;
    Face face;
    Look look;
};
HiddenRectangle MakeHiddenRectangle() {
    SharedEdgeMesh mesh({{0, 0, 0}, {2, 0, 0}, {2, 1, 0}, {0, 1, 0}});
    const model::Material front = mesh.Material("Front");
    const model::Material back = mesh.Material("Back");
    const Face face = mesh.Face({{0, 3, 2, 1}}, FaceStyle{front, back, true});
    return {mesh.Finish(), face, Look{front, back, true, Point{0, 0, -1}}};
}

TEST(FaceRebuild, EdgeAcrossAFaceSplitsItIntoTwoThatLookTheSame) {
    HiddenRectangle rectangle = MakeHiddenRectangle();
    Canvas canvas(rectangle.model);
    const model::EdgeInsertion inserted = canvas.Line({1, 0, 0}, {1, 1, 0});
    EXPECT_TRUE(inserted.faces_created);
    EXPECT_FALSE(rectangle.face.IsValid());
    const std::vector<Face> faces = canvas.Root().GetFaces();
    ASSERT_EQ(faces.size(), 2U);
    for (const Face& face : faces) {
        EXPECT_EQ(LookOf(face), rectangle.look);
        EXPECT_DOUBLE_EQ(Area(face), 1.0);
    }
    EXPECT_EQ(canvas.Count(), (Counts{6, 7, 2, 2}));
    EXPECT_EQ(canvas.ValidationError(), "");
    EXPECT_EQ(canvas.CommitRootFlags(), kGeometryAndBounds);
}

TEST(FaceRebuild, ClosingALoopMakesAPlainFaceAlongTheSpanningNormal) {
    Canvas canvas;
    // The first edge in list order spans the plane with the closing edge d:
    // normal = d x (first edge) = (-1,0,0) x (0,1,0) = (0,0,-1).
    EXPECT_FALSE(canvas.Line({0, 0, 0}, {0, 1, 0}).faces_created);
    EXPECT_FALSE(canvas.Line({0, 1, 0}, {1, 0, 0}).faces_created);
    const model::EdgeInsertion closing = canvas.Line({1, 0, 0}, {0, 0, 0});
    EXPECT_TRUE(closing.faces_created);
    const std::vector<Face> faces = canvas.Root().GetFaces();
    ASSERT_EQ(faces.size(), 1U);
    EXPECT_EQ(LookOf(faces[0]), (Look{std::nullopt, std::nullopt, false, Point{0, 0, -1}}));
    EXPECT_DOUBLE_EQ(Area(faces[0]), 0.5);
    EXPECT_EQ(canvas.Count(), (Counts{3, 3, 1, 1}));
    EXPECT_EQ(canvas.ValidationError(), "");
}

TEST(FaceRebuild, FourthEdgeOfASquareCreatesTheFace) {
    Canvas canvas;
    const std::vector<Point> corners{{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}};
    for (std::size_t i = 0; i < 3; ++i) EXPECT_FALSE(canvas.Line(corners[i], corners[i + 1]).faces_created);
    EXPECT_TRUE(canvas.Line(corners[3], corners[0]).faces_created);
    ASSERT_EQ(canvas.Root().GetFaces().size(), 1U);
    EXPECT_EQ(canvas.Root().GetFaces()[0].GetNormal(), (Point{0, 0, 1}));
    EXPECT_EQ(canvas.Areas(), std::vector<double>{1.0});
    EXPECT_EQ(canvas.Count(), (Counts{4, 4, 1, 1}));
    EXPECT_EQ(canvas.ValidationError(), "");
}

TEST(FaceRebuild, LooseEdgeInsideAFaceRecreatesItUnchanged) {
    HiddenRectangle rectangle = MakeHiddenRectangle();
    Canvas canvas(rectangle.model);
    const model::EdgeInsertion inserted = canvas.Line({0.5, 0.5, 0}, {1.5, 0.5, 0});
    EXPECT_FALSE(inserted.faces_created);
    EXPECT_FALSE(rectangle.face.IsValid());
    const std::vector<Face> faces = canvas.Root().GetFaces();
    ASSERT_EQ(faces.size(), 1U);
    EXPECT_EQ(LookOf(faces[0]), rectangle.look);
    EXPECT_DOUBLE_EQ(Area(faces[0]), 2.0);
    EXPECT_TRUE(inserted.edges[0].GetFaces().empty());
    EXPECT_EQ(canvas.Count(), (Counts{6, 5, 1, 1}));
    EXPECT_EQ(canvas.ValidationError(), "");
}

TEST(FaceRebuild, LoopClosedInsideAFaceBecomesItsHoleAndAFace) {
    SharedEdgeMesh mesh({{0, 0, 0}, {4, 0, 0}, {4, 4, 0}, {0, 4, 0}});
    const model::Material red = mesh.Material("Red");
    const Face big = mesh.Face({{0, 1, 2, 3}}, FaceStyle{red, std::nullopt, false});
    Canvas canvas(mesh.Finish());
    const model::EdgeInsertion closing = canvas.Polygon({{1, 1, 0}, {2, 1, 0}, {2, 2, 0}, {1, 2, 0}});
    EXPECT_TRUE(closing.faces_created);
    EXPECT_FALSE(big.IsValid());
    std::vector<Face> faces = canvas.Root().GetFaces();
    ASSERT_EQ(faces.size(), 2U);
    std::sort(faces.begin(), faces.end(), [](const Face& a, const Face& b) { return Area(a) > Area(b); });
    EXPECT_DOUBLE_EQ(Area(faces[0]), 15.0);
    EXPECT_EQ(faces[0].GetLoops().size(), 2U);
    EXPECT_DOUBLE_EQ(Area(faces[1]), 1.0);
    for (const Face& face : faces) EXPECT_EQ(LookOf(face), (Look{red, std::nullopt, false, Point{0, 0, 1}}));
    EXPECT_EQ(canvas.Count(), (Counts{8, 8, 3, 2}));
    EXPECT_EQ(canvas.ValidationError(), "");
}

TEST(FaceRebuild, FaceInAnotherPlaneIsRebuiltOnTheSplitEdge) {
    // A floor in z = 0 and a wall in y = 0 share the edge (0,0,0)-(1,0,0).
    SharedEdgeMesh mesh({{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}, {1, 0, 1}, {0, 0, 1}});
    const model::Material paint = mesh.Material("Paint");
    const Face floor = mesh.Face({{0, 1, 2, 3}});
    const Face wall = mesh.Face({{1, 0, 5, 4}}, FaceStyle{paint, paint, true});
    Canvas canvas(mesh.Finish());
    canvas.Line({0.5, 0, 0}, {0.5, 1, 0});
    EXPECT_FALSE(floor.IsValid());
    EXPECT_FALSE(wall.IsValid());
    const std::vector<Face> faces = canvas.Root().GetFaces();
    ASSERT_EQ(faces.size(), 3U);
    const auto rebuilt = std::find_if(faces.begin(), faces.end(), [](const Face& f) { return f.IsHidden(); });
    ASSERT_NE(rebuilt, faces.end());
    EXPECT_EQ(rebuilt->GetOuterLoop().GetEdgeUses().size(), 5U);
    EXPECT_EQ(LookOf(*rebuilt), (Look{paint, paint, true, Point{0, 1, 0}}));
    EXPECT_DOUBLE_EQ(Area(*rebuilt), 1.0);
    EXPECT_EQ(canvas.Count(), (Counts{8, 10, 3, 3}));
    EXPECT_EQ(canvas.ValidationError(), "");
}

TEST(FaceRebuild, OverlappingCoplanarFacesRefuseAndLeaveNoTrace) {
    // Two faces on one boundary.
    SharedEdgeMesh mesh({{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}});
    const Face first = mesh.Face({{0, 1, 2, 3}});
    const Face second = mesh.Face({{0, 1, 2, 3}});
    Canvas canvas(mesh.Finish());
    const model::detail::ModelState& state = *canvas.Model().GetState();
    const auto lists_before = state.contexts[0].lists;
    const Counts counts_before = canvas.Count();

    const auto inserted = canvas.Draw({0.5, 0, 0}, {0.5, 1, 0});
    ASSERT_FALSE(inserted.has_value());
    EXPECT_EQ(inserted.error(), (ModelError{1, "affected coplanar faces have overlapping interiors",
                                            {first.GetId(), second.GetId()}, {EntityId{0}}}));
    EXPECT_TRUE(canvas.Operation().IsActive());
    EXPECT_FALSE(canvas.Operation().HasChanges());
    EXPECT_EQ(state.contexts[0].lists, lists_before);
    EXPECT_EQ(canvas.Count(), counts_before);
    EXPECT_TRUE(first.IsValid());
    EXPECT_TRUE(second.IsValid());
    for (const model::Edge& edge : canvas.Root().GetEdges()) EXPECT_EQ(edge.GetFaces().size(), 2U);
}

TEST(FaceRebuild, EdgePiercingAFaceLeavesItAlone) {
    SharedEdgeMesh mesh({{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}});
    const Face face = mesh.Face({{0, 1, 2, 3}});
    Canvas canvas(mesh.Finish());
    const model::EdgeInsertion inserted = canvas.Line({0.5, 0.5, -1}, {0.5, 0.5, 1});
    EXPECT_EQ(inserted.edges.size(), 1U);
    EXPECT_TRUE(face.IsValid());
    EXPECT_EQ(canvas.Root().GetFaces(), std::vector<Face>{face});
    EXPECT_EQ(canvas.Count(), (Counts{6, 5, 1, 1}));
    EXPECT_EQ(canvas.ValidationError(), "");
}

TEST(FaceRebuild, HoleBoundedByOldEdgesStaysAHole) {
    // Unit square with the hole (0.25,0.25)-(0.75,0.75); an edge from the outer
    // boundary to the hole's boundary.
    SharedEdgeMesh mesh({{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0},
                         {0.25, 0.25, 0}, {0.25, 0.75, 0}, {0.75, 0.75, 0}, {0.75, 0.25, 0}});
    mesh.Face({{0, 1, 2, 3}, {4, 5, 6, 7}});
    Canvas canvas(mesh.Finish());
    canvas.Line({0.5, 0, 0}, {0.5, 0.25, 0});
    const std::vector<Face> faces = canvas.Root().GetFaces();
    ASSERT_EQ(faces.size(), 1U);
    EXPECT_EQ(faces[0].GetLoops().size(), 2U);
    EXPECT_DOUBLE_EQ(Area(faces[0]), 0.75);
    EXPECT_EQ(canvas.Count(), (Counts{10, 11, 2, 1}));
    EXPECT_EQ(canvas.ValidationError(), "");
}

// ---------------------------------------------------------------------------
// Behaviours fixed beyond the plain rebuild
// ---------------------------------------------------------------------------

// Drawing over an edge that bounds faces recreates them under new ids, which
// is a change the scene and the undo history must see.
TEST(FaceRebuild, RedrawingABoundingEdgeRecordsTheRecreatedFaces) {
    SharedEdgeMesh mesh({{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}});
    const Face face = mesh.Face({{0, 1, 2, 3}});
    const model::Edge edge = mesh.Edge(0, 1);
    Canvas canvas(mesh.Finish());
    const model::EdgeInsertion inserted = canvas.Line({1, 0, 0}, {0, 0, 0});
    EXPECT_EQ(inserted.edges, std::vector<model::Edge>{edge});
    EXPECT_FALSE(inserted.faces_created);
    EXPECT_FALSE(face.IsValid());
    EXPECT_EQ(canvas.Count(), (Counts{4, 4, 1, 1}));
    EXPECT_EQ(canvas.ValidationError(), "");
    EXPECT_EQ(canvas.CommitRootFlags(), kGeometryAndBounds);
}

// A face whose hole touches its outline at a vertex is one trace through that
// vertex twice: the face must survive the edit, rebuilt with the same outline
// and hole.
TEST(FaceRebuild, FaceWithAHoleTouchingItsOutlineIsNeverLost) {
    struct Case {
        const char* name;
        Point from;
        Point to;
    };
    const Case cases[] = {
        {"loose edge inside the face", {3, 3, 0}, {3.5, 3.5, 0}},
        {"edge from a side into the face", {4, 2, 0}, {3, 2, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Square 4 x 4 with a triangular hole whose corner is the square's (0,0).
        SharedEdgeMesh mesh({{0, 0, 0}, {4, 0, 0}, {4, 4, 0}, {0, 4, 0}, {1, 2, 0}, {2, 1, 0}});
        const model::Material red = mesh.Material("Red");
        mesh.Face({{0, 1, 2, 3}, {0, 4, 5}}, FaceStyle{red, std::nullopt, false});
        Canvas canvas(mesh.Finish());
        ASSERT_EQ(canvas.ValidationError(), "");
        canvas.Line(c.from, c.to);
        const std::vector<Face> faces = canvas.Root().GetFaces();
        ASSERT_EQ(faces.size(), 1U);
        EXPECT_EQ(faces[0].GetLoops().size(), 2U);
        EXPECT_DOUBLE_EQ(Area(faces[0]), 16.0 - 1.5);
        EXPECT_EQ(faces[0].GetMaterial(), red);
        EXPECT_EQ(canvas.ValidationError(), "");
    }
}

// ---------------------------------------------------------------------------
// Regions whose boundary touches itself at a vertex
// ---------------------------------------------------------------------------

// The areas of the root's faces, largest first, and how many loops each has.
struct FaceShape {
    double area = 0;
    std::size_t loops = 0;
    friend bool operator==(const FaceShape&, const FaceShape&) = default;
    friend void PrintTo(const FaceShape& f, std::ostream* os) {
        *os << "{" << f.area << " m2, " << f.loops << " loops}";
    }
};
std::vector<FaceShape> ShapesOf(const Canvas& canvas) {
    std::vector<FaceShape> shapes;
    for (const Face& face : canvas.Root().GetFaces()) {
        // Rounded to 1e-9 m2 so that sums of exact areas compare equal.
        shapes.push_back({std::round(Area(face) * 1e9) / 1e9, face.GetLoops().size()});
    }
    std::sort(shapes.begin(), shapes.end(), [](const FaceShape& a, const FaceShape& b) { return a.area > b.area; });
    return shapes;
}

// Loops drawn in a 4 x 4 square face, touching its outline or one another at
// single vertices. Each loop becomes a face, and the rest of the square stays
// one face with every pinched-off part as a hole touching it at the vertex,
// whether the loops are drawn into the face or the square is drawn around them.
TEST(FaceRebuild, LoopsTouchingTheOutlineAtAVertexBecomeFacesAndHoles) {
    struct Case {
        const char* name;
        std::vector<std::vector<Point>> loops;
        std::vector<FaceShape> faces;
    };
    const Case cases[] = {
        {"a triangle on the bottom side",
         {{{2, 0, 0}, {3, 2, 0}, {1, 2, 0}}},
         {{14, 2}, {2, 1}}},
        {"a triangle in a corner",
         {{{0, 0, 0}, {2, 1, 0}, {1, 2, 0}}},
         {{14.5, 2}, {1.5, 1}}},
        {"two triangles on two sides",
         {{{2, 0, 0}, {3, 1, 0}, {1, 1, 0}}, {{4, 2, 0}, {3, 3, 0}, {3, 1.5, 0}}},
         {{14.25, 3}, {1, 1}, {0.75, 1}}},
        {"a square touching the outline from inside at two vertices",
         {{{1, 0, 0}, {2, 1, 0}, {1, 2, 0}, {0, 1, 0}}},
         {{13.5, 1}, {2, 1}, {0.5, 1}}},
        {"a chain: triangle, square hanging from it, triangle hanging from that",
         {{{2, 0, 0}, {3, 1, 0}, {1, 1, 0}},
          {{3, 1, 0}, {3.5, 1.5, 0}, {3, 2, 0}, {2.5, 1.5, 0}},
          {{3, 2, 0}, {3.5, 3, 0}, {2.5, 3, 0}}},
         {{14, 4}, {1, 1}, {0.5, 1}, {0.5, 1}}},
    };
    const std::vector<Point> square{{0, 0, 0}, {4, 0, 0}, {4, 4, 0}, {0, 4, 0}};
    for (const Case& c : cases) {
        for (const bool square_first : {true, false}) {
            SCOPED_TRACE(std::string(c.name) + (square_first ? ", square first" : ", square last"));
            Canvas canvas;
            if (square_first) canvas.Polygon(square);
            for (const std::vector<Point>& loop : c.loops) {
                canvas.Polygon(loop);
                ASSERT_EQ(canvas.ValidationError(), "");
            }
            if (!square_first) canvas.Polygon(square);
            EXPECT_EQ(ShapesOf(canvas), c.faces);
            EXPECT_EQ(canvas.ValidationError(), "");
        }
    }
}

// The erase case seen from the drawing side: the edge (1,2)-(0,4)
// splits the square's rest into 4 and 10 m2.
TEST(FaceRebuild, AnEdgeFromAPinchedHoleToTheOutlineSplitsTheRest) {
    Canvas canvas;
    canvas.Polygon({{0, 0, 0}, {4, 0, 0}, {4, 4, 0}, {0, 4, 0}});
    canvas.Line({2, 0, 0}, {3, 2, 0});
    canvas.Line({3, 2, 0}, {1, 2, 0});
    canvas.Line({1, 2, 0}, {0, 4, 0});
    canvas.Line({1, 2, 0}, {2, 0, 0});
    EXPECT_EQ(ShapesOf(canvas), (std::vector<FaceShape>{{10, 1}, {4, 1}, {2, 1}}));
    EXPECT_EQ(canvas.Count(), (Counts{7, 9, 3, 3}));
    EXPECT_EQ(canvas.ValidationError(), "");
}

// ---------------------------------------------------------------------------
// Faces around neighbouring faces
// ---------------------------------------------------------------------------

// A loop closed around a group of faces that share edges or vertices: the new
// face gets one hole per group, along the group's outer boundary (cut where
// that boundary touches itself), never a hole per enclosed face.
TEST(FaceRebuild, ALoopAroundNeighbouringFacesTakesTheirOuterBoundaryAsOneHole) {
    struct Case {
        const char* name;
        std::vector<std::vector<Point>> inner;  // drawn first, each closed
        std::vector<FaceShape> faces;
    };
    const Case cases[] = {
        {"two triangles sharing an edge",
         {{{1, 1, 0}, {2, 1, 0}, {2, 2, 0}, {1, 2, 0}}, {{2, 1, 0}, {1, 2, 0}}},
         {{8, 2}, {0.5, 1}, {0.5, 1}}},
        {"two squares touching at a corner",
         {{{0.5, 0.5, 0}, {1.5, 0.5, 0}, {1.5, 1.5, 0}, {0.5, 1.5, 0}},
          {{1.5, 1.5, 0}, {2.5, 1.5, 0}, {2.5, 2.5, 0}, {1.5, 2.5, 0}}},
         {{7, 3}, {1, 1}, {1, 1}}},
        {"a square split in two with a square on its corner",
         {{{0.5, 0.5, 0}, {1.5, 0.5, 0}, {1.5, 1.5, 0}, {0.5, 1.5, 0}},
          {{1, 0.5, 0}, {1, 1.5, 0}},
          {{1.5, 1.5, 0}, {2.5, 1.5, 0}, {2.5, 2.5, 0}, {1.5, 2.5, 0}}},
         {{7, 3}, {1, 1}, {0.5, 1}, {0.5, 1}}},
        {"a grid of nine faces",
         {{{0.5, 0.5, 0}, {2.5, 0.5, 0}, {2.5, 2.5, 0}, {0.5, 2.5, 0}},
          {{1, 0.5, 0}, {1, 2.5, 0}},
          {{2, 0.5, 0}, {2, 2.5, 0}},
          {{0.5, 1, 0}, {2.5, 1, 0}},
          {{0.5, 2, 0}, {2.5, 2, 0}}},
         {{5, 2}, {1, 1}, {0.5, 1}, {0.5, 1}, {0.5, 1}, {0.5, 1}, {0.25, 1}, {0.25, 1}, {0.25, 1}, {0.25, 1}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Canvas canvas;
        for (const std::vector<Point>& points : c.inner) {
            if (points.size() == 2) {
                canvas.Line(points[0], points[1]);
            } else {
                canvas.Polygon(points);
            }
        }
        ASSERT_EQ(canvas.ValidationError(), "");
        canvas.Polygon({{0, 0, 0}, {3, 0, 0}, {3, 3, 0}, {0, 3, 0}});
        EXPECT_EQ(ShapesOf(canvas), c.faces);
        EXPECT_EQ(canvas.ValidationError(), "");
    }
}

// Points of a closed polyline on a circle (or an open one on an arc) in z = 0,
// from angle `from` to `to` in `segments` steps.
std::vector<Point> ArcPoints(Point centre, double radius, double from, double to, int segments) {
    std::vector<Point> points;
    for (int i = 0; i <= segments; ++i) {
        const double angle = from + (to - from) * i / segments;
        points.push_back({centre.x + radius * std::cos(angle), centre.y + radius * std::sin(angle), 0});
    }
    return points;
}

// The same with curves: circles and arcs drawn across each other make several
// faces that touch, and a circle drawn around them gets one hole along their
// outer boundary. No area is lost or covered twice.
TEST(FaceRebuild, ACircleAroundCrossingCurvesTakesTheirOuterBoundaryAsOneHole) {
    constexpr double kTwoPi = 6.283185307179586;
    struct Case {
        const char* name;
        std::vector<std::vector<Point>> curves;
        std::size_t inner_faces;
    };
    const Case cases[] = {
        {"two crossing circles",
         {ArcPoints({-0.5, 0, 0}, 1, 0, kTwoPi, 24), ArcPoints({0.5, 0, 0}, 1, 0.1, 0.1 + kTwoPi, 24)},
         3},
        {"a circle with an arc across it",
         {ArcPoints({0, 0, 0}, 1, 0, kTwoPi, 24), ArcPoints({0, -1.5, 0}, 1.5, 0.3, kTwoPi / 2 - 0.3, 12)},
         2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Canvas canvas;
        for (const std::vector<Point>& curve : c.curves) {
            ASSERT_TRUE(canvas.Root().InsertCurve(canvas.Operation(), curve, true).has_value());
        }
        ASSERT_EQ(canvas.Root().GetFaces().size(), c.inner_faces);
        ASSERT_EQ(canvas.ValidationError(), "");
        double inner_area = 0;
        for (const double area : canvas.Areas()) inner_area += area;

        const std::vector<Point> around = ArcPoints({0, 0, 0}, 4, 0, kTwoPi, 48);
        ASSERT_TRUE(canvas.Root().InsertCurve(canvas.Operation(), around, true).has_value());
        EXPECT_EQ(canvas.ValidationError(), "");
        const std::vector<Face> faces = canvas.Root().GetFaces();
        ASSERT_EQ(faces.size(), c.inner_faces + 1);
        const auto outer = std::max_element(faces.begin(), faces.end(),
                                            [](const Face& a, const Face& b) { return Area(a) < Area(b); });
        EXPECT_EQ(outer->GetLoops().size(), 2U);
        std::vector<Point> disc = around;
        disc.pop_back();
        std::vector<cgmath::Point2<double>> flat;
        for (const Point& p : disc) flat.push_back({p.x, p.y});
        EXPECT_NEAR(Area(*outer), model::detail::SignedArea(flat) - inner_area, 1e-9);
    }
}

// A loop closed around an untouched face of its plane would otherwise make a
// second face over it: the enclosed face becomes a hole of the new one.
TEST(FaceRebuild, LoopClosedAroundAFaceTakesItAsAHole) {
    SharedEdgeMesh mesh({{1, 1, 0}, {2, 1, 0}, {2, 2, 0}, {1, 2, 0}});
    const Face inner = mesh.Face({{0, 1, 2, 3}});
    Canvas canvas(mesh.Finish());
    const model::EdgeInsertion closing = canvas.Polygon({{0, 0, 0}, {4, 0, 0}, {4, 4, 0}, {0, 4, 0}});
    EXPECT_TRUE(closing.faces_created);
    EXPECT_TRUE(inner.IsValid());
    std::vector<Face> faces = canvas.Root().GetFaces();
    ASSERT_EQ(faces.size(), 2U);
    EXPECT_EQ(faces[0], inner);
    EXPECT_DOUBLE_EQ(Area(faces[1]), 15.0);
    EXPECT_EQ(faces[1].GetLoops().size(), 2U);
    EXPECT_EQ(canvas.Count(), (Counts{8, 8, 3, 2}));
    EXPECT_EQ(canvas.ValidationError(), "");
}

// Faces reached only through the network of shared edges, which neither hold
// the new edge nor use it, and come out of the rebuild edge for edge as they
// were, keep their ids: a plane of thousands of faces is not recreated whole
// for every edge drawn in it.
TEST(FaceRebuild, UnchangedNeighboursInTheNetworkKeepTheirIds) {
    // Two unit squares side by side, sharing the edge x = 1.
    SharedEdgeMesh mesh({{0, 0, 0}, {1, 0, 0}, {2, 0, 0}, {2, 1, 0}, {1, 1, 0}, {0, 1, 0}});
    const Face left = mesh.Face({{0, 1, 4, 5}});
    const Face right = mesh.Face({{1, 2, 3, 4}});
    Canvas canvas(mesh.Finish());
    canvas.Line({0.5, 0, 0}, {0.5, 1, 0});
    EXPECT_FALSE(left.IsValid());
    EXPECT_TRUE(right.IsValid());
    EXPECT_EQ(canvas.Root().GetFaces().size(), 3U);
    EXPECT_EQ(canvas.Count(), (Counts{8, 10, 3, 3}));
    EXPECT_EQ(canvas.ValidationError(), "");
}

TEST(FaceRebuild, UndoAndRedoReplayASplit) {
    HiddenRectangle rectangle = MakeHiddenRectangle();
    model::Model model = rectangle.model;
    {
        Canvas canvas(model);
        canvas.Line({1, 0, 0}, {1, 1, 0});
        ASSERT_TRUE(canvas.Operation().Commit().has_value());
    }
    const auto counts = [&] { return shared_mesh::CountOf(model.GetEntities()); };
    EXPECT_EQ(counts(), (Counts{6, 7, 2, 2}));
    ASSERT_TRUE(model.Undo().has_value());
    EXPECT_EQ(counts(), (Counts{4, 4, 1, 1}));
    EXPECT_TRUE(rectangle.face.IsValid());
    EXPECT_EQ(shared_mesh::ValidationError(model), "");
    ASSERT_TRUE(model.Redo().has_value());
    EXPECT_EQ(counts(), (Counts{6, 7, 2, 2}));
    EXPECT_FALSE(rectangle.face.IsValid());
    EXPECT_EQ(shared_mesh::ValidationError(model), "");
}

TEST(FaceRebuild, DrawingAGridEdgeByEdgeMakesOneFacePerCell) {
    constexpr int kCells = 4;
    Canvas canvas;
    for (int y = 0; y <= kCells; ++y) {
        for (int x = 0; x < kCells; ++x) canvas.Line({double(x), double(y), 0}, {double(x + 1), double(y), 0});
    }
    for (int x = 0; x <= kCells; ++x) {
        for (int y = 0; y < kCells; ++y) canvas.Line({double(x), double(y), 0}, {double(x), double(y + 1), 0});
    }
    constexpr std::size_t kEdges = 2 * kCells * (kCells + 1);
    EXPECT_EQ(canvas.Count(), (Counts{(kCells + 1) * (kCells + 1), kEdges, kCells * kCells, kCells * kCells}));
    for (const double area : canvas.Areas()) EXPECT_DOUBLE_EQ(area, 1.0);
    EXPECT_EQ(canvas.ValidationError(), "");
}

// Sets the face phase of this thread for one scope.
class FacePhaseScope {
public:
    explicit FacePhaseScope(model::detail::FacePhasePath path) : saved_(model::detail::CurrentFacePhasePath()) {
        model::detail::CurrentFacePhasePath() = path;
    }
    ~FacePhaseScope() { model::detail::CurrentFacePhasePath() = saved_; }
    FacePhaseScope(const FacePhaseScope&) = delete;
    FacePhaseScope& operator=(const FacePhaseScope&) = delete;

private:
    model::detail::FacePhasePath saved_;
};

constexpr model::detail::FacePhasePath kBothFacePhases[] = {model::detail::FacePhasePath::Local,
                                                            model::detail::FacePhasePath::WholeContext};

// A 10 x 10 grid of unit cells drawn as a script draws it: each cell closed beside cells
// closed before it. Closed with the normal of the closing edge and the first edge that
// spans the plane with it, 55 cells of the grid drawn line by line faced +Z and 45 -Z, so
// pushing every cell up pulled half of them down. Each cell now turns as its neighbours.
TEST(FaceRebuild, GridCellsTurnTheWayOfTheCellsBesideThem) {
    constexpr int n = 10;
    const auto at = [](int x, int y) { return Point{double(x), double(y), 0}; };
    struct Order {
        const char* name;
        void (*draw)(Canvas&, Point (*)(int, int));
    };
    const Order orders[] = {
        {"a column line, then a row line",
         [](Canvas& c, Point (*p)(int, int)) {
             for (int i = 0; i <= n; ++i) {
                 c.Line(p(i, 0), p(i, n));
                 c.Line(p(0, i), p(n, i));
             }
         }},
        {"every column line, then every row line, backwards",
         [](Canvas& c, Point (*p)(int, int)) {
             for (int i = 0; i <= n; ++i) c.Line(p(i, n), p(i, 0));
             for (int i = n; i >= 0; --i) c.Line(p(n, i), p(0, i));
         }},
        {"unit edges row by row",
         [](Canvas& c, Point (*p)(int, int)) {
             for (int y = 0; y <= n; ++y) {
                 for (int x = 0; x < n; ++x) c.Line(p(x, y), p(x + 1, y));
                 for (int x = 0; x <= n && y < n; ++x) c.Line(p(x, y + 1), p(x, y));
             }
         }},
    };
    for (const model::detail::FacePhasePath path : kBothFacePhases) {
        const FacePhaseScope scope(path);
        for (const Order& order : orders) {
            SCOPED_TRACE(::testing::Message() << order.name << (path == kBothFacePhases[0] ? ", local" : ", whole"));
            Canvas canvas;
            order.draw(canvas, at);
            const std::vector<Face> faces = canvas.Root().GetFaces();
            ASSERT_EQ(faces.size(), std::size_t{n * n});
            const std::optional<Point> first = faces.front().GetNormal();
            const auto same = std::count_if(faces.begin(), faces.end(),
                                            [&](const Face& face) { return face.GetNormal() == first; });
            EXPECT_EQ(same, n * n);
            EXPECT_EQ(canvas.Count(), (Counts{(n + 1) * (n + 1), 2 * n * (n + 1), n * n, n * n}));
            EXPECT_EQ(canvas.ValidationError(), "");
        }
    }
}

// A cell closed between two squares that face opposite ways turns as the one first in face
// order; closed beside one square (the other only edges), as that square, whichever way
// the closing edge runs.
TEST(FaceRebuild, ACellBetweenFacesTurnsAsTheFirstOfThem) {
    const Point up{0, 0, 1};
    const Point down{0, 0, -1};
    struct Case {
        const char* name;
        bool left_up;                  // the left square (made first) faces +Z
        std::optional<bool> right_up;  // the right square, when there is one
        Point expected;
    };
    const Case cases[] = {
        {"left up, right down", true, false, up},
        {"left down, right up", false, true, down},
        {"beside one square facing up", true, std::nullopt, up},
        {"beside one square facing down", false, std::nullopt, down},
    };
    for (const model::detail::FacePhasePath path : kBothFacePhases) {
        const FacePhaseScope scope(path);
        for (const Case& c : cases) {
            for (const bool left_to_right : {false, true}) {
                SCOPED_TRACE(::testing::Message() << c.name << (left_to_right ? ", top drawn left to right" : "")
                                                  << (path == kBothFacePhases[0] ? ", local" : ", whole"));
                // Squares [0,1] and [2,3] x [0,1]; the cell between them is closed by its
                // bottom edge, then its top edge.
                SharedEdgeMesh mesh({{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0},
                                     {2, 0, 0}, {3, 0, 0}, {3, 1, 0}, {2, 1, 0}});
                mesh.Face(c.left_up ? shared_mesh::Rings{{0, 1, 2, 3}} : shared_mesh::Rings{{0, 3, 2, 1}});
                if (c.right_up) {
                    mesh.Face(*c.right_up ? shared_mesh::Rings{{4, 5, 6, 7}} : shared_mesh::Rings{{4, 7, 6, 5}});
                } else {
                    for (int i = 0; i < 4; ++i) mesh.Edge(4 + i, 4 + (i + 1) % 4);
                }
                Canvas canvas(mesh.Finish());
                canvas.Line({1, 0, 0}, {2, 0, 0});
                const model::EdgeInsertion closing =
                    left_to_right ? canvas.Line({1, 1, 0}, {2, 1, 0}) : canvas.Line({2, 1, 0}, {1, 1, 0});
                EXPECT_TRUE(closing.faces_created);
                const std::vector<Face> faces = canvas.Root().GetFaces();
                ASSERT_FALSE(faces.empty());
                EXPECT_EQ(faces.back().GetNormal(), c.expected);
                EXPECT_DOUBLE_EQ(Area(faces.back()), 1.0);
                EXPECT_EQ(canvas.ValidationError(), "");
            }
        }
    }
}

// A rectangle drawn alone has no face beside it: its face is the one the closing edge and
// the first edge spanning the plane with it give, wound as the rectangle was drawn, from
// its first corner.
TEST(FaceRebuild, ARectangleDrawnAloneKeepsItsFace) {
    struct Case {
        const char* name;
        std::vector<Point> corners;  // drawn in order, the last edge back to the first corner
    };
    const Case cases[] = {
        {"counter-clockwise from +Z", {{0, 0, 0}, {2, 0, 0}, {2, 1, 0}, {0, 1, 0}}},
        {"clockwise from +Z", {{0, 0, 0}, {0, 1, 0}, {2, 1, 0}, {2, 0, 0}}},
        {"from another corner", {{2, 1, 0}, {0, 1, 0}, {0, 0, 0}, {2, 0, 0}}},
        {"upright", {{0, 0, 0}, {0, 2, 0}, {0, 2, 1}, {0, 0, 1}}},
    };
    for (const model::detail::FacePhasePath path : kBothFacePhases) {
        const FacePhaseScope scope(path);
        for (const Case& c : cases) {
            SCOPED_TRACE(::testing::Message() << c.name << (path == kBothFacePhases[0] ? ", local" : ", whole"));
            Canvas canvas;
            EXPECT_TRUE(canvas.Polygon(c.corners).faces_created);
            const std::vector<Face> faces = canvas.Root().GetFaces();
            ASSERT_EQ(faces.size(), 1U);
            const auto loops = model::FaceLoopPoints(faces[0], cgmath::Affine3<double>::Identity());
            ASSERT_EQ(loops.size(), 1U);
            EXPECT_EQ(loops[0], c.corners);
            EXPECT_EQ(canvas.Count(), (Counts{4, 4, 1, 1}));
            EXPECT_EQ(canvas.ValidationError(), "");
        }
    }
}

// How many faces of the root cover each point of a fixed sample grid over
// [0, 4] x [0, 4] in z = 0 (offsets chosen to miss the lattice lines); with
// `stride` 2 only every second row and column of it.
std::vector<int> Coverage(const model::Model& model, int stride = 1) {
    using P2 = cgmath::Point2<double>;
    std::vector<std::vector<std::vector<P2>>> faces;
    for (const Face& face : model.GetEntities().GetFaces()) {
        std::vector<std::vector<P2>> rings;
        for (const auto& ring : model::FaceLoopPoints(face, cgmath::Affine3<double>::Identity())) {
            rings.emplace_back();
            for (const Point& p : ring) rings.back().push_back({p.x, p.y});
        }
        faces.push_back(std::move(rings));
    }
    std::vector<int> coverage;
    for (int i = 0; i < 80; i += stride) {
        for (int j = 0; j < 80; j += stride) {
            const P2 p{0.0123457 + i * 0.0503291, 0.0071113 + j * 0.0500327};
            int count = 0;
            for (const auto& rings : faces) {
                bool inside = model::detail::RingContains(rings[0], p);
                for (std::size_t k = 1; k < rings.size() && inside; ++k) inside = !model::detail::RingContains(rings[k], p);
                count += inside ? 1 : 0;
            }
            coverage.push_back(count);
        }
    }
    return coverage;
}

// Random segments between points of a 5 x 5 lattice, one operation each:
// after every insertion the model is valid, no two faces cover one point, and
// nothing that a face covered before is left uncovered.
TEST(FaceRebuild, RandomLatticeDrawingsNeverOverlapOrLoseFaces) {
    for (unsigned seed = 0; seed < 40; ++seed) {
        SCOPED_TRACE(seed);
        std::mt19937 random(seed);
        std::uniform_int_distribution<int> coordinate(0, 4);
        model::Model model = canvas::EmptyModel();
        std::vector<int> before = Coverage(model);
        for (int step = 0; step < 20; ++step) {
            const Point a{double(coordinate(random)), double(coordinate(random)), 0};
            const Point b{double(coordinate(random)), double(coordinate(random)), 0};
            if (a == b) continue;
            Canvas canvas(model);
            ASSERT_TRUE(canvas.Draw(a, b).has_value());
            ASSERT_TRUE(canvas.Operation().Commit().has_value());
            ASSERT_EQ(canvas.ValidationError(), "") << "step " << step;
            const std::vector<int> after = Coverage(model);
            for (std::size_t k = 0; k < after.size(); ++k) {
                ASSERT_LE(after[k], 1) << "step " << step << ", sample " << k;
                ASSERT_GE(after[k], before[k]) << "step " << step << ", sample " << k;
            }
            before = after;
        }
    }
}

// Random insertions of segments and curves and random erasures on the same
// lattice, one operation each. No edit is refused (nothing here overlaps, and
// a region touching itself at a vertex is a face like any other; seed 254 once
// met such an erasure at step 16); after each the model is valid and no two
// faces cover one point; an insertion leaves covered whatever was covered.
TEST(FaceRebuild, RandomLatticeInsertionsAndErasuresAreNeverRefused) {
    int erasures = 0;
    for (unsigned seed = 200; seed < 280; ++seed) {
        SCOPED_TRACE(seed);
        std::mt19937 random(seed);
        std::uniform_int_distribution<int> coordinate(0, 4);
        std::uniform_int_distribution<int> action(0, 3);
        std::uniform_real_distribution<double> unit(0, 1);
        model::Model model = canvas::EmptyModel();
        std::vector<int> before = Coverage(model, 2);
        for (int step = 0; step < 40; ++step) {
            Canvas canvas(model);
            const std::vector<model::Edge> edges = canvas.Root().GetEdges();
            const bool erase = action(random) == 0 && !edges.empty();
            if (erase) {
                const model::Edge edge = edges[std::uniform_int_distribution<std::size_t>(0, edges.size() - 1)(random)];
                const auto erased = canvas.Root().EraseEdges(canvas.Operation(), std::vector<model::Edge>{edge});
                ASSERT_TRUE(erased.has_value()) << "step " << step << ": " << erased.error().message;
                ++erasures;
            } else if (action(random) == 0) {
                const Point centre{1 + 2 * unit(random), 1 + 2 * unit(random), 0};
                const double radius = 0.3 + unit(random);
                const double from = 6.28 * unit(random);
                const double sweep = unit(random) < 0.5 ? 6.283185307179586 : 1 + 3 * unit(random);
                const std::vector<Point> points = ArcPoints(centre, radius, from, from + sweep, 10);
                const auto inserted = canvas.Root().InsertCurve(canvas.Operation(), points, true);
                ASSERT_TRUE(inserted.has_value()) << "step " << step << ": " << inserted.error().message;
            } else {
                const Point a{double(coordinate(random)), double(coordinate(random)), 0};
                const Point b{double(coordinate(random)), double(coordinate(random)), 0};
                if (a == b) continue;
                const auto inserted = canvas.Draw(a, b);
                ASSERT_TRUE(inserted.has_value()) << "step " << step << ": " << inserted.error().message;
            }
            ASSERT_TRUE(canvas.Operation().Commit().has_value());
            ASSERT_EQ(canvas.ValidationError(), "") << "step " << step;
            const std::vector<int> after = Coverage(model, 2);
            for (std::size_t k = 0; k < after.size(); ++k) {
                ASSERT_LE(after[k], 1) << "step " << step << ", sample " << k;
                if (!erase) {
                    ASSERT_GE(after[k], before[k]) << "step " << step << ", sample " << k;
                }
            }
            before = after;
        }
    }
    EXPECT_GT(erasures, 500);
}

}  // namespace
