// Two pairwise questions of push/pull about planar polygons, answered through the planar
// arrangement: may two coplanar faces be joined into one (and into what), and does the
// solid swept by a face pass through another face. Also the line-of-contact helpers that
// shell trimming shares. Pure functions; lengths in metres, tolerance 1e-9 m throughout.
#pragma once

#include <expected>
#include <optional>
#include <vector>

#include "cgmath/Point.h"
#include "model/ModelError.h"
#include "model/src/geometry/Plane.h"
#include "model/src/geometry/PolygonGeometry.h"

namespace model::detail::extrusion {

// The union of a and b when they lie in one plane (IsCoplanar of a's plane with b's), face
// the same way, share a stretch of boundary longer than 1e-9 m and share no area. Empty
// optional when any of that fails or either polygon is empty or has no normal. The joined
// polygon's outer ring runs counter-clockwise about a's normal, holes clockwise, straight-run
// points removed. Errors (code 1): "extrusion cannot reconstruct a connected coplanar face"
// when the union is not exactly one region, or a validation error of that region.
std::expected<std::optional<Polygon>, ModelError> MergeCoplanar(const Polygon& a, const Polygon& b);

// False when MergeCoplanar(a, b) answers "no join" from the planes alone: a polygon is empty
// or has no normal, the planes differ or the normals face apart.
bool MayMergeCoplanar(const Polygon& a, const Polygon& b);

// Some edge of a and some edge of b (holes included) run along one line and overlap by more
// than 1e-9 m; without it MergeCoplanar(a, b) answers "no join". Compares every edge pair.
bool ShareBoundaryStretch(const Polygon& a, const Polygon& b);

// True when some area of `obstacle` lies inside the open prism that `profile` sweeps over
// `distance` (signed, along the profile's normal): touching the profile's plane, the moved
// plane or the side walls is not an overlap. Precondition: the profile's ring 0 has a
// normal. Errors: the obstacle's validation error (ValidatePolygon), checked first, or one
// passed on by the region extraction.
std::expected<bool, ModelError> SweptOverlap(const Polygon& obstacle, const Polygon& profile, double distance);

// What SweptOverlap arranges in the obstacle's plane: the obstacle, then each face of the
// prism `profile` sweeps over `offset` (the profile, its moved copy, the side walls) that is
// coplanar with the obstacle, or else the stretches where that face crosses the obstacle.
std::vector<Polygon> SweptPieces(const Polygon& obstacle, const Plane& obstacle_plane, const Polygon& profile,
                                 const cgmath::Point3<double>& offset);

// The stretches of the line where the planes of `first` and `second` meet that lie in both
// polygons (boundaries included), as two-point rings ordered along the line. Empty for
// parallel planes or when nothing crosses.
std::vector<PolygonRing> IntersectionSegments(const Polygon& first, const Plane& first_plane, const Polygon& second,
                                              const Plane& second_plane);

// Appends, per ring edge A -> B in order, A when it lies within 1e-9 m of the plane and the
// crossing point when the edge passes properly through it. Nothing is merged.
void AppendPlaneCrossings(std::vector<cgmath::Point3<double>>& points, const Polygon& rings, const Plane& plane);

// Appends the side walls that `face` sweeps when moved by `offset`: per ring edge J -> L in
// order, the quadrilateral (J, L, L + offset, J + offset). Walls without a normal (edge length
// times offset of about 5e-13 m² or less) have no interior and are left out.
void AppendSideWalls(std::vector<Polygon>& walls, const Polygon& face, const cgmath::Point3<double>& offset);

// The 3-D point of a 2-D point of the plane's frame.
cgmath::Point3<double> PlanePoint(const Plane& plane, cgmath::Point2<double> p);

// p lies within 1e-9 m of an edge longer than 1e-9 m, reaching at most 1e-9 m past its ends.
bool OnPolygonBoundary(const Polygon& rings, const cgmath::Point3<double>& p);

}  // namespace model::detail::extrusion
