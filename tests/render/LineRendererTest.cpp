// The line renderer on the GPU: expanded lines are `width` pixels across and reach width/2
// beyond their ends, native lines are one pixel, dotted lines show 2 pixels in 6, colours
// follow the inherited colour and the fade, lines are clipped at the near plane, and
// degenerate calls draw nothing. World = NDC (identity view-projection) unless a camera is set.
#include <array>
#include <cmath>
#include <span>
#include <vector>

#include <gtest/gtest.h>

#include "SubRendererFixture.h"
#include "gfx/Gfx.h"
#include "render/LineRenderer.h"

namespace {

using gputest::Near;
using gputest::Rgba;
using gputest::TestImage;
using render::detail::LineInstance;
using render::detail::LineStyle;
using rendertest::IdentityTransforms;
using rendertest::kBlack;
using rendertest::SnapshotOfSize;
using P3 = cgmath::Point3<double>;

// 100 x 81: row 40 (from the top) is centred on NDC y = 0; NDC x = px / 50 - 1.
constexpr cgmath::Size<int> kSize{100, 81};
// The odd height is what makes this work: 81 rows put the middle at 40.5, the centre of row 40. An
// even height would put y = 0 on the border between two rows, and the exact row checks below would
// no longer hold.
constexpr int kRow = 40;
// The argument is a continuous pixel position, so a pixel centre ends in .5: 25.5 gives -0.49 and
// 74.5 gives 0.49. The 50 is half of kSize's width and has to change with it.
double NdcX(double pixel_x) { return pixel_x / 50.0 - 1.0; }

// The fixture passes identity transforms with a snapshot that still supplies the view size, so
// positions are read as NDC while widths stay in pixels.
class LineRendererTest : public rendertest::InitializedSubRendererTest<render::detail::LineRenderer> {
protected:
    // Draws one line record with `style` in the identity frame.
    TestImage RenderLine(const LineInstance& line, const LineStyle& style,
                         const drawing::FrameSnapshot& snapshot = SnapshotOfSize(kSize)) {
        // The draw runs inside the callback because it needs the pass that Render opens. The image
        // comes back by value, so a test can probe it afterwards.
        return Render(kSize, kBlack, [&] { DrawLine(line, style, snapshot); });
    }
    void DrawLine(const LineInstance& line, const LineStyle& style, const drawing::FrameSnapshot& snapshot) const {
        // A span over the single record uploads its bytes as a one-element instance buffer, which
        // matches the count of 1 given to the draw.
        const gfx::Buffer buffer =
            gfx::MakeBuffer({.data = std::as_bytes(std::span(&line, 1)), .label = "test-line"});
        renderer_.DrawLineInstances(buffer, 0, 1, snapshot, IdentityTransforms(), style);
        gfx::Destroy(buffer);
    }

