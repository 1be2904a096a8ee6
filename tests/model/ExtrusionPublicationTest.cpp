// The publication helpers of push/pull on small models inside an open operation: boundary
// splitting, vertex and edge reuse, the edge checks and the cleanup of orphaned edges.
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "ExtrusionFixtures.h"
#include "fixtures/ModelFixtures.h"
#include "model/src/ModelState.h"
#include "model/src/MutationWriter.h"
#include "model/src/extrusion/BoundarySplitting.h"
#include "model/src/extrusion/ContextReach.h"
#include "model/src/extrusion/PublicationChecks.h"

namespace {

using namespace extrusion_test;
using model::EntityId;
using model::detail::BoundarySegment;
using model::detail::BoundarySplitter;
using model::detail::ContextNeighbourhood;
using model::detail::EdgeData;
using model::detail::EdgeResolver;
using model::detail::MutationWriter;
using model::detail::PendingFace;
using model::detail::VertexResolver;
using model::detail::extrusion::ContextReach;

// A context holding nothing but a table of cut points.
class CutTable final : public model::detail::ExistingGeometry {
public:
    explicit CutTable(std::vector<Point> points) : points_(std::move(points)) {}
    void CutPointsNear(const cgmath::BBox3<double>&, std::vector<Point>& out) const override {
        out.insert(out.end(), points_.begin(), points_.end());
    }
    std::optional<EntityId> CoincidingVertex(const Point&) const override { return std::nullopt; }
    std::optional<EntityId> EdgeJoining(EntityId, EntityId) const override { return std::nullopt; }
    std::vector<EntityId> EdgesAlong(const Point&, const Point&) const override { return {}; }

private:
    std::vector<Point> points_;
};

TEST(BoundarySplitting, CutsSegmentsAtTablePointsInParameterOrder) {
    struct Case {
        const char* name;
        std::vector<Point> table;
        std::vector<double> cuts;  // x of the piece ends between 0 and 1
    };
    const Case cases[] = {
        {"two points, listed backwards", {{0.75, 0, 0}, {0.25, 0, 0}}, {0.25, 0.75}},
        {"points within 1e-9 of an end", {{0.5e-9, 0, 0}, {1 - 0.5e-9, 0, 0}}, {}},
        {"points within 1e-9 of each other", {{0.5, 0, 0}, {0.5 + 0.5e-9, 0, 0}}, {0.5}},
        {"a point beside the segment", {{0.5, 2e-9, 0}}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const CutTable table(c.table);
        std::vector<PendingFace> pending;
        BoundarySplitter splitter(pending, table);
        std::vector<BoundarySegment> pieces;
        splitter.Split({0, 0, 0}, {1, 0, 0}, pieces);
        ASSERT_EQ(pieces.size(), c.cuts.size() + 1);
        // Piece ends lie at the found parameters: within 1e-9 of the ends and of each other,
        // for the vertex resolution to join.
        EXPECT_NEAR(pieces.front().start.x, 0, 1e-9);
        EXPECT_NEAR(pieces.back().end.x, 1, 1e-9);
        for (std::size_t i = 0; i < c.cuts.size(); ++i) {
            EXPECT_NEAR(pieces[i].end.x, c.cuts[i], 1e-9);
            EXPECT_LE(Distance(pieces[i].end, pieces[i + 1].start), 1e-9);
        }
    }
}

TEST(BoundarySplitting, VerticesAreReusedOldestFirstOrCreatedOnce) {
    // Two existing vertices within 1e-9 of p, the older one not exactly at p.
    const Point p{5, 5, 5};
    const Point q{5 + 0.5e-9, 5, 5};
    model::ModelBuilder builder;
    const auto existing = fixtures::AddVertices(builder, builder.GetEntities(), {{0, 0, 0}, q, p});
    model::Model model = fixtures::Finish(builder);
    auto operation = model.BeginOperation("Extrude");
    ASSERT_TRUE(operation.has_value());
    {
        const ContextReach reach(*model.GetState(), 0);
        const std::uint64_t first_created = model.GetState()->entities.size();
        MutationWriter writer(*model.GetState());
        const ContextNeighbourhood neighbourhood(writer, reach, first_created, {});
        VertexResolver oldest(writer, 0, neighbourhood, {p});
        EXPECT_EQ(oldest.Resolve(p), existing[1].GetId());

        const Point r{7, 7, 7};
        const Point s{7 + 0.5e-9, 7, 7};
        VertexResolver created(writer, 0, neighbourhood, {r, s});
        const EntityId first = created.Resolve(r);
        EXPECT_GE(first.value, first_created);
        EXPECT_EQ(created.Resolve(s), first);
        EXPECT_EQ(model.GetEntities().GetVertices().size(), 4u);
    }
    operation->Abort();
    EXPECT_EQ(ValidationError(model), "");
    EXPECT_EQ(model.GetEntities().GetVertices().size(), 3u);
}

TEST(BoundarySplitting, EdgesAreReusedEitherWayOrTakeOverTheEdgeTheyLieOn) {
    model::ModelBuilder builder;
    const model::Entities root = builder.GetEntities();
    const model::Material paint = builder.AddMaterial("Paint", {1, 0, 0, 1});
    const auto vertices = fixtures::AddVertices(builder, root, {{0, 0, 0}, {2, 0, 0}, {0, 1, 0}, {1, 1, 0}});
    const model::Edge painted = builder.AddEdge(root, vertices[0], vertices[1], paint, model::EdgeFlags{1, 1, 1});
    const model::Edge first = builder.AddEdge(root, vertices[2], vertices[3]);
    builder.AddEdge(root, vertices[3], vertices[2]);
    const std::array<model::Edge, 1> curve_edges{painted};
    builder.AddCurve(root, curve_edges);
    model::Model model = fixtures::Finish(builder);
    auto operation = model.BeginOperation("Extrude");
    ASSERT_TRUE(operation.has_value());
    {
        const ContextReach reach(*model.GetState(), 0);
        const std::uint64_t first_created = model.GetState()->entities.size();
        MutationWriter writer(*model.GetState());
        const ContextNeighbourhood neighbourhood(writer, reach, first_created, {});
        EdgeResolver edges(writer, 0, neighbourhood);
        const auto backwards = edges.Resolve(vertices[1].GetId(), vertices[0].GetId());
        EXPECT_EQ(backwards.edge, painted.GetId());
        EXPECT_TRUE(backwards.reversed);
        EXPECT_EQ(edges.Resolve(vertices[3].GetId(), vertices[2].GetId()).edge, first.GetId());

        VertexResolver resolver(writer, 0, neighbourhood, {{1, 0, 0}});
        const EntityId middle = resolver.Resolve({1, 0, 0});
        const auto piece = edges.Resolve(vertices[0].GetId(), middle);
        EXPECT_FALSE(piece.reversed);
        const auto& data = std::get<EdgeData>(writer.GetSlot(piece.edge.value).payload);
        EXPECT_EQ(data.material, std::optional<EntityId>(paint.GetId()));
        EXPECT_EQ(data.soft, 1);
        EXPECT_EQ(data.smooth, 1);
        EXPECT_EQ(data.hidden, 1);
        EXPECT_FALSE(data.curve.has_value());
    }
    operation->Abort();
    EXPECT_EQ(ValidationError(model), "");
    EXPECT_EQ(FevOf(model), (Fev{0, 3, 4}));
}

// Two unit cubes sharing only the edge (1, y, 1): four faces on it, two flat pairs crossing.
model::Model CubesSharingAnEdge() {
    std::vector<Point> points = BoxPoints(0, 0, 0, 1, 1, 1);
    const std::vector<Point> upper = BoxPoints(1, 0, 1, 2, 1, 2);
    points.insert(points.end(), upper.begin(), upper.end());
    // The upper cube's (1,0,1) and (1,1,1) are the lower cube's points 5 and 6.
    SharedEdgeMesh mesh(points);
    for (const Rings& face : BoxFaces(0)) mesh.Face(face);
    std::vector<Rings> faces = BoxFaces(8);
    for (Rings& face : faces)
        for (auto& ring : face)
            for (int& i : ring) i = i == 8 ? 5 : i == 11 ? 6 : i;
    for (const Rings& face : faces) mesh.Face(face);
    return mesh.Finish();
}

// The unit square with two upright faces on its edge y = 0: three faces on one edge.
model::Model TJunction() {
    SharedEdgeMesh mesh({{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}, {1, 0, 1}, {0, 0, 1}, {1, 0, -1}, {0, 0, -1}});
    mesh.Face({{0, 1, 2, 3}});
    mesh.Face({{0, 1, 4, 5}});
    mesh.Face({{1, 0, 7, 6}});
    return mesh.Finish();
}

// The edge joining the two points.
EntityId EdgeBetween(const model::Model& model, const Point& a, const Point& b) {
    for (const model::Edge& edge : model.GetEntities().GetEdges()) {
        const Point s = edge.GetStart().GetPosition();
        const Point e = edge.GetEnd().GetPosition();
        if ((s == a && e == b) || (s == b && e == a)) return edge.GetId();
    }
    ADD_FAILURE() << "no such edge";
    return {};
}

TEST(PublicationChecks, RefuseNonmanifoldAndOpenResultsOnTouchedEdgesOnly) {
    struct Case {
        const char* name;
        model::Model model;
        Point a, b;        // the touched edge
        bool touched;      // the edge is a candidate
        bool closed_shell; // the plan requires a closed shell
        const char* message;  // empty: accepted
    };
    const Case cases[] = {
        {"three faces on a touched edge", TJunction(), {0, 0, 0}, {1, 0, 0}, true, false,
         "extrusion would create a nonmanifold boundary"},
        {"three faces on an untouched edge", TJunction(), {0, 0, 0}, {1, 0, 0}, false, false, ""},
        {"two cubes crossing along an edge", CubesSharingAnEdge(), {1, 0, 1}, {1, 1, 1}, true, false, ""},
        {"two cubes crossing, closed shell required", CubesSharingAnEdge(), {1, 0, 1}, {1, 1, 1}, true, true,
         "extrusion publication would break closed oriented connectivity"},
        {"a single face, closed shell required", TJunction(), {1, 0, 0}, {1, 1, 0}, true, true,
         "extrusion publication would break closed oriented connectivity"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        model::Model model = c.model;
        auto operation = model.BeginOperation("Extrude");
        ASSERT_TRUE(operation.has_value());
        {
            const ContextReach reach(*model.GetState(), 0);
            MutationWriter writer(*model.GetState());
            std::set<EntityId> candidates;
            if (c.touched) candidates.insert(EdgeBetween(model, c.a, c.b));
            const std::size_t uses = model.GetState()->contexts[0].List(model::detail::EntityList::EdgeUses).size();
            const auto census = model::detail::CheckPublishedEdges(writer, reach, candidates, uses, c.closed_shell);
            if (std::string(c.message).empty()) {
                EXPECT_TRUE(census.has_value()) << census.error().message;
            } else {
                ASSERT_FALSE(census.has_value());
                EXPECT_EQ(census.error().code, 1);
                EXPECT_EQ(census.error().message, c.message);
            }
        }
        operation->Abort();
        EXPECT_EQ(ValidationError(model), "");
    }
}

// A free chain v0 - v1 - v2 - v3 of three edges forming one curve: orphaning the first
// edge deletes the curve, frees the other edges of it and erases v0 but not v1.
TEST(PublicationChecks, CleanupDissolvesCurvesAndKeepsSharedVertices) {
    model::ModelBuilder builder;
    const model::Entities root = builder.GetEntities();
    const auto v = fixtures::AddVertices(builder, root, {{0, 0, 0}, {1, 0, 0}, {2, 0, 0}, {3, 0, 0}});
    const std::array<model::Edge, 3> chain{builder.AddEdge(root, v[0], v[1]), builder.AddEdge(root, v[1], v[2]),
                                           builder.AddEdge(root, v[2], v[3])};
    const model::Curve curve = builder.AddCurve(root, chain);
    model::Model model = fixtures::Finish(builder);
    auto operation = model.BeginOperation("Extrude");
    ASSERT_TRUE(operation.has_value());
    {
        MutationWriter writer(*model.GetState());
        model::detail::RemoveOrphanedBoundary(writer, 0, {chain[0].GetId()}, model::detail::EdgeCensus{});
        EXPECT_FALSE(chain[0].IsValid());
        EXPECT_FALSE(curve.IsValid());
        EXPECT_FALSE(v[0].IsValid());
        EXPECT_TRUE(v[1].IsValid());
        for (const std::size_t i : {1u, 2u}) {
            EXPECT_TRUE(chain[i].IsValid());
            EXPECT_FALSE(std::get<EdgeData>(writer.GetSlot(chain[i].GetId().value).payload).curve.has_value());
        }
        writer.Commit();
    }
    ASSERT_TRUE(operation->Commit().has_value());
    EXPECT_EQ(ValidationError(model), "");
    EXPECT_EQ(FevOf(model), (Fev{0, 2, 3}));
}

}  // namespace
