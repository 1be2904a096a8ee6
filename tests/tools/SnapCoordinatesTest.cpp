// Computed points are pulled onto whole nanometres only when they lie within
// 1e-12 of one; everything else passes bit for bit.
#include <cmath>
#include <limits>
#include <string>

#include <gtest/gtest.h>

#include "tools/SnapCoordinates.h"

namespace {

using Point = cgmath::Point3<double>;

// Passes single values and mixed points through tools::SnapCoordinates and compares with exact
// equality, so a result off by one bit fails. The table varies x with y and z at zero; the second
// test gives the three coordinates different kinds of value.
struct SnapCase {
    std::string label;
    double input;
    double expected;
};

TEST(SnapCoordinates, PullsOnlyNoiseOntoTheNanometreGrid) {
    const double infinity = std::numeric_limits<double>::infinity();
    const SnapCase cases[] = {
        {"noise above 0.1", 0.1000000000004, 0.1},
        {"sum 0.1 + 0.2", 0.1 + 0.2, 0.3},
        {"noise 0.9e-12 above 1", 1.0000000000009, 1.0},
        {"noise below zero", -3e-13, 0.0},
        {"1.1e-12 away stays", 1.0000000000011, 1.0000000000011},
        {"sub-nanometre value stays", 1e-10, 1e-10},
        {"third stays", 0.3333333333, 0.3333333333},
        {"grid value stays", 2.5, 2.5},
        {"infinity stays", infinity, infinity},
    };
    for (const SnapCase& c : cases) {
        SCOPED_TRACE(c.label);
        // Equality treats -0.0 and 0.0 as the same, so the case -3e-13 leaves the sign of its zero
        // open.
        EXPECT_EQ(tools::SnapCoordinates({c.input, 0, 0}).x, c.expected);
    }
}

TEST(SnapCoordinates, TreatsEachCoordinateOnItsOwn) {
    EXPECT_EQ(tools::SnapCoordinates({0.1000000000004, 2.5, 3e-13}), (Point{0.1, 2.5, 0}));
    const Point kept = tools::SnapCoordinates({std::nan(""), 1e-10, 0.1 + 0.2});
    // NaN compares unequal even to itself, hence isnan.
    EXPECT_TRUE(std::isnan(kept.x));
    EXPECT_EQ(kept.y, 1e-10);
    EXPECT_EQ(kept.z, 0.3);
}

}  // namespace
