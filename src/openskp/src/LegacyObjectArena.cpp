// The legacy object arena: blocks handed out in order, freed with the last hold.
#include "openskp/LegacyObjectArena.h"

#include <algorithm>

namespace openskp {

void* LegacyObjectArena::Allocate(std::size_t bytes, std::size_t alignment) {
    // Blocks grow from 64 KiB to 4 MiB; a larger request gets a block of its own size.
    constexpr std::size_t kFirstBlock = std::size_t{64} << 10;
    constexpr std::size_t kLargestBlock = std::size_t{4} << 20;
    std::size_t start = (used_ + alignment - 1) / alignment * alignment;
    if (blocks_.empty() || start > block_size_ || block_size_ - start < bytes) {
        block_size_ = std::max(bytes, blocks_.empty() ? kFirstBlock : std::min(block_size_ * 2, kLargestBlock));
        // operator new[] aligns to alignof(std::max_align_t).
        blocks_.push_back(std::make_unique_for_overwrite<std::byte[]>(block_size_));
        start = 0;
    }
    used_ = start + bytes;
    return blocks_.back().get() + start;
}

void LegacyObjectArena::Hold::Release() {
    if (arena_ != nullptr && --arena_->holds_ == 0) delete arena_;
    arena_ = nullptr;
}

}  // namespace openskp
