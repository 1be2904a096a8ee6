// Faces rebuilt when edges are erased: coplanar faces on both sides of an
// erased edge merge with the attributes of the larger one, a face whose
// outline opens goes, a filled hole merges with its filling, an outline that
// touches itself keeps the pinched-off part as a hole, and only faces that
// overlap refuse the edit.
#include <algorithm>
#include <functional>
#include <vector>

#include <gtest/gtest.h>

#include "SharedEdgeMesh.h"
#include "fixtures/ModelFixtures.h"
#include "model/EdgeInsertion.h"
#include "model/Model.h"
#include "model/src/edit/FacePhase.h"

namespace {

using model::EntityId;
using model::ModelError;
using shared_mesh::Area;
using shared_mesh::CountOf;
using shared_mesh::ValidationError;
using shared_mesh::Counts;
using shared_mesh::SharedEdgeMesh;

model::ModelOperation Begin(model::Model model) { return model.BeginOperation("Erase edges").value(); }

std::expected<void, ModelError> Erase(const model::Model& model, model::ModelOperation& operation,
                                      const std::vector<model::Edge>& edges) {
    return model.GetEntities().EraseEdges(operation, edges);
}

// What the root context holds, to show that a refused edit changed nothing.
struct Contents {
    std::vector<model::Face> faces;
    std::vector<model::Edge> edges;
    std::vector<model::Vertex> vertices;
    friend bool operator==(const Contents&, const Contents&) = default;
};
Contents ContentsOf(const model::Model& model) {
    const model::Entities root = model.GetEntities();
    return {root.GetFaces(), root.GetEdges(), root.GetVertices()};
}

// A 2 x 1 rectangle (points 0 1 4 5) and a unit square (1 2 3 4) sharing edge 1-4.
// The rectangle runs clockwise seen from +Z, carries two materials and is hidden.
struct TwoSquares {
    model::Model model;
    model::Face large;
    model::Face small;
    model::Edge shared;
    model::Material front;
    model::Material back;
    std::vector<model::Vertex> vertices;
};

TwoSquares MakeTwoSquares(double large_width) {
    SharedEdgeMesh mesh({{0, 0, 0},
                         {large_width, 0, 0},
                         {large_width + 1, 0, 0},
                         {large_width + 1, 1, 0},
                         {large_width, 1, 0},
                         {0, 1, 0}});
    const model::Material front = mesh.Material("Front");
    const model::Material back = mesh.Material("Back");
    const model::Face large = mesh.Face({{0, 5, 4, 1}}, {front, back, true});
    const model::Face small = mesh.Face({{1, 2, 3, 4}});
    const model::Edge shared = mesh.Edge(1, 4);
    const std::vector<model::Vertex> vertices = mesh.vertices;
    return TwoSquares{mesh.Finish(), large, small, shared, front, back, vertices};
}

TEST(FaceMerge, TwoCoplanarFacesBecomeOneWithTheLargerOnesAttributes) {
    TwoSquares squares = MakeTwoSquares(2);
    model::ModelOperation operation = Begin(squares.model);
    ASSERT_TRUE(Erase(squares.model, operation, {squares.shared}).has_value());

    const model::Entities root = squares.model.GetEntities();
    EXPECT_EQ(CountOf(root), (Counts{6, 6, 1, 1}));
    EXPECT_EQ(ValidationError(squares.model), "");
    EXPECT_TRUE(squares.large.IsDeleted());
    EXPECT_TRUE(squares.small.IsDeleted());
    EXPECT_TRUE(squares.shared.IsDeleted());
    EXPECT_TRUE(squares.vertices[1].IsValid() && squares.vertices[4].IsValid()) << "the erased edge's ends stay";

    const model::Face merged = root.GetFaces()[0];
    EXPECT_DOUBLE_EQ(Area(merged), 3.0);
    EXPECT_EQ(merged.GetMaterial(), squares.front);
    EXPECT_EQ(merged.GetBackMaterial(), squares.back);
    EXPECT_TRUE(merged.IsHidden());
    EXPECT_EQ(merged.GetNormal(), (cgmath::Point3<double>{0, 0, -1})) << "facing of the larger face";
    EXPECT_EQ(merged.GetOuterLoop().GetEdgeUses().size(), 6u);
}

TEST(FaceMerge, EqualAreasTakeTheAttributesOfTheSmallerFaceId) {
    TwoSquares squares = MakeTwoSquares(1);
    model::ModelOperation operation = Begin(squares.model);
    ASSERT_TRUE(Erase(squares.model, operation, {squares.shared}).has_value());
    const std::vector<model::Face> faces = squares.model.GetEntities().GetFaces();
    ASSERT_EQ(faces.size(), 1u);
    EXPECT_DOUBLE_EQ(Area(faces[0]), 2.0);
    EXPECT_EQ(faces[0].GetMaterial(), squares.front) << "the first face has the smaller id";
    EXPECT_TRUE(faces[0].IsHidden());
}

TEST(FaceMerge, FacesWhoseOutlineOpensGoWithoutReplacement) {
    struct Case {
        const char* label;
        std::function<std::pair<model::Model, std::vector<model::Edge>>()> make;
        Counts after;
    };
    const Case cases[] = {
        {"an outer edge of a lone face",
         [] {
             const fixtures::UnitSquare square = fixtures::MakeUnitSquare();
             return std::pair{square.model, std::vector<model::Edge>{square.edges[2]}};
         },
         {4, 3, 0, 0}},
        {"the shared edge of two faces at a right angle",
         [] {
             SharedEdgeMesh mesh({{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}, {0, 1, 1}, {0, 0, 1}});
             mesh.Face({{0, 1, 2, 3}});
             mesh.Face({{0, 3, 4, 5}});
             const model::Edge shared = mesh.Edge(0, 3);
             return std::pair{mesh.Finish(), std::vector<model::Edge>{shared}};
         },
         {6, 6, 0, 0}},
        {"one edge of a 24-edge circle takes the circle",
         [] {
             const fixtures::Circle24 circle = fixtures::MakeCircle24();
             return std::pair{circle.model, std::vector<model::Edge>{circle.edges[5]}};
         },
         {24, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        auto [model, edges] = c.make();
        model::ModelOperation operation = Begin(model);
        ASSERT_TRUE(Erase(model, operation, edges).has_value());
        EXPECT_EQ(CountOf(model.GetEntities()), c.after);
        EXPECT_EQ(ValidationError(model), "");
    }
}

TEST(FaceMerge, ErasingOneCircleEdgeErasesItsCurve) {
    const fixtures::Circle24 circle = fixtures::MakeCircle24();
    model::ModelOperation operation = Begin(circle.model);
    ASSERT_TRUE(Erase(circle.model, operation, {circle.edges[0]}).has_value());
    EXPECT_TRUE(circle.curve.IsDeleted());
    EXPECT_TRUE(circle.face.IsDeleted());
    for (const model::Edge& edge : circle.edges) EXPECT_TRUE(edge.IsDeleted());
}

// Square A (0..4) with a hole (1..3) that coplanar face D fills; erasing the
// hole's four edges leaves one face over both, dressed like the larger.
TEST(FaceMerge, AFilledHoleMergesWithItsFilling) {
    struct Case {
        const char* label;
        double outer;  // A spans 0..outer; the hole is always 2 x 2
        bool a_is_larger;
    };
    const Case cases[] = {{"A larger than D", 4, true}, {"D larger than A", 2.2, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        const double lo = (c.outer - 2) / 2;
        const double hi = lo + 2;
        SharedEdgeMesh mesh({{0, 0, 0},
                             {c.outer, 0, 0},
                             {c.outer, c.outer, 0},
                             {0, c.outer, 0},
                             {lo, lo, 0},
                             {hi, lo, 0},
                             {hi, hi, 0},
                             {lo, hi, 0}});
        const model::Material a_material = mesh.Material("A");
        const model::Material d_material = mesh.Material("D");
        const model::Face a = mesh.Face({{0, 1, 2, 3}, {4, 7, 6, 5}}, {a_material, {}, false});
        const model::Face d = mesh.Face({{4, 5, 6, 7}}, {d_material, {}, false});
        const std::vector<model::Edge> hole{mesh.Edge(4, 7), mesh.Edge(7, 6), mesh.Edge(6, 5), mesh.Edge(5, 4)};
        const model::Model model = mesh.Finish();

        model::ModelOperation operation = Begin(model);
        ASSERT_TRUE(Erase(model, operation, hole).has_value());
        EXPECT_EQ(CountOf(model.GetEntities()), (Counts{8, 4, 1, 1}));
        EXPECT_EQ(ValidationError(model), "");
        EXPECT_TRUE(a.IsDeleted() && d.IsDeleted());
        const model::Face merged = model.GetEntities().GetFaces()[0];
        EXPECT_NEAR(Area(merged), c.outer * c.outer, 1e-12);
        EXPECT_EQ(merged.GetMaterial(), c.a_is_larger ? a_material : d_material);
    }
}

TEST(FaceMerge, UnrelatedGeometryStaysAsItWas) {
    // Squares 0..1 and 1..2 share edge 1-4; square 2..3 x 1..2 touches the second at point 2 (2,1)
    // only; an edge dangles from (0,1) upwards.
    SharedEdgeMesh mesh(
        {{0, 0, 0}, {1, 0, 0}, {2, 0, 0}, {2, 1, 0}, {1, 1, 0}, {0, 1, 0}, {3, 1, 0}, {3, 2, 0}, {2, 2, 0}, {0, 2, 0}});
    mesh.Face({{0, 1, 4, 5}});
    mesh.Face({{1, 2, 3, 4}});
    const model::Face touching = mesh.Face({{3, 6, 7, 8}});
    const model::Edge dangling = mesh.Edge(5, 9);
    const model::Edge shared = mesh.Edge(1, 4);
    const model::Model model = mesh.Finish();

    model::ModelOperation operation = Begin(model);
    ASSERT_TRUE(Erase(model, operation, {dangling}).has_value());
    EXPECT_EQ(CountOf(model.GetEntities()), (Counts{10, 11, 3, 3})) << "only the dangling edge goes";
    EXPECT_EQ(ValidationError(model), "");

    ASSERT_TRUE(Erase(model, operation, {shared}).has_value());
    EXPECT_EQ(CountOf(model.GetEntities()), (Counts{10, 10, 2, 2}));
    EXPECT_EQ(ValidationError(model), "");
    EXPECT_TRUE(touching.IsValid()) << "the neighbour touching at a vertex is not rebuilt";
    double total = 0;
    for (const model::Face& face : model.GetEntities().GetFaces()) total += Area(face);
    EXPECT_DOUBLE_EQ(total, 3.0);
}

// Plane z = 0: squares P and Q share edge e1 and merge first. Plane z = 5: F1
// and F2 lie on one boundary and share edge e2 with F3, so the region over
// F1 and F2 is claimed twice. The whole call is refused, z = 0 included.
TEST(FaceMerge, OverlappingFacesRefuseTheWholeErasure) {
    SharedEdgeMesh mesh({{0, 0, 0},
                         {1, 0, 0},
                         {1, 1, 0},
                         {0, 1, 0},
                         {2, 0, 0},
                         {2, 1, 0},
                         {0, 0, 5},
                         {1, 0, 5},
                         {1, 1, 5},
                         {0, 1, 5},
                         {2, 0, 5},
                         {2, 1, 5}});
    mesh.Face({{0, 1, 2, 3}});
    mesh.Face({{1, 4, 5, 2}});
    const model::Face f1 = mesh.Face({{6, 7, 8, 9}});
    const model::Face f2 = mesh.Face({{6, 7, 8, 9}});
    mesh.Face({{7, 10, 11, 8}});
    const std::vector<model::Edge> edges{mesh.Edge(1, 2), mesh.Edge(7, 8)};
    const model::Model model = mesh.Finish();
    const Contents before = ContentsOf(model);

    model::ModelOperation operation = Begin(model);
    const auto erased = Erase(model, operation, edges);
    ASSERT_FALSE(erased.has_value());
    EXPECT_EQ(
        erased.error(),
        (ModelError{1, "affected coplanar faces have overlapping interiors", {f1.GetId(), f2.GetId()}, {EntityId{0}}}));
    EXPECT_EQ(ContentsOf(model), before);
    EXPECT_FALSE(operation.HasChanges());
    EXPECT_TRUE(operation.IsActive()) << "the caller's operation stays open";
}

// Square A (0..4) has a triangular hole T whose corner touches A's bottom
// edge at point 1 (2,0); square B (4..6) shares A's right edge 2-3. The
// outline of a face around T passes point 1 twice.
struct PinchedHole {
    model::Model model;
    model::Face a;
    std::optional<model::Face> b;
    model::Edge shared;                    // 2-3
    std::vector<model::Edge> second_hole;  // around (0.5..1, 3..3.5), when asked for
    model::Edge hole_edge;                 // 5-6, not touching point 1
    model::Edge b_right;                   // 7-8
    model::Material a_material;
};

PinchedHole MakePinchedHole(bool with_b, bool with_second_hole) {
    SharedEdgeMesh mesh({{0, 0, 0},
                         {2, 0, 0},
                         {4, 0, 0},
                         {4, 4, 0},
                         {0, 4, 0},
                         {3, 2, 0},
                         {1, 2, 0},
                         {6, 0, 0},
                         {6, 4, 0},
                         {0.5, 3, 0},
                         {0.5, 3.5, 0},
                         {1, 3.5, 0},
                         {1, 3, 0}});
    const model::Material a_material = mesh.Material("A");
    shared_mesh::Rings rings{{0, 1, 2, 3, 4}, {1, 6, 5}};
    if (with_second_hole) rings.push_back({9, 10, 11, 12});
    const model::Face a = mesh.Face(rings, {a_material, {}, false});
    std::optional<model::Face> b;
    if (with_b) b = mesh.Face({{2, 7, 8, 3}});
    std::vector<model::Edge> second_hole;
    if (with_second_hole) second_hole = {mesh.Edge(9, 10), mesh.Edge(10, 11), mesh.Edge(11, 12), mesh.Edge(12, 9)};
    const model::Edge shared = mesh.Edge(2, 3);
    const model::Edge hole_edge = mesh.Edge(6, 5);
    const model::Edge b_right = with_b ? mesh.Edge(7, 8) : model::Edge();
    return PinchedHole{mesh.Finish(), a, b, shared, second_hole, hole_edge, b_right, a_material};
}

// The merged face keeps T as a hole touching its outline at point 1.
TEST(FaceMerge, AFaceWithAHoleTouchingItsOutlineMergesAndKeepsTheHole) {
    struct Case {
        const char* label;
        bool with_b;
        bool with_second_hole;
        std::function<std::vector<model::Edge>(const PinchedHole&)> edges;
        double area;
        Counts after;
    };
    const Case cases[] = {
        {"merging A with its neighbour", true, false,
         [](const PinchedHole& p) { return std::vector<model::Edge>{p.shared}; }, 24.0 - 2.0, {13, 10, 2, 1}},
        {"erasing another hole of A", false, true, [](const PinchedHole& p) { return p.second_hole; }, 16.0 - 2.0,
         {13, 8, 2, 1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        const PinchedHole pinched = MakePinchedHole(c.with_b, c.with_second_hole);
        model::ModelOperation operation = Begin(pinched.model);
        ASSERT_TRUE(Erase(pinched.model, operation, c.edges(pinched)).has_value());
        EXPECT_EQ(CountOf(pinched.model.GetEntities()), c.after);
        EXPECT_EQ(ValidationError(pinched.model), "");
        const model::Face merged = pinched.model.GetEntities().GetFaces()[0];
        EXPECT_DOUBLE_EQ(Area(merged), c.area);
        EXPECT_EQ(merged.GetMaterial(), pinched.a_material);
    }
}

TEST(FaceMerge, AFaceWithAHoleTouchingItsOutlineStillMergesWhereNothingIsLost) {
    {
        SCOPED_TRACE("erasing an edge of the touching hole fills it");
        const PinchedHole pinched = MakePinchedHole(false, false);
        model::ModelOperation operation = Begin(pinched.model);
        ASSERT_TRUE(Erase(pinched.model, operation, {pinched.hole_edge}).has_value());
        EXPECT_EQ(CountOf(pinched.model.GetEntities()), (Counts{13, 7, 1, 1}));
        EXPECT_EQ(ValidationError(pinched.model), "");
        EXPECT_DOUBLE_EQ(Area(pinched.model.GetEntities().GetFaces()[0]), 16.0);
    }
    {
        SCOPED_TRACE("opening the neighbour leaves the untouched face as it is");
        const PinchedHole pinched = MakePinchedHole(true, false);
        model::ModelOperation operation = Begin(pinched.model);
        ASSERT_TRUE(Erase(pinched.model, operation, {pinched.b_right}).has_value());
        EXPECT_TRUE(pinched.a.IsValid());
        EXPECT_TRUE(pinched.b->IsDeleted());
        EXPECT_EQ(CountOf(pinched.model.GetEntities()), (Counts{13, 10, 2, 1}));
        EXPECT_EQ(ValidationError(pinched.model), "");
    }
}

// Drawn in a 4 x 4 square face: (2,0)-(3,2), (3,2)-(1,2), (1,2)-(0,4),
// (1,2)-(2,0), faces of 2, 4 and 10 m2. Erasing (1,2)-(0,4) merges the 4 and
// the 10 into a face whose outline passes (2,0) twice; it was refused as an
// overlap. Now the triangle stays and the rest is one face with it as a hole.
TEST(FaceMerge, ErasingAnEdgeThatLeavesAPinchedRegionKeepsBothFaces) {
    model::Model model = model::ModelBuilder().Finish().value();
    model::ModelOperation operation = Begin(model);
    const model::Entities root = model.GetEntities();
    const auto draw = [&](cgmath::Point3<double> a, cgmath::Point3<double> b) {
        auto inserted = root.InsertEdge(operation, a, b, std::nullopt);
        EXPECT_TRUE(inserted.has_value());
        return inserted ? inserted->edges : std::vector<model::Edge>{};
    };
    draw({0, 0, 0}, {4, 0, 0});
    draw({4, 0, 0}, {4, 4, 0});
    draw({4, 4, 0}, {0, 4, 0});
    draw({0, 4, 0}, {0, 0, 0});
    draw({2, 0, 0}, {3, 2, 0});
    draw({3, 2, 0}, {1, 2, 0});
    const std::vector<model::Edge> diagonal = draw({1, 2, 0}, {0, 4, 0});
    draw({1, 2, 0}, {2, 0, 0});
    ASSERT_EQ(CountOf(root), (Counts{7, 9, 3, 3}));

    ASSERT_TRUE(Erase(model, operation, diagonal).has_value());
    EXPECT_EQ(CountOf(root), (Counts{7, 8, 3, 2}));
    EXPECT_EQ(ValidationError(model), "");
    std::vector<double> areas;
    for (const model::Face& face : root.GetFaces()) areas.push_back(Area(face));
    std::sort(areas.begin(), areas.end());
    ASSERT_EQ(areas.size(), 2U);
    EXPECT_DOUBLE_EQ(areas[0], 2.0);
    EXPECT_DOUBLE_EQ(areas[1], 14.0);
}

// Curve-like chains found by random edit sequences: the remaining edges also
// bound an empty area next to the merged faces, so counting regions against
// edges and vertices took a face for lost and refused the erasure. Nothing
// overlaps and nothing is lost, so it must succeed.
TEST(FaceMerge, ErasureBesideAnEmptyEnclosedAreaIsNotRefused) {
    using P = cgmath::Point3<double>;
    const std::pair<P, P> segments[] = {
        {{3.25, 0.5, 0}, {3.199366217, 0.8521656961, 0}},
        {{3.131852553, 1, 0}, {2.5, 1, 0}},
        {{3.199366217, 0.8521656961, 0}, {3.131852553, 1, 0}},
        {{3.131852553, 1, 0}, {3.051566916, 1.175801022, 0}},
        {{3.051566916, 1.175801022, 0}, {2.818575917, 1.444686968, 0}},
        {{2.745745967, 1.491491935, 0}, {2.5, 1, 0}},
        {{2.818575917, 1.444686968, 0}, {2.745745967, 1.491491935, 0}},
        {{1.322934606, 1.535630259, 0}, {1.181424083, 1.444686968, 0}},
        {{1.181424083, 1.444686968, 0}, {0.948433084, 1.175801022, 0}},
        {{0.9471440029, 1.172978328, 0}, {1.226456191, 1.312787222, 0}},
        {{0.948433084, 1.175801022, 0}, {0.9471440029, 1.172978328, 0}},
        {{0.9471440029, 1.172978328, 0}, {0.9310888149, 1.13782237, 0}},
        {{0.9310888149, 1.13782237, 0}, {0.8328681489, 0.9227491119, 0}},
        {{3.211155581, 0.2298311285, 0}, {3.25, 0.5, 0}},
        {{3.71012527, 1, 0}, {3.131852553, 1, 0}},
        {{3.71012527, 1, 0}, {3.537340896, 1.697440941, 0}},
        {{3.537340896, 1.697440941, 0}, {2.846342833, 2.201060632, 0}},
        {{2.846342833, 2.201060632, 0}, {1.99328711, 2.142690705, 0}},
        {{1.99328711, 2.142690705, 0}, {1.37732798, 1.549643097, 0}},
        {{0.8328681489, 0.9227491119, 0}, {1.296101647, 0.7877852649, 0}},
        {{1.296101647, 0.7877852649, 0}, {3.211155581, 0.2298311285, 0}},
        {{1.37732798, 1.549643097, 0}, {1.296101647, 0.7877852649, 0}},
        {{1.226456191, 1.312787222, 0}, {1.322934606, 1.535630259, 0}},
    };
    model::Model model = model::ModelBuilder().Finish().value();
    const model::Entities root = model.GetEntities();
    std::vector<model::Edge> last;
    for (const auto& [a, b] : segments) {
        model::ModelOperation operation = model.BeginOperation("Draw").value();
        auto inserted = root.InsertEdge(operation, a, b, std::nullopt);
        ASSERT_TRUE(inserted.has_value()) << inserted.error().message;
        ASSERT_TRUE(operation.Commit().has_value());
        last = inserted->edges;
    }
    ASSERT_EQ(ValidationError(model), "");
    // Faces of 0.174 and 3.021 m2 (the larger with a hole touching its outline
    // at (3.13, 1)) and one of 0.033 m2 whose outline holds the erased edge.
    ASSERT_EQ(CountOf(root), (Counts{21, 23, 4, 3}));
    const std::vector<model::Face> faces = root.GetFaces();
    const auto opened = std::find_if(faces.begin(), faces.end(), [](const model::Face& f) { return Area(f) < 0.05; });
    ASSERT_NE(opened, faces.end());
    EXPECT_NEAR(Area(*opened), 0.0331043562626, 1e-12);

    model::ModelOperation operation = Begin(model);
    const auto erased = Erase(model, operation, last);
    ASSERT_TRUE(erased.has_value()) << erased.error().message;
    // The 0.033 m2 face's outline is open now, so it goes; the others stay as they were.
    EXPECT_EQ(CountOf(root), (Counts{21, 22, 3, 2}));
    EXPECT_EQ(ValidationError(model), "");
    std::vector<model::Face> kept;
    for (const model::Face& face : faces) {
        if (face != *opened) kept.push_back(face);
    }
    EXPECT_EQ(root.GetFaces(), kept);
}

// An erased edge that joined a face to an empty area the remaining edges still
// enclose: the merged region's sample lies in the empty part, so it lies in no
// old face and makes no face; the face goes with its edge, and nothing is
// refused (nothing overlaps).
TEST(FaceMerge, AFaceJoinedToAnEmptyEnclosedAreaGoesWithTheEdge) {
    // Empty square E (0..1) and face F (1..2) sharing edge 1-4; E's edges come
    // first, so the merged rectangle is traced from E's bottom edge.
    SharedEdgeMesh mesh({{0, 0, 0}, {1, 0, 0}, {2, 0, 0}, {2, 1, 0}, {1, 1, 0}, {0, 1, 0}});
    mesh.Edge(0, 1);
    mesh.Edge(1, 4);
    mesh.Edge(4, 5);
    mesh.Edge(5, 0);
    const model::Face f = mesh.Face({{1, 2, 3, 4}});
    const model::Edge shared = mesh.Edge(1, 4);
    const model::Model model = mesh.Finish();

    model::ModelOperation operation = Begin(model);
    ASSERT_TRUE(Erase(model, operation, {shared}).has_value());
    EXPECT_TRUE(f.IsDeleted());
    EXPECT_EQ(CountOf(model.GetEntities()), (Counts{6, 6, 0, 0}));
    EXPECT_EQ(ValidationError(model), "");
}

// Drawn, not built: a 2 x 1 rectangle split by an edge between the midpoints
// of its long sides, then that edge erased again.
TEST(FaceMerge, ErasingTheSplittingEdgeOfADrawnRectangleJoinsItAgain) {
    model::Model model = model::ModelBuilder().Finish().value();
    model::ModelOperation operation = Begin(model);
    const model::Entities root = model.GetEntities();
    const std::vector<cgmath::Point3<double>> corners{{0, 0, 0}, {2, 0, 0}, {2, 1, 0}, {0, 1, 0}, {0, 0, 0}};
    for (std::size_t i = 1; i < corners.size(); ++i) {
        ASSERT_TRUE(root.InsertEdge(operation, corners[i - 1], corners[i], std::nullopt).has_value());
    }
    const auto split = root.InsertEdge(operation, {1, 0, 0}, {1, 1, 0}, std::nullopt);
    ASSERT_TRUE(split.has_value());
    ASSERT_EQ(CountOf(root), (Counts{6, 7, 2, 2}));

    ASSERT_TRUE(Erase(model, operation, split->edges).has_value());
    EXPECT_EQ(CountOf(root), (Counts{6, 6, 1, 1}));
    EXPECT_EQ(ValidationError(model), "");
    EXPECT_DOUBLE_EQ(Area(root.GetFaces()[0]), 2.0);
    EXPECT_EQ(root.GetFaces()[0].GetOuterLoop().GetEdgeUses().size(), 6u) << "the split vertices stay on the outline";
}

TEST(FaceMerge, UndoRestoresTheFacesBeforeTheMerge) {
    TwoSquares squares = MakeTwoSquares(2);
    {
        model::ModelOperation operation = Begin(squares.model);
        ASSERT_TRUE(Erase(squares.model, operation, {squares.shared}).has_value());
        ASSERT_TRUE(operation.Commit().has_value());
    }
    ASSERT_TRUE(squares.model.Undo().has_value());
    const std::vector<model::Face> faces = squares.model.GetEntities().GetFaces();
    EXPECT_EQ(faces, (std::vector<model::Face>{squares.large, squares.small}));
    EXPECT_EQ(CountOf(squares.model.GetEntities()), (Counts{6, 7, 2, 2}));
    EXPECT_EQ(ValidationError(squares.model), "");
}

// A loose edge crossing a face's sides without a vertex there, as a push/pull
// leaves one whose side face it passes over. Face F (0.5..1 by 0..1.5 in
// z = 0, running clockwise seen from +Z) has a loose edge 5-2 across it and
// loose edges 5-6-7-8-9-2 round a piece T beside it, edge 6-7 crossing F's
// sides 4-5 and 2-3. Erasing F's bottom edge opens the part below 5-2; the
// part above stays. The trace round T and that part overlaps itself and
// would take T's other side as a hole crossing it: it makes no face.
TEST(FaceMerge, AnOutlineOverlappingItselfAtAnUncutCrossingMakesNoFace) {
    // Both the erase that traces only round the touched face and the one that reads the
    // whole context.
    const auto run = [] {
        SharedEdgeMesh mesh({{0.5, 0, 0},
                             {1, 0, 0},
                             {1, 0.75, 0},
                             {1, 1.5, 0},
                             {0.5, 1.5, 0},
                             {0.5, 0.625, 0},
                             {0, 0.5, 0},
                             {1.5, 1.5, 0},
                             {1.5, 1, 0},
                             {2, 1, 0}});
        for (const auto& [a, b] : {std::pair{6, 7}, {7, 8}, {8, 9}, {9, 2}, {2, 5}, {5, 6}}) mesh.Edge(a, b);
        const model::Edge bottom = mesh.Edge(0, 1);
        for (const auto& [a, b] : {std::pair{0, 5}, {2, 1}, {3, 4}, {4, 5}, {3, 2}}) mesh.Edge(a, b);
        const model::Face f = mesh.Face({{3, 2, 1, 0, 5, 4}});
        const model::Model model = mesh.Finish();
        const model::Entities root = model.GetEntities();
        ASSERT_EQ(CountOf(root), (Counts{10, 12, 1, 1}));

        model::ModelOperation operation = Begin(model);
        const auto erased = Erase(model, operation, {bottom});
        ASSERT_TRUE(erased.has_value()) << erased.error().message;
        ASSERT_TRUE(operation.Commit().has_value());
        EXPECT_TRUE(f.IsDeleted());
        // One face: the part of F above 5-2, facing -Z like F.
        EXPECT_EQ(CountOf(root), (Counts{10, 11, 1, 1}));
        EXPECT_EQ(ValidationError(model), "");
        const std::vector<model::Face> faces = root.GetFaces();
        ASSERT_EQ(faces.size(), 1u);
        EXPECT_NEAR(Area(faces[0]), 0.40625, 1e-12);
        const auto normal = faces[0].GetNormal();
        ASSERT_TRUE(normal.has_value());
        EXPECT_NEAR(normal->z, -1, 1e-12);
    };
    const model::detail::FacePhasePath saved = model::detail::CurrentFacePhasePath();
    for (const auto path : {model::detail::FacePhasePath::Local, model::detail::FacePhasePath::WholeContext}) {
        SCOPED_TRACE(path == model::detail::FacePhasePath::Local ? "local" : "whole context");
        model::detail::CurrentFacePhasePath() = path;
        run();
    }
    model::detail::CurrentFacePhasePath() = saved;
}

}  // namespace
