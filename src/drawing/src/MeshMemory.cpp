#include "drawing/MeshMemory.h"

#include <sys/mman.h>

#include <atomic>
#include <iterator>
#include <map>
#include <mutex>
#include <new>
#include <vector>

namespace drawing::detail {
namespace {

// Lists from this size on are mapped here; smaller ones come from the heap.
constexpr std::size_t kMappedBlock = std::size_t{64} << 10;
constexpr std::size_t kPage = std::size_t{4} << 10;
// Blocks are rounded up to whole pages, and from kCoarseBlock on to whole
// kCoarseUnit, so that a list a little longer than last time finds the kept
// block (the rounding adds at most a quarter, and pages never written are
// never mapped).
constexpr std::size_t kCoarseUnit = std::size_t{2} << 20;
constexpr std::size_t kCoarseBlock = 4 * kCoarseUnit;
// Freed blocks kept for reuse, at most this many bytes (the meshes of a few
// 1e5-face contexts).
constexpr std::size_t kMostKeptBytes = std::size_t{256} << 20;

std::atomic<std::size_t> mapped_bytes{0};

struct BlockCache {
    std::mutex mutex;
    std::map<std::size_t, std::vector<void*>> blocks;  // by rounded size
    std::size_t bytes = 0;
};

BlockCache& Cache() {
    // Never destroyed: meshes held by objects with static lifetime may be freed after it would be.
    static BlockCache* const cache = new BlockCache;
    return *cache;
}

#if defined(__SANITIZE_ADDRESS__)
// Under the address sanitizer every list comes from the heap, where it is watched.
constexpr bool kMapBlocks = false;
#else
constexpr bool kMapBlocks = true;
#endif

std::size_t Rounded(std::size_t bytes) {
    const std::size_t unit = bytes >= kCoarseBlock ? kCoarseUnit : kPage;
    return (bytes + unit - 1) / unit * unit;
}

void* MapBlock(std::size_t rounded) {
    void* const block = ::mmap(nullptr, rounded, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (block == MAP_FAILED) {
        throw std::bad_alloc();
    }
    mapped_bytes += rounded;
    return block;
}

void UnmapBlock(void* block, std::size_t rounded) noexcept {
    ::munmap(block, rounded);
    mapped_bytes -= rounded;
}

}  // namespace

void* AllocateMeshMemory(std::size_t bytes) {
    if (!kMapBlocks || bytes < kMappedBlock) {
        return ::operator new(bytes);
    }
    const std::size_t rounded = Rounded(bytes);
    {
        BlockCache& cache = Cache();
        const std::lock_guard lock(cache.mutex);
        if (const auto kept = cache.blocks.find(rounded); kept != cache.blocks.end()) {
            void* const block = kept->second.back();
            kept->second.pop_back();
            if (kept->second.empty()) {
                cache.blocks.erase(kept);
            }
            cache.bytes -= rounded;
            return block;
        }
    }
    return MapBlock(rounded);
}

void FreeMeshMemory(void* block, std::size_t bytes) noexcept {
    if (!kMapBlocks || bytes < kMappedBlock) {
        ::operator delete(block);
        return;
    }
    const std::size_t rounded = Rounded(bytes);
    if (rounded > kMostKeptBytes) {
        UnmapBlock(block, rounded);
        return;
    }
    BlockCache& cache = Cache();
    const std::lock_guard lock(cache.mutex);
    try {
        cache.blocks[rounded].push_back(block);
        cache.bytes += rounded;
    } catch (const std::bad_alloc&) {
        UnmapBlock(block, rounded);  // no room to note it
    }
    // Over the limit: the largest kept blocks go first.
    while (cache.bytes > kMostKeptBytes) {
        const auto largest = std::prev(cache.blocks.end());
        UnmapBlock(largest->second.back(), largest->first);
        cache.bytes -= largest->first;
        largest->second.pop_back();
        if (largest->second.empty()) {
            cache.blocks.erase(largest);
        }
    }
}

void ReleaseKeptMeshMemory() noexcept {
    BlockCache& cache = Cache();
    const std::lock_guard lock(cache.mutex);
    for (const auto& [rounded, blocks] : cache.blocks) {
        for (void* const block : blocks) {
            UnmapBlock(block, rounded);
        }
    }
    cache.blocks.clear();
    cache.bytes = 0;
}

std::size_t MappedMeshBytes() noexcept { return mapped_bytes.load(); }

}  // namespace drawing::detail
