// Faces bent by a partial move are split into planar faces: a single convex
// corner is cut off, everything else is triangulated and regrouped into coplanar
// pieces; a bend that cannot be split refuses the move and reverts it. Also the
// triangulation of a face's rings that the split starts from.
#include <algorithm>
#include <map>
#include <set>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "SharedEdgeMesh.h"
#include "model/Model.h"
#include "model/src/MutationWriter.h"
#include "model/src/edit/PlanarityRepair.h"
#include "model/src/geometry/FaceHoles.h"

namespace {

using cgmath::Affine3;
using model::EntityId;
using model::ModelError;
using shared_mesh::CountOf;
using shared_mesh::Counts;
using shared_mesh::SharedEdgeMesh;
using shared_mesh::ValidationError;
using Point = cgmath::Point3<double>;

Affine3<double> Lift(double dz) { return Affine3<double>::Translation({0, 0, dz}); }

// Moves the vertices with the given point indexes of `mesh` inside `operation`.
std::expected<void, ModelError> MoveVertices(const model::Model& model, model::ModelOperation& operation,
                                             const std::vector<model::Vertex>& vertices, const std::vector<int>& which,
                                             const Affine3<double>& transform) {
    std::vector<model::Entity> entities;
    for (const int i : which) entities.push_back(vertices[static_cast<std::size_t>(i)]);
    return model.GetEntities().ApplyTransformation(operation, entities, transform);
}

// Outer-loop entry vertices of a face, as indexes into `vertices`.
std::vector<int> OuterRing(const model::Model& model, const model::Face& face,
                           const std::vector<model::Vertex>& vertices) {
    std::vector<int> ring;
    const auto loops = model::detail::CollectFaceLoops(*model.GetState(), face.GetId());
    for (const auto& entry : loops.front()) {
        const auto it = std::find_if(vertices.begin(), vertices.end(),
                                     [&](const model::Vertex& v) { return v.GetId() == entry.vertex; });
        ring.push_back(static_cast<int>(it - vertices.begin()));
    }
    return ring;
}

// Live faces whose id is above `after`.
std::vector<model::Face> FacesAfter(const model::Model& model, EntityId after) {
    std::vector<model::Face> faces;
    for (const model::Face& face : model.GetEntities().GetFaces()) {
        if (face.GetId() > after) faces.push_back(face);
    }
    return faces;
}

// The properties of every general split: planar new faces that use each old
// boundary edge once and every new (inner) edge twice, once each way.
void ExpectPlanarSplit(const model::Model& model, const std::vector<model::Face>& faces,
                       const std::set<EntityId>& old_edges) {
    std::map<EntityId, std::vector<bool>> uses;
    for (const model::Face& face : faces) {
        EXPECT_TRUE(model::detail::IsFacePlanar(*model.GetState(), face.GetId())) << "face " << face.GetId().value;
        for (const model::Loop& loop : face.GetLoops()) {
            for (const model::EdgeUse& use : loop.GetEdgeUses()) uses[use.GetEdge().GetId()].push_back(use.IsReversed());
        }
    }
    for (const EntityId edge : old_edges) {
        EXPECT_EQ(uses[edge].size(), 1u) << "old edge " << edge.value;
    }
    for (const auto& [edge, directions] : uses) {
        if (old_edges.contains(edge)) continue;
        ASSERT_EQ(directions.size(), 2u) << "inner edge " << edge.value;
        EXPECT_NE(directions[0], directions[1]) << "inner edge " << edge.value;
    }
}

std::set<EntityId> EdgesOf(const model::Face& face) {
    std::set<EntityId> edges;
    for (const model::Loop& loop : face.GetLoops()) {
        for (const model::EdgeUse& use : loop.GetEdgeUses()) edges.insert(use.GetEdge().GetId());
    }
    return edges;
}

// Square A B C D (points 0-3) on z = 0, counter-clockwise from +Z, painted and hidden.
struct Square {
    model::Model model;
    model::Face face;
    model::Material front;
    model::Material back;
    std::vector<model::Vertex> vertices;
    std::vector<model::Edge> edges;  // A-B, B-C, C-D, D-A
};

Square MakeSquare(bool with_diagonal = false) {
    SharedEdgeMesh mesh({{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}});
    const model::Material front = mesh.Material("Front");
    const model::Material back = mesh.Material("Back");
    const model::Face face = mesh.Face({{0, 1, 2, 3}}, {front, back, true});
    std::vector<model::Edge> edges{mesh.Edge(0, 1), mesh.Edge(1, 2), mesh.Edge(2, 3), mesh.Edge(3, 0)};
    // A loose edge along the diagonal B-D, running D -> B.
    if (with_diagonal) edges.push_back(mesh.Edge(3, 1));
    const std::vector<model::Vertex> vertices = mesh.vertices;
    return Square{mesh.Finish(), face, front, back, vertices, edges};
}

TEST(PlanarityRepair, ARaisedConvexCornerIsCutOffAlongANewDiagonal) {
    Square square = MakeSquare();
    model::ModelOperation operation = square.model.BeginOperation("Move").value();
    ASSERT_TRUE(MoveVertices(square.model, operation, square.vertices, {2}, Lift(1)).has_value());

    const std::vector<model::Face> faces = FacesAfter(square.model, square.face.GetId());
    ASSERT_EQ(faces.size(), 2u);
    EXPECT_TRUE(square.face.IsDeleted());
    EXPECT_EQ(OuterRing(square.model, faces[0], square.vertices), (std::vector<int>{3, 0, 1}));
    EXPECT_EQ(OuterRing(square.model, faces[1], square.vertices), (std::vector<int>{1, 2, 3}));

    // One new edge, B -> D: forwards in the rest, backwards in the corner.
    const std::vector<model::Edge> edges = square.model.GetEntities().GetEdges();
    ASSERT_EQ(edges.size(), 5u);
    const model::Edge diagonal = edges.back();
    EXPECT_EQ(diagonal.GetStart(), square.vertices[1]);
    EXPECT_EQ(diagonal.GetEnd(), square.vertices[3]);
    const std::vector<model::EdgeUse> rest = faces[0].GetOuterLoop().GetEdgeUses();
    const std::vector<model::EdgeUse> corner = faces[1].GetOuterLoop().GetEdgeUses();
    EXPECT_EQ(rest[2].GetEdge(), diagonal);
    EXPECT_FALSE(rest[2].IsReversed());
    EXPECT_EQ(corner[2].GetEdge(), diagonal);
    EXPECT_TRUE(corner[2].IsReversed());
    EXPECT_EQ(rest[0].GetEdge(), square.edges[3]) << "old edges are reused";
    EXPECT_EQ(corner[0].GetEdge(), square.edges[1]);

    for (const model::Face& face : faces) {
        EXPECT_EQ(face.GetMaterial(), square.front);
        EXPECT_EQ(face.GetBackMaterial(), square.back);
        EXPECT_TRUE(face.IsHidden());
        EXPECT_TRUE(model::detail::IsFacePlanar(*square.model.GetState(), face.GetId()));
        EXPECT_GT(face.GetNormal()->z, 0) << "the front keeps facing up";
    }
    EXPECT_EQ(CountOf(square.model.GetEntities()), (Counts{4, 5, 2, 2}));
    EXPECT_EQ(ValidationError(square.model), "");
    const auto changes = operation.Commit();
    EXPECT_EQ(changes->GetContextFlags(square.model.GetEntities()), 0x09);
}

TEST(PlanarityRepair, ALooseEdgeAlongTheCutIsReused) {
    Square square = MakeSquare(true);
    model::ModelOperation operation = square.model.BeginOperation("Move").value();
    ASSERT_TRUE(MoveVertices(square.model, operation, square.vertices, {2}, Lift(1)).has_value());

    const std::vector<model::Face> faces = FacesAfter(square.model, square.face.GetId());
    ASSERT_EQ(faces.size(), 2u);
    // The loose edge runs D -> B, so the rest walks it backwards.
    EXPECT_EQ(faces[0].GetOuterLoop().GetEdgeUses()[2].GetEdge(), square.edges[4]);
    EXPECT_TRUE(faces[0].GetOuterLoop().GetEdgeUses()[2].IsReversed());
    EXPECT_EQ(faces[1].GetOuterLoop().GetEdgeUses()[2].GetEdge(), square.edges[4]);
    EXPECT_EQ(CountOf(square.model.GetEntities()), (Counts{4, 5, 2, 2}));
    EXPECT_EQ(ValidationError(square.model), "");
}

TEST(PlanarityRepair, AFaceThatStaysPlanarIsNotTouched) {
    Square square = MakeSquare();
    model::ModelOperation operation = square.model.BeginOperation("Move").value();
    // C and D raised together tilt the square about A-B.
    ASSERT_TRUE(MoveVertices(square.model, operation, square.vertices, {2, 3}, Lift(1)).has_value());
    EXPECT_TRUE(square.face.IsValid());
    EXPECT_EQ(CountOf(square.model.GetEntities()), (Counts{4, 4, 1, 1}));
    EXPECT_EQ(ValidationError(square.model), "");
}

// Each case bends one face so that the corner cut cannot apply.
struct GeneralCase {
    const char* label;
    std::vector<Point> points;
    shared_mesh::Rings rings;
    std::vector<int> moved;
    Counts counts;
};

TEST(PlanarityRepair, OtherBendsSplitIntoPlanarPiecesOverTheOldEdges) {
    const GeneralCase cases[] = {
        {"L-shape with its reflex corner raised",
         {{0, 0, 0}, {2, 0, 0}, {2, 1, 0}, {1, 1, 0}, {1, 2, 0}, {0, 2, 0}},
         {{0, 1, 2, 3, 4, 5}},
         {3},
         {6, 9, 4, 4}},
        {"square with a hole, one outer corner raised",
         {{0, 0, 0}, {3, 0, 0}, {3, 3, 0}, {0, 3, 0}, {1, 1, 0}, {2, 1, 0}, {2, 2, 0}, {1, 2, 0}},
         {{0, 1, 2, 3}, {7, 6, 5, 4}},
         {2},
         {8, 12, 4, 4}},
        {"hexagon with two neighbouring corners raised",
         {{2, 0, 0}, {1, 1.7, 0}, {-1, 1.7, 0}, {-2, 0, 0}, {-1, -1.7, 0}, {1, -1.7, 0}},
         {{0, 1, 2, 3, 4, 5}},
         {0, 1},
         {6, 9, 4, 4}},
    };
    for (const GeneralCase& c : cases) {
        SCOPED_TRACE(c.label);
        SharedEdgeMesh mesh(c.points);
        const model::Material front = mesh.Material("Front");
        const model::Face face = mesh.Face(c.rings, {front, std::nullopt, false});
        const std::vector<model::Vertex> vertices = mesh.vertices;
        model::Model model = mesh.Finish();
        const std::set<EntityId> old_edges = EdgesOf(face);
        model::ModelOperation operation = model.BeginOperation("Move").value();
        ASSERT_TRUE(MoveVertices(model, operation, vertices, c.moved, Lift(1)).has_value());

        EXPECT_TRUE(face.IsDeleted());
        const std::vector<model::Face> faces = FacesAfter(model, face.GetId());
        EXPECT_GE(faces.size(), 2u);
        ExpectPlanarSplit(model, faces, old_edges);
        for (const model::Face& piece : faces) EXPECT_EQ(piece.GetMaterial(), front);
        // Pieces of a disc keep V - E + F = 1, pieces of an annulus V - E + F = 0.
        const Counts counts = CountOf(model.GetEntities());
        EXPECT_EQ(counts, c.counts);
        EXPECT_EQ(counts.vertices + counts.faces + c.rings.size(), counts.edges + 2);
        EXPECT_EQ(ValidationError(model), "");
    }
}

// A spike whose tip is the only moved vertex, with the tip of a hole reaching into
// it: every triangulation joins the spike's tip to the hole's tip, and the flat
// rest then touches the hole at that one vertex, which no face boundary may do.
TEST(PlanarityRepair, ABendThatCannotBeSplitRefusesTheWholeMove) {
    SharedEdgeMesh mesh({{0, 0, 0},
                         {4, 0, 0},
                         {4, 0.9, 0},
                         {10, 1, 0},
                         {4, 1.1, 0},
                         {4, 2, 0},
                         {0, 2, 0},
                         {5, 1, 0},
                         {1, 0.7, 0},
                         {1, 1.3, 0}});
    const model::Face face = mesh.Face({{0, 1, 2, 3, 4, 5, 6}, {7, 8, 9}});
    // A second, unrelated vertex in the same move must come back too.
    const model::Vertex loose = mesh.Builder().AddVertex(mesh.Builder().GetEntities(), {20, 0, 0});
    const std::vector<model::Vertex> vertices = mesh.vertices;
    model::Model model = mesh.Finish();
    model::ModelOperation operation = model.BeginOperation("Move").value();
    const std::vector<model::Entity> entities{vertices[3], loose};
    const auto moved = model.GetEntities().ApplyTransformation(operation, entities, Lift(1));

    ASSERT_FALSE(moved.has_value());
    EXPECT_EQ(moved.error(), (ModelError{1, "move would warp a face that cannot be split into planar faces",
                                         {face.GetId()}, {EntityId{0}}}));
    EXPECT_TRUE(face.IsValid());
    EXPECT_EQ(vertices[3].GetPosition(), (Point{10, 1, 0}));
    EXPECT_EQ(loose.GetPosition(), (Point{20, 0, 0}));
    EXPECT_FALSE(operation.HasChanges());
    EXPECT_EQ(CountOf(model.GetEntities()), (Counts{11, 10, 2, 1}));
    EXPECT_EQ(ValidationError(model), "");
}

// Corner C of the square and the hole's corner next to it rise together. Judged
// in the plane of the bent face the hole would cross the outline; judged in the
// planar pieces it is fine, so the move goes ahead.
TEST(PlanarityRepair, HolesAreJudgedAfterTheSplit) {
    const std::vector<Point> points{{0, 0, 0}, {3, 0, 0}, {3, 3, 0}, {0, 3, 0},
                                    {2, 2, 0}, {2.8, 2, 0}, {2.8, 2.8, 0}, {2, 2.8, 0}};
    const shared_mesh::Rings rings{{0, 1, 2, 3}, {7, 6, 5, 4}};
    const std::vector<int> moved{2, 5};
    const Affine3<double> lift = Lift(10);

    // The bent face as the move leaves it before the split.
    SharedEdgeMesh bent_mesh(points);
    const model::Face bent = bent_mesh.Face(rings);
    model::Model bent_model = bent_mesh.Finish();
    {
        model::ModelOperation operation = bent_model.BeginOperation("Bend").value();
        model::detail::MutationWriter writer(*bent_model.GetState());
        for (const int k : moved) {
            const std::uint64_t id = bent_mesh.vertices[static_cast<std::size_t>(k)].GetId().value;
            auto& position = std::get<model::detail::VertexData>(writer.GetMutableSlot(id).payload).position;
            position = lift.TransformPoint(position);
        }
        EXPECT_TRUE(model::detail::ValidateFaceHoles(*bent_model.GetState(), bent.GetId(), 0, 1).has_value());
    }

    SharedEdgeMesh mesh(points);
    const model::Face face = mesh.Face(rings);
    const std::vector<model::Vertex> vertices = mesh.vertices;
    model::Model model = mesh.Finish();
    const std::set<EntityId> old_edges = EdgesOf(face);
    model::ModelOperation operation = model.BeginOperation("Move").value();
    ASSERT_TRUE(MoveVertices(model, operation, vertices, moved, lift).has_value());
    EXPECT_TRUE(face.IsDeleted());
    ExpectPlanarSplit(model, FacesAfter(model, face.GetId()), old_edges);
    EXPECT_EQ(CountOf(model.GetEntities()), (Counts{8, 14, 6, 6}));
    EXPECT_EQ(ValidationError(model), "");
}

// The triangulation adapter: counter-clockwise triangles over every point, or
// nothing at all.
TEST(PlanarityRepair, RingsTriangulateOverEveryPointOrNotAtAll) {
    using P2 = cgmath::Point2<double>;
    struct Case {
        const char* label;
        std::vector<std::vector<P2>> rings;
        std::size_t triangles;
    };
    const Case cases[] = {
        {"square", {{{0, 0}, {1, 0}, {1, 1}, {0, 1}}}, 2},
        {"square with a hole", {{{0, 0}, {3, 0}, {3, 3}, {0, 3}}, {{1, 1}, {1, 2}, {2, 2}, {2, 1}}}, 8},
        {"concave L", {{{0, 0}, {2, 0}, {2, 1}, {1, 1}, {1, 2}, {0, 2}}}, 4},
        {"clockwise square", {{{0, 0}, {0, 1}, {1, 1}, {1, 0}}}, 2},
        {"points on straight runs", {{{0, 0}, {1, 0}, {2, 0}, {2, 1}, {2, 2}, {0, 2}}}, 4},
        {"collinear ring", {{{0, 0}, {1, 0}, {2, 0}}}, 0},
        {"too few points", {{{0, 0}, {1, 0}}}, 0},
        {"crossing ring", {{{0, 0}, {1, 1}, {1, 0}, {0, 1}}}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        const auto triangles = model::detail::TriangulateRings(c.rings);
        EXPECT_EQ(triangles.size(), c.triangles);
        std::vector<P2> points;
        for (const auto& ring : c.rings) points.insert(points.end(), ring.begin(), ring.end());
        std::set<std::uint32_t> used;
        for (const auto& t : triangles) {
            EXPECT_GT(Cross(points[t[1]] - points[t[0]], points[t[2]] - points[t[0]]), 0);
            used.insert(t.begin(), t.end());
        }
        if (!triangles.empty()) {
            EXPECT_EQ(used.size(), points.size());
        }
    }
}

}  // namespace
