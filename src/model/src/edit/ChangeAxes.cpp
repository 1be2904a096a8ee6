// Moving a component definition's axes: the contents (guides included) move by
// the inverse of the new frame and every placement of the definition absorbs the
// frame, so that nothing moves in the world. One mutation scope; any failure
// restores all.
#include <cmath>
#include <memory>
#include <vector>

#include "model/ChangeFlags.h"
#include "model/Component.h"
#include "model/Entities.h"
#include "model/Geometry.h"
#include "model/ModelOperation.h"
#include "model/src/ModelState.h"
#include "model/src/MutationWriter.h"
#include "model/src/edit/Placement.h"

namespace model {
namespace {

// Unit axes and their right angles are accepted within this (squared lengths
// and dot products).
constexpr double kRigidFrameTolerance = 1e-10;

bool IsRigidFrame(const cgmath::Affine3<double>& axes) {
    if (!axes.IsFiniteInvertible()) return false;
    const cgmath::Point3<double> c[3] = {axes.Column(0), axes.Column(1), axes.Column(2)};
    for (const auto& axis : c) {
        if (std::abs(LengthSquared(axis) - 1) > kRigidFrameTolerance) return false;
    }
    return std::abs(Dot(c[0], c[1])) <= kRigidFrameTolerance && std::abs(Dot(c[0], c[2])) <= kRigidFrameTolerance &&
           std::abs(Dot(c[1], c[2])) <= kRigidFrameTolerance && axes.Determinant() > 0;
}

}  // namespace

std::expected<void, ModelError> ComponentDefinition::ChangeAxes(ModelOperation& operation,
                                                                const cgmath::Affine3<double>& axes) const {
    const std::shared_ptr<detail::ModelState> state = GetModelState().lock();
    if (!state || !operation.IsActiveFor(*state)) {
        return std::unexpected(detail::MakeOperationError("invalid change axes operation"));
    }
    const detail::EntitySlot* slot = state->FindLiveSlot(GetId());
    if (slot == nullptr || slot->kind != detail::KindValue(EntityKind::ComponentDefinition)) {
        return std::unexpected(ModelError{ModelError::kInvalidArgument, "invalid component definition"});
    }
    if (!IsRigidFrame(axes)) {
        return std::unexpected(ModelError{ModelError::kUnsupported, "axes must be a finite right-handed rigid frame"});
    }
    if (axes == cgmath::Affine3<double>::Identity()) return {};

    detail::MutationWriter writer(*state);
    const cgmath::Affine3<double> inverse = axes.Inverse();
    const Entities contents = GetEntities();
    std::vector<Entity> moved;
    for (const Vertex& vertex : contents.GetVertices()) moved.push_back(vertex);
    for (auto it = contents.BeginContainers(); !it.AtEnd(); ++it) moved.push_back(*it);
    if (!moved.empty()) {
        if (auto result = contents.ApplyTransformation(operation, moved, inverse); !result) return result;
    }
    // Guides are no drawing geometry, so the transformation above leaves them:
    // they follow the contents here. A rigid frame keeps a guide direction's length.
    const std::vector<Guide> guides = contents.GetGuides();
    for (const Guide& guide : guides) {
        auto& data = detail::GetPayload<detail::GuideData>(writer.GetMutableSlot(guide.GetId().value).payload);
        data.position = inverse.TransformPoint(data.position);
        data.direction = inverse.TransformVector(data.direction);
    }
    if (!guides.empty()) state->RecordChange(operation.GetToken(), contents.GetIndex(), ChangeFlags::Geometry);

    for (std::uint64_t id = 0; id < state->entities.size(); ++id) {
        const detail::EntitySlot& entity = *state->entities[id];
        const auto* placement = detail::GetPayloadIf<detail::PlacementData>(&entity.payload);
        if (entity.deleted != 0 || placement == nullptr || placement->definition != GetId()) continue;
        const cgmath::Affine3<double> placed = placement->transform * axes;
        if (auto result = detail::SetPlacementTransform(*state, EntityId{id}, operation.GetToken(), placed); !result) {
            return result;
        }
    }
    writer.Commit();
    return {};
}

}  // namespace model
