// Placement transforms and names of groups and component instances: the
// low-level setters and the container handles' renaming and placing members.
#include "model/src/edit/Placement.h"

#include <memory>
#include <span>
#include <utility>

#include "cgmath/CoordinateLimit.h"
#include "model/ChangeFlags.h"
#include "model/Component.h"
#include "model/ModelOperation.h"
#include "model/src/ModelState.h"
#include "model/src/MutationWriter.h"

namespace model::detail {
namespace {

ModelError NoParentError() { return ModelError{ModelError::kInvalidArgument, "placement has no parent context"}; }

// The placement payload of a container FindPlacementParent found: only group
// and component-instance lists are searched, so the slot holds one.
const PlacementData& StoredPlacement(const ModelState& state, EntityId id) {
    // The slot pointer is dereferenced unchecked, so call this only after FindPlacementParent has
    // returned an index for the same id.
    return GetPayload<PlacementData>(state.FindSlot(id)->payload);
}

}  // namespace

// Returns the position in state.contexts of the first live context listing the id, not an entity
// id. The result is empty for an id that is not live or that no live context lists. The search is
// linear over contexts and their lists.
std::optional<std::uint64_t> FindPlacementParent(const ModelState& state, EntityId id) {
    if (state.FindLiveSlot(id) == nullptr) return std::nullopt;
    for (std::uint64_t index = 0; index < state.contexts.size(); ++index) {
        const DrawingContextData& context = state.contexts[index];
        if (!context.live) continue;
        // An id found only in other lists, such as a face, gets no parent. The setters rely on
        // this before they read a placement payload.
        if (ListContains(context.List(EntityList::Groups), id.value) ||
            ListContains(context.List(EntityList::ComponentInstances), id.value)) {
            return index;
        }
    }
    return std::nullopt;
}

// Replaces the stored transform; nothing is multiplied with the old one. The token is used as
// given, so the caller must first have checked that its operation is active for this state.
std::expected<void, ModelError> SetPlacementTransform(ModelState& state, EntityId id, std::uint64_t token,
                                                      const cgmath::Affine3<double>& transform) {
    if (!transform.IsFiniteInvertible()) {
        return std::unexpected(ModelError{ModelError::kUnsupported, "placement requires a finite invertible transform"});
    }
    // A transform can be finite and invertible yet still exceed the coordinate limit, hence the
    // second test.
    if (!cgmath::IsWithinCoordinateLimit(transform)) {
        return std::unexpected(ModelError{ModelError::kUnsupported, cgmath::kCoordinateLimitMessage});
    }
    const std::optional<std::uint64_t> parent = FindPlacementParent(state, id);
    if (!parent) return std::unexpected(NoParentError());
    // An equal transform returns success here, before any write or record.
    if (StoredPlacement(state, id).transform == transform) return {};

    MutationWriter writer(state);
    GetPayload<PlacementData>(writer.GetMutableSlot(id.value).payload).transform = transform;
    writer.Commit();
    // The change is filed under the context that holds the placement, since its bounds depend on
    // where the placement sits.
    state.RecordChange(token, *parent, ChangeFlags::Placement | ChangeFlags::Bounds);
    return {};
}

// The name is stored as given: an empty one is accepted and duplicates are not looked for. As with
// the transform setter, the caller vouches for the token.
std::expected<void, ModelError> SetPlacementName(ModelState& state, EntityId id, std::uint64_t token,
                                                 std::string name) {
    const std::optional<std::uint64_t> parent = FindPlacementParent(state, id);
    if (!parent) return std::unexpected(NoParentError());
    // The comparison has to come before the move below, which gives up the contents of name.
    if (StoredPlacement(state, id).name == name) return {};

    MutationWriter writer(state);
    GetPayload<PlacementData>(writer.GetMutableSlot(id.value).payload).name = std::move(name);
    writer.Commit();
    state.RecordChange(token, *parent, ChangeFlags::Properties);
    return {};
}

}  // namespace model::detail

namespace model {

// Validity of the handle is not tested here. An instance that is no longer live is turned down by
// the parent lookup, with the missing-parent error instead of the operation error.
std::expected<void, ModelError> ComponentInstance::SetName(ModelOperation& operation, std::string name) const {
    const std::shared_ptr<detail::ModelState> state = GetModelState().lock();
    if (!state || !operation.IsActiveFor(*state)) {
        return std::unexpected(detail::MakeOperationError("invalid rename operation"));
    }
    return detail::SetPlacementName(*state, GetId(), operation.GetToken(), std::move(name));
}

// Unlike SetTransformation, this hands the work to the TransformEntities of the containing
// context. The operation is passed on without being checked here.
std::expected<void, ModelError> ComponentInstance::Transform(ModelOperation& operation,
                                                             const cgmath::Affine3<double>& transform) const {
    const std::shared_ptr<detail::ModelState> state = GetModelState().lock();
    if (!state || !IsValid()) return std::unexpected(ModelError{ModelError::kInvalidArgument, "invalid placement"});
    // A named copy of the base type gives the one-element span below something to point at; it has
    // to outlive the TransformEntities call.
    const DrawingElement element = *this;
    for (std::uint64_t index = 0; index < state->contexts.size(); ++index) {
        const Entities context(GetModelState(), index);
        if (context.Contains(element)) {
            return context.TransformEntities(operation, std::span<const DrawingElement>(&element, 1), transform);
        }
    }
    return std::unexpected(detail::NoParentError());
}

std::expected<void, ModelError> ComponentInstance::SetTransformation(ModelOperation& operation,
                                                                     const cgmath::Affine3<double>& transform) const {
    const std::shared_ptr<detail::ModelState> state = GetModelState().lock();
    // The null test must stay first, because IsActiveFor is given the dereferenced state.
    if (!state || !operation.IsActiveFor(*state) || !IsValid()) {
        return std::unexpected(detail::MakeOperationError("invalid placement operation"));
    }
    return detail::SetPlacementTransform(*state, GetId(), operation.GetToken(), transform);
}

}  // namespace model
