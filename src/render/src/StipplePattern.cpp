#include "render/StipplePattern.h"

#include <algorithm>
#include <cmath>

#include "ShaderMath.h"

namespace render::detail {

namespace {

// Smallest pattern scale.
constexpr float kMinStippleScale = 0.01f;
// Cell size and dot radius in pattern units (multiples of the scale).
constexpr double kCell = 4.0;
constexpr double kDotRadius = 1.0;

}  // namespace

float StippleScale(float pixel_scale) {
    return std::max(kMinStippleScale, pixel_scale);
}

double StippleCoverage(double pixel_x, double pixel_y, float scale) {
    const double k = StippleScale(scale);
    double qx = pixel_x / k;
    const double qy = pixel_y / k;
    qx -= 2.0 * GlslMod(std::floor(qy / kCell), 2.0);  // shift every other row of cells
    const double dx = GlslMod(qx, kCell) - kCell / 2;
    const double dy = GlslMod(qy, kCell) - kCell / 2;
    const double d = std::hypot(dx, dy);
    const double e = 0.5 / k;
    return 1.0 - SmoothStep(kDotRadius - e, kDotRadius + e, d);
}

}  // namespace render::detail
