// What the sky background shader is given each frame, and a CPU reference of the
// colour it computes per pixel, for checking rendered images. No graphics calls.
#pragma once

#include <array>

#include "drawing/FrameTransforms.h"

namespace render::detail {

// Sky colours (RGB, 0..1): pale blue at the horizon to deep blue 0.4 above it, and the ground.
inline constexpr std::array<float, 3> kSkyHorizonColor{191 / 255.0f, 229 / 255.0f, 245 / 255.0f};
inline constexpr std::array<float, 3> kSkyZenithColor{0 / 255.0f, 154 / 255.0f, 217 / 255.0f};
inline constexpr std::array<float, 3> kGroundColor{191 / 255.0f, 191 / 255.0f, 198 / 255.0f};
// Studio backdrop: grey gradient from bottom to top, darkened by an elliptical vignette.
inline constexpr std::array<float, 3> kStudioBottomColor{0.72f, 0.73f, 0.74f};
inline constexpr std::array<float, 3> kStudioTopColor{0.86f, 0.87f, 0.88f};
inline constexpr float kStudioVignette = 0.035f;

// The `sky_fs_params` block: the sky's inverse view-projection and the world up,
// with w = 1 for the studio backdrop and 0 for the sky.
struct SkyParameters {
    Mat4 inverse_view_projection;
    std::array<float, 4> world_up{0, 0, 1, 0};
};

SkyParameters MakeSkyParameters(const FrameTransforms& transforms, bool studio);

// Height of the view ray through an NDC position above the horizon: the cosine of
// its angle to the world up. Negative below the horizon; constant in an
// orthographic view.
double SkyRayHeight(const SkyParameters& parameters, double ndc_x, double ndc_y);

// The colour the sky shader writes at an NDC position (alpha is 1). `edge_width` is
// the shader's max(fwidth(h), 1e-5), over which the horizon is anti-aliased.
std::array<float, 3> SkyColor(const SkyParameters& parameters, double ndc_x, double ndc_y, double edge_width);

}  // namespace render::detail
