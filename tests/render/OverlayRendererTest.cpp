// Overlay drawing: which primitives each of the three passes draws, the stipple fill against
// its CPU reference, screen primitives on top of the model and world ones depth-tested
// against it, marker crosses of their size in pixels, screen points mapped into the world,
// dashed screen lines, and guide lines clipped to the frame's depth range.
#include <array>
#include <cmath>
#include <span>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "SubRendererFixture.h"
#include "gfx/Gfx.h"
#include "render/LineRenderer.h"
#include "render/ModelPipelines.h"
#include "render/OverlayRenderer.h"
#include "render/StipplePattern.h"

namespace {

using drawing::MarkerPrimitive;
using drawing::OverlayPrimitive;
using drawing::ScreenPrimitive;
using drawing::TextLabel;
using drawing::WorldPrimitive;
using gputest::Near;
using gputest::Rgba;
using gputest::TestImage;
using rendertest::kBlack;
using rendertest::SnapshotOfSize;
using rendertest::TransformsOf;
using P2 = cgmath::Point2<float>;
using P3 = cgmath::Point3<double>;

// Both sizes are odd, so the view's centre (50.5, 40.5) is a pixel centre and not a border. The
// marker and line tests need that for exact pixel counts.
constexpr cgmath::Size<int> kSize{101, 81};  // the origin of the default camera is pixel (50, 40)
constexpr drawing::Color kRedColor{1, 0, 0, 1};
// The same red as kRedColor, in the 8-bit form that is read back from the image; the float form
// goes into the primitives.
constexpr Rgba kRed{255, 0, 0, 255};

// View pixel (origin top left) of a world point.
P2 ToViewPixel(const P3& p, const drawing::FrameSnapshot& snapshot, const render::detail::FrameTransforms& transforms) {
    // Plain projection used to check the renderer's own mapping. It is meant for points in front
    // of the eye, since it divides by w without clipping.
    const auto c = transforms.view_projection.Apply(p.x, p.y, p.z, 1.0);
    // NDC -1 to 1 becomes 0 to the view width. For y the sign is turned, because NDC points up
    // while view pixels count down: NDC (0, 0) in a 640 x 480 view gives (320, 240).
    return {float((c[0] / c[3] * 0.5 + 0.5) * snapshot.view_size.width),
            float((0.5 - c[1] / c[3] * 0.5) * snapshot.view_size.height)};
}

// ---- CPU: screen points and marker crosses ---------------------------------------------------------

TEST(OverlayGeometry, ScreenPointsLandJustBeyondTheNearPlaneUnderTheirPixel) {
    // The two projections relate depth and pixels differently, so the mapping back into the world
    // is checked for both.
    for (const bool perspective : {true, false}) {
        drawing::FrameSnapshot snapshot = SnapshotOfSize({640, 480});
        snapshot.camera.SetPerspective(perspective);
        const auto transforms = TransformsOf(snapshot);
        const P3 eye = snapshot.camera.GetEye();
        // The unit viewing direction from the eye to the target, used below to measure depth.
        const P3 f = (snapshot.camera.GetTarget() - eye) / cgmath::Length(snapshot.camera.GetTarget() - eye);
        // A corner, the centre and two places near the edges; errors in aspect ratio or in the y
        // direction would not show at the centre alone.
        for (const P2 pixel : {P2{0, 0}, P2{320, 240}, P2{10.5f, 470}, P2{639, 1}}) {
            SCOPED_TRACE(testing::Message() << (perspective ? "perspective " : "orthographic ") << pixel.x << ","
                                            << pixel.y);
            const P3 world = render::detail::ScreenPointToWorld(pixel, snapshot, transforms);
            // Projecting the result again has to give the pixel it came from, which tests the
            // mapping without repeating its formula.
            const P2 back = ToViewPixel(world, snapshot, transforms);
            EXPECT_NEAR(back.x, pixel.x, 1e-3);
            EXPECT_NEAR(back.y, pixel.y, 1e-3);
            // The dot product measures depth along the view axis, not distance from the eye, so
            // the value is the same for centre and corner pixels. The extra 1 % keeps the point
            // from being clipped at the near plane.
            EXPECT_NEAR(cgmath::Dot(world - eye, f), 1.01 * transforms.near_plane, 1e-6);
        }
    }
}

// In orthographic views too, also for points far from the target's depth.
TEST(OverlayGeometry, MarkerCrossSpansItsSizeInPixels) {
    for (const bool perspective : {true, false}) {
        drawing::FrameSnapshot snapshot = SnapshotOfSize({640, 480});
        snapshot.camera.SetPerspective(perspective);
        const auto transforms = TransformsOf(snapshot);
        // The points lie at different depths. In perspective the cross has to grow in the world
        // with depth to keep its size in pixels; in an orthographic view it must not.
        for (const P3 point : {P3{0, 0, 0}, P3{0.5, 0.3, 0.2}, P3{-1, 1, 0}, P3{-2, 2, -1}}) {
            for (const float size : {10.0f, 3.0f}) {
                SCOPED_TRACE(testing::Message() << (perspective ? "perspective " : "orthographic ") << point.x << ","
                                                << point.y << "," << point.z << " size " << size);
                // The four points are two segments: left to right, then bottom to top. At the
                // view's centre (320, 240) a size of 10 gives x from 315 to 325.
                const auto cross = render::detail::MarkerCross(point, size, snapshot);
                const P2 left = ToViewPixel(cross[0], snapshot, transforms);
                const P2 right = ToViewPixel(cross[1], snapshot, transforms);
                const P2 bottom = ToViewPixel(cross[2], snapshot, transforms);
                const P2 top = ToViewPixel(cross[3], snapshot, transforms);
                EXPECT_NEAR(right.x - left.x, size, 1e-3);
                EXPECT_NEAR(right.y - left.y, 0, 1e-3);
                // Bottom minus top is positive because view pixels count downwards.
                EXPECT_NEAR(bottom.y - top.y, size, 1e-3);
                EXPECT_NEAR(bottom.x - top.x, 0, 1e-3);
            }
        }
    }
}

// ---- GPU -------------------------------------------------------------------------------------------

class OverlayRendererTest : public rendertest::SubRendererTest {
protected:
    void SetUp() override {
        SubRendererTest::SetUp();
        // Without this return, a failed base SetUp would be followed by attempts to make GPU
        // objects.
        if (HasFatalFailure()) return;
        // The shader comes first, because both this fixture's model pipeline and the overlay
        // renderer are built on it.
        model_shader_ = render::detail::MakeModelShader();
        model_pipeline_ = render::detail::MakeModelPipeline(model_shader_, render::detail::ModelPipeline::FrontOpaque,
                                                            gputest::kSampleCount);
        ASSERT_TRUE(gfx::IsValid(model_pipeline_));
        auto lines_ok = lines_.Initialize(gputest::kSampleCount);
        // Initialize reports failure through its return value, and the message is printed so that
        // a failed setup names its cause.
        ASSERT_TRUE(lines_ok.has_value()) << lines_ok.error().message;
        auto overlay_ok = overlay_.Initialize(model_shader_, gputest::kSampleCount);
        ASSERT_TRUE(overlay_ok.has_value()) << overlay_ok.error().message;
    }
    void TearDown() override {
        // The renderers give up their GPU objects in reverse order of creation, and before the
        // base class tears down what they were made on.
        overlay_.Release();
        lines_.Release();
        SubRendererTest::TearDown();
    }

