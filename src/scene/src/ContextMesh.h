// Building (or reusing) the render mesh of one drawing context during a scene
// build. Private to the scene builder.
#pragma once

#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <unordered_map>
#include <vector>

#include "drawing/MeshResource.h"
#include "model/Entities.h"
#include "model/ModelChangeSet.h"
#include "scene/SceneError.h"

namespace scene::detail {

using MeshPointer = std::shared_ptr<const drawing::MeshResource>;

// The part of a scene build's work state that mesh building reads and writes.
struct MeshBuildState {
    // Drawing-context index of every mesh handed out so far, in order.
    std::vector<std::uint64_t> mesh_keys;
    // Previous scene's meshes by context index; filled only when the change set
    // leads from the previous scene to the current model.
    std::unordered_map<std::uint64_t, MeshPointer> reusable;
    // Present whenever `reusable` is not empty.
    const model::ModelChangeSet* changes = nullptr;
    // Faces skipped by the meshes built (not reused) in this build, and the
    // triangulation error of the first of them.
    std::uint64_t newly_skipped_faces = 0;
    std::optional<SceneError> first_skip_error;
};

// Appends the context's index to the mesh keys, then returns the previous mesh
// object itself when the table holds it and the context's change flags leave
// geometry, appearance and visibility untouched; otherwise builds a new mesh.
// A face that cannot be triangulated is left out and counted (the rest of the
// context still draws). Error: code 0 "render mesh exceeds 32-bit index limits".
std::expected<MeshPointer, SceneError> BuildContextMesh(MeshBuildState& state, const model::Entities& entities);

}  // namespace scene::detail
