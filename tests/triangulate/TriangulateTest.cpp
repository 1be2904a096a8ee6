#include "triangulate/Triangulate.h"

#include <algorithm>
#include <cmath>
#include <ostream>
#include <cstdint>
#include <limits>
#include <numbers>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace {

using triangulate::Ring;
using triangulate::Triangulate;
using P = cgmath::Point2<double>;
using Rings = std::vector<Ring>;

// --- shapes -------------------------------------------------------------------------

Ring Rect(double x0, double y0, double x1, double y1) { return {{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}}; }

Ring Reversed(Ring r) {
    std::reverse(r.begin(), r.end());
    return r;
}

Ring RegularPolygon(int n, double cx, double cy, double radius, double phase = 0) {
    Ring r;
    for (int i = 0; i < n; ++i) {
        const double a = phase + 2 * std::numbers::pi * i / n;
        r.push_back({cx + radius * std::cos(a), cy + radius * std::sin(a)});
    }
    return r;
}

// Teeth of width 1 and height 5 with gaps of 1 above a bar of height 1.
Ring Comb(int teeth) {
    Ring r{{0, 0}, {2.0 * teeth - 1, 0}};
    for (int t = teeth - 1; t >= 0; --t) {
        r.push_back({2.0 * t + 1, 6});
        r.push_back({2.0 * t, 6});
        if (t > 0) {
            r.push_back({2.0 * t, 1});
            r.push_back({2.0 * t - 1, 1});
        }
    }
    return r;
}

// --- checks -------------------------------------------------------------------------

// Shoelace about the first point, so that shapes far from the origin keep their precision.
double RingArea(const Ring& r) {
    double twice = 0;
    for (std::size_t i = 0, j = r.size() - 1; i < r.size(); j = i++) {
        const P a = r[j] - r[0], b = r[i] - r[0];
        twice += a.x * b.y - b.x * a.y;
    }
    return 0.5 * twice;
}

double RegionArea(const Rings& rings) {
    double area = std::abs(RingArea(rings[0]));
    for (std::size_t i = 1; i < rings.size(); ++i) area -= std::abs(RingArea(rings[i]));
    return area;
}

std::vector<P> Flatten(const Rings& rings) {
    std::vector<P> points;
    for (const Ring& r : rings) points.insert(points.end(), r.begin(), r.end());
    return points;
}

double Cross(const P& a, const P& b, const P& c) { return (b.x - a.x) * (c.y - a.y) - (b.y - a.y) * (c.x - a.x); }

// Even-odd containment over all rings: the region of outline minus holes.
bool InRegion(const Rings& rings, const P& p) {
    bool inside = false;
    for (const Ring& r : rings) {
        for (std::size_t i = 0, j = r.size() - 1; i < r.size(); j = i++) {
            if ((r[i].y > p.y) != (r[j].y > p.y) &&
                p.x < (r[j].x - r[i].x) * (p.y - r[i].y) / (r[j].y - r[i].y) + r[i].x) {
                inside = !inside;
            }
        }
    }
    return inside;
}

double DistanceToBoundary(const Rings& rings, const P& p) {
    double best = std::numeric_limits<double>::infinity();
    for (const Ring& r : rings) {
        for (std::size_t i = 0; i < r.size(); ++i) {
            const P a = r[i], b = r[(i + 1) % r.size()];
            const P d = b - a;
            const double len2 = Dot(d, d);
            const double t = len2 > 0 ? std::clamp(Dot(p - a, d) / len2, 0.0, 1.0) : 0.0;
            const P q = a + d * t;
            best = std::min(best, Length(p - q));
        }
    }
    return best;
}

