/*
 * Narrows regions to the whole 2 MiB pages inside them before advising the kernel, and hands out
 * aligned storage that is advised the same way.
 */
#include "model/src/HugePages.h"

#include <sys/mman.h>

#include <cstdint>
#include <cstdlib>
#include <new>

namespace model::detail {

void AdviseHugePages(void* data, std::size_t bytes) {
    const auto begin = reinterpret_cast<std::uintptr_t>(data);
    // The start rounds up and the end down, so neighbouring memory is left out: a region from 1
    // MiB to 7 MiB is advised from 2 to 6.
    const std::uintptr_t first = (begin + kHugePageBytes - 1) / kHugePageBytes * kHugePageBytes;
    const std::uintptr_t last = (begin + bytes) / kHugePageBytes * kHugePageBytes;
    if (bytes == 0 || last <= first) return;
    // Refused advice (no huge page support) leaves ordinary pages.
    ::madvise(reinterpret_cast<void*>(first), last - first, MADV_HUGEPAGE);
}

void* AllocateHugePageStorage(std::size_t bytes) {
    // aligned_alloc expects a multiple of the alignment, so 3 MiB becomes 4.
    const std::size_t rounded = (bytes + kHugePageBytes - 1) / kHugePageBytes * kHugePageBytes;
    void* storage = std::aligned_alloc(kHugePageBytes, rounded);
    if (storage == nullptr) throw std::bad_alloc();
    AdviseHugePages(storage, rounded);
    return storage;
}

void FreeHugePageStorage(void* storage) { std::free(storage); }

}  // namespace model::detail
