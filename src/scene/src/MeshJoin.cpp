/*
 * Joins separately built runs of faces and edges into one mesh in two steps. The layout functions
 * walk the piece summaries, give each piece its place by running totals, fill in the mesh's ranges
 * and counts, and size its containers; the write functions then move or copy each run's data to
 * that place. Layout must therefore come first, over the whole span, and the write step must get
 * the same form. Writing empties runs it moves from, so summaries have to be taken before it.
 */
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
        block.vertices[group] = run.lists.vertices[group].size();
        block.indices[group] = run.lists.indices[group].size();
        block.bounds[group] = run.group_bounds[group];
    }
    block.triangles = run.triangles;
    block.skipped = run.skipped;
    return block;
}

EdgeBlock SummaryOf(const EdgeRun& run) {
    EdgeBlock block;
    // Two list entries make one edge, so 10 entries count as 5 edges; LayOutEdges doubles the
    // count again to get positions in the list.
    block.visible = run.lists.visible.size() / 2;
    block.hidden = run.lists.hidden.size() / 2;
    block.bounds = run.bounds;
    return block;
}

namespace {

// The one face group holding anything when a mesh in lists is made of a
// single run whose faces fall in at most one group (any group when none
// holds anything): the mesh's lists are then that group's lists of the run.
std::optional<std::size_t> HandedOverGroup(std::span<const FacePiece> pieces, MeshForm form) {
    if (form != MeshForm::Lists || pieces.size() != 1 || pieces.front().run == nullptr) {
        return std::nullopt;
    }
    std::optional<std::size_t> filled;
    for (std::size_t group = 0; group < kGroupCount; ++group) {
        if (pieces.front().summary.vertices[group] == 0 && pieces.front().summary.indices[group] == 0) {
            continue;
        }
        if (filled) {
            // A second filled group means the mesh's list is a concatenation of several run lists,
            // which a move of one list cannot produce.
            return std::nullopt;
        }
        filled = group;
    }
    // With nothing filled, group 0 is as good as any: moving its empty lists gives an empty mesh.
    return filled.value_or(0);
}

// Whether a mesh in lists is made of a single edge run, whose lists are then the mesh's.
bool HandsOverEdges(std::span<const EdgePiece> pieces, MeshForm form) {
    // No check on content is needed as for faces, because visible and hidden edges go to separate
    // mesh lists.
    return form == MeshForm::Lists && pieces.size() == 1 && pieces.front().run != nullptr;
}

}  // namespace

// Groups are the outer loop, so each group's data is contiguous across all pieces and one range
// can cover it. If two pieces hold 4 and 3 vertices in group 0, and 5 and 0 in group 1, group 0
// starts at 0 and 4, group 1 at 7 and 12. On error the mesh may already hold ranges of earlier
// groups.
std::expected<void, SceneError> LayOutFaces(std::span<FacePiece> pieces, MeshForm form, drawing::MeshResource& mesh) {
    std::uint64_t vertex = 0;
    std::uint64_t index = 0;
    for (std::size_t group = 0; group < kGroupCount; ++group) {
        const std::uint64_t first_index = index;
        std::optional<cgmath::BBox3<double>> bounds;
        for (FacePiece& piece : pieces) {
            // A piece without a run is a kept part, known here by its summary alone.
            if (piece.run != nullptr && piece.run->over_limit) {
                return std::unexpected(IndexLimitError());
            }
            piece.place.vertex[group] = vertex;
            piece.place.index[group] = index;
            vertex += piece.summary.vertices[group];
            index += piece.summary.indices[group];
            cgmath::ExtendBox(bounds, piece.summary.bounds[group]);
        }
        // Checked on 64-bit totals before the narrowing casts below, and before CopyRunFaces
        // relies on offsets fitting 32 bits.
        if (vertex > kIndexLimit || index > kIndexLimit) {
            return std::unexpected(IndexLimitError());
        }
        if (index == first_index) {
            continue;
        }
        drawing::SurfaceRange range;
        range.first_index = static_cast<std::uint32_t>(first_index);
        range.index_count = static_cast<std::uint32_t>(index - first_index);
        // Groups 0 to 2 are the visible kinds and 3 to 5 the same kinds hidden: group 4 gives kind
        // 1 with hidden set.
        range.kind = static_cast<drawing::SurfaceKind>(group % 3);
        range.center = bounds ? bounds->Center() : cgmath::Point3<double>{};
        range.hidden = group >= 3 ? 1 : 0;
        mesh.ranges.push_back(range);
        // Hidden groups get a range with a centre but do not enlarge the mesh's bounds.
        if (group < 3) {
            cgmath::ExtendBox(mesh.bounds, bounds);
        }
    }
    for (const FacePiece& piece : pieces) {
        mesh.triangle_count += piece.summary.triangles;
        mesh.skipped_face_count += piece.summary.skipped;
    }
    if (form == MeshForm::Parts) {
        // One slot per piece, so WriteFacePiece can assign by position in whatever order pieces
        // are written.
        mesh.face_parts.resize(pieces.size());
    } else if (const auto group = HandedOverGroup(pieces, form)) {
        // The mesh's lists stay unsized here, since the write step replaces them whole.
        pieces.front().place.handed_over_group = group;
    } else {
        mesh.surface_vertices.resize(vertex);
        mesh.surface_indices.resize(index);
    }
    return {};
}

