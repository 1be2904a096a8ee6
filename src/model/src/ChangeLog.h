// What a mutation scope or an operation changed: the before image of every
// entity slot it touched, every list membership that now differs, the contexts
// it created and a units change. Reverting, aborting, undoing and redoing all
// replay such a log (ModelState::ApplyChangeLog).
#pragma once

#include <compare>
#include <cstdint>
#include <optional>
#include <span>
#include <utility>
#include <vector>

#include "model/UnitSettings.h"
#include "model/src/EntitySlot.h"
#include "model/src/LogTable.h"

namespace model::detail {

struct UnitsChange {
    UnitSettings before;
    UnitSettings after;
};

// A full copy of an entity slot: kind, deleted flag and payload.
using SlotImage = EntitySlot;

struct SlotChange {
    // Absent when the log created the entity.
    std::optional<SlotImage> before;
    // Filled only when an operation's log is closed for the history.
    std::optional<SlotImage> after;
};

// One list membership: ordered by context, then list, then id.
struct MembershipKey {
    std::uint64_t context = 0;
    std::int32_t list = 0;
    std::uint64_t id = 0;
    friend auto operator<=>(const MembershipKey&, const MembershipKey&) = default;
};

struct MembershipChange {
    std::uint8_t before = 0;  // the id was in the list before the log first changed it
    std::uint8_t after = 0;   // it is in the list now
};

// A context's ModelState::faces_follow_regions before the log first touched
// it and now (both kept even when equal: undo and redo set the value).
struct FollowChange {
    std::uint8_t before = 0;
    std::uint8_t after = 0;
};

struct IdHash {
    std::uint64_t operator()(std::uint64_t id) const { return MixKey(id); }
};
struct MembershipHash {
    std::uint64_t operator()(const MembershipKey& key) const {
        return MixKey(key.id ^ MixKey((key.context << 8) + static_cast<std::uint32_t>(key.list)));
    }
};

// Records are kept in tables (LogTable) read in key order like maps; writing
// one costs a probe and no allocation of its own.
struct ChangeLog {
    std::optional<UnitsChange> units_change;
    LogTable<std::uint64_t, SlotChange, IdHash> slot_changes;
    // Entries whose two values are equal are removed.
    LogTable<MembershipKey, MembershipChange, MembershipHash> membership_changes;
    // Drawing-context indexes in creation order.
    std::vector<std::uint64_t> created_contexts;
    // Per context index whose changes the log records; derived knowledge about
    // the state, so not counted by IsEmpty.
    LogTable<std::uint64_t, FollowChange, IdHash> follow_changes;

    bool IsEmpty() const {
        return !units_change && slot_changes.empty() && membership_changes.empty() && created_contexts.empty();
    }
    // Folds a later log `from` into `into`: earlier before images and units
    // before-settings stay, memberships take the later after value (and vanish
    // when back at their before value), created contexts are appended,
    // follow changes keep the earlier before value and take the later after.
    static void Merge(ChangeLog& into, ChangeLog&& from);
};

// A change log held in vectors sorted as the maps of ChangeLog are, which an
// undo history entry unpacks for replaying: read like a ChangeLog, built
// without a node per record.
struct FlatChangeLog {
    std::optional<UnitsChange> units_change;
    std::vector<std::pair<std::uint64_t, SlotChange>> slot_changes;
    std::vector<std::pair<MembershipKey, MembershipChange>> membership_changes;
    std::vector<std::uint64_t> created_contexts;
    std::vector<std::pair<std::uint64_t, FollowChange>> follow_changes;
};

// Every entity and list membership some change logs name, gathered for the
// bounds refresh so that it revisits only those and what reads their boxes.
struct LoggedChanges {
    std::vector<std::uint64_t> slots;  // ascending, each once
    // Ascending subset of `slots`: entities one of the logs created. Whatever
    // refers to such an entity was written after it came to be, so it is in
    // the logs as well.
    std::vector<std::uint64_t> created;
    std::vector<MembershipKey> memberships;  // ascending, each once
    // Ascending: vertices whose membership changed in the vertex lists of two
    // or more contexts (moved from one context to another).
    std::vector<std::uint64_t> moved_vertices;

    bool IsCreated(std::uint64_t id) const;
    bool IsMovedVertex(std::uint64_t id) const;
    // The membership entries of `context`, in key order.
    std::span<const MembershipKey> MembershipsOf(std::uint64_t context) const;
};

// The union of what `logs` and `flat` name; null entries are skipped.
LoggedChanges CollectLoggedChanges(std::span<const ChangeLog* const> logs, const FlatChangeLog* flat = nullptr);

}  // namespace model::detail
