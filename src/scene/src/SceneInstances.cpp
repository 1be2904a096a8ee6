#include "scene/src/SceneInstances.h"

#include "model/InstancePath.h"
#include "model/Occurrences.h"
#include "scene/src/Convert.h"

namespace scene::detail {
namespace {

bool HasDrawable(const drawing::MeshResource& mesh) {
    return !mesh.surface_indices.empty() || !mesh.visible_edge_vertices.empty() || !mesh.hidden_edge_vertices.empty();
}

}  // namespace

std::expected<void, SceneError> CollectInstances(
    const model::Model& model, const std::unordered_map<model::EntityId, std::uint64_t>& mesh_of_definition,
    drawing::RenderScene& scene) {
    const auto root = model::InstancePath::Root(model);
    if (!root) {
        return std::unexpected(SceneError{0, root.error().message});
    }
    drawing::SceneStatistics& statistics = scene.statistics;
    const auto visit = [&](const model::ContextOccurrence& occurrence) {
        std::uint64_t mesh_index = 0;
        if (occurrence.definition) {
            // Every definition the traversal reaches is one of the model's, so it has a mesh.
            mesh_index = mesh_of_definition.at(occurrence.definition->GetId());
        }
        const drawing::MeshResource& mesh = *scene.meshes[mesh_index];
        if (!HasDrawable(mesh)) {
            return;
        }
        drawing::RenderInstance& instance = scene.instances.emplace_back();
        instance.mesh_index = mesh_index;
        instance.world_transform = occurrence.transform;
        if (occurrence.inherited_color) {
            instance.inherited_color = ToDrawingColor(*occurrence.inherited_color);
        }
        const auto& containers = occurrence.path.GetContainers();
        instance.path_ids.reserve(containers.size());
        for (const model::DrawingElement& container : containers) {
            instance.path_ids.push_back(container.GetId());
            if (instance.hidden == 0 && container.IsHidden()) {
                instance.hidden = 1;
            }
        }
        statistics.drawn_triangles += mesh.triangle_count;
        statistics.drawn_edges += mesh.visible_edge_count;
        if (mesh.bounds && instance.hidden == 0) {
            cgmath::ExtendBox(scene.bounds, std::optional(mesh.bounds->Transformed(occurrence.transform)));
        }
    };
    if (auto traversed = model::TraverseOccurrences(*root, visit); !traversed) {
        return std::unexpected(SceneError{0, traversed.error().message});
    }
    statistics.instance_count = scene.instances.size();
    return {};
}

}  // namespace scene::detail
