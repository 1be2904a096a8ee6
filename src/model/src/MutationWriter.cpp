// Mutation scopes and change recording: every write to a model inside an open
// operation, logged so that a reverted scope, an abort and undo can replay it.
#include "model/src/MutationWriter.h"

#include <algorithm>
#include <utility>

#include "model/ChangeFlags.h"
#include "model/src/OperationHistory.h"
#include "model/src/Resolve.h"

namespace model::detail {

// ---------------------------------------------------------------------------
// Change recording on the state
// ---------------------------------------------------------------------------

bool ModelState::IsActiveOperation(std::uint64_t token) const {
    // Token 0 is refused before the comparison, so an `unfollowed_token` of 0 reads as not active
    // even while the open operation's own token is 0.
    return token != 0 && history->open_operation && history->open_operation->token == token;
}

// Adds one change to the open operation's totals. A token that is not the active one makes the
// call do nothing: no counter step, no flags, no log entry.
void ModelState::RecordChange(std::uint64_t token, std::uint64_t context, std::uint8_t flags) {
    if (!IsActiveOperation(token)) return;
    ++change_counter;
    MarkLoggedBoundsStale(context, flags);
    OperationRecord& operation = *history->open_operation;
    operation.change_flags |= flags;
    operation.context_flags[context] |= flags;
    auto& touched = operation.touched_contexts;
    // The list stays sorted and free of duplicates. With {2, 5}, context 4 finds the position of 5
    // and gives {2, 4, 5}; recording 5 again finds it in place and inserts nothing.
    const auto it = std::lower_bound(touched.begin(), touched.end(), context);
    if (it == touched.end() || *it != context) touched.insert(it, context);
    // What undo restores for the context is its value before the operation changed it.
    const std::uint8_t follow = FollowValue(context);
    // Equal halves stand for no change yet. try_emplace keeps an entry this log already has, and a
    // later SetFollowValue in the same scope rewrites only its `after`, so the first `before`
    // survives.
    history->InnermostLog().follow_changes.try_emplace(context, FollowChange{follow, follow});
    // NoteGeometryOutsideFacePhases can clear only the contexts recorded up to its call. Those the
    // operation records afterwards lose their follow value here.
    if (IsActiveOperation(unfollowed_token)) SetFacesFollowRegions(context, false);
}

void ModelState::SetFollowValue(std::uint64_t context, std::uint8_t value) {
    // Geometry written outside the face phases: the next face phase checks the context afresh.
    if (value != kFollows && context < region_check_delay.size()) {
        region_check_delay[context] = 0;
        region_check_failures[context] = 0;
    }
    // An index past the end counts as kFollows, so storing that value there needs no entry. With
    // size 2, giving context 4 another value grows the vector to 5 and leaves 2 and 3 as kFollows.
    if (context >= faces_follow_regions.size()) {
        if (value == kFollows) return;
        faces_follow_regions.resize(context + 1, kFollows);
    }
    std::uint8_t& current = faces_follow_regions[context];
    if (current == value) return;
    // The first change in a log fixes `before`, and later ones move only `after`. With no open
    // operation, or one with token 0, the value changes without a log entry.
    if (history->open_operation && history->open_operation->token != 0) {
        auto [entry, inserted] = history->InnermostLog().follow_changes.try_emplace(context, FollowChange{current, value});
        entry->second.after = value;
    }
    current = value;
}

void ModelState::NoteGeometryOutsideFacePhases() {
    const std::optional<OperationRecord>& operation = history->open_operation;
    if (!operation || operation->token == 0) {
        // A rewrite outside the history: no log can restore the values.
        faces_follow_regions.assign(contexts.size(), 0);
        return;
    }
    // One pass per operation is enough: after the first call the token matches, and RecordChange
    // takes care of contexts that are recorded later.
    if (unfollowed_token == operation->token) return;
    unfollowed_token = operation->token;
    for (const auto& [context, flags] : operation->context_flags) SetFacesFollowRegions(context, false);
}

// Both tests are needed. The operation-wide mark also covers contexts the operation has not
// recorded yet, whose stored value may still say that their faces follow.
bool ModelState::LocalFacePhaseAllowed(std::uint64_t context) const {
    return FacesFollowRegions(context) && !IsActiveOperation(unfollowed_token);
}

// ---------------------------------------------------------------------------
// Scope lifetime
// ---------------------------------------------------------------------------

MutationWriter::MutationWriter(ModelState& state, WriterScope scope)
    : state_(state), joined_(scope == WriterScope::kJoinEnclosing) {
    OperationHistory& history = *state_.history;
    if (!history.open_operation) {
        CheckFailed("CHECK FAILED: open_operation ", __FILE__, __LINE__,
                    "a mutation scope needs an open model operation");
    }
    // A joined writer takes no snapshots and pushes no log. Its writes go to the log already on
    // top of the stack, and its destructor returns before it would read the saved members.
    if (joined_) {
        if (history.scope_stack.empty()) {
            CheckFailed("CHECK FAILED: !scope_stack.empty() ", __FILE__, __LINE__,
                        "a writer joining the enclosing scope needs an open scope");
        }
        return;
    }
    const OperationRecord& operation = *history.open_operation;
    // The scope's log does not carry the operation's flags and touched contexts, so they are
    // copied before the first write and put back by the destructor. The counter is saved only to
    // detect a change, not to be restored.
    saved_change_flags_ = operation.change_flags;
    saved_touched_contexts_ = operation.touched_contexts;
    saved_context_flags_ = operation.context_flags;
    saved_change_counter_ = state_.change_counter;
    history.scope_stack.emplace_back();
}

MutationWriter::~MutationWriter() {
    if (committed_ != 0 || joined_) return;
    OperationHistory& history = *state_.history;
    if (history.scope_stack.empty()) return;
    // The top log is taken whichever writer pushed it, which is why scopes must end in reverse
    // order. It leaves the stack before the replay, so InnermostLog already names the enclosing
    // log while the state is rewritten.
    ChangeLog log = std::move(history.scope_stack.back());
    history.scope_stack.pop_back();
    state_.ApplyChangeLog(log, ModelState::LogDirection::Backward);

    // If the operation has already been closed, the state is still reverted, but there is no
    // record left to take the saved flags.
    if (history.open_operation) {
        OperationRecord& operation = *history.open_operation;
        operation.change_flags = saved_change_flags_;
        operation.touched_contexts = std::move(saved_touched_contexts_);
        operation.context_flags = std::move(saved_context_flags_);
    }
    // The counter never goes back, so that (revision, change counter) never
    // names two contents. When the scope changed anything it moves on once
    // more: a pair observed inside the scope then never names the reverted state.
    if (!log.IsEmpty() || state_.change_counter != saved_change_counter_) ++state_.change_counter;
}

void MutationWriter::Commit() {
    if (joined_) {
        committed_ = 1;
        return;
    }
    OperationHistory& history = *state_.history;
    // The pop must come before the merge, because InnermostLog would otherwise return this same
    // log as the target. With scopes A and B inside it, committing B moves its changes into A's
    // log; if A is then destroyed without Commit, B's changes are reverted too.
    ChangeLog log = std::move(history.scope_stack.back());
    history.scope_stack.pop_back();
    ChangeLog::Merge(history.InnermostLog(), std::move(log));
    // From here the destructor reverts nothing. The writer no longer has a log of its own, so it
    // must not be used for further writes: Log() would name the enclosing scope's log, or find the
    // stack empty.
    committed_ = 1;
}

// Unlike InnermostLog, this does not fall back to the operation's log, so a scope must be open.
// The constructor ensures that for both kinds of writer.
ChangeLog& MutationWriter::Log() { return state_.history->scope_stack.back(); }

// ---------------------------------------------------------------------------
// Entities
// ---------------------------------------------------------------------------

std::uint64_t MutationWriter::CreateEntity(std::uint32_t kind, EntityPayload payload) {
    const std::uint64_t id = state_.entities.size();
    // No before image: created here. A new id is above every logged one.
    Log().slot_changes.try_emplace(id);
    state_.entities.emplace_back(EntitySlot{kind, 0, std::move(payload)});
    state_.topology.Note(id);
    // Only a new face is noted at creation. Vertices and edges are noted when SetMembership puts
    // them into a context's list.
    if (kind == KindValue(EntityKind::Face) && state_.face_phase_scopes == 0) state_.NoteGeometryOutsideFacePhases();
    return id;
}

const EntitySlot& MutationWriter::GetSlot(std::uint64_t id) const { return *state_.entities[id]; }

EntitySlot& MutationWriter::GetMutableSlot(std::uint64_t id) {
    EntitySlot& slot = *state_.entities[id];
    auto& changes = Log().slot_changes;
    // The image is copied before the caller gets the reference, once per scope. A slot created in
    // this scope already has an entry without an image and keeps it so. Call this again after
    // opening an inner scope: a write through an older reference would be absent from the inner
    // log and outlive its revert.
    if (const auto [entry, added] = changes.try_emplace(id); added) entry->second.before = slot;
    state_.topology.Note(id);
    // A vertex or edge written outside the face phases may have moved.
    if (state_.face_phase_scopes == 0 &&
        (slot.kind == KindValue(EntityKind::Vertex) || slot.kind == KindValue(EntityKind::Edge))) {
        state_.NoteGeometryOutsideFacePhases();
    }
    return slot;
}

EntitySlot& MutationWriter::MarkDeleted(std::uint64_t id) {
    EntitySlot& slot = GetMutableSlot(id);
    slot.deleted = 1;
    return slot;
}

EntitySlot& MutationWriter::EraseFace(std::uint64_t face_id) {
    // The id lists are copied, so the walk does not depend on slots that are being marked
    // meanwhile. A face 20 with loop 24 and uses 21 to 23 is marked in the order 21, 22, 23, 24,
    // 20.
    const auto loops = std::get<FaceData>(GetSlot(face_id).payload).loops;
    for (const EntityId loop : loops) {
        const auto uses = std::get<LoopData>(GetSlot(loop.value).payload).edge_uses;
        for (const EntityId use : uses) MarkDeleted(use.value);
        MarkDeleted(loop.value);
    }
    return MarkDeleted(face_id);
}

void MutationWriter::CreateFace(std::uint64_t context, const std::vector<FaceRing>& rings,
                                std::optional<EntityId> front_material, std::optional<EntityId> back_material,
                                bool hidden) {
    // The face comes first, without loops, because uses and loops store its id. If the next free
    // id is 40, a ring of three edges gives face 40, uses 41 to 43 and loop 44; a second such ring
    // gives uses 45 to 47 and loop 48.
    const EntityId face{CreateEntity(KindValue(EntityKind::Face),
                                     FaceData{{}, front_material, back_material, static_cast<std::uint8_t>(hidden)})};
    for (const FaceRing& ring : rings) {
        std::vector<EntityId> uses;
        uses.reserve(ring.edges.size());
        for (std::size_t i = 0; i < ring.edges.size(); ++i) {
            // `reversed` may be shorter than `edges`; the edges beyond its end count as not
            // reversed.
            const bool reversed = i < ring.reversed.size() && ring.reversed[i];
            // The loop's id does not exist until its uses do, so each use starts with the invalid
            // id and is patched once the loop is created.
            const EntityId use{CreateEntity(KindValue(EntityKind::EdgeUse),
                                            EdgeUseData{ring.edges[i], static_cast<std::uint8_t>(reversed),
                                                        EntityId::Invalid(), face})};
            SetMembership(context, EntityList::EdgeUses, use.value, true);
            uses.push_back(use);
        }
        const EntityId loop{CreateEntity(KindValue(EntityKind::Loop), LoopData{uses, face})};
        // Created just above, so logged without a before image and noted for
        // the topology index: written in place.
        for (const EntityId use : uses) std::get<EdgeUseData>(state_.entities[use.value]->payload).loop = loop;
        std::get<FaceData>(state_.entities[face.value]->payload).loops.push_back(loop);
        SetMembership(context, EntityList::Loops, loop.value, true);
    }
    SetMembership(context, EntityList::Faces, face.value, true);
    SetMembership(context, EntityList::Elements, face.value, true);
}

// ---------------------------------------------------------------------------
// Lists and contexts
// ---------------------------------------------------------------------------

void MutationWriter::AddToContext(std::uint64_t context, std::uint64_t id) {
    switch (static_cast<EntityKind>(GetSlot(id).kind)) {
        case EntityKind::Vertex: SetMembership(context, EntityList::Vertices, id, true); break;
        case EntityKind::Edge:
            SetMembership(context, EntityList::Edges, id, true);
            SetMembership(context, EntityList::Elements, id, true);
            break;
        case EntityKind::Guide: SetMembership(context, EntityList::Guides, id, true); break;
        default: break;
    }
}

void MutationWriter::SetMembership(std::uint64_t context, EntityList list, std::uint64_t id, bool member) {
    // The list must stay in ascending order for the search. In {3, 7, 9}, id 12 goes straight to
    // the end, while 9 is not above the last id, so it is searched for and found present.
    std::vector<std::uint64_t>& ids = state_.GetList(context, list);
    // New entities have the largest ids: those go last without a search.
    const auto it = ids.empty() || ids.back() < id ? ids.end() : std::lower_bound(ids.begin(), ids.end(), id);
    const bool present = it != ids.end() && *it == id;
    // Leaving here keeps a repeated call free of effects: no log entry, and no context loses its
    // follow value.
    if (present == member) return;

    // Geometry that enters or leaves a context other than through its face
    // phases (grouping, exploding, copying) need not leave faces that are
    // their regions.
    const bool geometry = list == EntityList::Vertices || list == EntityList::Edges ||
                          (list == EntityList::Faces && member);
    // The first call may return early or reach only contexts already recorded, so this context is
    // cleared explicitly as well.
    if (geometry && state_.face_phase_scopes == 0) {
        state_.NoteGeometryOutsideFacePhases();
        state_.SetFacesFollowRegions(context, false);
    }

    auto& changes = Log().membership_changes;
    const MembershipKey key{context, static_cast<std::int32_t>(list), id};
    const auto [entry, inserted] =
        changes.try_emplace(key, MembershipChange{static_cast<std::uint8_t>(present), static_cast<std::uint8_t>(member)});
    // The log holds the net effect. An id added and then removed in one scope goes from before 0,
    // after 1 to after 0, which equals `before`, so the entry is dropped.
    if (!inserted) {
        entry->second.after = static_cast<std::uint8_t>(member);
        if (entry->second.after == entry->second.before) changes.erase(entry);
    }

    // `it` comes from the search above, so nothing between there and here may alter `ids`.
    if (member) {
        ids.insert(it, id);
    } else {
        ids.erase(it);
    }
    state_.NoteListMembership(context, list, id, member);
}

std::uint64_t MutationWriter::CreateDrawingContext() {
    const std::uint64_t index = state_.contexts.size();
    state_.contexts.emplace_back();
    state_.contexts.back().live = true;
    // A new context has no earlier content to save, so its index is all the log needs.
    Log().created_contexts.push_back(index);
    return index;
}

}  // namespace model::detail
