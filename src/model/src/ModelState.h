// One model: its entity table, its drawing contexts (index 0 is the root, one
// more per component definition) with their sorted id lists, the model-wide
// definition and material lists, the counters, the undo history, the pending
// change set and the derived bounds caches. Always held by a shared pointer;
// Model owns it, handles, operations and change sets refer to it weakly.
// Used by one thread at a time; only the serial counter is shared.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "cgmath/BBox3.h"
#include "model/ModelChangeSet.h"
#include "model/UnitSettings.h"
#include "model/src/BoundsReferrers.h"
#include "model/src/EntityBoxes.h"
#include "model/src/EntitySlot.h"
#include "model/src/EntityTable.h"
#include "model/src/ListOwners.h"
#include "model/src/TopologyIndex.h"

namespace model::detail {

struct ChangeLog;
struct FlatChangeLog;
struct LoggedChanges;
struct OperationHistory;

// True when two state pointers (weak or shared) share one owner: the same model,
// or both empty. Compares without locking, so a handle of a destroyed model
// still equals the handles it was copied with.
template <typename A, typename B>
bool SameOwner(const A& a, const B& b) {
    return !a.owner_before(b) && !b.owner_before(a);
}

// List selector (not the entity kind numbers). 10 and 11 are model-wide.
enum class EntityList : std::int32_t {
    Elements = 0,  // edges, faces, component instances, groups
    Vertices = 1,
    Guides = 2,
    Edges = 3,
    Curves = 4,  // curves and arc curves
    EdgeUses = 5,
    Loops = 6,
    Faces = 7,
    ComponentInstances = 8,
    Groups = 9,
    ComponentDefinitions = 10,
    Materials = 11,
};

inline constexpr std::size_t kContextListCount = 10;

struct DrawingContextData {
    // False for a context whose creation was undone or reverted; the record
    // stays and its index is never reused. Readers ignore a dead context's lists.
    bool live = true;
    // One list per EntityList value 0-9, each sorted ascending without duplicates.
    std::array<std::vector<std::uint64_t>, kContextListCount> lists;

    std::vector<std::uint64_t>& List(EntityList list) { return lists[static_cast<std::size_t>(list)]; }
    const std::vector<std::uint64_t>& List(EntityList list) const { return lists[static_cast<std::size_t>(list)]; }
};

// Binary search of a sorted id list.
bool ListContains(const std::vector<std::uint64_t>& list, std::uint64_t id);

// Whether a list of `context` holds `id` as an entity of `kind` may be listed:
// groups, component instances and guides in their own list; definitions and
// materials in none; any other kind in the elements, vertices, curves, edge
// uses or loops.
bool ContextListsHold(const DrawingContextData& context, EntityKind kind, std::uint64_t id);

struct ContextBoundsCache {
    // Own vertices plus every nested group and instance, in context coordinates.
    std::optional<cgmath::BBox3<double>> total;
    // Own vertices only.
    std::optional<cgmath::BBox3<double>> own;
    std::uint8_t total_stale = 1;
    // The per-entity boxes of the context's own geometry and the own box. When
    // set without `own_whole`, only what the refresh's change logs name (and
    // what reads their boxes) is recomputed.
    std::uint8_t own_stale = 1;
    // The own boxes are recomputed whole: a change no log describes.
    std::uint8_t own_whole = 1;
    // The boxes of the nested groups and instances and `nested` are recomputed.
    std::uint8_t nested_stale = 1;
    // Every nested group and instance, in context coordinates; `total` is its
    // union with `own`.
    std::optional<cgmath::BBox3<double>> nested;
    // Per axis (x, y, z), how many of the vertices counted in `own` lie on its
    // minimum and on its maximum (a count may fall short, never exceed: a
    // count reaching zero asks for a rescan).
    std::array<std::uint64_t, 3> own_at_min{};
    std::array<std::uint64_t, 3> own_at_max{};
    BoundsReferrers referrers;
};

// Which drawing contexts the live groups and instances of each context place,
// and the reverse. Derived for the bounds refresh, which then visits only the
// stale contexts and those placing them; rebuilt after any change to groups,
// instances, definitions or contexts.
struct ContextNesting {
    bool valid = false;
    std::vector<std::vector<std::uint64_t>> placed;   // per context: the contexts it places, each once
    std::vector<std::vector<std::uint64_t>> placers;  // per context: the contexts placing it, each once
};

class ModelState {
public:
    // One live empty root context, metres / 3 decimals / suffix, the next
    // process-wide serial, revision and change counter 0, a fresh history.
    ModelState();
    ~ModelState();
    ModelState(const ModelState&) = delete;
    ModelState& operator=(const ModelState&) = delete;

    // --- authored state ---
    UnitSettings unit_settings;
    EntityTable entities;                               // index = entity id
    std::vector<DrawingContextData> contexts;           // index = context index
    std::vector<std::uint64_t> definition_list;         // sorted; every definition (groups' too)
    std::vector<std::uint64_t> material_list;           // sorted

