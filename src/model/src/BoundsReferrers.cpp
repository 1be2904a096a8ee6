// Which entities of a drawing context read the boxes of others: building,
// growing and reading the referrer index of the bounds refresh.
#include "model/src/BoundsReferrers.h"

#include <algorithm>

#include "model/src/ModelState.h"

namespace model::detail {
namespace {

// Additions kept beside the build before it is dropped: this many plus half
// of what a build reads (its links, and an eighth for the per-id table), so
// that a rebuild follows about as much work as it costs.
constexpr std::size_t kMinAddedBeforeRebuild = 1024;

// Calls `fn(target, referrer)` for every edge end and every edge use listed in `context`.
template <typename Fn>
void ForEachLink(const ModelState& state, const DrawingContextData& context, Fn&& fn) {
    for (const std::uint64_t id : context.List(EntityList::Edges)) {
        const EntitySlot* slot = state.FindSlot(EntityId{id});
        if (slot == nullptr) continue;
        if (const auto* edge = std::get_if<EdgeData>(&slot->payload)) {
            fn(edge->start.value, id);
            fn(edge->end.value, id);
        }
    }
    for (const std::uint64_t id : context.List(EntityList::EdgeUses)) {
        const EntitySlot* slot = state.FindSlot(EntityId{id});
        if (slot == nullptr) continue;
        if (const auto* use = std::get_if<EdgeUseData>(&slot->payload)) fn(use->edge.value, id);
    }
}

}  // namespace

void BoundsReferrers::Build(const ModelState& state, std::uint64_t context) {
    Drop();
    const DrawingContextData& data = state.contexts[context];
    const std::size_t targets = state.entities.size();
    first_.assign(targets + 1, 0);
    ForEachLink(state, data, [&](std::uint64_t target, std::uint64_t) {
        if (target < targets) ++first_[target + 1];
    });
    for (std::size_t t = 0; t < targets; ++t) first_[t + 1] += first_[t];
    referrers_.resize(first_[targets]);
    // Fills each target's range from its end, leaving first_ as it was.
    std::vector<std::uint32_t> next(first_.begin() + 1, first_.end());
    ForEachLink(state, data, [&](std::uint64_t target, std::uint64_t referrer) {
        if (target < targets) referrers_[--next[target]] = referrer;
    });
    built_ = true;
}

void BoundsReferrers::Drop() {
    first_ = {};
    referrers_ = {};
    added_ = {};
    added_count_ = 0;
    built_ = false;
}

void BoundsReferrers::Add(std::uint64_t target, std::uint64_t referrer) {
    if (!built_) return;
    if (target + 1 < first_.size() &&
        std::find(referrers_.begin() + first_[target], referrers_.begin() + first_[target + 1], referrer) !=
            referrers_.begin() + first_[target + 1]) {
        return;
    }
    std::vector<std::uint64_t>& added = added_[target];
    if (std::find(added.begin(), added.end(), referrer) != added.end()) return;
    added.push_back(referrer);
    if (++added_count_ > kMinAddedBeforeRebuild + (referrers_.size() + first_.size() / 8) / 2) Drop();
}

void BoundsReferrers::Collect(std::uint64_t target, std::vector<std::uint64_t>& out) const {
    if (target + 1 < first_.size()) {
        out.insert(out.end(), referrers_.begin() + first_[target], referrers_.begin() + first_[target + 1]);
    }
    if (const auto it = added_.find(target); it != added_.end()) {
        out.insert(out.end(), it->second.begin(), it->second.end());
    }
}

}  // namespace model::detail
