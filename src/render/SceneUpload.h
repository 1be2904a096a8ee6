// The renderer's GPU copy of a render scene: one GpuMesh per render mesh (shared by every
// scene that shares the mesh object), the uploaded instances, and their world-space boxes
// from which frame drawing places the clipping planes. Also the conversion of mesh vertices
// and edges into the formats of the model and line pipelines.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <span>
#include <vector>

#include "cgmath/Affine3.h"
#include "cgmath/BBox3.h"
#include "drawing/MeshResource.h"
#include "drawing/RenderScene.h"
#include "gfx/Types.h"
#include "render/LineRenderer.h"
#include "render/ModelPipelines.h"
#include "render/RenderError.h"

namespace render::detail {

// Buffers of one uploaded mesh. Held through shared pointers; destroying it destroys its
// buffers (while the graphics layer is set up) and lets go of the mesh.
struct GpuMesh {
    std::shared_ptr<const drawing::MeshResource> mesh;  // its address is the cache key
    gfx::Buffer surface_vertices;  // "model-surface-vertices", GpuVertex; 0 without surfaces
    gfx::Buffer surface_indices;   // "model-surface-indices", u32; 0 without surfaces
    gfx::Buffer visible_segments;  // "model-edge-segments", LineInstance; 0 without visible edges
    std::uint32_t visible_segment_count = 0;
    gfx::Buffer hidden_segments;   // "model-edge-segments"; 0 without hidden or soft edges
    std::uint32_t hidden_segment_count = 0;
    std::vector<drawing::SurfaceRange> ranges;  // copy of the mesh's ranges

    GpuMesh() = default;
    ~GpuMesh() { Release(); }
    GpuMesh(const GpuMesh&) = delete;
    GpuMesh& operator=(const GpuMesh&) = delete;

    // Destroys the four buffers while the graphics layer is set up; zeroes them in any case.
    void Release();
};

// Creates the buffers of `mesh` (a null mesh counts as empty). When a buffer the mesh needs
// is not valid, what was made is destroyed and the error is code 2 "failed to upload a
// model mesh".
std::expected<std::shared_ptr<GpuMesh>, RenderError> UploadMesh(std::shared_ptr<const drawing::MeshResource> mesh);

// Surface data single precision cannot hold: every vertex whose position is not finite is
// moved to the origin and every triangle that uses one collapses onto it (all three
// indices alike), so it covers no pixel while the ranges keep their index counts. The
// rest of the mesh draws as before. Returns whether anything was dropped; one pass.
bool DropNonFiniteTriangles(std::span<GpuVertex> vertices, std::span<std::uint32_t> indices);

// Model-pipeline vertex of a surface vertex: a side without a material of its own gets the
// default colour, white in front and (0.8, 0.8, 0.8) behind; mask = front flag + 2 x back flag.
GpuVertex ToGpuVertex(const drawing::MeshVertex& vertex);
inline constexpr std::array<float, 4> kDefaultFrontColor{1, 1, 1, 1};
inline constexpr std::array<float, 4> kDefaultBackColor{0.8f, 0.8f, 0.8f, 1};

// One line record per edge from edge vertices taken in pairs (start, end; an odd last vertex
// is ignored): colour and explicit flag from the first vertex, opaque black and 0 without a
// material, so that only unpainted edges take an inherited colour. An edge with an end that
// is not finite has no record.
std::vector<LineInstance> MakeEdgeInstances(std::span<const drawing::MeshVertex> edge_vertices);
inline constexpr std::array<float, 4> kDefaultEdgeColor{0, 0, 0, 1};

// World-space boxes of one uploaded instance (model coordinates).
struct InstanceBounds {
    std::optional<cgmath::BBox3<double>> visible;  // surfaces not hidden and visible edges
    std::optional<cgmath::BBox3<double>> all;      // every surface, visible and hidden edges
};

// Walks every vertex the instance's ranges reference and every edge vertex, mapped by the
// world transform in double precision.
InstanceBounds ComputeInstanceBounds(const drawing::MeshResource& mesh, const cgmath::Affine3<double>& world);

// Index into the view bounds for the two display flags.
constexpr std::size_t ViewBoundsIndex(bool show_hidden_objects, bool show_hidden_geometry) {
    return 2 * std::size_t{show_hidden_objects} + std::size_t{show_hidden_geometry};
}

// The scene as uploaded, parallel to the renderer's GPU mesh list.
struct UploadedScene {
    drawing::InstanceList instances;
    std::optional<cgmath::BBox3<double>> bounds;
    drawing::SceneStatistics statistics;
    std::uint64_t model_serial = 0;
    std::uint64_t model_revision = 0;
    // By ViewBoundsIndex: [0] visible boxes and [1] all boxes of the instances not hidden;
    // [2] and [3] the same over every instance.
    std::array<std::optional<cgmath::BBox3<double>>, 4> view_bounds;
    std::vector<InstanceBounds> instance_bounds;  // one per instance, in instance order
    // Instances whose boxes this upload computed rather than kept from the previous one.
    std::uint64_t computed_instance_bounds = 0;
};

}  // namespace render::detail
