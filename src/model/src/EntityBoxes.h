// The cached bounding boxes of entities, kept only for the entities whose box
// is asked for (edges, faces, groups and component instances): a small index
// per entity id points into blocks of boxes, which never move and grow a block
// at a time. Vertex, edge-use and loop boxes are not stored; they are read
// from the geometry when needed. Whether a stored box is set lives in its
// index entry, so a block holds bare boxes.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "cgmath/BBox3.h"
#include "model/src/HugePages.h"

namespace model::detail {

class EntityBoxes {
public:
    using Box = std::optional<cgmath::BBox3<double>>;

    // What indexing gives: reads and writes one id's stored box like a Box.
    class BoxRef {
    public:
        BoxRef(std::uint32_t& entry, cgmath::BBox3<double>& box) : entry_(entry), box_(box) {}
        BoxRef& operator=(const Box& box) {
            if (box) {
                box_ = *box;
                entry_ |= kSetBit;
            } else {
                entry_ &= ~kSetBit;
            }
            return *this;
        }
        BoxRef& operator=(const BoxRef& other) { return *this = Box(other); }
        void reset() { entry_ &= ~kSetBit; }
        bool has_value() const { return (entry_ & kSetBit) != 0; }
        explicit operator bool() const { return has_value(); }
        const cgmath::BBox3<double>& operator*() const { return box_; }
        const cgmath::BBox3<double>* operator->() const { return &box_; }
        operator Box() const { return has_value() ? Box(box_) : std::nullopt; }  // NOLINT: reads like a Box
        friend bool operator==(const BoxRef& a, const Box& b) { return Box(a) == b; }

    private:
        std::uint32_t& entry_;
        cgmath::BBox3<double>& box_;
    };

    EntityBoxes() = default;
    EntityBoxes(const EntityBoxes& other) : slot_of_(other.slot_of_), count_(other.count_) {
        for (const auto& block : other.blocks_) {
            blocks_.push_back(std::make_unique<cgmath::BBox3<double>[]>(kBlockSize));
            std::copy(block.get(), block.get() + kBlockSize, blocks_.back().get());
        }
    }
    EntityBoxes& operator=(const EntityBoxes& other) {
        if (this != &other) *this = EntityBoxes(other);
        return *this;
    }
    EntityBoxes(EntityBoxes&&) noexcept = default;
    EntityBoxes& operator=(EntityBoxes&&) noexcept = default;

    // Ids below size() can be looked up.
    std::size_t size() const { return slot_of_.size(); }
    void resize(std::size_t count) {
        if (count > slot_of_.capacity()) ReserveOnHugePages(slot_of_, std::max(count, 2 * slot_of_.capacity()));
        slot_of_.resize(count, 0);
    }

    // The stored box of `id` (below size()), made empty on first use.
    BoxRef operator[](std::uint64_t id) {
        Place(id);
        return BoxRef(slot_of_[id], At(slot_of_[id]));
    }
    // Gives `id` (below size()) room for its box unless it has some: once
    // placed, indexing `id` writes nothing but its own entry and box.
    void Place(std::uint64_t id) {
        std::uint32_t& entry = slot_of_[id];
        if (entry != 0) return;
        if (count_ == blocks_.size() * kBlockSize) blocks_.push_back(std::make_unique<cgmath::BBox3<double>[]>(kBlockSize));
        entry = static_cast<std::uint32_t>(++count_);
    }
    // The stored box of `id`; empty when none is stored or `id` is not below size().
    Box Get(std::uint64_t id) const {
        if (id >= slot_of_.size() || (slot_of_[id] & kSetBit) == 0) return std::nullopt;
        return At(slot_of_[id]);
    }

private:
    static constexpr std::size_t kBlockSize = 1024;
    // In an index entry: the box is set. The other bits number the box (from 1).
    static constexpr std::uint32_t kSetBit = 0x80000000u;
    cgmath::BBox3<double>& At(std::uint32_t entry) const {
        const std::uint32_t slot = (entry & ~kSetBit) - 1;
        return blocks_[slot / kBlockSize][slot % kBlockSize];
    }

    std::vector<std::uint32_t> slot_of_;  // per id: 0 for none, else the box's number and the set bit
    std::vector<std::unique_ptr<cgmath::BBox3<double>[]>> blocks_;
    std::size_t count_ = 0;
};

}  // namespace model::detail
