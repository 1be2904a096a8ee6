// Joining the pieces of a context's render mesh: runs meshed anew and blocks
// kept from the context's previous mesh are first laid out, group by group
// (each face group one range, its pieces in order; edges piece after piece),
// and then written into their places, each piece on its own. Pieces can so be
// written on several threads, and the mesh is the same whichever thread wrote
// what. Private to the scene module.
#pragma once

#include <array>
#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <vector>

#include "cgmath/BBox3.h"
#include "drawing/MeshResource.h"
#include "scene/SceneError.h"
#include "drawing/MeshLayout.h"
#include "scene/src/MeshRuns.h"

namespace scene::detail {

using drawing::EdgePlace;
using drawing::FacePlace;

// One piece of a mesh's faces: what it holds (as a layout block; its first id
// is not read here), and either the run that meshed it or where it sits in
// the previous mesh.
struct FacePiece {
    drawing::MeshLayout::FaceBlock summary;
    const FaceRun* run = nullptr;
    FacePlace kept_at;  // in the previous mesh, for a piece without a run
    FacePlace place;    // in the new mesh, set by LayOutFaces
};

// One piece of a mesh's edges, likewise.
struct EdgePiece {
    drawing::MeshLayout::EdgeBlock summary;
    const EdgeRun* run = nullptr;
    EdgePlace kept_at;
    EdgePlace place;  // set by LayOutEdges
};

drawing::MeshLayout::FaceBlock SummaryOf(const FaceRun& run);
drawing::MeshLayout::EdgeBlock SummaryOf(const EdgeRun& run);

// Sets every piece's place and sizes the mesh's surface lists (their items
// unset until the pieces are written); adds the ranges (empty groups left
// out), the triangle and skip counts, and the box of the visible faces.
// Error: code 0 "render mesh exceeds 32-bit index limits".
std::expected<void, SceneError> LayOutFaces(std::span<FacePiece> pieces, drawing::MeshResource& mesh);

// Sets every piece's place and sizes the mesh's edge lists; adds the visible
// edge count and returns the box of the visible edges.
std::optional<cgmath::BBox3<double>> LayOutEdges(std::span<EdgePiece> pieces, drawing::MeshResource& mesh);

// Writes a laid-out piece into its place; a piece without a run is copied from
// `previous`. Pieces of one mesh may be written at the same time.
void WriteFacePiece(const FacePiece& piece, const drawing::MeshResource* previous, drawing::MeshResource& mesh);
void WriteEdgePiece(const EdgePiece& piece, const drawing::MeshResource* previous, drawing::MeshResource& mesh);

}  // namespace scene::detail
