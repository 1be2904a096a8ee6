/*
 * Checks how the coordinate axes of a context frame are projected to normalised device coordinates
 * (NDC) for drawing. The projection tests turn a camera into FrameTransforms and hand that to
 * ProjectReferenceAxes with the context's placement. The result holds six half-axes in the order
 * +X, -X, +Y, -Y, +Z, -Z, where half-axis i starts at entry 2i and ends at 2i + 1. Vertex table
 * and pixel position of the origin are tested on their own.
 */
#include <cmath>
#include <optional>

#include <gtest/gtest.h>

#include "render/ReferenceAxes.h"

namespace {

using P3 = cgmath::Point3<double>;
using P3f = cgmath::Point3<float>;
using Axes = std::array<P3f, 12>;
using render::detail::FrameTransforms;
using render::detail::ProjectReferenceAxes;

// The default square size keeps the aspect ratio at 1, so the expected values can use one
// half-extent, distance times tan 22.5 degrees, for x and y alike.
FrameTransforms TransformsFor(const P3& eye, const P3& target, const P3& up, int width = 100, int height = 100) {
    drawing::FrameSnapshot snapshot;
    snapshot.camera.SetLookAt(eye, target, up);
    snapshot.framebuffer_size = {width, height};
    snapshot.view_size = {width, height};
    return render::detail::ComputeFrameTransforms(snapshot, std::nullopt, false);
}

cgmath::Point2<double> Project(const FrameTransforms& t, const P3& p) {
    const auto c = t.view_projection.Apply(p.x, p.y, p.z, 1.0);
    return {c[0] / c[3], c[1] / c[3]};
}

void ExpectNdc(const P3f& actual, double x, double y, const char* what) {
    EXPECT_NEAR(actual.x, x, 1e-5) << what;
    EXPECT_NEAR(actual.y, y, 1e-5) << what;
    EXPECT_EQ(actual.z, 1.0f) << what;
}

void ExpectAllFiniteAtDepthOne(const Axes& axes) {
    for (const P3f& p : axes) {
        EXPECT_TRUE(cgmath::IsFinite(p));
        EXPECT_EQ(p.z, 1.0f);
    }
}

TEST(ReferenceAxes, VertexTableIsRedGreenBlueWithDashedNegativeHalves) {
    // 288 bytes are 12 vertices of six floats: index, four colour components and the negative
    // flag. Padding or a new field would change that layout and stop the build here.
    static_assert(sizeof(render::detail::kReferenceAxesVertices) == 288);
    const std::array<float, 4> colors[3] = {{211 / 255.0f, 47 / 255.0f, 47 / 255.0f, 1},
                                            {46 / 255.0f, 173 / 255.0f, 74 / 255.0f, 1},
                                            {41 / 255.0f, 98 / 255.0f, 1, 1}};
    for (int i = 0; i < 12; ++i) {
        const auto& v = render::detail::kReferenceAxesVertices[i];
        EXPECT_EQ(v.vertex_index, float(i));
        // Four vertices share a colour and two make a half-axis: vertex 6 has 6 / 4 = 1, green,
        // and 6 / 2 = 3, odd, so it belongs to -Y.
        EXPECT_EQ(v.color, colors[i / 4]);
        EXPECT_EQ(v.negative, (i / 2) % 2 == 1 ? 1.0f : 0.0f);
    }
}

TEST(ReferenceAxes, DefaultViewRunsEveryHalfAxisFromTheOriginToTheViewportEdge) {
    const drawing::Camera camera;
    const FrameTransforms t = TransformsFor(camera.GetEye(), camera.GetTarget(), camera.GetUp(), 960, 640);
    const Axes axes = ProjectReferenceAxes(t, cgmath::Affine3<double>::Identity());
    ExpectAllFiniteAtDepthOne(axes);
    const P3 directions[6] = {{1, 0, 0}, {-1, 0, 0}, {0, 1, 0}, {0, -1, 0}, {0, 0, 1}, {0, 0, -1}};
    for (int i = 0; i < 6; ++i) {
        SCOPED_TRACE(i);
        ExpectNdc(axes[2 * i], 0, 0, "origin");
        const P3f end = axes[2 * i + 1];
        EXPECT_NEAR(std::max(std::abs(end.x), std::abs(end.y)), 1.0, 1e-5);
        // Along the axis' own screen direction.
        const auto step = Project(t, directions[i] * 0.01);
        // The origin projects to (0, 0), so the short step is itself a screen direction. A zero
        // cross product puts the end on that line; the positive dot product below rules out the
        // opposite side.
        const double cross = step.x * end.y - step.y * end.x;
        EXPECT_NEAR(cross, 0.0, 1e-5);
        EXPECT_GT(step.x * end.x + step.y * end.y, 0.0);
    }
}

TEST(ReferenceAxes, ProjectionTable) {
    const double t8 = std::tan(std::acos(-1.0) / 8);  // tan 22.5 degrees
    // A context whose +X axis runs off to the left and away, its vanishing point
    // left of the view: the half-axis never enters the view.
    const P3 away_left = P3{-1.5 * t8, 1, 0} / cgmath::Length(P3{-1.5 * t8, 1, 0});
    // The direction (-1.5 * t8, 1) vanishes at x = -1.5, and the origin, 6 to the left at distance
    // 5, projects to x = -2.9. Both lie left of -1, so nothing between them is visible. The cross
    // product completes a right-handed frame.
    const auto rotated = cgmath::Affine3<double>::FromColumns(away_left, cgmath::Cross(P3{0, 0, 1}, away_left), {0, 0, 1},
                                                              {-6, 0, 0});
    struct Case {
        const char* name;
        P3 eye, target, up;
        cgmath::Affine3<double> context;
        // Expected NDC ends (start, end) of +X, -X, +Y, -Y, +Z, -Z; nullopt: not checked.
        std::array<std::optional<std::array<double, 4>>, 6> pairs;
    };
    const double oy = -0.4 / (5 * t8);
    const Case cases[] = {
        {"looking down Z: Z end-on collapses to the origin",
         {0, 0, 5}, {0, 0, 0}, {0, 1, 0}, cgmath::Affine3<double>::Identity(),
         {{{{0, 0, 1, 0}}, {{0, 0, -1, 0}}, {{0, 0, 0, 1}}, {{0, 0, 0, -1}}, {{0, 0, 0, 0}}, {{0, 0, 0, 0}}}}},
        {"axis going into the view ends at its vanishing point",
         {0.3, -5, 0.4}, {0.3, 0, 0.4}, {0, 0, 1}, cgmath::Affine3<double>::Identity(),
         {{std::nullopt, std::nullopt, {{-0.3 / (5 * t8), oy, 0, 0}}, std::nullopt, std::nullopt, std::nullopt}}},
        {"origin off-screen: drawn from the origin to where the axis leaves the view",
         {5, -5, 0.4}, {5, 0, 0.4}, {0, 0, 1}, cgmath::Affine3<double>::Identity(),
         {{{{-1 / t8, oy, 1, oy}}, {{-1 / t8, oy, -1 / t8, oy}}, std::nullopt, std::nullopt, std::nullopt, std::nullopt}}},
        {"vanishing point off-screen before the view: nothing drawn",
         {0, -5, 0}, {0, 0, 0}, {0, 0, 1}, rotated,
         {{{{-6 / (5 * t8), 0, -6 / (5 * t8), 0}}, std::nullopt, std::nullopt, std::nullopt, std::nullopt, std::nullopt}}},
    };
    for (const auto& tc : cases) {
        SCOPED_TRACE(tc.name);
        const Axes axes = ProjectReferenceAxes(TransformsFor(tc.eye, tc.target, tc.up), tc.context);
        ExpectAllFiniteAtDepthOne(axes);
        for (int i = 0; i < 6; ++i) {
            if (!tc.pairs[i]) continue;
            const auto& e = *tc.pairs[i];
            ExpectNdc(axes[2 * i], e[0], e[1], "start");
            ExpectNdc(axes[2 * i + 1], e[2], e[3], "end");
        }
    }
}

// The context origin behind the eye projects to a mirrored point (or, on the eye
// plane, to a division by zero). Only the visible part of each half-axis is drawn.
TEST(ReferenceAxes, OriginBehindOrOnTheEyePlaneDrawsOnlyTheVisibleParts) {
    const double t8 = std::tan(std::acos(-1.0) / 8);
    const FrameTransforms t = TransformsFor({0, -5, 0.5}, {0, 0, 0.5}, {0, 0, 1});
    struct Case {
        const char* name;
        P3 origin;
        std::array<double, 4> plus_y;  // start and end of +Y, entering the view towards its vanishing point
    };
    // First case: the line runs 0.5 below the eye and meets the bottom edge at distance 0.5 / t8 =
    // 1.21, where x is 0.2 / 0.5 = 0.4. Second case: it runs level with the eye and 1 to the
    // right, so it enters at (1, 0).
    const Case cases[] = {
        // Enters at the bottom edge where 0.5 m below the eye fills half the view height.
        {"3 m behind the eye", {0.2, -8, 0}, {0.2 / (0.5 / t8 * t8), -1, 0, 0}},
        {"on the eye plane", {1, -5, 0.5}, {1, 0, 0, 0}},
    };
    for (const auto& tc : cases) {
        SCOPED_TRACE(tc.name);
        const Axes axes = ProjectReferenceAxes(t, cgmath::Affine3<double>::Translation(tc.origin));
        ExpectAllFiniteAtDepthOne(axes);
        ExpectNdc(axes[4], tc.plus_y[0], tc.plus_y[1], "+Y start");
        ExpectNdc(axes[5], tc.plus_y[2], tc.plus_y[3], "+Y end");
        // Every other half-axis lies wholly behind the eye: a degenerate pair outside the view.
        for (const int axis : {0, 1, 3, 4, 5}) {
            SCOPED_TRACE(axis);
            // Equal ends give a line of zero length, and a coordinate beyond 1 keeps even that
            // single point out of the view.
            EXPECT_EQ(axes[2 * axis], axes[2 * axis + 1]);
            EXPECT_GT(std::max(std::abs(axes[2 * axis].x), std::abs(axes[2 * axis].y)), 1.0f);
        }
    }
}

TEST(ReferenceAxes, OriginScreenIsInFramebufferPixelsWithTheBackEndsYDirection) {
    // Only axes[0], the start of +X, is set, because the origin is read from there. With true, y
    // grows upwards and NDC y = 1 becomes 640; with false it becomes 0.
    Axes axes{};
    axes[0] = {-1, 1, 1};
    EXPECT_EQ(render::detail::AxesOriginScreen(axes, {960, 640}, true), (cgmath::Point2<float>{0, 640}));
    EXPECT_EQ(render::detail::AxesOriginScreen(axes, {960, 640}, false), (cgmath::Point2<float>{0, 0}));
    axes[0] = {0, 0, 1};
    EXPECT_EQ(render::detail::AxesOriginScreen(axes, {960, 640}, true), (cgmath::Point2<float>{480, 320}));
}

}  // namespace
