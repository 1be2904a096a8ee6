#include "drawing/DefaultCamera.h"

#include <algorithm>
#include <cmath>

#include "SceneRadius.h"

namespace viewport {

namespace {

// tan(22.5 degrees): half of the 45-degree vertical field of view.
constexpr double kTanHalfFieldOfView = 0.41421356237309503;
// pi/4: twice the largest half angle used for framing (22.5 degrees).
constexpr double kMaxFramingAngle = 0.7853981633974483;
// Smallest aspect ratio taken into account.
constexpr double kMinAspect = 0.01;
// Margin around the framed sphere.
constexpr double kFramingMargin = 1.15;
// Unit eye direction at azimuth -45 degrees, elevation 15 degrees:
// cos 15 * sin 45 and sin 15.
constexpr double kEyeHorizontal = 0.6830127018922194;
constexpr double kEyeVertical = 0.25881904510252074;

}  // namespace

void SetDefaultCamera(drawing::Camera& camera, const std::optional<cgmath::BBox3<double>>& bounds, double aspect) {
    const double half = std::atan(std::max(kMinAspect, aspect) * kTanHalfFieldOfView);
    const double radius = drawing::detail::SceneRadius(bounds);
    const double s = std::sin(std::min(2.0 * half, kMaxFramingAngle) * 0.5);
    const double d = radius / s * kFramingMargin;
    camera.SetLookAt({kEyeHorizontal * d, -kEyeHorizontal * d, kEyeVertical * d}, {0, 0, 0}, {0, 0, 1});
    camera.SetPerspective(true);
    camera.SetFieldOfView(45.0);
}

}  // namespace viewport
