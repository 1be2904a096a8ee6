// Axis-aligned box {min, max} in metres. An empty set is an empty optional of
// a box at the call site, never a box with min > max.
#pragma once

#include <algorithm>
#include <optional>

#include "cgmath/Affine3.h"
#include "cgmath/Point.h"

namespace cgmath {

template <typename T>
struct BBox3 {
    Point3<T> min{};
    Point3<T> max{};

    static constexpr BBox3 FromPoint(const Point3<T>& p) { return {p, p}; }

    constexpr void Extend(const Point3<T>& p) {
        min = {std::min(min.x, p.x), std::min(min.y, p.y), std::min(min.z, p.z)};
        max = {std::max(max.x, p.x), std::max(max.y, p.y), std::max(max.z, p.z)};
    }
    constexpr void Extend(const BBox3& b) {
        Extend(b.min);
        Extend(b.max);
    }
    constexpr Point3<T> Center() const { return (min + max) * T(0.5); }
    constexpr Point3<T> Extent() const { return max - min; }
    constexpr bool Contains(const Point3<T>& p) const {
        return p.x >= min.x && p.x <= max.x && p.y >= min.y && p.y <= max.y && p.z >= min.z && p.z <= max.z;
    }
    constexpr bool Overlaps(const BBox3& b) const {
        return min.x <= b.max.x && b.min.x <= max.x && min.y <= b.max.y && b.min.y <= max.y && min.z <= b.max.z &&
               b.min.z <= max.z;
    }
    // Box of the eight mapped corners.
    constexpr BBox3 Transformed(const Affine3<T>& a) const {
        BBox3 out = FromPoint(a.TransformPoint(min));
        for (int i = 1; i < 8; ++i) {
            out.Extend(a.TransformPoint({(i & 1) ? max.x : min.x, (i & 2) ? max.y : min.y, (i & 4) ? max.z : min.z}));
        }
        return out;
    }
    friend constexpr bool operator==(const BBox3&, const BBox3&) = default;
};

// Grows an optional box by a point; an empty optional becomes the point's box.
template <typename T>
constexpr void ExtendBox(std::optional<BBox3<T>>& box, const Point3<T>& p) {
    if (box) {
        box->Extend(p);
    } else {
        box = BBox3<T>::FromPoint(p);
    }
}

template <typename T>
constexpr void ExtendBox(std::optional<BBox3<T>>& box, const std::optional<BBox3<T>>& other) {
    if (!other) return;
    if (box) {
        box->Extend(*other);
    } else {
        box = other;
    }
}

}  // namespace cgmath
