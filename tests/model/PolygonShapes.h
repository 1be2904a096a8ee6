// Small polygon rings for the planar-geometry tests: axis-aligned squares,
// reversal, and closed regular polygons for curve insertion.
#pragma once

#include <algorithm>
#include <cmath>
#include <numbers>
#include <vector>

#include "model/src/geometry/PolygonGeometry.h"

namespace polygon_shapes {

// Counter-clockwise about +z, in the plane at height z.
inline model::detail::PolygonRing Square(double x0, double y0, double x1, double y1, double z = 0) {
    return {{x0, y0, z}, {x1, y0, z}, {x1, y1, z}, {x0, y1, z}};
}

inline model::detail::PolygonRing Reversed(model::detail::PolygonRing r) {
    std::reverse(r.begin(), r.end());
    return r;
}

// A regular polygon of `segments` corners about (cx, cy) at height 0, turned
// by `phase` radians, its first corner repeated at the end (a closed curve).
inline std::vector<cgmath::Point3<double>> ClosedPolygon(double cx, double cy, double radius, int segments,
                                                         double phase) {
    std::vector<cgmath::Point3<double>> points;
    for (int k = 0; k <= segments; ++k) {
        const double angle = phase + 2 * std::numbers::pi * (k % segments) / segments;
        points.push_back({cx + radius * std::cos(angle), cy + radius * std::sin(angle), 0});
    }
    return points;
}

}  // namespace polygon_shapes
