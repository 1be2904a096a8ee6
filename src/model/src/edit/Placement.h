// Placement writes of groups and component instances: finding the drawing
// context that holds a container, and replacing its transform or name in place
// inside the open operation. The shared back end of the container handles'
// setters and of moving a definition's axes; callers check the handle and the
// operation first.
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <string>

#include "cgmath/Affine3.h"
#include "model/Id.h"
#include "model/ModelError.h"

namespace model::detail {

class ModelState;

// The first live drawing context, by index, whose group list or else
// component-instance list holds `id` (binary searches). Empty for the invalid
// id, an id beyond the table, a deleted slot, or a container no live context lists.
std::optional<std::uint64_t> FindPlacementParent(const ModelState& state, EntityId id);

// Replaces the placement transform of the group or component instance `id`
// with `transform`, in a mutation scope of its own, and records Placement |
// Bounds (0x0A) on the container's parent context under `token` (the open
// operation's). Checks in order: code 2 "placement requires a finite invertible
// transform" (Affine3::IsFiniteInvertible); code 0 "placement has no parent
// context" (FindPlacementParent is empty). All twelve values equal to the
// stored ones: success without a change. Refusals change nothing.
std::expected<void, ModelError> SetPlacementTransform(ModelState& state, EntityId id, std::uint64_t token,
                                                      const cgmath::Affine3<double>& transform);

// Replaces the container's own name (any text, the empty one too) and records
// Properties (0x20) on its parent context under `token`. Code 0 "placement has
// no parent context"; the same bytes: success without a change.
std::expected<void, ModelError> SetPlacementName(ModelState& state, EntityId id, std::uint64_t token,
                                                 std::string name);

}  // namespace model::detail
