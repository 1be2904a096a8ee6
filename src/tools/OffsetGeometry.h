// Offsetting a planar boundary inside its own plane by a signed distance: a
// face's outer loop and holes, or one chain of edges, open or closed. Pure:
// the Offset tool calls it on every pointer move for the preview and once
// more to commit. A positive distance moves each point to the right of its
// loop's direction seen from the normal's tip, so it grows a face whose outer
// loop runs counter-clockwise and whose holes run clockwise.
#pragma once

#include <expected>
#include <string_view>
#include <utility>
#include <vector>

#include "cgmath/Point.h"
#include "model/ModelError.h"

namespace tools {

// One loop of a boundary or of a result: world points in loop order (a closed
// loop does not repeat its first point).
struct OffsetLoop {
    std::vector<cgmath::Point3<double>> points;
    bool closed = false;
};

// The loops offset by `distance` in the plane of `normal` (any nonzero
// length). Closed boundaries whose overlaps are not kept are offset as
// regions (overlaps merged, vanished loops dropped, sharp mitred corners);
// open chains and kept overlaps vertex by vertex, an open chain losing the
// loops its offset makes by crossing itself. Refusals are code 1 errors.
std::expected<std::vector<OffsetLoop>, model::ModelError> ComputeOffset(const std::vector<OffsetLoop>& loops,
                                                                        const cgmath::Point3<double>& normal,
                                                                        double distance, bool keep_overlaps);

// Cuts the loops a 2D polyline makes by crossing itself: the earlier segment
// of a crossing pair ends at the crossing and the points between go.
void TrimOffsetPolyline(std::vector<std::pair<double, double>>& polyline);

// A code 1 refusal of the offset with `message`.
model::ModelError MakeOffsetError(std::string_view message);

}  // namespace tools
