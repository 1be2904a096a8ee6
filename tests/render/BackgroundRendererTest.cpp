// The sky (against the CPU reference of its colour), the studio backdrop and the reference
// axes (solid positive halves, negative halves dashed 2 on, 3 off from the origin), probed
// in a 4-sample snapshot target.
#include <cmath>
#include <cstdlib>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "SubRendererFixture.h"
#include "cgmath/Affine3.h"
#include "render/BackgroundRenderer.h"
#include "render/SkyParameters.h"

namespace {

using gputest::Near;
using gputest::Rgba;
using gputest::TestImage;
using rendertest::SnapshotOfSize;
using rendertest::ToRgba;
using rendertest::TransformsOf;

constexpr cgmath::Size<int> kSkySize{960, 640};
constexpr Rgba kGround{191, 191, 198, 255};
constexpr int kSkyTolerance = 3;

// Looking down at the origin from 10 m with +Z up (a hair off the vertical, so that the up
// vector stays usable): +X runs right on screen, +Y up.
drawing::Camera TopView() { return {{0, -1e-4, 10}, {0, 0, 0}, {0, 0, 1}, true, 45}; }

class BackgroundRendererTest : public rendertest::InitializedSubRendererTest<render::detail::BackgroundRenderer> {
protected:
    TestImage RenderSky(const drawing::FrameSnapshot& snapshot) {
        const auto transforms = TransformsOf(snapshot);
        return Render(snapshot.framebuffer_size, rendertest::kBlack,
                      [&] { renderer_.DrawSky(transforms, snapshot.studio_environment); });
    }

