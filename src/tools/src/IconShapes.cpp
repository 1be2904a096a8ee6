/*
 * Builds icons as a list of shapes, each a kind, a point list and a closed flag. The adding
 * methods append to one shared list and return the object, so calls can be chained and the list
 * keeps call order. The free functions produce the point lists and turn curves into short straight
 * steps, so a stored shape holds plain points only.
 */
#include "tools/IconShapes.h"

#include <cmath>
#include <numbers>
#include <utility>

namespace tools {
namespace {

// Angular step of circles and arcs, and the least number of arc steps.
constexpr double kStepDegrees = 7.5;
// Must equal 360 / kStepDegrees (360 / 7.5 = 48); change both together, or circles stay open or
// overlap themselves.
constexpr int kCirclePoints = 48;
constexpr int kMinArcSteps = 4;
constexpr int kArcStepThreshold = 5;
constexpr int kCubicPoints = 16;
constexpr double kDotRadius = 1.75;

IconPoint OnCircle(IconPoint centre, double radius, double degrees) {
    const double radians = degrees * std::numbers::pi / 180.0;
    return {centre.x + radius * std::cos(radians), centre.y + radius * std::sin(radians)};
}

}  // namespace

IconShapes& IconShapes::AddStroke(std::vector<IconPoint> points, bool closed) {
    shapes_.push_back({IconShapeKind::kStroke, std::move(points), closed});
    return *this;
}

IconShapes& IconShapes::AddTint(std::vector<IconPoint> points) {
    shapes_.push_back({IconShapeKind::kTint, std::move(points), true});
    return *this;
}

IconShapes& IconShapes::AddSolid(std::vector<IconPoint> points) {
    shapes_.push_back({IconShapeKind::kSolid, std::move(points), true});
    return *this;
}

// Stores two shapes, the tint first and its closed outline second. The tint gets a copy, because
// the points are moved away only in the second call.
IconShapes& IconShapes::AddOutlined(std::vector<IconPoint> points) {
    AddTint(points);
    return AddStroke(std::move(points), true);
}

IconShapes& IconShapes::AddDot(IconPoint centre) { return AddSolid(IconCirclePoints(centre, kDotRadius)); }

// The points run from 0 to 352.5 degrees; the first is not repeated at the end, so the shape needs
// its closed flag to join up.
std::vector<IconPoint> IconCirclePoints(IconPoint centre, double radius) {
    std::vector<IconPoint> points;
    points.reserve(kCirclePoints);
    for (int k = 0; k < kCirclePoints; ++k) points.push_back(OnCircle(centre, radius, k * kStepDegrees));
    return points;
}

std::vector<IconPoint> IconArcPoints(IconPoint centre, double radius, double from_degrees, double to_degrees) {
    const double sweep = to_degrees - from_degrees;
    // The absolute value lets an arc run backwards. A sweep of 90 degrees needs 12 steps and gives
    // 13 points; 20 degrees needs 3, which is raised to 4 steps of 5 degrees.
    const int steps_needed = static_cast<int>(std::ceil(std::abs(sweep) / kStepDegrees));
    const int steps = steps_needed >= kArcStepThreshold ? steps_needed : kMinArcSteps;
    std::vector<IconPoint> points;
    points.reserve(static_cast<std::size_t>(steps) + 1);
    for (int k = 0; k <= steps; ++k) points.push_back(OnCircle(centre, radius, from_degrees + k * sweep / steps));
    return points;
}

std::vector<IconPoint> IconRectanglePoints(IconPoint a, IconPoint b) { return {a, {b.x, a.y}, b, {a.x, b.y}}; }

void AppendIconCubic(std::vector<IconPoint>& points, IconPoint c1, IconPoint c2, IconPoint end) {
    if (points.empty()) return;
    // Taken by value, since push_back may reallocate the vector and would leave a reference
    // dangling.
    const IconPoint start = points.back();
    // Starts at 1 because the start point is already in the list; at k = 16 the weights are 0, 0,
    // 0, 1, which lands on the end point.
    for (int k = 1; k <= kCubicPoints; ++k) {
        const double t = static_cast<double>(k) / kCubicPoints;
        const double s = 1 - t;
        const double w0 = s * s * s;
        const double w1 = 3 * s * s * t;
        const double w2 = 3 * s * t * t;
        const double w3 = t * t * t;
        points.push_back({w0 * start.x + w1 * c1.x + w2 * c2.x + w3 * end.x,
                          w0 * start.y + w1 * c1.y + w2 * c2.y + w3 * end.y});
    }
}

std::vector<IconPoint> PlaceIconDiagonally(std::vector<IconPoint> points) {
    constexpr double c = std::numbers::sqrt2 / 2;  // cos 45 degrees
    // Rotates by 45 degrees and shifts, so (0, 0) goes to (4, 20). Both coordinates are computed
    // from the old p before it is assigned.
    for (IconPoint& p : points) p = {p.x * c + 4 + p.y * c, 20 - p.x * c + p.y * c};
    return points;
}

}  // namespace tools
