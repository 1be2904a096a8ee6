// Bounding-volume hierarchy over a list of axis-aligned boxes: which items may touch a
// region, without testing every item. Built once over a fixed list (rebuilding replaces
// everything); nodes refer to each other by index, so the tree copies and moves as a value.
#pragma once

#include <array>
#include <cstddef>
#include <vector>

#include "cgmath/BBox3.h"

namespace model::detail {

class BoxTree {
public:
    struct Node {
        cgmath::BBox3<double> bounds;  // smallest box holding both corners of every item box below
        std::size_t first = 0;         // covers item-order positions first .. end - 1
        std::size_t end = 0;
        std::size_t left = 0;  // children; both 0 for a leaf (node 0, the root, is nobody's child)
        std::size_t right = 0;
    };

    // Takes over the item boxes (any enlargement is the caller's) and builds the tree: nodes in
    // pre-order, ranges split at their middle by the centres along the axis of widest centre
    // spread, at most 8 items per leaf. No boxes: no nodes.
    void Build(std::vector<cgmath::BBox3<double>> boxes);

    // Indices of the items whose boxes meet the query box widened by 2e-9 m on every side
    // (touching counts; an inverted query box is taken corner-wise), ascending.
    std::vector<std::size_t> Query(const cgmath::BBox3<double>& box) const;
    // Whether Query(query) lists an item whose box is `item`: the same test, without a tree.
    static bool Lists(const cgmath::BBox3<double>& query, const cgmath::BBox3<double>& item) {
        return !Apart(item, WidenedQuery(query));
    }
    // Calls visit(index) once for each item Query lists, in no set order, allocating nothing.
    template <class Visit>
    void ForEachNear(const cgmath::BBox3<double>& box, Visit&& visit) const;

    const std::vector<cgmath::BBox3<double>>& ItemBoxes() const { return boxes_; }
    const std::vector<std::size_t>& ItemOrder() const { return order_; }
    const std::vector<Node>& Nodes() const { return nodes_; }

private:
    std::size_t BuildNode(std::size_t first, std::size_t end);
    // The query box with ordered corners, widened by 2e-9 m on every side.
    static cgmath::BBox3<double> WidenedQuery(const cgmath::BBox3<double>& box);
    // On some axis one box lies wholly beyond the other; touching is not apart.
    static bool Apart(const cgmath::BBox3<double>& a, const cgmath::BBox3<double>& b) {
        return a.min.x > b.max.x || a.max.x < b.min.x || a.min.y > b.max.y || a.max.y < b.min.y ||
               a.min.z > b.max.z || a.max.z < b.min.z;
    }

    std::vector<cgmath::BBox3<double>> boxes_;
    std::vector<std::size_t> order_;
    std::vector<Node> nodes_;
};

template <class Visit>
void BoxTree::ForEachNear(const cgmath::BBox3<double>& box, Visit&& visit) const {
    if (nodes_.empty()) return;
    const cgmath::BBox3<double> query = WidenedQuery(box);
    // Ranges split at their middle, so the tree is under 64 levels deep and the stack of
    // nodes still to visit holds at most one more than the depth.
    std::array<std::size_t, 2 * 64> stack{};
    std::size_t size = 0;
    stack[size++] = 0;
    while (size != 0) {
        const Node& node = nodes_[stack[--size]];
        if (Apart(node.bounds, query)) continue;
        if (node.left != 0) {
            stack[size++] = node.right;
            stack[size++] = node.left;
            continue;
        }
        for (std::size_t i = node.first; i < node.end; ++i)
            if (!Apart(boxes_[order_[i]], query)) visit(order_[i]);
    }
}

}  // namespace model::detail
