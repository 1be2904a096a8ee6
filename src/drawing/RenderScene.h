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

// Where the parts of a large context's mesh came from, so that the next build
// can re-mesh only the parts a change reaches. Opaque: only the scene builder
// knows it.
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
    std::vector<RenderInstance> instances;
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
};

}  // namespace drawing
