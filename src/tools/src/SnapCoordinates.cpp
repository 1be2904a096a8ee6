#include "tools/SnapCoordinates.h"

#include <cmath>

namespace tools {
namespace {

// The grid that computed coordinates are pulled onto (one nanometre) and how
// far from a grid value a coordinate may lie to be pulled; both belong to
// this rule alone.
constexpr double kGridPerMetre = 1e9;
constexpr double kSnapDistance = 1e-12;

double SnapCoordinate(double value) {
    const double snapped = std::round(value * kGridPerMetre) / kGridPerMetre;  // halfway away from zero
    return std::abs(snapped - value) <= kSnapDistance ? snapped : value;
}

}  // namespace

cgmath::Point3<double> SnapCoordinates(const cgmath::Point3<double>& point) {
    return {SnapCoordinate(point.x), SnapCoordinate(point.y), SnapCoordinate(point.z)};
}

}  // namespace tools
