// Scene upload: GPU meshes made once per mesh object and shared across uploads, and the
// per-instance and per-view boxes, kept for instances whose path, transform and mesh stay.
#include "render/SceneUpload.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <functional>
#include <unordered_map>
#include <unordered_set>
#include <utility>

#include <spdlog/spdlog.h>

#include "gfx/Gfx.h"
#include "render/Renderer.h"
#include "render/src/RendererData.h"

namespace render::detail {

namespace {

constexpr std::string_view kUploadFailed = "failed to upload a model mesh";

template <typename T>
gfx::Buffer MakeImmutableBuffer(gfx::BufferType type, std::span<const T> items, std::string_view label) {
    return gfx::MakeBuffer({.type = type, .data = std::as_bytes(items), .label = label});
}

cgmath::Point3<double> ToDouble(const cgmath::Point3<float>& p) { return {p.x, p.y, p.z}; }

}  // namespace

// Destroys the buffers only while the graphics layer is up, but clears the handles and counts in
// either case, so a second call meets empty handles. The runs and ranges are left alone.
void GpuMesh::Release() {
    if (gfx::IsSetUp()) {
        for (const gfx::Buffer buffer : {surface_vertices, surface_indices, visible_segments, hidden_segments}) {
            gfx::Destroy(buffer);
        }
    }
    surface_vertices = surface_indices = visible_segments = hidden_segments = {};
    visible_segment_count = hidden_segment_count = 0;
}

// The mask has bit 0 for a front material and bit 1 for a back one: front only gives 1, back only
// 2, both 3. A side without material gets the default colour, and the clear bit lets the shader
// tell that from a colour of its own.
GpuVertex ToGpuVertex(const drawing::MeshVertex& vertex) {
    return GpuVertex{
        .position = {vertex.position.x, vertex.position.y, vertex.position.z},
        .normal = {vertex.normal.x, vertex.normal.y, vertex.normal.z},
        .front_color = vertex.front_has_material != 0 ? vertex.front_color : kDefaultFrontColor,
        .back_color = vertex.back_has_material != 0 ? vertex.back_color : kDefaultBackColor,
        .appearance_mask = std::uint32_t{vertex.front_has_material != 0} + 2u * std::uint32_t{vertex.back_has_material != 0},
    };
}

// Neither list changes its length: a bad vertex is moved to the origin, and a triangle that uses
// it is collapsed to a single corner, which covers no pixels. Ranges and offsets computed from the
// counts therefore stay right. With vertex 5 bad, the triangle 4, 5, 6 becomes 5, 5, 5. Returns
// whether a bad vertex was found, even if no triangle uses it.
bool DropNonFiniteTriangles(std::span<GpuVertex> vertices, std::span<std::uint32_t> indices) {
    std::vector<std::uint8_t> dropped(vertices.size(), 0);
    bool any = false;
    for (std::size_t i = 0; i < vertices.size(); ++i) {
        auto& p = vertices[i].position;
        if (std::isfinite(p[0]) && std::isfinite(p[1]) && std::isfinite(p[2])) continue;
        p = {0, 0, 0};
        dropped[i] = 1;
        any = true;
    }
    if (!any) return false;
    for (std::size_t t = 0; t + 2 < indices.size(); t += 3) {
        for (std::size_t k = 0; k < 3; ++k) {
            const std::uint32_t corner = indices[t + k];
            // The range test comes first, since a corner beyond the vertices would otherwise be
            // read outside `dropped`. Such an index is not mended here.
            if (corner >= dropped.size() || dropped[corner] == 0) continue;
            indices[t] = indices[t + 1] = indices[t + 2] = corner;
            break;
        }
    }
    return true;
}

// Takes the vertices in pairs and skips a pair with a non-finite end, so there may be fewer
// records than half the vertices. Code that places records in a buffer has to count records, not
// edges.
std::vector<LineInstance> MakeEdgeInstances(std::span<const drawing::MeshVertex> edge_vertices) {
    std::vector<LineInstance> records;
    records.reserve(edge_vertices.size() / 2);
    for (std::size_t i = 0; i + 1 < edge_vertices.size(); i += 2) {
        const drawing::MeshVertex& start = edge_vertices[i];
        const drawing::MeshVertex& end = edge_vertices[i + 1];
        if (!cgmath::IsFinite(start.position) || !cgmath::IsFinite(end.position)) continue;
        // The start vertex decides for the whole edge: its front material gives the colour, and
        // the end vertex's colour is not looked at. explicit_color tells a painted edge from one
        // with the default colour.
        const bool painted = start.front_has_material != 0;
        records.push_back(LineInstance{
            .start = {start.position.x, start.position.y, start.position.z},
            .end = {end.position.x, end.position.y, end.position.z},
            .color = painted ? start.front_color : kDefaultEdgeColor,
            .explicit_color = painted ? 1.0f : 0.0f,
        });
    }
    return records;
}

// Uploads the mesh whole into immutable buffers without growth room. The result has no slots, so
// SlotPatch::Plan turns it down as a base and a later change of the mesh needs another upload.
std::expected<std::shared_ptr<GpuMesh>, RenderError> UploadMesh(std::shared_ptr<const drawing::MeshResource> mesh) {
    auto gpu = std::make_shared<GpuMesh>();
    gpu->mesh = std::move(mesh);
    // A null mesh is not an error: it yields a GPU mesh without buffers, so the positions in the
    // scene's mesh list still line up.
    if (!gpu->mesh) return gpu;
    // A mesh in parts goes up as the lists its parts stand for.
    std::optional<drawing::MeshResource> joined;
    if (gpu->mesh->InParts()) joined = drawing::Flattened(*gpu->mesh);
    const drawing::MeshResource& m = joined ? *joined : *gpu->mesh;
    gpu->ranges = m.ranges;
    // A plain mesh draws a range in one piece, so its list of runs has a single entry. Slotted
    // meshes may need several.
    for (const drawing::SurfaceRange& range : m.ranges) gpu->range_runs.push_back({{range.first_index, range.index_count}});

    bool complete = true;
    if (!m.surface_vertices.empty()) {
        std::vector<GpuVertex> vertices(m.surface_vertices.size());
        std::ranges::transform(m.surface_vertices, vertices.begin(), ToGpuVertex);
        // The indices are copied only for a mesh with positions to leave out.
        std::span<const std::uint32_t> indices(m.surface_indices);
        std::vector<std::uint32_t> mended;
        const auto finite = [](const GpuVertex& v) {
            return std::ranges::all_of(v.position, [](float c) { return std::isfinite(c); });
        };
        if (!std::ranges::all_of(vertices, finite)) {
            mended.assign(m.surface_indices.begin(), m.surface_indices.end());
            // Works on the converted copies; the mesh itself keeps its original positions.
            DropNonFiniteTriangles(vertices, mended);
            indices = mended;
            spdlog::warn("A model mesh holds positions single precision cannot draw; their triangles are left out");
        }
        gpu->surface_vertices = MakeImmutableBuffer(gfx::BufferType::Vertex, std::span<const GpuVertex>(vertices),
                                                    "model-surface-vertices");
        // A failed buffer does not return at once. The result is gathered in `complete` and tested
        // once at the end, where dropping gpu gives back the buffers that were made.
        complete = gfx::IsValid(gpu->surface_vertices);
        // Vertices without indices (no mesh builder makes them) would leave nothing to draw.
        if (!m.surface_indices.empty()) {
            gpu->surface_indices = MakeImmutableBuffer(gfx::BufferType::Index,
                                                       indices,
                                                       "model-surface-indices");
            complete = complete && gfx::IsValid(gpu->surface_indices);
        }
    }
    const auto make_segments = [&complete](std::span<const drawing::MeshVertex> edge_vertices, gfx::Buffer& buffer,
                                            std::uint32_t& count) {
        const std::vector<LineInstance> records = MakeEdgeInstances(edge_vertices);
        // A list whose edges were all left out gets no buffer, and its count stays as it was set
        // up.
        if (records.empty()) return;
        buffer = MakeImmutableBuffer(gfx::BufferType::Vertex, std::span<const LineInstance>(records),
                                     "model-edge-segments");
        count = static_cast<std::uint32_t>(records.size());
        complete = complete && gfx::IsValid(buffer);
    };
    make_segments(m.visible_edge_vertices, gpu->visible_segments, gpu->visible_segment_count);
    make_segments(m.hidden_edge_vertices, gpu->hidden_segments, gpu->hidden_segment_count);
    gpu->visible_runs = {{0, gpu->visible_segment_count}};
    gpu->hidden_runs = {{0, gpu->hidden_segment_count}};

    if (!complete) return std::unexpected(RenderError{2, std::string(kUploadFailed)});  // gpu releases its buffers
    return gpu;
}

// ---- slotted meshes ----------------------------------------------------------------------------

namespace {

// A group is a range kind plus 3 for hidden geometry, so groups 0 to 2 are visible and 3 to 5
// hidden. The tests g < 3 and group < 3 below depend on this order.
constexpr int kFaceGroups = 6;

// Room a slot's region keeps for growth: an eighth of what it holds and at least the
// first amount of items; the last slot, where entities added later land, at least the
// second.
constexpr std::uint64_t kRoomDivisor = 8;
constexpr std::uint64_t kVertexRoom = 64;
constexpr std::uint64_t kLastVertexRoom = 2048;
constexpr std::uint64_t kIndexRoom = 96;
constexpr std::uint64_t kLastIndexRoom = 3072;
constexpr std::uint64_t kLineRoom = 32;
constexpr std::uint64_t kLastLineRoom = 1024;
// Vertex positions and index counts must stay within 32-bit indices.
constexpr std::uint64_t kIndexLimit = 0xFFFFFFFFu;

// A slot holding 800 vertices gets 800 + 100 + 64 = 964 places, and as the last slot 800 + 100 +
// 2048 = 2948. An empty slot still gets the fixed room, so it can take its first items in place.
std::uint64_t WithRoom(std::uint64_t used, bool last, std::uint64_t room, std::uint64_t last_room) {
    return used + used / kRoomDivisor + (last ? last_room : room);
}

// Spare room at the end of the surface buffers, where regions that outgrow their slot
// move: a quarter of the slots' room, and at least the last slot's room.
constexpr std::uint64_t kSpareDivisor = 4;
// Slots that take 8000 vertices are followed by 2000 + 2048 = 4048 spare ones.
std::uint64_t SpareRoom(std::uint64_t total, std::uint64_t least) { return total / kSpareDivisor + least; }

// Room a region that moves to the spare room takes: half as much again as it holds,
// and the room every slot keeps, so that a region growing one face at a time moves
// only each time it has grown by half.
std::uint64_t MovedRoom(std::uint64_t used, std::uint64_t room) { return used + used / 2 + room; }

// Index capacity: whole triangles.
std::uint64_t WholeTriangles(std::uint64_t count) { return (count + 2) / 3 * 3; }

// Slot boxes are kept in the mesh's own coordinates, that is, under this transform.
// SlotBoundsAtIdentity compares an instance's transform with it before using them.
constexpr auto kIdentity = cgmath::Affine3<double>::Identity();

// The blocks [begin, end) of a layout that one slot holds.
struct BlockSpan {
    std::size_t begin = 0;
    std::size_t end = 0;
};

// For each slot (by first id, ascending), the blocks whose first ids lie in it; empty
// when some block does not lie in any slot.
template <typename Block, typename Slot>
std::optional<std::vector<BlockSpan>> SpansOf(const std::vector<Block>& blocks, const std::vector<Slot>& slots) {
    // One pass over both lists, which relies on the blocks ascending by first id as well. Slots
    // starting at ids 10, 20 and 30 with blocks at 10, 15, 20 and 40 give the spans [0, 2), [2, 3)
    // and [3, 4).
    std::vector<BlockSpan> spans(slots.size());
    std::size_t b = 0;
    for (std::size_t s = 0; s < slots.size(); ++s) {
        // In ascending lists this can only happen at the first slot, since the loop below has used
        // up the blocks that start before a later one.
        if (b < blocks.size() && blocks[b].first_id < slots[s].first_id) return std::nullopt;
        spans[s].begin = b;
        // The last slot has no upper bound, so blocks with new, higher ids land in it. That is why
        // it gets the larger room.
        const bool last = s + 1 == slots.size();
        while (b < blocks.size() && (last || blocks[b].first_id < slots[s + 1].first_id)) ++b;
        spans[s].end = b;
    }
    // Blocks can be left over only when there are no slots at all.
    if (b != blocks.size()) return std::nullopt;
    return spans;
}

// Decides whether a patch touches a slot. A slot without a flagged block keeps its region and its
// boxes from the base, so a block that changed without the flag would go on being drawn in its old
// form.
template <typename Block>
bool AnyRemeshed(const std::vector<Block>& blocks, BlockSpan span) {
    for (std::size_t b = span.begin; b < span.end; ++b) {
        if (blocks[b].remeshed) return true;
    }
    return false;
}

// What one slot holds of one face group: vertices and indices.
struct FaceRegion {
    std::uint64_t vertex_count = 0;
    std::uint64_t index_count = 0;
};

// Adds up the layout's counts without looking at the parts, which is sound once Describes has
// compared the two.
FaceRegion RegionOf(const drawing::MeshLayout& layout, BlockSpan span, std::size_t group) {
    FaceRegion region;
    for (std::size_t b = span.begin; b < span.end; ++b) {
        region.vertex_count += layout.face_blocks[b].vertices[group];
        region.index_count += layout.face_blocks[b].indices[group];
    }
    return region;
}

// What one slot holds of the edges: vertices of the visible and hidden lists.
struct EdgeRegion {
    std::uint64_t visible_count = 0;
    std::uint64_t hidden_count = 0;
};

EdgeRegion RegionOf(const drawing::MeshLayout& layout, BlockSpan span) {
    EdgeRegion region;
    for (std::size_t b = span.begin; b < span.end; ++b) {
        // The layout counts edges and the parts hold two vertices for each, hence the factor.
        // Callers halve the sum again to get line records.
        region.visible_count += 2 * layout.edge_blocks[b].visible;
        region.hidden_count += 2 * layout.edge_blocks[b].hidden;
    }
    return region;
}

// Whether the mesh is held in parts, one per block of the layout, of the sizes the
// layout's counts give.
bool Describes(const drawing::MeshLayout& layout, const drawing::MeshResource& mesh) {
    // Both upload paths for slots call this first. Later code then indexes the parts by block
    // number, dereferences them without a test and sizes regions from the layout. A mismatch sends
    // the mesh to a plain upload instead.
    if (layout.face_blocks.empty() || layout.edge_blocks.empty() ||
        mesh.face_parts.size() != layout.face_blocks.size() || mesh.edge_parts.size() != layout.edge_blocks.size()) {
        return false;
    }
    for (std::size_t b = 0; b < layout.face_blocks.size(); ++b) {
        const drawing::MeshFacePart* part = mesh.face_parts[b].get();
        if (part == nullptr) return false;
        for (std::size_t g = 0; g < kFaceGroups; ++g) {
            if (part->vertices[g].size() != layout.face_blocks[b].vertices[g] ||
                part->indices[g].size() != layout.face_blocks[b].indices[g]) {
                return false;
            }
        }
    }
    for (std::size_t b = 0; b < layout.edge_blocks.size(); ++b) {
        const drawing::MeshEdgePart* part = mesh.edge_parts[b].get();
        if (part == nullptr || part->visible.size() != 2 * layout.edge_blocks[b].visible ||
            part->hidden.size() != 2 * layout.edge_blocks[b].hidden) {
            return false;
        }
    }
    return true;
}

// Extends a slot's boxes by the points the indices of one face group of the parts of
// `span` reference (as ComputeInstanceBounds does with the identity).
void ExtendFaceBounds(const drawing::MeshResource& mesh, BlockSpan span, std::size_t group, bool visible_group,
                      GpuSlots::SlotBounds& bounds) {
    // Goes by the indices and not by the vertex list, so a vertex that no index uses does not
    // widen the boxes. An index beyond its part's vertices is passed over.
    for (std::size_t b = span.begin; b < span.end; ++b) {
        const drawing::MeshFacePart& part = *mesh.face_parts[b];
        const auto& part_vertices = part.vertices[group];
        for (const std::uint32_t index : part.indices[group]) {
            if (index >= part_vertices.size()) continue;
            const cgmath::Point3<float>& p = part_vertices[index].position;
            // Marks the slot's boxes as unusable as a shortcut; SlotBoundsAtIdentity then gives up
            // and the instance's boxes come from a walk over the mesh.
            if (!cgmath::IsFinite(p)) bounds.finite = false;
            const cgmath::Point3<double> q = kIdentity.TransformPoint(ToDouble(p));
            if (visible_group) cgmath::ExtendBox(bounds.bounds.visible, q);
            cgmath::ExtendBox(bounds.bounds.all, q);
        }
    }
}

// Converts one face group of the parts of `span` into the first items of `vertices`
// (which go to the vertex buffer from `gpu_vertex` on) and into `indices`, whose room is
// filled with degenerate triangles on vertex `pad`; extends the slot's boxes. Returns
// whether positions single precision cannot draw were left out.
bool WriteFaceRegion(const drawing::MeshResource& mesh, BlockSpan span, std::size_t group, std::uint64_t gpu_vertex,
                     std::uint64_t pad, std::span<GpuVertex> vertices, std::span<std::uint32_t> indices,
                     bool visible_group, GpuSlots::SlotBounds& bounds) {
    // The boxes are taken from the mesh's own positions, not from the converted copy, in which bad
    // positions are moved to the origin.
    ExtendFaceBounds(mesh, span, group, visible_group, bounds);
    std::uint64_t vertex_count = 0;
    std::uint64_t index_count = 0;
    for (std::size_t b = span.begin; b < span.end; ++b) {
        const drawing::MeshFacePart& part = *mesh.face_parts[b];
        const auto& part_vertices = part.vertices[group];
        std::ranges::transform(part_vertices, vertices.begin() + static_cast<std::ptrdiff_t>(vertex_count),
                               ToGpuVertex);
        for (const std::uint32_t index : part.indices[group]) {
            // A part's indices count from its own first vertex, so they are shifted by the
            // vertices of the parts before it. After a part of 10 vertices, index 2 of the next
            // one becomes 12.
            indices[index_count++] = static_cast<std::uint32_t>(index + vertex_count);
        }
        vertex_count += part_vertices.size();
    }
    // Has to come before the offset is added, because it looks the indices up in `vertices`, which
    // starts at this region's first written vertex.
    const bool dropped = DropNonFiniteTriangles(vertices.first(vertex_count), indices.first(index_count));
    const auto offset = static_cast<std::uint32_t>(gpu_vertex);
    // Now the indices count from the start of the whole vertex buffer: with the region written
    // from vertex 964 on, the local index 12 becomes 976.
    for (std::uint64_t k = 0; k < index_count; ++k) indices[k] += offset;
    // The region is drawn to its full capacity, so the unused places must hold something harmless.
    // Three equal indices make a triangle without area, and this also overwrites what an earlier,
    // longer content left there.
    std::fill(indices.begin() + static_cast<std::ptrdiff_t>(index_count), indices.end(),
              static_cast<std::uint32_t>(pad));
    return dropped;
}

// Extends a slot's boxes by the visible or hidden edges of the parts of `span`; returns
// how many line records they make (edges with both ends finite).
std::uint64_t ExtendEdgeBounds(const drawing::MeshResource& mesh, BlockSpan span, bool visible,
                               GpuSlots::SlotBounds& bounds) {
    // The count uses the same rule as MakeEdgeInstances, so it tells a patch where the records of
    // the kept blocks end. Three edges, one of them with a non-finite end, count as two records.
    std::uint64_t records = 0;
    for (std::size_t b = span.begin; b < span.end; ++b) {
        const drawing::MeshEdgePart& part = *mesh.edge_parts[b];
        const auto& edge_vertices = visible ? part.visible : part.hidden;
        for (std::size_t i = 0; i < edge_vertices.size(); ++i) {
            const cgmath::Point3<float>& p = edge_vertices[i].position;
            if (!cgmath::IsFinite(p)) bounds.finite = false;
            const cgmath::Point3<double> q = kIdentity.TransformPoint(ToDouble(p));
            if (visible) cgmath::ExtendBox(bounds.bounds.visible, q);
            cgmath::ExtendBox(bounds.bounds.all, q);
            // An odd position is the end of an edge, so the test runs once for a pair and looks
            // back at its start.
            if (i % 2 == 1 && cgmath::IsFinite(p) && cgmath::IsFinite(edge_vertices[i - 1].position)) ++records;
        }
    }
    return records;
}

// Converts the visible or hidden edges of the parts of `span` into the first records of
// `records`, padding the rest; extends the slot's boxes.
void WriteEdgeRegion(const drawing::MeshResource& mesh, BlockSpan span, bool visible, std::span<LineInstance> records,
                     GpuSlots::SlotBounds& bounds) {
    // Runs for the boxes alone; the number of records is not needed, as `out` below finds the end
    // of the written ones.
    ExtendEdgeBounds(mesh, span, visible, bounds);
    auto out = records.begin();
    for (std::size_t b = span.begin; b < span.end; ++b) {
        const drawing::MeshEdgePart& part = *mesh.edge_parts[b];
        // Records of successive blocks are packed without gaps. `records` must have room for them,
        // which holds as long as the capacity is at least the number of edges.
        out = std::ranges::copy(MakeEdgeInstances(visible ? part.visible : part.hidden), out).out;
    }
    // The whole capacity is drawn, so the rest of the region must not keep lines from an earlier
    // content.
    std::fill(out, records.end(), kPaddingLine);
}

// The blocks of a slot's span before its first re-meshed one, and from there on: what
// a patch keeps in place in the slot's regions and what it writes.
std::pair<BlockSpan, BlockSpan> SplitAtFirstRemeshed(const auto& blocks, BlockSpan span) {
    // With blocks A, B, C, D and B and D re-meshed, A is kept and B, C and D are written. C has
    // not changed, but B may have a new size, which shifts what follows it. Without a re-meshed
    // block the second span is empty.
    std::size_t first = span.begin;
    while (first < span.end && !blocks[first].remeshed) ++first;
    return {BlockSpan{span.begin, first}, BlockSpan{first, span.end}};
}

// Adds a region of `count` items from `first` to the runs that draw a list: joined to
// the last run when it follows it; an empty region adds nothing but a first run.
void AppendRegion(std::vector<BufferRun>& runs, std::uint64_t first, std::uint64_t count) {
    // After a run of 96 items from 0, a region of 105 from 96 makes it one run of 201, and a
    // region from 300 starts a new run. An empty region is recorded when it comes first, so the
    // list has a front to read.
    if (!runs.empty() && runs.back().first + runs.back().count == first) {
        runs.back().count += static_cast<std::uint32_t>(count);
    } else if (count != 0 || runs.empty()) {
        runs.push_back({static_cast<std::uint32_t>(first), static_cast<std::uint32_t>(count)});
    }
}

// Places the mesh's ranges over the slots' index regions: a group's range is drawn by
// its region in every slot, in slot order, regions that follow each other joined in
// one run. Its first index is the first region's, its count that of all of them.
void PlaceSlottedRanges(GpuMesh& gpu, const std::vector<drawing::SurfaceRange>& ranges, const GpuSlots& slots) {
    // Starts from the mesh's own ranges for their kind and hidden flag, then replaces their
    // positions, which refer to the joined lists and not to the slotted buffer.
    gpu.ranges = ranges;
    gpu.range_runs.assign(ranges.size(), {});
    for (std::size_t r = 0; r < ranges.size(); ++r) {
        drawing::SurfaceRange& range = gpu.ranges[r];
        std::vector<BufferRun>& runs = gpu.range_runs[r];
        const std::size_t group = static_cast<std::size_t>(range.kind) + (range.hidden != 0 ? 3 : 0);
        // A range outside the known groups, or a mesh without face slots, keeps the position it
        // came with as a single run.
        if (group >= kFaceGroups || slots.faces.empty()) {
            runs.push_back({range.first_index, range.index_count});
            continue;
        }
        std::uint64_t count = 0;
        for (const GpuSlots::FaceSlot& slot : slots.faces) {
            // Takes the capacity and not the used count. The padding draws nothing, and
            // neighbouring regions stay joined, so an unpatched mesh needs one run for a range.
            AppendRegion(runs, slot.index_offset[group], slot.index_capacity[group]);
            count += slot.index_capacity[group];
        }
        // Once a patch has moved a region, the range is no longer one stretch of the buffer. The
        // first index and the count then give just the start and the total; the runs say what to
        // draw.
        range.first_index = runs.front().first;
        range.index_count = static_cast<std::uint32_t>(count);
    }
}

// Places the edge lists that have a buffer over the slots' segment regions, as the
// ranges above.
void PlaceSlottedEdges(GpuMesh& gpu, const GpuSlots& slots, bool visible_list, bool hidden_list) {
    // Cleared first because AppendRegion adds to what is there. A list without a buffer keeps no
    // runs and a count of zero.
    gpu.visible_runs.clear();
    gpu.hidden_runs.clear();
    gpu.visible_segment_count = gpu.hidden_segment_count = 0;
    for (const GpuSlots::EdgeSlot& slot : slots.edges) {
        if (visible_list) {
            AppendRegion(gpu.visible_runs, slot.visible_offset, slot.visible_capacity);
            // Padding records are counted too, since the count follows the capacity.
            gpu.visible_segment_count += static_cast<std::uint32_t>(slot.visible_capacity);
        }
        if (hidden_list) {
            AppendRegion(gpu.hidden_runs, slot.hidden_offset, slot.hidden_capacity);
            gpu.hidden_segment_count += static_cast<std::uint32_t>(slot.hidden_capacity);
        }
    }
}

// Makes a copy, because the patch keeps its bytes until Apply while the vectors they come from end
// with a loop step in Plan.
template <typename T>
std::vector<std::byte> BytesOf(std::span<const T> items) {
    const auto bytes = std::as_bytes(items);
    return {bytes.begin(), bytes.end()};
}

// Dynamic usage is what lets SlotPatch::Apply write into the buffer later; UploadMesh makes
// immutable ones.
template <typename T>
gfx::Buffer MakeDynamicBuffer(gfx::BufferType type, std::span<const T> items, std::string_view label) {
    return gfx::MakeBuffer({.type = type, .usage = gfx::BufferUsage::Dynamic, .data = std::as_bytes(items),
                            .label = label});
}

constexpr std::string_view kMendedWarning =
    "A model mesh holds positions single precision cannot draw; their triangles are left out";

}  // namespace

std::expected<std::shared_ptr<GpuMesh>, RenderError> UploadSlottedMesh(std::shared_ptr<const drawing::MeshResource> mesh,
                                                                       const drawing::MeshLayout& layout) {
    // Gives a slot to every block, with room to grow in each face group and edge list, and adds
    // spare room at the ends of the buffers. A later SlotPatch can then rewrite single slots in
    // place of the whole mesh. A mesh that its layout does not describe goes up without slots, and
    // a null mesh takes that way too.
    if (!mesh || !Describes(layout, *mesh)) return UploadMesh(std::move(mesh));
    // Refers to the mesh object and not to the pointer, so it stays valid after `mesh` has been
    // moved into gpu.
    const drawing::MeshResource& m = *mesh;
    GpuSlots slots;
    const std::size_t face_slots = layout.face_blocks.size();
    slots.faces.resize(face_slots);
    slots.face_bounds.resize(face_slots);
    std::uint64_t vertex_total = 0;
    std::uint64_t index_total = 0;
    // The groups are the outer loop, so the regions of one group lie side by side over the slots
    // and a range can be drawn as one run at first.
    for (std::size_t g = 0; g < kFaceGroups; ++g) {
        for (std::size_t s = 0; s < face_slots; ++s) {
            GpuSlots::FaceSlot& slot = slots.faces[s];
            slot.first_id = layout.face_blocks[s].first_id;
            const FaceRegion region = RegionOf(layout, {s, s + 1}, g);
            const bool last = s + 1 == face_slots;
            slot.vertex_offset[g] = vertex_total;
            slot.vertex_capacity[g] = WithRoom(region.vertex_count, last, kVertexRoom, kLastVertexRoom);
            slot.index_offset[g] = index_total;
            // Rounded up so that no triangle straddles two regions: 300 indices get 300 + 37 + 96
            // = 433 places, rounded up to 435.
            slot.index_capacity[g] = WholeTriangles(WithRoom(region.index_count, last, kIndexRoom, kLastIndexRoom));
            vertex_total += slot.vertex_capacity[g];
            index_total += slot.index_capacity[g];
        }
    }
    // The end marks where the spare room begins; a patch that moves a region advances it. The size
    // is that of the buffer and stays fixed until the mesh is uploaded anew.
    slots.vertex_end = vertex_total;
    slots.vertex_size = vertex_total + SpareRoom(vertex_total, kLastVertexRoom);
    slots.index_end = index_total;
    slots.index_size = WholeTriangles(index_total + SpareRoom(index_total, kLastIndexRoom));
    // Room that 32-bit indices cannot reach: the mesh goes up whole, without room.
    if (slots.vertex_size > kIndexLimit || slots.index_size > kIndexLimit) return UploadMesh(std::move(mesh));

    auto gpu = std::make_shared<GpuMesh>();
    gpu->mesh = std::move(mesh);
    bool complete = true;
    // A mesh without surface vertices gets no surface buffers, though its face slots are still
    // recorded. Plan compares this with the next mesh and asks for a full upload when surfaces
    // appear.
    if (m.SurfaceVertexCount() != 0) {
        // Both arrays cover the spare room too, so the buffers are made at their full size. The
        // spare part holds zeros and lies outside the runs, so it is not drawn until a region
        // moves there.
        std::vector<GpuVertex> vertices(slots.vertex_size);
        std::vector<std::uint32_t> indices(slots.index_size);
        bool mended = false;
        for (std::size_t g = 0; g < kFaceGroups; ++g) {
            for (std::size_t s = 0; s < face_slots; ++s) {
                const GpuSlots::FaceSlot& slot = slots.faces[s];
                // The call stands to the left of ||, so the region is written even when an earlier
                // one has already set `mended`. With the operands swapped, the writing would stop
                // after the first mended region.
                mended = WriteFaceRegion(m, {s, s + 1}, g, slot.vertex_offset[g], slot.vertex_offset[g],
                                         std::span(vertices).subspan(slot.vertex_offset[g], slot.vertex_capacity[g]),
                                         std::span(indices).subspan(slot.index_offset[g], slot.index_capacity[g]),
                                         g < 3, slots.face_bounds[s]) ||
                         mended;
            }
        }
        if (mended) spdlog::warn(kMendedWarning);
        gpu->surface_vertices = MakeDynamicBuffer(gfx::BufferType::Vertex, std::span<const GpuVertex>(vertices),
                                                  "model-surface-vertices");
        gpu->surface_indices = MakeDynamicBuffer(gfx::BufferType::Index, std::span<const std::uint32_t>(indices),
                                                 "model-surface-indices");
        complete = gfx::IsValid(gpu->surface_vertices) && gfx::IsValid(gpu->surface_indices);
    }

    const std::size_t edge_slots = layout.edge_blocks.size();
    slots.edges.resize(edge_slots);
    slots.edge_bounds.resize(edge_slots);
    std::uint64_t visible_total = 0;
    std::uint64_t hidden_total = 0;
    for (std::size_t s = 0; s < edge_slots; ++s) {
        GpuSlots::EdgeSlot& slot = slots.edges[s];
        slot.first_id = layout.edge_blocks[s].first_id;
        const EdgeRegion region = RegionOf(layout, {s, s + 1});
        const bool last = s + 1 == edge_slots;
        slot.visible_offset = visible_total;
        // Two vertices make one record, so the count is halved before room is added. Offsets and
        // capacities of the edge slots are in records.
        slot.visible_capacity = WithRoom(region.visible_count / 2, last, kLineRoom, kLastLineRoom);
        slot.hidden_offset = hidden_total;
        slot.hidden_capacity = WithRoom(region.hidden_count / 2, last, kLineRoom, kLastLineRoom);
        visible_total += slot.visible_capacity;
        hidden_total += slot.hidden_capacity;
    }
    // As for the surfaces, the end is where spare room starts and the size is the whole buffer,
    // here in line records.
    slots.visible_end = visible_total;
    slots.visible_size = visible_total + SpareRoom(visible_total, kLastLineRoom);
    slots.hidden_end = hidden_total;
    slots.hidden_size = hidden_total + SpareRoom(hidden_total, kLastLineRoom);
    // A list without vertices stays empty and gets no buffer. The others start out filled with
    // padding, which covers the spare room as well.
    std::vector<LineInstance> visible(m.VisibleEdgeVertexCount() == 0 ? 0 : slots.visible_size, kPaddingLine);
    std::vector<LineInstance> hidden(m.HiddenEdgeVertexCount() == 0 ? 0 : slots.hidden_size, kPaddingLine);
    for (std::size_t s = 0; s < edge_slots; ++s) {
        const GpuSlots::EdgeSlot& slot = slots.edges[s];
        if (!visible.empty()) {
            // The visible and the hidden edges of a slot extend the same boxes; just the visible
            // ones count towards the visible box.
            WriteEdgeRegion(m, {s, s + 1}, true, std::span(visible).subspan(slot.visible_offset, slot.visible_capacity),
                            slots.edge_bounds[s]);
        }
        if (!hidden.empty()) {
            WriteEdgeRegion(m, {s, s + 1}, false, std::span(hidden).subspan(slot.hidden_offset, slot.hidden_capacity),
                            slots.edge_bounds[s]);
        }
    }
    const auto make_segments = [&complete](const std::vector<LineInstance>& records, gfx::Buffer& buffer) {
        if (records.empty()) return;
        buffer = MakeDynamicBuffer(gfx::BufferType::Vertex, std::span<const LineInstance>(records),
                                   "model-edge-segments");
        complete = complete && gfx::IsValid(buffer);
    };
    make_segments(visible, gpu->visible_segments);
    make_segments(hidden, gpu->hidden_segments);
    if (!complete) return std::unexpected(RenderError{2, std::string(kUploadFailed)});  // gpu releases its buffers

    PlaceSlottedRanges(*gpu, m.ranges, slots);
    // The edge lists are placed by whether a buffer exists, so a list without one has nothing to
    // draw although its slots have capacity.
    PlaceSlottedEdges(*gpu, slots, gpu->visible_segments.id != 0, gpu->hidden_segments.id != 0);
    // Stored last, because the placing above still reads the slots and this step moves them away.
    gpu->slots = std::move(slots);
    return gpu;
}

// Works out what has to be written to turn the base's buffers into the new mesh, without touching
// the base or the GPU. It compares the new layout's blocks with the base's slots, lays out the
// changed slots and collects the bytes. An empty result means that the mesh needs a full upload;
// since nothing was written, the caller can simply make one.
std::optional<SlotPatch> SlotPatch::Plan(std::shared_ptr<const drawing::MeshResource> mesh,
                                         const drawing::MeshLayout& layout, const GpuMesh& base) {
    if (!mesh || !base.slots || !Describes(layout, *mesh)) return std::nullopt;
    const drawing::MeshResource& m = *mesh;
    // A list the mesh has and the base has no buffer for (or the other way round) needs a
    // full upload.
    const bool has_surfaces = m.SurfaceVertexCount() != 0;
    // A patch can write into existing buffers but not make or remove one. An id of 0 stands for no
    // buffer.
    if (has_surfaces != (base.surface_vertices.id != 0) ||
        (m.VisibleEdgeVertexCount() != 0) != (base.visible_segments.id != 0) ||
        (m.HiddenEdgeVertexCount() != 0) != (base.hidden_segments.id != 0)) {
        return std::nullopt;
    }
    const GpuSlots& old = *base.slots;
    // The slots stay those of the base, while the blocks are the new mesh's. A slot may by now
    // hold several blocks, or none.
    const std::optional<std::vector<BlockSpan>> face_spans = SpansOf(layout.face_blocks, old.faces);
    const std::optional<std::vector<BlockSpan>> edge_spans = SpansOf(layout.edge_blocks, old.edges);
    if (!face_spans || !edge_spans) return std::nullopt;

    SlotPatch patch;
    patch.next_ = std::make_shared<GpuMesh>();
    GpuMesh& next = *patch.next_;
    next.mesh = std::move(mesh);
    // A copy, so the offsets, capacities and ends changed below leave the base as it is when the
    // plan is given up half-way.
    next.slots = old;
    GpuSlots& slots = *next.slots;

    bool mended = false;
    for (std::size_t s = 0; s < old.faces.size(); ++s) {
        if (!AnyRemeshed(layout.face_blocks, (*face_spans)[s])) continue;
        GpuSlots::FaceSlot& slot = slots.faces[s];
        // A box can be extended but not shrunk, so the slot's boxes start anew and are rebuilt
        // from its kept and its rewritten blocks.
        slots.face_bounds[s] = {};
        // The blocks before the first re-meshed one sit where they sat: only the rest is written.
        const auto [kept_in_place, rewritten_in_place] = SplitAtFirstRemeshed(layout.face_blocks, (*face_spans)[s]);
        for (std::size_t g = 0; g < kFaceGroups; ++g) {
            const FaceRegion region = RegionOf(layout, (*face_spans)[s], g);
            BlockSpan kept = kept_in_place;
            BlockSpan rewritten = rewritten_in_place;
            // Vertices and indices move together even when one of them would still fit, as one
            // test covers both. With a capacity of 964, a region grown to 1000 vertices moves to
            // the spare room and takes 1000 + 500 + 64 = 1564 places.
            if (region.vertex_count > slot.vertex_capacity[g] || region.index_count > slot.index_capacity[g]) {
                // The region moves to the spare room, written whole.
                const std::uint64_t vertex_capacity = MovedRoom(region.vertex_count, kVertexRoom);
                const std::uint64_t index_capacity = WholeTriangles(MovedRoom(region.index_count, kIndexRoom));
                if (slots.vertex_end + vertex_capacity > slots.vertex_size ||
                    slots.index_end + index_capacity > slots.index_size) {
                    // The spare room is used up. A full upload lays out the slots afresh with new
                    // room.
                    return std::nullopt;
                }
                slot.vertex_offset[g] = slots.vertex_end;
                slot.vertex_capacity[g] = vertex_capacity;
                slot.index_offset[g] = slots.index_end;
                slot.index_capacity[g] = index_capacity;
                // The old region's places are not handed out again; the runs built at the end
                // simply no longer cover them.
                slots.vertex_end += vertex_capacity;
                slots.index_end += index_capacity;
                // At the new place there is nothing to keep, so the kept span is empty and the
                // whole slot is written.
                kept = {(*face_spans)[s].begin, (*face_spans)[s].begin};
                rewritten = (*face_spans)[s];
            }
            if (!has_surfaces) continue;
            const FaceRegion in_place = RegionOf(layout, kept, g);
            // The kept blocks are not written, but their points still belong to the slot's boxes,
            // which were reset above.
            ExtendFaceBounds(m, kept, g, g < 3, slots.face_bounds[s]);
            const std::uint64_t first_vertex = slot.vertex_offset[g] + in_place.vertex_count;
            // The vertices are written up to the last used one, since leftovers behind it are not
            // referenced. The indices are written to the end of the region, so that old triangles
            // turn into padding: with 960 places and 300 kept, 660 are written.
            std::vector<GpuVertex> vertices(region.vertex_count - in_place.vertex_count);
            std::vector<std::uint32_t> indices(slot.index_capacity[g] - in_place.index_count);
            // The kept vertices lie before first_vertex, so the new indices are offset by it,
            // while the padding points at the first vertex of the region. The call stands left of
            // || so that it is not skipped.
            mended = WriteFaceRegion(m, rewritten, g, first_vertex, slot.vertex_offset[g], vertices, indices, g < 3,
                                     slots.face_bounds[s]) ||
                     mended;
            if (!vertices.empty()) {
                // The first member selects the buffer in the order Apply lists them: 0 vertices, 1
                // indices, 2 visible segments, 3 hidden segments. The second is an offset in
                // bytes, not in items.
                patch.writes_.push_back(
                    {0, first_vertex * sizeof(GpuVertex), BytesOf(std::span<const GpuVertex>(vertices))});
            }
            if (!indices.empty()) {
                patch.writes_.push_back({1, (slot.index_offset[g] + in_place.index_count) * sizeof(std::uint32_t),
                                         BytesOf(std::span<const std::uint32_t>(indices))});
            }
        }
    }
    if (mended) spdlog::warn(kMendedWarning);

    for (std::size_t s = 0; s < old.edges.size(); ++s) {
        if (!AnyRemeshed(layout.edge_blocks, (*edge_spans)[s])) continue;
        GpuSlots::EdgeSlot& slot = slots.edges[s];
        const EdgeRegion region = RegionOf(layout, (*edge_spans)[s]);
        // A list's region that its blocks outgrow moves to the spare room, written whole.
        const auto fits = [&](std::uint64_t records, std::uint64_t& offset, std::uint64_t& capacity,
                              std::uint64_t& end, std::uint64_t size, bool& moved) {
            // The region still fits and stays where it is. The records counted are edges, which is
            // an upper limit, as an edge with a non-finite end makes no record.
            if (records <= capacity) return true;
            const std::uint64_t room = MovedRoom(records, kLineRoom);
            // Too little spare room gives up the whole patch, not just this list.
            if (end + room > size) return false;
            offset = end;
            capacity = room;
            end += room;
            moved = true;
            return true;
        };
        bool visible_moved = false;
        bool hidden_moved = false;
        // Runs before the rewriting below because it changes the slot's offset and capacity
        // through the references. Visible and hidden lists move independently, as they have
        // separate buffers.
        if (!fits(region.visible_count / 2, slot.visible_offset, slot.visible_capacity, slots.visible_end,
                  slots.visible_size, visible_moved) ||
            !fits(region.hidden_count / 2, slot.hidden_offset, slot.hidden_capacity, slots.hidden_end,
                  slots.hidden_size, hidden_moved)) {
            return std::nullopt;
        }
        // Both lists share these boxes, so they are reset once, ahead of the two rewrites that
        // fill them again.
        slots.edge_bounds[s] = {};
        const auto [kept_in_place, rewritten_in_place] = SplitAtFirstRemeshed(layout.edge_blocks, (*edge_spans)[s]);
        const auto rewrite = [&](int buffer, gfx::Buffer base_buffer, std::uint64_t offset, std::uint64_t capacity,
                                 bool visible, bool moved) {
            if (base_buffer.id == 0) return;
            const BlockSpan whole = (*edge_spans)[s];
            const BlockSpan kept = moved ? BlockSpan{whole.begin, whole.begin} : kept_in_place;
            // The number of records the kept blocks made, which may be less than their edges.
            // Counting edges here would leave old records between the kept and the new ones.
            const std::uint64_t in_place = ExtendEdgeBounds(m, kept, visible, slots.edge_bounds[s]);
            // Reaches to the end of the region, so WriteEdgeRegion pads over records of the former
            // content.
            std::vector<LineInstance> records(capacity - in_place);
            WriteEdgeRegion(m, moved ? whole : rewritten_in_place, visible, records, slots.edge_bounds[s]);
            if (records.empty()) return;
            patch.writes_.push_back({buffer, (offset + in_place) * sizeof(LineInstance),
                                     BytesOf(std::span<const LineInstance>(records))});
        };
        rewrite(2, base.visible_segments, slot.visible_offset, slot.visible_capacity, true, visible_moved);
        rewrite(3, base.hidden_segments, slot.hidden_offset, slot.hidden_capacity, false, hidden_moved);
    }
    // Placed after the slot loops, when the regions have their final offsets. Untouched slots keep
    // their copied ones, and the runs split around regions that moved.
    PlaceSlottedRanges(next, m.ranges, slots);
    PlaceSlottedEdges(next, slots, base.visible_segments.id != 0, base.hidden_segments.id != 0);
    return patch;
}

// Writes the planned bytes into the base's buffers and hands the buffers over to the new GPU mesh.
// The base must be the one given to Plan and still own its buffers; it is left without them, so it
// can be neither drawn nor patched again. Meant to run once per patch.
std::shared_ptr<GpuMesh> SlotPatch::Apply(GpuMesh& base) {
    const std::array<gfx::Buffer, 4> buffers{base.surface_vertices, base.surface_indices, base.visible_segments,
                                             base.hidden_segments};
    bool written = true;
    for (const Write& write : writes_) {
        // The call stands before &&, so the remaining writes are still tried after one is refused.
        written = gfx::UpdateBufferRange(buffers[static_cast<std::size_t>(write.buffer)], write.offset, write.bytes) &&
                  written;
    }
    // The buffers move whatever happened: base's content is no longer its mesh's.
    next_->surface_vertices = std::exchange(base.surface_vertices, {});
    next_->surface_indices = std::exchange(base.surface_indices, {});
    next_->visible_segments = std::exchange(base.visible_segments, {});
    next_->hidden_segments = std::exchange(base.hidden_segments, {});
    // The caller gets no mesh and has to upload it whole.
    if (!written) return nullptr;  // next_ destroys the buffers
    return next_;
}

// Counts the bytes as they go to the GPU, so the padding up to the end of the rewritten regions is
// included.
std::size_t SlotPatch::WrittenBytes() const {
    std::size_t bytes = 0;
    for (const Write& write : writes_) bytes += write.bytes.size();
    return bytes;
}

// Transforms the points one by one and not the corners of a box, so the result is tight under
// rotation. Visible points extend both boxes and hidden ones only `all`, which therefore contains
// `visible`. A mesh without points leaves the boxes as they were made.
InstanceBounds ComputeInstanceBounds(const drawing::MeshResource& mesh, const cgmath::Affine3<double>& world) {
    InstanceBounds bounds;
    if (mesh.InParts()) {
        // The same points as the walk of the joined lists: each part's own indices and edges.
        for (std::size_t group = 0; group < kFaceGroups; ++group) {
            for (const auto& part : mesh.face_parts) {
                const auto& vertices = part->vertices[group];
                for (const std::uint32_t index : part->indices[group]) {
                    if (index >= vertices.size()) continue;
                    const cgmath::Point3<double> p = world.TransformPoint(ToDouble(vertices[index].position));
                    // The first three groups are the visible ones.
                    if (group < 3) cgmath::ExtendBox(bounds.visible, p);
                    cgmath::ExtendBox(bounds.all, p);
                }
            }
        }
        for (const auto& part : mesh.edge_parts) {
            for (const drawing::MeshVertex& vertex : part->visible) {
                const cgmath::Point3<double> p = world.TransformPoint(ToDouble(vertex.position));
                cgmath::ExtendBox(bounds.visible, p);
                cgmath::ExtendBox(bounds.all, p);
            }
            for (const drawing::MeshVertex& vertex : part->hidden) {
                cgmath::ExtendBox(bounds.all, world.TransformPoint(ToDouble(vertex.position)));
            }
        }
        return bounds;
    }
    const auto& indices = mesh.surface_indices;
    const auto& vertices = mesh.surface_vertices;
    for (const drawing::SurfaceRange& range : mesh.ranges) {
        // Clamping keeps a range that reaches past the index list from reading outside it: a range
        // of 30 from 90 in a list of 100 covers 90 to 99, and one that starts beyond the end
        // covers nothing.
        const std::size_t first = std::min<std::size_t>(range.first_index, indices.size());
        const std::size_t last = std::min<std::size_t>(first + range.index_count, indices.size());
        for (std::size_t i = first; i < last; ++i) {
            if (indices[i] >= vertices.size()) continue;
            const cgmath::Point3<double> p = world.TransformPoint(ToDouble(vertices[indices[i]].position));
            if (range.hidden == 0) cgmath::ExtendBox(bounds.visible, p);
            cgmath::ExtendBox(bounds.all, p);
        }
    }
    for (const drawing::MeshVertex& vertex : mesh.visible_edge_vertices) {
        const cgmath::Point3<double> p = world.TransformPoint(ToDouble(vertex.position));
        cgmath::ExtendBox(bounds.visible, p);
        cgmath::ExtendBox(bounds.all, p);
    }
    for (const drawing::MeshVertex& vertex : mesh.hidden_edge_vertices) {
        cgmath::ExtendBox(bounds.all, world.TransformPoint(ToDouble(vertex.position)));
    }
    return bounds;
}

namespace {

using InstancePath = std::vector<model::EntityId>;

// Lets a vector of ids serve as a map key; equal paths hash alike, and the map compares the
// vectors themselves when hashes meet.
struct InstancePathHash {
    std::size_t operator()(const InstancePath& path) const noexcept {
        std::size_t seed = path.size();
        for (const model::EntityId id : path) {
            // The running seed goes into each step, so the order of the ids matters and paths with
            // the same ids in another order usually hash apart.
            seed ^= std::hash<model::EntityId>{}(id) + 0x9e3779b97f4a7c15ull + (seed << 6) + (seed >> 2);
        }
        return seed;
    }
};

// Gives null both for an index beyond the list and for an entry without a mesh, so callers need a
// single test.
const drawing::MeshResource* MeshOf(const std::vector<std::shared_ptr<GpuMesh>>& gpu_meshes, std::uint64_t index) {
    return index < gpu_meshes.size() ? gpu_meshes[index]->mesh.get() : nullptr;
}

// The boxes of an instance of a slotted mesh placed with the identity, from its slots' boxes
// (the same points the walk of ComputeInstanceBounds visits); empty when not so.
std::optional<InstanceBounds> SlotBoundsAtIdentity(const GpuMesh* gpu_mesh, const cgmath::Affine3<double>& world) {
    // Merging the slots' boxes costs a step per slot, where the walk costs one per index. It works
    // just for the identity, because a box around transformed boxes would be looser than one
    // around the transformed points.
    if (gpu_mesh == nullptr || !gpu_mesh->slots || !(world == kIdentity)) return std::nullopt;
    InstanceBounds bounds;
    for (const auto* list : {&gpu_mesh->slots->face_bounds, &gpu_mesh->slots->edge_bounds}) {
        for (const GpuSlots::SlotBounds& slot : *list) {
            // One slot with a non-finite point rules out the shortcut for the whole mesh, and the
            // caller falls back to the walk.
            if (!slot.finite) return std::nullopt;
            cgmath::ExtendBox(bounds.visible, slot.bounds.visible);
            cgmath::ExtendBox(bounds.all, slot.bounds.all);
        }
    }
    return bounds;
}

// Per-instance boxes of the new scene, kept from the previous upload where nothing that
// shapes them changed; the four view boxes from them.
void FillBounds(UploadedScene& next, const std::vector<std::shared_ptr<GpuMesh>>& next_meshes,
                const UploadedScene* previous, const std::vector<std::shared_ptr<GpuMesh>>& previous_meshes) {
    // Instances are matched by path and not by position, so inserting or removing some does not
    // lose the boxes of the others. `previous` is null for a first upload or another model, and
    // then the map stays empty.
    std::unordered_map<InstancePath, std::size_t, InstancePathHash> previous_by_path;
    if (previous != nullptr) {
        for (std::size_t i = 0; i < previous->instances.size(); ++i) {
            // For a path that occurs twice the first instance is kept. The transform and mesh are
            // compared before its boxes are used, so a wrong match costs a recalculation and not a
            // wrong box.
            previous_by_path.try_emplace(previous->instances[i].path_ids, i);
        }
    }
    next.instance_bounds.reserve(next.instances.size());
    for (const drawing::RenderInstance& instance : next.instances) {
        const drawing::MeshResource* mesh = MeshOf(next_meshes, instance.mesh_index);
        if (const auto it = previous_by_path.find(instance.path_ids); it != previous_by_path.end()) {
            const drawing::RenderInstance& before = previous->instances[it->second];
            // Comparing mesh addresses is enough, because both GPU mesh lists hold their meshes
            // during the call and two live meshes cannot share an address. A patched mesh is a new
            // object, so its instances are computed again.
            if (before.world_transform == instance.world_transform &&
                MeshOf(previous_meshes, before.mesh_index) == mesh) {
                next.instance_bounds.push_back(previous->instance_bounds[it->second]);
                continue;
            }
        }
        const GpuMesh* gpu_mesh =
            instance.mesh_index < next_meshes.size() ? next_meshes[instance.mesh_index].get() : nullptr;
        if (const std::optional<InstanceBounds> kept = SlotBoundsAtIdentity(gpu_mesh, instance.world_transform)) {
            next.instance_bounds.push_back(*kept);
        } else {
            next.instance_bounds.push_back(mesh != nullptr ? ComputeInstanceBounds(*mesh, instance.world_transform)
                                                           : InstanceBounds{});
        }
        // Counts the boxes that were not carried over, including those merged from slots and the
        // empty ones of instances without a mesh.
        ++next.computed_instance_bounds;
    }
    // The position encodes two choices: 0 and 1 leave hidden instances out, 2 and 3 take them in;
    // odd positions use the boxes with hidden geometry. View 1, for example, covers the shown
    // instances with their hidden edges and faces.
    for (std::size_t k = 0; k < next.view_bounds.size(); ++k) {
        const bool all_instances = k >= 2;
        const bool hidden_geometry = (k % 2) == 1;
        for (std::size_t i = 0; i < next.instances.size(); ++i) {
            if (!all_instances && next.instances[i].hidden != 0) continue;
            const InstanceBounds& boxes = next.instance_bounds[i];
            cgmath::ExtendBox(next.view_bounds[k], hidden_geometry ? boxes.all : boxes.visible);
        }
    }
}

}  // namespace

}  // namespace render::detail

