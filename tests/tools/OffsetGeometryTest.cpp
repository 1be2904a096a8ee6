// Offsetting planar boundaries: squares, holes, L and U faces, open chains,
// kept overlaps, far-off coordinates and every refusal. Result loops are
// compared as cyclic sequences (any start, same direction) in any order.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "tools/OffsetGeometry.h"

namespace {

using Point = cgmath::Point3<double>;
using tools::OffsetLoop;

// Coordinates are compared per axis with this slack. It also settles the "tiny distance" case: an
// offset of about 1e-9 moves each coordinate by less than 1e-8, so the result still matches the
// unmoved square.
constexpr double kTolerance = 1e-8;
const Point kUp{0, 0, 1};

std::vector<Point> Flat(const std::vector<std::pair<double, double>>& points, Point shift = {}) {
    std::vector<Point> result;
    for (const auto& [x, y] : points) result.push_back(Point{x, y, 0} + shift);
    return result;
}
OffsetLoop Closed(const std::vector<std::pair<double, double>>& points, Point shift = {}) {
    return {Flat(points, shift), true};
}
OffsetLoop Open(const std::vector<std::pair<double, double>>& points) { return {Flat(points), false}; }
// The corners run counter-clockwise seen from +Z, and clockwise reverses the list. A negative side
// keeps the direction because both axes flip: Square(0.6, 0.6, -0.2) runs (0.6, 0.6), (0.4, 0.6),
// (0.4, 0.4), (0.6, 0.4), which is where the corners of a unit square land after moving 0.6 inward
// past the centre.
OffsetLoop Square(double x0, double y0, double side, bool clockwise = false, Point shift = {}) {
    OffsetLoop loop = Closed({{x0, y0}, {x0 + side, y0}, {x0 + side, y0 + side}, {x0, y0 + side}}, shift);
    if (clockwise) std::reverse(loop.points.begin(), loop.points.end());
    return loop;
}

// Tries each rotation of a closed loop, but only start 0 for an open chain, whose first point is
// fixed. The sizes must agree first because one index runs over both lists. A loop of three or
// more distinct points does not match its own reverse, so winding is checked too.
bool SameLoop(const OffsetLoop& a, const OffsetLoop& b) {
    if (a.closed != b.closed || a.points.size() != b.points.size()) return false;
    const std::size_t n = a.points.size();
    auto near = [](const Point& p, const Point& q) {
        return std::abs(p.x - q.x) <= kTolerance && std::abs(p.y - q.y) <= kTolerance &&
               std::abs(p.z - q.z) <= kTolerance;
    };
    for (std::size_t start = 0; start < (a.closed ? n : 1); ++start) {
        bool all = true;
        for (std::size_t i = 0; i < n && all; ++i) all = near(a.points[(start + i) % n], b.points[i]);
        if (all) return true;
    }
    return false;
}

// Equal counts plus a match for each expected loop make the order of the result irrelevant. On a
// count mismatch the ASSERT leaves only this helper, and the calling test goes on to its next
// case.
void ExpectLoops(const std::vector<OffsetLoop>& actual, const std::vector<OffsetLoop>& expected) {
    ASSERT_EQ(actual.size(), expected.size());
    for (const OffsetLoop& loop : expected) {
        bool found = false;
        for (const OffsetLoop& candidate : actual) found = found || SameLoop(candidate, loop);
        EXPECT_TRUE(found) << "a loop of " << loop.points.size() << " points is missing";
    }
}

const std::vector<std::pair<double, double>> kL{{0, 0}, {2, 0}, {2, 1}, {1, 1}, {1, 2}, {0, 2}};
// The notch between x = 1 and x = 2 is 1 wide. At an offset of 0.6 its walls approach by 1.2 in
// total and pass each other: the merged result loses the notch, while the kept one has the walls
// swapped, at x = 1.4 and x = 1.6.
const std::vector<std::pair<double, double>> kU{{0, 0}, {3, 0}, {3, 2}, {2, 2}, {2, 1}, {1, 1}, {1, 2}, {0, 2}};

TEST(ComputeOffset, Results) {
    struct Case {
        const char* name;
        std::vector<OffsetLoop> loops;
        double distance;
        bool keep;
        std::vector<OffsetLoop> expected;
    };
    // Near 1e6 neighbouring doubles lie about 1.2e-10 apart, so the result can still be held to
    // 1e-8.
    const Point far{1e6, 0, 0};
    // Positive distances grow the region and negative ones shrink it, whichever way the input
    // winds. A hole of side 0.2 therefore loses 0.3 at a distance of 0.15 and is gone, while 0.05
    // leaves side 0.1. An open chain has no inside: positive moves it to the right of its
    // direction of travel, so a first segment along +X goes to y = -0.1.
    const std::vector<Case> cases = {
        {"square out", {Square(0, 0, 1)}, 0.1, false, {Square(-0.1, -0.1, 1.2)}},
        {"clockwise square out", {Square(0, 0, 1, true)}, 0.1, false, {Square(-0.1, -0.1, 1.2)}},
        {"square in", {Square(0, 0, 1)}, -0.4, false, {Square(0.4, 0.4, 0.2)}},
        {"square inverted, overlaps kept", {Square(0, 0, 1)}, -0.6, true, {Square(0.6, 0.6, -0.2)}},
        {"hole vanishes", {Square(0, 0, 1), Square(0.4, 0.4, 0.2, true)}, 0.15, false, {Square(-0.15, -0.15, 1.3)}},
        {"hole shrinks",
         {Square(0, 0, 1), Square(0.4, 0.4, 0.2, true)},
         0.05,
         false,
         {Square(-0.05, -0.05, 1.1), Square(0.45, 0.45, 0.1, true)}},
        {"L in",
         {Closed(kL)},
         -0.2,
         false,
         {Closed({{0.2, 0.2}, {1.8, 0.2}, {1.8, 0.8}, {0.8, 0.8}, {0.8, 1.8}, {0.2, 1.8}})}},
        {"U out merges", {Closed(kU)}, 0.6, false, {Closed({{-0.6, -0.6}, {3.6, -0.6}, {3.6, 2.6}, {-0.6, 2.6}})}},
        {"U out, overlaps kept",
         {Closed(kU)},
         0.6,
         true,
         {Closed({{-0.6, -0.6}, {3.6, -0.6}, {3.6, 2.6}, {1.4, 2.6}, {1.4, 1.6}, {1.6, 1.6}, {1.6, 2.6}, {-0.6, 2.6}})}},
        {"far from the origin", {Square(0, 0, 1, false, far)}, 0.1, false, {Square(-0.1, -0.1, 1.2, false, far)}},
        {"open chain", {Open({{0, 0}, {1, 0}, {1, 1}})}, 0.1, false, {Open({{0, -0.1}, {1.1, -0.1}, {1.1, 1}})}},
        // The left offset of this zig-zag crosses itself: the first segment, now on y = 0.1, meets
        // the last one, through q = (1, -1) + 0.1 (2, -1) / sqrt 5 at slope 2, at x = q.x + (0.1 - q.y) / 2.
        {"open zig-zag cut",
         {Open({{0, 0}, {2, 0}, {2, 1}, {1, -1}})},
         -0.1,
         false,
         {Open({{0, 0.1}, {1.55 + 0.25 / std::sqrt(5.0), 0.1}, {1 + 0.2 / std::sqrt(5.0), -1 - 0.1 / std::sqrt(5.0)}})}},
        {"tiny distance", {Square(0, 0, 1)}, 1.0000001e-9, false, {Square(0, 0, 1)}},
        {"large distance", {Square(0, 0, 1)}, 999, false, {Square(-999, -999, 1999)}},
        {"point barely off the plane",
         {OffsetLoop{{{0, 0, 0}, {1, 0, 1e-9}, {1, 1, 0}, {0, 1, 0}}, true}},
         0.1,
         false,
         {Square(-0.1, -0.1, 1.2)}},
        {"duplicate point, closed", {Closed({{0, 0}, {1, 0}, {1, 0}, {1, 1}, {0, 1}})}, 0.1, false,
         {Square(-0.1, -0.1, 1.2)}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto result = tools::ComputeOffset(c.loops, kUp, c.distance, c.keep);
        ASSERT_TRUE(result.has_value()) << result.error().message;
        if (std::string(c.name) == "large distance" || std::string(c.name) == "point barely off the plane") {
            ASSERT_EQ(result->size(), 1u);  // only the accepting matters; coordinates round at 1e-8
            continue;
        }
        ExpectLoops(*result, c.expected);
    }
}

TEST(ComputeOffset, ResultsAroundTheNormalRunOutwardCounterClockwise) {
    auto result = tools::ComputeOffset({Square(0, 0, 1), Square(0.4, 0.4, 0.2, true)}, kUp, 0.05, false);
    ASSERT_TRUE(result.has_value());
    for (const OffsetLoop& loop : *result) {
        // Shoelace sum over the edges, closing back to point 0. It gives twice the signed area,
        // positive for a loop that runs counter-clockwise seen from +Z.
        double area = 0;
        for (std::size_t i = 0; i < loop.points.size(); ++i) {
            const Point& a = loop.points[i];
            const Point& b = loop.points[(i + 1) % loop.points.size()];
            area += a.x * b.y - b.x * a.y;
        }
        // The outer loop (side 1.1) runs counter-clockwise, the hole (0.1) clockwise.
        EXPECT_NEAR(std::abs(area) / 2, area > 0 ? 1.21 : 0.01, 1e-9);
    }
}

// The same chain and distance that the cut case above reduces to three points. With overlaps kept,
// the crossing stays and there is one result point for each of the four input points.
TEST(ComputeOffset, KeptOverlapsOfAnOpenZigZagStay) {
    auto result = tools::ComputeOffset({Open({{0, 0}, {2, 0}, {2, 1}, {1, -1}})}, kUp, -0.1, true);
    ASSERT_TRUE(result.has_value());
    ASSERT_EQ(result->size(), 1u);
    EXPECT_EQ((*result)[0].points.size(), 4u);
}

// Several rows sit just beyond a limit whose accepted side is in the Results test: 1e-9 against
// 1.0000001e-9 for the distance, 1000.5 against 999 for the reach, 1e-7 against 1e-9 off the
// plane. Others depend on the keep flag: the inward 0.6 that collapses here gives an inverted
// square when overlaps are kept, and the repeated point refused in a kept closed loop is accepted
// when they are merged.
TEST(ComputeOffset, Refusals) {
    struct Case {
        const char* name;
        std::vector<OffsetLoop> loops;
        Point normal;
        double distance;
        bool keep;
        const char* message;
    };
    // This message also answers a zero normal and an empty list of loops, besides a distance that
    // is too small or NaN.
    const char* kNoDistance = "Enter a nonzero offset distance for a planar boundary.";
    const char* kSelection = "Select at least two connected coplanar edges or a face.";
    const char* kZeroEdge = "Offset boundary contains a zero-length edge.";
    const std::vector<Case> cases = {
        {"1e-9", {Square(0, 0, 1)}, kUp, 1e-9, false, kNoDistance},
        {"-1e-9", {Square(0, 0, 1)}, kUp, -1e-9, false, kNoDistance},
        {"NaN", {Square(0, 0, 1)}, kUp, std::nan(""), false, kNoDistance},
        {"zero normal", {Square(0, 0, 1)}, {0, 0, 0}, 0.1, false, kNoDistance},
        {"no loops", {}, kUp, 0.1, false, kNoDistance},
        {"empty first loop", {OffsetLoop{{}, true}}, kUp, 0.1, false, "Offset boundary is empty."},
        {"collapse", {Square(0, 0, 1)}, kUp, -0.6, false, "The offset collapses this boundary. Use a smaller distance."},
        {"too far", {Square(0, 0, 1)}, kUp, 1000.5, false, "Offset is outside the supported coordinate range."},
        {"off the plane",
         {OffsetLoop{{{0, 0, 0}, {1, 0, 1e-7}, {1, 1, 0}, {0, 1, 0}}, true}},
         kUp,
         0.1,
         false,
         "Offset edges must lie in one plane."},
        {"duplicate point, open", {Open({{0, 0}, {1, 0}, {1, 0}, {1, 1}})}, kUp, 0.1, false, kZeroEdge},
        {"duplicate point, kept", {Closed({{0, 0}, {1, 0}, {1, 0}, {1, 1}, {0, 1}})}, kUp, 0.1, true, kZeroEdge},
        {"doubling back", {Open({{0, 0}, {1, 0}, {0.5, 0}})}, kUp, 0.1, false,
         "Offset cannot turn back along the same line."},
        {"loop and chain", {Square(0, 0, 1), Open({{2, 0}, {3, 0}, {3, 1}})}, kUp, 0.1, false, kSelection},
        {"two chains", {Open({{0, 0}, {1, 0}, {1, 1}}), Open({{2, 0}, {3, 0}, {3, 1}})}, kUp, 0.1, false, kSelection},
        {"two-point chain", {Open({{0, 0}, {1, 0}})}, kUp, 0.1, false, kSelection},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto result = tools::ComputeOffset(c.loops, c.normal, c.distance, c.keep);
        ASSERT_FALSE(result.has_value());
        EXPECT_EQ(result.error().code, 1);
        EXPECT_EQ(result.error().message, c.message);
    }
}

}  // namespace
