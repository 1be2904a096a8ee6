// The plane in which face rebuilding works, with its right-handed 2-D frame, and the
// allocation-free 2-D ring measures (signed area, containment, a point just inside)
// used to flatten, measure and classify coplanar geometry. Pure functions, any thread.
#pragma once

#include <optional>
#include <span>
#include <vector>

#include "cgmath/Point.h"

namespace model::detail {

// origin on the plane; normal, x_axis and y_axis unit length and mutually perpendicular,
// y_axis = normal x x_axis, so a ring counter-clockwise in 2-D is counter-clockwise seen
// from the side the normal points to. Not the same type as cgmath::Plane3.
struct Plane {
    cgmath::Point3<double> origin;
    cgmath::Point3<double> normal{0, 0, 1};
    cgmath::Point3<double> x_axis{1, 0, 0};
    cgmath::Point3<double> y_axis{0, 1, 0};

    // |(p - origin) . normal| <= 1e-9 m. Reads origin and normal only.
    bool Contains(const cgmath::Point3<double>& p) const;
    // Same plane: |normal . other.normal| >= 0.999999999 (opposite normals count) and the other
    // origin within 1e-9 m along this normal (so not symmetric for slightly different normals).
    bool IsCoplanar(const Plane& other) const;
    // (d . x_axis, d . y_axis) with d = p - origin; the normal component is dropped unchecked.
    cgmath::Point2<double> Project(const cgmath::Point3<double>& p) const;
};

// The plane through origin spanned by two directions: normal along first x second, x_axis
// along first. Empty when |first x second| <= 1e-9 (unnormalised, so two short directions
// far from parallel can still give nothing).
std::optional<Plane> PlaneFromDirections(const cgmath::Point3<double>& origin, const cgmath::Point3<double>& first,
                                         const cgmath::Point3<double>& second);

// Rings are open (first point not repeated); edge k runs from point k to point k + 1,
// the last edge back to point 0. No function here checks finiteness.

// Shoelace area, positive for a counter-clockwise ring; 0 for fewer than two points.
double SignedArea(std::span<const cgmath::Point2<double>> ring);

// Even-odd crossing test along the ray towards +x, without tolerance: points on a
// boundary fall inside or outside by the comparisons alone (for an axis-aligned square the
// left and bottom sides are inside, the right and top sides outside). Empty ring: false.
bool RingContains(std::span<const cgmath::Point2<double>> ring, const cgmath::Point2<double>& p);
// Whether the ray from `p` towards +x crosses the ring edge from `pj` to `pi` (half-open in
// y): RingContains's test for one edge, an odd count of crossings meaning inside.
inline bool RayCrossesEdge(const cgmath::Point2<double>& p, const cgmath::Point2<double>& pi,
                           const cgmath::Point2<double>& pj) {
    return (p.y < pj.y) != (p.y < pi.y) && p.x < pi.x + (p.y - pi.y) * (pj.x - pi.x) / (pj.y - pi.y);
}

// A point just inside the ring beside the midpoint of its first edge: moved to the left
// of that edge for a counter-clockwise (or zero-area) ring, to its right for a clockwise
// one, by at most 1e-7 m and a quarter of the ring's width there. Precondition: at least
// two points and a first edge of nonzero length (callers pass rings of three or more).
cgmath::Point2<double> RingInteriorPoint(std::span<const cgmath::Point2<double>> ring);
// The same, kept by a quarter of the distance clear of the edges of `holes`
// too (holes may touch the ring at a vertex), so the point lies inside the
// ring and outside every hole. Allocates nothing.
cgmath::Point2<double> RingInteriorPoint(std::span<const cgmath::Point2<double>> ring,
                                         std::span<const std::vector<cgmath::Point2<double>>> holes);

}  // namespace model::detail
