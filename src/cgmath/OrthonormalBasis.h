// Two in-plane axes for a unit normal, for planes that have no preferred
// direction of their own: the branchless basis of Duff et al. (2017). The axes
// and the normal form a right-handed orthonormal frame; the result is
// continuous everywhere except across n.z = 0, where the sign flips.
#pragma once

#include <cmath>
#include <utility>

#include "cgmath/Point.h"

namespace cgmath {

// {first axis, second axis} for the unit normal `n`.
template <typename T>
std::pair<Point3<T>, Point3<T>> OrthonormalBasis(const Point3<T>& n) {
    const T s = std::copysign(T(1), n.z);
    const T a = T(-1) / (s + n.z);
    const T b = n.x * n.y * a;
    return {Point3<T>{1 + s * n.x * n.x * a, s * b, -s * n.x}, Point3<T>{b, s + n.y * n.y * a, -n.y}};
}

}  // namespace cgmath
