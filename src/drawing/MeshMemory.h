// Memory of the lists of render meshes. Building the meshes of a large model
// writes tens of megabytes, and every freshly mapped 4 KiB page costs the
// system a fault; for a 1e5-face model that was most of a build. Lists of 64
// KiB and more are therefore mapped here, and freed blocks are kept (to a
// fixed total) for the next build, which mostly asks for the same sizes: a
// rebuild then writes memory that is already mapped. Small lists come from
// the heap.
#pragma once

#include <cstddef>

namespace drawing::detail {

// Room for `bytes`, aligned for any list item. Throws std::bad_alloc.
void* AllocateMeshMemory(std::size_t bytes);

// Gives back a block from AllocateMeshMemory with the same `bytes`.
void FreeMeshMemory(void* block, std::size_t bytes) noexcept;

// Hands every kept block back to the system (for memory measurements).
void ReleaseKeptMeshMemory() noexcept;

// Bytes mapped for mesh lists, kept blocks included (the heap's own counts
// do not see them).
std::size_t MappedMeshBytes() noexcept;

}  // namespace drawing::detail
