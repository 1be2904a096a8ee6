// Whole cell numbers of spatial grids. A coordinate divided by the cell size
// can be far beyond what a 64-bit integer holds (a model may place a vertex
// anywhere finite), so the number clamps at a size no model reaches; NaN
// counts as cell 0. The grids that use it stay correct with clamping: cells
// only gather what may be near, and clamped far cells merely gather more.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace cgmath {

inline std::int64_t CellNumber(double scaled) {
    constexpr double kLimit = 1e15;
    if (std::isnan(scaled)) {
        return 0;
    }
    return static_cast<std::int64_t>(std::floor(std::clamp(scaled, -kLimit, kLimit)));
}

}  // namespace cgmath
