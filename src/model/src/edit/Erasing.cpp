// Erasing from a drawing context inside the open operation: edges (handed to
// the face merge), sets of drawing elements, and single entities of any kind
// that may go on its own. Every check comes before the first change.
#include <memory>
#include <string>
#include <unordered_set>
#include <utility>
#include <vector>

#include "model/ChangeFlags.h"
#include "model/Entities.h"
#include "model/Geometry.h"
#include "model/ModelOperation.h"
#include "model/src/ModelState.h"
#include "model/src/MutationWriter.h"
#include "model/src/edit/FaceMerge.h"

namespace model {
namespace {

using detail::EntityList;
using StatePtr = std::shared_ptr<detail::ModelState>;

// The model state when it is alive and `operation` is its open operation.
StatePtr LockForOperation(const std::weak_ptr<detail::ModelState>& model, const ModelOperation& operation) {
    // The returned pointer keeps the state alive for the rest of the caller's work. Null covers
    // both a dead model and a wrong or closed operation, and callers report either as the same
    // operation error.
    StatePtr state = model.lock();
    if (!state || !operation.IsActiveFor(*state)) return nullptr;
    return state;
}

// The bounds test must come first: with three contexts, index 3 is refused before the vector is
// subscripted.
bool IsLiveContext(const detail::ModelState& state, std::uint64_t index) {
    return index < state.contexts.size() && state.contexts[index].live;
}

// An error about one entity of drawing context `context` (its index is the related id).
std::unexpected<ModelError> ContextError(int code, std::string message, std::vector<EntityId> ids,
                                         std::uint64_t context) {
    return std::unexpected(ModelError{code, std::move(message), std::move(ids), {EntityId{context}}});
}

// The slot is dereferenced without a null check, so callers pass only ids that have already passed
// their membership checks.
EntityKind SlotKind(const detail::ModelState& state, EntityId id) {
    return static_cast<EntityKind>(state.FindSlot(id)->kind);
}

// The first live edge of the context's edge list that starts or ends at `vertex`.
std::optional<EntityId> FirstEdgeAtVertex(const detail::ModelState& state, std::uint64_t context, EntityId vertex) {
    // The list can still hold ids whose slots are no longer live, so each one is looked up and
    // dead ones are skipped. The scan is linear in the context's edges.
    for (const std::uint64_t id : state.contexts[context].List(EntityList::Edges)) {
        const detail::EntitySlot* slot = state.FindLiveSlot(EntityId{id});
        if (slot == nullptr) continue;
        const auto& edge = std::get<detail::EdgeData>(slot->payload);
        if (edge.start == vertex || edge.end == vertex) return EntityId{id};
    }
    return std::nullopt;
}

// Frees the live edges of a curve or arc curve from it; the edges stay.
void ReleaseCurveEdges(detail::MutationWriter& writer, EntityId curve) {
    const detail::EntityPayload& payload = writer.GetSlot(curve.value).payload;
    // The member list is copied, so the loop below does not depend on the payload reference while
    // it asks the writer for mutable slots.
    const std::vector<EntityId> edges = std::holds_alternative<detail::CurveData>(payload)
                                            ? std::get<detail::CurveData>(payload).edges
                                            : detail::GetPayload<detail::ArcCurveData>(payload).edges;
    for (const EntityId edge : edges) {
        const detail::EntitySlot& slot = writer.GetSlot(edge.value);
        // An edge is released only if it points back at this curve. A deleted edge, or one that
        // now names another curve, is left as it is, and no mutable slot is requested for it.
        if (slot.deleted != 0 || std::get<detail::EdgeData>(slot.payload).curve != curve) continue;
        std::get<detail::EdgeData>(writer.GetMutableSlot(edge.value).payload).curve.reset();
    }
}

}  // namespace

// Validates and deduplicates the handles, then leaves all changes to the face merge, which commits
// its own writer and records the change. Callers need neither step for the edges themselves.
std::expected<void, ModelError> Entities::EraseEdges(ModelOperation& operation, std::span<const Edge> edges) const {
    const StatePtr state = LockForOperation(model_, operation);
    if (!state) {
        return std::unexpected(detail::MakeOperationError("edge erasure requires the active operation for this model"));
    }
    if (!IsLiveContext(*state, index_)) {
        return ContextError(ModelError::kInvalidArgument, "drawing context is invalid", {}, index_);
    }

    const std::vector<std::uint64_t>& edge_list = state->contexts[index_].List(EntityList::Edges);
    std::vector<EntityId> ids;
    std::unordered_set<EntityId> seen;
    for (const Edge& edge : edges) {
        // The model is compared first because ids are plain numbers: an edge of another model
        // could carry an id that is also in this context's list.
        if (edge.GetModelState().lock() != state || !edge.IsValid() ||
            !detail::ListContains(edge_list, edge.GetId().value)) {
            return ContextError(ModelError::kInvalidArgument, "edge does not belong to this drawing context",
                                {edge.GetId()}, index_);
        }
        // Repeats are dropped and first occurrences keep their order: edges 7, 9, 7 become 7, 9.
        if (seen.insert(edge.GetId()).second) ids.push_back(edge.GetId());
    }
    // An empty span also arrives here, and the merge returns success for it without recording a
    // change.
    return detail::MergeFacesAfterEdgeErasure(state, index_, operation.GetToken(), ids);
}

// Sorts the elements into two lists by kind while only reading, then deletes faces and placements,
// and last hands the edges to EraseEdges.
std::expected<void, ModelError> Entities::EraseElements(ModelOperation& operation,
                                                        std::span<const DrawingElement> elements) const {
    const StatePtr state = LockForOperation(model_, operation);
    if (!state) {
        return std::unexpected(
            detail::MakeOperationError("element erasure requires the active operation for this model"));
    }
    if (!IsLiveContext(*state, index_)) {
        return ContextError(ModelError::kInvalidArgument, "drawing context is invalid", {}, index_);
    }

    // Faces, groups and component instances go directly; edges through the merge.
    std::vector<EntityId> direct;
    std::vector<Edge> edges;
    std::unordered_set<EntityId> seen;
    for (const DrawingElement& element : elements) {
        if (!Contains(element)) {
            return ContextError(ModelError::kInvalidArgument, "element does not belong to this drawing context",
                                {element.GetId()}, index_);
        }
        if (!seen.insert(element.GetId()).second) continue;
        // The slot's own kind decides: a handle's kind is only its maker's claim.
        switch (SlotKind(*state, element.GetId())) {
            case EntityKind::Face:
            case EntityKind::Group:
            case EntityKind::ComponentInstance: direct.push_back(element.GetId()); break;
            // The handle is rebuilt from this model and the id, since EraseEdges takes Edge values
            // and checks them again.
            case EntityKind::Edge: edges.emplace_back(model_, element.GetId()); break;
            // Vertices, curves, loops and edge uses end here, before a writer exists, so one such
            // element refuses the whole list with nothing changed. Free vertices and curves go
            // through EraseEntity instead.
            default:
                return ContextError(ModelError::kGeometry, "element kind cannot be erased as drawing geometry",
                                    {element.GetId()}, index_);
        }
    }
    // Tested after the context check, so an empty list still fails on a dead context but otherwise
    // succeeds with no change recorded.
    if (elements.empty()) return {};

    detail::MutationWriter writer(*state);
    // Bounds is set for every erasure and the rest is added by kind: a group alone gives Bounds
    // and Placement, a group with an edge also Geometry.
    std::uint8_t flags = ChangeFlags::Bounds;
    for (const EntityId id : direct) {
        if (SlotKind(*state, id) == EntityKind::Face) {
            writer.EraseFace(id.value);
            flags |= ChangeFlags::Geometry;
        } else {
            // Only the placement's own slot is marked; the definition it refers to is not touched
            // here.
            writer.MarkDeleted(id.value);
            flags |= ChangeFlags::Placement;
        }
    }
    if (!edges.empty()) {
        // The merge records Geometry and Bounds itself, so a list with edges records two changes:
        // that one and the combined one below.
        if (auto erased = EraseEdges(operation, edges); !erased) return erased;
        flags |= ChangeFlags::Geometry;
    }
    writer.Commit();
    state->RecordChange(operation.GetToken(), index_, flags);
    return {};
}

// Edges go to the merge, loops, edge uses and vertices in use are refused, and any other kind is
// deleted here. Explode calls this once for each container after pasting its contents.
std::expected<void, ModelError> Entities::EraseEntity(ModelOperation& operation, Entity entity) const {
    const StatePtr state = LockForOperation(model_, operation);
    if (!state) {
        return std::unexpected(
            detail::MakeOperationError("entity erasure requires the active operation for this model"));
    }
    if (!IsLiveContext(*state, index_) || entity.GetModelState().lock() != state || !entity.IsValid() ||
        !Contains(entity)) {
        return ContextError(ModelError::kInvalidArgument, "entity does not belong to this drawing context",
                            {entity.GetId()}, index_);
    }

    const EntityId id = entity.GetId();
    const EntityKind kind = SlotKind(*state, id);
    if (kind == EntityKind::Edge) {
        const Edge edge(model_, id);
        // The span views the local handle, which outlives the call. Returning here leaves commit
        // and change record to the merge.
        return EraseEdges(operation, std::span<const Edge>(&edge, 1));
    }
    // A face lists its loops and a loop lists its edge uses, so deleting one alone would leave its
    // owner naming a dead slot.
    if (kind == EntityKind::Loop || kind == EntityKind::EdgeUse) {
        return ContextError(ModelError::kGeometry, "loops and edge uses must be erased through their face", {id},
                            index_);
    }
    if (kind == EntityKind::Vertex) {
        // An edge stores its end vertices by id, so the vertex must be free of live edges first.
        // The error names the vertex, then the first edge that blocks it.
        if (const auto edge = FirstEdgeAtVertex(*state, index_, id)) {
            return ContextError(ModelError::kGeometry, "cannot erase a vertex referenced by an edge", {id, *edge},
                                index_);
        }
    }

    detail::MutationWriter writer(*state);
    // Edges point back at their curve, so they are released before it goes; otherwise they would
    // name a deleted curve. Erasing an edge works the other way and takes its whole curve along.
    if (kind == EntityKind::Curve || kind == EntityKind::ArcCurve) ReleaseCurveEdges(writer, id);
    if (kind == EntityKind::Face) writer.EraseFace(id.value);
    writer.MarkDeleted(id.value);
    writer.Commit();
    // A group or component instance reports Placement with Bounds; a face, curve or free vertex
    // reports Geometry with Bounds.
    const bool placement = kind == EntityKind::Group || kind == EntityKind::ComponentInstance;
    state->RecordChange(operation.GetToken(), index_,
                        ChangeFlags::Bounds | (placement ? ChangeFlags::Placement : ChangeFlags::Geometry));
    return {};
}

}  // namespace model
