// What an uploaded mesh becomes on the GPU before any buffer is made: surface vertices in
// the model pipelines' format with default side colours, edges as line records, the
// world-space boxes of an instance and the view-bounds index of the display flags.
#include <array>
#include <limits>
#include <optional>
#include <vector>

#include <gtest/gtest.h>

#include "cgmath/Affine3.h"
#include "drawing/MeshResource.h"
#include "render/SceneUpload.h"

namespace {

using drawing::MeshVertex;
using render::detail::ComputeInstanceBounds;
using render::detail::GpuVertex;
using render::detail::LineInstance;
using render::detail::DropNonFiniteTriangles;
using render::detail::MakeEdgeInstances;
using render::detail::ToGpuVertex;
using render::detail::ViewBoundsIndex;
using Box = cgmath::BBox3<double>;

constexpr drawing::Color kPaint{0.2f, 0.4f, 0.6f, 0.5f};
constexpr drawing::Color kBackPaint{0.9f, 0.1f, 0.3f, 1.0f};

MeshVertex SurfaceVertex(bool front_painted, bool back_painted) {
    MeshVertex v;
    v.position = {1.5f, -2.0f, 3.25f};
    v.normal = {0, -1, 0};
    // Colours stored without a material must never reach the GPU.
    v.front_color = front_painted ? kPaint : drawing::Color{0.1f, 0.1f, 0.1f, 0.1f};
    v.front_has_material = front_painted ? 1 : 0;
    v.back_color = back_painted ? kBackPaint : drawing::Color{0.1f, 0.1f, 0.1f, 0.1f};
    v.back_has_material = back_painted ? 1 : 0;
    return v;
}

struct VertexCase {
    const char* name;
    bool front_painted;
    bool back_painted;
    std::array<float, 4> front;
    std::array<float, 4> back;
    std::uint32_t mask;
};

TEST(MeshConversion, SurfaceVertexTakesPaintOrTheSideDefault) {
    const std::array<VertexCase, 4> cases{{
        {"unpainted", false, false, {1, 1, 1, 1}, {0.8f, 0.8f, 0.8f, 1}, 0},
        {"front painted", true, false, kPaint, {0.8f, 0.8f, 0.8f, 1}, 1},
        {"back painted", false, true, {1, 1, 1, 1}, kBackPaint, 2},
        {"both painted", true, true, kPaint, kBackPaint, 3},
    }};
    for (const VertexCase& c : cases) {
        SCOPED_TRACE(c.name);
        const GpuVertex v = ToGpuVertex(SurfaceVertex(c.front_painted, c.back_painted));
        EXPECT_EQ(v.position, (std::array<float, 3>{1.5f, -2.0f, 3.25f}));
        EXPECT_EQ(v.normal, (std::array<float, 3>{0, -1, 0}));
        EXPECT_EQ(v.front_color, c.front);
        EXPECT_EQ(v.back_color, c.back);
        EXPECT_EQ(v.appearance_mask, c.mask);
    }
}

MeshVertex EdgeVertex(cgmath::Point3<float> position, std::optional<drawing::Color> material) {
    MeshVertex v;
    v.position = position;
    v.normal = {0, 0, 1};
    if (material) {
        v.front_color = v.back_color = *material;
        v.front_has_material = v.back_has_material = 1;
    }
    return v;
}

TEST(MeshConversion, EdgesBecomeOneLineRecordPerPair) {
    const std::vector<MeshVertex> vertices{
        EdgeVertex({0, 0, 0}, std::nullopt), EdgeVertex({1, 0, 0}, std::nullopt),
        EdgeVertex({0, 1, 0}, kPaint),       EdgeVertex({0, 1, 2}, kPaint),
        EdgeVertex({9, 9, 9}, kPaint),  // an odd last vertex makes no line
    };
    const std::vector<LineInstance> records = MakeEdgeInstances(vertices);
    ASSERT_EQ(records.size(), 2u);

    // Without a material: opaque black, and an inherited colour may replace it.
    EXPECT_EQ(records[0].start, (std::array<float, 3>{0, 0, 0}));
    EXPECT_EQ(records[0].end, (std::array<float, 3>{1, 0, 0}));
    EXPECT_EQ(records[0].color, (std::array<float, 4>{0, 0, 0, 1}));
    EXPECT_EQ(records[0].explicit_color, 0.0f);

    EXPECT_EQ(records[1].start, (std::array<float, 3>{0, 1, 0}));
    EXPECT_EQ(records[1].end, (std::array<float, 3>{0, 1, 2}));
    EXPECT_EQ(records[1].color, kPaint);
    EXPECT_EQ(records[1].explicit_color, 1.0f);

    EXPECT_TRUE(MakeEdgeInstances({}).empty());
}

// One vertex past single precision (a coordinate of 1e39 narrowed to float) blanked the
// whole viewport, sky and axes included. Its triangles and edges are left out; the rest
// of the mesh, and its index layout, stay.
TEST(MeshConversion, PositionsSinglePrecisionCannotHoldAreLeftOut) {
    const float inf = std::numeric_limits<float>::infinity();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    std::vector<GpuVertex> vertices(6);
    const std::array<std::array<float, 3>, 6> positions{{{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {inf, 0, 0}, {0, nan, 0},
                                                         {1, 1, 0}}};
    for (std::size_t i = 0; i < vertices.size(); ++i) vertices[i].position = positions[i];
    // Triangles: all finite; through the infinite vertex; through the NaN one; all finite again.
    std::vector<std::uint32_t> indices{0, 1, 2, 1, 3, 2, 4, 5, 2, 1, 5, 2};
    ASSERT_TRUE(DropNonFiniteTriangles(vertices, indices));
    EXPECT_EQ(indices, (std::vector<std::uint32_t>{0, 1, 2, 3, 3, 3, 4, 4, 4, 1, 5, 2}));
    EXPECT_EQ(vertices[3].position, (std::array<float, 3>{0, 0, 0}));
    EXPECT_EQ(vertices[4].position, (std::array<float, 3>{0, 0, 0}));
    EXPECT_EQ(vertices[5].position, (std::array<float, 3>{1, 1, 0}));
    EXPECT_FALSE(DropNonFiniteTriangles(vertices, indices)) << "nothing left to drop";

    const std::vector<MeshVertex> edges{EdgeVertex({0, 0, 0}, std::nullopt), EdgeVertex({inf, 0, 0}, std::nullopt),
                                        EdgeVertex({0, 0, 0}, std::nullopt), EdgeVertex({0, 0, 1}, std::nullopt)};
    const std::vector<LineInstance> records = MakeEdgeInstances(edges);
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].end, (std::array<float, 3>{0, 0, 1}));
}

