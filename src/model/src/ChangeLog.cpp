// Change logs: merging a scope's log into its enclosing log, capturing after
// images for the history, and replaying a log (or the flat form an undo
// history entry unpacks to) backwards or forwards.
#include "model/src/ChangeLog.h"

#include <algorithm>
#include <iterator>
#include <type_traits>
#include <utility>

#include "model/ChangeFlags.h"
#include "model/src/ModelState.h"
#include "model/src/OperationHistory.h"

namespace model::detail {

void ChangeLog::Merge(ChangeLog& into, ChangeLog&& from) {
    if (from.units_change && !into.units_change) into.units_change = from.units_change;

    // The earlier before image of a slot stays. Each entry of the later log is
    // looked up by its key, in writing order; into an empty log (the first
    // scope an operation closes) the table moves whole.
    if (into.slot_changes.empty()) {
        into.slot_changes.swap(from.slot_changes);
    } else {
        for (auto& [id, change] : from.slot_changes.Records()) into.slot_changes.try_emplace(id, std::move(change));
    }

    if (into.membership_changes.empty()) {
        into.membership_changes.swap(from.membership_changes);
    } else {
        for (const auto& [key, change] : from.membership_changes.Records()) {
            const auto [entry, inserted] = into.membership_changes.try_emplace(key, change);
            if (inserted) continue;
            entry->second.after = change.after;
            if (entry->second.after == entry->second.before) into.membership_changes.erase(entry);
        }
    }

    into.created_contexts.insert(into.created_contexts.end(), from.created_contexts.begin(),
                                 from.created_contexts.end());

    for (const auto& [context, change] : from.follow_changes.Records()) {
        auto [it, inserted] = into.follow_changes.try_emplace(context, change);
        if (!inserted) it->second.after = change.after;
    }
}

bool LoggedChanges::IsCreated(std::uint64_t id) const { return std::binary_search(created.begin(), created.end(), id); }

bool LoggedChanges::IsMovedVertex(std::uint64_t id) const {
    return std::binary_search(moved_vertices.begin(), moved_vertices.end(), id);
}

std::span<const MembershipKey> LoggedChanges::MembershipsOf(std::uint64_t context) const {
    const auto first = std::ranges::lower_bound(memberships, context, {}, &MembershipKey::context);
    const auto last = std::ranges::upper_bound(memberships, context, {}, &MembershipKey::context);
    return {first, last};
}

namespace {

// A log's records in any order: a table's in writing order, without sorting.
template <typename Key, typename Value, typename Hash>
std::span<const std::pair<Key, Value>> AnyOrder(const LogTable<Key, Value, Hash>& table) {
    return table.Records();
}
template <typename Key, typename Value>
std::span<const std::pair<Key, Value>> AnyOrder(const std::vector<std::pair<Key, Value>>& records) {
    return records;
}

template <typename Log>
void AddLoggedChanges(LoggedChanges& out, const Log& log) {
    for (const auto& [id, change] : AnyOrder(log.slot_changes)) {
        out.slots.push_back(id);
        if (!change.before) out.created.push_back(id);
    }
    for (const auto& [key, change] : AnyOrder(log.membership_changes)) out.memberships.push_back(key);
}

}  // namespace

LoggedChanges CollectLoggedChanges(std::span<const ChangeLog* const> logs, const FlatChangeLog* flat) {
    LoggedChanges out;
    std::size_t slots = 0;
    std::size_t memberships = 0;
    for (const ChangeLog* log : logs) {
        if (log == nullptr) continue;
        slots += log->slot_changes.size();
        memberships += log->membership_changes.size();
    }
    out.slots.reserve(slots);
    out.created.reserve(slots);
    out.memberships.reserve(memberships);
    for (const ChangeLog* log : logs) {
        if (log != nullptr) AddLoggedChanges(out, *log);
    }
    if (flat != nullptr) AddLoggedChanges(out, *flat);
    // A single log lists its entries in order already.
    const auto sort_unique = [](auto& values) {
        if (!std::ranges::is_sorted(values)) std::ranges::sort(values);
        values.erase(std::unique(values.begin(), values.end()), values.end());
    };
    sort_unique(out.slots);
    sort_unique(out.created);
    sort_unique(out.memberships);
    // Keys are unique per (context, list, id): an id seen twice in the vertex
    // lists was seen in two contexts.
    std::vector<std::uint64_t> vertices;
    for (const MembershipKey& key : out.memberships) {
        if (key.list == static_cast<std::int32_t>(EntityList::Vertices)) vertices.push_back(key.id);
    }
    if (!std::ranges::is_sorted(vertices)) std::ranges::sort(vertices);
    for (std::size_t k = 1; k < vertices.size(); ++k) {
        if (vertices[k] == vertices[k - 1] && (out.moved_vertices.empty() || out.moved_vertices.back() != vertices[k])) {
            out.moved_vertices.push_back(vertices[k]);
        }
    }
    return out;
}

void ModelState::CaptureAfterImages(ChangeLog& log) const {
    CaptureAfterSettings(log);
    for (auto& [id, change] : log.slot_changes.Records()) change.after = *entities[id];
}

void ModelState::CaptureAfterSettings(ChangeLog& log) const {
    if (log.units_change) log.units_change->after = unit_settings;
    for (auto& [context, change] : log.follow_changes.Records()) change.after = FollowValue(context);
}

namespace {

// Puts the list in the wanted state for a run of ids (ascending) in one merge
// pass over the list's tail from the first id concerned: replaying a log that
// adds or removes many ids stays linear, and one that touches only the newest
// ids (the usual case) costs what it touches.
void ApplyListMembership(std::vector<std::uint64_t>& list, const std::vector<std::uint64_t>& add,
                         const std::vector<std::uint64_t>& remove) {
    if (add.empty() && remove.empty()) return;
    const std::uint64_t first = add.empty()      ? remove.front()
                                : remove.empty() ? add.front()
                                                 : std::min(add.front(), remove.front());
    const auto from = std::lower_bound(list.begin(), list.end(), first);
    std::vector<std::uint64_t> kept;
    kept.reserve(static_cast<std::size_t>(list.end() - from));
    std::set_difference(from, list.end(), remove.begin(), remove.end(), std::back_inserter(kept));
    std::vector<std::uint64_t> merged;
    merged.reserve(kept.size() + add.size());
    std::set_union(kept.begin(), kept.end(), add.begin(), add.end(), std::back_inserter(merged));
    list.erase(from, list.end());
    list.insert(list.end(), merged.begin(), merged.end());
}

}  // namespace

LoggedChanges ModelState::ApplyChangeLog(const ChangeLog& log, LogDirection direction) {
    return ReplayLog(log, direction);
}

LoggedChanges ModelState::ApplyChangeLog(const FlatChangeLog& log, LogDirection direction) {
    return ReplayLog(log, direction);
}

template <typename Log>
LoggedChanges ModelState::ReplayLog(const Log& log, LogDirection direction) {
    const bool backward = direction == LogDirection::Backward;

    if (log.units_change) unit_settings = backward ? log.units_change->before : log.units_change->after;

    for (const std::uint64_t context : log.created_contexts) contexts[context].live = !backward;

    for (const auto& [context, change] : log.follow_changes) {
        if (context >= faces_follow_regions.size()) faces_follow_regions.resize(context + 1, kFollows);
        faces_follow_regions[context] = backward ? change.before : change.after;
    }

    for (const auto& [id, change] : log.slot_changes) {
        const std::optional<SlotImage>& image = backward ? change.before : change.after;
        EntitySlot& slot = *entities[id];
        if (image) {
            slot = *image;
        } else {
            slot.deleted = 1;  // created by the log
        }
        topology.Note(id);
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
        const auto list = static_cast<EntityList>(first.list);
        ApplyListMembership(GetList(first.context, list), add, remove);
        for (const std::uint64_t id : add) NoteListMembership(first.context, list, id, true);
        for (const std::uint64_t id : remove) NoteListMembership(first.context, list, id, false);
    }

    // Bounds staleness: contexts whose lists changed, created contexts, and
    // every context that lists a changed slot as an element or a vertex. The
    // refresh revisits what this log and the still open logs name: the open
    // operation's changes may not have been refreshed yet.
    for (const auto& [key, change] : log.membership_changes) {
        if (key.list >= 0 && key.list < static_cast<std::int32_t>(kContextListCount)) {
            MarkLoggedBoundsStale(key.context, ChangeFlags::Geometry | ChangeFlags::Bounds);
        }
    }
    for (const std::uint64_t context : log.created_contexts) MarkContextBoundsStale(context);
    for (const auto& [id, change] : AnyOrder(log.slot_changes)) MarkEntityContextsStale(id, false);

    std::vector<const ChangeLog*> logs = history->OpenLogs();
    LoggedChanges changes;
    if constexpr (std::is_same_v<Log, ChangeLog>) {
        logs.push_back(&log);
        changes = CollectLoggedChanges(logs);
    } else {
        changes = CollectLoggedChanges(logs, &log);
    }
    RefreshBounds(&changes);
    return changes;
}

}  // namespace model::detail
