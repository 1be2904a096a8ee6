// A plane as a point on it and its normal (unit length unless a caller says
// otherwise). Signed distance is positive on the normal's side, in metres.
#pragma once

#include "cgmath/Point.h"

namespace cgmath {

template <typename T>
struct Plane3 {
    Point3<T> point{};
    Point3<T> normal{0, 0, 1};

    constexpr T SignedDistance(const Point3<T>& p) const { return Dot(p - point, normal); }
    constexpr Point3<T> Project(const Point3<T>& p) const { return p - normal * SignedDistance(p); }
    friend constexpr bool operator==(const Plane3&, const Plane3&) = default;
};

}  // namespace cgmath
