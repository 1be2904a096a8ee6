// Geometry accessors: measures under transforms, Newell normals, default
// colours, topology order, curves, guides and face rings.
#include <algorithm>
#include <cmath>
#include <random>
#include <limits>
#include <numbers>
#include <vector>

#include <gtest/gtest.h>

#include "fixtures/ModelFixtures.h"
#include "model/EdgeInsertion.h"
#include "model/Model.h"
#include "model/ModelBuilder.h"
#include "support/NearPoints.h"
#include "StateAccess.h"

namespace {

using Point = cgmath::Point3<double>;
using Affine = cgmath::Affine3<double>;
using fixtures::HoleWinding;
using near_points::ExpectPointNear;

// The bound absorbs rounding in the last few bits without hiding a wrong formula. It suits the
// results near 1 compared here and would be too tight for large coordinates.
constexpr double kExact = 1e-12;  // sums of a few exactly representable products

// The hole spans 0.25 to 0.75 on both axes, so the area is 1 - 0.5 * 0.5 = 0.75, and a scale of
// two multiplies it by four to 3.0. Running both windings shows that the hole is subtracted by its
// role as an inner loop. A plain signed sum would give 1.25 when the hole winds the same way as
// the outer loop.
TEST(GeometryMeasures, SquareWithHoleHasAreaThreeQuartersForEitherHoleWinding) {
    for (HoleWinding winding : {HoleWinding::Opposite, HoleWinding::Same}) {
        const fixtures::SquareWithHole square = fixtures::MakeSquareWithHole(winding);
        EXPECT_NEAR(square.face.GetArea(Affine::Identity()), 0.75, kExact);
        EXPECT_NEAR(square.face.GetArea(Affine::Scaling(2, 2, 2)), 3.0, kExact);
    }
}

TEST(GeometryMeasures, LengthsDoubleAndAreasQuadrupleUnderScaleTwo) {
    const fixtures::UnitSquare square = fixtures::MakeUnitSquare();
    // A uniform scale s multiplies lengths by s and areas by s squared, so the unit edge becomes 2
    // and the unit face becomes 4.
    const Affine scale = Affine::Scaling(2, 2, 2);
    EXPECT_DOUBLE_EQ(square.edges[0].GetLength(Affine::Identity()), 1.0);
    EXPECT_DOUBLE_EQ(square.edges[0].GetLength(scale), 2.0);
    EXPECT_DOUBLE_EQ(square.face.GetArea(Affine::Identity()), 1.0);
    EXPECT_DOUBLE_EQ(square.face.GetArea(scale), 4.0);
    // A mirror keeps the area; translation plays no part.
    EXPECT_DOUBLE_EQ(square.face.GetArea(Affine::FromColumns({-1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {5, 5, 5})), 1.0);
}

// The measures are those of the 24-sided polygon, not of the ideal circle: the length must stay
// slightly under 2 pi and the area slightly under pi.
TEST(GeometryMeasures, CircleCurveLengthIsTheSumOfItsChords) {
    const fixtures::Circle24 circle = fixtures::MakeCircle24();
    // A chord across a central angle t on a unit circle is 2 sin(t / 2) long. Here t is 2 pi / 24,
    // which leaves sin(pi / 24).
    const double chord = 2 * std::sin(std::numbers::pi / 24);
    EXPECT_NEAR(circle.curve.GetLength(Affine::Identity()), 24 * chord, 1e-12);
    EXPECT_NEAR(circle.curve.GetLength(Affine::Scaling(3, 3, 3)), 72 * chord, 1e-12);
    // The polygon is 24 triangles from the centre, each of area sin(2 pi / 24) / 2, so the total
    // is 12 sin(pi / 12).
    EXPECT_NEAR(circle.face.GetArea(Affine::Identity()), 12 * std::sin(std::numbers::pi / 12), 1e-12);
}

// For the unit square the Newell z term sums (x1 - x2) * (y1 + y2) over the sides: 0 + 0 + 1 * 2 +
// 0 = 2, twice the area and positive, hence +z. Reversing the ring flips the sign. Collinear
// points and a two-point ring sum to zero, which leaves no direction to normalise.
TEST(GeometryNormals, PolygonNormalTable) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // An empty expected value means that the ring has no normal. The text in what names the row in
    // a failure message.
    struct Row {
        const char* what;
        std::vector<Point> ring;
        std::optional<Point> expected;
    };
    const Row rows[] = {
        {"unit square", {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}}, Point{0, 0, 1}},
        {"reversed square", {{0, 1, 0}, {1, 1, 0}, {1, 0, 0}, {0, 0, 0}}, Point{0, 0, -1}},
        {"square in x = 2", {{2, 0, 0}, {2, 1, 0}, {2, 1, 1}, {2, 0, 1}}, Point{1, 0, 0}},
        {"collinear", {{0, 0, 0}, {1, 0, 0}, {2, 0, 0}}, std::nullopt},
        {"two points", {{0, 0, 0}, {1, 0, 0}}, std::nullopt},
        {"empty", {}, std::nullopt},
        {"NaN coordinate", {{0, 0, 0}, {1, 0, 0}, {1, nan, 0}, {0, 1, 0}}, std::nullopt},
    };
    for (const Row& row : rows) {
        const std::optional<Point> normal = model::PolygonNormal(row.ring);
        // This has to be an assertion that stops the test: the comparison below dereferences both
        // optionals, which is valid only when they agree on holding a value.
        ASSERT_EQ(normal.has_value(), row.expected.has_value()) << row.what;
        if (normal) {
            // Exact equality is possible because the rows with a normal are axis-aligned with
            // small whole coordinates, so the sums and the division by the length do not round.
            EXPECT_EQ(*normal, *row.expected) << row.what;
        }
    }
}

