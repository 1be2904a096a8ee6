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
#include "drawing/MeshLayout.h"
#include "drawing/MeshResource.h"
#include "drawing/RenderScene.h"
#include "gfx/Types.h"
#include "render/LineRenderer.h"
#include "render/ModelPipelines.h"
#include "render/RenderError.h"

namespace render::detail {

// World-space boxes of one uploaded instance (model coordinates).
struct InstanceBounds {
    std::optional<cgmath::BBox3<double>> visible;  // surfaces not hidden and visible edges
    std::optional<cgmath::BBox3<double>> all;      // every surface, visible and hidden edges
};

// Where the blocks of a large mesh (one with a drawing::MeshLayout) sit in its GPU
// buffers, so that a mesh patched from it rewrites only the slots holding blocks it
// meshed anew. A slot holds the blocks whose first ids lie from its first id up to the
// next slot's. Its region in every buffer has room to grow; past what it holds, an index
// region holds degenerate triangles and a segment region padding records, which draw
// nothing. Slots are made from the blocks at a full upload, one after the other, and
// every buffer keeps spare room at its end: a patch whose blocks outgrow a slot's region
// of one face group or edge list moves that region there, with room for half as much
// again as it holds, so a face group or edge list draws as the runs its slots' regions
// make in slot order (one run until a region moves). A patch that does not fit uploads
// the mesh whole again.
struct GpuSlots {
    struct FaceSlot {
        std::uint64_t first_id = 0;
        // Per face group, in items of the vertex and index buffers.
        std::array<std::uint64_t, 6> vertex_offset{};
        std::array<std::uint64_t, 6> vertex_capacity{};
        std::array<std::uint64_t, 6> index_offset{};
        std::array<std::uint64_t, 6> index_capacity{};
    };
    struct EdgeSlot {
        std::uint64_t first_id = 0;
        // In records of the visible and hidden segment buffers.
        std::uint64_t visible_offset = 0;
        std::uint64_t visible_capacity = 0;
        std::uint64_t hidden_offset = 0;
        std::uint64_t hidden_capacity = 0;
    };
    // What a slot holds, in context coordinates as the identity transform maps them, so that
    // an instance placed with the identity gets its boxes without walking the whole mesh.
    // `finite` is false when a position is not finite (the boxes are then not used).
    struct SlotBounds {
        InstanceBounds bounds;
        bool finite = true;
    };
    std::vector<FaceSlot> faces;
    std::vector<EdgeSlot> edges;
    std::vector<SlotBounds> face_bounds;  // parallel to faces
    std::vector<SlotBounds> edge_bounds;  // parallel to edges
    // Each buffer's spare room, in items: from the first free one to the end.
    std::uint64_t vertex_end = 0;
    std::uint64_t vertex_size = 0;
    std::uint64_t index_end = 0;
    std::uint64_t index_size = 0;
    std::uint64_t visible_end = 0;
    std::uint64_t visible_size = 0;
    std::uint64_t hidden_end = 0;
    std::uint64_t hidden_size = 0;
};

// A stretch of a buffer drawn by one call, in items (indices or line records).
struct BufferRun {
    std::uint32_t first = 0;
    std::uint32_t count = 0;
    friend bool operator==(const BufferRun&, const BufferRun&) = default;
};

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
    // The runs of records each segment buffer draws, in order, together as many as its
    // count (one run, but several for a slotted mesh whose regions moved).
    std::vector<BufferRun> visible_runs;
    std::vector<BufferRun> hidden_runs;
    // The mesh's ranges, with first index and index count in the index buffer (a slotted
    // mesh's ranges also cover the room its slots leave).
    std::vector<drawing::SurfaceRange> ranges;
    // Parallel to ranges: the runs of the index buffer that draw each, in order (one, but
    // several for a range of a slotted mesh whose regions moved).
    std::vector<std::vector<BufferRun>> range_runs;
    // Present when the buffers are laid out in slots (Dynamic buffers); the counts above
    // then count padding records too.
    std::optional<GpuSlots> slots;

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

// As UploadMesh for a mesh with a layout: Dynamic buffers laid out in slots, one per block.
std::expected<std::shared_ptr<GpuMesh>, RenderError> UploadSlottedMesh(
    std::shared_ptr<const drawing::MeshResource> mesh, const drawing::MeshLayout& layout);

// The rewrite of `base`'s buffers that turns them into those of `mesh`, patched (as
// `layout` tells) from base's mesh: the slots holding blocks meshed anew, converted. Made
// without touching the GPU; Apply writes it. A slot's region of a face group or edge
// list that the new blocks outgrow moves to the spare room. Nothing when they do not fit base's slots
// or spare room, or base is not slotted.
class SlotPatch {
public:
    static std::optional<SlotPatch> Plan(std::shared_ptr<const drawing::MeshResource> mesh,
                                         const drawing::MeshLayout& layout, const GpuMesh& base);
    // Writes the changed regions into base's buffers and moves the buffers into the
    // returned GPU mesh (base keeps none). Empty when the graphics layer refused a write.
    std::shared_ptr<GpuMesh> Apply(GpuMesh& base);
    // Bytes the patch writes.
    std::size_t WrittenBytes() const;

private:
    struct Write {
        int buffer = 0;  // 0 surface vertices, 1 surface indices, 2 visible, 3 hidden segments
        std::size_t offset = 0;  // bytes
        std::vector<std::byte> bytes;
    };
    std::shared_ptr<GpuMesh> next_;  // buffers 0 until applied
    std::vector<Write> writes_;
};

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

// Walks every vertex the instance's ranges reference and every edge vertex (of a mesh in
// parts, those of its parts: the same points), mapped by the world transform in double
// precision.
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
    // Meshes this upload wrote in part into the buffers of the mesh they were patched from,
    // and the bytes it wrote for them.
    std::uint64_t patched_meshes = 0;
    std::uint64_t patched_bytes = 0;
};

}  // namespace render::detail
