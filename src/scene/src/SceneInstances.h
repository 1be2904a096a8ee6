// The instance half of a scene build: one render instance per drawn
// occurrence, with the drawn counts and the scene bounds, collected from the
// model or kept from the previous scene when the change reached no copy.
// Private to the scene builder.
#pragma once

#include <cstdint>
#include <expected>
#include <unordered_map>

#include "drawing/RenderScene.h"
#include "model/Id.h"
#include "model/Model.h"
#include "model/ModelChangeSet.h"
#include "scene/SceneError.h"

namespace scene::detail {

// Fills scene.instances, the per-mesh instance counts and bounds, the
// container contexts, scene.bounds and the instance, drawn-triangle and
// drawn-edge statistics from the meshes already in `scene`.
// `mesh_of_definition` maps every definition id of the model to its mesh index.
std::expected<void, SceneError> CollectInstances(
    const model::Model& model, const std::unordered_map<model::EntityId, std::uint64_t>& mesh_of_definition,
    drawing::RenderScene& scene);

// Takes the instances of `previous` (shared, not copied) into `scene`, whose
// meshes are built, when `changes` (which leads from `previous` to the model)
// leaves every occurrence as it was: no placement anywhere, no visibility or
// paint change in a context holding a copy, the same definitions, and no
// re-meshed context that gained or lost everything drawable. Then updates the
// counts and bounds of the re-meshed contexts only and returns true; else
// leaves `scene` alone and returns false.
bool KeepInstances(const drawing::RenderScene& previous, const model::ModelChangeSet& changes,
                   drawing::RenderScene& scene);

}  // namespace scene::detail