TEST(GeometryNormals, FaceNormalFollowsTheOuterLoopWinding) {
    const fixtures::UnitSquare square = fixtures::MakeUnitSquare();
    EXPECT_EQ(square.face.GetNormal(), (Point{0, 0, 1}));
    const fixtures::Circle24 circle = fixtures::MakeCircle24();
    // The circle's points come from sines and cosines, so its normal is compared within a
    // tolerance, unlike the square's.
    ExpectPointNear(*circle.face.GetNormal(), {0, 0, 1}, kExact);
}

// One triangle is built without a material and another with red on its edges and on both sides of
// its face, so defaults and material colours are read from the same model. The alpha of 0.5 shows
// that transparency comes through as well.
TEST(GeometryColors, DefaultsAndMaterialColours) {
    model::ModelBuilder builder;
    const model::Entities root = builder.GetEntities();
    const model::Material red = builder.AddMaterial("Red", {1, 0, 0, 0.5F});
    const fixtures::PolygonFace plain = fixtures::AddPolygonFace(builder, root, {{{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}});
    // This triangle lies at z = 1, away from the plain one at z = 0, so the two have no point in
    // common.
    const std::vector<model::Vertex> v = fixtures::AddVertices(builder, root, {{0, 0, 1}, {1, 0, 1}, {0, 1, 1}});
    std::vector<model::EdgeUse> uses;
    std::vector<model::Edge> edges;
    for (int i = 0; i < 3; ++i) {
        // The modulo closes the ring: the edges run 0 to 1, 1 to 2 and 2 to 0. Since they follow
        // that direction, the uses are added unreversed.
        edges.push_back(builder.AddEdge(root, v[i], v[(i + 1) % 3], red));
        uses.push_back(builder.AddEdgeUse(root, edges.back(), false));
    }
    const model::Loop loops[] = {builder.AddLoop(root, uses)};
    // The two materials are for the front and the back of the face. Passing red for both keeps the
    // grey back default from showing through.
    const model::Face painted = builder.AddFace(root, loops, red, red);
    const model::Model model = builder.Finish().value();

    EXPECT_EQ(plain.edges[0][0].GetColor(), (model::Color{0, 0, 0, 1}));
    EXPECT_FALSE(plain.edges[0][0].GetMaterial().has_value());
    EXPECT_EQ(plain.face.GetColor(), (model::Color{1, 1, 1, 1}));
    // An unpainted face is white in front but light grey behind, so the two defaults cannot stand
    // in for each other.
    EXPECT_EQ(plain.face.GetBackColor(), (model::Color{0.8F, 0.8F, 0.8F, 1}));
    EXPECT_EQ(edges[0].GetColor(), (model::Color{1, 0, 0, 0.5F}));
    EXPECT_EQ(painted.GetColor(), (model::Color{1, 0, 0, 0.5F}));
    EXPECT_EQ(painted.GetBackColor(), (model::Color{1, 0, 0, 0.5F}));
    EXPECT_EQ(painted.GetMaterial(), red);
    EXPECT_EQ(painted.GetBackMaterial(), red);
}

TEST(GeometryTopology, VertexEdgesAscendByIdAndFaceLoopsAreOrdered) {
    const fixtures::UnitSquare square = fixtures::MakeUnitSquare();
    // Vertex 0 begins the first edge and ends the closing one, so it meets edges 0 and 3. The
    // order is part of the contract: a result of 3 before 0 fails.
    const std::vector<model::Edge> edges = square.vertices[0].GetEdges();
    ASSERT_EQ(edges.size(), 2u);
    EXPECT_EQ(edges[0], square.edges[0]);
    EXPECT_EQ(edges[1], square.edges[3]);
    EXPECT_EQ(square.edges[0].GetStart(), square.vertices[0]);
    EXPECT_EQ(square.edges[0].GetEnd(), square.vertices[1]);
    EXPECT_EQ(square.face.GetLoops().size(), 1u);
    EXPECT_TRUE(square.face.GetInnerLoops().empty());

    // The face without a hole reports an empty list of inner loops. With a hole, the outer loop
    // must be kept out of that list, and the hole must still lead back to its face.
    const fixtures::SquareWithHole holed = fixtures::MakeSquareWithHole(HoleWinding::Opposite);
    EXPECT_EQ(holed.face.GetOuterLoop(), holed.outer);
    EXPECT_EQ(holed.face.GetInnerLoops(), std::vector<model::Loop>{holed.hole});
    EXPECT_EQ(holed.hole.GetFace(), holed.face);
}

TEST(GeometryTopology, AVertexListedInNoContextHasNoEdges) {
    model::ModelBuilder other;
    model::ModelBuilder builder;
    // The context passed in belongs to a different builder, yet a handle still comes back. Asking
    // it for edges must give an empty list.
    const model::Vertex stray = builder.AddVertex(other.GetEntities(), {0, 0, 0});
    EXPECT_TRUE(stray.GetEdges().empty());
}

// Two faces share edge `shared`; the second face is created first, but the
// first face's use of the shared edge has the lower id, so it comes first.
TEST(GeometryTopology, EdgeFacesFollowFirstSeenEdgeUseOrderAndAreDistinct) {
    model::ModelBuilder builder;
    const model::Entities root = builder.GetEntities();
    const std::vector<model::Vertex> v =
        fixtures::AddVertices(builder, root, {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, -1, 0}});
    // These references point into v, which is const and so cannot reallocate under them.
    const model::Vertex &a = v[0], &b = v[1], &c = v[2], &d = v[3];
    const model::Edge shared = builder.AddEdge(root, a, b);
    const model::Edge bc = builder.AddEdge(root, b, c);
    const model::Edge ca = builder.AddEdge(root, c, a);
    const model::Edge ad = builder.AddEdge(root, a, d);
    const model::Edge db = builder.AddEdge(root, d, b);
    // A braced list is evaluated from left to right, so ids are handed out in the order written.
    // The use of shared made here therefore precedes the one in lower_uses. The loop runs a, b, c
    // and back to a.
    const model::EdgeUse upper_uses[] = {builder.AddEdgeUse(root, shared, false), builder.AddEdgeUse(root, bc, false),
                                         builder.AddEdgeUse(root, ca, false)};
    // The lower loop runs b, a, d and back to b, so it walks the shared edge against its direction
    // and needs the reversed flag.
    const model::EdgeUse lower_uses[] = {builder.AddEdgeUse(root, shared, true), builder.AddEdgeUse(root, ad, false),
                                         builder.AddEdgeUse(root, db, false)};
    const model::Loop upper_loop[] = {builder.AddLoop(root, upper_uses)};
    const model::Loop lower_loop[] = {builder.AddLoop(root, lower_uses)};
    const model::Face lower = builder.AddFace(root, lower_loop);
    const model::Face upper = builder.AddFace(root, upper_loop);
    // An edge used twice by one loop reports its face once.
    const model::EdgeUse twice[] = {builder.AddEdgeUse(root, ad, false), builder.AddEdgeUse(root, ad, true)};
    // This loop goes out along ad and straight back, so it encloses no area. It exists to give one
    // face two uses of the same edge.
    const model::Loop twice_loop[] = {builder.AddLoop(root, twice)};
    const model::Face sliver = builder.AddFace(root, twice_loop);
    const model::Model model = model_test::UnvalidatedModel(builder);

    // This guards the point of the test: lower must have the smaller id, or else ordering by face
    // id would give the same answer as ordering by edge use.
    ASSERT_LT(lower.GetId(), upper.GetId());
    EXPECT_EQ(shared.GetFaces(), (std::vector<model::Face>{upper, lower}));
    EXPECT_EQ(bc.GetFaces(), std::vector<model::Face>{upper});
    // The edge ad has three uses, one in lower and then two in sliver, but the result holds two
    // faces.
    EXPECT_EQ(ad.GetFaces(), (std::vector<model::Face>{lower, sliver}));
    EXPECT_EQ(db.GetFaces(), std::vector<model::Face>{lower});
}