    // Pass 0 draws stippled world fills, pass 1 plain world fills, lines and markers, pass 2
    // screen primitives. With `fills_first`, plain world fills move from pass 1 to pass 0. The
    // transforms come from the snapshot, so a test only has to change that.
    void DrawPass(const drawing::FrameSnapshot& snapshot, std::span<const OverlayPrimitive> primitives, int pass,
                  bool fills_first = false) const {
        render::detail::DrawOverlayPrimitives(lines_, snapshot, TransformsOf(snapshot), overlay_, primitives, pass,
                                              fills_first);
    }

    // A white opaque model quad over the whole view, close to the eye (NDC depth -0.9).
    void DrawNearModelQuad() const {
        std::vector<render::detail::GpuVertex> vertices;
        for (const auto& [x, y] : {std::pair{-1.0f, -1.0f}, {1.0f, -1.0f}, {1.0f, 1.0f}, {-1.0f, 1.0f}}) {
            // The mask of 1 marks the front as painted, so the quad keeps its own white.
            vertices.push_back({{x, y, -0.9f}, {0, 0, 1}, {1, 1, 1, 1}, {1, 1, 1, 1}, 1});
        }
        const std::array<std::uint32_t, 6> indices{0, 1, 2, 0, 2, 3};
        const gfx::Buffer vb = gfx::MakeBuffer({.data = std::as_bytes(std::span(vertices)), .label = "test-quad"});
        const gfx::Buffer ib = gfx::MakeBuffer(
            {.type = gfx::BufferType::Index, .data = std::as_bytes(std::span(indices)), .label = "test-quad-indices"});
        render::detail::ModelUniforms uniforms;
        // The quad is placed in NDC and ignores the camera, whereas the overlays drawn after it
        // use the snapshot's camera. They meet in the depth buffer, where -0.9 is near the front
        // of the range from -1 to 1.
        uniforms.view_projection = render::detail::Mat4::Identity();
        uniforms.model = render::detail::Mat4::Identity();
        uniforms.normal_matrix = render::detail::Mat4::Identity();
        gfx::Bindings bindings;
        bindings.vertex_buffers[0] = vb;
        bindings.index_buffer = ib;
        gfx::ApplyPipeline(model_pipeline_);
        gfx::ApplyBindings(bindings);
        gfx::ApplyUniforms(0, uniforms.AsFloats());
        gfx::Draw(0, 6, 1);
        gfx::Destroy(vb);
        gfx::Destroy(ib);
    }

