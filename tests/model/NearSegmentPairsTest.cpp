// The boundary tests of push/pull compare only segments whose boxes come near each other
// (SegmentIndex) instead of every pair. Random lattice figures, where segments touch, cross,
// overlap and pass within a hair of each other, check that no pair or point that the exact
// tests would accept is left out, and that boundary simplicity answers as the comparison of
// every pair does.
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <random>
#include <set>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "cgmath/Tolerance.h"
#include "model/src/geometry/PolygonGeometry.h"

#include "PairwiseSimplicity.h"

namespace {

using model::detail::PlaneFromPolygon;
using model::detail::Polygon;
using model::detail::PolygonRing;
using model::detail::extrusion::BoundariesAreSimple;
using model::detail::extrusion::CutSegment;
using model::detail::extrusion::RecordContacts;
using model::detail::extrusion::SegmentIndex;
using P3 = cgmath::Point3<double>;

// A lattice point of the plane z = 0 (steps of 0.5 m), sometimes nudged by a hair (within or
// just beyond the 1e-9 m tolerance) so that near misses and near touches occur.
P3 LatticePoint(std::mt19937& rng, int extent) {
    std::uniform_int_distribution<int> step(0, extent);
    std::uniform_int_distribution<int> nudge(0, 5);
    const double hairs[] = {0, 0, 0, 0.5e-9, 2e-9, 3e-7};
    return {0.5 * step(rng) + hairs[nudge(rng)], 0.5 * step(rng) + hairs[nudge(rng)], 0};
}

TEST(SegmentIndex, NamesEveryPairThatTouchesAndEverySegmentNearAPoint) {
    std::mt19937 rng(7);
    for (int round = 0; round < 200; ++round) {
        SCOPED_TRACE(round);
        std::vector<CutSegment> segments;
        const int count = 4 + round % 60;
        for (int k = 0; k < count; ++k) segments.push_back({LatticePoint(rng, 6), LatticePoint(rng, 6)});
        const SegmentIndex index(segments);
        const auto near = index.NearPairs();
        const std::set<std::pair<std::size_t, std::size_t>> named(near.begin(), near.end());
        ASSERT_EQ(named.size(), near.size()) << "a pair named twice";
        for (std::size_t i = 0; i < segments.size(); ++i) {
            for (std::size_t j = i + 1; j < segments.size(); ++j) {
                CutSegment a = segments[i];
                CutSegment b = segments[j];
                RecordContacts(a, b);
                if (a.cuts.size() > 2 || b.cuts.size() > 2) {
                    EXPECT_TRUE(named.contains({i, j})) << i << " " << j;
                }
            }
        }
        // A segment 4e-7 m or nearer can limit a sample offset: it must be named.
        for (int probe = 0; probe < 20; ++probe) {
            const P3 p = LatticePoint(rng, 6) + P3{1e-7 * (probe % 5), 0, 0};
            const std::vector<std::size_t> listed = index.Near(p);
            for (std::size_t i = 0; i < segments.size(); ++i) {
                const P3 d = segments[i].end - segments[i].start;
                const double len2 = Dot(d, d);
                const double t = len2 > 0 ? std::clamp(Dot(p - segments[i].start, d) / len2, 0.0, 1.0) : 0.0;
                if (Distance(p, segments[i].start + d * t) < 4e-7) {
                    EXPECT_TRUE(std::binary_search(listed.begin(), listed.end(), i)) << i;
                }
            }
        }
    }
}

// An outer ring round a circle of lattice-rounded points (long rings go through the index,
// short ones are compared all with all), sometimes with a spike or a repeat, and on even
// rounds a hole.
Polygon RandomRings(std::mt19937& rng, int round) {
    Polygon polygon;
    const int n = 5 + round % 40;
    PolygonRing outer;
    for (int k = 0; k < n; ++k) {
        const double a = 2 * 3.141592653589793 * k / n;
        outer.push_back({std::round(8 * std::cos(a) * 4) / 4, std::round(8 * std::sin(a) * 4) / 4, 0});
    }
    if (round % 3 == 0) outer[std::size_t(round) % outer.size()] = LatticePoint(rng, 4);
    polygon.push_back(outer);
    if (round % 2 == 0) {
        PolygonRing hole;
        const P3 c = LatticePoint(rng, 4);
        for (int k = 0; k < 3 + round % 20; ++k) {
            const double a = -2 * 3.141592653589793 * k / (3 + round % 20);
            hole.push_back(c + P3{std::round(3 * std::cos(a) * 4) / 4, std::round(3 * std::sin(a) * 4) / 4, 0});
        }
        polygon.push_back(hole);
    }
    return polygon;
}

TEST(BoundariesAreSimple, AnswersAsComparingEveryPairOnRandomRings) {
    std::mt19937 rng(11);
    int simple = 0;
    int not_simple = 0;
    for (int round = 0; round < 600; ++round) {
        SCOPED_TRACE(round);
        const Polygon polygon = RandomRings(rng, round);
        const auto plane = PlaneFromPolygon(polygon);
        const bool expected = pairwise_simplicity::PairwiseBoundariesAreSimple(polygon, plane);
        EXPECT_EQ(BoundariesAreSimple(polygon, plane), expected);
        (expected ? simple : not_simple) += 1;
    }
    // Both verdicts occur often enough for the comparison to mean something.
    EXPECT_GT(simple, 50);
    EXPECT_GT(not_simple, 50);
}

// A pull checks each cap from the pairs of edges found on its first cap. Random rings,
// moved by a vector and with points strayed by up to half the 1e-9 m tolerance (enough to
// make or break hair-width touches), must answer as the full check of the moved rings; a
// point strayed further, or coordinates grown by kilometres, no longer fit.
TEST(MovedBoundaryCheck, AnswersAsTheFullCheckOnMovedRandomRings) {
    std::mt19937 rng(17);
    std::uniform_real_distribution<double> stray(-0.5e-9, 0.5e-9);
    const std::vector<P3> moves{{0, 0, 0}, {0, 0, 0.5}, {3.25, -1, 7.125}, {1e-3, 2e-3, -0.1}};
    int fitted = 0;
    int simple = 0;
    int not_simple = 0;
    for (int round = 0; round < 300; ++round) {
        SCOPED_TRACE(round);
        const Polygon reference = RandomRings(rng, round);
        const model::detail::extrusion::MovedBoundaryCheck check(reference);
        std::size_t edges = 0;
        for (const PolygonRing& ring : reference) edges += ring.size();
        for (const P3& move : moves) {
            Polygon moved = reference;
            for (PolygonRing& ring : moved)
                for (P3& p : ring) p = p + move + (&p == &moved[0][0] ? P3{} : P3{0, 0, stray(rng)});
            ASSERT_EQ(check.Fits(moved), edges > 8);
            if (!check.Fits(moved)) continue;
            ++fitted;
            const auto plane = PlaneFromPolygon(moved);
            const bool expected = BoundariesAreSimple(moved, plane);
            EXPECT_EQ(check.BoundariesAreSimple(moved, plane), expected);
            (expected ? simple : not_simple) += 1;
        }
        Polygon far = reference;
        for (PolygonRing& ring : far)
            for (P3& p : ring) p = p + P3{5e3, 0, 0};
        EXPECT_FALSE(check.Fits(far));
        Polygon strayed = reference;
        strayed.back().back() = strayed.back().back() + P3{0, 0, 3e-9};
        EXPECT_FALSE(check.Fits(strayed));
    }
    EXPECT_GT(fitted, 600);
    EXPECT_GT(simple, 100);
    EXPECT_GT(not_simple, 100);
}

}  // namespace
