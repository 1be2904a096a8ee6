// Where the parts of a large context's render mesh sit, kept with the scene
// so that the next build can re-mesh only the blocks a change reaches. Private
// to the scene module (the scene holds it opaquely).
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

#include "cgmath/BBox3.h"

namespace drawing {

// A large context's mesh cut into blocks of faces and blocks of edges by id:
// a block holds the entities with ids from its first_id up to the next block's
// (the first starts at 0, the last has no end). Each face group of the mesh
// holds its faces block after block, in block order, and so do the edge lists.
struct MeshLayout {
    struct FaceBlock {
        std::uint64_t first_id = 0;
        // Per face group (the six groups of the mesh): vertices, indices and box.
        std::array<std::uint64_t, 6> vertices{};
        std::array<std::uint64_t, 6> indices{};
        std::array<std::optional<cgmath::BBox3<double>>, 6> bounds;
        std::uint64_t triangles = 0;
        std::uint64_t skipped = 0;
    };
    struct EdgeBlock {
        std::uint64_t first_id = 0;
        std::uint64_t visible = 0;  // edges in the visible list
        std::uint64_t hidden = 0;   // edges in the hidden list
        std::optional<cgmath::BBox3<double>> bounds;  // of the visible edges
    };
    std::vector<FaceBlock> face_blocks;  // never empty
    std::vector<EdgeBlock> edge_blocks;  // never empty
};

}  // namespace drawing
