// What drawing a straight segment or a polyline into a drawing context gave:
// the edges that now make up the drawn line and whether new faces appeared.
#pragma once

#include <vector>

#include "model/Geometry.h"

namespace model {

struct EdgeInsertion {
    // The pieces of the drawn line in drawing order, one per stretch between
    // split points; an existing edge that already joined a stretch's two
    // vertices is returned as it is (own direction and material).
    std::vector<Edge> edges;
    // The context holds more live faces than before the call.
    bool faces_created = false;
};

}  // namespace model
