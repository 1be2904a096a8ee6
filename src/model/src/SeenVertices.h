// Remembers the vertex ids met while walking one face ring, so that a vertex
// the ring passes twice is taken once: a linear scan for the usual short rings,
// an open-addressing table for long ones. The table is kept from ring to ring,
// so a long ring costs no allocation once one as long was walked.
#pragma once

#include <algorithm>
#include <cstdint>
#include <utility>
#include <vector>

#include "model/Id.h"

namespace model::detail {

class SeenVertices {
public:
    // Starts a ring of about `expected` vertices (more may be inserted).
    void Reset(std::size_t expected) {
        small_.clear();
        use_table_ = expected > kLinearLimit;
        if (use_table_) {
            std::size_t capacity = 4 * kLinearLimit;
            while (capacity < 2 * expected) capacity *= 2;
            table_.assign(capacity, kFree);
            stored_ = 0;
            has_free_value_ = false;
        }
    }
    // True when `id` is new.
    bool Insert(EntityId id) {
        if (use_table_) return InsertInTable(id.value);
        if (std::find(small_.begin(), small_.end(), id) != small_.end()) return false;
        small_.push_back(id);
        return true;
    }

private:
    static constexpr std::size_t kLinearLimit = 64;
    // Marks a free table place; the id with this value is remembered by a flag.
    static constexpr std::uint64_t kFree = EntityId::kInvalidValue;

    bool InsertInTable(std::uint64_t value) {
        if (value == kFree) {
            const bool is_new = !has_free_value_;
            has_free_value_ = true;
            return is_new;
        }
        if (2 * (stored_ + 1) > table_.size()) Grow();
        if (!Place(table_, value)) return false;
        ++stored_;
        return true;
    }
    // Puts `value` into `table` (a power of two long, never full); false when it is there already.
    static bool Place(std::vector<std::uint64_t>& table, std::uint64_t value) {
        const std::size_t mask = table.size() - 1;
        // Fibonacci hashing: ids made together differ in their low bits only.
        std::size_t at = static_cast<std::size_t>((value * 0x9E3779B97F4A7C15ULL) >> 32) & mask;
        while (table[at] != kFree) {
            if (table[at] == value) return false;
            at = (at + 1) & mask;
        }
        table[at] = value;
        return true;
    }
    void Grow() {
        std::vector<std::uint64_t> larger(2 * table_.size(), kFree);
        for (const std::uint64_t value : table_) {
            if (value != kFree) Place(larger, value);
        }
        table_ = std::move(larger);
    }

    bool use_table_ = false;
    std::vector<EntityId> small_;
    std::vector<std::uint64_t> table_;  // power-of-two size, at most half full
    std::size_t stored_ = 0;
    bool has_free_value_ = false;
};

}  // namespace model::detail