// Every index valid, every triangle counter-clockwise, total area equal to the region's,
// and sample points off the boundary covered exactly once inside the region, never outside.
// Rounded coordinates (rotated shapes) turn straight runs into slivers whose float area may
// come out as zero, and make the area sums agree only to a looser relative tolerance.
void ExpectExactCover(const Rings& rings, const std::vector<std::uint32_t>& tris, int samples = 400,
                      bool rounded = false) {
    const std::vector<P> pts = Flatten(rings);
    ASSERT_EQ(tris.size() % 3, 0u);
    ASSERT_FALSE(tris.empty());
    double area = 0;
    for (std::size_t t = 0; t < tris.size(); t += 3) {
        for (int k = 0; k < 3; ++k) ASSERT_LT(tris[t + k], pts.size());
        const double twice = Cross(pts[tris[t]], pts[tris[t + 1]], pts[tris[t + 2]]);
        if (rounded) {
            EXPECT_GE(twice, 0) << "triangle " << t / 3 << " is clockwise";
        } else {
            EXPECT_GT(twice, 0) << "triangle " << t / 3 << " is not counter-clockwise";
        }
        area += 0.5 * twice;
    }
    const double expected = RegionArea(rings);
    EXPECT_NEAR(area, expected, (rounded ? 1e-7 : 1e-12) * expected);

    double min_x = pts[0].x, max_x = min_x, min_y = pts[0].y, max_y = min_y;
    for (const P& p : pts) {
        min_x = std::min(min_x, p.x);
        max_x = std::max(max_x, p.x);
        min_y = std::min(min_y, p.y);
        max_y = std::max(max_y, p.y);
    }
    const double margin = 1e-6 * std::max(max_x - min_x, max_y - min_y);
    std::mt19937 rng(7);
    std::uniform_real_distribution<double> ux(min_x, max_x), uy(min_y, max_y);
    for (int s = 0; s < samples; ++s) {
        const P p{ux(rng), uy(rng)};
        if (DistanceToBoundary(rings, p) < margin) continue;
        int covering = 0;
        for (std::size_t t = 0; t < tris.size(); t += 3) {
            const P &a = pts[tris[t]], &b = pts[tris[t + 1]], &c = pts[tris[t + 2]];
            if (Cross(a, b, p) > 0 && Cross(b, c, p) > 0 && Cross(c, a, p) > 0) ++covering;
        }
        ASSERT_EQ(covering, InRegion(rings, p) ? 1 : 0) << "sample (" << p.x << ", " << p.y << ")";
    }
}

// --- the table ----------------------------------------------------------------------

struct Case {
    std::string name;
    Rings rings;
    bool valid;
    std::size_t triangles;  // expected count; 0 = only check the cover
};

std::vector<Case> Cases() {
    const Ring square = Rect(0, 0, 4, 4);
    Ring big_circle = RegularPolygon(1000, 0, 0, 10);
    return {
        {"Square", {square}, true, 2},
        {"ClockwiseSquare", {Reversed(square)}, true, 2},
        {"SquareWithHole", {square, Reversed(Rect(1, 1, 3, 3))}, true, 8},
        {"HoleWoundLikeOutline", {square, Rect(1, 1, 3, 3)}, true, 8},
        {"ConcaveL", {{{0, 0}, {3, 0}, {3, 1}, {1, 1}, {1, 3}, {0, 3}}}, true, 4},
        {"Comb", {Comb(12)}, true, 0},
        {"CollinearRing", {{{0, 0}, {1, 0}, {2, 0}, {3, 0}}}, false, 0},
        {"CollinearRingBackAndForth", {{{0, 0}, {2, 0}, {1, 0}}}, false, 0},
        {"SelfOverlappingBowTie", {{{0, 0}, {2, 2}, {2, 0}, {0, 2}}}, false, 0},
        {"Circle1000", {big_circle}, true, 998},
        {"HoleTouchingOutlineAtVertex", {square, {{0, 0}, {2, 1}, {1, 2}}}, true, 0},
        {"HoleTouchingOutlineInsideAnEdge", {square, {{2, 0}, {3, 1}, {2, 2}, {1, 1}}}, true, 0},
        {"HoleSharingAStretchOfTheOutline", {square, {{1, 0}, {2, 0}, {2, 1}, {1, 1}}}, true, 0},
        {"HolesTouchingAtACorner", {square, Rect(1, 1, 2, 2), Rect(2, 2, 3, 3)}, true, 0},
        {"HolesSharingAnEdge", {square, Rect(1, 1, 2, 3), Rect(2, 1, 3, 3)}, true, 0},
        {"OutlinePinchedAtOnePoint", {{{0, 0}, {2, 0}, {2, 2}, {4, 2}, {4, 4}, {2, 4}, {2, 2}, {0, 2}}}, true, 4},
        {"DuplicatePoints", {{{0, 0}, {0, 0}, {4, 0}, {4, 0}, {4, 0}, {4, 4}, {0, 4}, {0, 0}}}, true, 2},
        {"DuplicatePointsInHole", {square, {{1, 1}, {1, 3}, {1, 3}, {3, 3}, {3, 1}, {1, 1}}}, true, 8},
        {"SpikeIntoTheRegion", {{{0, 0}, {4, 0}, {4, 2}, {2, 2}, {4, 2}, {4, 4}, {0, 4}}}, true, 0},
        {"FigureEightTouchingAtAVertex", {{{0, 0}, {1, 1}, {2, 0}, {2, 2}, {1, 1}, {0, 2}}}, true, 2},
        {"FigureEightCrossingAtAVertex", {{{0, 0}, {1, 1}, {3, 3}, {3, -1}, {1, 1}, {0, 2}}}, false, 0},
        {"OutlineWrappedTwice", {{{0, 0}, {4, 0}, {4, 4}, {0, 4}, {0, 0}, {4, 0}, {4, 4}, {0, 4}}}, false, 0},
        {"LoopNestedAtAPinch", {{{0, 0}, {4, 0}, {4, 4}, {0, 4}, {0, 0}, {2, 1}, {1, 2}}}, false, 0},
        {"HoleOutsideOutline", {square, Reversed(Rect(5, 5, 6, 6))}, false, 0},
        {"HoleCrossingOutline", {square, Reversed(Rect(3, 1, 5, 2))}, false, 0},
        {"OverlappingHoles", {square, Rect(1, 1, 2.5, 2.5), Rect(2, 2, 3, 3)}, false, 0},
        {"HoleInsideHole", {square, Rect(0.5, 0.5, 3.5, 3.5), Rect(1, 1, 2, 2)}, false, 0},
        {"IdenticalHoles", {square, Rect(1, 1, 2, 2), Rect(1, 1, 2, 2)}, false, 0},
        {"HoleFillingTheOutline", {square, square}, false, 0},
        {"TwoPointRing", {{{0, 0}, {1, 1}}}, false, 0},
        {"DegenerateHole", {square, {{1, 1}, {2, 2}, {3, 3}}}, false, 0},
        {"NonFiniteCoordinate", {{{0, 0}, {1, 0}, {std::numeric_limits<double>::quiet_NaN(), 1}}}, false, 0},
        {"InfiniteCoordinate", {{{0, 0}, {std::numeric_limits<double>::infinity(), 0}, {0, 1}}}, false, 0},
        {"NoRings", {}, false, 0},
    };
}

