/*
 * Draws a snapshot through the real renderer and works out on the CPU what its pixels should be,
 * so a test can compare the two. The fixture's SetUp must succeed before Upload, which stores the
 * built scene and returns a snapshot carrying that scene's serial and revision for Render to draw.
 * The projection, lighting and sky helpers all take their matrices from Transforms on the same
 * snapshot, so a changed camera moves the expectations along with the picture. The remaining
 * helpers only compare or mix colours and keep no state.
 */
#include "model_render/RenderProbe.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <optional>
#include <utility>

#include "drawing/FrameTransforms.h"
#include "gpu_support/ModelShaderReference.h"
#include "gfx/Gfx.h"
#include "render/FrameDrawing.h"
#include "render/ModelPipelines.h"
#include "render/SkyParameters.h"
#include "scene/BuildRenderScene.h"

namespace modelrender {

namespace {

// Clamps before scaling because a value outside 0..255 would wrap when narrowed to a byte. Halves
// round up: 0.5 gives 127.5 and then 128, while 1.2 gives 255.
std::uint8_t ToByte(double v) { return static_cast<std::uint8_t>(std::lround(std::clamp(v, 0.0, 1.0) * 255.0)); }

render::detail::FrameTransforms Transforms(const drawing::FrameSnapshot& snapshot) {
    // The clipping planes do not move a projected pixel or the light, so no bounds are needed.
    return render::detail::ComputeFrameTransforms(snapshot, std::nullopt, false);
}

}  // namespace

drawing::Camera StraightCamera(double centre_x, double z, bool from_behind) {
    const double y = from_behind ? 3.0 : -3.0;
    return drawing::Camera({centre_x, y, z}, {centre_x, 0, z}, {0, 0, 1}, true, 45.0);
}

void ModelRenderTest::SetUp() {
    GpuTest::SetUp();
    // A fatal assertion only leaves the function it stands in, so the base's failure has to be
    // checked here before the renderer is touched.
    if (HasFatalFailure()) return;
    auto initialized = renderer.Initialize(gputest::kSampleCount);
    ASSERT_TRUE(initialized.has_value()) << initialized.error().message;
    auto prepared = target.Prepare({kWidth, kHeight}, gputest::kSampleCount);
    ASSERT_TRUE(prepared.has_value()) << prepared.error();
}

// GoogleTest calls this even when SetUp stopped early. The base goes last, mirroring SetUp, where
// it came first.
void ModelRenderTest::TearDown() {
    target.Release();
    renderer.Shutdown();
    GpuTest::TearDown();
}

void UnitCubeTest::SetUp() {
    ModelRenderTest::SetUp();
    if (HasFatalFailure()) return;
    snapshot = Upload(cube.model);
}

drawing::FrameSnapshot ModelRenderTest::Upload(const model::Model& model) {
    auto built = scene::BuildRenderScene(model, nullptr, nullptr);
    EXPECT_TRUE(built.has_value()) << built.error().message;
    if (!built) return {};
    // Copied before the move below, since the serial and revision are still read from it
    // afterwards.
    scene = *built;
    auto uploaded = renderer.UploadScene(std::move(*built));
    EXPECT_TRUE(uploaded.has_value()) << uploaded.error().message;

    drawing::FrameSnapshot snapshot;
    snapshot.view_size = snapshot.framebuffer_size = {kWidth, kHeight};
    snapshot.model_serial = scene.model_serial;
    snapshot.model_revision = scene.model_revision;
    return snapshot;
}

TestImage ModelRenderTest::Render(const drawing::FrameSnapshot& snapshot, Rgba clear) {
    target.BeginPass(gputest::ClearTo(clear));
    renderer.Draw(snapshot);
    gfx::EndPass();
    gfx::Commit();
    auto pixels = target.ReadPixels();
    EXPECT_TRUE(pixels.has_value()) << pixels.error();
    // Keeps the frame's size but holds no pixels, so check the pixel count before probing the
    // image.
    if (!pixels) return {kWidth, kHeight, {}};
    return {kWidth, kHeight, std::move(*pixels)};
}

// Divides by w, then maps -1..1 onto the framebuffer with y flipped: ndc (0.5, 0.5) in 480 x 320
// lands on pixel (360, 80). Floor keeps a point just left of the frame at -1 instead of pulling it
// to 0. The point must lie in front of the eye, as w is not checked.
Pixel Project(const drawing::FrameSnapshot& snapshot, const Point& world) {
    const auto clip = Transforms(snapshot).view_projection.Apply(world.x, world.y, world.z, 1.0);
    const double ndc_x = clip[0] / clip[3];
    const double ndc_y = clip[1] / clip[3];
    const auto& size = snapshot.framebuffer_size;
    return {static_cast<int>(std::floor((ndc_x * 0.5 + 0.5) * size.width)),
            static_cast<int>(std::floor((0.5 - ndc_y * 0.5) * size.height))};
}

Point WorldAt(const drawing::FrameSnapshot& snapshot, Pixel pixel, double distance) {
    const render::detail::FrameTransforms transforms = Transforms(snapshot);
    const auto& size = snapshot.framebuffer_size;
    // The added half aims at the pixel's centre, so projecting the result gives the same pixel
    // back.
    const double ndc_x = (pixel.x + 0.5) / size.width * 2.0 - 1.0;
    const double ndc_y = 1.0 - (pixel.y + 0.5) / size.height * 2.0;
    const auto far = transforms.inverse_view_projection.Apply(ndc_x, ndc_y, 1.0, 1.0);
    const Point on_far{far[0] / far[3], far[1] / far[3], far[2] / far[3]};
    const Point direction = on_far - transforms.eye;
    // Only the direction of the far point matters. The distance runs along the ray through the
    // pixel, not along the view axis.
    return transforms.eye + direction * (distance / cgmath::Length(direction));
}

// The normal is passed on at the length given, and the shader's alpha is replaced by 255.
Rgba Lit(const drawing::FrameSnapshot& snapshot, const drawing::Color& color, const Point& normal,
                          float fade) {
    const std::array<float, 3> light = render::detail::LightDirection(Transforms(snapshot));
    const std::array<float, 3> n{static_cast<float>(normal.x), static_cast<float>(normal.y),
                                 static_cast<float>(normal.z)};
    const std::array<float, 4> shaded =
        shader_reference::ShadeModelFragment(color, n, light, render::detail::kLit, fade);
    return {ToByte(shaded[0]), ToByte(shaded[1]), ToByte(shaded[2]), 255};
}

Rgba Sky(const drawing::FrameSnapshot& snapshot, Pixel pixel) {
    const auto parameters = render::detail::MakeSkyParameters(Transforms(snapshot), snapshot.studio_environment);
    const auto& size = snapshot.framebuffer_size;
    const double ndc_x = (pixel.x + 0.5) / size.width * 2.0 - 1.0;
    const double ndc_y = 1.0 - (pixel.y + 0.5) / size.height * 2.0;
    const std::array<float, 3> rgb = render::detail::SkyColor(parameters, ndc_x, ndc_y, 1e-3);
    return {ToByte(rgb[0]), ToByte(rgb[1]), ToByte(rgb[2]), 255};
}

std::array<float, 4> ToFloats(Rgba c) { return {c.r / 255.0f, c.g / 255.0f, c.b / 255.0f, c.a / 255.0f}; }

// Colour in a is not premultiplied: red at alpha 0.5 over white gives (255, 128, 128).
Rgba Blend(const std::array<float, 4>& a, Rgba b) {
    const std::array<float, 4> under = ToFloats(b);
    const auto mix = [&](std::size_t i) { return ToByte(a[i] * a[3] + under[i] * (1.0f - a[3])); };
    return {mix(0), mix(1), mix(2), 255};
}

// With a black line on (200, 180, 190), red differs most, so a pixel with red 50 yields (50 - 200)
// / (0 - 200) = 0.75. Equal colours return 0 instead of dividing by zero.
double Coverage(Rgba pixel, Rgba line, Rgba background) {
    const std::array<int, 3> p{pixel.r, pixel.g, pixel.b};
    const std::array<int, 3> l{line.r, line.g, line.b};
    const std::array<int, 3> g{background.r, background.g, background.b};
    std::size_t best = 0;
    for (std::size_t i = 1; i < 3; ++i) {
        if (std::abs(l[i] - g[i]) > std::abs(l[best] - g[best])) best = i;
    }
    if (l[best] == g[best]) return 0.0;
    return std::clamp(double(p[best] - g[best]) / double(l[best] - g[best]), 0.0, 1.0);
}

// A line split 0.4 and 0.6 over two rows still sums to 1. Anything else within the nine rows adds
// to the sum too.
double ColumnCoverage(const TestImage& image, int x, int y, Rgba line, Rgba background) {
    double sum = 0.0;
    for (int row = y - 4; row <= y + 4; ++row) sum += Coverage(image.At(x, row), line, background);
    return sum;
}

::testing::AssertionResult NearSomewhere(const TestImage& image, Pixel p, int radius, Rgba color, int tolerance) {
    // The window is a square, so radius 1 tries nine pixels, corners included.
    for (int y = p.y - radius; y <= p.y + radius; ++y) {
        for (int x = p.x - radius; x <= p.x + radius; ++x) {
            if (gputest::Near(image.At(x, y), color, tolerance)) return ::testing::AssertionSuccess();
        }
    }
    return ::testing::AssertionFailure() << "no pixel within " << radius << " of (" << p.x << ',' << p.y << ") is within "
                                         << tolerance << " of " << color << "; centre " << image.At(p.x, p.y);
}

}  // namespace modelrender