    // --- counters ---
    const std::uint64_t serial;       // from the process-wide counter, never 0
    std::uint64_t revision = 0;       // grows with every change-bearing commit, undo and redo
    std::uint64_t change_counter = 0; // grows with every recorded change; never goes back

    // --- history and changes ---
    std::optional<ModelChangeSet> pending_changes;
    std::unique_ptr<OperationHistory> history;

    // --- derived: bounds caches ---
    EntityBoxes entity_bounds;                       // per entity id, for the kinds that have a box
    std::vector<ContextBoundsCache> context_bounds;  // per context index
    ContextNesting context_nesting;
    // Per vertex id, which faces of its context's own box it was counted on
    // (bit 2a: minimum of axis a, bit 2a + 1: maximum).
    std::vector<std::uint8_t> own_box_sides;

    // --- local face phases ---
    // Per context index: every face of the context is what region discovery
    // makes of its edges, so that an edit's face phase may work where the
    // edit is (edit/RegionFaces.h). Holds for a new context (entries beyond the
    // end hold); cleared for a context whose faces were made or whose
    // vertices or edges were written any other way (building, moving,
    // copying, pasting, grouping, extruding), set again once the context
    // passes the check. Logged like the slots, so that undo and redo restore
    // it with the state it speaks of. A context the builder made holds
    // kFollowUnchecked until the first face phase that could work locally
    // checks it: opening a model costs no check, and a context never edited
    // is never checked.
    static constexpr std::uint8_t kFollowsNot = 0, kFollows = 1, kFollowUnchecked = 2;
    std::vector<std::uint8_t> faces_follow_regions;
    // Per context index: face phases to run on the whole context before a
    // context that failed the check is checked again, and how many checks in a
    // row it failed (the wait doubles with each). Not logged: only pace.
    std::vector<std::uint32_t> region_check_delay;
    std::vector<std::uint8_t> region_check_failures;
    // The token of the operation that last wrote geometry outside the face
    // phases: while it is open, every context it records a change for loses
    // `faces_follow_regions`, and its face phases run on the whole context.
    std::uint64_t unfollowed_token = 0;
    // Open scopes of edits that keep `faces_follow_regions` (FacePhaseScope).
    std::uint32_t face_phase_scopes = 0;

    // Whether `context` is known to follow its regions (an unchecked one is not).
    bool FacesFollowRegions(std::uint64_t context) const { return FollowValue(context) == kFollows; }
    // The stored value for `context`: kFollowsNot, kFollows or kFollowUnchecked.
    std::uint8_t FollowValue(std::uint64_t context) const {
        return context < faces_follow_regions.size() ? faces_follow_regions[context] : kFollows;
    }
    // Sets the value for `context`; inside an open operation the change is
    // logged in the innermost open log.
    void SetFacesFollowRegions(std::uint64_t context, bool follow) {
        SetFollowValue(context, follow ? kFollows : kFollowsNot);
    }
    void SetFollowValue(std::uint64_t context, std::uint8_t value);
    // A vertex or edge was written, or a face made, outside the face phases.
    void NoteGeometryOutsideFacePhases();
    // Whether this thread's face phases in `context` may take the local path now.
    bool LocalFacePhaseAllowed(std::uint64_t context) const;

    // --- derived: adjacency and face positions for the local face phases ---
    // Every slot a mutation scope creates or writes, and every slot a replayed
    // log restores, is noted here.
    TopologyIndex topology;

    // --- derived: which context lists each entity ---
    ListOwners list_owners;
    // The context whose lists hold `id`, when one does (builds the index on first use).
    std::optional<std::uint64_t> ListingContext(std::uint64_t id);
    // Tells the index that `id` joined (`member`) or left list `list` of
    // `context`; the list itself is already updated. Model-wide lists are ignored.
    void NoteListMembership(std::uint64_t context, EntityList list, std::uint64_t id, bool member);

    // The list `list` names: 10 and 11 the model-wide lists (context ignored),
    // 0-9 that list of `context`, which the caller guarantees in range.
    std::vector<std::uint64_t>& GetList(std::uint64_t context, EntityList list);
    const std::vector<std::uint64_t>& GetList(std::uint64_t context, EntityList list) const;

    // The slot of `id`, or null for the invalid id or one beyond the table.
    // Deleted slots are returned too. Defined here: the edit and geometry
    // passes look up slots in their innermost loops.
    EntitySlot* FindSlot(EntityId id) {
        return id.IsValid() && id.value < entities.size() ? entities[id.value].get() : nullptr;
    }
    const EntitySlot* FindSlot(EntityId id) const {
        return id.IsValid() && id.value < entities.size() ? entities[id.value].get() : nullptr;
    }
    // The slot of `id` unless FindSlot finds none or it is deleted; null otherwise.
    const EntitySlot* FindLiveSlot(EntityId id) const {
        const EntitySlot* slot = FindSlot(id);
        return slot != nullptr && slot->deleted == 0 ? slot : nullptr;
    }

