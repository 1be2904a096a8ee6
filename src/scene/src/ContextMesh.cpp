#include "scene/src/ContextMesh.h"

#include <array>
#include <utility>

#include "model/ChangeFlags.h"
#include "model/Geometry.h"
#include "scene/TriangulateFace.h"
#include "scene/src/Convert.h"

namespace scene::detail {
namespace {

using drawing::kOpaqueAlpha;
using drawing::MeshVertex;

// Vertex and index counts must stay addressable by 32-bit indices.
constexpr std::uint64_t kIndexLimit = 0xFFFFFFFFu;
constexpr int kGroupCount = 6;

SceneError IndexLimitError() { return SceneError{0, "render mesh exceeds 32-bit index limits"}; }

// The faces of one kind and hidden state: groups 0-2 opaque, translucent and
// unpainted visible faces, 3-5 the same kinds of hidden faces.
struct FaceGroup {
    std::vector<MeshVertex> vertices;
    std::vector<std::uint32_t> indices;
    std::optional<cgmath::BBox3<double>> bounds;
};

int GroupOf(const model::Face& face, const std::optional<model::Material>& front, const model::Color& front_color) {
    int kind = 0;
    if (!front) {
        kind = static_cast<int>(drawing::SurfaceKind::Unpainted);
    } else if (front_color.alpha < kOpaqueAlpha) {
        kind = static_cast<int>(drawing::SurfaceKind::Translucent);
    }
    return (face.IsHidden() ? 3 : 0) + kind;
}

// Appends the face's triangles to its group; false when the group would need
// more than 32-bit vertex indices.
bool AppendFace(FaceGroup& group, const model::Face& face, const model::detail::TriangulatedPolygon& polygon,
                const std::optional<model::Material>& front, const model::Color& front_color) {
    const std::uint64_t base = group.vertices.size();
    if (polygon.vertices.size() > kIndexLimit - base) {
        return false;
    }
    const std::optional<model::Material> back = face.GetBackMaterial();
    MeshVertex vertex;
    vertex.normal = ToFloat(polygon.normal);
    vertex.front_color = ToDrawingColor(front_color);
    vertex.front_has_material = front ? 1 : 0;
    vertex.back_color = ToDrawingColor(face.GetBackColor());
    vertex.back_has_material = back ? 1 : 0;
    for (const auto& point : polygon.vertices) {
        vertex.position = ToFloat(point);
        group.vertices.push_back(vertex);
        cgmath::ExtendBox(group.bounds, point);
    }
    const auto offset = static_cast<std::uint32_t>(base);
    for (const std::uint32_t index : polygon.indices) {
        group.indices.push_back(index + offset);
    }
    return true;
}

// Merges the non-empty groups in order into the mesh's lists, one range each.
std::expected<void, SceneError> MergeGroups(std::array<FaceGroup, kGroupCount>& groups, drawing::MeshResource& mesh) {
    for (int number = 0; number < kGroupCount; ++number) {
        FaceGroup& group = groups[static_cast<std::size_t>(number)];
        if (group.indices.empty()) {
            continue;
        }
        const std::uint64_t vertex_base = mesh.surface_vertices.size();
        const std::uint64_t index_base = mesh.surface_indices.size();
        const std::uint64_t index_count = group.indices.size();
        if (group.vertices.size() > kIndexLimit - vertex_base || group.indices.size() > kIndexLimit - index_base) {
            return std::unexpected(IndexLimitError());
        }
        if (mesh.surface_indices.empty()) {
            // The first group needs no offset: take its lists over whole.
            mesh.surface_vertices = std::move(group.vertices);
            mesh.surface_indices = std::move(group.indices);
        } else {
            mesh.surface_vertices.insert(mesh.surface_vertices.end(), group.vertices.begin(), group.vertices.end());
            const auto offset = static_cast<std::uint32_t>(vertex_base);
            for (const std::uint32_t index : group.indices) {
                mesh.surface_indices.push_back(index + offset);
            }
        }
        drawing::SurfaceRange range;
        range.first_index = static_cast<std::uint32_t>(index_base);
        range.index_count = static_cast<std::uint32_t>(index_count);
        range.kind = static_cast<drawing::SurfaceKind>(number % 3);
        range.center = group.bounds ? group.bounds->Center() : cgmath::Point3<double>{};
        range.hidden = number >= 3 ? 1 : 0;
        mesh.ranges.push_back(range);
        if (number < 3) {
            cgmath::ExtendBox(mesh.bounds, group.bounds);
        }
    }
    return {};
}

void AppendEdges(const model::Entities& entities, drawing::MeshResource& mesh) {
    const std::vector<model::Edge> edges = entities.GetEdges();
    mesh.visible_edge_vertices.reserve(2 * edges.size());
    for (const model::Edge& edge : edges) {
        const bool hidden = edge.IsSoft() || edge.IsHidden();
        const cgmath::Point3<double> start = edge.GetStart().GetPosition();
        const cgmath::Point3<double> end = edge.GetEnd().GetPosition();
        MeshVertex vertex;
        vertex.normal = {0, 0, 1};
        vertex.front_color = ToDrawingColor(edge.GetColor());
        vertex.front_has_material = edge.GetMaterial() ? 1 : 0;
        vertex.back_color = vertex.front_color;
        vertex.back_has_material = vertex.front_has_material;
        auto& list = hidden ? mesh.hidden_edge_vertices : mesh.visible_edge_vertices;
        vertex.position = ToFloat(start);
        list.push_back(vertex);
        vertex.position = ToFloat(end);
        list.push_back(vertex);
        if (!hidden) {
            cgmath::ExtendBox(mesh.bounds, start);
            cgmath::ExtendBox(mesh.bounds, end);
            ++mesh.visible_edge_count;
        }
    }
}

}  // namespace

std::expected<MeshPointer, SceneError> BuildContextMesh(MeshBuildState& state, const model::Entities& entities) {
    const std::uint64_t key = entities.GetIndex();
    state.mesh_keys.push_back(key);
    if (const auto found = state.reusable.find(key); found != state.reusable.end()) {
        if ((state.changes->GetContextFlags(entities) & model::ChangeFlags::RenderRebuild) == 0) {
            return found->second;
        }
    }

    auto mesh = std::make_shared<drawing::MeshResource>();
    std::array<FaceGroup, kGroupCount> groups;
    for (const model::Face& face : entities.GetFaces()) {
        auto polygon = TriangulateFace(face);
        if (!polygon) {
            // One bad face must not blank the whole context: leave it out and count it.
            ++mesh->skipped_face_count;
            ++state.newly_skipped_faces;
            if (!state.first_skip_error) {
                state.first_skip_error = std::move(polygon.error());
            }
            continue;
        }
        const std::optional<model::Material> front = face.GetMaterial();
        const model::Color front_color = face.GetColor();
        FaceGroup& group = groups[static_cast<std::size_t>(GroupOf(face, front, front_color))];
        if (!AppendFace(group, face, *polygon, front, front_color)) {
            return std::unexpected(IndexLimitError());
        }
        mesh->triangle_count += polygon->indices.size() / 3;
    }
    if (auto merged = MergeGroups(groups, *mesh); !merged) {
        return std::unexpected(std::move(merged.error()));
    }
    AppendEdges(entities, *mesh);
    return MeshPointer(std::move(mesh));
}

}  // namespace scene::detail
