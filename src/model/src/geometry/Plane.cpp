#include "model/src/geometry/Plane.h"

#include <algorithm>
#include <cmath>

#include "cgmath/Tolerance.h"

namespace model::detail {

using P2 = cgmath::Point2<double>;
using P3 = cgmath::Point3<double>;

bool Plane::Contains(const P3& p) const { return std::abs(Dot(p - origin, normal)) <= cgmath::kLengthTolerance; }

bool Plane::IsCoplanar(const Plane& other) const {
    return std::abs(Dot(normal, other.normal)) >= cgmath::kParallelDot &&
           std::abs(Dot(other.origin - origin, normal)) <= cgmath::kLengthTolerance;
}

P2 Plane::Project(const P3& p) const {
    const P3 d = p - origin;
    return {Dot(d, x_axis), Dot(d, y_axis)};
}

std::optional<Plane> PlaneFromDirections(const P3& origin, const P3& first, const P3& second) {
    const P3 c = Cross(first, second);
    const double length = Length(c);
    if (!(length > cgmath::kLengthTolerance)) return std::nullopt;
    Plane plane;
    plane.origin = origin;
    plane.normal = c / length;
    plane.x_axis = first / Length(first);
    plane.y_axis = Cross(plane.normal, plane.x_axis);
    return plane;
}

double SignedArea(std::span<const P2> ring) {
    const std::size_t n = ring.size();
    double twice = 0;
    // Pairs (k, k + 1) in order, then the closing pair (n - 1, 0): the same
    // sum as with a wrapped index, without a division per step.
    for (std::size_t k = 0; k + 1 < n; ++k) {
        const P2& a = ring[k];
        const P2& b = ring[k + 1];
        twice += a.x * b.y - b.x * a.y;
    }
    if (n > 0) twice += ring[n - 1].x * ring[0].y - ring[0].x * ring[n - 1].y;
    return 0.5 * twice;
}

bool RingContains(std::span<const P2> ring, const P2& p) {
    bool inside = false;
    const std::size_t n = ring.size();
    for (std::size_t i = 0, j = n - 1; i < n; j = i++) {
        if (RayCrossesEdge(p, ring[i], ring[j])) inside = !inside;
    }
    return inside;
}

namespace {

// Distance from p to the nearest edge of `ring` from edge `first` on (edge k
// runs from point k to point k + 1, the last back to point 0).
double NearestEdgeDistance(std::span<const P2> ring, std::size_t first, const P2& p, double limit) {
    const std::size_t n = ring.size();
    double nearest = limit;
    for (std::size_t k = first; k < n; ++k) {
        const P2& a = ring[k];
        const P2 d = ring[k + 1 < n ? k + 1 : 0] - a;
        const double len2 = Dot(d, d);
        // A zero-length segment counts as its start point.
        const double t = len2 > 0 ? std::clamp(Dot(p - a, d) / len2, 0.0, 1.0) : 0.0;
        nearest = std::min(nearest, Length(p - (a + d * t)));
    }
    return nearest;
}

}  // namespace

P2 RingInteriorPoint(std::span<const P2> ring) { return RingInteriorPoint(ring, {}); }

P2 RingInteriorPoint(std::span<const P2> ring, std::span<const std::vector<P2>> holes) {
    const P2 e = ring[1] - ring[0];
    const double length = Length(e);
    const P2 mid = ring[0] + e / 2.0;
    double nearest = NearestEdgeDistance(ring, 1, mid, length);
    for (const std::vector<P2>& hole : holes) nearest = NearestEdgeDistance(hole, 0, mid, nearest);
    const double step = std::min({0.25 * nearest, 0.25 * length, cgmath::kSampleOffset});
    const double side = SignedArea(ring) >= 0 ? 1.0 : -1.0;
    return mid + P2{-e.y, e.x} * (side * step / length);
}

}  // namespace model::detail
