/*
 * Merges touching coplanar faces and tests whether a profile swept along its normal cuts through
 * another face. Both jobs collect polygons and line segments in one plane, let the region
 * extraction divide that plane, and keep the regions whose sample points pass a containment test.
 * For a sweep, the moved solid is first reduced to its traces in the obstacle's plane. The helpers
 * share one length tolerance, so contact within it counts as touching and not as overlap.
 */
#include "model/src/geometry/CoplanarMerge.h"

#include <algorithm>
#include <cmath>

#include "cgmath/Tolerance.h"
#include "model/Geometry.h"
#include "model/src/geometry/PlanarArrangement.h"

namespace model::detail::extrusion {

using P2 = cgmath::Point2<double>;
using P3 = cgmath::Point3<double>;

namespace {

constexpr double kTol = cgmath::kLengthTolerance;

}  // namespace

// Compares each edge of one polygon with each edge of the other, measuring along the first edge.
// Direction plays no part, so edges running the same or the opposite way both match.
bool ShareBoundaryStretch(const Polygon& a, const Polygon& b) {
    for (const PolygonRing& ring_a : a) {
        for (std::size_t i = 0; i < ring_a.size(); ++i) {
            const P3& p = ring_a[i];
            const P3& p_next = ring_a[(i + 1) % ring_a.size()];
            const double length = Distance(p, p_next);
            // Too short an edge gives no reliable direction and would divide by a length near
            // zero.
            if (!(length > kTol)) continue;
            const P3 d = (p_next - p) / length;
            for (const PolygonRing& ring_b : b) {
                for (std::size_t j = 0; j < ring_b.size(); ++j) {
                    const P3& q = ring_b[j];
                    const P3& q_next = ring_b[(j + 1) % ring_b.size()];
                    // With a unit direction, the cross product's length is the distance from the
                    // line, so both ends must lie on it within tolerance.
                    if (Length(Cross(d, q - p)) > kTol || Length(Cross(d, q_next - p)) > kTol) continue;
                    const double t0 = Dot(q - p, d);
                    const double t1 = Dot(q_next - p, d);
                    // Clips the other edge to this one. For a length of 10 and ends at 14 and 6,
                    // the range is 6 to 10 and a stretch of 4 is shared; edges meeting only at a
                    // corner give 0 and do not count.
                    const double lo = std::max(std::min(t0, t1), 0.0);
                    const double hi = std::min(std::max(t0, t1), length);
                    if (hi - lo > kTol) return true;
                }
            }
        }
    }
    return false;
}

bool MayMergeCoplanar(const Polygon& a, const Polygon& b) {
    if (a.empty() || b.empty()) return false;
    const std::optional<P3> normal_a = PolygonNormal(a[0]);
    const std::optional<P3> normal_b = PolygonNormal(b[0]);
    if (!normal_a || !normal_b) return false;
    // The coplanarity test is joined by a check on the outer rings' normals, so faces that look in
    // opposite directions are not merged.
    return PlaneFromPolygon(a).IsCoplanar(PlaneFromPolygon(b)) && !(Dot(*normal_a, *normal_b) < 0);
}

std::expected<std::optional<Polygon>, ModelError> MergeCoplanar(const Polygon& a, const Polygon& b) {
    // An empty optional means the two faces simply do not merge; an error is kept for a merge that
    // was due but could not be built. The cheap tests come before the region extraction.
    if (!MayMergeCoplanar(a, b)) return std::optional<Polygon>{};
    const Plane plane_a = PlaneFromPolygon(a);
    if (!ShareBoundaryStretch(a, b)) return std::optional<Polygon>{};
    if (Overlap(a, b, plane_a)) return std::optional<Polygon>{};
    const std::vector<Polygon> pieces{a, b};
    // Both polygons are projected into the first one's plane, so that sample points share one
    // coordinate system.
    const ProjectedPolygon inside_a(a, plane_a);
    const ProjectedPolygon inside_b(b, plane_a);
    auto regions = ExtractRegions(pieces, plane_a, [&](P2 p) { return inside_a.Contains(p) || inside_b.Contains(p); });
    if (!regions) return std::unexpected(std::move(regions.error()));
    // Faces sharing a stretch of boundary should give one connected region; none or several cannot
    // be returned as one face.
    if (regions->size() != 1) return std::unexpected(GeometryError("extrusion cannot reconstruct a connected coplanar face"));
    return std::optional<Polygon>{std::move(regions->front())};
}

std::expected<bool, ModelError> SweptOverlap(const Polygon& obstacle, const Polygon& profile, double distance) {
    if (auto valid = ValidatePolygon(obstacle); !valid) return std::unexpected(std::move(valid.error()));
    const Plane plane_q = PlaneFromPolygon(profile);
    const Plane plane_p = PlaneFromPolygon(obstacle);
    const P3 offset = plane_q.normal * distance;

    // The obstacle is cut by the traces of the profile, its moved copy and the side walls, so that
    // a region does not straddle the border of the swept solid.
    const std::vector<Polygon> pieces = SweptPieces(obstacle, plane_p, profile, offset);
    // The ends are pulled in by the tolerance so that mere contact is no overlap. Distance -2
    // gives heights from just above -2 to just below 0; a distance within twice the tolerance
    // leaves no height at all.
    const double low = std::min(distance, 0.0) + kTol;
    const double high = std::max(distance, 0.0) - kTol;
    const ProjectedPolygon inside_obstacle(obstacle, plane_p);
    const ProjectedPolygon inside_profile(profile, plane_q);
    // A wanted point lies over the profile between its plane and the moved plane: in the
    // box of the profile and its moved copy (the profile's box moved, exactly: a sum
    // keeps the order of its terms).
    const cgmath::BBox3<double> profile_box = *PolygonBounds(profile);
    cgmath::BBox3<double> prism = profile_box;
    prism.Extend(profile_box.min + offset);
    prism.Extend(profile_box.max + offset);
    auto regions = ExtractRegionsWithin(pieces, plane_p, [&](P2 p) {
        // A sample counts if it lies in the obstacle, strictly between the two end planes, and if
        // its foot on the profile's plane is inside the profile but not on its border.
        if (!inside_obstacle.Contains(p)) return false;
        const P3 x = PlanePoint(plane_p, p);
        const double h = Dot(x - plane_q.origin, plane_q.normal);
        if (!(low < h && h < high)) return false;
        const P3 foot = x - plane_q.normal * h;
        if (OnPolygonBoundary(profile, foot)) return false;
        return inside_profile.Contains(plane_q.Project(foot));
    }, prism);
    if (!regions) return std::unexpected(std::move(regions.error()));
    return !regions->empty();
}

std::vector<Polygon> SweptPieces(const Polygon& obstacle, const Plane& obstacle_plane, const Polygon& profile,
                                 const P3& offset) {
    std::vector<Polygon> swept{profile, TranslatePolygon(profile, offset)};
    AppendSideWalls(swept, profile, offset);
    // The obstacle comes first, followed by the traces. A swept face in the obstacle's plane is
    // added whole, because two coplanar faces have no single line of intersection.
    std::vector<Polygon> pieces{obstacle};
    for (Polygon& face : swept) {
        const Plane plane_f = PlaneFromPolygon(face);
        if (obstacle_plane.IsCoplanar(plane_f)) {
            pieces.push_back(std::move(face));
            continue;
        }
        // Each segment travels as a polygon with one two-point ring, so that it can sit in the
        // same list as real faces.
        for (PolygonRing& segment : IntersectionSegments(obstacle, obstacle_plane, face, plane_f))
            pieces.push_back(Polygon{std::move(segment)});
    }
    return pieces;
}

// Gathers the points where either outline meets the other plane, orders them along the common line
// and keeps the gaps that lie in both polygons.
std::vector<PolygonRing> IntersectionSegments(const Polygon& first, const Plane& first_plane, const Polygon& second,
                                              const Plane& second_plane) {
    const P3 line = Cross(first_plane.normal, second_plane.normal);
    const double line_length = Length(line);
    // The cross product of parallel normals vanishes, so parallel planes give no segments, and
    // coplanar ones must be handled by the caller.
    if (!(line_length > kTol)) return {};
    const P3 direction = line / line_length;

    std::vector<P3> points;
    AppendPlaneCrossings(points, first, second_plane);
    AppendPlaneCrossings(points, second, first_plane);
    if (points.empty()) return {};
    const P3 reference = points.front();
    // Positions are measured from one of the points and not from the origin, which keeps the
    // compared numbers small for geometry far away.
    std::sort(points.begin(), points.end(), [&](const P3& p, const P3& q) {
        return Dot(p - reference, direction) < Dot(q - reference, direction);
    });

    const auto in_polygon = [](const Polygon& polygon, const Plane& plane, const P3& m) {
        return plane.Contains(m) && (OnPolygonBoundary(polygon, m) || PolygonContains(polygon, plane, plane.Project(m)));
    };
    std::vector<PolygonRing> segments;
    for (std::size_t i = 0; i + 1 < points.size(); ++i) {
        const P3& a = points[i];
        const P3& b = points[i + 1];
        if (!(Distance(a, b) > kTol)) continue;
        // No outline crosses between neighbouring points, so the midpoint speaks for the whole
        // gap. This drops gaps over holes and notches, and those covered by only one polygon.
        const P3 m = a + (b - a) * 0.5;
        if (in_polygon(first, first_plane, m) && in_polygon(second, second_plane, m)) segments.push_back({a, b});
    }
    return segments;
}

void AppendPlaneCrossings(std::vector<P3>& points, const Polygon& rings, const Plane& plane) {
    for (const PolygonRing& ring : rings) {
        for (std::size_t i = 0; i < ring.size(); ++i) {
            const P3& a = ring[i];
            const P3& b = ring[(i + 1) % ring.size()];
            const double sa = Dot(a - plane.origin, plane.normal);
            // Each corner is the start of one edge in its ring, so a corner on the plane is added
            // once and an edge lying in the plane contributes both ends.
            if (std::abs(sa) <= kTol) points.push_back(a);
            const double sb = Dot(b - plane.origin, plane.normal);
            // Only an edge with ends clearly on opposite sides is interpolated, so the divisor
            // cannot be near zero. Signed distances 1 and -3 give 1 / 4, a quarter of the way from
            // a to b.
            if ((sa < -kTol && sb > kTol) || (sb < -kTol && sa > kTol)) points.push_back(a + (b - a) * (sa / (sa - sb)));
        }
    }
}

// Adds one four-cornered wall for each edge of every ring, holes included, running along the edge
// and back along its moved copy.
void AppendSideWalls(std::vector<Polygon>& walls, const Polygon& face, const P3& offset) {
    for (const PolygonRing& ring : face) {
        for (std::size_t i = 0; i < ring.size(); ++i) {
            const P3& j = ring[i];
            const P3& l = ring[(i + 1) % ring.size()];
            PolygonRing side{j, l, l + offset, j + offset};
            // An edge of no length, or one parallel to the offset, spans no area and so has no
            // usable wall.
            if (!PolygonNormal(side)) continue;
            walls.push_back(Polygon{std::move(side)});
        }
    }
}

P3 PlanePoint(const Plane& plane, P2 p) { return plane.origin + plane.x_axis * p.x + plane.y_axis * p.y; }

// Tests the distance to every edge of all rings, so the border of a hole counts as boundary too.
bool OnPolygonBoundary(const Polygon& rings, const P3& p) {
    for (const PolygonRing& ring : rings) {
        for (std::size_t i = 0; i < ring.size(); ++i) {
            const P3& a = ring[i];
            const P3& b = ring[(i + 1) % ring.size()];
            const double length = Distance(a, b);
            if (!(length > kTol)) continue;
            const double t = Dot(p - a, b - a) / (length * length);
            // The tolerance as a fraction of the edge: with length 2, a slack of half the
            // tolerance lets the point lie one tolerance beyond either end.
            const double slack = kTol / length;
            if (t < -slack || t > 1 + slack) continue;
            if (Distance(p, a + (b - a) * t) <= kTol) return true;
        }
    }
    return false;
}

}  // namespace model::detail::extrusion