// Both uses refer to the same edge and differ only in the flag, which swaps the reported ends and
// leaves the edge itself unchanged.
TEST(GeometryTopology, ReversedEdgeUseRunsFromTheEdgesEnd) {
    model::ModelBuilder builder;
    const model::Entities root = builder.GetEntities();
    const auto [a, b, edge] = fixtures::AddSegment(builder, root, {0, 0, 0}, {1, 0, 0});
    const model::EdgeUse forward = builder.AddEdgeUse(root, edge, false);
    const model::EdgeUse reversed = builder.AddEdgeUse(root, edge, true);
    const model::Model model = model_test::UnvalidatedModel(builder);

    EXPECT_FALSE(forward.IsReversed());
    EXPECT_EQ(forward.GetStart(), a);
    EXPECT_EQ(forward.GetEnd(), b);
    EXPECT_TRUE(reversed.IsReversed());
    EXPECT_EQ(reversed.GetStart(), b);
    EXPECT_EQ(reversed.GetEnd(), a);
    EXPECT_EQ(reversed.GetEdge(), edge);
}

TEST(GeometryCurves, CircleEdgesBelongToTheArcCurveUntilItIsErased) {
    fixtures::Circle24 circle = fixtures::MakeCircle24();
    // Edge 5 is neither first nor last, so finding the curve does not hinge on standing at one of
    // its ends.
    const std::optional<model::Curve> curve = circle.edges[5].GetCurve();
    ASSERT_TRUE(curve.has_value());
    EXPECT_EQ(curve->GetKind(), model::EntityKind::ArcCurve);
    EXPECT_EQ(curve->GetEdges(), circle.edges);
    EXPECT_TRUE(circle.curve.IsCircle());
    EXPECT_EQ(circle.curve.GetCenter(), (Point{0, 0, 0}));
    EXPECT_EQ(circle.curve.GetRadius(), 1.0);
    EXPECT_EQ(circle.curve.GetNormal(), (Point{0, 0, 1}));
    EXPECT_EQ(circle.curve.GetXAxis(), (Point{1, 0, 0}));
    EXPECT_EQ(circle.curve.GetStartAngle(), 0.0);
    // A full circle is held as a sweep from 0 to 2 pi, so the end angle must not be wrapped back
    // to 0.
    EXPECT_EQ(circle.curve.GetEndAngle(), 2 * std::numbers::pi);

    // The curve's slot alone is erased here. The edge stays readable and must then report no curve
    // instead of a handle to the erased one.
    model_test::EraseSlot(circle.model, circle.curve);
    EXPECT_FALSE(circle.edges[5].GetCurve().has_value());
}

