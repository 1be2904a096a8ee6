// What the renderer draws of a model: one shared render mesh per drawing
// context and one instance per drawn occurrence with its world transform. A
// value built whole by the scene builder; it holds no GPU resources and no
// reference to the model. Copies share the meshes.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "cgmath/Affine3.h"
#include "cgmath/BBox3.h"
#include "drawing/MeshResource.h"
#include "drawing/OverlayPrimitive.h"
#include "model/Id.h"

namespace drawing {

// Where the parts of a large context's mesh came from (drawing/MeshLayout.h), so
// that the next build can re-mesh, and the renderer re-upload, only the parts a
// change reaches.
struct MeshLayout;

// One drawn occurrence of a drawing context.
struct RenderInstance {
    std::uint64_t mesh_index = 0;  // into RenderScene::meshes; 0 is the model root
    cgmath::Affine3<double> world_transform;  // context to model coordinates
    // Colour of the innermost painted group or component instance on the path.
    std::optional<Color> inherited_color;
    // Containers on the instance path, outermost first; empty for the root.
    std::vector<model::Id<model::EntityIdTag>> path_ids;
    std::uint8_t hidden = 0;  // 1 when a container on the path is hidden
};

// A scene's instances, shared between the scenes of successive builds: a
// build after an edit that moved, added, hid or painted no copy takes the
// previous list as it is, so copying a scene or keeping its instances costs
// no work per instance. Read like a vector; a change (only the scene builder
// and tests make them) copies the list first when another scene shares it.
class InstanceList {
public:
    using value_type = RenderInstance;
    using const_iterator = std::vector<RenderInstance>::const_iterator;

    InstanceList() = default;
    InstanceList(std::vector<RenderInstance> instances)  // NOLINT: a list converts from its vector
        : items_(std::make_shared<const std::vector<RenderInstance>>(std::move(instances))) {}

    std::size_t size() const { return items_ ? items_->size() : 0; }
    bool empty() const { return size() == 0; }
    const RenderInstance& operator[](std::size_t i) const { return (*items_)[i]; }
    const RenderInstance* data() const { return items_ ? items_->data() : nullptr; }
    const_iterator begin() const { return items_ ? items_->begin() : const_iterator(); }
    const_iterator end() const { return items_ ? items_->end() : const_iterator(); }
    // Whether both lists are the same shared object.
    bool SharesWith(const InstanceList& other) const { return items_ != nullptr && items_ == other.items_; }

    // The list to change, unshared first.
    std::vector<RenderInstance>& Edit() {
        if (!items_ || items_.use_count() > 1) {
            items_ = std::make_shared<const std::vector<RenderInstance>>(items_ ? *items_ : std::vector<RenderInstance>{});
        }
        return const_cast<std::vector<RenderInstance>&>(*items_);
    }

private:
    std::shared_ptr<const std::vector<RenderInstance>> items_;
};

struct SceneStatistics {
    std::uint64_t mesh_count = 0;       // reused or new, never-placed definitions included
    std::uint64_t instance_count = 0;
    std::uint64_t mesh_triangles = 0;   // sum over meshes
    std::uint64_t drawn_triangles = 0;  // sum over instances (hidden ones too)
    std::uint64_t mesh_edges = 0;       // visible edges, sum over meshes
    std::uint64_t drawn_edges = 0;      // visible edges, sum over instances
    std::uint64_t skipped_faces = 0;    // faces left out of the meshes, sum over meshes
};

// Invariants: meshes and mesh_keys have equal length; every instance's mesh
// index is below the mesh count and its mesh has a surface index or an edge vertex.
struct RenderScene {
    // Index 0 the model root's context, then one per component definition in
    // the model's definition order.
    std::vector<std::shared_ptr<const MeshResource>> meshes;
    // In the order the occurrence traversal visits them.
    InstanceList instances;
    // Model coordinates, instances that are not hidden only.
    std::optional<cgmath::BBox3<double>> bounds;
    SceneStatistics statistics;
    std::uint64_t model_serial = 0;
    std::uint64_t model_revision = 0;
    // Drawing-context index of each mesh, parallel to meshes; the next build
    // finds reusable meshes by these keys.
    std::vector<std::uint64_t> mesh_keys;
    // Parallel to meshes where the builder kept one; null for small contexts.
    std::vector<std::shared_ptr<const MeshLayout>> mesh_layouts;
    // Parallel to meshes: how many instances draw each mesh, and the union of the
    // world boxes of those not hidden, so that a build that keeps the instances
    // updates counts and bounds per re-meshed context.
    std::vector<std::uint64_t> mesh_instance_counts;
    std::vector<std::optional<cgmath::BBox3<double>>> mesh_instance_bounds;
    // Drawing-context indices, ascending, that hold a group or component
    // instance the traversal met: hiding or painting there may reach a copy.
    std::vector<std::uint64_t> container_contexts;
};

}  // namespace drawing
