/*
 * Checks the planar arrangement against areas and corner counts that can be worked out by hand. A
 * test hands in polygons, a plane and, where regions are built, a predicate saying which points of
 * the plane are wanted; the wanted area comes back as regions whose ring 0 is the outline and
 * whose next ring, if any, is a hole. ArrangeRegions returns its regions directly, while the
 * result of ExtractRegions must be tested before use because it can hold an error instead.
 */
#include <cmath>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "PolygonShapes.h"
#include "model/src/ModelState.h"
#include "model/src/geometry/PlanarArrangement.h"

namespace {

using polygon_shapes::Reversed;
using polygon_shapes::Square;
using model::detail::Plane;
using model::detail::PlaneFromPolygon;
using model::detail::PolygonContains;
using model::detail::extrusion::ArrangeRegions;
using model::detail::extrusion::Covered;
using model::detail::extrusion::ExtractRegions;
using model::detail::extrusion::Overlap;
using Polygon = model::detail::Polygon;
using Ring = model::detail::PolygonRing;
using P2 = cgmath::Point2<double>;
using P3 = cgmath::Point3<double>;

const Plane kGround{};  // z = 0, frame x, y

// Shoelace sum: positive for a counter-clockwise ring and negative for a clockwise one, so one
// check covers both size and winding. It reads only x and y, which suits rings on kGround but
// gives 0 for a ring in a plane of constant x.
double Area2D(const Ring& r) {
    double twice = 0;
    for (std::size_t i = 0; i < r.size(); ++i) {
        const P3& a = r[i];
        const P3& b = r[(i + 1) % r.size()];
        twice += a.x * b.y - b.x * a.y;
    }
    return 0.5 * twice;
}

TEST(PlanarArrangement, OverlapTable) {
    const Polygon holed{Square(0, 0, 4, 4), Reversed(Square(1, 1, 3, 3))};
    struct Case {
        const char* name;
        Polygon a, b;
        bool overlap;
    };
    // Overlap means shared area, not contact: the quarter case shares 0.5 by 0.5, while a common
    // edge or corner has no area. The square from 1.5 to 2.5 is within the outer ring of `holed`
    // but wholly in its hole from 1 to 3, so it shares nothing.
    const Case cases[] = {
        {"sharing an edge", {Square(0, 0, 1, 1)}, {Square(1, 0, 2, 1)}, false},
        {"overlapping by a quarter", {Square(0, 0, 1, 1)}, {Square(0.5, 0.5, 1.5, 1.5)}, true},
        {"touching at a corner", {Square(0, 0, 1, 1)}, {Square(1, 1, 2, 2)}, false},
        {"inside the other's hole", holed, {Square(1.5, 1.5, 2.5, 2.5)}, false},
        {"one inside the other", {Square(0, 0, 4, 4)}, {Square(1, 1, 2, 2)}, true},
        {"apart", {Square(0, 0, 1, 1)}, {Square(3, 3, 4, 4)}, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Overlap(c.a, c.b, kGround), c.overlap) << c.name;
        // Overlap is symmetric, so swapping the arguments must give the same answer.
        EXPECT_EQ(Overlap(c.b, c.a, kGround), c.overlap) << c.name << " swapped";
    }
}

TEST(PlanarArrangement, CoveredTable) {
    const Polygon holed{Square(0, 0, 4, 4), Reversed(Square(1, 1, 3, 3))};
    struct Case {
        const char* name;
        Polygon a, b;
        bool covered;
    };
    // Covered(a, b) asks whether all of a lies in b, so order matters here: the small square is
    // covered by the large one but not the other way round. Equal polygons count as covered, and
    // the area of a hole covers nothing.
    const Case cases[] = {
        {"by itself", {Square(0, 0, 1, 1)}, {Square(0, 0, 1, 1)}, true},
        {"small by large", {Square(1, 1, 2, 2)}, {Square(0, 0, 4, 4)}, true},
        {"large by small", {Square(0, 0, 4, 4)}, {Square(1, 1, 2, 2)}, false},
        {"square in the hole by the holed square", {Square(1.5, 1.5, 2.5, 2.5)}, holed, false},
        {"sharing an edge", {Square(0, 0, 1, 1)}, {Square(1, 0, 2, 1)}, false},
    };
    for (const Case& c : cases) EXPECT_EQ(Covered(c.a, c.b, kGround), c.covered) << c.name;
}

TEST(PlanarArrangement, ExtractingOnePolygonRebuildsItCounterClockwise) {
    // Clockwise square with an extra point in the middle of one side.
    const Polygon a{{{0, 0, 0}, {0, 2, 0}, {2, 2, 0}, {2, 1, 0}, {2, 0, 0}}};
    const Polygon inputs[] = {a};
    const auto regions = ArrangeRegions(inputs, kGround, [&](P2 p) { return PolygonContains(a, kGround, p); });
    ASSERT_EQ(regions.size(), 1u);
    ASSERT_EQ(regions[0].size(), 1u);
    EXPECT_EQ(regions[0][0].size(), 4u);
    // The input is clockwise, so an area of +4 rather than -4 shows that the output winding does
    // not follow the input.
    EXPECT_NEAR(Area2D(regions[0][0]), 4.0, 1e-12);
    // The corner count alone would still pass if a real corner had been dropped and the collinear
    // (2, 1) kept.
    for (const P3& p : regions[0][0]) EXPECT_FALSE(p.x == 2 && p.y == 1);
}

TEST(PlanarArrangement, UnionsAndDifferences) {
    const Polygon a{Square(0, 0, 1, 1)};
    auto either = [](const Polygon& x, const Polygon& y) {
        // Captures copies of both polygons, so the returned predicate does not depend on the
        // arguments staying alive.
        return [=](P2 p) { return PolygonContains(x, kGround, p) || PolygonContains(y, kGround, p); };
    };
    {
        const Polygon b{Square(0.5, 0.5, 1.5, 1.5)};
        const auto regions = ExtractRegions({a, b}, kGround, either(a, b));
        ASSERT_TRUE(regions);
        ASSERT_EQ(regions->size(), 1u);
        // The outline steps around both squares: four outer corners of each minus the two buried
        // ones, plus the two points where the sides cross, makes 8. The area is 1 + 1 - 0.25 =
        // 1.75.
        EXPECT_EQ((*regions)[0][0].size(), 8u);
        EXPECT_NEAR(Area2D((*regions)[0][0]), 1.75, 1e-12);
    }
    {
        const Polygon b{Square(3, 0, 4, 1)};
        const auto regions = ExtractRegions({a, b}, kGround, either(a, b));
        ASSERT_TRUE(regions);
        EXPECT_EQ(regions->size(), 2u);
    }
    {
        const Polygon b{Square(1, 0, 2, 1)};
        // The predicate holds on both sides of the shared edge x = 1, so the edge dissolves. Its
        // ends (1, 0) and (1, 1) then lie on straight sides and go too, leaving a 2 by 1 rectangle
        // with 4 corners.
        const auto regions = ExtractRegions({a, b}, kGround, either(a, b));
        ASSERT_TRUE(regions);
        ASSERT_EQ(regions->size(), 1u);
        EXPECT_EQ((*regions)[0][0].size(), 4u);
        EXPECT_NEAR(Area2D((*regions)[0][0]), 2.0, 1e-12);
    }
    {
        // a minus an inner square: a with a clockwise hole.
        const Polygon big{Square(0, 0, 4, 4)};
        const Polygon inner{Square(1, 1, 2, 2)};
        const auto regions = ExtractRegions({big, inner}, kGround, [&](P2 p) {
            return PolygonContains(big, kGround, p) && !PolygonContains(inner, kGround, p);
        });
        ASSERT_TRUE(regions);
        ASSERT_EQ(regions->size(), 1u);
        ASSERT_EQ((*regions)[0].size(), 2u);
        // Each ring is measured by itself, so the outline gives the full 16, and the region's net
        // area is 16 - 1 = 15.
        EXPECT_NEAR(Area2D((*regions)[0][0]), 16.0, 1e-12);
        EXPECT_NEAR(Area2D((*regions)[0][1]), -1.0, 1e-12);
    }
}

TEST(PlanarArrangement, FindsAWantedStripNarrowerThanTheSampleOffset) {
    const Polygon a{Square(0, 0, 1, 1)};
    // Only the bottom edge differs, so a minus b is a strip 1 wide and 5e-8 high. A sample taken
    // 1e-7 in from the bottom edge would already be in b, where the predicate is false, and the
    // strip would be lost.
    const Polygon b{Square(0, 5e-8, 1, 1)};
    const Polygon inputs[] = {a, b};
    const auto regions = ArrangeRegions(inputs, kGround, [&](P2 p) {
        return PolygonContains(a, kGround, p) && !PolygonContains(b, kGround, p);
    });
    ASSERT_EQ(regions.size(), 1u);
    EXPECT_NEAR(Area2D(regions[0][0]), 5e-8, 1e-15);
}

TEST(PlanarArrangement, RepeatedInputPointsAndCutLines) {
    // A repeated point changes nothing.
    const Polygon doubled{{{0, 0, 0}, {1, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}}};
    const Polygon inputs[] = {doubled};
    const auto regions = ArrangeRegions(inputs, kGround, [&](P2 p) { return PolygonContains(doubled, kGround, p); });
    ASSERT_EQ(regions.size(), 1u);
    EXPECT_EQ(regions[0][0].size(), 4u);

    // A two-point polygon only cuts: with a predicate that does not change across it the
    // square comes back whole; with one that does, only the wanted half comes back.
    const Polygon square{Square(0, 0, 2, 2)};
    // The cut runs from y = -1 to y = 3, past the square on both sides, so it divides the square
    // completely into two 1 by 2 halves.
    const Polygon cut{{{1, -1, 0}, {1, 3, 0}}};
    const Polygon both[] = {square, cut};
    const auto whole = ArrangeRegions(both, kGround, [&](P2 p) { return PolygonContains(square, kGround, p); });
    ASSERT_EQ(whole.size(), 1u);
    EXPECT_NEAR(Area2D(whole[0][0]), 4.0, 1e-12);
    // The predicate changes at x = 1, exactly on the cut, so it has one value throughout each
    // half.
    const auto left = ArrangeRegions(both, kGround, [&](P2 p) { return PolygonContains(square, kGround, p) && p.x < 1; });
    ASSERT_EQ(left.size(), 1u);
    EXPECT_NEAR(Area2D(left[0][0]), 2.0, 1e-12);
}

TEST(PlanarArrangement, AnInvalidRegionFailsTheWholeExtraction) {
    // The hole of the first region lies 1e-6 above its outer ring's plane; the second
    // region is fine, yet nothing is returned.
    const Polygon a{Square(0, 0, 4, 4)};
    // Seen in the ground plane this is an ordinary hole from 1 to 2, so the fault shows only once
    // the rings are checked in space, where 1e-6 is far beyond the 1e-9 that Plane::Contains
    // allows.
    const Polygon lifted{Square(1, 1, 2, 2, 1e-6)};
    const Polygon c{Square(6, 0, 7, 1)};
    const auto result = ExtractRegions({a, lifted, c}, kGround, [&](P2 p) {
        return (PolygonContains(a, kGround, p) && !PolygonContains(lifted, kGround, p)) || PolygonContains(c, kGround, p);
    });
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().code, 1);
    EXPECT_EQ(result.error().message, "extrusion produces nonfinite or nonplanar geometry");
}

