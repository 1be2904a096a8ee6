// Building (or reusing) the render meshes of the drawing contexts during a
// scene build. Private to the scene builder.
#pragma once

#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <span>
#include <unordered_map>
#include <vector>

#include "drawing/MeshResource.h"
#include "drawing/RenderScene.h"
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
    // Previous scene's layouts of large contexts by context index; filled with `reusable`.
    std::unordered_map<std::uint64_t, std::shared_ptr<const drawing::MeshLayout>> reusable_layouts;
    // Present whenever `reusable` is not empty.
    const model::ModelChangeSet* changes = nullptr;
    // Layout of every mesh handed out, parallel to mesh_keys; null where none is kept.
    std::vector<std::shared_ptr<const drawing::MeshLayout>> mesh_layouts;
    // Faces skipped by the meshes built (not reused) in this build, and the
    // triangulation error of the first of them.
    std::uint64_t newly_skipped_faces = 0;
    std::optional<SceneError> first_skip_error;
};

// How faces and edges are read and triangulated. Both give the same meshes.
enum class MeshingPath : std::uint8_t {
    // Straight from the entity table, triangles and convex quads without the
    // general triangulator, large contexts in runs on several threads.
    Direct,
    // Through the entity handles, every face through the general triangulator,
    // on the calling thread: the reference the direct path is checked against.
    Reference,
};

// One mesh per context of `contexts`, in order. For each context its index is
// appended to the mesh keys (and its layout to the layouts); the previous mesh
// object itself is returned when the table holds it and the context's change
// flags leave geometry, appearance and visibility untouched; otherwise a new
// mesh is built. On the direct path, a large context with a previous layout
// whose changed entities the change set names is patched instead: only the
// blocks holding them are re-meshed, the other parts shared with the previous
// mesh, giving the mesh a build from scratch gives. A mesh with a layout is
// held in parts (drawing/MeshResource.h). Contexts are built
// independently of each other (on several threads on the direct path); the
// meshes, the skip count and the first skip error do not depend on that.
// A face that cannot be triangulated is left out and counted (the rest of the
// context still draws). Error: code 0 "render mesh exceeds 32-bit index limits".
std::expected<std::vector<MeshPointer>, SceneError> BuildContextMeshes(MeshBuildState& state,
                                                                     std::span<const model::Entities> contexts,
                                                                     MeshingPath path = MeshingPath::Direct);

}  // namespace scene::detail
