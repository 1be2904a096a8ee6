// The renderer's 4x4 single-precision matrix, stored column by column in the
// layout in which it is copied into uniform blocks. Element (c, r) is column c,
// row r, both from 0. Built from double-precision maths, rounded on storing.
#pragma once

#include <array>

namespace render::detail {

struct Mat4 {
    std::array<float, 16> m{};  // m[4 * c + r]; all zero by default

    static constexpr Mat4 Identity() {
        Mat4 out;
        for (int i = 0; i < 4; ++i) out.m[5 * i] = 1.0f;
        return out;
    }
    constexpr float& At(int c, int r) { return m[4 * c + r]; }
    constexpr float At(int c, int r) const { return m[4 * c + r]; }

    // M * (x, y, z, w), evaluated in double precision.
    std::array<double, 4> Apply(double x, double y, double z, double w) const;

    // Signed cofactor of element (c, r): (-1)^(c+r) times the determinant of the
    // 3x3 minor without column c and row r.
    double Cofactor(int c, int r) const;
    // Transposed cofactor matrix, in double precision: Adjugate()[c][r] = Cofactor(r, c).
    std::array<std::array<double, 4>, 4> Adjugate() const;
    // Expanded along the first row (row 0).
    double Determinant() const;
    // Adjugate over determinant. No singularity test: a singular matrix gives
    // non-finite elements, so invert only matrices known to be invertible.
    Mat4 Inverse() const;

    // (A * B) applied to v is A applied to (B applied to v); products in double precision.
    friend Mat4 operator*(const Mat4& a, const Mat4& b);
};

}  // namespace render::detail
