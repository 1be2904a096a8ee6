// What a world position coincides with in the model (the editing context's
// origin, a vertex, an edge's midpoint, an edge, a crossing of two edges, a
// face) and the small geometric tests the inference solver and its constraint
// filter share. Reads the query scene; changes nothing.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "cgmath/Affine3.h"
#include "cgmath/BBox3.h"
#include "cgmath/Point.h"
#include "model/InstancePath.h"
#include "viewport/BoxQueries.h"
#include "viewport/Candidate.h"
#include "viewport/QueryScene.h"

namespace viewport {
class View;
}

namespace viewport::detail {

// Empties `holder`, then leaves in it the strongest visible snap at `position`
// inside the editing context `context` (world transform `context_transform`):
// origin, endpoint or crossing (first found), then midpoint, edge, face. Edge
// tests are relative to the edge length (max(1, L) * 1e-7); the origin, crossing
// and face tests use 1e-7 m. Elements the view hides (soft edges too, unless it
// shows hidden geometry) and those outside the context are ignored. An endpoint
// carries the path of its edge.
void ClassifyPoint(std::optional<Candidate>& holder, const View& view, const QueryScene& scene,
                   const model::InstancePath& context, const cgmath::Affine3<double>& context_transform,
                   const cgmath::Point3<double>& position);

// Whether `point` lies within max(1, |point - origin|) * 1e-7 of the line; always
// false for a direction with |direction|^2 <= 1e-14.
bool IsPointOnLine(const cgmath::Point3<double>& point, const cgmath::Point3<double>& origin,
                   const cgmath::Point3<double>& direction);

// The crossing of the candidate's edge (its vertices through the candidate's
// transform) with the line, when the edge is not parallel to it, the crossing
// lies on the edge (parameter slack 1e-9) within max(1, |q - origin|, |edge|) *
// 1e-7, is in front of the eye and projects within 8 pixels of `cursor`.
std::optional<cgmath::Point3<double>> IntersectEdgeWithLine(const View& view, const Candidate& candidate,
                                                            const cgmath::Point3<double>& origin,
                                                            const cgmath::Point3<double>& direction,
                                                            cgmath::Point2<float> cursor);

// The point where two world segments meet (within 1e-9 m), or nothing for
// disjoint, parallel or collinear segments (|cross|^2 below 1e-14).
std::optional<cgmath::Point3<double>> IntersectEdges(const QueryEdge& a, const QueryEdge& b);
// The same for scene-wide edges a and b of `scene`, without making their records.
std::optional<cgmath::Point3<double>> IntersectEdges(const QueryScene& scene, std::uint64_t a, std::uint64_t b);

// The edges of `edges` (scene-wide indexes, ascending) after `a` that the
// scene-wide box search for a's segment box answers, ascending. A short list is
// tested directly as the search tests its items; a long one is intersected with
// the search.
std::vector<std::uint64_t> EdgesMeetingEdgeBox(const QueryScene& scene, std::uint64_t a,
                                               std::span<const std::uint64_t> edges);

// Scene-wide box and point searches over a scene's edge or face trees and
// their root tree (ascending).
inline std::vector<std::uint64_t> QueryTreesBox(const SceneTrees& trees, const RootTree& roots,
                                                const cgmath::BBox3<double>& box) {
    return QueryBox(trees, roots, box);
}
inline std::vector<std::uint64_t> QueryTreesPoint(const SceneTrees& trees, const RootTree& roots,
                                                  const cgmath::Point3<double>& point, double tolerance) {
    return QueryPoint(trees, roots, point, tolerance);
}

}  // namespace viewport::detail
