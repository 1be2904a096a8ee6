// Set questions about coplanar polygons (do they overlap, is one covered, their union,
// what is left of one outside another) answered by one mechanism: cut all boundaries
// against each other, keep the pieces that separate wanted from unwanted area, trace the
// regions they bound and return the wanted ones. A predicate on 2-D points of the plane
// says what is wanted. Each call works on a scratch model state of its own.
#pragma once

#include <expected>
#include <functional>
#include <span>
#include <vector>

#include "cgmath/BBox3.h"
#include "model/ModelError.h"
#include "model/src/geometry/PlanarRegions.h"
#include "model/src/geometry/PolygonGeometry.h"

namespace model::detail {

class ModelState;

namespace extrusion {

// True for points (in the call's plane frame) of the wanted area; must depend on the point only.
using RegionPredicate = std::function<bool(cgmath::Point2<double>)>;

// The wanted regions bounded by the polygons' boundaries (all in `plane`): outer rings
// counter-clockwise about the plane normal, holes clockwise, points on straight runs
// removed; not validated. Edges of 1e-9 m or less are skipped; a two-point ring adds a
// cut line and no area. Never fails; no wanted area gives an empty list. Boundary edges are
// compared only with those whose boxes come near them, so the cost follows the edges plus
// the close pairs (and the predicate's cost per sample).
std::vector<Polygon> ArrangeRegions(std::span<const Polygon> polygons, const Plane& plane, const RegionPredicate& keep);

// ArrangeRegions for a predicate that wants nothing outside the box `within` (points of the
// plane's frame taken back to space): boundary edges whose boxes stay more than 1e-6 m (plus
// 1e-9 of the largest coordinate) from it are left out. Their pieces, and every piece they
// cut off, lie outside the wanted area on both sides, so they bound nothing wanted and the
// result is ArrangeRegions's; the cost follows the edges near `within`. Where a point is not
// finite every edge is kept.
std::vector<Polygon> ArrangeRegionsWithin(std::span<const Polygon> polygons, const Plane& plane,
                                          const RegionPredicate& keep, const cgmath::BBox3<double>& within);

// The positions of the region's loop (each edge's start in loop direction), then points
// lying within 1e-9 m on the segment between their neighbours removed one at a time,
// restarting from the first, never below three points.
PolygonRing RegionRing(const ModelState& state, const PlanarRegion& region);

// Some area lies inside both a and b. Arranges only the edges near both polygons' boxes.
bool Overlap(const Polygon& a, const Polygon& b, const Plane& plane);
// No area lies inside a and outside b (a lies within b). Arranges only the edges near a's box.
bool Covered(const Polygon& a, const Polygon& b, const Plane& plane);

// ArrangeRegions, then ValidatePolygon on each region in order: the first failure is the
// error and no region is returned. An empty list is a valid result.
std::expected<std::vector<Polygon>, ModelError> ExtractRegions(const std::vector<Polygon>& polygons, const Plane& plane,
                                                               const RegionPredicate& keep);
// The same through ArrangeRegionsWithin: the predicate wants nothing outside `within`.
std::expected<std::vector<Polygon>, ModelError> ExtractRegionsWithin(const std::vector<Polygon>& polygons,
                                                                     const Plane& plane, const RegionPredicate& keep,
                                                                     const cgmath::BBox3<double>& within);

}  // namespace extrusion
}  // namespace model::detail
