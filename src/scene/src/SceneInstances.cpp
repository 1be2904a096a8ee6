/*
 * Builds the list of drawn copies for a scene whose meshes already exist, either by walking the
 * model or by taking over the previous scene's list. The walk turns each occurrence with something
 * to draw into an instance and, on the way, counts instances and grows a box per mesh; the scene
 * totals are then summed from those per-mesh figures. The takeover finishes its tests against the
 * previous scene and the change set before it writes, then renews the boxes of re-meshed contexts.
 */
#include "scene/src/SceneInstances.h"

#include <algorithm>
#include <unordered_set>

#include "model/ChangeFlags.h"
#include "model/InstancePath.h"
#include "model/Occurrences.h"
#include "scene/src/Convert.h"

namespace scene::detail {
namespace {

// Hidden edges count too, so a mesh with nothing but hidden edges still gets its instances.
bool HasDrawable(const drawing::MeshResource& mesh) {
    return mesh.SurfaceIndexCount() != 0 || mesh.VisibleEdgeVertexCount() != 0 || mesh.HiddenEdgeVertexCount() != 0;
}

void ExtendByInstance(std::optional<cgmath::BBox3<double>>& bounds, const drawing::MeshResource& mesh,
                      const drawing::RenderInstance& instance) {
    if (mesh.bounds && instance.hidden == 0) {
        cgmath::ExtendBox(bounds, std::optional(mesh.bounds->Transformed(instance.world_transform)));
    }
}

// Drawn counts and scene bounds from the per-mesh counts and bounds.
void Summarise(drawing::RenderScene& scene) {
    drawing::SceneStatistics& statistics = scene.statistics;
    statistics.drawn_triangles = 0;
    statistics.drawn_edges = 0;
    scene.bounds.reset();
    for (std::size_t m = 0; m < scene.meshes.size(); ++m) {
        // A mesh of 12 triangles placed 3 times adds 36; hidden copies are in the count, though
        // they add nothing to the bounds.
        statistics.drawn_triangles += scene.mesh_instance_counts[m] * scene.meshes[m]->triangle_count;
        statistics.drawn_edges += scene.mesh_instance_counts[m] * scene.meshes[m]->visible_edge_count;
        cgmath::ExtendBox(scene.bounds, scene.mesh_instance_bounds[m]);
    }
    statistics.instance_count = scene.instances.size();
}

}  // namespace

std::expected<void, SceneError> CollectInstances(
    const model::Model& model, const std::unordered_map<model::EntityId, std::uint64_t>& mesh_of_definition,
    drawing::RenderScene& scene) {
    const auto root = model::InstancePath::Root(model);
    if (!root) {
        return std::unexpected(SceneError{0, root.error().message});
    }
    scene.mesh_instance_counts.assign(scene.meshes.size(), 0);
    scene.mesh_instance_bounds.assign(scene.meshes.size(), std::nullopt);
    std::vector<drawing::RenderInstance>& instances = scene.instances.Edit();
    instances.clear();
    // The context of the latest occurrence at each depth: the parent of an
    // occurrence at depth d is the latest one at depth d - 1 (depth first).
    std::vector<std::uint64_t> context_at_depth;
    std::unordered_set<std::uint64_t> container_contexts;
    const auto visit = [&](const model::ContextOccurrence& occurrence) {
        const auto& containers = occurrence.path.GetContainers();
        // Cuts off deeper entries left from the branch visited before. With two containers in the
        // path the list gets three entries: this context goes to entry 2, and its parent is read
        // from entry 1.
        context_at_depth.resize(containers.size() + 1);
        context_at_depth[containers.size()] = occurrence.entities.GetIndex();
        // Recorded before the test for drawables, so a context counts as holding a copy even when
        // that copy draws nothing.
        if (!containers.empty()) container_contexts.insert(context_at_depth[containers.size() - 1]);
        std::uint64_t mesh_index = 0;
        if (occurrence.definition) {
            // Every definition the traversal reaches is one of the model's, so it has a mesh.
            mesh_index = mesh_of_definition.at(occurrence.definition->GetId());
        }
        const drawing::MeshResource& mesh = *scene.meshes[mesh_index];
        if (!HasDrawable(mesh)) {
            return;
        }
        drawing::RenderInstance& instance = instances.emplace_back();
        instance.mesh_index = mesh_index;
        instance.world_transform = occurrence.transform;
        if (occurrence.inherited_color) {
            instance.inherited_color = ToDrawingColor(*occurrence.inherited_color);
        }
        instance.path_ids.reserve(containers.size());
        for (const model::DrawingElement& container : containers) {
            instance.path_ids.push_back(container.GetId());
            // One hidden container anywhere on the path hides the whole copy.
            if (instance.hidden == 0 && container.IsHidden()) {
                instance.hidden = 1;
            }
        }
        ++scene.mesh_instance_counts[mesh_index];
        ExtendByInstance(scene.mesh_instance_bounds[mesh_index], mesh, instance);
    };
    if (auto traversed = model::TraverseOccurrences(*root, visit); !traversed) {
        return std::unexpected(SceneError{0, traversed.error().message});
    }
    // The list lives as long as no copy is placed, moved or erased: its growth room is given back.
    instances.shrink_to_fit();
    scene.container_contexts.assign(container_contexts.begin(), container_contexts.end());
    // KeepInstances looks contexts up by binary search, which needs this order.
    std::ranges::sort(scene.container_contexts);
    Summarise(scene);
    return {};
}

bool KeepInstances(const drawing::RenderScene& previous, const model::ModelChangeSet& changes,
                   drawing::RenderScene& scene) {
    const std::size_t meshes = scene.meshes.size();
    // Instances name their mesh by index, so the old list fits only if the keys agree position by
    // position.
    if (previous.mesh_keys != scene.mesh_keys || previous.meshes.size() != meshes ||
        previous.mesh_instance_counts.size() != meshes || previous.mesh_instance_bounds.size() != meshes) {
        return false;
    }
    constexpr std::uint8_t kReachesCopies = model::ChangeFlags::Visibility | model::ChangeFlags::Appearance;
    for (const model::Entities& context : changes) {
        const std::uint8_t flags = changes.GetContextFlags(context);
        if ((flags & model::ChangeFlags::Placement) != 0) return false;
        if ((flags & kReachesCopies) != 0 && std::ranges::binary_search(previous.container_contexts, context.GetIndex())) {
            return false;
        }
    }
    std::vector<std::size_t> remeshed;
    for (std::size_t m = 0; m < meshes; ++m) {
        if (scene.meshes[m] == previous.meshes[m]) continue;
        // Gaining or losing everything drawable would add or remove instances, which takes a new
        // walk.
        if (HasDrawable(*scene.meshes[m]) != HasDrawable(*previous.meshes[m])) return false;
        remeshed.push_back(m);
    }
    // Every refusal comes before this first write, which is what leaves the scene alone when false
    // is returned.
    scene.instances = previous.instances;
    scene.container_contexts = previous.container_contexts;
    scene.mesh_instance_counts = previous.mesh_instance_counts;
    scene.mesh_instance_bounds = previous.mesh_instance_bounds;
    for (const std::size_t m : remeshed) {
        // Also guards the next step: if the root drew nothing, instance 0 would belong to another
        // mesh.
        if (scene.mesh_instance_counts[m] == 0) continue;
        std::optional<cgmath::BBox3<double>>& bounds = scene.mesh_instance_bounds[m];
        // Extending only grows a box, so without the reset a mesh that shrank would keep its old,
        // larger one.
        bounds.reset();
        if (m == 0) {
            // The root occurrence comes first and is the only one drawing mesh 0.
            ExtendByInstance(bounds, *scene.meshes[0], scene.instances[0]);
            continue;
        }
        for (const drawing::RenderInstance& instance : scene.instances) {
            if (instance.mesh_index == m) ExtendByInstance(bounds, *scene.meshes[m], instance);
        }
    }
    // The instance counts are the old ones, but re-meshed contexts may have other triangle and
    // edge counts, so the totals are summed anew.
    Summarise(scene);
    return true;
}

}  // namespace scene::detail
