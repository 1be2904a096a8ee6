// The unit cube (0,0,0)-(1,1,1) seen from the default camera, drawn end to end: model,
// render scene, upload, one frame into the snapshot target and a PNG file. Probes check the
// sky above the horizon and the ground below, the two visible faces lit differently, black
// one-pixel edges, and the reference axes hidden by the cube at the model root.
#include <algorithm>
#include <filesystem>
#include <vector>

#include <gtest/gtest.h>
#include <stb_image.h>

#include "gfx/Gfx.h"
#include "model_render/RenderProbe.h"

namespace modelrender {
namespace {

namespace fs = std::filesystem;
using gputest::Near;

constexpr drawing::Color kWhite{1, 1, 1, 1};
constexpr Rgba kBlack{0, 0, 0, 255};
constexpr Rgba kAxisRed{211, 47, 47, 255};
constexpr Rgba kAxisGreen{46, 173, 74, 255};

class UnitCubeRender : public UnitCubeTest {
protected:
    // Whether a pixel lies outside the screen box of the cube's corners.
    bool OffTheCube(Pixel p) const {
        int left = kWidth, right = 0, top = kHeight, bottom = 0;
        for (int i = 0; i < 8; ++i) {
            const Pixel c = Project(snapshot, {double(i & 1), double((i >> 1) & 1), double((i >> 2) & 1)});
            left = std::min(left, c.x);
            right = std::max(right, c.x);
            top = std::min(top, c.y);
            bottom = std::max(bottom, c.y);
        }
        return p.x < left || p.x > right || p.y < top || p.y > bottom;
    }
};

TEST_F(UnitCubeRender, DefaultCameraShowsSkyLitFacesAndBlackEdgesInAPng) {
    const TestImage image = Render(snapshot);
    ASSERT_EQ(image.pixels.size(), std::size_t{kWidth} * kHeight * 4);

    // The frame as a PNG file, as the command-line snapshot writes it.
    const fs::path png = fs::path(::testing::TempDir()) / "zeltrav-unit-cube.png";
    ASSERT_TRUE(target.WritePng(png).has_value());
    int width = 0, height = 0, channels = 0;
    stbi_uc* decoded = stbi_load(png.c_str(), &width, &height, &channels, 4);
    ASSERT_NE(decoded, nullptr);
    EXPECT_TRUE(std::equal(image.pixels.begin(), image.pixels.end(), decoded));
    stbi_image_free(decoded);
    EXPECT_EQ(width, kWidth);
    EXPECT_EQ(height, kHeight);
    fs::remove(png);

    // Sky above the horizon, ground below it, away from the cube.
    const Pixel sky{10, 5};
    const Pixel ground{10, kHeight - 5};
    ASSERT_TRUE(OffTheCube(sky) && OffTheCube(ground));
    EXPECT_TRUE(Near(image.At(sky.x, sky.y), Sky(snapshot, sky), 3));
    EXPECT_GT(image.At(sky.x, sky.y).b, image.At(sky.x, sky.y).r);
    EXPECT_TRUE(Near(image.At(ground.x, ground.y), Rgba{191, 191, 198, 255}, 3));

    // The two faces the camera sees, white and lit from the camera, differently per side.
    const Pixel front = Project(snapshot, {0.5, 0, 0.5});
    const Pixel right = Project(snapshot, {1, 0.5, 0.5});
    const Rgba front_lit = Lit(snapshot, kWhite, {0, -1, 0});
    const Rgba right_lit = Lit(snapshot, kWhite, {1, 0, 0});
    EXPECT_TRUE(Near(image.At(front.x, front.y), front_lit, 3));
    EXPECT_TRUE(Near(image.At(right.x, right.y), right_lit, 3));
    EXPECT_GT(std::abs(int(front_lit.r) - int(right_lit.r)), 10);

    // The vertical edge between them: black and one pixel wide across its row. Where the
    // line falls between pixel centres its one pixel of black spreads over two.
    const Pixel edge = Project(snapshot, {1, 0, 0.5});
    const Rgba darker_face = front_lit.r < right_lit.r ? front_lit : right_lit;
    double black_width = 0.0;
    int touched = 0;
    for (int x = edge.x - 5; x <= edge.x + 5; ++x) {
        const double coverage = Coverage(image.At(x, edge.y), kBlack, darker_face);
        black_width += coverage;
        touched += coverage > 0.1 ? 1 : 0;
    }
    EXPECT_NEAR(black_width, 1.0, 0.3);
    EXPECT_LE(touched, 2);
    EXPECT_TRUE(Near(image.At(edge.x - 3, edge.y), front_lit, 3));
    EXPECT_TRUE(Near(image.At(edge.x + 3, edge.y), right_lit, 3));

    // At the model root the axes are drawn first: the cube hides the +Y axis behind it,
    // while the +X axis shows beyond the cube.
    const Pixel hidden_axis = Project(snapshot, {0, 0.5, 0});
    EXPECT_TRUE(Near(image.At(hidden_axis.x, hidden_axis.y), front_lit, 3));
    EXPECT_FALSE(NearSomewhere(image, hidden_axis, 1, kAxisGreen, 60));
    EXPECT_TRUE(NearSomewhere(image, Project(snapshot, {1.6, 0, 0}), 1, kAxisRed, 60));

    gputest::SaveIfFailed(image, "unit-cube");
}

std::size_t PixelsOf(const TestImage& image, Rgba color) {
    std::size_t count = 0;
    for (int y = 0; y < image.height; ++y) {
        for (int x = 0; x < image.width; ++x) count += image.At(x, y) == color ? 1 : 0;
    }
    return count;
}

TEST_F(UnitCubeRender, FrameOfAnotherModelStateShowsOnlyTheClearColour) {
    for (const bool other_serial : {false, true}) {
        SCOPED_TRACE(other_serial ? "serial" : "revision");
        drawing::FrameSnapshot stale = snapshot;
        (other_serial ? stale.model_serial : stale.model_revision) += 1;
        const TestImage image = Render(stale);
        EXPECT_EQ(PixelsOf(image, kClear), std::size_t{kWidth} * kHeight);
        gputest::SaveIfFailed(image, "stale");
    }
}

// An eye on its target gives no view direction: rather than smear non-finite matrices over
// the frame, nothing is drawn.
TEST_F(UnitCubeRender, UnusableCameraDrawsNothing) {
    drawing::FrameSnapshot degenerate = snapshot;
    degenerate.camera.SetEye(degenerate.camera.GetTarget());
    const TestImage image = Render(degenerate);
    EXPECT_EQ(PixelsOf(image, kClear), std::size_t{kWidth} * kHeight);
    gputest::SaveIfFailed(image, "degenerate-camera");
}

TEST_F(UnitCubeRender, BeforeAnyUploadOnlySkyAndAxesAreDrawn) {
    render::Renderer fresh;
    ASSERT_TRUE(fresh.Initialize(gputest::kSampleCount).has_value());
    target.BeginPass(gputest::ClearTo(kClear));
    fresh.Draw(snapshot);
    gfx::EndPass();
    auto pixels = target.ReadPixels();
    ASSERT_TRUE(pixels.has_value());
    const TestImage image{kWidth, kHeight, std::move(*pixels)};

    const Pixel front = Project(snapshot, {0.5, 0, 0.5});
    EXPECT_TRUE(Near(image.At(front.x, front.y), Sky(snapshot, front), 3));
    // Nothing hides the +Y axis now.
    EXPECT_TRUE(NearSomewhere(image, Project(snapshot, {0, 0.5, 0}), 1, kAxisGreen, 60));
    gputest::SaveIfFailed(image, "no-upload");
}

}  // namespace
}  // namespace modelrender
