// Coordinate-wise closeness checks for points and boxes, shared by the tests of
// every module: each coordinate must lie within the tolerance the caller names.
#pragma once

#include <cstddef>
#include <optional>
#include <vector>

#include <gtest/gtest.h>

#include "cgmath/BBox3.h"
#include "cgmath/Point.h"

namespace near_points {

using Point = cgmath::Point3<double>;
using Box = cgmath::BBox3<double>;

inline void ExpectPointNear(const Point& actual, const Point& expected, double tolerance) {
    EXPECT_NEAR(actual.x, expected.x, tolerance);
    EXPECT_NEAR(actual.y, expected.y, tolerance);
    EXPECT_NEAR(actual.z, expected.z, tolerance);
}

// Fails when there is no box; otherwise compares both corners.
inline void ExpectBoxNear(const std::optional<Box>& actual, const Box& expected, double tolerance) {
    ASSERT_TRUE(actual.has_value());
    ExpectPointNear(actual->min, expected.min, tolerance);
    ExpectPointNear(actual->max, expected.max, tolerance);
}

// Same number of points, each near the one at its index.
inline void ExpectPointsNear(const std::vector<Point>& actual, const std::vector<Point>& expected,
                             double tolerance) {
    ASSERT_EQ(actual.size(), expected.size());
    for (std::size_t k = 0; k < actual.size(); ++k) ExpectPointNear(actual[k], expected[k], tolerance);
}

}  // namespace near_points
