// The region offset of closed plane paths, through Clipper 1: coordinates
// scaled to 64-bit integers and back, mitred joins.
#pragma once

#include <optional>
#include <utility>
#include <vector>

namespace tools::detail {

using PlanePath = std::vector<std::pair<double, double>>;

// The closed paths offset together as one region by `delta` (a positive delta
// grows it, taking the side from the lowest path's direction). Empty when the
// library refuses the coordinates.
std::optional<std::vector<PlanePath>> OffsetClosedPaths(const std::vector<PlanePath>& paths, double delta);

}  // namespace tools::detail
