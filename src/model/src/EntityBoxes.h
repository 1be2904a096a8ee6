// The cached bounding boxes of entities, kept only for the entities whose box
// is asked for (edges, faces, groups and component instances): a small index
// per entity id points into a dense array of boxes. Vertex, edge-use and loop
// boxes are not stored; they are read from the geometry when needed.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "cgmath/BBox3.h"

namespace model::detail {

class EntityBoxes {
public:
    using Box = std::optional<cgmath::BBox3<double>>;

    // Ids below size() can be looked up.
    std::size_t size() const { return slot_of_.size(); }
    void resize(std::size_t count) { slot_of_.resize(count, 0); }

    // The stored box of `id` (below size()), made empty on first use.
    Box& operator[](std::uint64_t id) {
        std::uint32_t& slot = slot_of_[id];
        if (slot == 0) {
            boxes_.emplace_back();
            slot = static_cast<std::uint32_t>(boxes_.size());
        }
        return boxes_[slot - 1];
    }
    // The stored box of `id` (below size()); an empty box when none is stored.
    const Box& operator[](std::uint64_t id) const {
        static const Box kNone;
        return slot_of_[id] == 0 ? kNone : boxes_[slot_of_[id] - 1];
    }
    // The stored box of `id`, empty when none is stored or `id` is not below size().
    Box Get(std::uint64_t id) const {
        if (id >= slot_of_.size() || slot_of_[id] == 0) return std::nullopt;
        return boxes_[slot_of_[id] - 1];
    }

private:
    std::vector<std::uint32_t> slot_of_;  // per id: 0 for none, else the box's index + 1
    std::vector<Box> boxes_;
};

}  // namespace model::detail