TEST(GeometryCurves, PlainCurveReportsItsEdgesInCurveOrder) {
    model::ModelBuilder builder;
    const model::Entities root = builder.GetEntities();
    const std::vector<model::Vertex> v = fixtures::AddVertices(builder, root, {{0, 0, 0}, {3, 4, 0}, {3, 4, 1}});
    const model::Edge first = builder.AddEdge(root, v[0], v[1]);
    const model::Edge second = builder.AddEdge(root, v[1], v[2]);
    // The edges are given against their id order, so a curve that sorted them would fail the
    // comparison below.
    const model::Edge order[] = {second, first};
    const model::Curve curve = builder.AddCurve(root, order);
    const model::Model model = model_test::UnvalidatedModel(builder);

    EXPECT_EQ(curve.GetKind(), model::EntityKind::Curve);
    EXPECT_EQ(curve.GetEdges(), (std::vector<model::Edge>{second, first}));
    // The first segment is a 3-4-5 diagonal of length 5 and the second rises by 1, which makes 6.
    EXPECT_DOUBLE_EQ(curve.GetLength(Affine::Identity()), 6.0);
    // Giving a curve its edges in this order must leave no pending error on the builder.
    EXPECT_FALSE(builder.GetPendingError().has_value());
}

TEST(GeometryGuides, PointOrLineByDirection) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Row {
        Point direction;
        bool point;
    };
    // The test for a point is exact, with no tolerance. Negative zero compares equal to zero and
    // gives a point, a length of 1e-150 is still a line, and NaN is unequal to zero, so it counts
    // as a line too.
    const Row rows[] = {{{0, 0, 0}, true}, {{-0.0, 0, 0}, true}, {{1, 0, 0}, false}, {{0, 0, 1e-150}, false},
                        {{nan, 0, 0}, false}};
    model::ModelBuilder builder;
    std::vector<model::Guide> guides;
    for (const Row& row : rows) guides.push_back(builder.AddGuide(builder.GetEntities(), {1, 2, 3}, row.direction));
    const model::Model model = model_test::UnvalidatedModel(builder);
    // Rows and guides share an index because one guide was added per row, in order. The position
    // must come back unchanged whatever the direction.
    for (std::size_t i = 0; i < guides.size(); ++i) {
        EXPECT_EQ(guides[i].IsPoint(), rows[i].point) << i;
        EXPECT_EQ(guides[i].GetPosition(), (Point{1, 2, 3}));
    }
}

