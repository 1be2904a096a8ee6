/*
 * Assembles a render scene from a model in two stages: meshes for the root and each definition,
 * then the instances that place them. Whatever the previous scene can still provide is put into a
 * MeshBuildState, which BuildContextMeshes reads for reuse and fills with keys, layouts and skip
 * counts. Those results move into the new scene, and the previous scene is only read. An error in
 * either stage returns without a scene.
 */
#include "scene/BuildRenderScene.h"

#include <spdlog/spdlog.h>

#include "scene/src/ContextMesh.h"
#include "scene/src/SceneInstances.h"

namespace scene {
namespace {

// The previous scene's meshes may be taken over only when the change set
// describes exactly the step from that scene's model version to this one.
bool MayReuse(const model::Model& model, const drawing::RenderScene* previous, const model::ModelChangeSet* changes) {
    // For example, a scene built at revision 7 and a change set from 7 to 8 allow reuse only while
    // the model is at 8; at 9 all meshes are built anew.
    return previous != nullptr && changes != nullptr && changes->BelongsTo(model) &&
           previous->model_serial == model.GetSerial() && previous->model_revision == changes->GetBaseRevision() &&
           changes->GetRevision() == model.GetRevision() && !changes->RequiresFullRebuild();
}

}  // namespace

std::expected<drawing::RenderScene, SceneError> BuildRenderScene(const model::Model& model,
                                                                 const drawing::RenderScene* previous,
                                                                 const model::ModelChangeSet* changes) {
    if (!model.GetState()) {
        return std::unexpected(SceneError{0, "model is not valid"});
    }
    const std::vector<model::ComponentDefinition> definitions = model.GetDefinitions();
    drawing::RenderScene scene;

    detail::MeshBuildState work;
    work.mesh_keys.reserve(definitions.size() + 1);
    if (MayReuse(model, previous, changes)) {
        // Set together with the reusable meshes, because BuildContextMeshes reads the change flags
        // of each context it finds there. Otherwise both stay empty and every context is meshed.
        work.changes = changes;
        const std::size_t count = std::min(previous->meshes.size(), previous->mesh_keys.size());
        for (std::size_t i = 0; i < count; ++i) {
            work.reusable.try_emplace(previous->mesh_keys[i], previous->meshes[i]);  // first of a key wins
            // A mesh has a layout only if its context was large enough to be cut into several
            // runs; without one it can be shared whole but not patched.
            if (i < previous->mesh_layouts.size() && previous->mesh_layouts[i]) {
                work.reusable_layouts.try_emplace(previous->mesh_keys[i], previous->mesh_layouts[i]);
            }
        }
    }

    std::vector<model::Entities> contexts;
    contexts.reserve(definitions.size() + 1);
    // The root goes first; the mesh numbering below relies on this order, since meshes come back
    // in the order of the contexts.
    contexts.push_back(model.GetEntities());
    for (const model::ComponentDefinition& definition : definitions) {
        contexts.push_back(definition.GetEntities());
    }
    auto meshes = detail::BuildContextMeshes(work, contexts);
    if (!meshes) {
        return std::unexpected(std::move(meshes.error()));
    }
    scene.meshes = std::move(*meshes);

    // Mesh 0 is the root's, mesh i + 1 definition i's.
    std::unordered_map<model::EntityId, std::uint64_t> mesh_of_definition;
    mesh_of_definition.reserve(definitions.size());
    for (std::size_t i = 0; i < definitions.size(); ++i) {
        mesh_of_definition.emplace(definitions[i].GetId(), i + 1);
    }

    drawing::SceneStatistics& statistics = scene.statistics;
    statistics.mesh_count = scene.meshes.size();
    for (const auto& mesh : scene.meshes) {
        statistics.mesh_triangles += mesh->triangle_count;
        statistics.mesh_edges += mesh->visible_edge_count;
        // Counts reused meshes too, so this total can be above zero when nothing was skipped in
        // this build.
        statistics.skipped_faces += mesh->skipped_face_count;
    }

    scene.mesh_keys = std::move(work.mesh_keys);
    // A non-null work.changes means MayReuse has passed, so previous and changes can be
    // dereferenced here. When the instances cannot be kept, they are collected from the model
    // again.
    if (work.changes == nullptr || !detail::KeepInstances(*previous, *changes, scene)) {
        if (auto collected = detail::CollectInstances(model, mesh_of_definition, scene); !collected) {
            return std::unexpected(std::move(collected.error()));
        }
    }

    // Only faces met while meshing in this build count, so an unchanged bad face in a reused mesh
    // is not reported again. The first error is set whenever the count is above zero.
    if (work.newly_skipped_faces > 0) {
        spdlog::warn("render scene: {} face(s) could not be triangulated and are not drawn; first: {}",
                     work.newly_skipped_faces, work.first_skip_error->message);
    }
    // The next build compares these two values in MayReuse to decide whether this scene can serve
    // as its previous one.
    scene.model_serial = model.GetSerial();
    scene.model_revision = model.GetRevision();
    scene.mesh_layouts = std::move(work.mesh_layouts);
    return scene;
}

}  // namespace scene
