// Screenshot marks: the segments of each mark kind, painting them into the image with
// anti-aliased edges (exact colours at the centre, untouched pixels beyond the radius,
// joints painted once, clamping at the border), and the PNG encoding.
#include <cmath>
#include <numbers>

#include <gtest/gtest.h>
#include <stb_image.h>

#include "feedback/Annotation.h"

namespace {

using feedback::AnnotationStroke;
using feedback::AnnotationTool;
using feedback::CapturedImage;
using feedback::Segment;
using Point = cgmath::Point2<float>;

// The top byte of a packed colour is its alpha, as the half-transparent red further down relies
// on. At full coverage this entry paints as 255, 77, 77 and the blue one as 77, 163, 255.
constexpr std::uint32_t kRed = feedback::kAnnotationPalette[0].packed;
constexpr std::uint32_t kBlue = feedback::kAnnotationPalette[2].packed;

// Four bytes per pixel, all 255, so the image is opaque white and a painted pixel shows as a drop
// in some channel.
CapturedImage White(int width, int height) {
    return {width, height, std::vector<std::uint8_t>(static_cast<std::size_t>(width * height * 4), 255)};
}

// Rows are packed without padding, so pixel (10, 8) of a 16 pixel wide image starts at byte (8 *
// 16 + 10) * 4 = 552. There is no range check: x and y must lie inside the image.
std::array<int, 4> PixelAt(const CapturedImage& image, int x, int y) {
    const std::uint8_t* p = &image.pixels[static_cast<std::size_t>((y * image.width + x) * 4)];
    return {p[0], p[1], p[2], p[3]};
}

// The default width of 4 gives a half width of 2, which the expected radii and coverages below are
// worked out from.
AnnotationStroke Stroke(AnnotationTool tool, std::vector<Point> points, float width = 4, std::uint32_t color = kRed) {
    return {tool, color, width, std::move(points)};
}

double Length(const Segment& s) { return std::hypot(s.end.x - s.start.x, s.end.y - s.start.y); }

// Undirected, so that the same side drawn the other way compares equal.
std::vector<std::array<float, 4>> SideSet(const std::vector<Segment>& segments) {
    std::vector<std::array<float, 4>> sides;
    for (const Segment& s : segments) {
        std::array<float, 4> a{s.start.x, s.start.y, s.end.x, s.end.y};
        std::array<float, 4> b{s.end.x, s.end.y, s.start.x, s.start.y};
        // Keeps the lexicographically smaller of the two directions: a side from (10, 3) to (2, 3)
        // is stored as 2, 3, 10, 3, the same as its reverse.
        sides.push_back(std::min(a, b));
    }
    // Sorting removes the drawing order too, so only the set of sides is compared.
    std::sort(sides.begin(), sides.end());
    return sides;
}

TEST(AnnotationSegments, BoxesAreTheSameRectangleEitherWay) {
    // Only the first and last points of a box stroke count as corners; the middle point (9, 9)
    // must leave no trace, or the two side sets would differ.
    const auto forward = feedback::StrokeSegments(Stroke(AnnotationTool::Box, {{2, 3}, {9, 9}, {10, 8}}));
    const auto backward = feedback::StrokeSegments(Stroke(AnnotationTool::Box, {{10, 8}, {2, 3}}));
    ASSERT_EQ(forward.size(), 4u);
    ASSERT_EQ(backward.size(), 4u);
    EXPECT_EQ(SideSet(forward), SideSet(backward));
    EXPECT_EQ(forward[0].start, (Point{2, 3}));
    EXPECT_EQ(forward[0].end, (Point{10, 3}));
}

TEST(AnnotationSegments, ArrowHeadsTable) {
    struct Case {
        const char* name;
        Point end;
        double head;
    };
    // The head is the smaller of half the shaft and four widths. The shaft to (6, 8) is 10 long,
    // giving 5 against 16; the one to (60, 80) is 100 long, giving 16 against 50.
    for (const Case c : {Case{"short arrow: half its length", {6, 8}, 5.0},
                         Case{"long arrow: four times the width", {60, 80}, 16.0}}) {
        SCOPED_TRACE(c.name);
        const auto segments = feedback::StrokeSegments(Stroke(AnnotationTool::Arrow, {{0, 0}, c.end}));
        ASSERT_EQ(segments.size(), 3u);
        EXPECT_EQ(segments[0].start, (Point{0, 0}));
        EXPECT_EQ(segments[0].end, c.end);
        const double shaft = std::atan2(c.end.y, c.end.x);
        for (int wing = 1; wing <= 2; ++wing) {
            const Segment& s = segments[static_cast<std::size_t>(wing)];
            // Both wings start at the tip and end behind it.
            EXPECT_EQ(s.start, c.end);
            EXPECT_NEAR(Length(s), c.head, 1e-4);
            // Each wing points back along the shaft, 0.5 rad off it: first clockwise in
            // screen terms (angle - 0.5), then the other way.
            const double back = std::atan2(s.start.y - s.end.y, s.start.x - s.end.x);
            // Start minus end is the direction from the wing's tail to the tip, so it can be
            // compared with the shaft angle directly. That angle is about 0.93 rad for both cases,
            // far enough from pi that the difference does not wrap.
            EXPECT_NEAR(back - shaft, wing == 1 ? -0.5 : 0.5, 1e-5);
        }
    }
    // With no length there is no direction for wings, so only the zero-length shaft remains.
    const auto dot = feedback::StrokeSegments(Stroke(AnnotationTool::Arrow, {{3, 3}, {3, 3}}));
    ASSERT_EQ(dot.size(), 1u);
    EXPECT_EQ(Length(dot[0]), 0.0);
}

// A pen stroke of n points gives n - 1 segments that share their joints. A single point is the
// exception: it becomes a segment of zero length, so that a click still leaves a dot.
TEST(AnnotationSegments, PenAndEmptyStrokes) {
    const auto single = feedback::StrokeSegments(Stroke(AnnotationTool::Pen, {{4, 5}}));
    ASSERT_EQ(single.size(), 1u);
    EXPECT_EQ(single[0].start, (Point{4, 5}));
    EXPECT_EQ(single[0].end, (Point{4, 5}));
    const auto line = feedback::StrokeSegments(Stroke(AnnotationTool::Pen, {{0, 0}, {1, 0}, {1, 1}}));
    ASSERT_EQ(line.size(), 2u);
    EXPECT_EQ(line[1].start, (Point{1, 0}));
    EXPECT_EQ(line[1].end, (Point{1, 1}));
    // Without points there is nothing to draw for any of the three tools, and the first or last
    // point must not be read.
    for (const AnnotationTool tool : {AnnotationTool::Pen, AnnotationTool::Arrow, AnnotationTool::Box}) {
        EXPECT_TRUE(feedback::StrokeSegments(Stroke(tool, {})).empty());
    }
}

TEST(AnnotationRaster, PenDotIsExactAtTheCentreAndStopsAtTheRadius) {
    CapturedImage image = White(16, 16);
    // (8.5, 8.5) is the centre of pixel (8, 8), so that pixel has distance 0 and takes the full
    // colour.
    const AnnotationStroke dot = Stroke(AnnotationTool::Pen, {{8.5f, 8.5f}});
    feedback::RasterizeAnnotations(image, std::span(&dot, 1));
    EXPECT_EQ(PixelAt(image, 8, 8), (std::array<int, 4>{255, 77, 77, 255}));
    // Distance 2 from the centre: coverage 0.5, so green and blue halfway to 77.
    EXPECT_EQ(PixelAt(image, 10, 8), (std::array<int, 4>{255, 166, 166, 255}));
    // Half the width, 2, plus half a pixel of soft edge.
    const double r = 2.5;
    for (int y = 0; y < 16; ++y) {
        for (int x = 0; x < 16; ++x) {
            const double d = std::hypot(x + 0.5 - 8.5, y + 0.5 - 8.5);
            const bool white = PixelAt(image, x, y) == std::array<int, 4>{255, 255, 255, 255};
            // Pixel (10, 9) is about 2.24 from the centre and must be tinted; pixel (10, 10) is
            // about 2.83 away and must stay pure white.
            EXPECT_EQ(white, d >= r) << x << "," << y;
        }
    }
}

TEST(AnnotationRaster, StrokesInOrderJointsOnceAndClamping) {
    struct Probe {
        int x;
        int y;
        std::array<int, 4> rgba;
    };
    struct Case {
        const char* name;
        std::vector<AnnotationStroke> strokes;
        std::vector<Probe> probes;
    };
    // Red at half alpha: a pixel covered twice would come out darker than 166 in green.
    const std::uint32_t half_red = (kRed & 0x00FFFFFFu) | 0x80000000u;
    // In the joint case pixel (8, 8) lies on both segments. One coat at alpha 128 takes green from
    // 255 to 166; a second coat would take it on to about 121. In the clamping case the pen line
    // enters and leaves the image, so columns 0 and 15 are both painted, while the box lies wholly
    // outside. In the last case the finite point must not be painted either: one bad point drops
    // the whole stroke.
    const std::vector<Case> cases = {
        {"a later stroke paints over an earlier one",
         {Stroke(AnnotationTool::Pen, {{8.5f, 8.5f}}), Stroke(AnnotationTool::Pen, {{8.5f, 8.5f}}, 4, kBlue)},
         {{8, 8, {77, 163, 255, 255}}}},
        {"a joint is painted once",
         {Stroke(AnnotationTool::Pen, {{2.5f, 8.5f}, {8.5f, 8.5f}, {8.5f, 14.5f}}, 4, half_red)},
         {{8, 8, {255, 166, 166, 255}}, {5, 8, {255, 166, 166, 255}}, {8, 11, {255, 166, 166, 255}}}},
        {"marks running outside are clamped",
         {Stroke(AnnotationTool::Pen, {{-20.5f, 8.5f}, {40.5f, 8.5f}}),
          Stroke(AnnotationTool::Box, {{-30, -30}, {-20, -20}})},
         {{0, 8, {255, 77, 77, 255}}, {15, 8, {255, 77, 77, 255}}, {0, 0, {255, 255, 255, 255}}}},
        {"a stroke with a non-finite point is skipped",
         {Stroke(AnnotationTool::Pen, {{8.5f, 8.5f}, {std::nanf(""), 3}})},
         {{8, 8, {255, 255, 255, 255}}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new image per case, so paint from one case cannot satisfy the probes of the next.
        CapturedImage image = White(16, 16);
        feedback::RasterizeAnnotations(image, c.strokes);
        for (const Probe& probe : c.probes) {
            EXPECT_EQ(PixelAt(image, probe.x, probe.y), probe.rgba) << probe.x << "," << probe.y;
        }
    }
}

TEST(AnnotationRaster, MismatchedImageIsLeftAlone) {
    CapturedImage image = White(16, 16);
    // One row short: 960 bytes where 16 x 16 pixels need 1024. Painting by width and height alone
    // could write past the end.
    image.pixels.resize(16 * 15 * 4);
    const std::vector<std::uint8_t> before = image.pixels;
    const AnnotationStroke dot = Stroke(AnnotationTool::Pen, {{8.5f, 8.5f}});
    feedback::RasterizeAnnotations(image, std::span(&dot, 1));
    EXPECT_EQ(image.pixels, before);
}

TEST(ScreenshotPng, EmptyOrMismatchedImagesAreRefused) {
    CapturedImage mismatched = White(4, 4);
    mismatched.pixels.pop_back();
    // No size at all, a height of zero, and 63 bytes where 4 x 4 pixels need 64.
    for (const CapturedImage& image : {CapturedImage{}, CapturedImage{3, 0, {}}, mismatched}) {
        const auto png = feedback::EncodeScreenshotPng(image);
        ASSERT_FALSE(png.has_value());
        EXPECT_EQ(png.error(), "the screenshot has no pixels");
    }
}

TEST(ScreenshotPng, DecodesToTheSameRgba) {
    CapturedImage image{7, 5, {}};
    // The bytes wrap at 256 and vary in the alpha channel as well, so dropped or premultiplied
    // alpha would change the result. Unequal sides would reveal swapped width and height.
    for (int i = 0; i < 7 * 5 * 4; ++i) image.pixels.push_back(static_cast<std::uint8_t>(i * 7 + 3));
    const auto png = feedback::EncodeScreenshotPng(image);
    ASSERT_TRUE(png.has_value()) << png.error();
    // Byte 25 follows the 8 byte signature, the chunk length and type (4 + 4), width and height (4
    // + 4) and the bit depth (1), so the file must be longer than that before it is indexed.
    ASSERT_GT(png->size(), 26u);
    EXPECT_EQ((*png)[25], 6);  // IHDR colour type: RGBA
    int width = 0, height = 0, channels = 0;
    // The final 4 asks for RGBA output whatever the file holds, while channels reports what the
    // file itself stores. Only the latter shows that alpha was written.
    stbi_uc* decoded =
        stbi_load_from_memory(png->data(), static_cast<int>(png->size()), &width, &height, &channels, 4);
    ASSERT_NE(decoded, nullptr);
    EXPECT_EQ(width, 7);
    EXPECT_EQ(height, 5);
    EXPECT_EQ(channels, 4);
    EXPECT_EQ(std::vector<std::uint8_t>(decoded, decoded + 7 * 5 * 4), image.pixels);
    // The pixels belong to stb_image and must go back through its own release function; the
    // comparison above worked on a copy.
    stbi_image_free(decoded);
}

}  // namespace
