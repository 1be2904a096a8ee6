/*
 * Checks Affine3 and BBox3 against small transforms whose results can be worked out by hand. A
 * transform is one array of twelve numbers, the linear part followed by the translation, built
 * from columns or factories and judged through products, inverses and mapped points. Results that
 * need no rounding are compared with ==, mapped points within kExact.
 */
#include <cmath>
#include <limits>

#include <gtest/gtest.h>

#include "cgmath/Affine3.h"
#include "cgmath/BBox3.h"
#include "support/NearPoints.h"

namespace {

using cgmath::Affine3;
using P = cgmath::Point3<double>;
using near_points::ExpectPointNear;

constexpr double kExact = 1e-12;  // a few products of small exact values


TEST(Affine3, IdentityIsItsOwnExactInverse) {
    const Affine3<double> id;
    EXPECT_EQ(id.Determinant(), 1.0);
    EXPECT_TRUE(id.Inverse() == id);
    const auto a = Affine3<double>::FromColumns({0, 2, 0}, {-1, 0, 0}, {0, 0, 3}, {4, 5, 6});
    EXPECT_TRUE(id * a == a);
    EXPECT_TRUE(a * id == a);
}

TEST(Affine3, ScaleThenTranslateInvertsBackToTheOrigin) {
    const auto scale = Affine3<double>::Scaling(2, 2, 2);
    EXPECT_EQ(scale.Determinant(), 8.0);
    const auto t = Affine3<double>::Translation({1, 0, 0}) * scale;
    // Here t maps p to 2p + (1, 0, 0), so the inverse must subtract before it halves; the other
    // order would give (-0.5, 0, 0).
    ExpectPointNear(t.Inverse().TransformPoint({1, 0, 0}), {0, 0, 0}, kExact);
    ExpectPointNear(scale.Inverse().TransformPoint({2, 4, 6}), {1, 2, 3}, kExact);
}

TEST(Affine3, FiniteInvertibleGuard) {
    struct Case {
        const char* name;
        Affine3<double> transform;
        bool expected;
    };
    const double nan = std::numeric_limits<double>::quiet_NaN();
    Affine3<double> with_nan;
    // The linear part stays the identity with determinant 1, so a check of the determinant alone
    // would let this one through.
    with_nan.m[10] = nan;
    const Case cases[] = {
        {"mirror", Affine3<double>::Scaling(-1, 1, 1), true},
        {"zero column", Affine3<double>::FromColumns({0, 0, 0}, {0, 1, 0}, {0, 0, 1}, {}), false},
        {"tiny but above", Affine3<double>::Scaling(1e-5, 1e-5, 1e-4), true},
        {"nan translation", with_nan, false},
        {"infinite", Affine3<double>::Scaling(std::numeric_limits<double>::infinity(), 1, 1), false},
        {"zero linear part", Affine3<double>::FromColumns({0, 0, 0}, {0, 0, 0}, {0, 0, 0}, {1, 2, 3}), false},
        {"uniform scale 1e-6 (det 1e-18)", Affine3<double>::Scaling(1e-6, 1e-6, 1e-6), false},
        {"uniform scale 1e-4 (det 1e-12)", Affine3<double>::Scaling(1e-4, 1e-4, 1e-4), true},
    };
    for (const auto& tc : cases) {
        EXPECT_EQ(tc.transform.IsFiniteInvertible(), tc.expected) << tc.name;
    }
    EXPECT_LT(Affine3<double>::Scaling(-1, 1, 1).Determinant(), 0.0);
    // A determinant of exactly 1e-15 is still singular.
    const auto edge = Affine3<double>::Scaling(1e-15, 1, 1);
    ASSERT_EQ(std::abs(edge.Determinant()), 1e-15);
    EXPECT_FALSE(edge.IsFiniteInvertible());
    const auto zero = Affine3<double>::FromColumns({0, 0, 0}, {0, 1, 0}, {0, 0, 1}, {});
    // Inverse does not guard against a zero determinant: at least one diagonal entry comes out
    // infinite or NaN, so ask IsFiniteInvertible first.
    EXPECT_FALSE(std::isfinite(zero.Inverse().m[0]) && std::isfinite(zero.Inverse().m[4]) &&
                 std::isfinite(zero.Inverse().m[8]));
}

TEST(Affine3, EqualityIsExact) {
    Affine3<double> a;
    Affine3<double> b;
    // Comparison is by value, not by bits: -0.0 equals 0.0, and the NaN below differs even from
    // itself.
    b.m[9] = -0.0;
    EXPECT_TRUE(a == b);
    a.m[9] = std::numeric_limits<double>::quiet_NaN();
    EXPECT_FALSE(a == a);
    b.m[9] = 1e-300;
    EXPECT_FALSE(Affine3<double>() == b);
}

TEST(Affine3, CompositionAppliesRightThenLeft) {
    const auto a = Affine3<double>::FromColumns({0, 1, 0}, {-1, 0, 0}, {0, 0, 1}, {1, 2, 3});
    const auto b = Affine3<double>::FromColumns({2, 0, 0}, {0, 3, 0}, {1, 0, 1}, {-4, 0, 5});
    const P p{0.5, -1.5, 2.0};
    // Here b takes p to (-1, -4.5, 7) and a takes that to (5.5, 1, 10); applying a first would end
    // at (6, 7.5, 10).
    ExpectPointNear((a * b).TransformPoint(p), a.TransformPoint(b.TransformPoint(p)), kExact);
    const auto round = b * b.Inverse();
    for (int i = 0; i < 12; ++i) {
        EXPECT_NEAR(round.m[i], Affine3<double>().m[i], 1e-12) << i;
    }
}

TEST(BBox3, TransformedMapsAllCorners) {
    const cgmath::BBox3<double> box{{0, 0, 0}, {1, 2, 3}};
    // A point (x, y, z) goes to (10 - y, x, z), so the old min corner lands on the new max x; the
    // bounds must be taken afresh from the mapped corners.
    const auto r = box.Transformed(Affine3<double>::FromColumns({0, 1, 0}, {-1, 0, 0}, {0, 0, 1}, {10, 0, 0}));
    ExpectPointNear(r.min, {8, 0, 0}, kExact);
    ExpectPointNear(r.max, {10, 1, 3}, kExact);
}

}  // namespace
