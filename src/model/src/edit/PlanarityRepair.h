// Keeping faces planar when a transform moves only some of their vertices: the
// planarity test, the loops a face walks, the triangulation of a face's rings and
// the repair that replaces a bent face by planar faces over the same boundary.
#pragma once

#include <array>
#include <cstdint>
#include <expected>
#include <map>
#include <span>
#include <vector>

#include "cgmath/Point.h"
#include "model/Id.h"
#include "model/ModelError.h"

namespace model::detail {

class ModelState;
class MutationWriter;

// The refusal of every repair that cannot split a face (code 1, ids [face],
// related [context index]).
inline constexpr const char* kWarpedFaceMessage = "move would warp a face that cannot be split into planar faces";

// One edge use of a loop: its edge and its entry vertex (the edge's end vertex
// when the use is reversed, else its start vertex).
struct LoopEntry {
    EntityId edge;
    EntityId vertex;
};

// The face's loops, outer loop first, each in loop order. Reads the slots as
// they stand; a face that does not resolve has no loops.
std::vector<std::vector<LoopEntry>> CollectFaceLoops(const ModelState& state, EntityId face);

// Every entry vertex of every loop lies within 1e-9 m of the plane through the
// outer loop's first entry vertex perpendicular to the outer loop's Newell
// normal. False without loops or without an outer normal (PolygonNormal).
bool IsFacePlanar(const ModelState& state, EntityId face);

// Position before the move of every vertex the transform moves.
using PriorPositions = std::map<EntityId, cgmath::Point3<double>>;

// Three indices into the flat numbering of the rings' points (ring 0's first).
using TriangleIndices = std::array<std::uint32_t, 3>;

// Triangles covering ring 0 minus the other rings (2-D, open, either winding),
// each counter-clockwise, using every point: a point the triangulator left out
// on a straight run is fanned into the triangle on that run. Empty when the
// rings cannot be triangulated (too few points, zero area, crossings, a
// malformed result): callers treat empty as failure.
std::vector<TriangleIndices> TriangulateRings(std::span<const std::vector<cgmath::Point2<double>>> rings);

// Whether the face can be drawn as it stands: its outer loop has a normal
// (PolygonNormal of its distinct vertices) and its loops, each with a vertex
// it passes again left out as drawing leaves it out, cut into triangles whose
// area matches the face's own (the loops' area vectors, outer minus holes)
// within 1e-7 of it (relative above one square metre). False for a face that
// does not resolve.
bool IsFaceDrawable(const ModelState& state, EntityId face);

// Replaces face `face` of context `context`, bent by a move (moved vertices at
// their new positions in the state, `prior` holding their old ones), by planar
// faces over the same boundary, inside `writer`. A single moved convex corner of
// a face without holes is cut off as a triangle; otherwise the face as it was is
// triangulated and the triangles are grouped, after the move, into edge-connected
// coplanar pieces, each one new face. The face's edges are reused, an existing
// edge joining two vertices is reused, other edges are created plain; new faces
// keep the old face's materials, hidden flag and front side. Every new face
// passes the polygon validation (planar within 1e-9 m, simple boundaries) before
// anything changes. Refuses with kWarpedFaceMessage, leaving the state as it
// was, when no such split exists, also for a face whose loops repeat a vertex.
std::expected<void, ModelError> RepairFacePlanarity(ModelState& state, MutationWriter& writer, std::uint64_t context,
                                                    EntityId face, const PriorPositions& prior);

}  // namespace model::detail