    // The CPU reference at the centre of pixel (x, y), away from the horizon.
    static Rgba Reference(const drawing::FrameSnapshot& snapshot, int x, int y) {
        const auto parameters = render::detail::MakeSkyParameters(TransformsOf(snapshot), snapshot.studio_environment);
        const double ndc_x = (x + 0.5) / snapshot.framebuffer_size.width * 2.0 - 1.0;
        const double ndc_y = 1.0 - (y + 0.5) / snapshot.framebuffer_size.height * 2.0;
        const auto rgb = render::detail::SkyColor(parameters, ndc_x, ndc_y, 1e-5);
        return ToRgba({rgb[0], rgb[1], rgb[2], 1.0f});
    }

};

TEST_F(BackgroundRendererTest, SkyOfTheDefaultCameraMatchesTheReference) {
    const drawing::FrameSnapshot snapshot = SnapshotOfSize(kSkySize);
    const TestImage image = RenderSky(snapshot);
    // Column 100 keeps away from the screen line of the Z axis.
    EXPECT_TRUE(Near(image.At(100, 600), kGround, kSkyTolerance));
    EXPECT_TRUE(Near(image.At(100, 100), {191, 229, 245, 255}, 12));  // pale blue just above the horizon
    const Rgba top = image.At(100, 5);
    EXPECT_GT(top.b, top.r) << top;  // deeper blue higher up
    EXPECT_LT(top.r, image.At(100, 100).r) << top;
    for (const int y : {5, 40, 80, 100, 130, 300, 600, 639}) {
        EXPECT_TRUE(Near(image.At(100, y), Reference(snapshot, 100, y), kSkyTolerance)) << "row " << y;
        EXPECT_TRUE(Near(image.At(900, y), Reference(snapshot, 900, y), kSkyTolerance)) << "row " << y;
    }
    // The horizon: the first row from the top that shows the ground.
    int horizon = -1;
    for (int y = 0; y < kSkySize.height && horizon < 0; ++y) {
        if (Near(image.At(100, y), kGround, kSkyTolerance)) horizon = y;
    }
    EXPECT_NEAR(horizon, 113, 2);
    gputest::SaveIfFailed(image, "sky");
}

TEST_F(BackgroundRendererTest, SkyLookingStraightDownIsAllGround) {
    drawing::FrameSnapshot snapshot = SnapshotOfSize({96, 64});
    snapshot.camera = TopView();
    const TestImage image = RenderSky(snapshot);
    int off = 0;
    for (int y = 0; y < image.height; ++y) {
        for (int x = 0; x < image.width; ++x) off += Near(image.At(x, y), kGround, kSkyTolerance) ? 0 : 1;
    }
    EXPECT_EQ(off, 0);
    gputest::SaveIfFailed(image, "down");
}

TEST_F(BackgroundRendererTest, OrthographicSkyIsOneFlatColour) {
    drawing::FrameSnapshot snapshot = SnapshotOfSize({96, 64});
    snapshot.camera.SetPerspective(false);
    snapshot.camera.SetLookAt({3, -3, 3}, {0, 0, 3.2}, {0, 0, 1});  // looking slightly up: sky colour
    const TestImage image = RenderSky(snapshot);
    const Rgba centre = image.At(48, 32);
    EXPECT_TRUE(Near(centre, Reference(snapshot, 48, 32), kSkyTolerance));
    EXPECT_GT(centre.b, centre.r) << "expected sky, not ground";
    int off = 0;
    for (int y = 0; y < image.height; ++y) {
        for (int x = 0; x < image.width; ++x) off += Near(image.At(x, y), centre, 1) ? 0 : 1;
    }
    EXPECT_EQ(off, 0);
    gputest::SaveIfFailed(image, "ortho");
}

TEST_F(BackgroundRendererTest, StudioBackdropIgnoresTheCamera) {
    drawing::FrameSnapshot snapshot = SnapshotOfSize({96, 64});
    snapshot.studio_environment = true;
    const TestImage first = RenderSky(snapshot);
    snapshot.camera = TopView();
    const TestImage second = RenderSky(snapshot);
    EXPECT_EQ(first.pixels, second.pixels);
    for (const auto& [x, y] : {std::pair{48, 1}, {48, 32}, {48, 62}, {2, 2}, {93, 60}}) {
        EXPECT_TRUE(Near(first.At(x, y), Reference(snapshot, x, y), kSkyTolerance)) << x << "," << y;
    }
    const Rgba top = first.At(48, 0);
    const Rgba bottom = first.At(48, 63);
    EXPECT_GT(top.r, bottom.r);
    // Between the bottom and top greys, less at most the vignette.
    EXPECT_LE(top.r, std::lround(0.86 * 255));
    EXPECT_GE(bottom.r, std::lround((0.72 - 0.035) * 255));
    gputest::SaveIfFailed(first, "studio");
}

// Top view of an odd-sized target: the origin lies on the centre of pixel (50, 40), +X runs
// right along row 40.
TEST_F(BackgroundRendererTest, AxesArePositiveSolidAndNegativeDashedFromTheOrigin) {
    drawing::FrameSnapshot snapshot = SnapshotOfSize({101, 81});
    snapshot.camera = TopView();
    const auto transforms = TransformsOf(snapshot);
    const TestImage image = Render(snapshot.framebuffer_size, gputest::kWhite, [&] {
        renderer_.DrawAxes(transforms, snapshot.framebuffer_size, cgmath::Affine3<double>{});
    });
    constexpr Rgba kAxisRed{211, 47, 47, 255};
    constexpr Rgba kAxisGreen{46, 173, 74, 255};
    constexpr int kOriginX = 50;
    constexpr int kOriginY = 40;
    for (int x = kOriginX + 1; x < image.width; ++x) EXPECT_TRUE(Near(image.At(x, kOriginY), kAxisRed, 2)) << "+X at " << x;
    for (int x = 0; x < kOriginX; ++x) {
        const int distance = kOriginX - x;
        const Rgba expected = distance % 5 < 2 ? kAxisRed : gputest::kWhite;
        EXPECT_TRUE(Near(image.At(x, kOriginY), expected, 2)) << "-X at distance " << distance;
    }
    // The X axis is one pixel wide; Y (and Z, nearly end-on) keep to the centre column.
    for (const int x : {10, 30, 70, 90}) {
        EXPECT_EQ(image.At(x, kOriginY - 1), gputest::kWhite) << x;
        EXPECT_EQ(image.At(x, kOriginY + 1), gputest::kWhite) << x;
    }
    EXPECT_TRUE(Near(image.At(kOriginX, 75), kAxisGreen, 2));  // -Y, 35 pixels from the origin: a dash
    gputest::SaveIfFailed(image, "axes");
}

TEST_F(BackgroundRendererTest, AxesFollowTheContextTransform) {
    drawing::FrameSnapshot snapshot = SnapshotOfSize({101, 81});
    snapshot.camera = TopView();
    const auto transforms = TransformsOf(snapshot);
    // The context origin moved to +Y: the X axis leaves row 40 for a row above it.
    const auto context = cgmath::Affine3<double>::Translation({0, 1, 0});
    const TestImage image = Render(snapshot.framebuffer_size, gputest::kWhite,
                                   [&] { renderer_.DrawAxes(transforms, snapshot.framebuffer_size, context); });
    // 1 m is about 9.8 pixels at this distance; the line may straddle two rows.
    EXPECT_EQ(image.At(90, 40), gputest::kWhite);
    std::vector<int> red_rows;
    for (int y = 0; y < image.height; ++y) {
        if (image.At(90, y).r > image.At(90, y).g + 50) red_rows.push_back(y);
    }
    ASSERT_FALSE(red_rows.empty());
    EXPECT_GE(red_rows.front(), 29);
    EXPECT_LE(red_rows.back(), 32);
    gputest::SaveIfFailed(image, "context");
}

}  // namespace
