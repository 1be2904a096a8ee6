// The direct meshing path (entity table read straight, triangles and convex
// quads past the general triangulator, large contexts cut into runs meshed on
// several threads) must give exactly the meshes of the reference path (every
// face through its handles and the general triangulator): same vertices, same
// indices, same ranges, edges, bounds and counts.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <functional>
#include <stdexcept>
#include <optional>
#include <span>
#include <vector>

#include <gtest/gtest.h>

#include "SceneTestModels.h"
#include "scene/BuildRenderScene.h"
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
        case 11: return {Reversed({at(0, 0), at(0.8, 0.4), at(0, 0.8), at(0.3, 0.4)})};            // dart facing down
        case 12: return {{at(0, 0), at(0.8, 0), at(0.8, 0), at(0, 0.8)}};                          // two corners at one place
        case 13: return {{at(0, 0), at(0.4, 1e-15), at(0.8, 0), at(0.4, 0.6)}};                   // nearly straight corner
        case 14: return {{at(0, 0), at(0.8, 0), at(0.4, 1e-9)}};                                   // nearly flat triangle
        case 15: return {{at(1e6, 1e6), at(1e6 + 1e-3, 1e6), at(1e6 + 1e-3, 1e6 + 1e-3),          // tiny, far out
                          at(1e6, 1e6 + 1e-3)}};
        case 16: return {{at(0, 0, 0), at(-0.35, 0.72, 0), at(-0.35, 0.72, 0.8), at(0, 0, 0.8)}};  // normal near x
        case 17: return {{at(0, 0), at(0.8, 0), at(0.8, 0)}};                                      // triangle without area
        default: return {{at(0, 0), at(0.5, 0), at(0.5, 1e-13), at(0, 1e-13)}};                   // sliver
    }
}
constexpr int kShapeKinds = 19;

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

    ASSERT_TRUE(reference.bounds);
    // The direct path keeps the large context in parts; the lists they stand for are the reference's.
    EXPECT_TRUE(direct.InParts());
    EXPECT_FALSE(reference.InParts());
    scene_test::ExpectSameMesh(direct, reference);
    EXPECT_EQ(direct_state.newly_skipped_faces, reference_state.newly_skipped_faces);
    ASSERT_TRUE(direct_state.first_skip_error && reference_state.first_skip_error);
    EXPECT_EQ(*direct_state.first_skip_error, *reference_state.first_skip_error);
}

// A context of a single run is held in lists: the run's lists become the
// mesh's when its faces fall in one group, and are copied group by group when
// they fall in several. Either way the mesh is the reference's.
TEST(MeshingPaths, DirectPathGivesTheReferenceMeshOfOneRunContexts) {
    const auto squares = [](int faces) {
        model::ModelBuilder builder;
        for (int i = 0; i < faces; ++i) {
            const Point cell{static_cast<double>(i % 100), static_cast<double>(i / 100), 0};
            AddFace(builder, builder.GetEntities(), Shape(i % 2, cell), FaceOptions{});
        }
        return scene_test::Finish(builder);
    };
    struct Case {
        const char* name;
        std::function<model::Model()> make;
        std::size_t ranges;
    };
    const Case cases[] = {
        {"one group", [&] { return squares(1500); }, 1},
        {"all groups", [] { return MakeMixedModel(1500); }, 6},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const model::Model model = c.make();
        scene::detail::MeshBuildState direct_state;
        scene::detail::MeshBuildState reference_state;
        const drawing::MeshResource direct = MeshOf(model, scene::detail::MeshingPath::Direct, direct_state);
        const drawing::MeshResource reference = MeshOf(model, scene::detail::MeshingPath::Reference, reference_state);
        EXPECT_FALSE(direct.InParts());
        EXPECT_EQ(reference.ranges.size(), c.ranges);
        scene_test::ExpectSameMesh(direct, reference);
    }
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
    scene_test::ExpectSameVertices("surface", direct.surface_vertices, reference.surface_vertices);
    EXPECT_EQ(direct.surface_indices, reference.surface_indices);
    scene_test::ExpectSameVertices("visible edges", direct.visible_edge_vertices, reference.visible_edge_vertices);
    scene_test::ExpectSameVertices("hidden edges", direct.hidden_edge_vertices, reference.hidden_edge_vertices);
    EXPECT_EQ(direct.triangle_count, reference.triangle_count);
    EXPECT_EQ(direct.skipped_face_count, reference.skipped_face_count);
    // Each pinched face left standing draws its five corners: the shared one once.
    EXPECT_LT(reference.surface_vertices.size(), 4U * (kFaces - erased_faces) + 1);
}

}  // namespace

