// A model state's entity slots, indexed by entity id. Slots are stored in
// blocks of consecutive ids rather than each on its own heap allocation: a
// slot never moves once made (pointers to it stay valid as the table grows),
// neighbouring ids sit side by side in memory, and no per-slot allocation or
// pointer is paid. Indexing gives a pointer-like view of the slot. A large
// reserve makes room for all its blocks at once, on huge pages.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <memory>
#include <new>
#include <type_traits>
#include <utility>
#include <vector>

#include "model/src/EntitySlot.h"
#include "model/src/HugePages.h"

namespace model::detail {

class EntityTable {
public:
    // What indexing gives: the slot's address with pointer syntax.
    class SlotRef {
    public:
        explicit SlotRef(EntitySlot* slot) : slot_(slot) {}
        EntitySlot* get() const { return slot_; }
        EntitySlot* operator->() const { return slot_; }
        EntitySlot& operator*() const { return *slot_; }
        explicit operator bool() const { return slot_ != nullptr; }

    private:
        EntitySlot* slot_;
    };

    class Iterator {
    public:
        using iterator_category = std::forward_iterator_tag;
        using value_type = SlotRef;
        using difference_type = std::ptrdiff_t;
        using pointer = void;
        using reference = SlotRef;

        Iterator() = default;
        Iterator(const EntityTable* table, std::size_t id) : table_(table), id_(id) {}
        SlotRef operator*() const { return (*table_)[id_]; }
        Iterator& operator++() {
            ++id_;
            return *this;
        }
        Iterator operator++(int) {
            Iterator before = *this;
            ++id_;
            return before;
        }
        friend bool operator==(const Iterator& a, const Iterator& b) { return a.id_ == b.id_; }

    private:
        const EntityTable* table_ = nullptr;
        std::size_t id_ = 0;
    };

    EntityTable() = default;
    ~EntityTable() { Release(); }
    EntityTable(EntityTable&& other) noexcept { Swap(other); }
    EntityTable& operator=(EntityTable&& other) noexcept {
        EntityTable(std::move(other)).Swap(*this);
        return *this;
    }
    EntityTable(const EntityTable&) = delete;
    EntityTable& operator=(const EntityTable&) = delete;

    std::size_t size() const { return size_; }
    bool empty() const { return size_ == 0; }
    // Makes room for `count` slots in the block index and, when the blocks
    // still to come take a huge page or more, in one allocation on huge pages.
    void reserve(std::size_t count) {
        const std::size_t blocks = (count + kBlockSize - 1) / kBlockSize;
        blocks_.reserve(blocks);
        const std::size_t missing = blocks - std::min(blocks, blocks_.size() + spare_blocks_);
        if (missing * sizeof(EntitySlot[kBlockSize]) < kHugePageBytes) return;
        chunks_.reserve(chunks_.size() + 1);
        next_spare_ = static_cast<EntitySlot*>(AllocateHugePageStorage(missing * sizeof(EntitySlot[kBlockSize])));
        chunks_.push_back({next_spare_, true});
        spare_blocks_ = missing;
    }

    // The slot of id `id`, which the caller guarantees below size().
    SlotRef operator[](std::size_t id) const { return SlotRef(&blocks_[id / kBlockSize][id % kBlockSize]); }

    // The slot with the highest id; the table must not be empty.
    SlotRef back() const { return (*this)[size_ - 1]; }

    // Appends a slot; its id is the size before the call.
    void emplace_back(EntitySlot slot) {
        std::construct_at(NextSlot(), std::move(slot));
        ++size_;
    }
    // Appends a live slot of `kind` whose payload is made in place from
    // `record` (held as EntityPayload holds a T).
    template <typename T>
    void emplace_record(std::uint32_t kind, T&& record) {
        MakeRecord(NextSlot(), kind, std::forward<T>(record));
        ++size_;
    }

    // Filling a run of ids side by side: Prepare(count) makes room for ids
    // [size(), size() + count), emplace_record_at makes each of them once
    // (from any thread, each id from one), and Grow(count) counts them in.
    void Prepare(std::size_t count) {
        while (blocks_.size() * kBlockSize < size_ + count) AddBlock();
    }
    template <typename T>
    void emplace_record_at(std::size_t id, std::uint32_t kind, T&& record) {
        MakeRecord(&blocks_[id / kBlockSize][id % kBlockSize], kind, std::forward<T>(record));
    }
    void Grow(std::size_t count) { size_ += count; }
    // Appends a copy of `*slot` (the table keeps slots in its own blocks).
    void push_back(std::unique_ptr<EntitySlot> slot) { emplace_back(std::move(*slot)); }

    Iterator begin() const { return Iterator(this, 0); }
    Iterator end() const { return Iterator(this, size_); }

private:
    static constexpr std::size_t kBlockSize = 1024;
    // Storage of one block, or of the blocks a reserve made room for.
    struct Chunk {
        void* storage;
        bool huge;
    };

    template <typename T>
    static void MakeRecord(EntitySlot* slot, std::uint32_t kind, T&& record) {
        std::construct_at(slot);
        slot->payload.template emplace<typename PayloadHolder<std::remove_cvref_t<T>>::type>(std::forward<T>(record));
        slot->kind = kind;
    }
    // Where the next slot is made: the slots below size() are the only ones
    // constructed, so a new block is bare storage.
    EntitySlot* NextSlot() {
        if (size_ == blocks_.size() * kBlockSize) AddBlock();
        return &blocks_[size_ / kBlockSize][size_ % kBlockSize];
    }
    // Appends a block: the next spare one, or one of its own.
    void AddBlock() {
        blocks_.reserve(blocks_.size() + 1);
        EntitySlot* block = next_spare_;
        if (spare_blocks_ > 0) {
            next_spare_ += kBlockSize;
            --spare_blocks_;
        } else {
            chunks_.reserve(chunks_.size() + 1);
            block = static_cast<EntitySlot*>(::operator new(sizeof(EntitySlot[kBlockSize])));
            chunks_.push_back({block, false});
        }
        blocks_.push_back(block);
    }
    void Release() noexcept {
        for (std::size_t id = 0; id < size_; ++id) std::destroy_at(&blocks_[id / kBlockSize][id % kBlockSize]);
        for (const Chunk& chunk : chunks_) {
            if (chunk.huge) {
                FreeHugePageStorage(chunk.storage);
            } else {
                ::operator delete(chunk.storage);
            }
        }
    }
    void Swap(EntityTable& other) noexcept {
        std::swap(blocks_, other.blocks_);
        std::swap(chunks_, other.chunks_);
        std::swap(next_spare_, other.next_spare_);
        std::swap(spare_blocks_, other.spare_blocks_);
        std::swap(size_, other.size_);
    }

    std::vector<EntitySlot*> blocks_;  // each holds kBlockSize slots; those below size_ are constructed
    std::vector<Chunk> chunks_;
    EntitySlot* next_spare_ = nullptr;  // the first unused block of the last reserve
    std::size_t spare_blocks_ = 0;
    std::size_t size_ = 0;
};

}  // namespace model::detail
