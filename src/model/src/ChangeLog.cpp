// Change logs: merging a scope's log into its enclosing log, capturing after
// images for the history, and replaying a log backwards or forwards.
#include "model/src/ChangeLog.h"

#include <algorithm>
#include <iterator>
#include <utility>

#include "model/src/ModelState.h"

namespace model::detail {

void ChangeLog::Merge(ChangeLog& into, ChangeLog&& from) {
    if (from.units_change && !into.units_change) into.units_change = from.units_change;

    // The earlier before image of a slot stays.
    for (auto& [id, change] : from.slot_changes) into.slot_changes.try_emplace(id, std::move(change));

    for (const auto& [key, change] : from.membership_changes) {
        auto [it, inserted] = into.membership_changes.try_emplace(key, change);
        if (inserted) continue;
        it->second.after = change.after;
        if (it->second.after == it->second.before) into.membership_changes.erase(it);
    }

    into.created_contexts.insert(into.created_contexts.end(), from.created_contexts.begin(),
                                 from.created_contexts.end());
}

void ModelState::CaptureAfterImages(ChangeLog& log) const {
    if (log.units_change) log.units_change->after = unit_settings;
    for (auto& [id, change] : log.slot_changes) change.after = *entities[id];
}

namespace {

// Puts the list in the wanted state for a run of ids (ascending) in one merge
// pass, so replaying a log that adds or removes many ids of one list stays
// linear instead of shifting the list once per id.
void ApplyListMembership(std::vector<std::uint64_t>& list, const std::vector<std::uint64_t>& add,
                         const std::vector<std::uint64_t>& remove) {
    if (add.size() + remove.size() == 1) {
        const std::uint64_t id = add.empty() ? remove.front() : add.front();
        const auto it = std::lower_bound(list.begin(), list.end(), id);
        const bool present = it != list.end() && *it == id;
        if (!add.empty() && !present) list.insert(it, id);
        if (add.empty() && present) list.erase(it);
        return;
    }
    std::vector<std::uint64_t> kept;
    kept.reserve(list.size());
    std::set_difference(list.begin(), list.end(), remove.begin(), remove.end(), std::back_inserter(kept));
    std::vector<std::uint64_t> merged;
    merged.reserve(kept.size() + add.size());
    std::set_union(kept.begin(), kept.end(), add.begin(), add.end(), std::back_inserter(merged));
    list = std::move(merged);
}

}  // namespace

void ModelState::ApplyChangeLog(const ChangeLog& log, LogDirection direction) {
    const bool backward = direction == LogDirection::Backward;

    if (log.units_change) unit_settings = backward ? log.units_change->before : log.units_change->after;

    for (const std::uint64_t context : log.created_contexts) contexts[context].live = !backward;

    for (const auto& [id, change] : log.slot_changes) {
        const std::optional<SlotImage>& image = backward ? change.before : change.after;
        EntitySlot& slot = *entities[id];
        if (image) {
            slot = *image;
        } else {
            slot.deleted = 1;  // created by the log
        }
    }

    // The map is ordered by (context, list, id): each list's changes form one run.
    std::vector<std::uint64_t> add;
    std::vector<std::uint64_t> remove;
    for (auto it = log.membership_changes.begin(); it != log.membership_changes.end();) {
        const MembershipKey& first = it->first;
        add.clear();
        remove.clear();
        for (; it != log.membership_changes.end() && it->first.context == first.context &&
               it->first.list == first.list;
             ++it) {
            const bool wanted = (backward ? it->second.before : it->second.after) != 0;
            (wanted ? add : remove).push_back(it->first.id);
        }
        ApplyListMembership(GetList(first.context, static_cast<EntityList>(first.list)), add, remove);
    }

    // Bounds staleness: contexts whose lists changed, created contexts, and
    // every context that lists a changed slot as an element or a vertex.
    for (const auto& [key, change] : log.membership_changes) {
        if (key.list >= 0 && key.list < static_cast<std::int32_t>(kContextListCount)) {
            MarkContextBoundsStale(key.context);
        }
    }
    for (const std::uint64_t context : log.created_contexts) MarkContextBoundsStale(context);
    for (const auto& [id, change] : log.slot_changes) MarkBoundsStaleForEntity(id);

    RefreshBounds();
}

}  // namespace model::detail