TEST(GeometryRings, FaceLoopPointsGivesOuterThenHoleEachMapped) {
    const fixtures::SquareWithHole square = fixtures::MakeSquareWithHole(HoleWinding::Opposite);
    // The map takes p to 2p + 1 on each axis, so the corner (1, 0, 0) lands on (3, 1, 1) and the
    // hole corner (0.25, 0.75, 0) on (1.5, 2.5, 1).
    const Affine transform = Affine::FromColumns({2, 0, 0}, {0, 2, 0}, {0, 0, 2}, {1, 1, 1});
    const auto rings = model::FaceLoopPoints(square.face, transform);
    ASSERT_EQ(rings.size(), 2u);
    EXPECT_EQ(rings[0], (std::vector<Point>{{1, 1, 1}, {3, 1, 1}, {3, 3, 1}, {1, 3, 1}}));
    // The hole keeps its own clockwise order, opposite to the outer ring: mapping the points does
    // not rewind them.
    EXPECT_EQ(rings[1], (std::vector<Point>{{1.5, 2.5, 1}, {2.5, 2.5, 1}, {2.5, 1.5, 1}, {1.5, 1.5, 1}}));
}

TEST(GeometryRings, AVertexRepeatedInOneLoopIsKeptOnceAtItsFirstPlace) {
    model::ModelBuilder builder;
    const model::Entities root = builder.GetEntities();
    const model::Edge edge = fixtures::AddSegment(builder, root, {0, 0, 0}, {1, 0, 0}).edge;
    // Walking forward, back and forward again visits the start points a, b, a. The second a is
    // dropped, leaving two points, too few for a normal.
    const model::EdgeUse uses[] = {builder.AddEdgeUse(root, edge, false), builder.AddEdgeUse(root, edge, true),
                                   builder.AddEdgeUse(root, edge, false)};
    const model::Loop loops[] = {builder.AddLoop(root, uses)};
    const model::Face face = builder.AddFace(root, loops);
    const model::Model model = model_test::UnvalidatedModel(builder);
    EXPECT_EQ(model::FaceLoopPoints(face, Affine::Identity()),
              (std::vector<std::vector<Point>>{{{0, 0, 0}, {1, 0, 0}}}));
    EXPECT_FALSE(face.GetNormal().has_value());
}


