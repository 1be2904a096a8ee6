// The instance half of a scene build: one render instance per drawn
// occurrence, with the drawn counts and the scene bounds. Private to the scene builder.
#pragma once

#include <cstdint>
#include <expected>
#include <unordered_map>

#include "drawing/RenderScene.h"
#include "model/Id.h"
#include "model/Model.h"
#include "scene/SceneError.h"

namespace scene::detail {

// Fills scene.instances, scene.bounds and the instance, drawn-triangle and
// drawn-edge statistics from the meshes already in `scene`. `mesh_of_definition`
// maps every definition id of the model to its mesh index.
std::expected<void, SceneError> CollectInstances(
    const model::Model& model, const std::unordered_map<model::EntityId, std::uint64_t>& mesh_of_definition,
    drawing::RenderScene& scene);

}  // namespace scene::detail
