#include "scene/src/MeshJoin.h"

#include <algorithm>
#include <cstddef>

namespace scene::detail {

using drawing::MeshVertex;
using FaceBlock = drawing::MeshLayout::FaceBlock;
using EdgeBlock = drawing::MeshLayout::EdgeBlock;

FaceBlock SummaryOf(const FaceRun& run) {
    FaceBlock block;
    for (std::size_t group = 0; group < kGroupCount; ++group) {
        block.vertices[group] = run.group_vertices[group];
        block.indices[group] = run.group_indices[group];
        block.bounds[group] = run.group_bounds[group];
    }
    block.triangles = run.triangles;
    block.skipped = run.skipped;
    return block;
}

EdgeBlock SummaryOf(const EdgeRun& run) {
    EdgeBlock block;
    block.visible = run.visible_count;
    block.hidden = run.edges.size() - run.visible_count;
    block.bounds = run.bounds;
    return block;
}

std::expected<void, SceneError> LayOutFaces(std::span<FacePiece> pieces, drawing::MeshResource& mesh) {
    std::uint64_t vertex = 0;
    std::uint64_t index = 0;
    for (std::size_t group = 0; group < kGroupCount; ++group) {
        const std::uint64_t first_index = index;
        std::optional<cgmath::BBox3<double>> bounds;
        for (FacePiece& piece : pieces) {
            if (piece.run != nullptr && piece.run->over_limit) {
                return std::unexpected(IndexLimitError());
            }
            piece.place.vertex[group] = vertex;
            piece.place.index[group] = index;
            vertex += piece.summary.vertices[group];
            index += piece.summary.indices[group];
            cgmath::ExtendBox(bounds, piece.summary.bounds[group]);
        }
        if (vertex > kIndexLimit || index > kIndexLimit) {
            return std::unexpected(IndexLimitError());
        }
        if (index == first_index) {
            continue;
        }
        drawing::SurfaceRange range;
        range.first_index = static_cast<std::uint32_t>(first_index);
        range.index_count = static_cast<std::uint32_t>(index - first_index);
        range.kind = static_cast<drawing::SurfaceKind>(group % 3);
        range.center = bounds ? bounds->Center() : cgmath::Point3<double>{};
        range.hidden = group >= 3 ? 1 : 0;
        mesh.ranges.push_back(range);
        if (group < 3) {
            cgmath::ExtendBox(mesh.bounds, bounds);
        }
    }
    for (const FacePiece& piece : pieces) {
        mesh.triangle_count += piece.summary.triangles;
        mesh.skipped_face_count += piece.summary.skipped;
    }
    mesh.surface_vertices.resize(vertex);
    mesh.surface_indices.resize(index);
    return {};
}

std::optional<cgmath::BBox3<double>> LayOutEdges(std::span<EdgePiece> pieces, drawing::MeshResource& mesh) {
    EdgePlace end;
    std::optional<cgmath::BBox3<double>> bounds;
    for (EdgePiece& piece : pieces) {
        piece.place = end;
        end.visible += 2 * piece.summary.visible;
        end.hidden += 2 * piece.summary.hidden;
        mesh.visible_edge_count += piece.summary.visible;
        cgmath::ExtendBox(bounds, piece.summary.bounds);
    }
    mesh.visible_edge_vertices.resize(end.visible);
    mesh.hidden_edge_vertices.resize(end.hidden);
    return bounds;
}

namespace {

void WriteRunFaces(const FaceRun& run, FacePlace at, drawing::MeshResource& mesh) {
    std::size_t first_position = 0;  // of the face in the run
    std::size_t first_index = 0;
    for (const FaceRecord& face : run.faces) {
        const std::size_t group = face.group;
        MeshVertex vertex;
        vertex.normal = face.normal;
        vertex.front_color = face.front_color;
        vertex.front_has_material = face.front_has_material;
        vertex.back_color = face.back_color;
        vertex.back_has_material = face.back_has_material;
        MeshVertex* const vertices = mesh.surface_vertices.data() + at.vertex[group];
        for (std::size_t p = 0; p < face.position_count; ++p) {
            vertex.position = run.positions[first_position + p];
            vertices[p] = vertex;
        }
        std::uint32_t* const indices = mesh.surface_indices.data() + at.index[group];
        const auto offset = static_cast<std::uint32_t>(at.vertex[group]);
        for (std::size_t i = 0; i < face.index_count; ++i) {
            indices[i] = run.indices[first_index + i] + offset;
        }
        at.vertex[group] += face.position_count;
        at.index[group] += face.index_count;
        first_position += face.position_count;
        first_index += face.index_count;
    }
}

// Copies `count` items of `from` starting at `first` to `to` starting at `at`.
template <typename List>
void CopyItems(const List& from, std::uint64_t first, std::uint64_t count, List& to, std::uint64_t at) {
    const auto begin = from.begin() + static_cast<std::ptrdiff_t>(first);
    std::copy(begin, begin + static_cast<std::ptrdiff_t>(count), to.begin() + static_cast<std::ptrdiff_t>(at));
}

}  // namespace

void WriteFacePiece(const FacePiece& piece, const drawing::MeshResource* previous, drawing::MeshResource& mesh) {
    if (piece.run != nullptr) {
        WriteRunFaces(*piece.run, piece.place, mesh);
        return;
    }
    for (std::size_t group = 0; group < kGroupCount; ++group) {
        CopyItems(previous->surface_vertices, piece.kept_at.vertex[group], piece.summary.vertices[group],
                  mesh.surface_vertices, piece.place.vertex[group]);
        // Indices move with their first vertex (modulo 2^32, so a move towards the front works too).
        const auto shift = static_cast<std::uint32_t>(piece.place.vertex[group] - piece.kept_at.vertex[group]);
        const std::uint32_t* const from = previous->surface_indices.data() + piece.kept_at.index[group];
        std::uint32_t* const to = mesh.surface_indices.data() + piece.place.index[group];
        for (std::uint64_t i = 0; i < piece.summary.indices[group]; ++i) {
            to[i] = from[i] + shift;
        }
    }
}

void WriteEdgePiece(const EdgePiece& piece, const drawing::MeshResource* previous, drawing::MeshResource& mesh) {
    if (piece.run == nullptr) {
        CopyItems(previous->visible_edge_vertices, piece.kept_at.visible, 2 * piece.summary.visible,
                  mesh.visible_edge_vertices, piece.place.visible);
        CopyItems(previous->hidden_edge_vertices, piece.kept_at.hidden, 2 * piece.summary.hidden,
                  mesh.hidden_edge_vertices, piece.place.hidden);
        return;
    }
    EdgePlace at = piece.place;
    MeshVertex vertex;
    vertex.normal = {0, 0, 1};
    for (const EdgeRecord& edge : piece.run->edges) {
        vertex.front_color = edge.color;
        vertex.front_has_material = edge.has_material;
        vertex.back_color = edge.color;
        vertex.back_has_material = edge.has_material;
        MeshVertex* const out = edge.hidden ? mesh.hidden_edge_vertices.data() + at.hidden
                                            : mesh.visible_edge_vertices.data() + at.visible;
        vertex.position = edge.start;
        out[0] = vertex;
        vertex.position = edge.end;
        out[1] = vertex;
        (edge.hidden ? at.hidden : at.visible) += 2;
    }
}

}  // namespace scene::detail
