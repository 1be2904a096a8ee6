/*
 * Counts the geometry of a mesh and can merge it into a single set of lists. A mesh may hold
 * vertices and indices in its own lists, in parts, or in both, so the counts add the two sources.
 * Flattened copies the mesh, then appends the part data to the copy's lists, reserving room
 * beforehand with the two surface counts.
 */
#include "drawing/MeshResource.h"

namespace drawing {

namespace {

// Per-group sum of a count over the face parts.
template <typename Count>
std::uint64_t SumOverFaceParts(const MeshResource& mesh, Count count) {
    std::uint64_t total = 0;
    for (const auto& part : mesh.face_parts) {
        // The group count comes from vertices even when indices are summed, so a part needs at
        // least as many index groups as vertex groups.
        for (std::size_t group = 0; group < part->vertices.size(); ++group) total += count(*part, group);
    }
    return total;
}

}  // namespace

std::uint64_t MeshResource::SurfaceVertexCount() const {
    return surface_vertices.size() +
           SumOverFaceParts(*this, [](const MeshFacePart& part, std::size_t g) { return part.vertices[g].size(); });
}

std::uint64_t MeshResource::SurfaceIndexCount() const {
    return surface_indices.size() +
           SumOverFaceParts(*this, [](const MeshFacePart& part, std::size_t g) { return part.indices[g].size(); });
}

std::uint64_t MeshResource::VisibleEdgeVertexCount() const {
    std::uint64_t total = visible_edge_vertices.size();
    for (const auto& part : edge_parts) total += part->visible.size();
    return total;
}

std::uint64_t MeshResource::HiddenEdgeVertexCount() const {
    std::uint64_t total = hidden_edge_vertices.size();
    for (const auto& part : edge_parts) total += part->hidden.size();
    return total;
}

MeshResource Flattened(const MeshResource& mesh) {
    MeshResource flat = mesh;  // lists, ranges, box and counts
    if (!mesh.InParts()) return flat;
    flat.face_parts.clear();
    flat.edge_parts.clear();
    flat.surface_vertices.reserve(mesh.SurfaceVertexCount());
    flat.surface_indices.reserve(mesh.SurfaceIndexCount());
    // Groups form the outer loop, so group 0 of each part comes before group 1 of the first. The
    // ranges copied from the mesh are not recomputed here and must already describe this order.
    for (std::size_t group = 0; group < 6; ++group) {
        for (const auto& part : mesh.face_parts) {
            // Part indices count from the part's own first vertex, so the offset is read before
            // the insert. Starting from an empty list, parts with 4 and 3 vertices get offsets 0
            // and 4, and index 2 of the second becomes 6.
            const auto first = static_cast<std::uint32_t>(flat.surface_vertices.size());
            flat.surface_vertices.insert(flat.surface_vertices.end(), part->vertices[group].begin(),
                                         part->vertices[group].end());
            for (const std::uint32_t index : part->indices[group]) flat.surface_indices.push_back(first + index);
        }
    }
    for (const auto& part : mesh.edge_parts) {
        flat.visible_edge_vertices.insert(flat.visible_edge_vertices.end(), part->visible.begin(), part->visible.end());
        flat.hidden_edge_vertices.insert(flat.hidden_edge_vertices.end(), part->hidden.begin(), part->hidden.end());
    }
    return flat;
}

}  // namespace drawing