// The faces of an edge as a scan of the whole context finds them: every face whose loops
// use the edge, ordered by the lowest id of those uses.
std::vector<model::Face> FacesByScan(const model::Entities& context, const model::Edge& edge) {
    // A face is entered once per use, so it may appear several times here, paired with different
    // use ids.
    std::vector<std::pair<std::uint64_t, model::Face>> uses;
    for (const model::Face& face : context.GetFaces()) {
        for (const model::Loop& loop : face.GetLoops()) {
            for (const model::EdgeUse& use : loop.GetEdgeUses()) {
                if (use.GetEdge() == edge) uses.emplace_back(use.GetId().value, face);
            }
        }
    }
    // Comparing the ids alone is enough, and it spares Face from needing an order of its own.
    std::sort(uses.begin(), uses.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    std::vector<model::Face> faces;
    for (const auto& [id, face] : uses) {
        // Keeping the first occurrence places a face by its lowest use id: uses (7, A), (3, B),
        // (9, B) sort to B, A, B and give B, A. The linear search is fine for the few faces at one
        // edge.
        if (std::find(faces.begin(), faces.end(), face) == faces.end()) faces.push_back(face);
    }
    return faces;
}

TEST(GeometryTopology, EdgeFacesThroughTheIndexMatchAScanOverRandomEdits) {
    // Lines drawn across a lattice split and join faces, erasures merge them, undo and
    // redo restore old uses: after every step each edge names the faces a scan finds.
    std::mt19937 random(31);
    // A lattice of only 25 points makes the lines cross, overlap and share ends often, which is
    // what splits and joins faces.
    std::uniform_int_distribution<int> coordinate(0, 4);
    std::uniform_int_distribution<int> kind(0, 9);
    model::ModelBuilder builder;
    model::Model model = fixtures::Finish(builder);
    // This total runs over the whole test, so an edge between two faces is counted again after
    // each step it survives.
    std::size_t shared = 0;
    for (int step = 0; step < 160; ++step) {
        // Kinds 0 and 1 erase, 8 undoes, 9 redoes and the rest insert. A kind that cannot run,
        // such as undo with no history, falls through to an insertion, so no step is wasted.
        const int k = kind(random);
        if (k == 8 && model.CanUndo()) {
            ASSERT_TRUE(model.Undo().has_value());
        } else if (k == 9 && model.CanRedo()) {
            ASSERT_TRUE(model.Redo().has_value());
        } else {
            auto operation = model.BeginOperation("Edit");
            ASSERT_TRUE(operation.has_value());
            const model::Entities root = model.GetEntities();
            const std::vector<model::Edge> edges = root.GetEdges();
            bool done = false;
            // The check for an empty list also protects the modulo below from a division by zero.
            if (k < 2 && !edges.empty()) {
                const model::Edge erased[] = {edges[random() % edges.size()]};
                done = root.EraseEdges(*operation, erased).has_value();
            } else {
                // The two points may coincide or repeat an existing line, so the insertion is
                // allowed to fail. The result is recorded in done instead of being asserted.
                const Point a{double(coordinate(random)), double(coordinate(random)), 0};
                const Point b{double(coordinate(random)), double(coordinate(random)), 0};
                done = root.InsertEdge(*operation, a, b, {}).has_value();
            }
            if (done) {
                ASSERT_TRUE(operation->Commit().has_value());
            } else {
                // A refused edit is dropped, so it does not become a step that a later undo would
                // take back.
                operation->Abort();
            }
        }
        // The entities are fetched again because the step may have added, erased or restored
        // edges.
        const model::Entities root = model.GetEntities();
        for (const model::Edge& edge : root.GetEdges()) {
            const std::vector<model::Face> faces = edge.GetFaces();
            // The comparison covers order as well as membership. It stops at the first mismatch,
            // since later steps would build on the same state and repeat it.
            ASSERT_EQ(faces, FacesByScan(root, edge)) << "step " << step << ", edge " << edge.GetId().value;
            shared += faces.size() == 2 ? 1 : 0;
        }
    }
    EXPECT_GT(shared, 100u);  // the edits made plenty of edges between two faces
}

}  // namespace
