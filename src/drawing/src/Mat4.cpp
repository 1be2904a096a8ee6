/*
 * Multiplies, applies and inverts 4x4 float matrices addressed as (column, row). Inverse scales
 * the adjugate by the reciprocal determinant; both rest on Cofactor, so its sign and index order
 * decide the result. Sums run in double and narrow to float when stored in a matrix.
 */
#include "drawing/Mat4.h"

namespace render::detail {

// Takes a column vector; the result keeps its w undivided.
std::array<double, 4> Mat4::Apply(double x, double y, double z, double w) const {
    std::array<double, 4> out{};
    for (int r = 0; r < 4; ++r) {
        out[r] = double(At(0, r)) * x + double(At(1, r)) * y + double(At(2, r)) * z + double(At(3, r)) * w;
    }
    return out;
}

double Mat4::Cofactor(int c, int r) const {
    // The three columns and rows that remain, in order.
    int cs[3];
    int rs[3];
    for (int i = 0, k = 0; i < 4; ++i) {
        if (i != c) cs[k++] = i;
    }
    for (int i = 0, k = 0; i < 4; ++i) {
        if (i != r) rs[k++] = i;
    }
    auto e = [&](int ci, int ri) { return double(At(cs[ci], rs[ri])); };
    const double minor = e(0, 0) * (e(1, 1) * e(2, 2) - e(2, 1) * e(1, 2)) -
                         e(1, 0) * (e(0, 1) * e(2, 2) - e(2, 1) * e(0, 2)) +
                         e(2, 0) * (e(0, 1) * e(1, 2) - e(1, 1) * e(0, 2));
    // Checkerboard sign: c = 0, r = 3 gives an odd sum, so the minor is negated.
    return ((c + r) % 2 == 0) ? minor : -minor;
}

std::array<std::array<double, 4>, 4> Mat4::Adjugate() const {
    std::array<std::array<double, 4>, 4> adj{};
    for (int c = 0; c < 4; ++c) {
        // The swapped arguments transpose the cofactors: adj[3][0] takes Cofactor(0, 3).
        for (int r = 0; r < 4; ++r) adj[c][r] = Cofactor(r, c);
    }
    return adj;
}

double Mat4::Determinant() const {
    double det = 0.0;
    for (int c = 0; c < 4; ++c) det += double(At(c, 0)) * Cofactor(c, 0);
    return det;
}

Mat4 Mat4::Inverse() const {
    const auto adj = Adjugate();
    // Needs a nonzero determinant; at zero the entries become infinite or NaN.
    const double inv_det = 1.0 / Determinant();
    Mat4 out;
    for (int c = 0; c < 4; ++c) {
        for (int r = 0; r < 4; ++r) out.At(c, r) = float(adj[c][r] * inv_det);
    }
    return out;
}

// The product applies b to a column vector first, then a.
Mat4 operator*(const Mat4& a, const Mat4& b) {
    Mat4 out;
    for (int c = 0; c < 4; ++c) {
        for (int r = 0; r < 4; ++r) {
            double sum = 0.0;
            for (int k = 0; k < 4; ++k) sum += double(a.At(k, r)) * double(b.At(c, k));
            out.At(c, r) = float(sum);
        }
    }
    return out;
}

}  // namespace render::detail