// The mixed context patched after edits that move faces between groups, edges
// between lists, touch the box's corner and the untriangulable faces: each
// patched mesh equals the mesh of a build from scratch.
TEST(MeshingPaths, PatchedMixedContextGivesTheMeshOfAFullBuild) {
    model::Model model = MakeMixedModel(10000);
    const model::Entities root = model.GetEntities();
    const std::vector<model::Face> faces = root.GetFaces();
    const auto commit = [&](const std::function<bool(model::ModelOperation&)>& edit) {
        auto operation = model.BeginOperation("Edit");
        EXPECT_TRUE(operation && edit(*operation));
        auto changes = operation->Commit();
        if (!changes) throw std::runtime_error(changes.error().message);
        return std::move(*changes);
    };
    const auto first_edge = [](const model::Face& face) { return face.GetOuterLoop().GetEdgeUses().front().GetEdge(); };
    // The last square-grid face, at the far corner of the context's box.
    const model::Entity corner_vertex = first_edge(faces[9999]).GetStart();
    struct Step {
        const char* name;
        std::function<model::ModelChangeSet()> run;
    };
    const Step steps[] = {
        {"paint the corner face translucent",
         [&] { return commit([&](auto& op) { return faces[0].PaintColor(op, model::Color{1, 0, 0, 0.5f}, false).has_value(); }); }},
        {"hide a face and show a hidden one",
         [&] {
             return commit([&](auto& op) {
                 return faces[5].SetHidden(op, true).has_value() && faces[3].SetHidden(op, false).has_value();
             });
         }},
        {"hide an edge",
         [&] { return commit([&](auto& op) { return first_edge(faces[10]).SetHidden(op, true).has_value(); }); }},
        {"erase a face", [&] { return commit([&](auto& op) { return root.EraseEntity(op, faces[20]).has_value(); }); }},
        {"move the corner vertex out of the box",
         [&] {
             return commit([&](auto& op) {
                 auto moved = root.ApplyTransformation(op, std::span(&corner_vertex, 1),
                                                       cgmath::Affine3<double>::Translation({0.5, 0.5, 0}));
                 if (!moved) ADD_FAILURE() << moved.error().message;
                 return moved.has_value();
             });
         }},
        {"paint and hide faces that cannot be triangulated",
         [&] {
             return commit([&](auto& op) {
                 return faces.back().PaintColor(op, model::Color{0, 0, 1, 1}, false).has_value() &&
                        faces[faces.size() - 2].SetHidden(op, true).has_value();
             });
         }},
        {"undo", [&] { return *model.Undo(); }},
        {"undo", [&] { return *model.Undo(); }},
        {"redo", [&] { return *model.Redo(); }},
    };
    auto scene = scene::BuildRenderScene(model, nullptr, nullptr);
    ASSERT_TRUE(scene);
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        const model::ModelChangeSet changes = step.run();
        ASSERT_NE(changes.GetEntityChanges(root), nullptr);
        auto next = scene::BuildRenderScene(model, &*scene, &changes);
        const auto full = scene::BuildRenderScene(model, nullptr, nullptr);
        ASSERT_TRUE(next && full);
        scene_test::ExpectSameMesh(*next->meshes[0], *full->meshes[0]);
        EXPECT_EQ(next->meshes[0]->ranges.size(), 6U);
        EXPECT_GE(next->meshes[0]->skipped_face_count, 3U);
        scene = std::move(next);
    }
    EXPECT_EQ(fixtures::ValidationError(model), "");
}
