// GLSL built-ins as the CPU references of shader maths need them, with GLSL's
// definitions (not C++'s, where they differ).
#pragma once

#include <algorithm>
#include <cmath>

namespace render::detail {

inline double SmoothStep(double edge0, double edge1, double x) {
    const double t = std::clamp((x - edge0) / (edge1 - edge0), 0.0, 1.0);
    return t * t * (3.0 - 2.0 * t);
}

// x - y * floor(x / y): never negative for a positive y, unlike std::fmod.
inline double GlslMod(double x, double y) {
    return x - y * std::floor(x / y);
}

}  // namespace render::detail
