// Point location among many 2-D boxes: a uniform grid over the boxes that
// lists, for a point, the boxes that contain it. Region discovery and face
// rebuilding use it to preselect the rings a point may lie in before the exact
// ring test, so that planes holding thousands of faces stay near linear.
#pragma once

#include <algorithm>
#include <cstdint>
#include <limits>
#include <span>
#include <vector>

#include "cgmath/Point.h"

namespace model::detail {

// Closed axis-aligned 2-D box; empty (min above max) by default.
struct Box2 {
    double min_x = std::numeric_limits<double>::infinity();
    double min_y = std::numeric_limits<double>::infinity();
    double max_x = -std::numeric_limits<double>::infinity();
    double max_y = -std::numeric_limits<double>::infinity();

    void Add(const cgmath::Point2<double>& p) {
        min_x = std::min(min_x, p.x);
        min_y = std::min(min_y, p.y);
        max_x = std::max(max_x, p.x);
        max_y = std::max(max_y, p.y);
    }
    void Add(const Box2& box) {
        min_x = std::min(min_x, box.min_x);
        min_y = std::min(min_y, box.min_y);
        max_x = std::max(max_x, box.max_x);
        max_y = std::max(max_y, box.max_y);
    }
    bool Contains(const cgmath::Point2<double>& p) const {
        return p.x >= min_x && p.x <= max_x && p.y >= min_y && p.y <= max_y;
    }
};

// The bounds of `points` widened by 1e-9 m plus a relative 1e-12 of their
// magnitude: the rounding of a crossing-count ring test can put a point a few
// ulps outside the exact bounds on the inside, and a preselecting box must not
// lose it.
Box2 PaddedRingBox(std::span<const cgmath::Point2<double>> points);

class BoxGrid {
public:
    // Keeps a copy of the boxes; an empty box is never reported.
    explicit BoxGrid(std::vector<Box2> boxes);

    // Calls visit(index) once for every box that contains `p`, in no
    // particular order.
    template <typename Visit>
    void ForEachAt(const cgmath::Point2<double>& p, Visit&& visit) const {
        if (boxes_.empty() || !bounds_.Contains(p)) return;
        for (const std::uint32_t index : large_) {
            if (boxes_[index].Contains(p)) visit(index);
        }
        const std::size_t cell = static_cast<std::size_t>(Row(p.y)) * columns_ + Column(p.x);
        for (std::uint32_t i = offsets_[cell]; i < offsets_[cell + 1]; ++i) {
            const std::uint32_t index = entries_[i];
            if (boxes_[index].Contains(p)) visit(index);
        }
    }

private:
    std::uint32_t Column(double x) const;
    std::uint32_t Row(double y) const;

    std::vector<Box2> boxes_;
    Box2 bounds_;
    std::uint32_t columns_ = 1;
    std::uint32_t rows_ = 1;
    double cell_width_ = 0;
    double cell_height_ = 0;
    std::vector<std::uint32_t> offsets_{0, 0};  // cell c lists entries_[offsets_[c] .. offsets_[c + 1])
    std::vector<std::uint32_t> entries_;
    std::vector<std::uint32_t> large_;  // boxes spanning too many cells, checked by every query
};

}  // namespace model::detail
