#include "Orient.h"

#include <array>
#include <cmath>

namespace triangulate::detail {
namespace {

struct TwoTerms {
    double hi;
    double lo;
};

// a * b == hi + lo exactly (fused multiply-add gives the rounding error).
TwoTerms TwoProduct(double a, double b) {
    const double hi = a * b;
    return {hi, std::fma(a, b, -hi)};
}

// a + b == hi + lo exactly.
TwoTerms TwoSum(double a, double b) {
    const double hi = a + b;
    const double bv = hi - a;
    const double av = hi - bv;
    return {hi, (a - av) + (b - bv)};
}

int Sign(double v) { return (v > 0) - (v < 0); }

// Upper half of the directions around the centre, counted from the start direction:
// 0 for directions in [start, start + pi), 1 for the rest.
int HalfFrom(const Point& centre, const Point& start, const Point& d) {
    const int o = Orient(centre, start, d);
    if (o > 0) return 0;
    if (o < 0) return 1;
    return SameSideOf(centre, start, d) ? 0 : 1;
}

}  // namespace

// Sum of the six products of the expanded determinant, kept as a non-overlapping
// expansion of increasing magnitude; its sign is the sign of the largest nonzero term.
int ExactOrient(const Point& a, const Point& b, const Point& c) {
    const std::array<TwoTerms, 6> products{TwoProduct(a.x, b.y),  TwoProduct(-a.x, c.y), TwoProduct(-c.x, b.y),
                                           TwoProduct(-a.y, b.x), TwoProduct(a.y, c.x),  TwoProduct(c.y, b.x)};
    std::array<double, 12> expansion{};
    int size = 0;
    auto grow = [&](double value) {
        double q = value;
        for (int i = 0; i < size; ++i) {
            const TwoTerms s = TwoSum(q, expansion[i]);
            expansion[i] = s.lo;
            q = s.hi;
        }
        expansion[size++] = q;
    };
    for (const TwoTerms& p : products) {
        grow(p.lo);
        grow(p.hi);
    }
    for (int i = size - 1; i >= 0; --i) {
        if (expansion[i] != 0) return Sign(expansion[i]);
    }
    return 0;
}

bool StrictlyBetween(const Point& a, const Point& b, const Point& p) {
    if (p == a || p == b) return false;
    return p.x >= std::min(a.x, b.x) && p.x <= std::max(a.x, b.x) && p.y >= std::min(a.y, b.y) &&
           p.y <= std::max(a.y, b.y);
}

bool SameSideOf(const Point& b, const Point& a, const Point& c) {
    if (a.x != b.x || c.x != b.x) return (a.x > b.x) == (c.x > b.x) && a.x != b.x && c.x != b.x;
    return (a.y > b.y) == (c.y > b.y);
}

int CompareAngle(const Point& centre, const Point& start, const Point& d1, const Point& d2) {
    const int h1 = HalfFrom(centre, start, d1);
    const int h2 = HalfFrom(centre, start, d2);
    if (h1 != h2) return h1 < h2 ? -1 : 1;
    const int o = Orient(centre, d1, d2);
    if (o > 0) return -1;
    if (o < 0) return 1;
    // Collinear and in the same half: the same direction, except in the degenerate case of
    // exact opposites on the start line, which HalfFrom already separates.
    return 0;
}

}  // namespace triangulate::detail
