// Tolerances, radii and the unit axes shared by the inference solver, its
// constraint filter and the point classification.
#pragma once

#include "cgmath/Point.h"

namespace viewport::detail {

// World coincidence, relative: max(1, characteristic length) * this, in metres.
inline constexpr double kRelativeTolerance = 1e-7;
// A line direction with a squared length at or below this has no direction.
inline constexpr double kDegenerateDirection = 1e-14;
// Distance from a locked plane, relative like kRelativeTolerance.
inline constexpr double kPlaneTolerance = 1e-9;
// Snapping radius around the cursor, logical pixels.
inline constexpr float kSnapRadius = 8.0f;
// Squared screen length below which a projected line has no direction (pixels^2).
inline constexpr float kDegenerateScreenLine = 1e-12f;

// The red, green and blue unit axes of a context, before its transform.
inline constexpr cgmath::Point3<double> kUnitAxes[3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};

}  // namespace viewport::detail
