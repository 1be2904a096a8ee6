// Small helpers the camera tools share: degree conversion, finiteness of a
// pointer position, and the world size of one logical pixel.
#pragma once

#include <cmath>
#include <numbers>
#include <optional>

#include "cgmath/Point.h"
#include "viewport/View.h"

namespace tools::detail {

inline double ToRadians(double degrees) { return degrees * std::numbers::pi / 180.0; }
inline double ToDegrees(double radians) { return radians * 180.0 / std::numbers::pi; }

inline bool IsFinite(cgmath::Point2<float> position) { return std::isfinite(position.x) && std::isfinite(position.y); }

// The world length of one logical pixel at `distance` from the eye, for both
// projections (an orthographic view shows 2 d tan(fov / 2) at every depth);
// empty for a view less than one pixel high.
inline std::optional<double> PixelSize(const viewport::View& view, double distance) {
    const int height = view.GetSize().height;
    if (height < 1) return std::nullopt;
    return 2.0 * distance * std::tan(ToRadians(view.GetCamera().GetFieldOfView()) / 2.0) / height;
}

}  // namespace tools::detail