namespace render {

// Replaces the uploaded scene in stages: reuse meshes already on the GPU, plan patches, make the
// full uploads, apply the patches, compute the boxes and finally swap the new state in. The stages
// are in this order so that an upload that fails before the patches are applied leaves the
// previous scene untouched.
std::expected<void, RenderError> Renderer::UploadScene(drawing::RenderScene scene) {
    Data& d = *data_;
    if (!d.initialized) return std::unexpected(RenderError{2, "renderer is not initialized"});

    // Meshes already on the GPU are found by address, but only for the same model: another
    // model's meshes may have been freed and their addresses reused.
    const bool reuse = d.uploaded.has_value() && d.uploaded->model_serial == scene.model_serial;
    // Keyed by the address of the mesh object. Each entry's GPU mesh owns that object, so the key
    // cannot be taken over by another mesh while the table is in use.
    std::unordered_map<const drawing::MeshResource*, std::shared_ptr<detail::GpuMesh>> table;
    if (reuse) {
        for (const auto& gpu_mesh : d.gpu_meshes) table.try_emplace(gpu_mesh->mesh.get(), gpu_mesh);
    }
    // A large mesh patched from one on the GPU rewrites that one's buffers in place, once
    // every upload that can fail has been made (until then the previous scene stays whole),
    // unless the earlier mesh is still drawn by this scene.
    std::unordered_set<const drawing::MeshResource*> listed;
    // Collected before the loop below, which moves pointers out of scene.meshes.
    for (const auto& mesh : scene.meshes) listed.insert(mesh.get());
    struct Pending {
        std::size_t position = 0;
        detail::SlotPatch patch;
        // Shares ownership of the GPU mesh whose buffers the patch will take over.
        std::shared_ptr<detail::GpuMesh> base;
        std::shared_ptr<const drawing::MeshLayout> layout;
    };
    std::vector<Pending> pending;
    // Applying a patch empties its base, so a base can serve one patch per upload. A second mesh
    // derived from it is uploaded whole.
    std::unordered_set<const detail::GpuMesh*> claimed;
    const auto patch_of = [&](const std::shared_ptr<const drawing::MeshResource>& mesh,
                              const std::shared_ptr<const drawing::MeshLayout>& layout) -> std::optional<Pending> {
        if (!reuse || !layout) return std::nullopt;
        // The layout does not keep its source mesh alive. If that is gone there is nothing to look
        // up, and the mesh is uploaded in full.
        const std::shared_ptr<const drawing::MeshResource> from = layout->patched_from.lock();
        if (!from || listed.contains(from.get())) return std::nullopt;
        const auto it = table.find(from.get());
        if (it == table.end() || claimed.contains(it->second.get())) return std::nullopt;
        std::optional<detail::SlotPatch> patch = detail::SlotPatch::Plan(mesh, *layout, *it->second);
        if (!patch) return std::nullopt;
        // The position is a placeholder that the loop below sets.
        return Pending{0, std::move(*patch), it->second, layout};
    };

    std::vector<std::shared_ptr<detail::GpuMesh>> gpu_meshes(scene.meshes.size());
    std::unordered_map<const drawing::MeshResource*, std::size_t> first_position;
    for (std::size_t i = 0; i < scene.meshes.size(); ++i) {
        std::shared_ptr<const drawing::MeshResource>& mesh = scene.meshes[i];
        if (const auto it = table.find(mesh.get()); it != table.end()) {
            gpu_meshes[i] = it->second;
            continue;
        }
        // A mesh listed twice in the scene is uploaded or planned once. Later entries stay empty
        // here and get the same GPU mesh after the patches.
        if (const auto it = first_position.find(mesh.get()); it != first_position.end()) continue;  // filled below
        first_position.emplace(mesh.get(), i);
        const std::shared_ptr<const drawing::MeshLayout> layout =
            i < scene.mesh_layouts.size() ? scene.mesh_layouts[i] : nullptr;
        if (std::optional<Pending> patch = patch_of(mesh, layout)) {
            // Marked at once, so that the next mesh in the loop sees the base as taken.
            claimed.insert(patch->base.get());
            patch->position = i;
            pending.push_back(std::move(*patch));
            continue;
        }
        // Moving `mesh` empties this entry of scene.meshes. Later steps do not need it: the
        // address is already in first_position, and the GPU mesh holds the object. A planned mesh
        // is not moved, as its entry is read again if a write is refused.
        auto uploaded = layout ? detail::UploadSlottedMesh(std::move(mesh), *layout) : detail::UploadMesh(std::move(mesh));
        if (!uploaded) return std::unexpected(std::move(uploaded.error()));  // new GPU meshes die here
        gpu_meshes[i] = std::move(*uploaded);
    }
    std::uint64_t patched_bytes = 0;
    // From here on the previous scene's patched meshes lose their buffers, so this comes after the
    // uploads that the loop above could fail on.
    for (Pending& patch : pending) {
        // Taken before the outcome is known, so bytes of a refused patch are counted too.
        patched_bytes += patch.patch.WrittenBytes();
        std::shared_ptr<detail::GpuMesh> patched = patch.patch.Apply(*patch.base);
        if (!patched) {
            // The graphics layer refused a write: the mesh goes up whole instead.
            auto uploaded = detail::UploadSlottedMesh(scene.meshes[patch.position], *patch.layout);
            if (!uploaded) return std::unexpected(std::move(uploaded.error()));
            patched = std::move(*uploaded);
        }
        gpu_meshes[patch.position] = std::move(patched);
    }
    for (std::size_t i = 0; i < scene.meshes.size(); ++i) {
        // Fills the repeated entries. It has to wait for the patches, because the first entry of a
        // mesh may have been empty until then.
        if (!gpu_meshes[i]) gpu_meshes[i] = gpu_meshes[first_position.at(scene.meshes[i].get())];
    }

    detail::UploadedScene next{
        .instances = std::move(scene.instances),
        .bounds = scene.bounds,
        .statistics = scene.statistics,
        .model_serial = scene.model_serial,
        .model_revision = scene.model_revision,
    };
    next.patched_meshes = pending.size();
    next.patched_bytes = patched_bytes;
    // Must run before the two assignments below, since it reads the previous scene and its meshes
    // to carry boxes over.
    detail::FillBounds(next, gpu_meshes, reuse ? &*d.uploaded : nullptr, d.gpu_meshes);

    d.gpu_meshes = std::move(gpu_meshes);  // GPU meshes no longer listed are destroyed here
    d.uploaded = std::move(next);
    return {};
}

}  // namespace render
