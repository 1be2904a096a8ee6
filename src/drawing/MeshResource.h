// The drawable form of one drawing context (the model root or a component
// definition), in the context's own coordinates: triangulated faces sorted into
// draw ranges and edges split into visible and hidden ones. Immutable once
// built and shared between scenes and the renderer through shared pointers.
#pragma once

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

// Allocator of a mesh's lists (memory as MeshMemory.h says). A list grown by resize() (or made with a
// count alone) leaves its new items' bytes unset: the mesher sizes a list once
// and then fills its parts on several threads, each writing its own part
// first. Every other way of adding items (push_back, insert, assignment, a
// fill value) sets them as usual.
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
};

}  // namespace drawing
