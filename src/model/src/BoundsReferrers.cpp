#include "model/src/BoundsReferrers.h"

#include <algorithm>
#include <cmath>
#include <iterator>

#include "model/src/ModelState.h"

namespace model::detail {
namespace {

// Added links are kept apart, sorted, until there are this many plus four per
// square root of the merged ones; merging then costs about as much as the
// insertions into the side list did.
constexpr std::size_t kMinAddedBeforeMerge = 1024;

}  // namespace

void BoundsReferrers::Build(const ModelState& state, std::uint64_t context) {
    Drop();
    const DrawingContextData& data = state.contexts[context];
    links_.reserve(2 * data.List(EntityList::Edges).size() + data.List(EntityList::EdgeUses).size());
    for (const std::uint64_t id : data.List(EntityList::Edges)) {
        const EntitySlot* slot = state.FindSlot(EntityId{id});
        if (slot == nullptr) continue;
        if (const auto* edge = std::get_if<EdgeData>(&slot->payload)) {
            links_.emplace_back(edge->start.value, id);
            links_.emplace_back(edge->end.value, id);
        }
    }
    for (const std::uint64_t id : data.List(EntityList::EdgeUses)) {
        const EntitySlot* slot = state.FindSlot(EntityId{id});
        if (slot == nullptr) continue;
        if (const auto* use = std::get_if<EdgeUseData>(&slot->payload)) links_.emplace_back(use->edge.value, id);
    }
    std::ranges::sort(links_);
    links_.erase(std::unique(links_.begin(), links_.end()), links_.end());
    built_size_ = links_.size();
    built_ = true;
}

void BoundsReferrers::Drop() {
    links_ = {};
    added_ = {};
    built_size_ = 0;
    built_ = false;
}

void BoundsReferrers::Add(std::uint64_t target, std::uint64_t referrer) {
    if (!built_) return;
    const Link link{target, referrer};
    if (std::ranges::binary_search(links_, link)) return;
    const auto at = std::ranges::lower_bound(added_, link);
    if (at != added_.end() && *at == link) return;
    added_.insert(at, link);
    const auto limit =
        kMinAddedBeforeMerge + 4 * static_cast<std::size_t>(std::sqrt(static_cast<double>(links_.size())));
    if (added_.size() > limit) MergeAdded();
}

void BoundsReferrers::MergeAdded() {
    // Links that no longer hold pile up with edits; past twice the built size a
    // fresh build on the next need is cheaper than carrying them.
    if (links_.size() + added_.size() > 2 * built_size_ + kMinAddedBeforeMerge) {
        Drop();
        return;
    }
    std::vector<Link> merged;
    merged.reserve(links_.size() + added_.size());
    std::ranges::merge(links_, added_, std::back_inserter(merged));
    links_ = std::move(merged);
    added_.clear();
}

void BoundsReferrers::Collect(std::uint64_t target, std::vector<std::uint64_t>& out) const {
    for (const std::vector<Link>* links : {&links_, &added_}) {
        auto it = std::ranges::lower_bound(*links, Link{target, 0});
        for (; it != links->end() && it->first == target; ++it) out.push_back(it->second);
    }
}

}  // namespace model::detail
