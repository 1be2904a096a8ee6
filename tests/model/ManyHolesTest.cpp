// Faces with many holes are checked through a tree or a grid over the hole boxes instead
// of comparing every pair of holes or testing a point against every hole.
// Seeded random rings on a coarse lattice (so that holes share corners and
// edges, run along each other, cross, nest and lie apart), near the origin and
// far out: the tree must name the same first meeting hole as the scan of
// every earlier hole, and the same points as inside a face as the scan of
// every hole.
#include <gtest/gtest.h>

#include <optional>
#include <random>
#include <span>
#include <vector>

#include "model/src/edit/RegionMatching.h"
#include "model/src/geometry/FaceHoles.h"
#include "model/src/geometry/Plane.h"

namespace {

using Point2 = cgmath::Point2<double>;
using model::detail::FaceRings;
using model::detail::HolePairing;
using model::detail::HolesMeet;
using model::detail::ProjectedRings;

// A quarter-metre lattice: coordinates repeat, so rings touch and overlap.
struct RandomRings {
    explicit RandomRings(std::uint32_t seed, Point2 offset) : random(seed), offset(offset) {}

    double Lattice(int cells) { return std::uniform_int_distribution<int>(0, cells)(random) * 0.25; }

    // A rectangle, a triangle or an L, clockwise or not, within a 10 m square.
    std::vector<Point2> Ring() {
        const double x = Lattice(36), y = Lattice(36);
        const double w = 0.25 + Lattice(6), h = 0.25 + Lattice(6);
        std::vector<Point2> ring;
        switch (std::uniform_int_distribution<int>(0, 2)(random)) {
            case 0: ring = {{x, y}, {x + w, y}, {x + w, y + h}, {x, y + h}}; break;
            case 1: ring = {{x, y}, {x + w, y}, {x, y + h}}; break;
            default:
                ring = {{x, y}, {x + w, y}, {x + w, y + 0.25}, {x + 0.25, y + 0.25}, {x + 0.25, y + h}, {x, y + h}};
        }
        if (std::bernoulli_distribution(0.5)(random)) std::reverse(ring.begin(), ring.end());
        for (Point2& p : ring) p = p + offset;
        return ring;
    }

    // The outer square, then `holes` random rings.
    std::vector<std::vector<Point2>> Face(int holes) {
        std::vector<std::vector<Point2>> rings{
            {offset + Point2{-1, -1}, offset + Point2{12, -1}, offset + Point2{12, 12}, offset + Point2{-1, 12}}};
        for (int k = 0; k < holes; ++k) rings.push_back(Ring());
        return rings;
    }

    std::mt19937 random;
    Point2 offset;
};

const Point2 kOffsets[] = {{0, 0}, {-3.5, 2.25}, {1e6, -2e6}};

TEST(HolePairing, NamesTheSameFirstMeetingHoleAsTheScanOfEveryEarlierHole) {
    for (const Point2 offset : kOffsets) {
        for (std::uint32_t seed = 1; seed <= 40; ++seed) {
            RandomRings random(seed, offset);
            const std::vector<std::vector<Point2>> rings = random.Face(seed % 4 == 0 ? 120 : 12);
            const HolePairing pairing(rings);
            std::size_t meetings = 0;
            for (std::size_t i = 1; i < rings.size(); ++i) {
                std::optional<std::size_t> scanned;
                for (std::size_t k = 1; k < i && !scanned; ++k) {
                    if (HolesMeet(rings[i], rings[k])) scanned = k;
                }
                meetings += scanned.has_value();
                ASSERT_EQ(pairing.FirstEarlierMeeting(i), scanned)
                    << "seed " << seed << ", offset " << offset.x << ", hole " << i;
            }
            if (seed == 1) {
                EXPECT_GT(meetings, 0u) << "the random holes should meet at times";
            }
        }
    }
}

TEST(FaceRings, IndexedHolesHoldTheSamePointsAsTheScanOfEveryHole) {
    for (const Point2 offset : kOffsets) {
        for (std::uint32_t seed = 1; seed <= 20; ++seed) {
            RandomRings random(seed, offset);
            const std::vector<std::vector<Point2>> rings = random.Face(ProjectedRings::kIndexedHoles + 30);
            ProjectedRings scanned;
            ProjectedRings indexed;
            for (ProjectedRings* store : {&scanned, &indexed}) {
                for (const std::vector<Point2>& ring : rings) {
                    store->points.insert(store->points.end(), ring.begin(), ring.end());
                    store->Close();
                }
            }
            indexed.IndexHoles(0, rings.size());
            ASSERT_NE(indexed.HoleGrid(0), nullptr);
            ASSERT_EQ(scanned.HoleGrid(0), nullptr);
            const FaceRings by_scan{&scanned, 0, rings.size()};
            const FaceRings by_tree{&indexed, 0, rings.size()};
            std::size_t held = 0;
            for (int k = 0; k < 2000; ++k) {
                // Lattice points and points between them: on corners, on edges, inside, outside.
                const Point2 p = offset + Point2{random.Lattice(44) - 0.5, random.Lattice(44) - 0.5} +
                                 (k % 2 == 0 ? Point2{0, 0} : Point2{0.125, 0.0625});
                held += by_tree.Contains(p);
                ASSERT_EQ(by_tree.Contains(p), by_scan.Contains(p))
                    << "seed " << seed << ", offset " << offset.x << ", point " << p.x << " " << p.y;
            }
            EXPECT_GT(held, 0u);
        }
    }
}

}  // namespace