    // The final 1.0f is explicit_color: by default the line keeps its own colour against an
    // inherited one. Tests of inheritance overwrite that field.
    static LineInstance Horizontal(double from_pixel, double to_pixel, std::array<float, 4> color = {1, 1, 1, 1}) {
        return {{float(NdcX(from_pixel)), 0, 0}, {float(NdcX(to_pixel)), 0, 0}, color, 1.0f};
    }

};

TEST_F(LineRendererTest, ExpandedLineIsWidthAcrossAndReachesHalfWidthBeyondItsEnds) {
    // Ends at pixel centres 25.5 and 74.5: the 3-pixel quad spans x 24..76 and y 39..42.
    const TestImage image = RenderLine(Horizontal(25.5, 74.5), {.width = 3, .depth_tested = false});
    // The quad's edges fall on whole pixel borders (25.5 - 1.5 = 24, 74.5 + 1.5 = 76), so pixels
    // are covered fully or not at all and exact comparison is possible. ASSERT stops at the first
    // miss instead of reporting some 150 pixels.
    for (int y = kRow - 1; y <= kRow + 1; ++y) {
        for (int x = 24; x <= 75; ++x) ASSERT_EQ(image.At(x, y), gputest::kWhite) << x << "," << y;
    }
    // Rows 38 and 42 touch the quad from outside. A line one pixel too wide, or shifted by a row,
    // lights one of them.
    for (int x = 24; x <= 75; ++x) {
        EXPECT_EQ(image.At(x, kRow - 2), kBlack) << x;
        EXPECT_EQ(image.At(x, kRow + 2), kBlack) << x;
    }
    // Columns 23 and 76 do the same for the length: an extension of more than half the width would
    // reach them.
    for (int y = kRow - 1; y <= kRow + 1; ++y) {
        EXPECT_EQ(image.At(23, y), kBlack);
        EXPECT_EQ(image.At(76, y), kBlack);
    }
    gputest::SaveIfFailed(image, "wide");
}

TEST_F(LineRendererTest, NativeLineIsOnePixelWhateverTheWidth) {
    // Width 5 and the dots are set so that the test can show they have no effect in native mode:
    // an expanded line of that width would light rows 38 to 42, and dots would leave gaps in row
    // 40.
    const TestImage image = RenderLine(Horizontal(25.5, 74.5), {.width = 5, .dotted = true, .native = true});
    // The loop stays more than a pixel inside the ends at 25.5 and 74.5, since which end pixels a
    // native line lights depends on the rasteriser's rules.
    for (int x = 27; x <= 72; ++x) {
        EXPECT_EQ(image.At(x, kRow), gputest::kWhite) << x;
        EXPECT_EQ(image.At(x, kRow - 1), kBlack) << x;
        EXPECT_EQ(image.At(x, kRow + 1), kBlack) << x;
    }
    gputest::SaveIfFailed(image, "native");
}

TEST_F(LineRendererTest, DottedLineShowsTwoPixelsInSixFromItsStart) {
    // From 10.5 to 90.5, width 2: the quad starts at 9.5 and its 82 pixels carry the 80-pixel
    // line position, so position = (x + 0.5 - 9.5) * 80 / 82 at a pixel centre.
    const TestImage image = RenderLine(Horizontal(10.5, 90.5), {.width = 2, .depth_tested = false, .dotted = true});
    // `drawn` counts lit pixels over the whole line, while `checked` counts only those compared
    // with the expected pattern.
    int drawn = 0;
    int checked = 0;
    for (int x = 10; x <= 90; ++x) {
        // Pixel 10 has position 1.0 * 80 / 82 = 0.98 and is lit; pixel 12 has 3.0 * 80 / 82 =
        // 2.93, past the 2-pixel dot, and is dark.
        const double position = (x + 0.5 - 9.5) * 80.0 / 82.0;
        const double phase = std::fmod(position, 6.0);
        drawn += image.At(x, kRow) == gputest::kWhite ? 1 : 0;
        // Within 0.1 of a switch between dot and gap, rounding on the GPU may pick either side, so
        // such pixels are counted in `drawn` but not compared.
        if (std::abs(phase - 2.0) < 0.1 || phase < 0.1 || phase > 5.9) continue;  // on a boundary
        ++checked;
        EXPECT_EQ(image.At(x, kRow), phase < 2.0 ? gputest::kWhite : kBlack) << "pixel " << x << " phase " << phase;
    }
    // Guards the skip above: if too many pixels counted as boundary ones, the comparison would
    // pass while testing almost nothing.
    EXPECT_GT(checked, 60);
    // Two in six is a third, so 27 of the 81 pixels; the margin of 2 allows for the boundary
    // pixels and the cut-off last period.
    EXPECT_NEAR(drawn, 81 / 3, 2);
    gputest::SaveIfFailed(image, "dotted");
}

TEST_F(LineRendererTest, ColourTakesTheInheritedColourAndTheFade) {
    struct Case {
        const char* name;
        // At 1 the record's colour wins over an inherited one; at 0 the inherited colour replaces
        // it, provided one is given.
        float explicit_color;
        std::optional<drawing::Color> inherited;
        float fade;
        // The fade mixes towards 0.8 grey. At 0.65 the red channel goes from 1 to 1 - 0.65 * 0.2 =
        // 0.87, and the two zero channels rise to 0.65 * 0.8 = 0.52.
        std::array<float, 3> expected;
    };
    const std::array<float, 4> red{1, 0, 0, 1};
    const drawing::Color green{0, 1, 0, 1};
    const Case cases[] = {
        {"own colour", 1, std::nullopt, 0, {1, 0, 0}},
        {"explicit keeps its colour", 1, green, 0, {1, 0, 0}},
        {"inherited replaces", 0, green, 0, {0, 1, 0}},
        {"no inherited colour given", 0, std::nullopt, 0, {1, 0, 0}},
        {"faded 65 % towards grey", 1, std::nullopt, 0.65f, {1 - 0.65f * 0.2f, 0.52f, 0.52f}},
    };
    for (const Case& c : cases) {
        // Both ways of drawing lines have to give the same colour, so each case runs through both.
        for (const bool native : {false, true}) {
            SCOPED_TRACE(testing::Message() << c.name << (native ? ", native" : ", expanded"));
            LineInstance line = Horizontal(25.5, 74.5, red);
            line.explicit_color = c.explicit_color;
            const TestImage image = RenderLine(
                line, {.inherited_color = c.inherited, .width = 3, .fade = c.fade, .native = native});
            // Column 50 is in the middle of the line, away from its ends. The tolerance of 2 steps
            // in 255 absorbs rounding to 8 bits.
            EXPECT_TRUE(Near(image.At(50, kRow), rendertest::ToRgba({c.expected[0], c.expected[1], c.expected[2], 1}), 2));
        }
    }
}

TEST_F(LineRendererTest, DegenerateCallsDrawNothing) {
    // Each case spoils one input and leaves the others usable, so a missing check for that input
    // shows up under its own name.
    struct Case {
        const char* name;
        int instance_count;
        float width;
        cgmath::Size<int> view;
    };
    const Case cases[] = {
        {"no instances", 0, 1, kSize},     {"negative count", -1, 1, kSize}, {"zero width", 1, 0, kSize},
        {"negative width", 1, -2, kSize},  {"zero view width", 1, 1, {0, 81}}, {"zero view height", 1, 1, {100, 0}},
    };
    const LineInstance line = Horizontal(25.5, 74.5);
    // One valid record serves all cases. It would be visible at the probed pixel if a case did
    // draw.
    const gfx::Buffer buffer = gfx::MakeBuffer({.data = std::as_bytes(std::span(&line, 1)), .label = "test-line"});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        drawing::FrameSnapshot snapshot = SnapshotOfSize(kSize);
        // Only the view size in the snapshot changes; the render target keeps kSize, so the pass
        // itself stays valid and the line renderer alone has to cope with the empty view.
        snapshot.view_size = c.view;
        // The counter is read once for both modes. It also catches a draw call that reaches the
        // GPU but lights no pixel, which the probe below would miss.
        const auto draws_before = gfx::QueryStats().draws;
        for (const bool native : {false, true}) {
            const TestImage image = Render(kSize, kBlack, [&] {
                renderer_.DrawLineInstances(buffer, 0, c.instance_count, snapshot, IdentityTransforms(),
                                            {.width = c.width, .native = native});
            });
            EXPECT_EQ(image.At(50, kRow), kBlack);
        }
        EXPECT_EQ(gfx::QueryStats().draws, draws_before);
    }
    gfx::Destroy(buffer);
    // Segment lists: too few points or no width.
    const auto draws_before = gfx::QueryStats().draws;
    // A single point makes no segment. The second list is a proper segment across the view, so
    // there the zero width is the only reason to draw nothing.
    const std::vector<P3> one{{0, 0, 0}};
    const std::vector<P3> two{{-0.5, 0, 0}, {0.5, 0, 0}};
    // The returned image is not needed here, as the draw counter decides the result.
    Render(kSize, kBlack, [&] {
        const auto snapshot = SnapshotOfSize(kSize);
        renderer_.DrawSegments(one, {1, 1, 1, 1}, snapshot, IdentityTransforms(), 1, true);
        renderer_.DrawSegments(two, {1, 1, 1, 1}, snapshot, IdentityTransforms(), 0, true);
    });
    EXPECT_EQ(gfx::QueryStats().draws, draws_before);
}

