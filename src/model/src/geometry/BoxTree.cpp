/*
 * Builds a binary tree over 3-D boxes for finding those near a query box. The boxes stay in their
 * given order; only a list of their indices is rearranged, so that each node covers one contiguous
 * range of it. Results are therefore indices into the vector passed to the build, which must run
 * before queries can find anything.
 */
#include "model/BoxTree.h"

#include <algorithm>
#include <numeric>

#include "cgmath/Tolerance.h"

namespace model::detail {
namespace {

using Box = cgmath::BBox3<double>;
using Point = cgmath::Point3<double>;

// Most items a leaf holds.
constexpr std::size_t kLeafSize = 8;

double Axis(const Point& p, int axis) { return axis == 0 ? p.x : (axis == 1 ? p.y : p.z); }

Point Centre(const Box& b) { return (b.min + b.max) * 0.5; }

}  // namespace

void BoxTree::Build(std::vector<Box> boxes) {
    boxes_ = std::move(boxes);
    order_.resize(boxes_.size());
    std::iota(order_.begin(), order_.end(), std::size_t{0});
    nodes_.clear();
    // With no boxes there is no root node, since building a node needs at least one item.
    if (!boxes_.empty()) BuildNode(0, boxes_.size());
}

// Splits the range by the median of the box centres and returns the new node's index. The range
// must not be empty, as its first box seeds the bounds.
std::size_t BoxTree::BuildNode(std::size_t first, std::size_t end) {
    const Box& seed = boxes_[order_[first]];
    Box bounds = Box::FromPoint(seed.min);
    Box centres = Box::FromPoint(Centre(seed));
    for (std::size_t i = first; i < end; ++i) {
        const Box& b = boxes_[order_[i]];
        bounds.Extend(b.min);
        bounds.Extend(b.max);
        centres.Extend(Centre(b));
    }
    const std::size_t index = nodes_.size();
    // The node is stored before its children, so the root has index 0, a value no child link can
    // have.
    nodes_.push_back({bounds, first, end, 0, 0});
    if (end - first <= kLeafSize) return index;

    const Point spread = centres.Extent();
    // Ties go to the later axis: equal x and y spreads above z choose y, and three equal spreads
    // choose z.
    int axis = 2;
    if (spread.x > spread.y && spread.x > spread.z) {
        axis = 0;
    } else if (spread.x <= spread.y && spread.y > spread.z) {
        axis = 1;
    }
    // Halving by count keeps both sides non-empty even if all centres coincide: 9 items split into
    // 4 and 5.
    const std::size_t mid = first + (end - first) / 2;
    std::nth_element(order_.begin() + static_cast<std::ptrdiff_t>(first), order_.begin() + static_cast<std::ptrdiff_t>(mid),
                     order_.begin() + static_cast<std::ptrdiff_t>(end), [&](std::size_t l, std::size_t r) {
                         return Axis(Centre(boxes_[l]), axis) < Axis(Centre(boxes_[r]), axis);
                     });
    // The recursive calls grow nodes_: address this node by index afterwards, never by reference.
    const std::size_t left = BuildNode(first, mid);
    const std::size_t right = BuildNode(mid, end);
    nodes_[index].left = left;
    nodes_[index].right = right;
    return index;
}

Box BoxTree::WidenedQuery(const Box& box) {
    // Corners are ordered before widening, so an inverted query box is widened like the
    // ordered one instead of shrinking.
    const double w = cgmath::kBoxWidening;
    const Point& a = box.min;
    const Point& b = box.max;
    return {Point{std::min(a.x, b.x), std::min(a.y, b.y), std::min(a.z, b.z)} - Point{w, w, w},
            Point{std::max(a.x, b.x), std::max(a.y, b.y), std::max(a.z, b.z)} + Point{w, w, w}};
}

std::vector<std::size_t> BoxTree::Query(const Box& box) const {
    std::vector<std::size_t> result;
    ForEachNear(box, [&](std::size_t i) { result.push_back(i); });
    // Tree order depends on the partitioning, so sorting gives callers ascending indices.
    std::sort(result.begin(), result.end());
    return result;
}

}  // namespace model::detail
