// The largest coordinate a model may hold. Far beyond it single-precision drawing
// overflows (about 3.4e38) and double-precision geometry has no metre-sized
// precision left; every way in (files, the builder, edits, scripts, imports)
// refuses a point outside the limit with kCoordinateLimitMessage.
#pragma once

#include <cmath>

#include "cgmath/Affine3.h"
#include "cgmath/Point.h"

namespace cgmath {

// Largest |x|, |y| and |z| of a stored point or placement origin, in metres.
inline constexpr double kCoordinateLimit = 1e15;
// The refusal of a point beyond kCoordinateLimit.
inline constexpr const char* kCoordinateLimitMessage = "Coordinates must be within ±1e15 m";

// Finite and within kCoordinateLimit on every axis (NaN is not).
inline bool IsWithinCoordinateLimit(double value) { return std::abs(value) <= kCoordinateLimit; }
template <typename T>
bool IsWithinCoordinateLimit(const Point3<T>& p) {
    return IsWithinCoordinateLimit(double(p.x)) && IsWithinCoordinateLimit(double(p.y)) &&
           IsWithinCoordinateLimit(double(p.z));
}
// The placement's origin (its translation) is within the limit.
inline bool IsWithinCoordinateLimit(const Affine3<double>& placement) {
    return IsWithinCoordinateLimit(placement.GetTranslation());
}

}  // namespace cgmath
