// The triangle and convex-quad shortcut must give exactly what the general
// triangulator gives (same indices, same order) whenever it answers, and must
// answer for every plainly convex triangle or quad in either winding.
#include <algorithm>
#include <array>
#include <cmath>
#include <random>
#include <vector>

#include <gtest/gtest.h>

#include "triangulate/Triangulate.h"

namespace {

using P = cgmath::Point2<double>;
using triangulate::Ring;

std::vector<std::uint32_t> Shortcut(const Ring& ring) {
    const auto small = triangulate::TriangulateConvexSmall(ring);
    if (!small) return {};
    return {small->indices.begin(), small->indices.begin() + small->count};
}

std::vector<std::uint32_t> General(const Ring& ring) {
    const std::array<Ring, 1> rings{ring};
    return triangulate::Triangulate(rings);
}

TEST(TriangulateConvexSmall, MatchesTheGeneralPathOnPlainShapes) {
    struct Case {
        const char* name;
        Ring ring;
        std::vector<std::uint32_t> expected;  // empty: the shortcut steps aside
    };
    const Case cases[] = {
        {"ccw triangle", {{0, 0}, {1, 0}, {0, 1}}, {2, 0, 1}},
        {"cw triangle", {{0, 0}, {0, 1}, {1, 0}}, {0, 2, 1}},
        {"ccw square", {{0, 0}, {1, 0}, {1, 1}, {0, 1}}, {3, 0, 1, 3, 1, 2}},
        {"cw square", {{0, 1}, {1, 1}, {1, 0}, {0, 0}}, {0, 3, 2, 0, 2, 1}},
        {"quad with a straight corner", {{0, 0}, {1, 0}, {2, 0}, {1, 1}}, {}},
        {"reflex quad", {{0, 0}, {2, 0}, {1, 0.5}, {1, 2}}, {}},
        {"bow tie", {{0, 0}, {1, 1}, {1, 0}, {0, 1}}, {}},
        {"repeated point", {{0, 0}, {1, 0}, {1, 0}, {0, 1}}, {}},
        {"collinear triangle", {{0, 0}, {1, 1}, {2, 2}}, {}},
        {"pentagon", {{0, 0}, {2, 0}, {3, 1}, {1, 2}, {-1, 1}}, {}},
        {"not finite", {{0, 0}, {1, 0}, {1, std::nan("")}, {0, 1}}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Shortcut(c.ring), c.expected);
        if (!c.expected.empty()) {
            EXPECT_EQ(General(c.ring), c.expected);
        }
    }
}

// Random triangles and quads, from tiny slivers to plain shapes, far from and
// near the origin: whenever the shortcut answers its indices are the general ones.
TEST(TriangulateConvexSmall, AgreesWithTheGeneralPathOnRandomRings) {
    std::mt19937_64 random(20261217);
    std::uniform_real_distribution<double> unit(-1.0, 1.0);
    std::uniform_int_distribution<int> scale_exponent(-12, 6);
    int answered = 0;
    for (int trial = 0; trial < 20000; ++trial) {
        const std::size_t n = trial % 2 == 0 ? 3 : 4;
        const double scale = std::ldexp(1.0, scale_exponent(random));
        const P offset{trial % 3 == 0 ? 1e5 : 0.0, trial % 5 == 0 ? -3e3 : 0.0};
        Ring ring;
        if (trial % 4 < 2) {
            for (std::size_t i = 0; i < n; ++i) ring.push_back(offset + P{unit(random), unit(random)} * scale);
        } else {
            // Points on a circle in angular order: convex, often thin.
            std::vector<double> angles;
            for (std::size_t i = 0; i < n; ++i) angles.push_back(3.14159 * (unit(random) + 1.0));
            std::sort(angles.begin(), angles.end());
            if (trial % 8 >= 4) std::reverse(angles.begin(), angles.end());
            for (const double a : angles) ring.push_back(offset + P{std::cos(a), std::sin(a)} * scale);
        }
        const std::vector<std::uint32_t> small = Shortcut(ring);
        if (small.empty()) continue;
        ++answered;
        ASSERT_EQ(small, General(ring)) << "trial " << trial;
    }
    EXPECT_GT(answered, 10000);
}

}  // namespace
