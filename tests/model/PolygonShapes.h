// Small polygon rings for the planar-geometry tests: axis-aligned squares and reversal.
#pragma once

#include <algorithm>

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

}  // namespace polygon_shapes