void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

class TriangulateTable : public testing::TestWithParam<Case> {};

TEST_P(TriangulateTable, GivesAnExactCoverOrNothing) {
    const Case& c = GetParam();
    const std::vector<std::uint32_t> tris = Triangulate(c.rings);
    if (!c.valid) {
        EXPECT_TRUE(tris.empty()) << tris.size() / 3 << " triangles";
        return;
    }
    ExpectExactCover(c.rings, tris);
    if (c.triangles != 0) {
        EXPECT_EQ(tris.size() / 3, c.triangles);
    }
}

INSTANTIATE_TEST_SUITE_P(Shapes, TriangulateTable, testing::ValuesIn(Cases()),
                         [](const testing::TestParamInfo<Case>& param) { return param.param.name; });

TEST(Triangulate, IndicesNumberThePointsAcrossRingsInOrder) {
    // The hole's points come after the outline's four, so a triangle using the hole uses 4..7.
    const Rings rings{Rect(0, 0, 4, 4), Reversed(Rect(1, 1, 3, 3))};
    const std::vector<std::uint32_t> tris = Triangulate(rings);
    ASSERT_FALSE(tris.empty());
    std::vector<int> used(8, 0);
    for (std::uint32_t i : tris) used[i]++;
    for (int i = 0; i < 8; ++i) EXPECT_GT(used[i], 0) << "point " << i;
}

TEST(Triangulate, NearlyCollinearPointsAreDecidedExactly) {
    // A thin triangle whose apex lies a few ulps off the base line: still a triangle.
    const double eps = std::ldexp(1.0, -50);
    const Rings thin{{{0, 0}, {1, 1}, {0.5, 0.5 + eps}}};
    const auto tris = Triangulate(thin);
    ASSERT_EQ(tris.size(), 3u);
    // Exactly on the line (representable): no area, nothing.
    const Rings flat{{{0, 0}, {1, 1}, {0.5, 0.5}}};
    EXPECT_TRUE(Triangulate(flat).empty());
}

TEST(Triangulate, AHoleWhoseEdgeMidpointsRoundOffItsEdgesIsKept) {
    // A triangular hole of a face projected into its plane's frame: the computed midpoint of
    // each of its edges lies a rounding error off the edge. Measuring the room beside an edge
    // from that midpoint to the edge itself put every probe point back onto the edge, and the
    // hole was taken for one outside the outline: the face had no triangles at all.
    const double s = 0.99999999999999989;  // a unit normal's rounded component scales one axis
    const Rings rings{Rect(2 * s, -2, 7 * s, 2),
                      {{4.6986693307950613 * s, 0.51993342215875837},
                       {3.9474687078131461 * s, 0.66650784577518352},
                       {3.7937432079304934 * s, 0.89476609519496386}}};
    ExpectExactCover(rings, Triangulate(rings));
}

// --- properties on generated polygons --------------------------------------------------

