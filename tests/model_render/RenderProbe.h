// Shared by the tests that draw models end to end: a renderer and a snapshot target around
// every test, scene building and upload, one frame read back, and the expectations for
// probes (where a world point lands, the colour of a lit face, of the sky, line coverage).
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

#include <gtest/gtest.h>

#include "cgmath/Point.h"
#include "drawing/Camera.h"
#include "drawing/FrameSnapshot.h"
#include "drawing/RenderScene.h"
#include "fixtures/ModelFixtures.h"
#include "gpu_support/GpuTest.h"
#include "model/Model.h"
#include "render/Renderer.h"
#include "render/SnapshotTarget.h"

namespace modelrender {

using gputest::Rgba;
using gputest::TestImage;
using Point = cgmath::Point3<double>;

inline constexpr int kWidth = 480;
inline constexpr int kHeight = 320;
inline constexpr Rgba kClear{255, 0, 255, 255};

// Looks along +Y (or -Y with `from_behind`) at height z from distance 3 at x = centre_x, +Z up.
drawing::Camera StraightCamera(double centre_x, double z, bool from_behind = false);

struct Pixel {
    int x = 0;
    int y = 0;
};

class ModelRenderTest : public gputest::GpuTest {
protected:
    void SetUp() override;
    void TearDown() override;

    // Builds the model's render scene, uploads it and returns a snapshot that matches it:
    // default camera, the target's size, pixel scale 1.
    drawing::FrameSnapshot Upload(const model::Model& model);
    // Draws the snapshot into the target cleared to `clear` and reads it back.
    TestImage Render(const drawing::FrameSnapshot& snapshot, Rgba clear = kClear);

    render::Renderer renderer;
    render::SnapshotTarget target;
    drawing::RenderScene scene;  // the last one uploaded
};

// The unit cube fixture uploaded, with the snapshot of the default camera for it.
class UnitCubeTest : public ModelRenderTest {
protected:
    void SetUp() override;

    fixtures::UnitCube cube = fixtures::MakeUnitCube();
    drawing::FrameSnapshot snapshot;
};

// Framebuffer pixel (top-left origin) onto which a world point projects.
Pixel Project(const drawing::FrameSnapshot& snapshot, const Point& world);
// The world point `distance` metres from the eye that projects onto the centre of `pixel`.
Point WorldAt(const drawing::FrameSnapshot& snapshot, Pixel pixel, double distance);
// What the model shader writes for a lit side of `color` facing `normal` in this frame.
Rgba Lit(const drawing::FrameSnapshot& snapshot, const drawing::Color& color, const Point& normal, float fade = 0.0f);
// What the sky shader writes at a pixel (the sky or the ground, away from the horizon).
Rgba Sky(const drawing::FrameSnapshot& snapshot, Pixel pixel);

// a over b with a's alpha, as the translucent pipelines blend.
Rgba Blend(const std::array<float, 4>& a, Rgba b);
std::array<float, 4> ToFloats(Rgba c);

// How much of a line of colour `line` covers a pixel whose background is `background`
// (0 none, 1 full), from the channel that tells them apart best.
double Coverage(Rgba pixel, Rgba line, Rgba background);
// Sum of Coverage over rows y - 4 .. y + 4 of column x: the width of a horizontal line there.
double ColumnCoverage(const TestImage& image, int x, int y, Rgba line, Rgba background);

// Whether some pixel within `radius` of p is within `tolerance` of `color`.
::testing::AssertionResult NearSomewhere(const TestImage& image, Pixel p, int radius, Rgba color, int tolerance);

}  // namespace modelrender
