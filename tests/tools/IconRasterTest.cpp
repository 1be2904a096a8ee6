// Icon shapes and their rasterisation: the point helpers, the distance field
// (dots, even-odd fill) and the pixel values of icon and cursor at the places
// where the colour rules decide: far outside, deep in tint, full ink and the
// halo just outside the ink.
#include <array>
#include <cmath>
#include <cstdint>
#include <limits>
#include <numbers>
#include <span>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tools/IconRaster.h"
#include "tools/IconShapes.h"

namespace {

using tools::IconPoint;
using Rgba = std::array<int, 4>;

Rgba PixelAt(const std::vector<std::uint8_t>& pixels, int size, int column, int row) {
    // Pixels are stored row by row with four bytes each: in a 48 pixel image, column 12 of row 6
    // starts at byte (6 * 48 + 12) * 4 = 1200. The bytes are returned as int so that a failure
    // prints numbers and not characters.
    const std::size_t at = static_cast<std::size_t>((row * size + column) * 4);
    return {pixels[at], pixels[at + 1], pixels[at + 2], pixels[at + 3]};
}

struct PixelCase {
    std::string label;
    int column;
    int row;
    Rgba expected;
};

void ExpectPixels(const std::vector<std::uint8_t>& pixels, int size, std::span<const PixelCase> cases) {
    // Has to come first, because PixelAt reads without checking bounds; a buffer of the wrong size
    // ends the helper here.
    ASSERT_EQ(pixels.size(), static_cast<std::size_t>(size * size * 4));
    for (const PixelCase& c : cases) {
        SCOPED_TRACE(c.label);
        EXPECT_EQ(PixelAt(pixels, size, c.column, c.row), c.expected);
    }
}

TEST(IconArcPoints, StepCountFollowsTheSweep) {
    struct ArcCase {
        double from;
        double to;
        std::size_t points;
    };
    // The counts follow from steps of at most 7.5 degrees, at least four of them, plus one point
    // for the start. 180 / 7.5 = 24 steps give 25 points; 110 / 7.5 = 14.7 is rounded up to 15 and
    // gives 16; a sweep of 0 or 30 gets the minimum, 5 points. A negative sweep counts by its
    // size.
    const ArcCase cases[] = {{30, 30, 5}, {0, 180, 25}, {0, 300, 41}, {200, 310, 16}, {90, -90, 25}, {0, 30, 5},
                             {0, 37.5, 6}};
    for (const ArcCase& c : cases) {
        SCOPED_TRACE(std::to_string(c.from) + " to " + std::to_string(c.to));
        const std::vector<IconPoint> arc = tools::IconArcPoints({12, 12}, 2, c.from, c.to);
        ASSERT_EQ(arc.size(), c.points);
        const double to = c.to * std::numbers::pi / 180;
        EXPECT_NEAR(arc.back().x, 12 + 2 * std::cos(to), 1e-12);
        EXPECT_NEAR(arc.back().y, 12 + 2 * std::sin(to), 1e-12);
    }
    // A sweep of zero still returns its full set of points, all in the same place.
    const std::vector<IconPoint> still = tools::IconArcPoints({1, 2}, 3, 90, 90);
    for (const IconPoint& p : still) EXPECT_EQ(p, still.front());
}

TEST(IconPointHelpers, CircleRectangleCubicAndDiagonalPlacement) {
    const std::vector<IconPoint> circle = tools::IconCirclePoints({12, 12}, 4);
    // 360 / 7.5 = 48 points: the circle is closed implicitly, so the first point is not repeated
    // at the end.
    ASSERT_EQ(circle.size(), 48U);
    EXPECT_EQ(circle[0], (IconPoint{16, 12}));
    EXPECT_NEAR(circle[12].x, 12, 1e-12);  // 90 degrees: downwards on the screen
    EXPECT_NEAR(circle[12].y, 16, 1e-12);

    EXPECT_EQ(tools::IconRectanglePoints({1, 2}, {5, 7}),
              (std::vector<IconPoint>{{1, 2}, {5, 2}, {5, 7}, {1, 7}}));

    std::vector<IconPoint> curve{{0, 0}};
    // The last point already in the list serves as the start of the cubic, and 16 new ones are
    // added. Halfway, the weights 1, 3, 3, 1 over 8 give x = (3 * 4 + 4) / 8 = 2 and y = (3 * 4 +
    // 3 * 4) / 8 = 3.
    tools::AppendIconCubic(curve, {0, 4}, {4, 4}, {4, 0});
    ASSERT_EQ(curve.size(), 17U);
    EXPECT_EQ(curve.back(), (IconPoint{4, 0}));
    EXPECT_EQ(curve[8], (IconPoint{2, 3}));  // t = 1/2
    std::vector<IconPoint> empty;
    // Without a point in the list the curve has no start, so nothing is added.
    tools::AppendIconCubic(empty, {0, 4}, {4, 4}, {4, 0});
    EXPECT_TRUE(empty.empty());

    // The origin moves to (4, 20) and the shape is turned by 45 degrees. A length of 10 along x
    // becomes about 7.07 each way, so the second point lands near (11.07, 12.93).
    const std::vector<IconPoint> placed = tools::PlaceIconDiagonally({{0, 0}, {10, 0}, {0, 10}});
    EXPECT_EQ(placed[0], (IconPoint{4, 20}));
    EXPECT_NEAR(placed[1].x, 4 + 10 * std::numbers::sqrt2 / 2, 1e-12);  // up and to the right
    EXPECT_NEAR(placed[1].y, 20 - 10 * std::numbers::sqrt2 / 2, 1e-12);
    EXPECT_NEAR(placed[2].x, 4 + 10 * std::numbers::sqrt2 / 2, 1e-12);
    EXPECT_NEAR(placed[2].y, 20 + 10 * std::numbers::sqrt2 / 2, 1e-12);
}

TEST(IconShapes, OutlinedIsATintAndAClosedStrokeAndADotIsASolidDisc) {
    tools::IconShapes shapes;
    shapes.AddOutlined({{0, 0}, {4, 0}, {4, 4}}).AddDot({2, 2}).AddStroke({{1, 1}});
    const auto& list = shapes.Shapes();
    // Three calls make four shapes, because AddOutlined adds both a tint and a closed stroke over
    // the same points.
    ASSERT_EQ(list.size(), 4U);
    EXPECT_EQ(list[0].kind, tools::IconShapeKind::kTint);
    EXPECT_EQ(list[1].kind, tools::IconShapeKind::kStroke);
    EXPECT_TRUE(list[1].closed);
    EXPECT_EQ(list[1].points, list[0].points);
    EXPECT_EQ(list[2].kind, tools::IconShapeKind::kSolid);
    EXPECT_EQ(list[2].points.size(), 48U);
    // The first point of the disc lies at angle 0, so its distance from the centre shows the
    // default dot radius, 1.75.
    EXPECT_NEAR(list[2].points[0].x, 2 + 1.75, 1e-12);
    EXPECT_FALSE(list[3].closed);
}

TEST(EvaluateIconDistance, SinglePointStrokeIsADotOfHalfWidth) {
    tools::IconShapes shapes;
    // The solid without points must add nothing to the ink distance, which the dot alone decides
    // here.
    shapes.AddStroke({{10, 10}}).AddSolid({});
    // The layer holds scale 2, offset (4, 0) and half width 1.5: 10 * 2 + 4 = 24 and 10 * 2 + 0 =
    // 20. The half width is in pixels and is not scaled.
    const std::array<tools::IconLayer, 1> layers{tools::IconLayer{&shapes, 2, 4, 0, 1.5}};
    // Design (10, 10) lies at pixel (24, 20); the dot's radius is 1.5 pixels.
    EXPECT_DOUBLE_EQ(tools::EvaluateIconDistance(layers, 24, 20).ink, -1.5);
    // 5 pixels below the centre less the radius of 1.5 leaves 3.5 outside.
    EXPECT_DOUBLE_EQ(tools::EvaluateIconDistance(layers, 24, 25).ink, 3.5);
    // No tint shape was added, and infinity keeps the missing layer from ever counting as near.
    EXPECT_EQ(tools::EvaluateIconDistance(layers, 24, 20).tint, std::numeric_limits<double>::infinity());
}

TEST(EvaluateIconDistance, PolygonsAreSignedAndFilledEvenOdd) {
    const std::vector<IconPoint> square{{4, 4}, {20, 4}, {20, 20}, {4, 20}};
    std::vector<IconPoint> twice = square;
    twice.insert(twice.end(), square.begin(), square.end());
    tools::IconShapes once_shapes;
    once_shapes.AddSolid(square).AddTint(square);
    tools::IconShapes twice_shapes;
    twice_shapes.AddSolid(twice).AddTint(twice);
    const std::array<tools::IconLayer, 1> once{tools::IconLayer{&once_shapes, 1, 0, 0, 1}};
    const std::array<tools::IconLayer, 1> doubled{tools::IconLayer{&twice_shapes, 1, 0, 0, 1}};

    // The closest side is the top one at y = 4, which is 6 away from y = 10; negative means
    // inside.
    const tools::IconDistances inside = tools::EvaluateIconDistance(once, 12, 10);
    EXPECT_DOUBLE_EQ(inside.ink, -6);
    EXPECT_DOUBLE_EQ(inside.tint, -6);
    // Wound around twice: the area is outside by the even-odd rule.
    const tools::IconDistances wound_twice = tools::EvaluateIconDistance(doubled, 12, 10);
    // The distance to the outline is still 6, but a ray from the point meets each side twice, so
    // the crossings are even and the sign turns positive.
    EXPECT_DOUBLE_EQ(wound_twice.ink, 6);
    EXPECT_DOUBLE_EQ(wound_twice.tint, 6);
    // The 48 pixel icon shows the design at scale 2, so the centre of pixel 24 is design 24.5 / 2
    // = 12.25, well inside the square.
    EXPECT_EQ(PixelAt(tools::RasterizeToolIcon(once_shapes), 48, 24, 24), (Rgba{255, 255, 255, 255}));
    EXPECT_EQ(PixelAt(tools::RasterizeToolIcon(twice_shapes), 48, 24, 24), (Rgba{255, 255, 255, 0}));
}

TEST(RasterizeToolIcon, AlphaIsInkCoverageOrTwentyTwoPercentTint) {
    tools::IconShapes shapes;
    // The ink's right edge at design x = 6.25 passes through the centre of pixel column 12.
    shapes.AddSolid(tools::IconRectanglePoints({1, 1}, {6.25, 6}))
        .AddTint(tools::IconRectanglePoints({12, 12}, {23, 23}));
    // The colour stays white and only alpha varies: 0.22 * 255 = 56.1 gives 56 in the tint, and a
    // pixel centre exactly on the ink's edge is half covered, 127.5 rounded to 128.
    const PixelCase cases[] = {
        {"far outside", 45, 2, {255, 255, 255, 0}},
        {"deep in tint", 35, 35, {255, 255, 255, 56}},
        {"full ink", 6, 6, {255, 255, 255, 255}},
        {"centre on the ink's edge", 12, 6, {255, 255, 255, 128}},
    };
    ExpectPixels(tools::RasterizeToolIcon(shapes), 48, cases);
}

TEST(RasterizeToolCursor, InkOverHaloOverTint) {
    tools::IconShapes shapes;
    // Ink edge at x = 11.9: the centre of column 12 lies 0.6 pixels outside it.
    shapes.AddSolid(tools::IconRectanglePoints({2, 2}, {11.9, 11.9}))
        .AddTint(tools::IconRectanglePoints({16, 16}, {31, 31}));
    // At scale 1 a design unit is one pixel, so the shape coordinates can be compared with pixel
    // centres directly.
    const std::array<tools::IconLayer, 1> layers{tools::IconLayer{&shapes, 1, 0, 0, 1}};
    // Unlike the icon, a cursor pixel far outside is zero in all four channels. Tint and halo
    // share one dark colour and differ in alpha: 0.4 * 255 = 102 for the tint, full just outside
    // the ink, then 0.15 * 255 = 38.25, stored as 38, where the centre 13.5 is 1.6 from the edge.
    const PixelCase cases[] = {
        {"far outside", 28, 4, {0, 0, 0, 0}},
        {"deep in tint", 24, 24, {18, 22, 25, 102}},
        {"full ink", 6, 6, {250, 250, 247, 255}},
        {"halo 0.6 px outside the ink", 12, 6, {18, 22, 25, 255}},
        {"halo fading 1.6 px outside", 13, 6, {18, 22, 25, 38}},  // 0.15 of the halo
    };
    ExpectPixels(tools::RasterizeToolCursor(layers), 32, cases);
}

}  // namespace
