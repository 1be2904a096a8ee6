// Render meshes of one drawing context: faces sorted into draw ranges by kind
// and hidden flag, edges split into visible and hidden lists, vertex colours and
// flags, bounds, and faces that cannot be triangulated.
#include <algorithm>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "SceneTestModels.h"
#include "scene/BuildRenderScene.h"

namespace {

using drawing::SurfaceKind;
using scene_test::AddSquare;
using scene_test::Finish;
using scene_test::Point;
using scene_test::SquareOptions;

// Front paint of a test square, chosen around the alpha limit of 0.999: 1.0 and 0.999 itself count
// as opaque, 0.9989 and 0.5 as translucent. BackOnly leaves the front without a material, just as
// None does, and paints only the back.
enum class Paint { None, Opaque, HalfAlpha, Alpha0999, JustBelow0999, BackOnly };

// One square to build. Its place in the row's list sets both the order of creation and the x
// position, so a range's centre can be traced back to the faces it holds.
struct FaceSpec {
    Paint paint;
    bool hidden;
};

// A draw range the mesh should hold. The face positions must be ascending and not empty, because
// the check takes the first and last of them as the ends of the range's box.
struct ExpectedRange {
    SurfaceKind kind;
    bool hidden;
    std::vector<std::size_t> faces;  // positions in the row's face list, for the range's centre
};

// Builds the root context from `faces`, face i a unit square at x = 2i.
drawing::RenderScene BuildRoot(const std::vector<FaceSpec>& faces) {
    model::ModelBuilder builder;
    // Adds a material on each call that needs one, so two opaque faces ask the builder twice. An
    // empty result means the front stays unpainted.
    const auto material = [&](Paint paint) -> std::optional<model::Material> {
        switch (paint) {
            case Paint::Opaque: return builder.AddMaterial("opaque", {0.2f, 0.4f, 0.6f, 1.0f});
            case Paint::HalfAlpha: return builder.AddMaterial("glass", {0.2f, 0.4f, 0.6f, 0.5f});
            case Paint::Alpha0999: return builder.AddMaterial("nearly", {0.2f, 0.4f, 0.6f, 0.999f});
            case Paint::JustBelow0999: return builder.AddMaterial("almost", {0.2f, 0.4f, 0.6f, 0.9989f});
            // BackOnly shares the empty front with None; its back material is added in the loop
            // below.
            case Paint::None:
            case Paint::BackOnly: return std::nullopt;
        }
        // The switch returns for each enumerator, so this is reached only by a value outside them
        // and keeps the lambda from running off its end.
        return std::nullopt;
    };
    for (std::size_t i = 0; i < faces.size(); ++i) {
        SquareOptions options;
        options.front = material(faces[i].paint);
        if (faces[i].paint == Paint::BackOnly) options.back = builder.AddMaterial("back", {1, 0, 0, 1});
        options.hidden = faces[i].hidden;
        // Unit squares placed two apart leave a gap of one, so neighbours share no corner or edge
        // and vertex counts stay a plain multiple of four.
        AddSquare(builder, builder.GetEntities(), {2.0 * static_cast<double>(i), 0, 0}, options);
    }
    const model::Model model = Finish(builder);
    auto scene = scene::BuildRenderScene(model, nullptr, nullptr);
    // A fatal gtest assertion needs a function returning void, so a failed build is thrown instead
    // and fails the calling test.
    if (!scene) throw std::runtime_error(scene.error().message);
    // The model is local and ends with this call, so callers may read only what the scene itself
    // holds.
    return std::move(*scene);
}

// Expected order: the visible groups come first, then the hidden ones, and within each half
// opaque, translucent, unpainted. The first row creates its faces in exactly the opposite order,
// so keeping creation order would fail.
TEST(RenderMeshRanges, RangesFollowKindThenHiddenOrderTable) {
    struct Row {
        const char* what;
        std::vector<FaceSpec> faces;
        std::vector<ExpectedRange> ranges;
    };
    const Row rows[] = {
        {"all six groups, created in reverse order",
         {{Paint::None, true},
          {Paint::HalfAlpha, true},
          {Paint::Opaque, true},
          {Paint::None, false},
          {Paint::HalfAlpha, false},
          {Paint::Opaque, false}},
         {{SurfaceKind::Opaque, false, {5}},
          {SurfaceKind::Translucent, false, {4}},
          {SurfaceKind::Unpainted, false, {3}},
          {SurfaceKind::Opaque, true, {2}},
          {SurfaceKind::Translucent, true, {1}},
          {SurfaceKind::Unpainted, true, {0}}}},
        {"empty groups are left out",
         {{Paint::None, false}, {Paint::HalfAlpha, true}, {Paint::None, false}},
         {{SurfaceKind::Unpainted, false, {0, 2}}, {SurfaceKind::Translucent, true, {1}}}},
        {"alpha exactly 0.999 is opaque, just below is translucent",
         {{Paint::JustBelow0999, false}, {Paint::Alpha0999, false}},
         {{SurfaceKind::Opaque, false, {1}}, {SurfaceKind::Translucent, false, {0}}}},
        {"a back material alone leaves the face unpainted",
         {{Paint::BackOnly, false}},
         {{SurfaceKind::Unpainted, false, {0}}}},
        {"no faces, no ranges", {}, {}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        const drawing::RenderScene scene = BuildRoot(row.faces);
        const drawing::MeshResource& mesh = *scene.meshes[0];
        // Fatal, because the loop below indexes the mesh's ranges by the row's count.
        ASSERT_EQ(mesh.ranges.size(), row.ranges.size());
        // Running end of the ranges seen so far: they must follow each other without gaps from
        // index 0. With six one-square ranges the starts are 0, 6, 12, 18, 24 and 30, and the
        // final total is 36.
        std::uint32_t next_index = 0;
        for (std::size_t r = 0; r < row.ranges.size(); ++r) {
            const drawing::SurfaceRange& range = mesh.ranges[r];
            const ExpectedRange& expected = row.ranges[r];
            EXPECT_EQ(range.kind, expected.kind) << "range " << r;
            EXPECT_EQ(range.hidden, expected.hidden ? 1 : 0) << "range " << r;
            EXPECT_EQ(range.first_index, next_index) << "range " << r;
            // A square is two triangles, hence six indices per face.
            EXPECT_EQ(range.index_count, 6 * expected.faces.size()) << "range " << r;
            // Squares at x = 2i: the centre tells which faces the range holds.
            const double min_x = 2.0 * static_cast<double>(expected.faces.front());
            // The 1 is the square's width. For faces 0 and 2 the box runs from x = 0 to 5, giving
            // a centre of 2.5.
            const double max_x = 2.0 * static_cast<double>(expected.faces.back()) + 1;
            EXPECT_EQ(range.center, (Point{(min_x + max_x) / 2, 0.5, 0})) << "range " << r;
            next_index += range.index_count;
        }
        // The last range must end where the index list ends, so no index lies outside the ranges.
        EXPECT_EQ(next_index, mesh.surface_indices.size());
        EXPECT_EQ(mesh.surface_vertices.size(), 4 * row.faces.size());
        EXPECT_EQ(mesh.triangle_count, 2 * row.faces.size());
        for (const std::uint32_t index : mesh.surface_indices) ASSERT_LT(index, mesh.surface_vertices.size());
    }
}

// The front and back colours differ in each channel, so swapped sides would show. The front's
// alpha of 0.5 also puts the painted square in the translucent group.
TEST(RenderMeshVertices, SurfaceVerticesCarrySideColoursFlagsAndNormal) {
    model::ModelBuilder builder;
    SquareOptions painted;
    painted.back = builder.AddMaterial("back", {0.1f, 0.2f, 0.3f, 1.0f});
    painted.front = builder.AddMaterial("front", {0.5f, 0.6f, 0.7f, 0.5f});
    AddSquare(builder, builder.GetEntities(), {0, 0, 3}, painted);
    AddSquare(builder, builder.GetEntities(), {5, 0, 3});
    const model::Model model = Finish(builder);
    const auto scene = scene::BuildRenderScene(model, nullptr, nullptr);
    ASSERT_TRUE(scene.has_value()) << scene.error().message;
    const drawing::MeshResource& mesh = *scene->meshes[0];
    ASSERT_EQ(mesh.surface_vertices.size(), 8u);
    // Translucent range first (the painted square), then the unpainted one.
    const drawing::MeshVertex& painted_vertex = mesh.surface_vertices[0];
    EXPECT_EQ(painted_vertex.front_color, (drawing::Color{0.5f, 0.6f, 0.7f, 0.5f}));
    EXPECT_EQ(painted_vertex.front_has_material, 1);
    EXPECT_EQ(painted_vertex.back_color, (drawing::Color{0.1f, 0.2f, 0.3f, 1.0f}));
    EXPECT_EQ(painted_vertex.back_has_material, 1);
    EXPECT_EQ(painted_vertex.normal, (cgmath::Point3<float>{0, 0, 1}));
    EXPECT_EQ(painted_vertex.position, (cgmath::Point3<float>{0, 0, 3}));
    // The painted square takes vertices 0 to 3, so 4 is the first corner of the plain one.
    const drawing::MeshVertex& plain_vertex = mesh.surface_vertices[4];
    EXPECT_EQ(plain_vertex.front_has_material, 0);
    EXPECT_EQ(plain_vertex.back_has_material, 0);
    EXPECT_EQ(plain_vertex.position, (cgmath::Point3<float>{5, 0, 3}));
}

// Soft or hidden, alone or together, moves an edge to the hidden list; smooth has no such effect.
// The context holds a single edge and no face, so counts and bounds come from that edge alone.
TEST(RenderMeshEdges, EdgeListsCountsAndBoundsByEdgeFlagsTable) {
    struct Row {
        const char* what;
        model::EdgeFlags flags;
        bool visible;
    };
    const Row rows[] = {
        {"plain edge", {}, true},
        {"soft edge", {.soft = 1}, false},
        {"hidden edge", {.hidden = 1}, false},
        {"soft and hidden edge", {.soft = 1, .hidden = 1}, false},
        {"smooth edge alone stays visible", {.smooth = 1}, true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        model::ModelBuilder builder;
        const model::Material red = builder.AddMaterial("red", {1, 0, 0, 1});
        const model::Vertex a = builder.AddVertex(builder.GetEntities(), {1, 2, 3});
        const model::Vertex b = builder.AddVertex(builder.GetEntities(), {4, 6, 3});
        builder.AddEdge(builder.GetEntities(), a, b, red, row.flags);
        const model::Model model = Finish(builder);
        const auto scene = scene::BuildRenderScene(model, nullptr, nullptr);
        ASSERT_TRUE(scene.has_value()) << scene.error().message;
        const drawing::MeshResource& mesh = *scene->meshes[0];
        // The edge must be in exactly one list: the one the row names holds both ends, and the
        // other stays empty.
        const auto& list = row.visible ? mesh.visible_edge_vertices : mesh.hidden_edge_vertices;
        const auto& other = row.visible ? mesh.hidden_edge_vertices : mesh.visible_edge_vertices;
        ASSERT_EQ(list.size(), 2u);
        EXPECT_TRUE(other.empty());
        EXPECT_EQ(list[0].position, (cgmath::Point3<float>{1, 2, 3}));
        EXPECT_EQ(list[1].position, (cgmath::Point3<float>{4, 6, 3}));
        for (const drawing::MeshVertex& vertex : list) {
            // No face borders this edge, yet its vertices are expected to carry a normal along +z.
            EXPECT_EQ(vertex.normal, (cgmath::Point3<float>{0, 0, 1}));
            // An edge has one material, so both sides carry its colour and flag.
            EXPECT_EQ(vertex.front_color, (drawing::Color{1, 0, 0, 1}));
            EXPECT_EQ(vertex.back_color, (drawing::Color{1, 0, 0, 1}));
            EXPECT_EQ(vertex.front_has_material, 1);
            EXPECT_EQ(vertex.back_has_material, 1);
        }
        // Hidden edges are stored but not counted, neither in the mesh nor in the scene's
        // statistics.
        EXPECT_EQ(mesh.visible_edge_count, row.visible ? 1u : 0u);
        EXPECT_EQ(scene->statistics.mesh_edges, row.visible ? 1u : 0u);
        // Only a visible edge gives the mesh a box; with a hidden one alone the bounds stay empty.
        EXPECT_EQ(mesh.bounds.has_value(), row.visible);
        EXPECT_TRUE(mesh.surface_vertices.empty());
        EXPECT_TRUE(mesh.ranges.empty());
        // Something to draw either way: the root occurrence is an instance.
        EXPECT_EQ(scene->instances.size(), 1u);
    }
}

TEST(RenderMeshEdges, EdgeWithoutMaterialIsOpaqueBlackWithoutFlag) {
    model::ModelBuilder builder;
    scene_test::AddSquare(builder, builder.GetEntities(), {0, 0, 0});
    const model::Model model = Finish(builder);
    const auto scene = scene::BuildRenderScene(model, nullptr, nullptr);
    ASSERT_TRUE(scene.has_value()) << scene.error().message;
    const drawing::MeshResource& mesh = *scene->meshes[0];
    // Edge lists have no indices: four edges with two ends each make 8 vertices, with the square's
    // corners repeated.
    ASSERT_EQ(mesh.visible_edge_vertices.size(), 8u);
    EXPECT_EQ(mesh.visible_edge_count, 4u);
    // The colour is opaque black, and the cleared flag below is what tells it apart from an edge
    // painted black.
    EXPECT_EQ(mesh.visible_edge_vertices[0].front_color, (drawing::Color{0, 0, 0, 1}));
    EXPECT_EQ(mesh.visible_edge_vertices[0].front_has_material, 0);
}

// Two squares split the cases: the first has a hidden face and soft edges, the second a visible
// face with hidden edges. Only the second face may reach the bounds.
TEST(RenderMeshBounds, HiddenGeometryHasRangesButNoBounds) {
    model::ModelBuilder builder;
    SquareOptions hidden;
    hidden.hidden = true;
    hidden.edges.soft = 1;
    AddSquare(builder, builder.GetEntities(), {0, 0, 0}, hidden);
    SquareOptions visible_face_hidden_edges;
    visible_face_hidden_edges.edges.hidden = 1;
    AddSquare(builder, builder.GetEntities(), {3, 0, 0}, visible_face_hidden_edges);
    const model::Model model = Finish(builder);
    const auto scene = scene::BuildRenderScene(model, nullptr, nullptr);
    ASSERT_TRUE(scene.has_value()) << scene.error().message;
    const drawing::MeshResource& mesh = *scene->meshes[0];
    // Both faces are unpainted, but they differ in the hidden flag, which is enough to separate
    // them.
    EXPECT_EQ(mesh.ranges.size(), 2u);
    // Soft and hidden edges share this list: 2 squares with 4 edges of 2 ends each give 16.
    EXPECT_EQ(mesh.hidden_edge_vertices.size(), 16u);
    // Only the visible face counts: x in [3, 4].
    ASSERT_TRUE(mesh.bounds.has_value());
    // If the hidden square or its soft edges counted, the minimum x would be 0 instead of 3.
    EXPECT_EQ(mesh.bounds->min, (Point{3, 0, 0}));
    EXPECT_EQ(mesh.bounds->max, (Point{4, 1, 0}));
}

}  // namespace
