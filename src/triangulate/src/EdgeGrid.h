// Uniform grid over the edges of a set of rings: the local queries (edges near a box,
// edges crossing a ray to the right, pairs of edges whose boxes meet) of the triangulator's
// checks and hole bridging, without walking every edge for every question.
#pragma once

#include <algorithm>
#include <cstdint>
#include <vector>

#include "Rings.h"

namespace triangulate::detail {

class EdgeGrid {
public:
    struct Edge {
        std::uint32_t ring = 0;
        std::uint32_t pos = 0;  // from point pos to point pos + 1 of the ring (cyclically)
        double min_x = 0, min_y = 0, max_x = 0, max_y = 0;
    };

    explicit EdgeGrid(const std::vector<WorkRing>& rings);

    const std::vector<Edge>& Edges() const { return edges_; }
    double CellSize() const { return cell_; }

    // Calls visit(edge) once for every edge whose box meets the query box, until it returns true.
    template <typename Visit>
    bool AnyNear(double min_x, double min_y, double max_x, double max_y, Visit visit) const {
        const int x0 = Column(min_x), x1 = Column(max_x), y0 = Row(min_y), y1 = Row(max_y);
        const std::uint32_t stamp = NextStamp();
        for (int y = y0; y <= y1; ++y) {
            for (int x = x0; x <= x1; ++x) {
                const std::size_t c = static_cast<std::size_t>(y) * size_ + x;
                for (std::uint32_t i = start_[c]; i < start_[c + 1]; ++i) {
                    const Edge& e = edges_[items_[i]];
                    if (stamps_[items_[i]] == stamp) continue;
                    stamps_[items_[i]] = stamp;
                    if (e.max_x < min_x || e.min_x > max_x || e.max_y < min_y || e.min_y > max_y) continue;
                    if (visit(e)) return true;
                }
            }
        }
        return false;
    }

    // Calls visit(edge) once for every edge that spans the height y somewhere right of x.
    template <typename Visit>
    void ForEachRightOf(double x, double y, Visit visit) const {
        const int row = Row(y);
        const std::uint32_t stamp = NextStamp();
        for (int col = Column(x); col < size_; ++col) {
            const std::size_t c = static_cast<std::size_t>(row) * size_ + col;
            for (std::uint32_t i = start_[c]; i < start_[c + 1]; ++i) {
                const Edge& e = edges_[items_[i]];
                if (stamps_[items_[i]] == stamp) continue;
                stamps_[items_[i]] = stamp;
                if (e.max_x < x || e.min_y > y || e.max_y < y) continue;
                visit(e);
            }
        }
    }

    // Calls visit(a, b) once for every pair of edges whose boxes meet, until it returns true.
    template <typename Visit>
    bool AnyPair(Visit visit) const {
        for (int y = 0; y < size_; ++y) {
            for (int x = 0; x < size_; ++x) {
                const std::size_t c = static_cast<std::size_t>(y) * size_ + x;
                for (std::uint32_t i = start_[c]; i < start_[c + 1]; ++i) {
                    const Edge& a = edges_[items_[i]];
                    for (std::uint32_t j = i + 1; j < start_[c + 1]; ++j) {
                        const Edge& b = edges_[items_[j]];
                        const double lo_x = std::max(a.min_x, b.min_x), lo_y = std::max(a.min_y, b.min_y);
                        if (lo_x > std::min(a.max_x, b.max_x) || lo_y > std::min(a.max_y, b.max_y)) continue;
                        // Each pair is met in every cell both boxes cover; take it in the one
                        // holding the low corner of the boxes' overlap.
                        if (Column(lo_x) != x || Row(lo_y) != y) continue;
                        if (visit(a, b)) return true;
                    }
                }
            }
        }
        return false;
    }

private:
    int Column(double x) const { return Cell(x, min_x_); }
    int Row(double y) const { return Cell(y, min_y_); }
    int Cell(double v, double origin) const {
        const double c = (v - origin) * inverse_;
        if (!(c > 0)) return 0;
        return c >= size_ - 1 ? size_ - 1 : static_cast<int>(c);
    }
    std::uint32_t NextStamp() const { return ++stamp_; }

    std::vector<Edge> edges_;
    int size_ = 1;  // cells per side
    double min_x_ = 0, min_y_ = 0, cell_ = 1, inverse_ = 1;
    std::vector<std::uint32_t> start_;  // per cell, first position in items_ (one extra at the end)
    std::vector<std::uint32_t> items_;  // edge numbers, cell by cell
    mutable std::vector<std::uint32_t> stamps_;
    mutable std::uint32_t stamp_ = 0;
};

}  // namespace triangulate::detail