// A mesh with one visible and one hidden triangle, one visible and one hidden edge, and a
// surface vertex that no range references.
drawing::MeshResource BoundsMesh() {
    drawing::MeshResource mesh;
    const auto vertex = [](cgmath::Point3<float> p) {
        MeshVertex v;
        v.position = p;
        return v;
    };
    mesh.surface_vertices = {vertex({0, 0, 0}), vertex({1, 0, 0}), vertex({0, 1, 0}),  // visible
                             vertex({0, 0, 5}), vertex({1, 0, 5}), vertex({0, 1, 5}),  // hidden
                             vertex({-50, -50, -50})};                                 // unreferenced
    mesh.surface_indices = {0, 1, 2, 3, 4, 5};
    mesh.ranges = {{.first_index = 0, .index_count = 3, .kind = drawing::SurfaceKind::Unpainted, .hidden = 0},
                   {.first_index = 3, .index_count = 3, .kind = drawing::SurfaceKind::Unpainted, .hidden = 1}};
    mesh.visible_edge_vertices = {vertex({0, 0, 0}), vertex({0, 0, -1})};
    mesh.hidden_edge_vertices = {vertex({2, 0, 0}), vertex({2, 0, 7})};
    return mesh;
}

TEST(MeshConversion, InstanceBoundsSeparateHiddenGeometryAndFollowTheTransform) {
    const drawing::MeshResource mesh = BoundsMesh();
    const auto world = cgmath::Affine3<double>::FromColumns({2, 0, 0}, {0, 1, 0}, {0, 0, 1}, {10, 0, 0});
    const render::detail::InstanceBounds bounds = ComputeInstanceBounds(mesh, world);

    ASSERT_TRUE(bounds.visible.has_value());
    EXPECT_EQ(*bounds.visible, (Box{{10, 0, -1}, {12, 1, 0}}));
    ASSERT_TRUE(bounds.all.has_value());
    EXPECT_EQ(*bounds.all, (Box{{10, 0, -1}, {14, 1, 7}}));
}

TEST(MeshConversion, InstanceBoundsOfOnlyHiddenGeometryHaveNoVisibleBox) {
    drawing::MeshResource mesh = BoundsMesh();
    mesh.ranges.erase(mesh.ranges.begin());
    mesh.visible_edge_vertices.clear();
    const render::detail::InstanceBounds bounds = ComputeInstanceBounds(mesh, {});
    EXPECT_FALSE(bounds.visible.has_value());
    ASSERT_TRUE(bounds.all.has_value());
    EXPECT_EQ(*bounds.all, (Box{{0, 0, 0}, {2, 1, 7}}));

    const render::detail::InstanceBounds empty = ComputeInstanceBounds(drawing::MeshResource{}, {});
    EXPECT_FALSE(empty.visible.has_value());
    EXPECT_FALSE(empty.all.has_value());
}

TEST(MeshConversion, ViewBoundsIndexIsTwiceHiddenObjectsPlusHiddenGeometry) {
    EXPECT_EQ(ViewBoundsIndex(false, false), 0u);
    EXPECT_EQ(ViewBoundsIndex(false, true), 1u);
    EXPECT_EQ(ViewBoundsIndex(true, false), 2u);
    EXPECT_EQ(ViewBoundsIndex(true, true), 3u);
}

}  // namespace
