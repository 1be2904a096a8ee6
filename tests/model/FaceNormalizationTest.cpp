// Face normalisation while building: overlapping and nested holes become one
// hole per region of their union, made of the face's own hole edges (split at
// crossings); refusals leave the build as it was. Every repaired build must
// then finish (strict validation) with exact counts.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "StateAccess.h"
#include "fixtures/ModelFixtures.h"
#include "model/ModelBuilder.h"
#include "model/src/ModelState.h"
#include "model/src/OperationHistory.h"

namespace {

using model::detail::EntityList;
using Point = cgmath::Point3<double>;
using Ring = std::vector<Point>;

// The four corners in order from (x0, y0), counter-clockwise seen from +Z when x0 < x1 and y0 <
// y1. Outlines and holes alike are given this way.
Ring Square(double x0, double y0, double x1, double y1) { return {{x0, y0, 0}, {x1, y0, 0}, {x1, y1, 0}, {x0, y1, 0}}; }

// Area 100, from which the expected face areas below are worked out.
const Ring kOuter = Square(0, 0, 10, 10);

// Edges and edge uses are counted apart because an edge can stay in the model after the loop that
// used it has gone.
struct Counts {
    std::size_t vertices, edges, edge_uses, loops, faces;
    friend bool operator==(const Counts&, const Counts&) = default;
};

// GoogleTest prints values through this operator, so a failed comparison shows named numbers
// instead of raw bytes.
std::ostream& operator<<(std::ostream& out, const Counts& c) {
    return out << "{v " << c.vertices << ", e " << c.edges << ", eu " << c.edge_uses << ", l " << c.loops << ", f "
               << c.faces << "}";
}

// Live entries of the root's lists.
Counts RootCounts(const model::ModelBuilder& builder) {
    // The context's lists can still hold ids of deleted entities, so each id is looked up in the
    // entity table and counted only while its deleted mark is 0.
    const model::detail::ModelState& state = model_test::BuilderState(builder);
    auto live = [&](EntityList list) {
        std::size_t n = 0;
        for (std::uint64_t id : state.contexts[0].List(list)) n += state.entities[id]->deleted == 0 ? 1 : 0;
        return n;
    };
    return {live(EntityList::Vertices), live(EntityList::Edges), live(EntityList::EdgeUses), live(EntityList::Loops),
            live(EntityList::Faces)};
}

// True when there is one bounds cache per context and each has both its total and its own bounds
// marked stale. The tests ask this after an unchanged build and after a refusal, so neither may
// leave bounds marked as current.
bool AllBoundsStale(const model::ModelBuilder& builder) {
    const model::detail::ModelState& state = model_test::BuilderState(builder);
    if (state.context_bounds.size() != state.contexts.size()) return false;
    for (const auto& cache : state.context_bounds) {
        if (cache.total_stale == 0 || cache.own_stale == 0) return false;
    }
    return true;
}

TEST(FaceNormalization, FacesWithoutOverlapsAreLeftAlone) {
    // One face without holes, and one whose two holes lie apart (1..3 and 5..7).
    const std::vector<std::vector<Ring>> faces = {{kOuter}, {kOuter, Square(1, 1, 3, 3), Square(5, 5, 7, 7)}};
    for (const auto& rings : faces) {
        model::ModelBuilder builder;
        fixtures::AddPolygonFace(builder, builder.GetEntities(), rings);
        const Counts before = RootCounts(builder);
        // The entity table also holds deleted entries, so its size would reveal an entity that was
        // created and deleted again, which RootCounts skips.
        const std::size_t slots = model_test::BuilderState(builder).entities.size();
        EXPECT_EQ(builder.NormalizeHoles(), 0u);
        EXPECT_EQ(RootCounts(builder), before);
        EXPECT_EQ(model_test::BuilderState(builder).entities.size(), slots);
        EXPECT_TRUE(AllBoundsStale(builder));
        const model::Model model = builder.Finish().value();
        EXPECT_EQ(model.GetRevision(), 0u);
    }
}

TEST(FaceNormalization, AHoleNestedInAHoleKeepsTheOuterHolesEdges) {
    model::ModelBuilder builder;
    const fixtures::PolygonFace face =
        fixtures::AddPolygonFace(builder, builder.GetEntities(), {kOuter, Square(2, 2, 8, 8), Square(4, 4, 6, 6)});
    EXPECT_EQ(builder.NormalizeHoles(), 1u);
    // The inner square loses its loop and four edge uses (12 - 4 = 8), but its four edges and
    // vertices stay as loose geometry.
    EXPECT_EQ(RootCounts(builder), (Counts{12, 12, 8, 2, 1}));

    const model::Model model = builder.Finish().value();
    const std::vector<model::Loop> holes = face.face.GetInnerLoops();
    ASSERT_EQ(holes.size(), 1u);
    std::vector<model::Edge> hole_edges;
    for (const model::EdgeUse& use : holes[0].GetEdgeUses()) hole_edges.push_back(use.GetEdge());
    // The loop may start at any of its edges and run either way, so the edges are put in id order,
    // the order face.edges[1] must have for this comparison.
    std::sort(hole_edges.begin(), hole_edges.end(), [](auto& a, auto& b) { return a.GetId() < b.GetId(); });
    EXPECT_EQ(hole_edges, face.edges[1]);
    for (const model::Edge& inner : face.edges[2]) {
        EXPECT_TRUE(inner.IsValid());
        EXPECT_TRUE(inner.GetFaces().empty());
    }
    // 100 - 36: the nested 2 x 2 hole must not be subtracted a second time, which would give 60.
    EXPECT_DOUBLE_EQ(face.face.GetArea(cgmath::Affine3<double>::Identity()), 64.0);
    EXPECT_FALSE(model.CanUndo());
    EXPECT_EQ(model.GetRevision(), 0u);
}

TEST(FaceNormalization, OverlappingHolesAreSplitAtSharedVerticesAndFollowTheUnion) {
    // Squares (2,2)-(6,6) and (4,4)-(8,8): their edges cross at (6,4) and (4,6).
    model::ModelBuilder builder;
    const fixtures::PolygonFace face =
        fixtures::AddPolygonFace(builder, builder.GetEntities(), {kOuter, Square(2, 2, 6, 6), Square(4, 4, 8, 8)});
    // Each crossing cuts two edges, so 12 edges become 16. The union's outline takes 8 of them,
    // which with the outer 4 gives 12 uses; the four pieces inside the overlap, such as
    // (4,4)-(6,4), stay as loose edges.
    EXPECT_EQ(builder.NormalizeHoles(), 1u);
    // Two new vertices (one per crossing, shared by both split edges), four new edge pieces.
    EXPECT_EQ(RootCounts(builder), (Counts{14, 16, 12, 2, 1}));

    const model::Model model = builder.Finish().value();
    const std::vector<model::Loop> holes = face.face.GetInnerLoops();
    ASSERT_EQ(holes.size(), 1u);
    const auto rings = model::FaceLoopPoints(face.face, cgmath::Affine3<double>::Identity());
    ASSERT_EQ(rings.size(), 2u);
    std::vector<Point> outline = rings[1];
    // Sorting by x, then y, makes the check independent of where the outline starts and which way
    // it runs.
    std::sort(outline.begin(), outline.end(), [](const Point& a, const Point& b) {
        return std::tie(a.x, a.y) < std::tie(b.x, b.y);
    });
    EXPECT_EQ(outline, (std::vector<Point>{{2, 2, 0}, {2, 6, 0}, {4, 6, 0}, {4, 8, 0}, {6, 2, 0}, {6, 4, 0}, {8, 4, 0},
                                            {8, 8, 0}}));
    // The union covers 16 + 16 - 4 = 28, the 2 x 2 overlap counted once.
    EXPECT_DOUBLE_EQ(face.face.GetArea(cgmath::Affine3<double>::Identity()), 100.0 - 28.0);
}

TEST(FaceNormalization, AHoleEdgeSharedWithANeighbourIsNotSplit) {
    // As above, plus a triangle face inside the first hole that uses that
    // hole's right edge, which the second hole crosses at (6, 4).
    model::ModelBuilder builder;
    const model::Entities root = builder.GetEntities();
    const fixtures::PolygonFace face =
        fixtures::AddPolygonFace(builder, root, {kOuter, Square(2, 2, 6, 6), Square(4, 4, 8, 8)});
    const model::Edge shared = face.edges[1][1];  // (6,2) -> (6,6)
    const model::Vertex apex = builder.AddVertex(root, {5, 4, 0});
    // The three edges run head to tail, (6,2) to (6,6) to (5,4) and back, so all the uses pass the
    // same flag.
    const model::EdgeUse uses[] = {builder.AddEdgeUse(root, shared, false),
                                   builder.AddEdgeUse(root, builder.AddEdge(root, face.vertices[1][2], apex), false),
                                   builder.AddEdgeUse(root, builder.AddEdge(root, apex, face.vertices[1][1]), false)};
    const model::Loop loop = builder.AddLoop(root, uses);
    builder.AddFace(root, std::span(&loop, 1));
    const Counts before = RootCounts(builder);
    const std::size_t slots = model_test::BuilderState(builder).entities.size();

    const auto result = builder.NormalizeHoles();
    ASSERT_FALSE(result.has_value());
    // The error names the face being normalised first, then the edge that would have to be cut.
    EXPECT_EQ(result.error(), (model::ModelError{1, "hole normalization cannot split shared or curved source edges",
                                                 {face.face.GetId(), shared.GetId()}, {model::EntityId{0}}}));
    EXPECT_EQ(RootCounts(builder), before);
    // The crossing vertices and edge pieces must not remain even as deleted entries.
    EXPECT_EQ(model_test::BuilderState(builder).entities.size(), slots);
    EXPECT_EQ(face.face.GetLoops(), face.loops);
    // The shared edge still ends at (6,6); a split would have shortened one piece to (6,4).
    EXPECT_EQ(shared.GetEnd(), face.vertices[1][2]);
    // A refusal must not leave an operation open on the builder, or later work would run into it.
    EXPECT_FALSE(model_test::BuilderState(builder).history->open_operation.has_value());
    EXPECT_TRUE(AllBoundsStale(builder));
}

TEST(FaceNormalization, HolesWhoseUnionEnclosesAnIslandAreRefused) {
    // Four overlapping bars framing (3,3)-(7,7): the union is a ring.
    model::ModelBuilder builder;
    // The bars cover 2..8 except the middle 3..7, so the union has an inner boundary too. The
    // square left in the middle would be cut off from the rest of the face, which hole loops of
    // one face cannot express.
    const fixtures::PolygonFace face = fixtures::AddPolygonFace(
        builder, builder.GetEntities(),
        {kOuter, Square(2, 2, 8, 3), Square(2, 7, 8, 8), Square(2, 2, 3, 8), Square(7, 2, 8, 8)});
    const Counts before = RootCounts(builder);
    const auto result = builder.NormalizeHoles();
    ASSERT_FALSE(result.has_value());
    EXPECT_EQ(result.error(),
              (model::ModelError{1, "hole normalization would create unsupported islands", {face.face.GetId()}}));
    EXPECT_EQ(RootCounts(builder), before);
    // The refused holes are still in the build, so strict validation in Finish rejects the face by
    // its id.
    EXPECT_EQ(builder.Finish().error().message,
              "face " + std::to_string(face.face.GetId().value) + " has overlapping or nested holes");
}

}  // namespace
