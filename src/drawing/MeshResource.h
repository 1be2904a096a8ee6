// The drawable form of one drawing context (the model root or a component
// definition), in the context's own coordinates: triangulated faces sorted into
// draw ranges and edges split into visible and hidden ones. Immutable once
// built and shared between scenes and the renderer through shared pointers.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <new>
#include <optional>
#include <type_traits>
#include <utility>
#include <vector>

#include "cgmath/BBox3.h"
#include "cgmath/Point.h"
#include "drawing/MeshMemory.h"
#include "drawing/OverlayPrimitive.h"

namespace drawing {

// One vertex of a surface triangle or one end of an edge. A colour is
// meaningful only where its flag is 1; elsewhere the renderer uses its default.
struct MeshVertex {
    cgmath::Point3<float> position;  // metres, context coordinates (narrowed from double)
    cgmath::Point3<float> normal;    // the face normal; (0, 0, 1) for edge vertices
    Color front_color{1, 1, 1, 1};
    std::uint8_t front_has_material = 0;  // for an edge: the edge has a material
    Color back_color{1, 1, 1, 1};
    std::uint8_t back_has_material = 0;
};

// A front alpha below this (as a float) makes a face translucent.
inline constexpr float kOpaqueAlpha = 0.999f;

// How a run of faces is drawn, by their front side.
enum class SurfaceKind : std::uint32_t {
    Opaque = 0,       // front material with alpha >= kOpaqueAlpha
    Translucent = 1,  // front material with alpha < kOpaqueAlpha
    Unpainted = 2,    // no front material
};

// A contiguous run of surface indices sharing kind and hidden flag.
struct SurfaceRange {
    std::uint32_t first_index = 0;  // position in the mesh's index list
    std::uint32_t index_count = 0;  // a multiple of 3
    SurfaceKind kind = SurfaceKind::Opaque;
    cgmath::Point3<double> center;  // midpoint of the range's bounding box, for depth sorting
    std::uint8_t hidden = 0;        // the range holds hidden faces
};

// Allocator of a mesh's lists (memory as MeshMemory.h says). A list grown by resize() or
// emplace_back() without arguments (or made with a count alone) leaves its new
// items' bytes unset: the mesher sizes a list once and then fills its parts on
// several threads, each writing its own part first, and appends vertices it
// writes itself right after. Every other way of adding items (push_back,
// insert, assignment, a fill value) sets them as usual.
template <typename Item>
struct MeshListAllocator {
    static_assert(std::is_aggregate_v<Item> || std::is_trivially_default_constructible_v<Item>,
                  "items left unset must be plain data");
    static_assert(alignof(Item) <= __STDCPP_DEFAULT_NEW_ALIGNMENT__, "mesh memory has the heap's alignment");
    using value_type = Item;

    MeshListAllocator() = default;
    template <typename Other>
    MeshListAllocator(const MeshListAllocator<Other>& /*other*/) noexcept {}

    Item* allocate(std::size_t count) {
        if (count > std::allocator_traits<std::allocator<Item>>::max_size(std::allocator<Item>{})) {
            throw std::bad_array_new_length();
        }
        return static_cast<Item*>(detail::AllocateMeshMemory(count * sizeof(Item)));
    }
    void deallocate(Item* items, std::size_t count) noexcept { detail::FreeMeshMemory(items, count * sizeof(Item)); }

    template <typename Target>
    void construct(Target* /*at*/) noexcept {}
    template <typename Target, typename... Args>
    void construct(Target* at, Args&&... args) {
        ::new (static_cast<void*>(at)) Target(std::forward<Args>(args)...);
    }

    friend bool operator==(const MeshListAllocator&, const MeshListAllocator&) noexcept { return true; }
};

template <typename Item>
using MeshList = std::vector<Item, MeshListAllocator<Item>>;

// One block of a large context's mesh (drawing/MeshLayout.h): what it holds of
// each face group, or of the two edge lists. Immutable once made; a mesh
// patched from another shares the parts of the blocks it did not re-mesh.
struct MeshFacePart {
    // Per face group: the block's vertices, and its triangles' indices counted
    // from the block's first vertex in that group.
    std::array<MeshList<MeshVertex>, 6> vertices;
    std::array<MeshList<std::uint32_t>, 6> indices;
};

struct MeshEdgePart {
    MeshList<MeshVertex> visible;  // two per edge: start, end
    MeshList<MeshVertex> hidden;
};

// A mesh is held either in the four lists below (a small context) or, for a
// large context, in parts, one per block of its layout in block order, with
// those lists empty. The lists a mesh in parts stands for are its parts'
// lists joined group by group, indices moved to the joined vertices
// (Flattened() makes them); ranges, box and counts are those of that join.
struct MeshResource {
    MeshList<MeshVertex> surface_vertices;
    // Three per triangle, counter-clockwise about the face normal.
    MeshList<std::uint32_t> surface_indices;
    // At most six, in the order opaque, translucent, unpainted, then the hidden
    // faces in the same three kinds; empty groups left out; they cover the
    // index list without gaps.
    std::vector<SurfaceRange> ranges;
    MeshList<MeshVertex> visible_edge_vertices;  // two per edge: start, end
    MeshList<MeshVertex> hidden_edge_vertices;   // two per hidden or soft edge
    // Faces that are not hidden and visible edges; empty when there are none.
    std::optional<cgmath::BBox3<double>> bounds;
    std::uint64_t triangle_count = 0;      // hidden faces included
    std::uint64_t visible_edge_count = 0;  // edges neither soft nor hidden
    // Faces left out because they could not be triangulated (the rest still draws).
    std::uint64_t skipped_face_count = 0;
    std::vector<std::shared_ptr<const MeshFacePart>> face_parts;
    std::vector<std::shared_ptr<const MeshEdgePart>> edge_parts;

    bool InParts() const { return !face_parts.empty() || !edge_parts.empty(); }
    // Sizes of the lists, or of the lists the parts stand for.
    std::uint64_t SurfaceVertexCount() const;
    std::uint64_t SurfaceIndexCount() const;
    std::uint64_t VisibleEdgeVertexCount() const;
    std::uint64_t HiddenEdgeVertexCount() const;
};

// The mesh with its parts joined into the four lists (a copy of a mesh held in lists).
MeshResource Flattened(const MeshResource& mesh);

}  // namespace drawing