    // --- bounds caches ---
    // Brings both caches up to date, recomputing only stale contexts and those
    // whose nested definitions were recomputed in the same pass. Called when a
    // model is made from a state, at every commit and after every change-log
    // application. Without `changes` the own boxes of stale contexts are
    // recomputed whole; with them, contexts marked by recorded changes or
    // replayed logs revisit only the entities `changes` names and those whose
    // boxes read theirs (`changes` then covers every change since the last
    // refresh).
    void RefreshBounds();
    void RefreshBounds(const LoggedChanges* changes);
    // Staleness of a recorded change with `flags` in `context`: any of
    // Geometry, Placement or Bounds makes the total stale; the own box too when
    // Geometry is set or Placement is not (a pure placement change keeps it).
    // Grows the context cache to the number of contexts first. The stale boxes
    // are recomputed whole.
    void MarkBoundsStale(std::uint64_t context, std::uint8_t flags);
    // Marks both boxes of `context` stale, to be recomputed whole (created
    // contexts, changes no log describes). Grows the context cache first.
    void MarkContextBoundsStale(std::uint64_t context);
    // Marks both boxes stale for the context whose elements or vertices list
    // holds `id` (a slot a change log changed), found through `list_owners`.
    void MarkBoundsStaleForEntity(std::uint64_t id);

    // ==== operations, change logs and change sets ====
    // Implemented with the operation history and mutation scopes.
    // The token names the open operation (0 never does).
    bool IsActiveOperation(std::uint64_t token) const;
    // Counts the change and records `flags` for `context` in the open operation
    // when `token` is active; otherwise does nothing.
    void RecordChange(std::uint64_t token, std::uint64_t context, std::uint8_t flags);
    // Fills every after image of `log` from the current slots, and its units
    // change's after settings from the current ones.
    void CaptureAfterImages(ChangeLog& log) const;
    // Only the units change's and the follow changes' after values (the slots'
    // after images are read from the state where the log is packed).
    void CaptureAfterSettings(ChangeLog& log) const;
    // Replays `log` backwards (revert, abort, undo) or forwards (redo): units,
    // created contexts' live flags, slots and memberships; marks the affected
    // contexts' bounds stale and refreshes the bounds. Changes no counter.
    // Returns what the refresh revisited: what `log` and the open logs name.
    enum class LogDirection : std::uint8_t { Backward, Forward };
    LoggedChanges ApplyChangeLog(const ChangeLog& log, LogDirection direction);
    LoggedChanges ApplyChangeLog(const FlatChangeLog& log, LogDirection direction);
    // Accumulates `changes` into the pending change set; a set whose base
    // equals its revision is ignored.
    void AddPendingChanges(const ModelChangeSet& changes);
    // ==== end of operations, change logs and change sets ====

private:
    struct BoundsPass;
    // The body of both ApplyChangeLog overloads (ChangeLog.cpp).
    template <typename Log>
    LoggedChanges ReplayLog(const Log& log, LogDirection direction);
    // As MarkBoundsStale, for a change the open operation's log describes.
    void MarkLoggedBoundsStale(std::uint64_t context, std::uint8_t flags);
    // Marks both boxes of the context whose elements or vertices list holds
    // `id`, for a change `whole` says no log describes.
    void MarkEntityContextsStale(std::uint64_t id, bool whole);
    bool UpdateContextBounds(BoundsPass& pass, std::uint64_t context);
    void RecomputeOwnBounds(std::uint64_t context);
    // Brings the own boxes of `context` up to date from what `changes` names;
    // falls back to RecomputeOwnBounds where that is cheaper.
    void UpdateOwnBounds(std::uint64_t context, const LoggedChanges& changes);
    // The own box and its extreme counts from the vertices' current boxes.
    void RescanOwnBox(std::uint64_t context);
    // Whether `changes` names a group or instance of `context` or a definition.
    bool ContainersChanged(std::uint64_t context, const LoggedChanges& changes) const;
    // Whether `changes` names any group, instance or definition, or a group or
    // instance list membership: the context nesting may have changed.
    bool NestingChanged(const LoggedChanges& changes) const;
    void RebuildContextNesting();
    // `budget` counts the vertices and containers the exact walk may still
    // visit; once spent, nested contexts contribute their mapped total boxes.
    void AddNestedBounds(std::optional<cgmath::BBox3<double>>& total, std::uint64_t context,
                         const cgmath::Affine3<double>& transform, std::vector<std::uint64_t>& path,
                         std::uint64_t& budget) const;
};

// Marks the edits inside it as ones that keep `faces_follow_regions`: the
// face phases themselves, curve membership around them, and edits of paint
// and visibility, which move nothing.
class FacePhaseScope {
public:
    explicit FacePhaseScope(ModelState& state) : state_(state) { ++state_.face_phase_scopes; }
    ~FacePhaseScope() { --state_.face_phase_scopes; }
    FacePhaseScope(const FacePhaseScope&) = delete;
    FacePhaseScope& operator=(const FacePhaseScope&) = delete;

private:
    ModelState& state_;
};

}  // namespace model::detail
