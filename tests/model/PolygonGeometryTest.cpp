/*
 * Checks the polygon geometry that extrusion relies on, from single points up to whole polygons.
 * Most tests walk a table of named cases set close to the 1e-9 coincidence tolerance. Later tests
 * build on what earlier ones check: a plane comes from a polygon's rings, containment is asked in
 * that plane's 2-D frame, and validation combines winding, planarity and crossing checks. The last
 * test uses no table but compares the boundary check with a separate pairwise one on seeded random
 * polygons. The expected values depend on ring order, since the first ring is the outer one and
 * holes wind the opposite way.
 */
#include <algorithm>
#include <cmath>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "cgmath/OrthonormalBasis.h"
#include "model/src/geometry/PolygonGeometry.h"
#include "PairwiseSimplicity.h"
#include "support/NearPoints.h"

namespace {

using model::detail::IsFinitePoint;
using model::detail::PlaneFromPolygon;
using model::detail::PointOnSegment;
using model::detail::PointsCoincide;
using model::detail::Polygon;
using model::detail::PolygonContains;
using model::detail::PolygonRing;
using model::detail::extrusion::BoundariesAreSimple;
using model::detail::extrusion::CutSegment;
using model::detail::extrusion::RecordContacts;
using model::detail::extrusion::ValidatePolygon;
using P3 = cgmath::Point3<double>;
using near_points::ExpectPointNear;

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

// Starts at (x0, y0) and runs counter-clockwise seen from +z when x0 < x1 and y0 < y1, so it
// serves as an outer ring; a hole needs Reversed around it.
PolygonRing Square(double x0, double y0, double x1, double y1, double z = 0) {
    return {{x0, y0, z}, {x1, y0, z}, {x1, y1, z}, {x0, y1, z}};
}

// Takes the ring by value, so the caller's ring keeps its order. The old last corner becomes the
// first, which also moves the origin of a plane built from the ring.
PolygonRing Reversed(PolygonRing r) {
    std::reverse(r.begin(), r.end());
    return r;
}


TEST(PolygonGeometry, CoincidenceAndFiniteness) {
    EXPECT_TRUE(PointsCoincide({0, 0, 0}, {1e-9, 0, 0}));
    EXPECT_FALSE(PointsCoincide({0, 0, 0}, {1.1e-9, 0, 0}));
    // Two offsets of 6e-10 give a distance of about 8.5e-10, within the tolerance, although their
    // sum of 1.2e-9 is not: the measure is the straight-line distance.
    EXPECT_TRUE(PointsCoincide({1, 1, 1}, {1, 1 + 6e-10, 1 + 6e-10}));
    EXPECT_TRUE(IsFinitePoint({1e300, -1e300, 0}));
    for (const P3& p : {P3{0, 0, kNaN}, P3{0, 0, kInf}, P3{0, 0, -kInf}, P3{kNaN, 0, 0}}) EXPECT_FALSE(IsFinitePoint(p));
}

TEST(PolygonGeometry, PointOnSegmentTable) {
    // The expected t is compared only in rows where on is true; elsewhere it is a filler.
    struct Case {
        const char* name;
        P3 p, a, b;
        bool on;
        double t;
    };
    const Case cases[] = {
        {"segment of exactly 1e-9 even at its start", {0, 0, 0}, {0, 0, 0}, {1e-9, 0, 0}, false, 0},
        {"zero segment", {0, 0, 0}, {0, 0, 0}, {0, 0, 0}, false, 0},
        {"half a tolerance beyond the end", {1 + 0.5e-9, 0, 0}, {0, 0, 0}, {1, 0, 0}, true, 1},
        {"two tolerances beyond the end", {1 + 2e-9, 0, 0}, {0, 0, 0}, {1, 0, 0}, false, 0},
        {"just before the start", {-0.5e-9, 0, 0}, {0, 0, 0}, {1, 0, 0}, true, 0},
        {"middle, slightly off", {0.25, 0.9e-9, 0}, {0, 0, 0}, {1, 0, 0}, true, 0.25},
        {"middle, too far off", {0.25, 1.1e-9, 0}, {0, 0, 0}, {1, 0, 0}, false, 0},
    };
    for (const Case& c : cases) {
        // A value outside 0..1, so a hit that forgets to write the parameter fails the comparison
        // below.
        double t = -7;
        EXPECT_EQ(PointOnSegment(c.p, c.a, c.b, &t), c.on) << c.name;
        if (c.on) {
            // The 1e-12 margin also proves clamping: half a tolerance past the end, an unclamped
            // parameter would be 1 + 5e-10 and fail against 1.
            EXPECT_NEAR(t, c.t, 1e-12) << c.name;
        }
        // The parameter is optional, and leaving it out must not change the verdict.
        EXPECT_EQ(PointOnSegment(c.p, c.a, c.b), c.on) << c.name << " without a parameter";
    }
}

TEST(PolygonGeometry, PlaneFromPolygonAxesTable) {
    struct Case {
        PolygonRing ring;
        P3 normal, x_axis, y_axis;
    };
    // In each row y_axis equals normal x x_axis. For the reversed square, (0, 0, -1) x (1, 0, 0)
    // gives (0, -1, 0), so flipping the winding flips y and keeps x.
    const Case cases[] = {
        {Square(0, 0, 1, 1), {0, 0, 1}, {1, 0, 0}, {0, 1, 0}},
        {Reversed(Square(0, 0, 1, 1)), {0, 0, -1}, {1, 0, 0}, {0, -1, 0}},
        {{{0, 0, 0}, {0, 1, 0}, {0, 1, 1}, {0, 0, 1}}, {1, 0, 0}, {0, 0, -1}, {0, 1, 0}},
        {{{0, 0, 0}, {0, 0, 1}, {1, 0, 1}, {1, 0, 0}}, {0, 1, 0}, {1, 0, 0}, {0, 0, -1}},
    };
    for (const Case& c : cases) {
        const auto plane = PlaneFromPolygon({c.ring});
        ExpectPointNear(plane.origin, c.ring[0], 1e-15);
        ExpectPointNear(plane.normal, c.normal, 1e-15);
        ExpectPointNear(plane.x_axis, c.x_axis, 1e-15);
        ExpectPointNear(plane.y_axis, c.y_axis, 1e-15);
    }
}

TEST(PolygonGeometry, PlaneFromPolygonIsRightHandedForAnyNormal) {
    std::mt19937 rng(9);
    std::normal_distribution<double> g;
    for (int i = 0; i < 200; ++i) {
        P3 n{g(rng), g(rng), g(rng)};
        n = n / Length(n);
        // Crosses n with an axis it is not nearly parallel to, so u cannot shrink towards zero:
        // its length is at least about 0.43 in the first case and 0.9 in the second.
        const P3 u = std::abs(n.x) < 0.9 ? Cross(n, P3{1, 0, 0}) : Cross(n, P3{0, 1, 0});
        const P3 v = Cross(n, u);
        // Since v = n x u, the corners 0, u, v wind counter-clockwise about n, which makes n the
        // expected normal.
        const auto plane = PlaneFromPolygon({{P3{}, u, v}});
        ExpectPointNear(plane.normal, n, 1e-12);
        EXPECT_NEAR(Length(plane.x_axis), 1.0, 1e-12);
        EXPECT_NEAR(Dot(plane.x_axis, plane.normal), 0.0, 1e-12);
        ExpectPointNear(Cross(plane.x_axis, plane.y_axis), plane.normal, 1e-12);
    }
}

TEST(PolygonGeometry, PolygonContainsRespectsHolesAndTheCrossingRule) {
    const Polygon holed{Square(0, 0, 4, 4), Reversed(Square(1, 1, 3, 3))};
    const auto plane = PlaneFromPolygon(holed);  // +Z: the 2-D frame is x, y
    EXPECT_FALSE(PolygonContains(holed, plane, {2, 2}));
    EXPECT_TRUE(PolygonContains(holed, plane, {0.5, 2}));
    EXPECT_FALSE(PolygonContains(holed, plane, {5, 2}));
    // A polygon without rings contains nothing, not even the plane's own origin.
    EXPECT_FALSE(PolygonContains({}, plane, {0, 0}));
    // The plane of the holed polygon can be reused because both outer rings start at the origin,
    // lie in z = 0 and wind the same way.
    const Polygon unit{Square(0, 0, 1, 1)};
    EXPECT_TRUE(PolygonContains(unit, plane, {0, 0.5}));   // side with the smaller first coordinate
    EXPECT_FALSE(PolygonContains(unit, plane, {1, 0.5}));  // side with the larger first coordinate
}

TEST(PolygonGeometry, ReverseAndTranslate) {
    Polygon p{{{0, 0, 0}, {1, 0, 0}, {1, 1, 0}}};
    model::detail::ReversePolygon(p);
    EXPECT_EQ(p[0][0], (P3{1, 1, 0}));
    EXPECT_EQ(p[0][2], (P3{0, 0, 0}));
    // Translation returns a new polygon, whereas the reversal above worked in place; the last
    // check confirms that p did not move.
    const Polygon moved = model::detail::TranslatePolygon(p, {0, 0, 2});
    EXPECT_EQ(moved[0][1], (P3{1, 0, 2}));
    EXPECT_EQ(p[0][1], (P3{1, 0, 0}));
}

TEST(RecordContacts, CutsWhereSegmentsTouchOrCross) {
    // The expected lists are in recorded order. Rows without contact still hold 0 and 1, the
    // segment's own ends, and contacts follow them unsorted and possibly repeated.
    struct Case {
        const char* name;
        CutSegment a, b;
        std::vector<double> a_cuts, b_cuts;
    };
    // In the collinear row, b starts at x = 1, which is 0.5 along a, and a ends at x = 2, which is
    // 0.5 along b. The skew row misses by 1e-6, far more than the tolerance, so nothing is added.
    const Case cases[] = {
        {"interior crossing", {{0, 0, 0}, {2, 0, 0}}, {{1, -1, 0}, {1, 1, 0}}, {0, 1, 0.5}, {0, 1, 0.5}},
        {"collinear overlap", {{0, 0, 0}, {2, 0, 0}}, {{1, 0, 0}, {3, 0, 0}}, {0, 1, 0.5}, {0, 1, 0.5}},
        {"parallel and apart", {{0, 0, 0}, {2, 0, 0}}, {{0, 1, 0}, {2, 1, 0}}, {0, 1}, {0, 1}},
        {"skew in space", {{0, 0, 0}, {2, 0, 0}}, {{1, -1, 1e-6}, {1, 1, 1e-6}}, {0, 1}, {0, 1}},
        {"touching at an end counts twice", {{0, 0, 0}, {2, 0, 0}}, {{1, 0, 0}, {1, 1, 0}}, {0, 1, 0.5, 0.5}, {0, 1, 0}},
        {"crossing just beyond an end", {{0, 0, 0}, {2, 0, 0}}, {{1, 1e-6, 0}, {1, 1, 0}}, {0, 1}, {0, 1}},
    };
    // Copied on purpose: RecordContacts writes into the cuts of both segments, and the table is
    // const.
    for (Case c : cases) {
        RecordContacts(c.a, c.b);
        // The sizes must match before the loops below index both lists.
        ASSERT_EQ(c.a.cuts.size(), c.a_cuts.size()) << c.name;
        ASSERT_EQ(c.b.cuts.size(), c.b_cuts.size()) << c.name;
        for (std::size_t i = 0; i < c.a_cuts.size(); ++i) EXPECT_NEAR(c.a.cuts[i], c.a_cuts[i], 1e-12) << c.name;
        for (std::size_t i = 0; i < c.b_cuts.size(); ++i) EXPECT_NEAR(c.b.cuts[i], c.b_cuts[i], 1e-12) << c.name;
    }
}

TEST(ValidatePolygon, MessageTable) {
    const std::string degenerate = "extrusion produces a degenerate polygon";
    const std::string winding = "extrusion produces invalid loop winding";
    const std::string planar = "extrusion produces nonfinite or nonplanar geometry";
    const std::string crossing = "extrusion produces intersecting polygon boundaries";
    const PolygonRing outer = Square(0, 0, 4, 4);
    PolygonRing lifted_hole = Reversed(Square(1, 1, 3, 3));
    // Twice the tolerance, so this corner alone takes the hole off the outer ring's plane.
    lifted_hole[2].z = 2e-9;
    struct Case {
        const char* name;
        Polygon polygon;
        std::string message;  // empty: valid
    };
    // The rows also fix which fault wins. The symmetric figure eight has signed area 0 and is
    // degenerate, while the asymmetric one has area -4, passes that test and is reported as
    // crossing. The infinite hole point is reported as winding, not as nonfinite geometry.
    const Case cases[] = {
        {"square with an opposite hole", {outer, Reversed(Square(1, 1, 3, 3))}, ""},
        {"three collinear points going one way", {{{0, 0, 0}, {2, 0, 0}, {4, 0, 0}, {4, 4, 0}, {0, 4, 0}}}, ""},
        {"no rings", {}, degenerate},
        {"two-point outer ring", {{{0, 0, 0}, {1, 0, 0}}}, degenerate},
        {"symmetric figure eight", {{{0, 0, 0}, {2, 2, 0}, {2, 0, 0}, {0, 2, 0}}}, degenerate},
        {"NaN in the outer ring", {{{0, 0, 0}, {4, 0, 0}, {4, kNaN, 0}, {0, 4, 0}}}, degenerate},
        {"hole wound like the outer ring", {outer, Square(1, 1, 3, 3)}, winding},
        {"two-point hole", {outer, {{1, 1, 0}, {2, 2, 0}}}, winding},
        {"hole point 2e-9 off the plane", {outer, lifted_hole}, planar},
        {"infinite hole point", {outer, {{1, 1, 0}, {1, 2, 0}, {kInf, 2, 0}}}, winding},
        {"repeated consecutive point", {{{0, 0, 0}, {4, 0, 0}, {4, 0, 0}, {4, 4, 0}, {0, 4, 0}}}, crossing},
        {"ring through one vertex twice",
         {{{0, 0, 0}, {2, 0, 0}, {2, 2, 0}, {4, 2, 0}, {4, 4, 0}, {2, 4, 0}, {2, 2, 0}, {0, 2, 0}}},
         crossing},
        {"hole touching the outer ring at a point", {outer, {{0, 2, 0}, {1, 3, 0}, {1, 1, 0}}}, crossing},
        {"hole outside", {outer, Reversed(Square(5, 5, 6, 6))}, crossing},
        {"overlapping holes", {outer, Reversed(Square(1, 1, 2.5, 2.5)), Reversed(Square(2, 2, 3, 3))}, crossing},
        {"nested holes", {outer, Reversed(Square(0.5, 0.5, 3.5, 3.5)), Reversed(Square(1, 1, 2, 2))}, crossing},
        {"spike", {{{0, 0, 0}, {4, 0, 0}, {4, 4, 0}, {0, 4, 0}, {0, 2, 0}, {0, 3, 0}}}, crossing},
        {"asymmetric self-crossing ring", {{{0, 0, 0}, {4, 4, 0}, {4, 0, 0}, {0, 2, 0}}}, crossing},
    };
    for (const Case& c : cases) {
        const auto result = ValidatePolygon(c.polygon);
        if (c.message.empty()) {
            // The streamed text is evaluated only on failure, so error() is not read from a
            // successful result.
            EXPECT_TRUE(result.has_value()) << c.name << ": " << result.error().message;
            continue;
        }
        // Must be an ASSERT, because the lines below read error(), which exists only on failure.
        ASSERT_FALSE(result.has_value()) << c.name;
        EXPECT_EQ(result.error().message, c.message) << c.name;
        EXPECT_EQ(result.error().code, 1) << c.name;
        EXPECT_TRUE(result.error().ids.empty() && result.error().related_ids.empty()) << c.name;
    }
}

TEST(ValidatePolygon, AnEarlierRingsFaultIsReportedFirst) {
    // Ring 1 lies off the plane and ring 2 is wound like the outer ring: ring 1 wins.
    PolygonRing off = Reversed(Square(1, 1, 2, 2));
    // The ring keeps its correct hole winding, so leaving the plane is its only fault. Checking
    // the winding of all rings before any planarity would report ring 2 instead.
    for (P3& p : off) p.z = 1e-6;
    const Polygon polygon{Square(0, 0, 4, 4), off, Square(2.5, 2.5, 3, 3)};
    const auto result = ValidatePolygon(polygon);
    ASSERT_FALSE(result.has_value());
    EXPECT_EQ(result.error().message, "extrusion produces nonfinite or nonplanar geometry");
}


TEST(BoundariesAreSimple, AgreesWithThePairwiseCheckOnRandomPolygons) {
    // Rings on a coarse lattice touch, cross, overlap and repeat points often; tilted
    // planes, far origins and nudges of about the tolerance put pairs on the limits.
    std::mt19937 random(20261218);
    std::uniform_int_distribution<int> lattice(0, 6);
    std::uniform_int_distribution<int> ring_size(3, 9);
    std::uniform_int_distribution<int> hole_count(0, 4);
    std::uniform_int_distribution<int> nudge_kind(0, 3);
    std::uniform_real_distribution<double> unit(-1, 1);
    int simple = 0;
    const int trials = 6000;
    for (int trial = 0; trial < trials; ++trial) {
        // Scale, origin, outer ring and hole style follow the trial number with periods 3, 4, 5
        // and 2, so the mix repeats every 60 trials. Far origins fall on even trials and therefore
        // meet only lattice holes.
        const double scale = trial % 3 == 0 ? 1e-3 : 1.0;
        const P3 origin = trial % 4 == 0 ? P3{1e5, -2e5, 3e4} : P3{0, 0, 0};
        // Adding 2 to z keeps it at 1 or more, so the vector is never zero when normalized.
        const P3 tilt = Normalized(P3{unit(random), unit(random), unit(random)} + P3{0, 0, 2});
        const auto [x_axis, y_axis] = cgmath::OrthonormalBasis(tilt);
        auto place = [&](double u, double v) { return origin + x_axis * (u * scale) + y_axis * (v * scale); };
        auto ring = [&](int size, int lo, int hi) {
            PolygonRing r;
            std::uniform_int_distribution<int> coordinate(lo, hi);
            for (int i = 0; i < size; ++i) {
                double u = coordinate(random);
                double v = coordinate(random);
                const int kind = nudge_kind(random);
                // Dividing by scale cancels the factor in place, so the nudge is 5e-10 in space at
                // either scale, inside the tolerance; the other kind, 2e-9, lies outside it.
                // Coordinates near 2e5 are spaced about 3e-11 apart, so both survive rounding.
                if (kind == 1) u += 5e-10 / scale;
                if (kind == 2) v -= 2e-9 / scale;
                r.push_back(place(u, v));
            }
            return r;
        };
        Polygon polygon{trial % 5 == 0 ? PolygonRing{place(0, 0), place(6, 0), place(6, 6), place(0, 6)}
                                       : ring(ring_size(random), 0, 6)};
        const int holes = hole_count(random);
        for (int h = 0; h < holes; ++h) {
            if (trial % 2 == 0) {
                // Three to five points on coordinates 1 to 5, which stay clear of the border of
                // the 0..6 square.
                polygon.push_back(ring(3 + lattice(random) % 3, 1, 5));
                continue;
            }
            // Square holes, clockwise: they nest in or beside each other without crossing.
            const double a = 0.5 + lattice(random) * 0.75;
            // Corners range from 0.5 to 5 and sides from 0.25 to 3.25, so a square can reach 8.25
            // and stick out of the outer ring.
            const double b = 0.5 + lattice(random) * 0.75;
            const double side = 0.25 + lattice(random) * 0.5;
            polygon.push_back({place(a, b), place(a, b + side), place(a + side, b + side), place(a + side, b)});
        }
        // Both checks get the same plane, so a disagreement comes from the checks themselves.
        const model::detail::Plane plane = PlaneFromPolygon(polygon);
        const bool expected = pairwise_simplicity::PairwiseBoundariesAreSimple(polygon, plane);
        // Stops at the first mismatch. The generator runs on from trial to trial, so reproducing
        // one means running the loop from the start.
        ASSERT_EQ(BoundariesAreSimple(polygon, plane), expected) << "trial " << trial;
        // With 6000 trials the count must end between 301 and 5699.
        simple += expected ? 1 : 0;
    }
    // Both verdicts occur often enough for the comparison to mean something.
    EXPECT_GT(simple, trials / 20);
    EXPECT_LT(simple, trials - trials / 20);
}

}  // namespace
