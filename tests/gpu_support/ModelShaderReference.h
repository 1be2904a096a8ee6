// CPU restatements of the model shader's colour and hidden-face stipple, which the
// shader and render tests compare the GPU's pixels against. They repeat the shader's
// numbers on purpose: a change to either side shows up as a difference.
#pragma once

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>

#include "render/ModelPipelines.h"

namespace shader_reference {

// Lambert term on top of an ambient floor.
inline constexpr double kAmbient = 0.28;
inline constexpr double kDiffuse = 0.72;
// Hidden-face stipple: cells of pixel_scale pixels; the first 2x2 cells of every 4x4 survive.
inline constexpr double kStippleBlock = 4.0;
inline constexpr double kStippleKept = 2.0;
inline constexpr float kMinPixelScale = 0.01f;

// GLSL's mod: x - y * floor(x / y), never negative for a positive y.
inline double GlslMod(double x, double y) { return x - y * std::floor(x / y); }

// The shader's colour for one fragment (not stippled away): diffuse
// d = 0.28 + 0.72 max(dot(normalize(normal), light), 0); rgb = colour mix(1, d, min(mode, 1));
// then mixed towards kFadeGrey by `fade`; alpha as given.
inline std::array<float, 4> ShadeModelFragment(const std::array<float, 4>& color,
                                               const std::array<float, 3>& world_normal,
                                               const std::array<float, 3>& light_direction, float lighting_mode,
                                               float fade) {
    double factor = 1.0;
    const double lit = std::min<double>(lighting_mode, 1.0);
    if (lit > 0.0) {
        const double length = std::hypot(world_normal[0], world_normal[1], world_normal[2]);
        double facing = 0.0;
        if (length > 0.0) {
            facing = (world_normal[0] * light_direction[0] + world_normal[1] * light_direction[1] +
                      world_normal[2] * light_direction[2]) /
                     length;
        }
        const double d = kAmbient + kDiffuse * std::max(facing, 0.0);
        factor = 1.0 + (d - 1.0) * lit;
    }
    std::array<float, 4> out = color;
    for (std::size_t i = 0; i < 3; ++i) {
        const double shaded = color[i] * factor;
        out[i] = static_cast<float>(shaded + (render::detail::kFadeGrey[i] - shaded) * fade);
    }
    return out;
}

// Whether the hidden-face stipple keeps the framebuffer pixel in column x, row y (counted
// from the top left, as the shader counts them): only the 2x2-cell squares at the start of
// every 4x4 block of cells of `pixel_scale` pixels survive.
inline bool ModelStippleKeeps(double pixel_x, double pixel_y, float pixel_scale) {
    const double scale = std::max(pixel_scale, kMinPixelScale);
    const double cell_x = GlslMod(std::floor((std::floor(pixel_x) + 0.5) / scale), kStippleBlock);
    const double cell_y = GlslMod(std::floor((std::floor(pixel_y) + 0.5) / scale), kStippleBlock);
    return cell_x < kStippleKept && cell_y < kStippleKept;
}

}  // namespace shader_reference
