// Exact orientation of three 2-D points, the one predicate every decision of the
// triangulator rests on. A float filter answers almost every call; near-collinear
// triples fall back to exact expansion arithmetic, so the sign is never wrong for
// finite coordinates whose products neither overflow nor underflow.
#pragma once

#include "cgmath/Point.h"

namespace triangulate::detail {

using Point = cgmath::Point2<double>;

// Orient by exact expansion arithmetic, for triples the float filter cannot decide.
int ExactOrient(const Point& a, const Point& b, const Point& c);

// +1 when c lies to the left of the directed line a->b (a, b, c counter-clockwise),
// -1 when it lies to the right, 0 when the three points are collinear. Inline:
// every triangulation asks it for every corner.
inline int Orient(const Point& a, const Point& b, const Point& c) {
    // Bound of the relative rounding error of the filtered determinant: (3 + 16 u) u, u = 2^-53.
    constexpr double kOrientErrorBound = 3.3306690738754716e-16;
    const auto sign = [](double v) { return (v > 0) - (v < 0); };
    const double left = (a.x - c.x) * (b.y - c.y);
    const double right = (a.y - c.y) * (b.x - c.x);
    const double det = left - right;
    double sum = 0;
    if (left > 0) {
        if (right <= 0) return sign(det);
        sum = left + right;
    } else if (left < 0) {
        if (right >= 0) return sign(det);
        sum = -left - right;
    } else {
        return sign(det);
    }
    const double bound = kOrientErrorBound * sum;
    if (det >= bound || -det >= bound) return sign(det);
    return ExactOrient(a, b, c);
}

// For three collinear points: true when p lies strictly between a and b (p differs from both).
bool StrictlyBetween(const Point& a, const Point& b, const Point& p);

// For collinear points a, c around b (both different from b): true when a and c lie on
// the same side of b, that is when the path a -> b -> c turns back on itself.
bool SameSideOf(const Point& b, const Point& a, const Point& c);

// Counter-clockwise angular order of directions around a centre, measured from a start
// direction (which is angle 0): -1 when d1 comes before d2, 0 when they point the same way,
// +1 after. Directions are given as points different from the centre.
int CompareAngle(const Point& centre, const Point& start, const Point& d1, const Point& d2);

}  // namespace triangulate::detail
