// How the basic tools read a press and its release: a release within 4 logical
// pixels of its press is a click, farther away a drag; point picks look 6
// logical pixels around the pointer.
#pragma once

#include "cgmath/Point.h"

namespace tools {

// Largest press-to-release distance of a click, logical pixels (a distance equal to it is a click).
inline constexpr float kClickDistance = 4.0f;
// Pixel tolerance of the point picks of Select, Eraser and Measure.
inline constexpr float kPointPickTolerance = 6.0f;

// The Euclidean distance from `press` to `release` is at most kClickDistance.
bool IsClick(cgmath::Point2<float> press, cgmath::Point2<float> release);

}  // namespace tools
