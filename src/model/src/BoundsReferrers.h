// Which entities of one drawing context read another entity's box: the edges
// ending at a vertex and the edge uses of an edge, the two links the entity
// records do not hold in the reading direction. The bounds refresh needs them
// when an existing vertex moves or an existing edge changes its ends.
//
// Built from the context's edge and edge-use lists on first need (a counting
// sort by target id), then only added to as the refresh meets changed edges
// and uses. It may therefore still name an entity that no longer reads the
// box; the refresh recomputes what it names, which for such an entity gives
// its box unchanged. Once the additions outgrow half the build it is dropped,
// to be built afresh on the next need: rebuilding then costs about what the
// additions did, however large the context.
#pragma once

#include <cstdint>
#include <unordered_map>
#include <vector>

namespace model::detail {

class ModelState;

class BoundsReferrers {
public:
    bool IsBuilt() const { return built_; }
    // Reads every edge and edge use listed in `context` of `state`.
    void Build(const ModelState& state, std::uint64_t context);
    // Forgets everything; the next Build starts afresh.
    void Drop();
    // Records that `referrer` reads the box of `target`; nothing while not built.
    void Add(std::uint64_t target, std::uint64_t referrer);
    // Appends every referrer recorded for `target` to `out`.
    void Collect(std::uint64_t target, std::vector<std::uint64_t>& out) const;

private:
    // From the build: the referrers of target t are referrers_[first_[t] .. first_[t + 1]).
    std::vector<std::uint32_t> first_;
    std::vector<std::uint64_t> referrers_;
    // Links added since the build, each once: per target its referrers.
    std::unordered_map<std::uint64_t, std::vector<std::uint64_t>> added_;
    std::size_t added_count_ = 0;
    bool built_ = false;
};

}  // namespace model::detail
