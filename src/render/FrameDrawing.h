// Per-frame and per-instance values with which the renderer draws the model: the light
// fixed to the camera, the fade of everything outside the edited context, the matrices of an
// instance and which side of a range is translucent. Pure CPU; no graphics calls.
#pragma once

#include <array>
#include <optional>
#include <span>

#include "cgmath/Affine3.h"
#include "drawing/FrameTransforms.h"
#include "drawing/Mat4.h"
#include "drawing/MeshResource.h"
#include "drawing/OverlayPrimitive.h"
#include "model/Id.h"

namespace render::detail {

// Unit direction towards the light, in single precision: with d = normalise(eye - target)
// and r = normalise(up x d) (the viewer's right), light = normalise(d + 0.4 (d x r) - 0.1 r),
// i.e. from the camera, tilted towards its up direction and a little to the left.
std::array<float, 3> LightDirection(const FrameTransforms& transforms);

// 0 when `context_containers` is a prefix of `path_ids` (an empty list is a prefix of every
// path), otherwise kContextFade.
float ContextFade(std::span<const model::EntityId> context_containers, std::span<const model::EntityId> path_ids);

// The world transform as a single-precision 4x4: the axis columns, the translation column,
// bottom row (0, 0, 0, 1).
Mat4 InstanceModelMatrix(const cgmath::Affine3<double>& world);
// Inverse transpose of the 3x3 part (cofactors over the determinant, in double precision),
// no translation, 1 in the corner. Non-finite for a singular transform.
Mat4 InstanceNormalMatrix(const cgmath::Affine3<double>& world);
// Both matrices above hold only finite values: an instance whose transform single
// precision cannot hold (a scale past about 3.4e38) is skipped, not drawn as NaNs.
bool IsDrawableInstance(const cgmath::Affine3<double>& world);

// Whether a range's front side is drawn translucent (blended, sorted, no depth write): an
// unpainted range of an instance whose inherited colour has alpha below drawing::kOpaqueAlpha,
// or a range of translucent paint.
bool IsTranslucentFront(drawing::SurfaceKind kind, const std::optional<drawing::Color>& inherited_color);

}  // namespace render::detail
