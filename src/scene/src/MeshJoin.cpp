#include "scene/src/MeshJoin.h"

#include <algorithm>
#include <cstddef>
#include <memory>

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

std::expected<void, SceneError> LayOutFaces(std::span<FacePiece> pieces, MeshForm form, drawing::MeshResource& mesh) {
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
    if (form == MeshForm::Parts) {
        mesh.face_parts.resize(pieces.size());
    } else {
        mesh.surface_vertices.resize(vertex);
        mesh.surface_indices.resize(index);
    }
    return {};
}

std::optional<cgmath::BBox3<double>> LayOutEdges(std::span<EdgePiece> pieces, MeshForm form,
                                                 drawing::MeshResource& mesh) {
    EdgePlace end;
    std::optional<cgmath::BBox3<double>> bounds;
    for (EdgePiece& piece : pieces) {
        piece.place = end;
        end.visible += 2 * piece.summary.visible;
        end.hidden += 2 * piece.summary.hidden;
        mesh.visible_edge_count += piece.summary.visible;
        cgmath::ExtendBox(bounds, piece.summary.bounds);
    }
    if (form == MeshForm::Parts) {
        mesh.edge_parts.resize(pieces.size());
    } else {
        mesh.visible_edge_vertices.resize(end.visible);
        mesh.hidden_edge_vertices.resize(end.hidden);
    }
    return bounds;
}

namespace {

// Where a run's faces go, per face group: the first vertex and index slots,
// and the number the indices count from.
struct FaceTargets {
    std::array<MeshVertex*, kGroupCount> vertices{};
    std::array<std::uint32_t*, kGroupCount> indices{};
    std::array<std::uint32_t, kGroupCount> first_vertex{};
};

void WriteRunFaces(const FaceRun& run, FaceTargets at) {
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
        for (std::size_t p = 0; p < face.position_count; ++p) {
            vertex.position = run.positions[first_position + p];
            at.vertices[group][p] = vertex;
        }
        const std::uint32_t offset = at.first_vertex[group];
        for (std::size_t i = 0; i < face.index_count; ++i) {
            at.indices[group][i] = run.indices[first_index + i] + offset;
        }
        at.vertices[group] += face.position_count;
        at.indices[group] += face.index_count;
        at.first_vertex[group] += face.position_count;
        first_position += face.position_count;
        first_index += face.index_count;
    }
}

void WriteRunEdges(const EdgeRun& run, MeshVertex* visible, MeshVertex* hidden) {
    MeshVertex vertex;
    vertex.normal = {0, 0, 1};
    for (const EdgeRecord& edge : run.edges) {
        vertex.front_color = edge.color;
        vertex.front_has_material = edge.has_material;
        vertex.back_color = edge.color;
        vertex.back_has_material = edge.has_material;
        MeshVertex*& out = edge.hidden ? hidden : visible;
        vertex.position = edge.start;
        out[0] = vertex;
        vertex.position = edge.end;
        out[1] = vertex;
        out += 2;
    }
}

}  // namespace

void WriteFacePiece(const FacePiece& piece, std::size_t p, MeshForm form, drawing::MeshResource& mesh) {
    FaceTargets at;
    if (form == MeshForm::Lists) {
        for (std::size_t group = 0; group < kGroupCount; ++group) {
            at.vertices[group] = mesh.surface_vertices.data() + piece.place.vertex[group];
            at.indices[group] = mesh.surface_indices.data() + piece.place.index[group];
            at.first_vertex[group] = static_cast<std::uint32_t>(piece.place.vertex[group]);
        }
        WriteRunFaces(*piece.run, at);
        return;
    }
    if (piece.run == nullptr) {
        mesh.face_parts[p] = piece.kept;
        return;
    }
    auto part = std::make_shared<drawing::MeshFacePart>();
    for (std::size_t group = 0; group < kGroupCount; ++group) {
        part->vertices[group].resize(piece.summary.vertices[group]);
        part->indices[group].resize(piece.summary.indices[group]);
        at.vertices[group] = part->vertices[group].data();
        at.indices[group] = part->indices[group].data();
    }
    WriteRunFaces(*piece.run, at);
    mesh.face_parts[p] = std::move(part);
}

void WriteEdgePiece(const EdgePiece& piece, std::size_t p, MeshForm form, drawing::MeshResource& mesh) {
    if (form == MeshForm::Lists) {
        WriteRunEdges(*piece.run, mesh.visible_edge_vertices.data() + piece.place.visible,
                      mesh.hidden_edge_vertices.data() + piece.place.hidden);
        return;
    }
    if (piece.run == nullptr) {
        mesh.edge_parts[p] = piece.kept;
        return;
    }
    auto part = std::make_shared<drawing::MeshEdgePart>();
    part->visible.resize(2 * piece.summary.visible);
    part->hidden.resize(2 * piece.summary.hidden);
    WriteRunEdges(*piece.run, part->visible.data(), part->hidden.data());
    mesh.edge_parts[p] = std::move(part);
}

}  // namespace scene::detail
