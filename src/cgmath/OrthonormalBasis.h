// Two in-plane axes for a unit normal, so that flat geometry can be handled in 2-D:
// the branchless construction of Duff et al. (2017), continuous except where the
// normal crosses z = 0 from above. (u, v, n) is right-handed.
#pragma once

#include <cmath>
#include <utility>

#include "cgmath/Point.h"

namespace cgmath {

// `n` must be unit length. s is the sign of n.z by its sign bit (so -0.0 counts as negative).
template <typename T>
std::pair<Point3<T>, Point3<T>> OrthonormalBasis(const Point3<T>& n) {
    const T s = std::copysign(T(1), n.z);
    const T a = T(-1) / (s + n.z);
    const T b = n.x * n.y * a;
    return {{1 + s * n.x * n.x * a, s * b, -s * n.x}, {b, s + n.y * n.y * a, -n.y}};
}

}  // namespace cgmath
