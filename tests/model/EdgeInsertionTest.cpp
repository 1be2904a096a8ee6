// Drawing one straight edge: the refusals of the public entry, and how the new
// segment and the edges it meets are cut into pieces.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "Canvas.h"
#include "SharedEdgeMesh.h"
#include "fixtures/ModelFixtures.h"
#include "model/ChangeFlags.h"
#include "model/EdgeInsertion.h"
#include "model/Geometry.h"
#include "model/Model.h"
#include "model/ModelBuilder.h"
#include "model/src/ModelState.h"

namespace {

using model::ChangeFlags;
using model::Edge;
using model::EntityId;
using model::ModelError;
using canvas::Canvas;
using canvas::Counts;
using canvas::Point;
using shared_mesh::SharedEdgeMesh;

// Draws straight edges into small models and checks the pieces that come back, the context's
// counts and the model's validation text. Most tests draw through a Canvas: Draw hands back either
// an insertion or an error, and Line hands back the insertion itself. Both work in the root
// context under the operation that canvas.Operation() returns, so successive draws in a test build
// on each other's vertices and edges. The first two numbers in a Counts are vertices and edges.
// Lengths are in metres, and distances up to 1e-9 count as touching.
constexpr std::uint8_t kGeometryAndBounds = ChangeFlags::Geometry | ChangeFlags::Bounds;

// Compares positions rather than vertex handles. Tests that care whether two edges share one
// vertex compare GetStart() and GetEnd() directly.
Point StartOf(const Edge& edge) { return edge.GetStart().GetPosition(); }
Point EndOf(const Edge& edge) { return edge.GetEnd().GetPosition(); }

// ---------------------------------------------------------------------------
// Refusals
// ---------------------------------------------------------------------------

TEST(EdgeInsertionRefusal, ChecksOperationContextPointsAndMaterialInOrder) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    struct Case {
        const char* name;
        Point start;
        Point end;
        std::uint64_t context;
        int code;
        const char* message;
    };
    // An empty canvas has just context 0, so index 1 is the first one out of range. The second row
    // breaks two rules at once, and the expected message shows which is checked first. The row
    // with points exactly 1e-9 apart puts the limit itself on the refused side: a length has to
    // exceed 1e-9 to be drawn.
    const Case cases[] = {
        {"context index equal to the count", {0, 0, 0}, {1, 0, 0}, 1, 0, "drawing context is invalid"},
        {"context checked before the points", {nan, 0, 0}, {1, 0, 0}, 1, 0, "drawing context is invalid"},
        {"points 1e-9 apart", {0, 0, 0}, {1e-9, 0, 0}, 0, 1, "edge endpoints must be finite and distinct"},
        {"same point", {1, 2, 3}, {1, 2, 3}, 0, 1, "edge endpoints must be finite and distinct"},
        {"NaN", {0, 0, 0}, {nan, 0, 0}, 0, 1, "edge endpoints must be finite and distinct"},
        {"infinity", {0, -inf, 0}, {1, 0, 0}, 0, 1, "edge endpoints must be finite and distinct"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Canvas canvas;
        // Builds the handle from a raw index, since asking the model for its entities could not
        // give a context that does not exist.
        const model::Entities context(canvas.Model().GetState(), c.context);
        const auto inserted = context.InsertEdge(canvas.Operation(), c.start, c.end, std::nullopt);
        ASSERT_FALSE(inserted.has_value());
        // The error names the context index it was called with, even when that index is out of
        // range. The entity list before it stays empty because no existing entity is at fault.
        EXPECT_EQ(inserted.error(), (ModelError{c.code, c.message, {}, {EntityId{c.context}}}));
        EXPECT_EQ(canvas.Count(), Counts{});
        // A refused draw must not mark the operation as changed, on top of leaving the counts at
        // zero.
        EXPECT_FALSE(canvas.Operation().HasChanges());
    }
}

TEST(EdgeInsertionRefusal, EndedOperationsAreNotTheActiveOne) {
    const ModelError expected{4, "edge insertion requires the active operation for this model"};
    model::Model model = canvas::EmptyModel();
    // Both rounds use one model, so the second BeginOperation also shows that a committed
    // operation no longer blocks the next. The ended operation object is still passed in, which is
    // why the call has to compare it with the model's active one.
    for (const bool commit : {true, false}) {
        auto operation = model.BeginOperation("Draw");
        ASSERT_TRUE(operation.has_value());
        if (commit) {
            ASSERT_TRUE(operation->Commit().has_value());
        } else {
            operation->Abort();
        }
        const auto inserted = model.GetEntities().InsertEdge(*operation, {0, 0, 0}, {1, 0, 0}, std::nullopt);
        ASSERT_FALSE(inserted.has_value());
        EXPECT_EQ(inserted.error(), expected);
    }
    // An operation of another model.
    model::Model other = canvas::EmptyModel();
    // This operation is still active, but in its own model. The refusal therefore rests on which
    // model it belongs to and not on its having ended.
    auto foreign = other.BeginOperation("Draw");
    const auto inserted = model.GetEntities().InsertEdge(*foreign, {0, 0, 0}, {1, 0, 0}, std::nullopt);
    ASSERT_FALSE(inserted.has_value());
    EXPECT_EQ(inserted.error(), expected);
    EXPECT_TRUE(model.GetEntities().GetEdges().empty());
}

TEST(EdgeInsertionRefusal, MaterialMustBeALiveMaterialOfThisModel) {
    SharedEdgeMesh other({});
    const model::Material foreign = other.Material("Red");
    // Keeps the foreign material's model open during the draw, so the handle is refused for
    // belonging elsewhere and not because its model has closed.
    const model::Model other_model = other.Finish();
    SharedEdgeMesh mesh({});
    // Gives the drawn-on model a live material of its own, so the refusal cannot come from its
    // having none.
    mesh.Material("Blue");
    Canvas canvas(mesh.Finish());
    const auto inserted = canvas.Draw({0, 0, 0}, {1, 0, 0}, foreign);
    ASSERT_FALSE(inserted.has_value());
    EXPECT_EQ(inserted.error(), (ModelError{0, "edge material belongs to another model or is deleted",
                                            {foreign.GetId()}, {EntityId{0}}}));
    // A handle claiming to be a material whose slot holds something else.
    const model::Edge edge = canvas.Line({0, 0, 0}, {1, 0, 0}).edges.front();
    // State and id are both good here: the slot is live and belongs to this model, but it holds an
    // edge. A check of model and liveness alone would let it through, so the kind stored in the
    // slot has to be compared too.
    const model::Material fake(canvas.Model().GetState(), edge.GetId());
    const auto faked = canvas.Draw({0, 1, 0}, {1, 1, 0}, fake);
    ASSERT_FALSE(faked.has_value());
    EXPECT_EQ(faked.error().message, "edge material belongs to another model or is deleted");
    // Two vertices and one edge are what the single successful Line made. Neither refused Draw
    // added to them.
    EXPECT_EQ(canvas.Count(), (Counts{2, 1, 0, 0}));
}

TEST(EdgeInsertionRefusal, BothEndsOnOneVertexMakeNoEdge) {
    Canvas canvas;
    canvas.Line({0, 0, 0}, {1, 0, 0});
    // 1.5e-9 apart: distinct points, but both within 1e-9 of the vertex at x = 1.
    const auto inserted = canvas.Draw({1 - 0.75e-9, 0, 0}, {1 + 0.75e-9, 0, 0});
    ASSERT_FALSE(inserted.has_value());
    // The entry check passes, because 1.5e-9 is more than 1e-9. Each end then lies 0.75e-9 from
    // the vertex at x = 1 and snaps to it, which would give an edge with the same vertex at both
    // ends. The caller sees the same error as for equal points.
    EXPECT_EQ(inserted.error(), (ModelError{1, "edge endpoints must be finite and distinct", {}, {EntityId{0}}}));
    EXPECT_EQ(canvas.Count(), (Counts{2, 1, 0, 0}));
    EXPECT_EQ(canvas.ValidationError(), "");
}

// ---------------------------------------------------------------------------
// Pieces of the new edge
// ---------------------------------------------------------------------------

TEST(EdgeInsertion, EdgeInEmptyContextMakesTwoVerticesAndOneEdge) {
    Canvas canvas;
    // Twice the tolerance, so the two ends stay apart: neither the distance check nor snapping may
    // merge them.
    const model::EdgeInsertion inserted = canvas.Line({0, 0, 0}, {2e-9, 0, 0});
    ASSERT_EQ(inserted.edges.size(), 1U);
    EXPECT_FALSE(inserted.faces_created);
    EXPECT_EQ(inserted.edges, canvas.Root().GetEdges());
    EXPECT_EQ(StartOf(inserted.edges[0]), (Point{0, 0, 0}));
    EXPECT_EQ(EndOf(inserted.edges[0]), (Point{2e-9, 0, 0}));
    EXPECT_FALSE(inserted.edges[0].GetMaterial().has_value());
    EXPECT_EQ(canvas.Count(), (Counts{2, 1, 0, 0}));
    EXPECT_EQ(canvas.ValidationError(), "");
    // The flags are collected per context and read at commit. A first edge changes both what the
    // root contains and how far it extends, hence the two flags together.
    EXPECT_EQ(canvas.CommitRootFlags(), kGeometryAndBounds);
}

TEST(EdgeInsertion, DrawsIntoTheContextItIsCalledOn) {
    fixtures::GroupWithInstance nested = fixtures::MakeGroupWithInstance();
    Canvas canvas(nested.model);
    // Calls InsertEdge on the part's own context, because Canvas.Draw would put the edge in the
    // root.
    const model::Entities part = nested.part_definition.GetEntities();
    // Across the unit square of the part: its face splits in two.
    const auto inserted = part.InsertEdge(canvas.Operation(), {0.5, 0, 0}, {0.5, 1, 0}, std::nullopt);
    ASSERT_TRUE(inserted.has_value()) << inserted.error().message;
    EXPECT_TRUE(inserted->faces_created);
    // The square starts with 4 vertices, 4 edges, 1 loop and 1 face. The new edge ends in the
    // middle of two sides: 4 + 2 = 6 vertices, and 2 untouched sides + 4 halves + 1 new edge = 7
    // edges. Each half of the face has its own loop.
    EXPECT_EQ(shared_mesh::CountOf(part), (Counts{6, 7, 2, 2}));
    // The root holds a group and no geometry of its own, so its counts stay at zero while the part
    // inside changes.
    EXPECT_EQ(canvas.Count(), (Counts{}));
    EXPECT_EQ(canvas.ValidationError(), "");
    auto changes = canvas.Operation().Commit();
    ASSERT_TRUE(changes.has_value());
    EXPECT_EQ(changes->GetContextFlags(part), kGeometryAndBounds);
    // The change is recorded for the context drawn into and is not passed up to the root. A reader
    // of the flags has to look at the part itself.
    EXPECT_EQ(changes->GetContextFlags(canvas.Root()), 0);
}

TEST(EdgeInsertion, DrawingTheSameEdgeAgainReturnsIt) {
    SharedEdgeMesh mesh({});
    mesh.Material("First");
    mesh.Material("Second");
    Canvas canvas(mesh.Finish());
    const std::vector<model::Material> materials = canvas.Model().GetMaterials();
    const auto first = canvas.Draw({0, 0, 0}, {1, 0, 0}, materials[0]);
    ASSERT_TRUE(first.has_value());
    ASSERT_EQ(first->edges.size(), 1U);
    const auto again = canvas.Draw({0, 0, 0}, {1, 0, 0}, materials[1]);
    // Ends swapped: an edge is recognised by the two vertices it joins, whichever comes first.
    const auto reversed = canvas.Draw({1, 0, 0}, {0, 0, 0}, materials[1]);
    for (const auto* inserted : {&again, &reversed}) {
        ASSERT_TRUE(inserted->has_value());
        EXPECT_EQ((*inserted)->edges, first->edges);
        EXPECT_FALSE((*inserted)->faces_created);
    }
    // The second material is ignored when the edge already exists. The edge found keeps its
    // material and its direction, even when it was drawn again in reverse with another material.
    EXPECT_EQ(first->edges[0].GetMaterial(), materials[0]);
    EXPECT_EQ(StartOf(first->edges[0]), (Point{0, 0, 0}));
    EXPECT_EQ(canvas.Count(), (Counts{2, 1, 0, 0}));
    EXPECT_EQ(canvas.ValidationError(), "");
}

TEST(EdgeInsertion, ReinsertionWithoutFacesRecordsNothing) {
    SharedEdgeMesh mesh({{0, 0, 0}, {1, 0, 0}});
    const Edge edge = mesh.Edge(0, 1);
    Canvas canvas(mesh.Finish());
    // Counts show what the context lists. The size of the raw entity table also reveals a slot
    // that was created and then dropped, so comparing it proves that redrawing creates nothing
    // even for a moment.
    const std::uint64_t table_size = canvas.Model().GetState()->entities.size();
    for (const auto& [a, b] : {std::pair{Point{0, 0, 0}, Point{1, 0, 0}}, std::pair{Point{1, 0, 0}, Point{0, 0, 0}}}) {
        EXPECT_EQ(canvas.Line(a, b).edges, std::vector<Edge>{edge});
    }
    EXPECT_EQ(canvas.Model().GetState()->entities.size(), table_size);
    EXPECT_FALSE(canvas.Operation().HasChanges());
    EXPECT_EQ(canvas.Count(), (Counts{2, 1, 0, 0}));
}

TEST(EdgeInsertion, EndsSnapToVerticesWithinTheLengthTolerance) {
    Canvas canvas;
    canvas.Line({0, 0, 0}, {1, 0, 0});
    // The start is 0.9e-9 from the vertex at (1,0,0), so the edge uses that vertex and takes over
    // its exact position.
    const model::EdgeInsertion inserted = canvas.Line({1, 0.9e-9, 0}, {1, 1, 0});
    ASSERT_EQ(inserted.edges.size(), 1U);
    EXPECT_EQ(StartOf(inserted.edges[0]), (Point{1, 0, 0}));
    // Three vertices, because the corner is shared. Without snapping there would be four, and the
    // two edges would only seem to meet.
    EXPECT_EQ(canvas.Count(), (Counts{3, 2, 0, 0}));
    EXPECT_EQ(canvas.ValidationError(), "");
}

TEST(EdgeInsertion, VerticesOnTheSegmentCutIt) {
    // A loose vertex exactly 1e-9 m off the segment and a vertex of an edge
    // that ends on it.
    model::ModelBuilder builder;
    // Exactly on the limit: for touching, the tolerance includes 1e-9 itself.
    builder.AddVertex(builder.GetEntities(), {0.5, 1e-9, 0});
    builder.AddEdge(builder.GetEntities(), builder.AddVertex(builder.GetEntities(), {0.75, 0, 0}),
                    builder.AddVertex(builder.GetEntities(), {0.75, 1, 0}));
    Canvas canvas(std::move(*builder.Finish()));
    const model::EdgeInsertion inserted = canvas.Line({0, 0, 0}, {1, 0, 0});
    ASSERT_EQ(inserted.edges.size(), 3U);
    // The pieces come in order from the drawn start to the drawn end. A vertex that cuts the
    // segment keeps its own position, so the first two pieces bend by 1e-9 instead of the vertex
    // being moved onto the line.
    EXPECT_EQ(EndOf(inserted.edges[0]), (Point{0.5, 1e-9, 0}));
    EXPECT_EQ(EndOf(inserted.edges[1]), (Point{0.75, 0, 0}));
    EXPECT_EQ(EndOf(inserted.edges[2]), (Point{1, 0, 0}));
    // Three vertices and one edge were there before. The draw adds its two ends and three pieces:
    // 5 vertices and 4 edges.
    EXPECT_EQ(canvas.Count(), (Counts{5, 4, 0, 0}));
    EXPECT_EQ(canvas.ValidationError(), "");
}

// ---------------------------------------------------------------------------
// Splitting the edges it meets
// ---------------------------------------------------------------------------

TEST(EdgeInsertion, CrossingSplitsBothAndPiecesKeepAttributes) {
    model::ModelBuilder builder;
    const model::Entities root = builder.GetEntities();
    const model::Material red = builder.AddMaterial("Red", {1, 0, 0, 1});
    const model::Edge old = builder.AddEdge(root, builder.AddVertex(root, {0, -1, 0}),
                                            builder.AddVertex(root, {0, 1, 0}), red, model::EdgeFlags{1, 1, 1});
    const model::Curve curve = builder.AddCurve(root, std::vector<Edge>{old});
    Canvas canvas(std::move(*builder.Finish()));

    const model::EdgeInsertion inserted = canvas.Line({-1, 0, 0}, {1, 0, 0});
    // A split erases the old edge and makes new ones for its pieces. Callers holding a handle to a
    // crossed edge must fetch the pieces again.
    EXPECT_FALSE(old.IsValid());
    ASSERT_EQ(inserted.edges.size(), 2U);
    EXPECT_EQ(StartOf(inserted.edges[0]), (Point{-1, 0, 0}));
    EXPECT_EQ(EndOf(inserted.edges[0]), (Point{0, 0, 0}));
    EXPECT_EQ(EndOf(inserted.edges[1]), (Point{1, 0, 0}));
    // Compares vertices, not positions: the two pieces must meet in one shared vertex.
    EXPECT_EQ(inserted.edges[0].GetEnd(), inserted.edges[1].GetStart());

    // The curve's handle outlives the split. The pieces take the old edge's place in the curve's
    // list, in its direction, from y = -1 to y = 1.
    const std::vector<Edge> pieces = curve.GetEdges();
    ASSERT_EQ(pieces.size(), 2U);
    EXPECT_EQ(StartOf(pieces[0]), (Point{0, -1, 0}));
    EXPECT_EQ(EndOf(pieces[0]), (Point{0, 0, 0}));
    EXPECT_EQ(EndOf(pieces[1]), (Point{0, 1, 0}));
    for (const Edge& piece : pieces) {
        EXPECT_EQ(piece.GetMaterial(), red);
        EXPECT_TRUE(piece.IsSoft());
        EXPECT_TRUE(piece.IsSmooth());
        EXPECT_TRUE(piece.IsHidden());
        ASSERT_TRUE(piece.GetCurve().has_value());
        EXPECT_EQ(*piece.GetCurve(), curve);
    }
    // Four ends and one crossing make 5 vertices; two edges cut in two make 4.
    EXPECT_EQ(canvas.Count(), (Counts{5, 4, 0, 0}));
    EXPECT_EQ(canvas.ValidationError(), "");
}

TEST(EdgeInsertion, TJunctionSplitsOnlyTheEdgeItStartsOn) {
    Canvas canvas;
    const Edge old = canvas.Line({0, 0, 0}, {2, 0, 0}).edges.front();
    // The start lies in the middle of the old edge, so the old edge is cut there while the new one
    // stays whole: 2 + 1 = 3 edges over 4 vertices.
    const model::EdgeInsertion inserted = canvas.Line({1, 0, 0}, {1, 1, 0});
    EXPECT_EQ(inserted.edges.size(), 1U);
    EXPECT_FALSE(old.IsValid());
    EXPECT_EQ(canvas.Count(), (Counts{4, 3, 0, 0}));
    EXPECT_EQ(canvas.ValidationError(), "");
}

TEST(EdgeInsertion, CollinearOverlapReusesTheSharedStretch) {
    Canvas canvas;
    canvas.Line({0, 0, 0}, {2, 0, 0});
    // The old edge is cut at x = 1, where the new one starts, and the new one at x = 2, where the
    // old one ends. The stretch between them is already there and is returned as part of the
    // result. Drawing it twice would give 4 edges instead of 3.
    const model::EdgeInsertion inserted = canvas.Line({1, 0, 0}, {3, 0, 0});
    ASSERT_EQ(inserted.edges.size(), 2U);
    // The shared stretch is the old edge's second piece, in its own direction.
    EXPECT_EQ(StartOf(inserted.edges[0]), (Point{1, 0, 0}));
    EXPECT_EQ(EndOf(inserted.edges[0]), (Point{2, 0, 0}));
    EXPECT_EQ(StartOf(inserted.edges[1]), (Point{2, 0, 0}));
    EXPECT_EQ(EndOf(inserted.edges[1]), (Point{3, 0, 0}));
    EXPECT_EQ(canvas.Count(), (Counts{4, 3, 0, 0}));
    EXPECT_EQ(canvas.ValidationError(), "");
}

TEST(EdgeInsertion, ArcCurveWithASplitEdgeBecomesAPlainCurve) {
    model::ModelBuilder builder;
    const model::Entities root = builder.GetEntities();
    std::vector<model::Vertex> vertices;
    for (const Point p : {Point{1, 0, 0}, Point{0, 1, 0}, Point{-1, 0, 0}, Point{0, -1, 0}}) {
        vertices.push_back(builder.AddVertex(root, p));
    }
    std::vector<Edge> edges;
    for (int i = 0; i < 4; ++i) edges.push_back(builder.AddEdge(root, vertices[i], vertices[(i + 1) % 4]));
    const model::ArcCurve arc = builder.AddArcCurve(root, edges, {{0, 0, 0}, 1, {0, 0, 1}, {1, 0, 0}, 0, 2 * M_PI, true});
    Canvas canvas(std::move(*builder.Finish()));

    // Through the middle of the first edge, (1,0)-(0,1).
    canvas.Line({0, 0, 0}, {1, 1, 0});
    // The corners lie on the unit circle around the origin, but the split adds a vertex at (0.5,
    // 0.5), about 0.707 from it. The arc no longer describes its edges, so it is erased and its
    // handle goes dead.
    EXPECT_FALSE(arc.IsValid());
    // With the arc's handle dead, the curve that replaces it is reached through an edge. This
    // needs the root's first listed edge to be one of the ring, as GetCurve() is dereferenced
    // without a check.
    const std::vector<model::Edge> curve_edges = canvas.Root().GetEdges()[0].GetCurve()->GetEdges();
    ASSERT_EQ(curve_edges.size(), 5U);
    const model::Curve curve = *curve_edges[0].GetCurve();
    EXPECT_EQ(curve.GetKind(), model::EntityKind::Curve);
    EXPECT_EQ(curve_edges[0].GetStart(), vertices[0]);
    EXPECT_EQ(EndOf(curve_edges[0]), (Point{0.5, 0.5, 0}));
    EXPECT_EQ(curve_edges[1].GetEnd(), vertices[1]);
    // The two pieces fill places 0 and 1, so each untouched edge moves back by one: curve_edges[2]
    // is the old edges[1]. Those three keep their identity and just change curves.
    for (std::size_t i = 2; i < 5; ++i) EXPECT_EQ(curve_edges[i], edges[i - 1]);
    for (const Edge& edge : curve_edges) EXPECT_EQ(*edge.GetCurve(), curve);
    EXPECT_TRUE(canvas.Root().Contains(curve));
    EXPECT_EQ(canvas.ValidationError(), "");
}

TEST(EdgeInsertion, SplitPointsCloserThanTheToleranceAreOne) {
    // The new edge runs (0,0,0)-(1,0,0). One existing edge crosses it at
    // x = 0.5, a slanted one at x = 0.5 + gap (the two meet 10 gap below it).
    struct Case {
        const char* name;
        double gap;
        std::size_t pieces;
    };
    const Case cases[] = {
        {"0.5e-9 m apart: one split point", 0.5e-9, 2},
        {"2e-9 m apart: two split points", 2e-9, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Canvas canvas;
        canvas.Line({0.5, -1, 0}, {0.5, 1, 0});
        canvas.Line({0.5 + c.gap - 0.1, -1, 0}, {0.5 + c.gap + 0.1, 1, 0});
        // With a gap of 0.5e-9 both crossings fall within 1e-9 of each other and count as one cut,
        // giving 2 pieces. With 2e-9 they stay apart and give 3, the middle one 2e-9 long. The
        // vertex where the two older edges meet lies 10 gaps below, at least 5e-9 away, so it does
        // not cut the new edge.
        EXPECT_EQ(canvas.Line({0, 0, 0}, {1, 0, 0}).edges.size(), c.pieces);
        for (const Edge& edge : canvas.Root().GetEdges()) EXPECT_NE(edge.GetStart(), edge.GetEnd());
        EXPECT_EQ(canvas.ValidationError(), "");
    }
}

// Split tolerances are lengths: near the end of a long edge a crossing 1e-7 m
// from its end (1e-10 of its length) still splits it, one 0.5e-9 m away does not.
TEST(EdgeInsertion, CrossingsNearAnEdgeEndSplitByDistanceNotByParameter) {
    struct Case {
        const char* name;
        double gap;
        bool splits;
        Counts counts;
    };
    // In the first row both edges are cut at the crossing: 4 ends + 1 vertex, and 2 + 2 pieces. In
    // the second the old edge stays whole and its end vertex cuts the new edge in two: 4 vertices
    // and 1 + 2 = 3 edges.
    const Case cases[] = {
        {"1e-7 m from the end", 1e-7, true, {5, 4, 0, 0}},
        // The crossing edge passes through the old edge's end vertex instead.
        {"0.5e-9 m from the end", 0.5e-9, false, {4, 3, 0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Canvas canvas;
        const Edge old = canvas.Line({0, 0, 0}, {1000, 0, 0}).edges.front();
        canvas.Line({1000 - c.gap, -1, 0}, {1000 - c.gap, 1, 0});
        EXPECT_EQ(old.IsValid(), !c.splits);
        EXPECT_EQ(canvas.Count(), c.counts);
        for (const Edge& edge : canvas.Root().GetEdges()) EXPECT_NE(edge.GetStart(), edge.GetEnd());
        EXPECT_EQ(canvas.ValidationError(), "");
    }
}

// A new edge starting 5e-10 m beside the old edge (0,0,0)-(2,0,0) at x = 1 and
// rising from it by 1e-5 per metre: within the tolerance, its start lies on the
// old edge. The lines' crossing is ill-conditioned: 5e-5 m away, either beyond
// the new edge's start (no split at all: the start hung beside the edge) or on
// the new edge (a second vertex a sliver away from the start).
TEST(EdgeInsertion, AnEndBesideANearlyParallelEdgeSplitsItThere) {
    struct Case {
        const char* name;
        Point end;
    };
    // Both edges have a slope of 1e-5, so a height of 5e-10 puts the lines' crossing 5e-10 / 1e-5
    // = 5e-5 m from the start, at x = 1 - 5e-5. The first edge runs away from that point and the
    // second passes through it.
    const Case cases[] = {
        {"rising away from the lines' crossing", {3, 5e-10 + 2e-5, 0}},
        {"running through the lines' crossing", {-1, 5e-10 - 2e-5, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Canvas canvas;
        canvas.Line({0, 0, 0}, {2, 0, 0});
        const model::EdgeInsertion inserted = canvas.Line({1, 5e-10, 0}, c.end);
        ASSERT_EQ(inserted.edges.size(), 1U);
        // The two halves of the old edge and the new edge meet in the start vertex. Two edges or
        // fewer would mean that the old edge was not cut there.
        EXPECT_EQ(inserted.edges.front().GetStart().GetEdges().size(), 3U);
        EXPECT_EQ(canvas.Count(), (Counts{4, 3, 0, 0}));
        EXPECT_EQ(canvas.ValidationError(), "");
    }
}

}  // namespace

// A face that already crosses loose edges without sharing vertices with them
// (as geometry moved in before merging existed could leave it) would become a
// hole crossing the outline of the region the insertion closes: the insertion
// is refused instead, and the model stays as it was.
TEST(EdgeInsertionRefusal, AFaceWhoseHolesTheStrictCheckRefusesIsNeverMade) {
    // The first four points are the corners of a 4 by 4 square, of which three sides are drawn.
    // The triangle of the last three pokes out through the side x = 4, crossing it at y = 1 and y
    // = 1.8, with no vertex at either crossing.
    shared_mesh::SharedEdgeMesh mesh({{0, 0, 0}, {4, 0, 0}, {4, 4, 0}, {0, 4, 0}, {1, 1, 0}, {6, 1, 0}, {1, 3, 0}});
    mesh.Edge(0, 1);
    mesh.Edge(1, 2);
    mesh.Edge(2, 3);
    mesh.Face({{4, 5, 6}});
    canvas::Canvas canvas(mesh.Finish());
    // Such a crossing between a face and loose edges passes validation, so the refusal below comes
    // from the insertion and not from a model that was already invalid.
    ASSERT_EQ(canvas.ValidationError(), "");
    const canvas::Counts before = canvas.Count();

    // The fourth side closes the square, and only then is there a region for which the triangle
    // would be a hole.
    const auto inserted = canvas.Draw({0, 4, 0}, {0, 0, 0});
    ASSERT_FALSE(inserted.has_value());
    EXPECT_EQ(inserted.error().code, model::ModelError::kGeometry);
    EXPECT_NE(inserted.error().message.find("has a hole crossing, coinciding with, or outside its outer boundary"),
              std::string::npos)
        << inserted.error().message;
    // The edge itself could have been drawn; it is the face it closes that fails. The whole
    // insertion is undone, so no lone edge stays behind.
    EXPECT_EQ(canvas.Count(), before);
    EXPECT_EQ(canvas.ValidationError(), "");
}
