// Uniform grid over 2-D boxes: roughly one cell per box over the union of the
// boxes; a box covering more than a few cells is listed once, apart.
#include "model/src/geometry/BoxGrid.h"

#include <cmath>
#include <limits>
#include <utility>

namespace model::detail {
namespace {

// A box spanning more cells than this is checked by every query instead of
// being listed in each cell.
constexpr std::uint64_t kMaxCellsPerBox = 16;

bool IsEmpty(const Box2& box) { return !(box.min_x <= box.max_x) || !(box.min_y <= box.max_y); }

}  // namespace

Box2 PaddedRingBox(std::span<const cgmath::Point2<double>> points) {
    Box2 box;
    for (const cgmath::Point2<double>& p : points) box.Add(p);
    if (IsEmpty(box)) return box;
    const double magnitude = std::max({std::abs(box.min_x), std::abs(box.max_x), std::abs(box.min_y),
                                       std::abs(box.max_y)});
    const double pad = 1e-9 + 1e-12 * magnitude;  // see the declaration
    box.min_x -= pad;
    box.min_y -= pad;
    box.max_x += pad;
    box.max_y += pad;
    return box;
}

BoxGrid::BoxGrid(std::vector<Box2> boxes) : boxes_(std::move(boxes)) {
    std::size_t live = 0;
    for (const Box2& box : boxes_) {
        if (IsEmpty(box)) continue;
        bounds_.Add(box);
        ++live;
    }
    if (live == 0) {
        boxes_.clear();
        return;
    }
    const auto side = static_cast<std::uint32_t>(std::ceil(std::sqrt(static_cast<double>(live))));
    columns_ = rows_ = std::max<std::uint32_t>(1, side);
    cell_width_ = (bounds_.max_x - bounds_.min_x) / columns_;
    cell_height_ = (bounds_.max_y - bounds_.min_y) / rows_;
    if (!(cell_width_ > 0) || !(cell_height_ > 0) || !std::isfinite(cell_width_) || !std::isfinite(cell_height_)) {
        columns_ = rows_ = 1;
    }
    const std::size_t cell_count = static_cast<std::size_t>(columns_) * rows_;
    offsets_.assign(cell_count + 1, 0);

    // The cells each box covers, worked out once for both passes below.
    struct CellRange {
        std::uint32_t c0, c1, r0, r1;
    };
    constexpr std::uint32_t kNotListed = std::numeric_limits<std::uint32_t>::max();
    std::vector<CellRange> ranges(boxes_.size(), CellRange{kNotListed, 0, 0, 0});
    for (std::uint32_t index = 0; index < boxes_.size(); ++index) {
        const Box2& box = boxes_[index];
        if (IsEmpty(box)) continue;
        const CellRange range{Column(box.min_x), Column(box.max_x), Row(box.min_y), Row(box.max_y)};
        if (static_cast<std::uint64_t>(range.c1 - range.c0 + 1) * (range.r1 - range.r0 + 1) > kMaxCellsPerBox) {
            large_.push_back(index);
            continue;
        }
        ranges[index] = range;
    }

    // Two passes over the listed boxes: count per cell, then fill.
    std::vector<std::uint32_t> fill;
    for (int pass = 0; pass < 2; ++pass) {
        if (pass == 1) {
            for (std::size_t c = 0; c < cell_count; ++c) offsets_[c + 1] += offsets_[c];
            entries_.resize(offsets_.back());
            fill.assign(offsets_.begin(), offsets_.end() - 1);
        }
        for (std::uint32_t index = 0; index < boxes_.size(); ++index) {
            const CellRange& range = ranges[index];
            if (range.c0 == kNotListed) continue;
            for (std::uint32_t y = range.r0; y <= range.r1; ++y) {
                for (std::uint32_t x = range.c0; x <= range.c1; ++x) {
                    const std::size_t cell = static_cast<std::size_t>(y) * columns_ + x;
                    if (pass == 0) {
                        ++offsets_[cell + 1];
                    } else {
                        entries_[fill[cell]++] = index;
                    }
                }
            }
        }
    }
}

std::uint32_t BoxGrid::Column(double x) const {
    if (columns_ == 1) return 0;
    const double cell = (x - bounds_.min_x) / cell_width_;
    if (!(cell > 0)) return 0;
    return static_cast<std::uint32_t>(std::min(cell, static_cast<double>(columns_ - 1)));
}

std::uint32_t BoxGrid::Row(double y) const {
    if (rows_ == 1) return 0;
    const double cell = (y - bounds_.min_y) / cell_height_;
    if (!(cell > 0)) return 0;
    return static_cast<std::uint32_t>(std::min(cell, static_cast<double>(rows_ - 1)));
}

}  // namespace model::detail
