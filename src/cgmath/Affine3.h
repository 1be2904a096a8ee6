// The one transform type: a 3x3 linear part stored as three columns plus a
// translation. A point p maps to p.x*c0 + p.y*c1 + p.z*c2 + t; a direction
// maps without t. Lengths are metres.
#pragma once

#include <array>
#include <cmath>

#include "cgmath/Point.h"
#include "cgmath/Tolerance.h"

namespace cgmath {

template <typename T>
struct Affine3 {
    // m[0..2] = c0, m[3..5] = c1, m[6..8] = c2, m[9..11] = t.
    std::array<T, 12> m{1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0};

    static constexpr Affine3 Identity() { return {}; }
    static constexpr Affine3 FromColumns(const Point3<T>& c0, const Point3<T>& c1, const Point3<T>& c2,
                                         const Point3<T>& t) {
        return {{c0.x, c0.y, c0.z, c1.x, c1.y, c1.z, c2.x, c2.y, c2.z, t.x, t.y, t.z}};
    }
    static constexpr Affine3 Translation(const Point3<T>& t) { return FromColumns({1, 0, 0}, {0, 1, 0}, {0, 0, 1}, t); }
    static constexpr Affine3 Scaling(T sx, T sy, T sz) { return FromColumns({sx, 0, 0}, {0, sy, 0}, {0, 0, sz}, {}); }

    constexpr Point3<T> Column(int i) const { return {m[3 * i], m[3 * i + 1], m[3 * i + 2]}; }
    constexpr Point3<T> GetTranslation() const { return {m[9], m[10], m[11]}; }

    constexpr Point3<T> TransformPoint(const Point3<T>& p) const {
        return {p.x * m[0] + p.y * m[3] + p.z * m[6] + m[9], p.x * m[1] + p.y * m[4] + p.z * m[7] + m[10],
                p.x * m[2] + p.y * m[5] + p.z * m[8] + m[11]};
    }
    constexpr Point3<T> TransformVector(const Point3<T>& v) const {
        return {v.x * m[0] + v.y * m[3] + v.z * m[6], v.x * m[1] + v.y * m[4] + v.z * m[7],
                v.x * m[2] + v.y * m[5] + v.z * m[8]};
    }

    // c0 . (c1 x c2); positive for a right-handed frame.
    constexpr T Determinant() const {
        return m[6] * (m[1] * m[5] - m[4] * m[2]) + (m[0] * (m[4] * m[8] - m[7] * m[5]) - m[3] * (m[8] * m[1] - m[7] * m[2]));
    }

    // Adjugate over the determinant. No singularity test: a singular linear part
    // yields non-finite values, so invert only transforms known to be invertible.
    constexpr Affine3 Inverse() const {
        const T r = T(1) / Determinant();
        // Rows of the inverse are the cross products of the columns.
        const Point3<T> c0 = Column(0), c1 = Column(1), c2 = Column(2);
        const Point3<T> r0 = Cross(c1, c2) * r;
        const Point3<T> r1 = Cross(c2, c0) * r;
        const Point3<T> r2 = Cross(c0, c1) * r;
        Affine3 inv;
        inv.m = {r0.x, r1.x, r2.x, r0.y, r1.y, r2.y, r0.z, r1.z, r2.z, 0, 0, 0};
        const Point3<T> t = inv.TransformVector(GetTranslation());
        inv.m[9] = -t.x;
        inv.m[10] = -t.y;
        inv.m[11] = -t.z;
        return inv;
    }

    // (A * B)(p) == A(B(p)).
    friend constexpr Affine3 operator*(const Affine3& a, const Affine3& b) {
        return FromColumns(a.TransformVector(b.Column(0)), a.TransformVector(b.Column(1)),
                           a.TransformVector(b.Column(2)), a.TransformPoint(b.GetTranslation()));
    }

    // Exact comparison of all twelve values: NaN never equals, -0 equals 0.
    friend constexpr bool operator==(const Affine3& a, const Affine3& b) {
        for (int i = 0; i < 12; ++i) {
            if (!(a.m[i] == b.m[i])) return false;
        }
        return true;
    }

    // Guard of every stored placement: all values finite and |det| above 1e-15.
    bool IsFiniteInvertible() const {
        for (T v : m) {
            if (!std::isfinite(v)) return false;
        }
        const T d = Determinant();
        return std::isfinite(d) && std::abs(d) > T(kSingularDeterminant);
    }
};

}  // namespace cgmath
