// The cached bounding boxes of entities, kept only for the entities whose box
// is asked for (edges, faces, groups and component instances): a small index
// per entity id points into blocks of boxes, which never move and grow a block
// at a time. Vertex, edge-use and loop boxes are not stored; they are read
// from the geometry when needed.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "cgmath/BBox3.h"

namespace model::detail {

class EntityBoxes {
public:
    using Box = std::optional<cgmath::BBox3<double>>;

    EntityBoxes() = default;
    EntityBoxes(const EntityBoxes& other) : slot_of_(other.slot_of_), count_(other.count_) {
        for (const auto& block : other.blocks_) {
            blocks_.push_back(std::make_unique<Box[]>(kBlockSize));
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
    void resize(std::size_t count) { slot_of_.resize(count, 0); }

    // The stored box of `id` (below size()), made empty on first use.
    Box& operator[](std::uint64_t id) {
        std::uint32_t& slot = slot_of_[id];
        if (slot == 0) {
            if (count_ == blocks_.size() * kBlockSize) blocks_.push_back(std::make_unique<Box[]>(kBlockSize));
            slot = static_cast<std::uint32_t>(++count_);
        }
        return At(slot);
    }
    // The stored box of `id` (below size()); an empty box when none is stored.
    const Box& operator[](std::uint64_t id) const {
        static const Box kNone;
        return slot_of_[id] == 0 ? kNone : At(slot_of_[id]);
    }
    // The stored box of `id`, empty when none is stored or `id` is not below size().
    Box Get(std::uint64_t id) const {
        if (id >= slot_of_.size() || slot_of_[id] == 0) return std::nullopt;
        return At(slot_of_[id]);
    }

private:
    static constexpr std::size_t kBlockSize = 1024;
    Box& At(std::uint32_t slot) const { return blocks_[(slot - 1) / kBlockSize][(slot - 1) % kBlockSize]; }

    std::vector<std::uint32_t> slot_of_;  // per id: 0 for none, else the box's number (from 1)
    std::vector<std::unique_ptr<Box[]>> blocks_;
    std::size_t count_ = 0;
};

}  // namespace model::detail
