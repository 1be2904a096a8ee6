#include <cmath>
#include <optional>

#include <gtest/gtest.h>

#include "render/SkyParameters.h"

namespace {

using P3 = cgmath::Point3<double>;
using render::detail::SkyColor;
using render::detail::SkyParameters;
using render::detail::SkyRayHeight;

constexpr int kWidth = 960;
constexpr int kHeight = 640;

SkyParameters ParametersFor(const drawing::Camera& camera, bool studio = false) {
    drawing::FrameSnapshot snapshot;
    snapshot.camera = camera;
    snapshot.framebuffer_size = {kWidth, kHeight};
    snapshot.view_size = {kWidth, kHeight};
    return render::detail::MakeSkyParameters(render::detail::ComputeFrameTransforms(snapshot, std::nullopt, false),
                                             studio);
}

// NDC of a pixel centre, rows counted from the top.
double NdcX(int x) { return (x + 0.5) / kWidth * 2.0 - 1.0; }
double NdcY(int y) { return 1.0 - (y + 0.5) / kHeight * 2.0; }

// The colour at a pixel, with the shader's edge width taken from the next row.
std::array<int, 3> PixelColor(const SkyParameters& p, int x, int y) {
    const double e = std::max(std::abs(SkyRayHeight(p, NdcX(x), NdcY(y + 1)) - SkyRayHeight(p, NdcX(x), NdcY(y))), 1e-5);
    const auto c = SkyColor(p, NdcX(x), NdcY(y), e);
    return {int(std::lround(c[0] * 255)), int(std::lround(c[1] * 255)), int(std::lround(c[2] * 255))};
}

void ExpectColorNear(const std::array<int, 3>& actual, const std::array<int, 3>& expected, int tol) {
    for (int i = 0; i < 3; ++i) EXPECT_NEAR(actual[i], expected[i], tol) << "channel " << i;
}

TEST(SkyParameters, CarryTheSkyInverseAndTheUpWithTheEnvironmentFlag) {
    drawing::FrameSnapshot snapshot;
    snapshot.framebuffer_size = {10, 10};
    snapshot.camera.SetUp({0, 0, 2});
    const auto t = render::detail::ComputeFrameTransforms(snapshot, std::nullopt, true);
    const SkyParameters sky = render::detail::MakeSkyParameters(t, false);
    EXPECT_EQ(sky.inverse_view_projection.m, t.sky_inverse_view_projection.m);
    EXPECT_EQ(sky.world_up, (std::array<float, 4>{0, 0, 1, 0}));
    EXPECT_EQ(render::detail::MakeSkyParameters(t, true).world_up[3], 1.0f);
}

TEST(SkyParameters, DefaultCameraHorizonAndColoursAt960By640) {
    const SkyParameters p = ParametersFor(drawing::Camera{});
    // Probe at x = 100, away from the screen line of the Z axis.
    int horizon = -1;
    for (int y = 0; y < kHeight; ++y) {
        if (SkyRayHeight(p, NdcX(100), NdcY(y)) < 0) {
            horizon = y;
            break;
        }
    }
    EXPECT_NEAR(horizon, 113, 1);
    ExpectColorNear(PixelColor(p, 100, 600), {191, 191, 198}, 3);
    ExpectColorNear(PixelColor(p, 100, 100), {191, 229, 245}, 4);
    const auto top = PixelColor(p, 100, 5);
    EXPECT_GT(top[2], top[0]);
    EXPECT_LT(top[0], 191 - 20);  // deeper than the horizon's blue
}

TEST(SkyParameters, ViewsStraightDownAndOrthographicAreUniform) {
    // World up is the camera's up: straight down with +Z up (a hair off vertical
    // keeps the basis defined).
    const SkyParameters down = ParametersFor(drawing::Camera({0, -1e-3, 10}, {0, 0, 0}, {0, 0, 1}, true, 45));
    drawing::Camera ortho;
    ortho.SetPerspective(false);
    const SkyParameters flat = ParametersFor(ortho);
    const double flat_h = SkyRayHeight(flat, 0, 0);
    for (const double x : {-1.0, -0.3, 0.0, 0.7, 1.0}) {
        for (const double y : {-1.0, -0.5, 0.2, 1.0}) {
            EXPECT_LT(SkyRayHeight(down, x, y), 0.0);
            const auto ground = SkyColor(down, x, y, 1e-3);
            EXPECT_EQ(ground, render::detail::kGroundColor);
            EXPECT_NEAR(SkyRayHeight(flat, x, y), flat_h, 1e-6);
        }
    }
    EXPECT_NEAR(flat_h, -std::sin(15 * std::acos(-1.0) / 180), 1e-6);  // the default camera looks 15 degrees down
}

TEST(SkyParameters, StudioBackdropIgnoresTheCameraAndIsLighterAtTheTop) {
    const SkyParameters a = ParametersFor(drawing::Camera{}, true);
    const SkyParameters b = ParametersFor(drawing::Camera({0, 0, 10}, {0, 0, 0}, {0, 1, 0}, false, 30), true);
    for (const double x : {-1.0, 0.0, 0.5}) {
        for (const double y : {-1.0, 0.0, 0.9}) EXPECT_EQ(SkyColor(a, x, y, 1e-3), SkyColor(b, x, y, 1e-3));
    }
    const auto top = SkyColor(a, 0, 1, 1e-3);
    const auto bottom = SkyColor(a, 0, -1, 1e-3);
    for (int i = 0; i < 3; ++i) {
        EXPECT_GT(top[i], bottom[i]);
        EXPECT_LE(top[i], render::detail::kStudioTopColor[i]);
        EXPECT_GE(bottom[i], render::detail::kStudioBottomColor[i] - render::detail::kStudioVignette);
    }
    // The centre is not darkened; the corners are, by at most the vignette.
    EXPECT_FLOAT_EQ(SkyColor(a, 0, 0, 1e-3)[0], (0.72f + 0.86f) / 2);
    EXPECT_LT(SkyColor(a, 1, 0, 1e-3)[0], (0.72f + 0.86f) / 2);
}

TEST(SkyParameters, HorizonIsAntiAliasedOverTheEdgeWidth) {
    // An up vector tilted so that some ray is exactly horizontal is not needed: the
    // colour at h = 0 is halfway between ground and the horizon's blue.
    SkyParameters p = ParametersFor(drawing::Camera({0, -5, 0}, {0, 0, 0}, {0, 0, 1}, true, 45));
    EXPECT_NEAR(SkyRayHeight(p, 0, 0), 0.0, 1e-6);
    const auto mid = SkyColor(p, 0, 0, 0.01);
    for (int i = 0; i < 3; ++i) {
        EXPECT_NEAR(mid[i], (render::detail::kGroundColor[i] + render::detail::kSkyHorizonColor[i]) / 2, 1e-3);
    }
}

}  // namespace