    gfx::Shader model_shader_;
    gfx::Pipeline model_pipeline_;
    // The overlay code borrows this line renderer for its lines, so both have to be initialised
    // before DrawPass.
    render::detail::LineRenderer lines_;
    render::detail::OverlayRenderer overlay_;
};

// Triangles around the origin of the default camera.
std::vector<P3> WorldTriangle() { return {{-0.5, -0.5, 0}, {0.5, -0.5, 0}, {0, 0.5, 0}}; }
// In view pixels, from the top left. At row 40 the triangle runs from x = 40 to 60, so it covers
// the probed pixel (50, 40) with room to spare.
std::vector<P2> ScreenTriangle() { return {{30, 60}, {70, 60}, {50, 20}}; }

TEST_F(OverlayRendererTest, EachPassDrawsItsPrimitives) {
    // The same points appear again in a case without the guide flag, which does draw. The flag
    // alone therefore makes the difference.
    const auto guide_beyond_far = WorldPrimitive{.points = {{-60, 60, 0}, {-60, 70, 0}}, .guide = true};
    // The ends are 1000 units out on either side, far past what the view shows; the part inside
    // the depth range still has to be drawn, as a single line.
    auto guide_through_origin = WorldPrimitive{.points = {{-1000, 0, 0}, {1000, 0, 0}}, .guide = true};
    struct Case {
        const char* name;
        OverlayPrimitive primitive;
        bool fills_first;
        // Draw calls expected in passes 0, 1 and 2. A primitive appears in one pass at most;
        // drawing it in two would blend it twice.
        std::array<int, 3> draws;  // per pass
    };
    const Case cases[] = {
        {"plain world triangles", WorldPrimitive{.kind = drawing::kTriangles, .points = WorldTriangle()}, false, {0, 1, 0}},
        {"plain world triangles, fills first", WorldPrimitive{.kind = drawing::kTriangles, .points = WorldTriangle()},
         true, {1, 0, 0}},
        {"stippled world triangles",
         WorldPrimitive{.kind = drawing::kTriangles, .points = WorldTriangle(), .fill_mode = drawing::kStippledFill},
         false, {1, 0, 0}},
        {"world segments, fills first", WorldPrimitive{.points = {{0, 0, 0}, {1, 0, 0}}}, true, {0, 1, 0}},
        {"dashed world polyline",
         WorldPrimitive{.kind = drawing::kPolyline, .points = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}}, .line_pattern = drawing::kDashed},
         false, {0, 1, 0}},
        {"unknown world kind", WorldPrimitive{.kind = 7, .points = {{0, 0, 0}, {1, 0, 0}}}, false, {0, 0, 0}},
        {"guide through the scene", guide_through_origin, false, {0, 1, 0}},
        {"guide wholly beyond the far plane", guide_beyond_far, false, {0, 0, 0}},
        {"same line when not a guide", WorldPrimitive{.points = guide_beyond_far.points}, false, {0, 1, 0}},
        {"markers", MarkerPrimitive{.points = {{0, 0, 0}, {1, 0, 0}}, .size = 10}, true, {0, 1, 0}},
        {"screen triangles", ScreenPrimitive{.kind = drawing::kTriangles, .points = ScreenTriangle()}, true, {0, 0, 1}},
        {"stippled screen triangles",
         ScreenPrimitive{.kind = drawing::kTriangles, .points = ScreenTriangle(), .fill_mode = drawing::kStippledFill},
         false, {0, 0, 1}},
        {"dotted screen polyline",
         ScreenPrimitive{.kind = drawing::kPolyline, .points = {{10, 10}, {90, 10}, {90, 70}}, .line_pattern = drawing::kDotted},
         false, {0, 0, 1}},
        {"text label", TextLabel{.text = "ignored"}, false, {0, 0, 0}},
    };
    const drawing::FrameSnapshot snapshot = SnapshotOfSize(kSize);
    for (const Case& c : cases) {
        // Every pass is tried for every case, so a primitive that turns up in an additional pass
        // is noticed too.
        for (int pass = 0; pass < 3; ++pass) {
            SCOPED_TRACE(testing::Message() << c.name << ", pass " << pass);
            const auto before = gfx::QueryStats().draws;
            Render(kSize, kBlack, [&] { DrawPass(snapshot, std::span(&c.primitive, 1), pass, c.fills_first); });
            // Draw calls are compared instead of pixels, because some primitives lie outside the
            // view: the far line without the guide flag counts as 1 although it may light nothing.
            EXPECT_EQ(gfx::QueryStats().draws - before, std::uint64_t(c.draws[std::size_t(pass)]));
        }
    }
}

