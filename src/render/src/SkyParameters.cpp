/*
 * Computes the background colour of a view point on the CPU, either a studio backdrop or a sky
 * over ground. MakeSkyParameters puts the studio choice in the fourth component of world_up, and
 * SkyColor branches on it. For the sky, SkyColor asks SkyRayHeight how steeply the view ray rises
 * and blends its colours by that.
 */
#include "render/SkyParameters.h"

#include <algorithm>
#include <cmath>

#include "ShaderMath.h"

namespace render::detail {

namespace {

using Rgb = std::array<float, 3>;

Rgb Mix(const Rgb& a, const Rgb& b, double t) {
    return {float(a[0] + (b[0] - a[0]) * t), float(a[1] + (b[1] - a[1]) * t), float(a[2] + (b[2] - a[2]) * t)};
}

// Studio backdrop: vertical gradient, vignette over an ellipse of the view.
constexpr double kVignetteScaleX = 0.65;
constexpr double kVignetteScaleY = 0.5;
constexpr double kVignetteInner = 0.2;
constexpr double kVignetteOuter = 1.6;
// Height above the horizon at which the sky is fully deep blue.
constexpr double kZenithHeight = 0.4;

}  // namespace

SkyParameters MakeSkyParameters(const FrameTransforms& transforms, bool studio) {
    return {transforms.sky_inverse_view_projection,
            {transforms.world_up[0], transforms.world_up[1], transforms.world_up[2], studio ? 1.0f : 0.0f}};
}

// Subtracts the unprojected points at depths 0 and 1 to get the ray, each divided by its own w
// first. The result is the sine of the ray's elevation: 1 straight up, 0 at the horizon, -1
// straight down.
double SkyRayHeight(const SkyParameters& parameters, double ndc_x, double ndc_y) {
    const auto near_point = parameters.inverse_view_projection.Apply(ndc_x, ndc_y, 0.0, 1.0);
    const auto far_point = parameters.inverse_view_projection.Apply(ndc_x, ndc_y, 1.0, 1.0);
    cgmath::Point3<double> ray;
    ray.x = far_point[0] / far_point[3] - near_point[0] / near_point[3];
    ray.y = far_point[1] / far_point[3] - near_point[1] / near_point[3];
    ray.z = far_point[2] / far_point[3] - near_point[2] / near_point[3];
    const cgmath::Point3<double> up{parameters.world_up[0], parameters.world_up[1], parameters.world_up[2]};
    return cgmath::Dot(ray / cgmath::Length(ray), up / cgmath::Length(up));
}

std::array<float, 3> SkyColor(const SkyParameters& parameters, double ndc_x, double ndc_y, double edge_width) {
    if (parameters.world_up[3] > 0.5f) {
        const Rgb base = Mix(kStudioBottomColor, kStudioTopColor, SmoothStep(-1.0, 1.0, ndc_y));
        // In the corner (1, 1) the radius is about 0.82, so SmoothStep gives about 0.41 of the
        // full vignette.
        const double radius = std::hypot(ndc_x * kVignetteScaleX, ndc_y * kVignetteScaleY);
        const float dark = float(kStudioVignette * SmoothStep(kVignetteInner, kVignetteOuter, radius));
        return {base[0] - dark, base[1] - dark, base[2] - dark};
    }
    const double h = SkyRayHeight(parameters, ndc_x, ndc_y);
    const Rgb sky = Mix(kSkyHorizonColor, kSkyZenithColor, SmoothStep(0.0, kZenithHeight, std::max(h, 0.0)));
    // Ground and sky mix equally at h = 0. SmoothStep divides by twice edge_width, so it must not
    // be zero.
    return Mix(kGroundColor, sky, SmoothStep(-edge_width, edge_width, h));
}

}  // namespace render::detail
