// The direct meshing path (entity table read straight, triangles and convex
// quads past the general triangulator, large contexts cut into runs meshed on
// several threads) must give exactly the meshes of the reference path (every
// face through its handles and the general triangulator): same vertices, same
// indices, same ranges, edges, bounds and counts.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <optional>
#include <span>
#include <vector>

#include <gtest/gtest.h>

#include "SceneTestModels.h"
#include "scene/src/ContextMesh.h"

namespace {

using scene_test::Point;

// How one test face is drawn and stored.
struct FaceOptions {
    std::optional<model::Material> front;
    std::optional<model::Material> back;
    bool hidden = false;
    model::EdgeFlags edge_flags{};
    std::optional<model::Material> edge_material;
    bool edges_backwards = false;  // edges run against the loop, used reversed
};

void AddFace(model::ModelBuilder& builder, const model::Entities& context, const std::vector<std::vector<Point>>& rings,
             const FaceOptions& options) {
    std::vector<model::Loop> loops;
    for (const std::vector<Point>& ring : rings) {
        std::vector<model::Vertex> vertices;
        for (const Point& p : ring) vertices.push_back(builder.AddVertex(context, p));
        std::vector<model::EdgeUse> uses;
        for (std::size_t i = 0; i < vertices.size(); ++i) {
            const model::Vertex& a = vertices[i];
            const model::Vertex& b = vertices[(i + 1) % vertices.size()];
            const model::Edge edge = options.edges_backwards
                                         ? builder.AddEdge(context, b, a, options.edge_material, options.edge_flags)
                                         : builder.AddEdge(context, a, b, options.edge_material, options.edge_flags);
            uses.push_back(builder.AddEdgeUse(context, edge, options.edges_backwards));
        }
        loops.push_back(builder.AddLoop(context, uses));
    }
    builder.AddFace(context, loops, options.front, options.back, options.hidden);
}

std::vector<Point> Reversed(std::vector<Point> ring) {
    std::reverse(ring.begin(), ring.end());
    return ring;
}

// The shapes of the test faces in a unit cell at `o`: the common cases the
// shortcut takes and the ones it must leave to the general triangulator.
std::vector<std::vector<Point>> Shape(int kind, const Point& o) {
    const auto at = [&](double x, double y, double z = 0) { return Point{o.x + x, o.y + y, o.z + z}; };
    switch (kind) {
        case 0: return {{at(0, 0), at(0.8, 0), at(0.8, 0.8), at(0, 0.8)}};                         // square
        case 1: return {Reversed({at(0, 0), at(0.8, 0), at(0.8, 0.8), at(0, 0.8)})};               // facing down
        case 2: return {{at(0, 0), at(0.8, 0.1), at(0.3, 0.7)}};                                   // triangle
        case 3: return {Reversed({at(0, 0), at(0.8, 0.1), at(0.3, 0.7)})};                         // facing down
        case 4: return {{at(0, 0), at(0.8, 0.4), at(0, 0.8), at(0.3, 0.4)}};                       // dart
        case 5: return {{at(0, 0), at(0.4, 0), at(0.8, 0), at(0.4, 0.6)}};                         // straight corner
        case 6: return {{at(0, 0), at(0.6, 0), at(0.8, 0.5), at(0.3, 0.8), at(-0.1, 0.4)}};        // pentagon
        case 7: return {{at(0, 0), at(0.8, 0), at(0.8, 0.8), at(0, 0.8)},                          // with a hole
                        {at(0.2, 0.2), at(0.2, 0.6), at(0.6, 0.6), at(0.6, 0.2)}};
        case 8: return {{at(0, 0, 0), at(0.8, 0, 0), at(0.8, 0, 0.8), at(0, 0, 0.8)}};             // upright, along x
        case 9: return {{at(0, 0, 0), at(0, 0.8, 0), at(0, 0.8, 0.8), at(0, 0, 0.8)}};             // upright, along y
        case 10: return {{at(0, 0, 0), at(0.7, 0.1, 0.3), at(0.6, 0.8, 0.5), at(-0.1, 0.6, 0.2)}};  // tilted
        default: return {{at(0, 0), at(0.5, 0), at(0.5, 1e-13), at(0, 1e-13)}};                   // sliver
    }
}
constexpr int kShapeKinds = 12;

// A root context of `faces` faces of every shape with every paint, side,
// visibility and edge setting, and a few faces that cannot be triangulated.
model::Model MakeMixedModel(int faces) {
    model::ModelBuilder builder;
    const model::Entities root = builder.GetEntities();
    const std::array<std::optional<model::Material>, 3> fronts{
        std::nullopt, builder.AddMaterial("brick", {0.7f, 0.3f, 0.2f, 1.0f}),
        builder.AddMaterial("glass", {0.5f, 0.7f, 0.9f, 0.4f})};
    const model::Material back = builder.AddMaterial("back", {0.1f, 0.9f, 0.1f, 1.0f});
    const model::Material line = builder.AddMaterial("line", {0.9f, 0.1f, 0.9f, 1.0f});
    for (int i = 0; i < faces; ++i) {
        FaceOptions options;
        options.front = fronts[static_cast<std::size_t>((i / kShapeKinds) % 3)];
        if (i % 5 == 0) options.back = back;
        options.hidden = i % 7 == 3;
        if (i % 11 == 1) options.edge_flags.soft = 1;
        if (i % 13 == 2) options.edge_flags.hidden = 1;
        if (i % 4 == 1) options.edge_material = line;
        options.edges_backwards = i % 3 == 2;
        const Point cell{static_cast<double>(i % 100), static_cast<double>(i / 100), 0.01 * (i % 9)};
        AddFace(builder, root, Shape(i % kShapeKinds, cell), options);
    }
    for (int i = 0; i < 3; ++i) scene_test::AddCrossedFace(builder, root);
    return scene_test::Finish(builder);
}

drawing::MeshResource MeshOf(const model::Model& model, scene::detail::MeshingPath path,
                             scene::detail::MeshBuildState& state) {
    const std::array<model::Entities, 1> contexts{model.GetEntities()};
    auto meshes = scene::detail::BuildContextMeshes(state, contexts, path);
    if (!meshes) throw std::runtime_error(meshes.error().message);
    return *meshes->front();
}

bool SameVertex(const drawing::MeshVertex& a, const drawing::MeshVertex& b) {
    return a.position == b.position && a.normal == b.normal && a.front_color == b.front_color &&
           a.front_has_material == b.front_has_material && a.back_color == b.back_color &&
           a.back_has_material == b.back_has_material;
}

void ExpectSameVertices(const char* what, const std::vector<drawing::MeshVertex>& direct,
                        const std::vector<drawing::MeshVertex>& reference) {
    SCOPED_TRACE(what);
    ASSERT_EQ(direct.size(), reference.size());
    for (std::size_t i = 0; i < direct.size(); ++i) {
        ASSERT_TRUE(SameVertex(direct[i], reference[i])) << "vertex " << i;
    }
}

TEST(MeshingPaths, DirectPathGivesTheReferenceMeshOfAMixedContext) {
    const model::Model model = MakeMixedModel(10000);
    scene::detail::MeshBuildState direct_state;
    scene::detail::MeshBuildState reference_state;
    const drawing::MeshResource direct = MeshOf(model, scene::detail::MeshingPath::Direct, direct_state);
    const drawing::MeshResource reference = MeshOf(model, scene::detail::MeshingPath::Reference, reference_state);

    // The model holds all six face groups, both edge lists and faces that are skipped.
    EXPECT_EQ(reference.ranges.size(), 6U);
    EXPECT_FALSE(reference.hidden_edge_vertices.empty());
    EXPECT_GE(reference.skipped_face_count, 3U);

    ExpectSameVertices("surface", direct.surface_vertices, reference.surface_vertices);
    EXPECT_EQ(direct.surface_indices, reference.surface_indices);
    ASSERT_EQ(direct.ranges.size(), reference.ranges.size());
    for (std::size_t r = 0; r < direct.ranges.size(); ++r) {
        SCOPED_TRACE(r);
        EXPECT_EQ(direct.ranges[r].first_index, reference.ranges[r].first_index);
        EXPECT_EQ(direct.ranges[r].index_count, reference.ranges[r].index_count);
        EXPECT_EQ(direct.ranges[r].kind, reference.ranges[r].kind);
        EXPECT_EQ(direct.ranges[r].center, reference.ranges[r].center);
        EXPECT_EQ(direct.ranges[r].hidden, reference.ranges[r].hidden);
    }
    ExpectSameVertices("visible edges", direct.visible_edge_vertices, reference.visible_edge_vertices);
    ExpectSameVertices("hidden edges", direct.hidden_edge_vertices, reference.hidden_edge_vertices);
    ASSERT_TRUE(direct.bounds && reference.bounds);
    EXPECT_EQ(direct.bounds->min, reference.bounds->min);
    EXPECT_EQ(direct.bounds->max, reference.bounds->max);
    EXPECT_EQ(direct.triangle_count, reference.triangle_count);
    EXPECT_EQ(direct.visible_edge_count, reference.visible_edge_count);
    EXPECT_EQ(direct.skipped_face_count, reference.skipped_face_count);
    EXPECT_EQ(direct_state.newly_skipped_faces, reference_state.newly_skipped_faces);
    ASSERT_TRUE(direct_state.first_skip_error && reference_state.first_skip_error);
    EXPECT_EQ(*direct_state.first_skip_error, *reference_state.first_skip_error);
}

// A face whose outer ring passes one vertex twice: two triangles meeting at a
// corner, the shared corner listed once.
void AddPinchedFace(model::ModelBuilder& builder, const model::Entities& context, const Point& o) {
    const auto at = [&](double x, double y) { return builder.AddVertex(context, {o.x + x, o.y + y, o.z}); };
    const model::Vertex a = at(0, 0);
    const model::Vertex b = at(0.8, 0);
    const model::Vertex pinch = at(0.4, 0.4);
    const model::Vertex d = at(0.8, 0.8);
    const model::Vertex e = at(0, 0.8);
    const std::array<model::Vertex, 6> ring{a, b, pinch, d, e, pinch};
    std::vector<model::EdgeUse> uses;
    for (std::size_t i = 0; i < ring.size(); ++i) {
        uses.push_back(builder.AddEdgeUse(context, builder.AddEdge(context, ring[i], ring[(i + 1) % ring.size()]), false));
    }
    const model::Loop loop = builder.AddLoop(context, uses);
    builder.AddFace(context, std::span(&loop, 1));
}

// Faces and edges erased after building stay in the context's lists; the
// direct path reads several of them inside one batch and must pass over them
// as the reference path does, also around pinched rings.
TEST(MeshingPaths, DirectPathPassesOverErasedEntriesAndTakesPinchedCornersOnce) {
    model::ModelBuilder builder;
    const model::Entities root = builder.GetEntities();
    constexpr int kFaces = 1200;
    for (int i = 0; i < kFaces; ++i) {
        const Point cell{static_cast<double>(i % 100), static_cast<double>(i / 100), 0};
        if (i % 10 == 4) {
            AddPinchedFace(builder, root, cell);
        } else {
            AddFace(builder, root, Shape(i % kShapeKinds, cell), FaceOptions{});
        }
    }
    model::Model model = scene_test::Finish(builder);
    std::size_t erased_faces = 0;
    {
        auto operation = model.BeginOperation("erase some");
        ASSERT_TRUE(operation);
        std::size_t n = 0;
        for (const model::Face& face : model.GetEntities().GetFaces()) {
            // Runs of erased faces, and single ones.
            if ((n % 300 < 40 || n % 17 == 0) && model.GetEntities().EraseEntity(*operation, face)) ++erased_faces;
            ++n;
        }
        n = 0;
        for (const model::Edge& edge : model.GetEntities().GetEdges()) {
            if (n % 500 < 30) {
                ASSERT_TRUE(model.GetEntities().EraseEntity(*operation, edge));
            }
            ++n;
        }
        ASSERT_TRUE(operation->Commit());
    }
    ASSERT_GT(erased_faces, 200U);

    scene::detail::MeshBuildState direct_state;
    scene::detail::MeshBuildState reference_state;
    const drawing::MeshResource direct = MeshOf(model, scene::detail::MeshingPath::Direct, direct_state);
    const drawing::MeshResource reference = MeshOf(model, scene::detail::MeshingPath::Reference, reference_state);
    ExpectSameVertices("surface", direct.surface_vertices, reference.surface_vertices);
    EXPECT_EQ(direct.surface_indices, reference.surface_indices);
    ExpectSameVertices("visible edges", direct.visible_edge_vertices, reference.visible_edge_vertices);
    ExpectSameVertices("hidden edges", direct.hidden_edge_vertices, reference.hidden_edge_vertices);
    EXPECT_EQ(direct.triangle_count, reference.triangle_count);
    EXPECT_EQ(direct.skipped_face_count, reference.skipped_face_count);
    // Each pinched face left standing draws its five corners: the shared one once.
    EXPECT_LT(reference.surface_vertices.size(), 4U * (kFaces - erased_faces) + 1);
}

}  // namespace
