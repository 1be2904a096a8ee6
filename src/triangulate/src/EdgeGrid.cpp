/*
 * Sorts ring edges into a square grid of cells, stored as one flat list with a start offset per
 * cell. The constructor collects edge boxes and bounds, sizes the cells, then passes over the
 * edges twice: once to count, once to fill. An edge is listed in every cell its box touches, so
 * queries must skip repeats.
 */
#include "EdgeGrid.h"

#include <cmath>

namespace triangulate::detail {
namespace {

// About this many edges per cell for edges spread evenly; the side is capped so that one
// long diagonal edge never lands in more than a few thousand cells.
constexpr double kEdgesPerCell = 4.0;
constexpr int kMaxCellsPerSide = 64;

}  // namespace

EdgeGrid::EdgeGrid(const std::vector<WorkRing>& rings) {
    double max_x = 0, max_y = 0;
    bool first = true;
    for (std::uint32_t r = 0; r < rings.size(); ++r) {
        const WorkRing& ring = rings[r];
        for (std::uint32_t i = 0; i < ring.size(); ++i) {
            const Point& a = ring[i].p;
            const Point& b = ring[(i + 1) % ring.size()].p;
            edges_.push_back({r, i, std::min(a.x, b.x), std::min(a.y, b.y), std::max(a.x, b.x), std::max(a.y, b.y)});
            if (first) {
                min_x_ = max_x = a.x;
                min_y_ = max_y = a.y;
                first = false;
            }
            min_x_ = std::min(min_x_, a.x);
            min_y_ = std::min(min_y_, a.y);
            max_x = std::max(max_x, a.x);
            max_y = std::max(max_y, a.y);
        }
    }
    const double extent = std::max(max_x - min_x_, max_y - min_y_);
    // 400 edges give 10 cells a side; the cap is reached at 16384 edges. No edges still give one
    // cell.
    size_ = std::clamp(static_cast<int>(std::ceil(std::sqrt(edges_.size() / kEdgesPerCell))), 1, kMaxCellsPerSide);
    // Coincident points have no extent, and a cell size of 1 avoids dividing by zero.
    cell_ = extent > 0 ? extent / size_ : 1.0;
    inverse_ = 1.0 / cell_;
    const std::size_t cells = static_cast<std::size_t>(size_) * size_;
    start_.assign(cells + 1, 0);
    auto for_cells = [&](const Edge& e, auto fn) {
        for (int y = Row(e.min_y); y <= Row(e.max_y); ++y) {
            for (int x = Column(e.min_x); x <= Column(e.max_x); ++x) fn(static_cast<std::size_t>(y) * size_ + x);
        }
    };
    // Counting one slot ahead lets the running sum produce start offsets: counts 2, 0, 3 become 0,
    // 2, 2, 5.
    for (const Edge& e : edges_) for_cells(e, [&](std::size_t c) { ++start_[c + 1]; });
    for (std::size_t c = 0; c < cells; ++c) start_[c + 1] += start_[c];
    items_.resize(start_[cells]);
    // Separate write positions leave start_ intact while the cells fill.
    std::vector<std::uint32_t> fill(start_.begin(), start_.end() - 1);
    for (std::uint32_t e = 0; e < edges_.size(); ++e) for_cells(edges_[e], [&](std::size_t c) { items_[fill[c]++] = e; });
    stamps_.assign(edges_.size(), 0);
}

}  // namespace triangulate::detail
