// Size of a scene as seen from the world origin: the camera always frames, and the
// depth range always centres on, the origin rather than the box centre.
#pragma once

#include <algorithm>
#include <optional>

#include "cgmath/BBox3.h"

namespace drawing::detail {

// Radius without bounds, and the smallest and largest radius, in metres. The
// largest keeps the depth range and its matrices well inside single precision
// (about 3.4e38), so a scene reaching past it still gets a usable camera.
inline constexpr double kRadiusWithoutBounds = 1.0;
inline constexpr double kMinSceneRadius = 0.01;
inline constexpr double kMaxSceneRadius = 1e30;

// Largest distance from the origin to one of the box's eight corners, clamped
// to [kMinSceneRadius, kMaxSceneRadius] (infinite too; a NaN corner counts as none);
// kRadiusWithoutBounds for no box.
inline double SceneRadius(const std::optional<cgmath::BBox3<double>>& bounds) {
    if (!bounds) return kRadiusWithoutBounds;
    double radius = 0.0;
    for (int i = 0; i < 8; ++i) {
        const cgmath::Point3<double> corner{(i & 1) ? bounds->max.x : bounds->min.x,
                                            (i & 2) ? bounds->max.y : bounds->min.y,
                                            (i & 4) ? bounds->max.z : bounds->min.z};
        radius = std::max(radius, cgmath::Length(corner));
    }
    if (!(radius <= kMaxSceneRadius)) return kMaxSceneRadius;  // past it or infinite
    return std::max(radius, kMinSceneRadius);
}

}  // namespace drawing::detail