TEST_F(OverlayRendererTest, StippleFillMatchesTheDotPattern) {
    // Two screen triangles over the whole view, white on black: the written red is the coverage.
    for (const float pixel_scale : {1.0f, 2.0f, 0.001f}) {
        SCOPED_TRACE(testing::Message() << "pixel scale " << pixel_scale);
        drawing::FrameSnapshot snapshot = SnapshotOfSize({64, 48});
        snapshot.view_size = {64, 48};
        snapshot.pixel_scale = pixel_scale;
        const std::vector<OverlayPrimitive> fill{ScreenPrimitive{
            .kind = drawing::kTriangles,
            .points = {{0, 0}, {64, 0}, {64, 48}, {0, 0}, {64, 48}, {0, 48}},
            .color = {1, 1, 1, 1},
            .fill_mode = drawing::kStippledFill}};
        // The target takes its size from the snapshot here, not from kSize, so that the two
        // triangles fill it exactly.
        const TestImage image = Render(snapshot.framebuffer_size, kBlack, [&] { DrawPass(snapshot, fill, 2); });
        int off = 0;
        for (int y = 0; y < image.height; ++y) {
            for (int x = 0; x < image.width; ++x) {
                // The shader evaluates the pattern at pixel centres, hence the added 0.5.
                const double coverage = render::detail::StippleCoverage(x + 0.5, y + 0.5, pixel_scale);
                // White over black with coverage c leaves a red value of c * 255, for example
                // about 128 at half coverage. Differences up to 3 are accepted as rounding.
                off += std::abs(image.At(x, y).r - coverage * 255.0) <= 3.0 ? 0 : 1;
            }
        }
        EXPECT_EQ(off, 0);
        gputest::SaveIfFailed(image, "stipple");
    }
}

