/*
 * Exercises planar helpers for extrusion on hand-made rings of a few corners: joining touching
 * faces, testing whether an obstacle enters a swept prism, finding where two polygons cross, and
 * testing a point against an outline. The first two return a result that may hold an error, so the
 * tests assert success before reading the value, while the other two answer directly. Tables drive
 * three of the four tests, and a scoped trace puts the row's name into a failure. The expected
 * numbers follow by hand from the corner coordinates.
 */
#include <algorithm>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "PolygonShapes.h"
#include "model/Geometry.h"
#include "model/src/geometry/CoplanarMerge.h"
#include "model/src/geometry/PlanarArrangement.h"

namespace {

using polygon_shapes::Reversed;
using polygon_shapes::Square;
using model::detail::Plane;
using model::detail::PlaneFromPolygon;
using model::detail::extrusion::IntersectionSegments;
using model::detail::extrusion::MergeCoplanar;
using model::detail::extrusion::OnPolygonBoundary;
using model::detail::extrusion::SweptOverlap;
using Polygon = model::detail::Polygon;
using Ring = model::detail::PolygonRing;
using P3 = cgmath::Point3<double>;

// Rectangle in the plane y = `y`, x from x0 to x1, z from z0 to z1.
Ring Upright(double y, double x0, double x1, double z0, double z1) {
    return {{x0, y, z0}, {x1, y, z0}, {x1, y, z1}, {x0, y, z1}};
}

// Adds the cross products of neighbouring corners and projects half the sum on the ring's normal,
// which works in any plane. For corners (0,0), (1,0), (1,1), (0,1) the z parts are 0, 1, 1 and 0,
// giving area 1. A ring without a normal counts as 0.
double RingArea(const Ring& ring) {
    const auto normal = model::PolygonNormal(ring);
    if (!normal) return 0;
    P3 sum{0, 0, 0};
    for (std::size_t i = 0; i < ring.size(); ++i) sum += Cross(ring[i], ring[(i + 1) % ring.size()]);
    return 0.5 * Dot(sum, *normal);
}

TEST(CoplanarMerge, JoinsOnlyTouchingAlikeFacesWithoutSharedArea) {
    const Polygon a{Square(0, 0, 1, 1)};
    struct Case {
        const char* name;
        Polygon b;
        std::size_t points;  // 0: not joined
        double area;
    };
    // Along the full edge the shared corners (1,0) and (1,1) end up inside straight sides and
    // vanish, leaving 4 points. With half an edge shared, (1,0.5) and (1,1) stay as real corners
    // of the step, so all 8 remain.
    const Case cases[] = {
        {"sharing a full edge", {Square(1, 0, 2, 1)}, 4, 2.0},
        {"facing the other way", {Reversed(Square(1, 0, 2, 1))}, 0, 0},
        {"sharing half an edge", {Square(1, 0.5, 2, 1.5)}, 8, 2.0},
        {"touching at a corner", {Square(1, 1, 2, 2)}, 0, 0},
        {"lying 1e-6 above", {Square(1, 0, 2, 1, 1e-6)}, 0, 0},
        {"sharing area", {Square(0.5, 0, 1.5, 1)}, 0, 0},
        {"empty", {}, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The result has two levels: the outer one reports failure, the inner one is empty when
        // the polygons are valid input but do not join.
        const auto merged = MergeCoplanar(a, c.b);
        ASSERT_TRUE(merged.has_value()) << merged.error().message;
        if (c.points == 0) {
            EXPECT_FALSE(merged->has_value());
            continue;
        }
        ASSERT_TRUE(merged->has_value());
        const Polygon& joined = **merged;
        ASSERT_EQ(joined.size(), 1u);
        EXPECT_EQ(joined[0].size(), c.points);
        EXPECT_NEAR(RingArea(joined[0]), c.area, 1e-12);
        const auto normal = model::PolygonNormal(joined[0]);
        ASSERT_TRUE(normal);
        EXPECT_NEAR(normal->z, 1.0, 1e-12);
    }
    const auto from_empty = MergeCoplanar({}, a);
    ASSERT_TRUE(from_empty.has_value());
    EXPECT_FALSE(from_empty->has_value());
}

TEST(SweptOverlap, OnlyTheOpenPrismCounts) {
    const Polygon profile{Square(0, 0, 1, 1)};
    struct Case {
        const char* name;
        Polygon obstacle;
        double distance;
        bool overlaps;
    };
    // The profile lies at z = 0 and the sign of the distance picks the side: 2 sweeps z from 0 to
    // 2, -2 sweeps from -2 to 0. An obstacle starting at z = 1.999 therefore dips 0.001 into the
    // prism, while one starting at 2 merely touches its end.
    const Case cases[] = {
        {"crossing the prism", {Upright(0.5, 0.25, 0.75, 0.5, 1.5)}, 2, true},
        {"touching the moved plane only", {Upright(0.5, 0.25, 0.75, 2, 3)}, 2, false},
        {"reaching just below the moved plane", {Upright(0.5, 0.25, 0.75, 1.999, 3)}, 2, true},
        {"above a downward sweep", {Upright(0.5, 0.25, 0.75, 0.5, 1.5)}, -2, false},
        {"lying in a side wall", {Upright(0, 0, 1, 0.5, 1.5)}, 2, false},
        {"parallel inside the prism", {Square(0.25, 0.25, 0.75, 0.75, 1)}, 2, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto overlaps = SweptOverlap(c.obstacle, profile, c.distance);
        ASSERT_TRUE(overlaps.has_value()) << overlaps.error().message;
        EXPECT_EQ(*overlaps, c.overlaps);
    }
    // Two points span no plane, so this input is an error and not a plain "no overlap".
    const auto degenerate = SweptOverlap(Polygon{{{0, 0, 0}, {1, 0, 0}}}, profile, 2);
    ASSERT_FALSE(degenerate.has_value());
    EXPECT_EQ(degenerate.error().code, 1);
    EXPECT_EQ(degenerate.error().message, "extrusion produces a degenerate polygon");
}

TEST(IntersectionSegments, KeepsTheStretchInsideBothPolygons) {
    const Polygon ground{Square(0, 0, 1, 1)};
    const Polygon wall{Upright(0.5, 0.25, 0.75, -1, 1)};
    const Polygon raised{Square(0, 0, 1, 1, 2)};
    EXPECT_TRUE(IntersectionSegments(ground, PlaneFromPolygon(ground), raised, PlaneFromPolygon(raised)).empty());

    const auto segments = IntersectionSegments(ground, PlaneFromPolygon(ground), wall, PlaneFromPolygon(wall));
    ASSERT_EQ(segments.size(), 1u);
    ASSERT_EQ(segments[0].size(), 2u);
    const P3 lo{0.25, 0.5, 0};
    const P3 hi{0.75, 0.5, 0};
    // The order of the two ends is left open, so the test finds out which one is the low end. If
    // neither is, the first check below fails.
    const bool forward = Distance(segments[0][0], lo) < 1e-12;
    EXPECT_LT(Distance(segments[0][forward ? 0 : 1], lo), 1e-12);
    EXPECT_LT(Distance(segments[0][forward ? 1 : 0], hi), 1e-12);
}

TEST(OnPolygonBoundary, ToleranceAlongAndAcrossEdges) {
    const Polygon square{Square(0, 0, 1, 1)};
    struct Case {
        const char* name;
        Polygon polygon;
        P3 point;
        bool on;
    };
    // The rows bracket the tolerance: 0.5e-9 away still counts, 2e-9 does not. In the 1e-9 ring
    // the point lies exactly on the segment and the answer is still no, so edges that short
    // contribute nothing.
    const Case cases[] = {
        {"mid edge", square, {0.5, 0, 0}, true},
        {"0.5e-9 past an edge's end on its line", {Ring{{0, 0, 0}, {1, 0, 0}, {0.5, 0.5, 0}}}, {1 + 0.5e-9, 0, 0}, true},
        {"2e-9 aside an edge", square, {0.5, -2e-9, 0}, false},
        {"inside", square, {0.5, 0.5, 0}, false},
        {"on a ring whose edges are all 1e-9", {Ring{{0, 0, 0}, {1e-9, 0, 0}}}, {0.5e-9, 0, 0}, false},
        {"empty polygon", {}, {0, 0, 0}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(OnPolygonBoundary(c.polygon, c.point), c.on);
    }
}

}  // namespace
