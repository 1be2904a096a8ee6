#include <cmath>

#include <gtest/gtest.h>

#include "render/StipplePattern.h"

namespace {

using render::detail::StippleCoverage;

// Summed coverage of the pixels of one w-by-h block starting at (x0, y0).
double BlockCoverage(int x0, int y0, int w, int h, float scale) {
    double sum = 0.0;
    for (int y = y0; y < y0 + h; ++y) {
        for (int x = x0; x < x0 + w; ++x) sum += StippleCoverage(x + 0.5, y + 0.5, scale);
    }
    return sum;
}

TEST(StipplePattern, ScaleIsThePixelScaleAtLeastOneHundredth) {
    EXPECT_EQ(render::detail::StippleScale(2.0f), 2.0f);
    EXPECT_EQ(render::detail::StippleScale(0.0f), 0.01f);
    EXPECT_EQ(render::detail::StippleScale(-3.0f), 0.01f);
}

TEST(StipplePattern, OneDotOfRadiusKPerCellOfFourKWithEveryOtherRowShifted) {
    struct Case {
        float scale;
        int cell;  // framebuffer pixels
    };
    for (const Case tc : {Case{1.0f, 4}, Case{2.0f, 8}, Case{3.0f, 12}}) {
        SCOPED_TRACE(tc.scale);
        const double k = tc.scale;
        // Dot centres: (2k, 2k) in the first row of cells, (0, 6k) in the second (shifted by half a cell).
        EXPECT_NEAR(StippleCoverage(2 * k, 2 * k, tc.scale), 1.0, 1e-12);
        EXPECT_NEAR(StippleCoverage(0, 6 * k, tc.scale), 1.0, 1e-12);
        EXPECT_NEAR(StippleCoverage(2 * k, 6 * k, tc.scale), 0.0, 1e-12);
        // Cell corners are empty; the dot edge is half covered at radius k.
        EXPECT_NEAR(StippleCoverage(0, 0, tc.scale), 0.0, 1e-12);
        EXPECT_NEAR(StippleCoverage(3 * k, 2 * k, tc.scale), 0.5, 1e-12);
        // Every cell holds the same coverage: about the dot's area, pi k^2.
        const double first = BlockCoverage(0, 0, tc.cell, tc.cell, tc.scale);
        EXPECT_NEAR(first, std::acos(-1.0) * k * k, 0.5 * k);  // sampling error grows with the perimeter
        EXPECT_NEAR(BlockCoverage(tc.cell, 0, tc.cell, tc.cell, tc.scale), first, 1e-9);
        EXPECT_NEAR(BlockCoverage(tc.cell / 2, tc.cell, tc.cell, tc.cell, tc.scale), first, 1e-9);
    }
}

}  // namespace
