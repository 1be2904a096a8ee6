// Size of a scene as seen from the world origin: the camera always frames, and the
// depth range always centres on, the origin rather than the box centre.
#pragma once

#include <algorithm>
#include <optional>

#include "cgmath/BBox3.h"

namespace drawing::detail {

// Radius without bounds, and the smallest radius, in metres.
inline constexpr double kRadiusWithoutBounds = 1.0;
inline constexpr double kMinSceneRadius = 0.01;

// Largest distance from the origin to one of the box's eight corners, at least
// kMinSceneRadius; kRadiusWithoutBounds for no box.
inline double SceneRadius(const std::optional<cgmath::BBox3<double>>& bounds) {
    if (!bounds) return kRadiusWithoutBounds;
    double radius = 0.0;
    for (int i = 0; i < 8; ++i) {
        const cgmath::Point3<double> corner{(i & 1) ? bounds->max.x : bounds->min.x,
                                            (i & 2) ? bounds->max.y : bounds->min.y,
                                            (i & 4) ? bounds->max.z : bounds->min.z};
        radius = std::max(radius, cgmath::Length(corner));
    }
    return std::max(radius, kMinSceneRadius);
}

}  // namespace drawing::detail
