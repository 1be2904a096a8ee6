// Entities::InsertEdge: the public entry of segment insertion. Checks the
// operation, the context, the points and the material in that order, then
// hands the work to the segment insertion.
#include "model/EdgeInsertion.h"

#include <cmath>

#include "cgmath/CoordinateLimit.h"
#include "cgmath/Tolerance.h"
#include "model/Component.h"
#include "model/Entities.h"
#include "model/ModelOperation.h"
#include "model/src/ModelState.h"
#include "model/src/edit/FaceSplitJob.h"

namespace model {

std::expected<EdgeInsertion, ModelError> Entities::InsertEdge(ModelOperation& operation,
                                                              const cgmath::Point3<double>& start,
                                                              const cgmath::Point3<double>& end,
                                                              std::optional<Material> material) const {
    // The locked pointer keeps the model state alive for the whole call; it is null once the model
    // is gone, hence the test before it is dereferenced.
    std::shared_ptr<detail::ModelState> state = GetModelState().lock();
    if (!state || !operation.IsActiveFor(*state)) {
        return std::unexpected(detail::MakeOperationError("edge insertion requires the active operation for this model"));
    }
    const std::uint64_t context = GetIndex();
    const std::vector<EntityId> related{EntityId{context}};
    // The range test comes first because it guards the indexing after it.
    if (context >= state->contexts.size() || !state->contexts[context].live) {
        return std::unexpected(ModelError{ModelError::kInvalidArgument, "drawing context is invalid", {}, related});
    }
    // Written as a negated greater-than so that a NaN distance is refused too. Points exactly at
    // the tolerance also count as one, matching how the edge phase decides that two points
    // coincide.
    if (!cgmath::IsFinite(start) || !cgmath::IsFinite(end) ||
        !(cgmath::DistanceSquared(start, end) > cgmath::kLengthSquaredTolerance)) {
        return std::unexpected(
            ModelError{ModelError::kGeometry, "edge endpoints must be finite and distinct", {}, related});
    }
    if (!cgmath::IsWithinCoordinateLimit(start) || !cgmath::IsWithinCoordinateLimit(end)) {
        return std::unexpected(ModelError{ModelError::kUnsupported, cgmath::kCoordinateLimitMessage, {}, related});
    }
    // Stays empty when no material is given. FaceSplitJob applies it only to edges it creates for
    // the new segment; pieces of a split edge keep that edge's own material.
    std::optional<EntityId> material_id;
    if (material) {
        // The slot must really hold a material: an edge's material id is
        // trusted by every reader later on.
        const detail::EntitySlot* slot = state->FindSlot(material->GetId());
        // An id from another model could match a slot here by number, so the owning states are
        // compared as well. The null test must precede the read of the slot's kind.
        if (material->GetModelState().lock() != state || !material->IsValid() || slot == nullptr ||
            slot->kind != detail::KindValue(EntityKind::Material)) {
            return std::unexpected(ModelError{ModelError::kInvalidArgument,
                                              "edge material belongs to another model or is deleted",
                                              {material->GetId()}, related});
        }
        material_id = material->GetId();
    }
    // Nothing has been written before this call, so each refusal above leaves the model unchanged.
    auto inserted = detail::InsertSegment(state, context, operation.GetToken(), start, end, material_id);
    if (!inserted) return std::unexpected(std::move(inserted.error()));
    EdgeInsertion result;
    result.edges.reserve(inserted->edges.size());
    for (const EntityId id : inserted->edges) result.edges.emplace_back(GetModelState(), id);
    // FaceSplitJob derives this from the net change in the face count: two faces erased and two
    // created give false.
    result.faces_created = inserted->faces_added;
    return result;
}

}  // namespace model
