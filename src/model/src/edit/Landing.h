// Moving entities of one drawing context and merging what lands on resting
// geometry with it: the shared body of transforming, copying and pasting.
#pragma once

#include <expected>
#include <span>
#include <vector>

#include "cgmath/Affine3.h"
#include "model/Entities.h"
#include "model/ModelError.h"
#include "model/src/edit/FaceSplitJob.h"

namespace model::detail {

// Entities::ApplyTransformation on `context`, then the merge of the moved
// vertices with the geometry they meet (LandMovedGeometry). With
// `land_in_place`, the exact identity still merges: a copy or paste left in
// place lands on its source, written in the caller's open mutation scope,
// which the caller reverts when this refuses. Returns what the merge erased
// and what stands for it.
std::expected<LandingResult, ModelError> TransformAndLand(const Entities& context, ModelOperation& operation,
                                                          std::span<const Entity> entities,
                                                          const cgmath::Affine3<double>& transform, bool land_in_place);

// `elements` with every element the merge erased replaced by the live
// elements standing for it, in order, each listed once.
std::vector<DrawingElement> FollowLanding(const Entities& context, const std::vector<DrawingElement>& elements,
                                          const LandingResult& landing);

}  // namespace model::detail