TEST_F(OverlayRendererTest, ScreenPrimitivesStayOnTopWhileWorldOnesHideBehindTheModel) {
    const drawing::FrameSnapshot snapshot = SnapshotOfSize(kSize);
    struct Case {
        const char* name;
        OverlayPrimitive primitive;
        // The pass in which this kind of primitive is drawn. In another pass nothing would be
        // drawn, and a hidden case would pass for the wrong reason.
        int pass;
        bool visible;
    };
    const Case cases[] = {
        {"screen triangle", ScreenPrimitive{.kind = drawing::kTriangles, .points = ScreenTriangle(), .color = kRedColor}, 2, true},
        {"world triangle", WorldPrimitive{.kind = drawing::kTriangles, .points = WorldTriangle(), .color = kRedColor}, 1, false},
        {"stippled world triangle",
         WorldPrimitive{.kind = drawing::kTriangles, .points = WorldTriangle(), .color = kRedColor, .fill_mode = drawing::kStippledFill},
         0, false},
        {"screen line", ScreenPrimitive{.points = {{10, 40}, {90, 40}}, .color = kRedColor, .line_width = 3}, 2, true},
        {"world line", WorldPrimitive{.points = {{-1, 0, 0}, {1, 0, 0}}, .color = kRedColor, .line_width = 3}, 1, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const TestImage image = Render(kSize, kBlack, [&] {
            // The model goes first and in the same render pass, so that its depth is already there
            // when the overlay is tested against it.
            DrawNearModelQuad();
            DrawPass(snapshot, std::span(&c.primitive, 1), c.pass);
        });
        // Pixel (50, 40) lies inside both triangles and on both lines, so red means the overlay
        // won and white means the model hides it.
        EXPECT_EQ(image.At(50, 40), c.visible ? kRed : gputest::kWhite);
        // A pixel outside every overlay shape: white shows that the model quad really was drawn
        // and covers the view.
        EXPECT_EQ(image.At(2, 2), gputest::kWhite);
        gputest::SaveIfFailed(image, "on-top");
    }
    // Without the model in front, the world triangle shows.
    const OverlayPrimitive world{WorldPrimitive{.kind = drawing::kTriangles, .points = WorldTriangle(), .color = kRedColor}};
    // The counterpart to the hidden cases: the same triangle is visible without the model, so it
    // was the depth test that removed it above.
    const TestImage shown = Render(kSize, kBlack, [&] { DrawPass(snapshot, std::span(&world, 1), 1); });
    EXPECT_EQ(shown.At(50, 40), kRed);
}

TEST_F(OverlayRendererTest, MarkerOfSizeTenSpansTenPixels) {
    // Size 10 around the origin's pixel centre (50.5, 40.5): arms from 45.5 to 55.5, and the
    // one-pixel line reaches half a pixel beyond: pixels 45..55.
    const drawing::FrameSnapshot snapshot = SnapshotOfSize(kSize);
    const std::vector<OverlayPrimitive> marker{MarkerPrimitive{.points = {{0, 0, 0}}, .size = 10, .color = kRedColor}};
    const TestImage image = Render(kSize, kBlack, [&] { DrawPass(snapshot, marker, 1); });
    int horizontal = 0;
    int vertical = 0;
    // A pixel counts when it is more than about half red, so faint edge pixels would not lengthen
    // the arm.
    for (int i = 0; i < kSize.width; ++i) horizontal += image.At(i, 40).r > 127 ? 1 : 0;
    for (int i = 0; i < kSize.height; ++i) vertical += image.At(50, i).r > 127 ? 1 : 0;
    // The arm of 10 pixels plus half a pixel at each end makes 11.
    EXPECT_EQ(horizontal, 11);
    EXPECT_EQ(vertical, 11);
    // The outermost pixels are fully red because the arm ends on pixel borders, 45.5 - 0.5 = 45
    // and 55.5 + 0.5 = 56. Their neighbours outside stay black, and so does the row above, which
    // shows that the arm is one pixel thick.
    EXPECT_EQ(image.At(45, 40), kRed);
    EXPECT_EQ(image.At(55, 40), kRed);
    EXPECT_EQ(image.At(44, 40), kBlack);
    EXPECT_EQ(image.At(56, 40), kBlack);
    EXPECT_EQ(image.At(45, 39), kBlack);
    gputest::SaveIfFailed(image, "marker");
}

TEST_F(OverlayRendererTest, DashedScreenLineShowsSixPixelsInTen) {
    const drawing::FrameSnapshot snapshot = SnapshotOfSize(kSize);
    // Row 40 is centred on y = 40.5; dashes start at x = 10 and run 6 on, 4 off.
    const std::vector<OverlayPrimitive> line{ScreenPrimitive{
        .points = {{10, 40.5f}, {90, 40.5f}}, .color = kRedColor, .line_pattern = drawing::kDashed}};
    const TestImage image = Render(kSize, kBlack, [&] { DrawPass(snapshot, line, 2); });
    for (int x = 10; x < 90; ++x) {
        // Distance of the pixel's centre from the start of the line, within one period of 10:
        // pixel 10 gives 0.5, pixel 17 gives 7.5.
        const double phase = std::fmod(x + 0.5 - 10.0, 10.0);
        // Pixels next to a change between dash and gap are left out. In the first period that
        // leaves pixels 11 to 14 to be red and pixels 17 and 18 to be black.
        if (phase > 1.0 && phase < 5.0) {
            EXPECT_EQ(image.At(x, 40), kRed) << x;
        } else if (phase > 7.0 && phase < 9.0) {
            EXPECT_EQ(image.At(x, 40), kBlack) << x;
        }
    }
    gputest::SaveIfFailed(image, "dashed");
}

TEST_F(OverlayRendererTest, ScreenPrimitivesNeedAViewSize) {
    drawing::FrameSnapshot snapshot = SnapshotOfSize(kSize);
    // Turning a pixel into a position in the view divides by the view size, so with an empty view
    // there is no valid result. The render target keeps its normal size.
    snapshot.view_size = {0, 0};
    // A plain fill, a stippled fill and a line, as these take different paths and each has to
    // notice the empty view.
    const std::vector<OverlayPrimitive> list{
        ScreenPrimitive{.kind = drawing::kTriangles, .points = ScreenTriangle()},
        ScreenPrimitive{.kind = drawing::kTriangles, .points = ScreenTriangle(), .fill_mode = drawing::kStippledFill},
        ScreenPrimitive{.points = {{10, 10}, {20, 20}}}};
    const auto before = gfx::QueryStats().draws;
    Render(kSize, kBlack, [&] { DrawPass(snapshot, list, 2); });
    // One comparison covers the whole list: a single draw from any of the three would raise the
    // counter.
    EXPECT_EQ(gfx::QueryStats().draws, before);
}

}  // namespace
