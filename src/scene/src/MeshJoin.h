// Joining the pieces of a context's render mesh: runs meshed anew and blocks
// kept from the context's previous mesh are first laid out, group by group
// (each face group one range, its pieces in order; edges piece after piece),
// and then written, each piece on its own: into its place in the mesh's lists,
// or, for a mesh held in parts, as its part. A run's lists already hold the
// finished vertices, so a run's part takes them over as they are, and so does
// a mesh in lists made of one run whose faces fall in at most one group (a
// kept block's part is shared as it is). Pieces can so be written on several
// threads, and the mesh is the same whichever thread wrote what. Private to
// the scene module.
#pragma once

#include <array>
#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <span>
#include <vector>

#include "cgmath/BBox3.h"
#include "drawing/MeshResource.h"
#include "scene/SceneError.h"
#include "drawing/MeshLayout.h"
#include "scene/src/MeshRuns.h"

namespace scene::detail {

// Per face group: the first vertex and the first index of a piece in a mesh's lists.
struct FacePlace {
    std::array<std::uint64_t, kGroupCount> vertex{};
    std::array<std::uint64_t, kGroupCount> index{};
    // The piece's run holds the mesh's only filled group: its lists become the mesh's.
    std::optional<std::size_t> handed_over_group;
};

// The first vertex of a piece in a mesh's visible and hidden edge lists.
struct EdgePlace {
    std::uint64_t visible = 0;
    std::uint64_t hidden = 0;
    bool handed_over = false;  // the piece's run is the mesh's only one: its lists become the mesh's
};

// One piece of a mesh's faces: what it holds (as a layout block; its first id
// is not read here), and either the run that meshed it (whose lists writing
// the piece takes) or the previous mesh's part of the block it keeps.
struct FacePiece {
    drawing::MeshLayout::FaceBlock summary;
    FaceRun* run = nullptr;
    std::shared_ptr<const drawing::MeshFacePart> kept;  // for a piece without a run
    FacePlace place;  // in the new mesh's lists, set by LayOutFaces
};

// One piece of a mesh's edges, likewise.
struct EdgePiece {
    drawing::MeshLayout::EdgeBlock summary;
    EdgeRun* run = nullptr;
    std::shared_ptr<const drawing::MeshEdgePart> kept;
    EdgePlace place;  // set by LayOutEdges
};

drawing::MeshLayout::FaceBlock SummaryOf(const FaceRun& run);
drawing::MeshLayout::EdgeBlock SummaryOf(const EdgeRun& run);

// How a mesh being joined holds its pieces.
enum class MeshForm : std::uint8_t { Lists, Parts };

// Sets every piece's place and sizes the mesh's surface lists (their items
// unset until the pieces are written; left alone when the one piece's run
// hands its lists over), or its face part list, one per piece;
// adds the ranges (empty groups left out), the triangle and skip counts, and
// the box of the visible faces.
// Error: code 0 "render mesh exceeds 32-bit index limits".
std::expected<void, SceneError> LayOutFaces(std::span<FacePiece> pieces, MeshForm form, drawing::MeshResource& mesh);

// Sets every piece's place and sizes the mesh's edge lists, or its edge part
// list; adds the visible edge count and returns the box of the visible edges.
std::optional<cgmath::BBox3<double>> LayOutEdges(std::span<EdgePiece> pieces, MeshForm form,
                                                 drawing::MeshResource& mesh);

// Writes laid-out piece `p` into its place, or as part `p`, taking (and so
// emptying) its run's lists. Only a mesh in parts has pieces without a run.
// Pieces of one mesh may be written at the same time.
void WriteFacePiece(const FacePiece& piece, std::size_t p, MeshForm form, drawing::MeshResource& mesh);
void WriteEdgePiece(const EdgePiece& piece, std::size_t p, MeshForm form, drawing::MeshResource& mesh);

}  // namespace scene::detail
