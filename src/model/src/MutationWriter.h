// The one way to change a model's entities, lists and drawing contexts inside
// an open operation: a nested change scope that logs before images as it goes.
// Commit merges the log into the enclosing one; destruction without Commit
// reverts every change of the scope (committed inner scopes included).
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <vector>

#include "model/src/ModelState.h"
#include "model/src/geometry/EdgeRing.h"

namespace model::detail {

// One boundary ring of a face to create: edges in ring order and, per edge,
// whether its use runs from the edge's end to its start.
using FaceRing = EdgeRing;

// Whether a writer opens a scope of its own or writes in the enclosing one.
enum class WriterScope { kOwn, kJoinEnclosing };

class MutationWriter {
public:
    // Requires an open operation (user or scratch) on `state`; the caller keeps
    // the state alive for the scope's life. Scopes nest and must be destroyed in
    // the reverse order of construction.
    explicit MutationWriter(ModelState& state) : MutationWriter(state, WriterScope::kOwn) {}
    // With kJoinEnclosing the writer opens no scope of its own but writes in
    // the innermost open one (there must be one): Commit keeps nothing apart
    // and destruction reverts nothing. For a step whose caller reverts that
    // scope whenever the step fails; the step's writes then keep no before
    // images of what the scope created.
    MutationWriter(ModelState& state, WriterScope scope);
    // Without Commit: applies the scope's log backwards and restores the
    // operation's change flags and touched contexts as they were when the scope
    // opened. The change counter never goes back: when the scope changed
    // anything it moves on by one, so a (revision, change counter) pair seen
    // inside the scope never names the reverted content.
    ~MutationWriter();
    MutationWriter(const MutationWriter&) = delete;
    MutationWriter& operator=(const MutationWriter&) = delete;

    // --- entities
    // Appends a live slot; its id is the table's size before the call.
    std::uint64_t CreateEntity(std::uint32_t kind, EntityPayload payload);
    const EntitySlot& GetSlot(std::uint64_t id) const;
    // Logs the slot's before image on its first touch in this scope.
    EntitySlot& GetMutableSlot(std::uint64_t id);
    // Sets the deleted flag; the id stays in its lists.
    EntitySlot& MarkDeleted(std::uint64_t id);
    // Marks the face's edge uses (loop by loop, each loop after its uses) and
    // then the face deleted. Edges, vertices and list memberships stay.
    EntitySlot& EraseFace(std::uint64_t face_id);
    // Creates the face, then per ring its edge uses in ring order followed by
    // its loop, with consecutive ids; the first ring is the outer boundary.
    // Lists: edge uses 5, loops 6, the face 7 and 0. Records no change flags.
    void CreateFace(std::uint64_t context, const std::vector<FaceRing>& rings,
                    std::optional<EntityId> front_material, std::optional<EntityId> back_material,
                    bool hidden);

    // --- lists and contexts
    // A vertex joins the vertices list, an edge the edges then the elements
    // list, a guide the guides list; other kinds join nothing here.
    void AddToContext(std::uint64_t context, std::uint64_t id);
    // Inserts or removes `id` in the sorted list `list` names (binary search);
    // no effect when the membership already is `member`.
    void SetMembership(std::uint64_t context, EntityList list, std::uint64_t id, bool member);
    // Appends a live context with empty lists and returns its index.
    std::uint64_t CreateDrawingContext();

    // Merges the scope's log into the enclosing log and keeps the changes.
    void Commit();

    ModelState& GetState() const { return state_; }

private:
    ChangeLog& Log();

    ModelState& state_;
    std::uint8_t saved_change_flags_ = 0;
    std::vector<std::uint64_t> saved_touched_contexts_;
    std::map<std::uint64_t, std::uint8_t> saved_context_flags_;
    std::uint64_t saved_change_counter_ = 0;
    std::uint8_t committed_ = 0;
    bool joined_ = false;
};

}  // namespace model::detail
