// Remembers the vertex ids met while walking one face ring, so that a vertex
// the ring passes twice is taken once: a linear scan for the usual short rings,
// a hash set for long ones.
#pragma once

#include <algorithm>
#include <cstdint>
#include <unordered_set>
#include <vector>

#include "model/Id.h"

namespace model::detail {

class SeenVertices {
public:
    void Reset(std::size_t expected) {
        small_.clear();
        large_.clear();
        use_set_ = expected > kLinearLimit;
        if (use_set_) large_.reserve(expected);
    }
    // True when `id` is new.
    bool Insert(EntityId id) {
        if (use_set_) return large_.insert(id.value).second;
        if (std::find(small_.begin(), small_.end(), id) != small_.end()) return false;
        small_.push_back(id);
        return true;
    }

private:
    static constexpr std::size_t kLinearLimit = 64;
    bool use_set_ = false;
    std::vector<EntityId> small_;
    std::unordered_set<std::uint64_t> large_;
};

}  // namespace model::detail
