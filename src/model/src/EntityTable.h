// A model state's entity slots, indexed by entity id. Slots are stored in
// blocks of consecutive ids rather than each on its own heap allocation: a
// slot never moves once made (pointers to it stay valid as the table grows),
// neighbouring ids sit side by side in memory, and no per-slot allocation or
// pointer is paid. Indexing gives a pointer-like view of the slot.
#pragma once

#include <cstddef>
#include <cstdint>
#include <iterator>
#include <memory>
#include <type_traits>
#include <utility>
#include <vector>

#include "model/src/EntitySlot.h"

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

    std::size_t size() const { return size_; }
    bool empty() const { return size_ == 0; }
    // Makes room in the block index for `count` slots.
    void reserve(std::size_t count) { blocks_.reserve((count + kBlockSize - 1) / kBlockSize); }

    // The slot of id `id`, which the caller guarantees below size().
    SlotRef operator[](std::size_t id) const { return SlotRef(&blocks_[id / kBlockSize][id % kBlockSize]); }

    // The slot with the highest id; the table must not be empty.
    SlotRef back() const { return (*this)[size_ - 1]; }

    // Appends a slot; its id is the size before the call.
    void emplace_back(EntitySlot slot) {
        if (size_ == blocks_.size() * kBlockSize) blocks_.push_back(std::make_unique<EntitySlot[]>(kBlockSize));
        blocks_[size_ / kBlockSize][size_ % kBlockSize] = std::move(slot);
        ++size_;
    }
    // Appends a live slot of `kind` whose payload is made in place from
    // `record` (held as EntityPayload holds a T).
    template <typename T>
    void emplace_record(std::uint32_t kind, T&& record) {
        if (size_ == blocks_.size() * kBlockSize) blocks_.push_back(std::make_unique<EntitySlot[]>(kBlockSize));
        EntitySlot& slot = blocks_[size_ / kBlockSize][size_ % kBlockSize];
        slot.payload.template emplace<typename PayloadHolder<std::remove_cvref_t<T>>::type>(std::forward<T>(record));
        slot.deleted = 0;
        slot.kind = kind;
        ++size_;
    }
    // Appends a copy of `*slot` (the table keeps slots in its own blocks).
    void push_back(std::unique_ptr<EntitySlot> slot) { emplace_back(std::move(*slot)); }

    Iterator begin() const { return Iterator(this, 0); }
    Iterator end() const { return Iterator(this, size_); }

private:
    static constexpr std::size_t kBlockSize = 1024;
    std::vector<std::unique_ptr<EntitySlot[]>> blocks_;
    std::size_t size_ = 0;
};

}  // namespace model::detail
