// Planar region discovery: the closed regions that a set of coplanar edges
// bounds, each as an edge ring ready to become a face, with its 2-D outline,
// area, a sample point inside it, the region enclosing it and the rings of the
// islands inside it (its holes). Reads the model state and changes nothing.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "cgmath/Point.h"
#include "model/Id.h"
#include "model/src/geometry/EdgeRing.h"
#include "model/src/geometry/Plane.h"

namespace model::detail {

class ModelState;

// Where a region's sample point goes, beside the midpoint of its first edge.
enum class RegionSamplePolicy : std::int32_t {
    // 1e-7 m to the left of the first edge: outside a region narrower than that there.
    Fixed = 0,
    // RingInteriorPoint of the outline: within a quarter of the local width.
    Adaptive = 1,
};

struct PlanarRegion {
    // Outer boundary, counter-clockwise in the plane's 2-D frame.
    EdgeRing ring;
    // Per ring edge, in ring order, the projection of its entry vertex.
    std::vector<cgmath::Point2<double>> points;
    // Signed area of `points` (square metres), always above 1e-9.
    double area = 0;
    // A point inside the region, placed by the policy.
    cgmath::Point2<double> sample;
    // Index in the result of the smallest region of strictly larger area
    // containing this one's interior point.
    std::optional<std::size_t> parent;
    // Rings of the islands inside the region, each clockwise in the 2-D frame.
    std::vector<EdgeRing> holes;
};

// Every region bounded by `edges`, in the order of their lowest half-edge (so
// following the input order). Preconditions, not checked: every id names an
// edge of `state` whose ends are vertices, the ids are distinct, the edges lie
// in `plane`. Bridges (dangling edges, trees, single ties to islands) and edges
// whose two ends are one vertex bound nothing; traces with fewer than three
// edges or an area within 1e-9 of zero are dropped.
//
// A boundary that touches itself at a vertex is cut there into simple loops.
// A region whose boundary does so keeps its one counter-clockwise loop as
// `ring` and `points` and takes the pinched-off clockwise loops as holes that
// touch the outline (or one another) at that vertex; its `sample` is then
// placed clear of those holes whatever the policy. The outside of an island
// that touches itself gives one hole per loop (two squares touching at a
// corner: two holes touching there). Edges that close nothing give an empty
// result. The graph searches are iterative, so any edge count is safe for the
// stack.
std::vector<PlanarRegion> DiscoverPlanarRegions(const ModelState& state, std::span<const EntityId> edges,
                                                const Plane& plane, RegionSamplePolicy policy);

// The sample point of a simple region with outline `points` (three or more,
// counter-clockwise) under `policy`: the fixed point when it lies inside the
// outline, else the adaptive one.
cgmath::Point2<double> RegionSamplePoint(std::span<const cgmath::Point2<double>> points, RegionSamplePolicy policy);

// The outsides of the connected groups of `edges` that no region of another
// group encloses, each walked clockwise in the plane's 2-D frame and cut into
// simple loops where it touches itself at a vertex. Given the outer-ring edges
// of faces, these are the outer boundaries of the groups of faces that share
// edges or vertices. Same preconditions as DiscoverPlanarRegions.
std::vector<EdgeRing> DiscoverOutsideRings(const ModelState& state, std::span<const EntityId> edges,
                                           const Plane& plane);

}  // namespace model::detail
