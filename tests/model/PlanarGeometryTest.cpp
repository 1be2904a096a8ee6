/*
 * Pins down the numeric limits of the plane and ring helpers: when two directions are too close to
 * parallel to give a plane, how far off a plane a point may lie, which boundary points belong to a
 * ring, and how far inside a ring its interior point is placed. The planes are chosen so that
 * expected values are exact or nearly so, which allows checks right at a tolerance. Winding is
 * varied on purpose, since it flips the sign of an area but must not affect containment.
 */
#include <cmath>
#include <vector>

#include <gtest/gtest.h>

#include "model/src/geometry/Plane.h"
#include "support/NearPoints.h"

namespace {

using model::detail::Plane;
using model::detail::PlaneFromDirections;
using model::detail::RingContains;
using model::detail::RingInteriorPoint;
using model::detail::SignedArea;
using P2 = cgmath::Point2<double>;
using P3 = cgmath::Point3<double>;
using near_points::ExpectPointNear;

constexpr double kExact = 1e-15;  // unit axes of exactly representable planes

TEST(PlaneFromDirections, DegenerateDirectionPairsGiveNoPlane) {
    struct Case {
        const char* name;
        P3 first, second;
    };
    // The limit applies to the length of the raw cross product, and a length of exactly 1e-9 is
    // refused. Directions are not normalised first, so the last pair fails although it is
    // perpendicular: 1e-5 times 1e-5 is 1e-10.
    const Case cases[] = {
        {"parallel", {1, 0, 0}, {2, 0, 0}},
        {"anti-parallel", {1, 0, 0}, {-3, 0, 0}},
        {"zero first", {0, 0, 0}, {0, 1, 0}},
        {"zero second", {1, 0, 0}, {0, 0, 0}},
        {"cross product exactly 1e-9", {1, 0, 0}, {0, 1e-9, 0}},
        {"short perpendicular directions", {1e-5, 0, 0}, {0, 1e-5, 0}},
    };
    for (const Case& c : cases) EXPECT_FALSE(PlaneFromDirections({1, 2, 3}, c.first, c.second)) << c.name;
    EXPECT_TRUE(PlaneFromDirections({}, {1, 0, 0}, {0, 1.1e-9, 0}));
}

TEST(PlaneFromDirections, FirstDirectionFixesTheFrameAndSecondTheNormalsSense) {
    const auto up = PlaneFromDirections({1, 2, 3}, {1, 0, 0}, {0, 1, 0});
    ASSERT_TRUE(up);
    ExpectPointNear(up->origin, {1, 2, 3}, kExact);
    ExpectPointNear(up->normal, {0, 0, 1}, kExact);
    ExpectPointNear(up->x_axis, {1, 0, 0}, kExact);
    ExpectPointNear(up->y_axis, {0, 1, 0}, kExact);

    // The normal follows first cross second, so turning the second direction round flips it. The y
    // axis flips as well, because the x axis stays on the first direction and the frame must
    // remain right-handed.
    const auto down = PlaneFromDirections({}, {1, 0, 0}, {0, -1, 0});
    ASSERT_TRUE(down);
    ExpectPointNear(down->normal, {0, 0, -1}, kExact);
    ExpectPointNear(down->y_axis, {0, -1, 0}, kExact);

    // Unnormalised, skew directions: the axes still come out unit length and right-handed.
    const auto skew = PlaneFromDirections({}, {3, 0, 0}, {1, 2, 2});
    ASSERT_TRUE(skew);
    ExpectPointNear(skew->x_axis, {1, 0, 0}, kExact);
    EXPECT_NEAR(Length(skew->y_axis), 1.0, 1e-15);
    ExpectPointNear(Cross(skew->x_axis, skew->y_axis), skew->normal, kExact);
}

TEST(Plane, ContainsUpToTheLengthToleranceInclusive) {
    const Plane plane;  // z = 0
    // On z = 0 the distance is simply z, with no rounding, so the limit itself can be tested.
    EXPECT_TRUE(plane.Contains({5, -7, 1e-9}));
    EXPECT_TRUE(plane.Contains({5, -7, -1e-9}));
    EXPECT_FALSE(plane.Contains({5, -7, 1.0000001e-9}));
}

TEST(Plane, CoplanarIgnoresNormalSenseAndInPlaneOriginShift) {
    const Plane plane;
    Plane flipped;
    flipped.normal = {0, 0, -1};
    // Reversed together with the normal so that the flipped frame stays right-handed.
    flipped.y_axis = {0, -1, 0};
    EXPECT_TRUE(plane.IsCoplanar(flipped));
    Plane shifted;
    shifted.origin = {1e6, -3e5, 0};
    EXPECT_TRUE(plane.IsCoplanar(shifted));
    Plane lifted;
    lifted.origin = {0, 0, 2e-9};
    EXPECT_FALSE(plane.IsCoplanar(lifted));
    Plane tilted;
    // The origin is shared, so the refusal has to come from the normal's direction and not from a
    // distance.
    tilted.normal = {0, std::sin(1e-3), std::cos(1e-3)};
    EXPECT_FALSE(plane.IsCoplanar(tilted));
}

TEST(Plane, ProjectDropsTheNormalComponent) {
    const auto plane = PlaneFromDirections({1, 1, 1}, {0, 1, 0}, {0, 0, 1});  // the plane x = 1
    ASSERT_TRUE(plane);
    // The point is 5 off the plane along the normal. Relative to the origin (1, 1, 1) both points
    // project to (3 - 1, 4 - 1) = (2, 3).
    const P2 above = plane->Project({6, 3, 4});
    const P2 foot = plane->Project({1, 3, 4});
    EXPECT_EQ(above.x, foot.x);
    EXPECT_EQ(above.y, foot.y);
    EXPECT_NEAR(foot.x, 2.0, 1e-15);
    EXPECT_NEAR(foot.y, 3.0, 1e-15);
}

TEST(SignedArea, PositiveCounterClockwiseNegativeClockwiseZeroWhenEmpty) {
    std::vector<P2> rect{{0, 0}, {2, 0}, {2, 1}, {0, 1}};
    EXPECT_DOUBLE_EQ(SignedArea(rect), 2.0);
    std::vector<P2> reversed(rect.rbegin(), rect.rend());
    EXPECT_DOUBLE_EQ(SignedArea(reversed), -2.0);
    EXPECT_EQ(SignedArea({}), 0.0);
    const std::vector<P2> one{{3, 4}};
    EXPECT_EQ(SignedArea(one), 0.0);
}

TEST(RingContains, BoundaryPointsFollowTheCrossingRuleInEitherWinding) {
    const std::vector<P2> ccw{{0, 0}, {1, 0}, {1, 1}, {0, 1}};
    const std::vector<P2> cw(ccw.rbegin(), ccw.rend());
    struct Case {
        P2 p;
        bool inside;
    };
    // Left and bottom edges count as inside, right and top edges as outside. Squares side by side
    // therefore claim a point on their common edge once: (1, 0.5) is outside this one but would be
    // on the left edge of its right-hand neighbour.
    const Case cases[] = {
        {{0, 0.5}, true}, {{0.5, 0}, true}, {{1, 0.5}, false}, {{0.5, 1}, false},
        {{0.5, 0.5}, true}, {{1.5, 0.5}, false}, {{-0.1, 0.5}, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(RingContains(ccw, c.p), c.inside) << c.p.x << ", " << c.p.y;
        EXPECT_EQ(RingContains(cw, c.p), c.inside) << c.p.x << ", " << c.p.y << " clockwise";
    }
    EXPECT_FALSE(RingContains({}, {0, 0}));
}

TEST(RingInteriorPoint, StaysWithinAQuarterOfTheLocalWidthAndTheSampleOffset) {
    struct Case {
        const char* name;
        std::vector<P2> ring;
        P2 expected;
    };
    // The point starts at the middle of the first edge and steps inwards by 1e-7 or a quarter of
    // the distance to the nearest other edge, whichever is less. The strip gives 2e-7 / 4 = 5e-8.
    // In the column the nearest edges are the sides, 2e-7 from the midpoint, so the step is again
    // 5e-8 although the ring is 1 high.
    const Case cases[] = {
        {"counter-clockwise square", {{0, 0}, {1, 0}, {1, 1}, {0, 1}}, {0.5, 1e-7}},
        {"clockwise square", {{0, 0}, {0, 1}, {1, 1}, {1, 0}}, {1e-7, 0.5}},
        {"thin strip", {{0, 0}, {1, 0}, {1, 2e-7}, {0, 2e-7}}, {0.5, 5e-8}},
        {"narrow column", {{0, 0}, {4e-7, 0}, {4e-7, 1}, {0, 1}}, {2e-7, 5e-8}},
    };
    for (const Case& c : cases) {
        const P2 p = RingInteriorPoint(c.ring);
        // Doubles near 5e-8 are spaced finely enough for this tolerance to mean something; near
        // 0.5 it demands an exact match.
        EXPECT_NEAR(p.x, c.expected.x, 1e-22) << c.name;
        EXPECT_NEAR(p.y, c.expected.y, 1e-22) << c.name;
        EXPECT_TRUE(RingContains(c.ring, p)) << c.name;
    }
}

TEST(RingInteriorPoint, ARepeatedPointLimitsTheStepWithoutBreakingIt) {
    // A point given twice (a zero-length edge) 1e-7 above the first edge's midpoint: the step is a quarter of that.
    const std::vector<P2> ring{{0, 0}, {1, 0}, {1, 1}, {0.5, 1e-7}, {0.5, 1e-7}, {0, 1}};
    const P2 p = RingInteriorPoint(ring);
    EXPECT_NEAR(p.x, 0.5, 1e-15);
    // Dividing by the length of the zero-length edge could yield NaN, which EXPECT_NEAR would
    // reject.
    EXPECT_NEAR(p.y, 2.5e-8, 1e-15);
}

}  // namespace