TEST_F(LineRendererTest, SegmentsAreClippedAtTheNearPlane) {
    // Default camera: (4, -3, 0) and (5, -4, 0) lie behind the eye, the origin in front of it.
    const drawing::FrameSnapshot snapshot = SnapshotOfSize(kSize);
    // Clipping needs a real perspective view, so this test takes the snapshot's camera transforms
    // instead of the identity ones.
    const auto transforms = rendertest::TransformsOf(snapshot);
    // Every pixel that differs from black counts, including partly covered edge pixels, so a
    // result of 0 means that nothing at all was drawn.
    const auto count_lit = [](const TestImage& image) {
        int lit = 0;
        for (int y = 0; y < image.height; ++y) {
            for (int x = 0; x < image.width; ++x) lit += image.At(x, y) == kBlack ? 0 : 1;
        }
        return lit;
    };
    // One end lies behind the eye, where a plain perspective division would flip the point to the
    // wrong side of the view. The line has to be cut at the near plane before that.
    const std::vector<P3> crossing{{4, -3, 0}, {0, 0, 0}};
    const std::vector<P3> behind{{4, -3, 0}, {5, -4, 0}};
    // Points are taken in pairs, so only the hidden first segment remains. Joining the third point
    // to the second would give a line that reaches the visible origin and lights pixels.
    const std::vector<P3> odd{{4, -3, 0}, {5, -4, 0}, {0, 0, 0}};  // the last point is ignored
    const TestImage crossing_image = Render(
        kSize, kBlack, [&] { renderer_.DrawSegments(crossing, {1, 1, 1, 1}, snapshot, transforms, 2, true); });
    // A lower bound is enough: the cut line has to keep a substantial visible part, not just a
    // spot at the origin.
    EXPECT_GT(count_lit(crossing_image), 20);
    EXPECT_NE(crossing_image.At(50, kRow), kBlack);  // the origin's end is drawn
    const TestImage behind_image =
        Render(kSize, kBlack, [&] { renderer_.DrawSegments(behind, {1, 1, 1, 1}, snapshot, transforms, 2, true); });
    EXPECT_EQ(count_lit(behind_image), 0);
    const TestImage odd_image =
        Render(kSize, kBlack, [&] { renderer_.DrawSegments(odd, {1, 1, 1, 1}, snapshot, transforms, 2, true); });
    EXPECT_EQ(count_lit(odd_image), 0);
    gputest::SaveIfFailed(crossing_image, "crossing");
}

}  // namespace