std::optional<cgmath::BBox3<double>> LayOutEdges(std::span<EdgePiece> pieces, MeshForm form,
                                                 drawing::MeshResource& mesh) {
    // Running end in list entries, not edges; each piece starts where the previous ones stopped.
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
    } else if (HandsOverEdges(pieces, form)) {
        pieces.front().place.handed_over = true;
    } else {
        mesh.visible_edge_vertices.resize(end.visible);
        mesh.hidden_edge_vertices.resize(end.hidden);
    }
    // Returned rather than merged into the mesh's bounds, which leaves that to the caller. Covers
    // visible and hidden edges as the summaries report them, and is empty when no piece has
    // bounds.
    return bounds;
}

namespace {

// Copies a run's face lists into a mesh's lists at `place`, moving the indices to the mesh's vertices.
void CopyRunFaces(const FaceRun& run, const FacePlace& place, drawing::MeshResource& mesh) {
    for (std::size_t group = 0; group < kGroupCount; ++group) {
        const auto& vertices = run.lists.vertices[group];
        std::copy(vertices.begin(), vertices.end(), mesh.surface_vertices.begin() + place.vertex[group]);
        // Run indices count from the run's first vertex in the group. If that vertex lands at 7 in
        // the mesh, index 2 becomes 9.
        const auto offset = static_cast<std::uint32_t>(place.vertex[group]);
        std::uint32_t* out = mesh.surface_indices.data() + place.index[group];
        for (const std::uint32_t index : run.lists.indices[group]) {
            *out++ = index + offset;
        }
    }
}

}  // namespace

// In list form every piece needs a run, as kept parts have no lists to copy here; in parts form a
// null run means the kept part is shared unchanged. The piece is const, but the run it points to
// is not, and may be emptied.
void WriteFacePiece(const FacePiece& piece, std::size_t p, MeshForm form, drawing::MeshResource& mesh) {
    if (form == MeshForm::Lists) {
        // The only piece's one group starts both lists: its lists are the mesh's as they are.
        if (const auto group = piece.place.handed_over_group) {
            mesh.surface_vertices = std::move(piece.run->lists.vertices[*group]);
            mesh.surface_indices = std::move(piece.run->lists.indices[*group]);
            return;
        }
        CopyRunFaces(*piece.run, piece.place, mesh);
        return;
    }
    if (piece.run == nullptr) {
        mesh.face_parts[p] = piece.kept;
        return;
    }
    // Indices are not shifted: a part keeps its own vertex lists, so they still count from its own
    // vertices.
    mesh.face_parts[p] = std::make_shared<drawing::MeshFacePart>(std::move(piece.run->lists));
}

void WriteEdgePiece(const EdgePiece& piece, std::size_t p, MeshForm form, drawing::MeshResource& mesh) {
    if (form == MeshForm::Lists) {
        if (piece.place.handed_over) {
            mesh.visible_edge_vertices = std::move(piece.run->lists.visible);
            mesh.hidden_edge_vertices = std::move(piece.run->lists.hidden);
            return;
        }
        // The destination was sized by LayOutEdges, and each piece fills only its own stretch of
        // it.
        std::copy(piece.run->lists.visible.begin(), piece.run->lists.visible.end(),
                  mesh.visible_edge_vertices.begin() + piece.place.visible);
        std::copy(piece.run->lists.hidden.begin(), piece.run->lists.hidden.end(),
                  mesh.hidden_edge_vertices.begin() + piece.place.hidden);
        return;
    }
    if (piece.run == nullptr) {
        mesh.edge_parts[p] = piece.kept;
        return;
    }
    mesh.edge_parts[p] = std::make_shared<drawing::MeshEdgePart>(std::move(piece.run->lists));
}

}  // namespace scene::detail
