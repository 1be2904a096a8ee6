// A closed ring of edges in walking order, with the direction in which the ring
// walks each edge: what region discovery finds and what face creation takes.
#pragma once

#include <algorithm>
#include <vector>

#include "model/Id.h"

namespace model::detail {

// Walking edge i from its entry vertex (its start vertex, or its end vertex
// when reversed[i]) leads to the entry vertex of edge i + 1; the last edge leads
// back to the first. `reversed` holds one bit per edge.
struct EdgeRing {
    std::vector<EntityId> edges;
    std::vector<bool> reversed;

    // The same cycle walked backwards: edge order and bit order reversed, then
    // every bit inverted. Applying it twice restores the ring.
    void Reverse() {
        std::reverse(edges.begin(), edges.end());
        std::reverse(reversed.begin(), reversed.end());
        reversed.flip();
    }

    friend bool operator==(const EdgeRing&, const EdgeRing&) = default;
};

}  // namespace model::detail
