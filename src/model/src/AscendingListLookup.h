// Membership in a sorted id list (a context list) for ids asked in ascending
// order: each search starts where the one before it ended, so a run of ids
// costs one pass over the part of the list they reach.
#pragma once

#include <algorithm>
#include <cstdint>
#include <vector>

namespace model::detail {

class AscendingListLookup {
public:
    explicit AscendingListLookup(const std::vector<std::uint64_t>& list) : list_(list), from_(list.begin()) {}
    // Whether `id` is listed; `id` is at least every id asked before.
    bool Contains(std::uint64_t id) {
        from_ = std::lower_bound(from_, list_.end(), id);
        return from_ != list_.end() && *from_ == id;
    }

private:
    const std::vector<std::uint64_t>& list_;
    std::vector<std::uint64_t>::const_iterator from_;
};

}  // namespace model::detail
