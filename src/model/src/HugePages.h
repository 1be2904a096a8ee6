// Large tables filled soon after they are made (a loaded model's slots, lists
// and boxes): the kernel is asked to back them with 2 MiB pages, so that
// filling one takes a page fault per 2 MiB instead of one per 4 KiB. Only
// advice: where the system declines, memory behaves as without it.
#pragma once

#include <cstddef>
#include <vector>

namespace model::detail {

// Regions smaller than this are left to ordinary pages.
inline constexpr std::size_t kHugePageBytes = std::size_t{2} << 20;

// Asks for huge pages over the whole 2 MiB pages inside [data, data + bytes);
// best done before the region is first written.
void AdviseHugePages(void* data, std::size_t bytes);

// Reserves room for `count` elements in `vector`, advising huge pages for
// room not yet written (the elements beyond its size).
template <typename T>
void ReserveOnHugePages(std::vector<T>& vector, std::size_t count) {
    vector.reserve(count);
    AdviseHugePages(vector.data() + vector.size(), (vector.capacity() - vector.size()) * sizeof(T));
}

// Storage for `bytes` bytes aligned to a huge page, advised as above; free
// with FreeHugePageStorage. Throws std::bad_alloc when none is left.
void* AllocateHugePageStorage(std::size_t bytes);
void FreeHugePageStorage(void* storage);

}  // namespace model::detail