TEST(PlanarArrangement, LeavesEveryOtherModelStateAlone) {
    model::detail::ModelState user;
    const auto revision = user.revision;
    const auto counter = user.change_counter;
    const auto entities = user.entities.size();
    const Polygon a{Square(0, 0, 1, 1)};
    const Polygon b{Square(0.5, 0.5, 1.5, 1.5)};
    // `user` is never passed to Overlap, so only hidden shared state could alter it; the repeated
    // calls let even a small leak add up.
    for (int i = 0; i < 100; ++i) EXPECT_TRUE(Overlap(a, b, kGround));
    EXPECT_EQ(user.revision, revision);
    EXPECT_EQ(user.change_counter, counter);
    EXPECT_EQ(user.entities.size(), entities);
}

TEST(PlanarArrangement, WorksInATiltedPlane) {
    // The same union, in the plane x = 2 seen from +x.
    auto tilt = [](const Ring& r) {
        Ring out;
        // Maps x to y and y to z, which keeps the winding as seen from +x.
        for (const P3& p : r) out.push_back({2, p.x, p.y});
        return out;
    };
    const Polygon a{tilt(Square(0, 0, 1, 1))};
    const Polygon b{tilt(Square(0.5, 0.5, 1.5, 1.5))};
    const Plane plane = PlaneFromPolygon(a);
    // The predicate receives points in the frame of the plane given to ExtractRegions, so
    // PolygonContains must use that same plane.
    const auto regions = ExtractRegions({a, b}, plane, [&](P2 p) {
        return PolygonContains(a, plane, p) || PolygonContains(b, plane, p);
    });
    ASSERT_TRUE(regions);
    ASSERT_EQ(regions->size(), 1u);
    EXPECT_EQ((*regions)[0][0].size(), 8u);
    EXPECT_TRUE(Overlap(a, b, plane));
    EXPECT_FALSE(Covered(a, b, plane));
}

}  // namespace