// A star-shaped outline with holes on a grid inside its inner radius; holes at even
// positions are rotated squares, at odd ones small regular polygons.
Rings RandomHoledStar(std::mt19937& rng, int outline_points, int grid) {
    std::uniform_real_distribution<double> radius(8.0, 10.0), phase(0, 1);
    Ring outline;
    for (int i = 0; i < outline_points; ++i) {
        const double a = 2 * std::numbers::pi * i / outline_points;
        const double r = radius(rng);
        outline.push_back({r * std::cos(a), r * std::sin(a)});
    }
    Rings rings{outline};
    const double cell = 10.0 / grid;
    for (int i = 0; i < grid; ++i) {
        for (int j = 0; j < grid; ++j) {
            const double cx = -5 + cell * (i + 0.5), cy = -5 + cell * (j + 0.5);
            const int sides = (i + j) % 2 == 0 ? 4 : 3 + static_cast<int>(phase(rng) * 6);
            rings.push_back(RegularPolygon(sides, cx, cy, 0.4 * cell, phase(rng) * 6.28));
        }
    }
    return rings;
}

TEST(TriangulateProperty, RandomHoledStarsAreCoveredExactly) {
    std::mt19937 rng(42);
    for (int round = 0; round < 30; ++round) {
        const Rings rings = RandomHoledStar(rng, 20 + round * 7, round % 6);
        SCOPED_TRACE("round " + std::to_string(round));
        ExpectExactCover(rings, Triangulate(rings), 200);
    }
}

// Random integer rectangles as holes, kept when they overlap no earlier one in area: they
// touch each other and the outline at corners, inside edges and along shared stretches.
TEST(TriangulateProperty, TouchingRectangularHolesAreCoveredExactly) {
    std::mt19937 rng(11);
    std::uniform_int_distribution<int> coord(0, 11), size(1, 4);
    for (int round = 0; round < 200; ++round) {
        Rings rings{Rect(0, 0, 12, 12)};
        struct Box {
            int x0, y0, x1, y1;
        };
        std::vector<Box> boxes;
        for (int attempt = 0; attempt < 40; ++attempt) {
            const int x0 = coord(rng), y0 = coord(rng);
            const Box b{x0, y0, std::min(12, x0 + size(rng)), std::min(12, y0 + size(rng))};
            const bool overlaps = std::any_of(boxes.begin(), boxes.end(), [&](const Box& o) {
                return b.x0 < o.x1 && o.x0 < b.x1 && b.y0 < o.y1 && o.y0 < b.y1;
            });
            if (overlaps) continue;
            boxes.push_back(b);
            rings.push_back(Rect(b.x0, b.y0, b.x1, b.y1));
        }
        SCOPED_TRACE("round " + std::to_string(round) + " with " + std::to_string(boxes.size()) + " holes");
        if (RegionArea(rings) <= 0) continue;
        ExpectExactCover(rings, Triangulate(rings), 100);
        if (testing::Test::HasFailure()) return;
    }
}

TEST(TriangulateProperty, CheckerboardOfHolesTouchingAtCorners) {
    // Square holes on the black cells of a board: every hole touches up to four others.
    for (int n : {2, 3, 6}) {
        Rings rings{Rect(-1, -1, n + 1, n + 1)};
        for (int i = 0; i < n; ++i) {
            for (int j = 0; j < n; ++j) {
                if ((i + j) % 2 == 0) rings.push_back(Reversed(Rect(i, j, i + 1, j + 1)));
            }
        }
        SCOPED_TRACE("board " + std::to_string(n));
        ExpectExactCover(rings, Triangulate(rings));
    }
}

TEST(TriangulateProperty, RotatedAndScaledShapesStayExact) {
    // The same shapes far from the origin and at small and large scales.
    std::mt19937 rng(3);
    std::uniform_real_distribution<double> angle(0, 6.28);
    for (const double scale : {1e-4, 1.0, 1e5}) {
        for (const Case& c : Cases()) {
            if (!c.valid) continue;
            const double a = angle(rng), ca = std::cos(a), sa = std::sin(a);
            Rings moved;
            for (const Ring& r : c.rings) {
                Ring m;
                for (const P& p : r) m.push_back({1e3 + scale * (ca * p.x - sa * p.y), -2e3 + scale * (sa * p.x + ca * p.y)});
                moved.push_back(m);
            }
            SCOPED_TRACE(c.name + " at scale " + std::to_string(scale));
            const auto tris = Triangulate(moved);
            // Rotation rounds the coordinates, which may break exact touches: then nothing is fine,
            // a wrong cover is not.
            if (!tris.empty()) ExpectExactCover(moved, tris, 100, true);
        }
    }
}

}  // namespace
