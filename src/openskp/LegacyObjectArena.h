// Where a legacy archive makes its objects: one arena of blocks per archive,
// shared by the allocator kept with each object.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

namespace openskp {

// Storage of the objects one archive reads: handed out in growing blocks and
// given back all at once when the last holder (the archive, or the allocator
// kept with an object) lets go, as the objects of one read live until its end
// anyway. Its count of holders is not atomic: the archive, its objects and
// their copies stay on the archive's thread.
class LegacyObjectArena {
public:
    // `bytes` aligned to `alignment` (at most alignof(std::max_align_t)).
    void* Allocate(std::size_t bytes, std::size_t alignment);

    // A counted hold on an arena; the arena goes with its last hold.
    class Hold {
    public:
        Hold() : arena_(new LegacyObjectArena) {}
        Hold(const Hold& other) : arena_(other.arena_) { Retain(); }
        Hold(Hold&& other) noexcept : arena_(std::exchange(other.arena_, nullptr)) {}
        Hold& operator=(Hold other) noexcept {
            std::swap(arena_, other.arena_);
            return *this;
        }
        ~Hold() { Release(); }
        LegacyObjectArena* operator->() const { return arena_; }
        bool operator==(const Hold& other) const { return arena_ == other.arena_; }

    private:
        void Retain() {
            if (arena_ != nullptr) ++arena_->holds_;
        }
        // Out of line: deletes the arena with its last hold.
        void Release();
        LegacyObjectArena* arena_;
    };

private:
    LegacyObjectArena() = default;
    std::vector<std::unique_ptr<std::byte[]>> blocks_;
    std::size_t used_ = 0;        // of the last block
    std::size_t block_size_ = 0;  // of the last block
    std::uint64_t holds_ = 1;
};

// The allocator the archive makes its shared objects with; each allocation
// holds the arena, so an object may outlive its archive.
template <typename T>
struct LegacyArenaAllocator {
    using value_type = T;
    LegacyObjectArena::Hold arena;

    explicit LegacyArenaAllocator(LegacyObjectArena::Hold hold) : arena(std::move(hold)) {}
    template <typename U>
    LegacyArenaAllocator(const LegacyArenaAllocator<U>& other) : arena(other.arena) {}
    T* allocate(std::size_t n) { return static_cast<T*>(arena->Allocate(n * sizeof(T), alignof(T))); }
    void deallocate(T*, std::size_t) {}
    template <typename U>
    bool operator==(const LegacyArenaAllocator<U>& other) const {
        return arena == other.arena;
    }
};

}  // namespace openskp
