// Adding a whole context's plain records at once: the same slots, ids, links
// and lists as adding each entity through its own call (also where the long
// runs are made side by side), and contents whose indices or counts do not
// fit recorded as one misuse that adds nothing.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "ModelDifference.h"
#include "model/Model.h"
#include "model/ModelBuilder.h"
#include "model/src/ModelState.h"

namespace {

using model::ContextContents;

// Adds `contents` through the per-entity calls, in the order AddContents promises.
void AddOneByOne(model::ModelBuilder& builder, const model::Entities& context, const ContextContents& contents,
                 const std::vector<model::Material>& materials) {
    // A negative index means no material; any other indexes the materials in the order they were
    // added. There is no range check, so this helper is only for contents whose indices fit.
    const auto material_at = [&](std::int32_t index) -> std::optional<model::Material> {
        if (index < 0) return std::nullopt;
        return materials[static_cast<std::size_t>(index)];
    };
    // Handles are collected in list order, so position i here is the entity that index i of the
    // contents means. The sections must also keep their order, since ids follow the order of the
    // calls and the comparison includes them.
    std::vector<model::Vertex> vertices;
    for (const auto& position : contents.vertices) vertices.push_back(builder.AddVertex(context, position));
    std::vector<model::Edge> edges;
    for (const ContextContents::Edge& edge : contents.edges) {
        edges.push_back(
            builder.AddEdge(context, vertices[edge.start], vertices[edge.end], material_at(edge.material), edge.flags));
    }
    // The curves share one flat edge list, and this cursor runs on from curve to curve. With
    // counts 4 and 2, the first curve takes entries 0 to 3 and the second takes 4 and 5.
    std::size_t next = 0;
    for (const ContextContents::Curve& curve : contents.curves) {
        std::vector<model::Edge> members;
        for (std::uint32_t i = 0; i < curve.edge_count; ++i) members.push_back(edges[contents.curve_edges[next++]]);
        if (curve.arc) {
            builder.AddArcCurve(context, members, *curve.arc);
        } else {
            builder.AddCurve(context, members);
        }
    }
    std::vector<model::Loop> loops;
    next = 0;
    for (std::uint32_t size : contents.loop_sizes) {
        std::vector<model::EdgeUse> uses;
        for (std::uint32_t i = 0; i < size; ++i, ++next) {
            // The uses of a loop are added just before the loop itself, so their slots alternate:
            // four uses, a loop, four uses, a loop.
            uses.push_back(builder.AddEdgeUse(context, edges[contents.edge_uses[next].edge],
                                              contents.edge_uses[next].reversed));
        }
        loops.push_back(builder.AddLoop(context, uses));
    }
    next = 0;
    for (const ContextContents::Face& face : contents.faces) {
        std::vector<model::Loop> face_loops;
        // A face takes the next loop_count entries of face_loops. For the tile, the first face
        // takes loops 1 and 0, and the second takes loop 2.
        for (std::uint32_t i = 0; i < face.loop_count; ++i) face_loops.push_back(loops[contents.face_loops[next++]]);
        builder.AddFace(context, face_loops, material_at(face.front_material), material_at(face.back_material),
                        face.hidden);
    }
}

// A square with a square hole, its outer edges one curve, and a quarter arc
// of edges of its own; materials and flags on some edges and faces; loops
// listed by the faces out of their order.
ContextContents HoledSquareWithCurves() {
    ContextContents contents;
    const double s = std::sqrt(0.5);
    // Vertices 0 to 3 are the outer square, 4 to 7 the hole and 8 to 10 the arc. The last three
    // lie at distance 1 from (10, 0, 0), at 0, 45 and 90 degrees.
    contents.vertices = {{0, 0, 0}, {4, 0, 0}, {4, 4, 0}, {0, 4, 0},  {1, 1, 0},
                         {2, 1, 0}, {2, 2, 0}, {1, 2, 0}, {11, 0, 0}, {10 + s, s, 0}, {10, 1, 0}};
    // The modulo closes the ring: edge 3 runs from vertex 3 back to vertex 0. Only edge 2 has a
    // material, while edges 1 and 3 carry different flags, so a mix-up between neighbours would
    // show.
    for (std::uint32_t i = 0; i < 4; ++i) {
        contents.edges.push_back({i, (i + 1) % 4, i == 2 ? 1 : -1, model::EdgeFlags{i == 1, i == 1, i == 3}});
    }
    for (std::uint32_t i = 0; i < 4; ++i) contents.edges.push_back({4 + i, 4 + (i + 1) % 4, -1, {}});
    contents.edges.push_back({8, 9, 0, {}});
    contents.edges.push_back({9, 10, -1, {}});
    contents.curves = {{4, std::nullopt}, {2, ContextContents::ArcGeometry{{10, 0, 0}, 1, {0, 0, 1}, {1, 0, 0}, 0,
                                                                           std::acos(-1.0) / 2, false}}};
    contents.curve_edges = {0, 1, 2, 3, 8, 9};
    // Loop 0: the hole, reversed; loop 1: the outer square; loop 2: the hole's own face.
    contents.loop_sizes = {4, 4, 4};
    // Walking the edges backwards needs both the falling index and the reversed flag. Edge 7 runs
    // from vertex 7 to 4, so reversed it goes 4 to 7, and edge 6 then goes on from 7 to 6.
    for (std::uint32_t i = 0; i < 4; ++i) contents.edge_uses.push_back({7 - i, true});
    for (std::uint32_t i = 0; i < 4; ++i) contents.edge_uses.push_back({i, false});
    for (std::uint32_t i = 0; i < 4; ++i) contents.edge_uses.push_back({4 + i, false});
    contents.faces = {{2, 0, 1, false}, {1, -1, -1, true}};
    // The first face lists the outer square before the hole, although the hole's loop was made
    // first.
    contents.face_loops = {1, 0, 2};
    return contents;
}

// `copies` of `tile` side by side, 20 m apart along x, each naming its own entities.
ContextContents Tiled(const ContextContents& tile, std::uint32_t copies) {
    ContextContents contents;
    for (std::uint32_t copy = 0; copy < copies; ++copy) {
        // The three offsets are read before this copy appends anything. The tile has 11 vertices,
        // 10 edges and 3 loops, so in copy 1 edge 0 joins vertices 11 and 12.
        const auto vertices = static_cast<std::uint32_t>(contents.vertices.size());
        const auto edges = static_cast<std::uint32_t>(contents.edges.size());
        const auto loops = static_cast<std::uint32_t>(contents.loop_sizes.size());
        for (const auto& p : tile.vertices) contents.vertices.push_back({p.x + 20.0 * copy, p.y, p.z});
        for (ContextContents::Edge edge : tile.edges) {
            edge.start += vertices;
            edge.end += vertices;
            contents.edges.push_back(edge);
        }
        for (ContextContents::Curve curve : tile.curves) {
            // Only the centre moves with the copy; the arc's directions, radius and angles are the
            // same wherever it lies.
            if (curve.arc) curve.arc->center.x += 20.0 * copy;
            contents.curves.push_back(curve);
        }
        for (std::uint32_t edge : tile.curve_edges) contents.curve_edges.push_back(edge + edges);
        // Sizes are counts, not indices, so they are copied without an offset. The same holds for
        // the faces below, whose material indices point to materials shared by all copies.
        contents.loop_sizes.insert(contents.loop_sizes.end(), tile.loop_sizes.begin(), tile.loop_sizes.end());
        for (ContextContents::EdgeUse use : tile.edge_uses) {
            use.edge += edges;
            contents.edge_uses.push_back(use);
        }
        contents.faces.insert(contents.faces.end(), tile.faces.begin(), tile.faces.end());
        for (std::uint32_t loop : tile.face_loops) contents.face_loops.push_back(loop + loops);
    }
    return contents;
}

TEST(ModelBuilderContents, MakeTheSameModelAsAddingEachEntity) {
    // One tile; and enough tiles that every long run (vertices, edges, loops, faces) is made side by side.
    for (const std::uint32_t copies : {1u, 8192u}) {
        SCOPED_TRACE(copies);
        // With 8192 copies this gives 90112 vertices, 81920 edges, 24576 loops and 16384 faces per
        // context.
        const ContextContents contents = Tiled(HoledSquareWithCurves(), copies);
        const auto build = [&](bool at_once) {
            model::ModelBuilder builder;
            const std::vector<model::Material> materials = {builder.AddMaterial("Red", {1, 0, 0, 1}),
                                                            builder.AddMaterial("Blue", {0, 0, 1, 1})};
            const model::ComponentDefinition part = builder.AddComponentDefinition("Part");
            // Filling a second context makes the second call start where slots are already taken,
            // so ids counted from zero instead of from the current end would show up.
            for (const model::Entities& context : {builder.GetEntities(), part.GetEntities()}) {
                if (at_once) {
                    builder.AddContents(context, contents);
                } else {
                    AddOneByOne(builder, context, contents, materials);
                }
            }
            builder.AddComponentInstance(builder.GetEntities(), "", part,
                                         cgmath::Affine3<double>::Translation({9, 9, 0}));
            return builder.Finish();
        };
        const auto at_once = build(true);
        const auto one_by_one = build(false);
        ASSERT_TRUE(one_by_one.has_value()) << one_by_one.error().message;
        ASSERT_TRUE(at_once.has_value()) << at_once.error().message;
        EXPECT_EQ(model_test::Difference(*at_once, *one_by_one), "");
        // Two models that were both empty would also be equal, so the counts are checked against
        // the tile: 2 faces and 10 edges per copy.
        EXPECT_EQ(at_once->GetEntities().GetFaces().size(), 2u * copies);
        EXPECT_EQ(at_once->GetEntities().GetEdges().size(), 10u * copies);
        for (std::uint64_t context : {0, 1}) {
            EXPECT_EQ(at_once->GetState()->FollowValue(context), one_by_one->GetState()->FollowValue(context));
        }
    }
}

TEST(ModelBuilderContents, ContentsThatDoNotHoldTheirReferencesAddNothing) {
    struct Case {
        std::string name;
        void (*spoil)(ContextContents&);
    };
    // The tile has 11 vertices, 10 edges and 3 loops, and there are 2 materials, so indices 11,
    // 10, 3 and 2 are the first that do not fit. Counts are spoiled both ways: curve counts of 4
    // and 3 need 7 entries where 6 exist, while 4 and 1 leave one unused.
    const Case cases[] = {
        {"edge end past the vertices", [](ContextContents& c) { c.edges[4].end = 11; }},
        {"edge material past the materials", [](ContextContents& c) { c.edges[0].material = 2; }},
        {"edge material below none", [](ContextContents& c) { c.edges[0].material = -2; }},
        {"curve edge past the edges", [](ContextContents& c) { c.curve_edges[5] = 10; }},
        {"curve counts past their list", [](ContextContents& c) { c.curves[1].edge_count = 3; }},
        {"curve counts short of their list", [](ContextContents& c) { c.curves[1].edge_count = 1; }},
        {"edge use past the edges", [](ContextContents& c) { c.edge_uses[11].edge = 10; }},
        {"loop sizes past their list", [](ContextContents& c) { c.loop_sizes[2] = 5; }},
        {"loop sizes short of their list", [](ContextContents& c) { c.loop_sizes.pop_back(); }},
        {"face loop past the loops", [](ContextContents& c) { c.face_loops[2] = 3; }},
        {"face counts past their list", [](ContextContents& c) { c.faces[1].loop_count = 2; }},
        {"face material past the materials", [](ContextContents& c) { c.faces[1].back_material = 7; }},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        model::ModelBuilder builder;
        // Both materials are needed, because the unspoiled contents use indices 0 and 1. Without
        // them every case would fail for the same reason.
        builder.AddMaterial("Red", {1, 0, 0, 1});
        builder.AddMaterial("Blue", {0, 0, 1, 1});
        ContextContents contents = HoledSquareWithCurves();
        test.spoil(contents);
        builder.AddContents(builder.GetEntities(), contents);

        const auto& error = builder.GetPendingError();
        ASSERT_TRUE(error.has_value());
        EXPECT_EQ(error->code, model::ModelError::kInvalidArgument);
        EXPECT_EQ(error->message, "context contents name an entity they do not hold");
        const auto state = builder.GetEntities().GetModelState().lock();
        // The two slots are the materials added above. Nothing from the contents may remain, not
        // even the entries that come before the broken one.
        EXPECT_EQ(state->entities.size(), 2u);
        for (const auto& list : state->contexts[0].lists) EXPECT_TRUE(list.empty());
    }
}

}  // namespace
