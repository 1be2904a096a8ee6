// Where the parts of a large context's render mesh sit, kept with the scene so
// that the next build can re-mesh only the blocks a change reaches, and so that
// the renderer can rewrite only those blocks of the mesh's GPU copy.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "cgmath/BBox3.h"
#include "drawing/MeshResource.h"

namespace drawing {

// A large context's mesh cut into blocks of faces and blocks of edges by id:
// a block holds the entities with ids from its first_id up to the next block's
// (the first starts at 0, the last has no end). Each face group of the mesh
// holds its faces block after block, in block order, and so do the edge lists.
//
// The mesh is held in parts, one per block (drawing/MeshResource.h). A mesh
// patched from an earlier one names it, and marks the blocks it meshed anew;
// every other block shares the part of the block of the same first id in
// that mesh. Patching only ever splits blocks, so each block of the
// earlier mesh becomes one or more consecutive blocks of the patched one.
struct MeshLayout {
    struct FaceBlock {
        std::uint64_t first_id = 0;
        // Per face group (the six groups of the mesh): vertices, indices and box.
        std::array<std::uint64_t, 6> vertices{};
        std::array<std::uint64_t, 6> indices{};
        std::array<std::optional<cgmath::BBox3<double>>, 6> bounds;
        std::uint64_t triangles = 0;
        std::uint64_t skipped = 0;
        bool remeshed = true;  // meshed by the build that made this mesh
    };
    struct EdgeBlock {
        std::uint64_t first_id = 0;
        std::uint64_t visible = 0;  // edges in the visible list
        std::uint64_t hidden = 0;   // edges in the hidden list
        std::optional<cgmath::BBox3<double>> bounds;  // of the visible edges
        bool remeshed = true;
    };
    std::vector<FaceBlock> face_blocks;  // never empty
    std::vector<EdgeBlock> edge_blocks;  // never empty
    // The mesh this one was patched from; empty after a build from scratch.
    std::weak_ptr<const MeshResource> patched_from;
};

}  // namespace drawing
