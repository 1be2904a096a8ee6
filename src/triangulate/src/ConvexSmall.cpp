// Triangles and strictly convex quads without the general machinery. For such a
// ring every preparation step of Triangulate is a no-op apart from turning the
// ring counter-clockwise (no repeats, spikes, crossings, touching points or
// holes), and ear clipping from the first point of that ring takes the ear at
// it, then the ear at its successor. The result below writes down those ears.
#include <cmath>

#include "Rings.h"

namespace triangulate {

std::optional<SmallTriangulation> TriangulateConvexSmall(std::span<const cgmath::Point2<double>> ring) {
    const std::size_t n = ring.size();
    if (n != 3 && n != 4) return std::nullopt;
    for (const cgmath::Point2<double>& p : ring) {
        if (!cgmath::IsFinite(p)) return std::nullopt;
    }
    int turn = 0;
    // Neighbours by stepping rather than by remainder: this runs once per face of a mesh.
    for (std::size_t i = 0, previous = n - 1; i < n; previous = i++) {
        const std::size_t next = i + 1 == n ? 0 : i + 1;
        const int corner = detail::Orient(ring[previous], ring[i], ring[next]);
        if (corner == 0 || (turn != 0 && corner != turn)) return std::nullopt;
        turn = corner;
    }
    // The general path orients the ring by its rounded area; agree with it or step aside.
    const double area = detail::SignedAreaOf(n, [&](std::size_t i) -> const detail::Point& { return ring[i]; });
    if (!std::isfinite(area) || (area > 0) != (turn > 0) || area == 0) return std::nullopt;

    // w(k): the caller's number of the k-th point of the counter-clockwise ring.
    const auto w = [&](std::uint32_t k) { return turn > 0 ? k : static_cast<std::uint32_t>(n - 1) - k; };
    SmallTriangulation result;
    if (n == 3) {
        result.indices = {w(2), w(0), w(1)};
        result.count = 3;
    } else {
        result.indices = {w(3), w(0), w(1), w(3), w(1), w(2)};
        result.count = 6;
    }
    return result;
}

}  // namespace triangulate
