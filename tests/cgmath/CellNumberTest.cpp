// Cell numbers of spatial grids stay defined for every coordinate.
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>

#include "cgmath/CellNumber.h"

namespace {

// Rounding is toward minus infinity, so -0.5 gives -1 where a cast would give 0. Values beyond
// 1e15 either way are clamped, since converting a double that int64_t cannot hold is undefined,
// and NaN becomes cell 0.
TEST(CellNumber, RoundsDownAndClampsFarBeyondAnyModel) {
    constexpr double kInfinity = std::numeric_limits<double>::infinity();
    const std::pair<double, std::int64_t> cases[] = {
        {0.0, 0},          {0.5, 0},          {-0.5, -1},        {41.999, 41},
        {1e20, 1000000000000000},               {-8.4e252, -1000000000000000},
        {kInfinity, 1000000000000000},          {-kInfinity, -1000000000000000},
        {std::numeric_limits<double>::quiet_NaN(), 0},
    };
    for (const auto& [scaled, expected] : cases) {
        SCOPED_TRACE(scaled);
        EXPECT_EQ(cgmath::CellNumber(scaled), expected);
    }
}

}  // namespace
