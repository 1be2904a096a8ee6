// The single ring that ear clipping consumes: the outline with every hole spliced in,
// as a doubly linked list of nodes in one vector (links are indices, so the vector may grow).
#pragma once

#include <cstdint>
#include <limits>
#include <optional>
#include <unordered_map>
#include <vector>

#include "Rings.h"

namespace triangulate::detail {

inline constexpr std::uint32_t kNoNode = std::numeric_limits<std::uint32_t>::max();

struct Node {
    Point p;
    std::uint32_t index = 0;  // the caller's point number
    std::uint32_t ring = 0;   // the region ring it came from
    bool shared = false;      // other nodes may lie at the same point
    std::uint32_t prev = kNoNode;
    std::uint32_t next = kNoNode;
    // Neighbours in z-order, used by the ear test on large rings.
    std::uint32_t prev_z = kNoNode;
    std::uint32_t next_z = kNoNode;
    std::uint32_t z = 0;
};

class NodeRing {
public:
    std::vector<Node> nodes;

    // Appends a closed ring of nodes and returns its first node.
    std::uint32_t AddRing(const WorkRing& ring, std::uint32_t ring_number);
    // Appends a copy of a node (same point and number), unlinked.
    std::uint32_t Duplicate(std::uint32_t node);
    // Unlinks a node from the ring and from the z-order.
    void Remove(std::uint32_t node);

    const Point& P(std::uint32_t node) const { return nodes[node].p; }
    const Point& NextP(std::uint32_t node) const { return nodes[nodes[node].next].p; }
    const Point& PrevP(std::uint32_t node) const { return nodes[nodes[node].prev].p; }

    // True when direction d (a point other than the node's) leaves the node into the
    // region, strictly between its outgoing edge and its incoming edge taken backwards.
    bool OpensInto(std::uint32_t node, const Point& d) const;
};

// Splices every hole into the outline: at a point where the hole touches the ring built
// so far, or else along a bridge to a visible vertex. Holes run clockwise, the outline
// counter-clockwise. Returns a node of the merged ring, or empty when no splice was found.
std::optional<std::uint32_t> MergeHoles(NodeRing& ring, const Region& region);

}  // namespace triangulate::detail
