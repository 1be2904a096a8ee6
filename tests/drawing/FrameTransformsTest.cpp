/*
 * Checks how ComputeFrameTransforms turns a snapshot, optional scene bounds and a clip depth
 * convention into the matrices and depth range of a frame. The range starts from the origin's
 * depth D along the view and the scene radius r, as D - 1.5r to D + 2.5r, and is then widened by
 * drawn overlay points in the world that are not guides. The view projection is built on that
 * range, while the sky's keeps a fixed one. ClipToDepthRange cuts lines to the finished range.
 */
#include <algorithm>
#include <cmath>
#include <limits>
#include <functional>
#include <numbers>
#include <optional>
#include <vector>

#include <gtest/gtest.h>

#include "drawing/FrameTransforms.h"

namespace {

using P3 = cgmath::Point3<double>;
using P2 = cgmath::Point2<float>;
using Box = cgmath::BBox3<double>;
using render::detail::ComputeFrameTransforms;
using render::detail::FrameTransforms;
using render::detail::Mat4;

drawing::FrameSnapshot SnapshotOfSize(int width, int height) {
    drawing::FrameSnapshot snapshot;
    snapshot.framebuffer_size = {width, height};
    snapshot.view_size = {width, height};
    return snapshot;
}

// Unit view direction of a camera.
P3 ViewDirection(const drawing::Camera& camera) {
    // Eye and target must differ, or the division below is by zero.
    const P3 d = camera.GetTarget() - camera.GetEye();
    return d / cgmath::Length(d);
}

// The point `depth` metres ahead of the default camera's eye on its view axis.
P3 AheadOfDefaultEye(double depth) {
    // Valid for snapshots that keep the default eye and target; a negative depth gives a point
    // behind the eye.
    const drawing::Camera camera;
    return camera.GetEye() + ViewDirection(camera) * depth;
}

drawing::OverlayPrimitive WorldPoints(std::vector<P3> points) {
    return drawing::WorldPrimitive{drawing::kSegments, std::move(points)};
}

// At takes the column before the row, and a tol of 0 demands exact entries.
void ExpectIdentity(const Mat4& m, double tol) {
    for (int c = 0; c < 4; ++c) {
        for (int r = 0; r < 4; ++r) EXPECT_NEAR(m.At(c, r), c == r ? 1.0 : 0.0, tol) << "element " << c << "," << r;
    }
}

TEST(FrameTransforms, DefaultCameraWithoutSceneOrOverlaysSpansOneAndAHalfToFiveAndAHalf) {
    // With D = 3 and radius 1 the planes are 3 - 1.5 = 1.5 and 3 + 2.5 = 5.5.
    const FrameTransforms t = ComputeFrameTransforms(SnapshotOfSize(960, 640), std::nullopt, false);
    EXPECT_EQ(t.scene_radius, 1.0);
    EXPECT_NEAR(t.eye_distance, 3.0, 1e-8);
    EXPECT_FLOAT_EQ(t.near_plane, 1.5f);
    EXPECT_FLOAT_EQ(t.far_plane, 5.5f);
    EXPECT_EQ(t.eye, drawing::Camera{}.GetEye());
    EXPECT_EQ(t.target, (P3{0, 0, 0}));
    EXPECT_EQ(t.world_up, (std::array<float, 3>{0, 0, 1}));
}

TEST(FrameTransforms, SceneRadiusGrowsWithTheCornersDistanceFromTheOrigin) {
    struct Case {
        const char* name;
        std::optional<Box> bounds;
        double radius;
    };
    // The radius is the distance from the origin to the farthest corner, so a small object far off
    // still gives a large one: the root of 1000.5^2 + 0.5^2 + 0.5^2. A box with no extent at the
    // origin gets the minimum of 0.01.
    const Case cases[] = {
        {"no bounds", std::nullopt, 1.0},
        {"unit cube about the origin", Box{{-1, -1, -1}, {1, 1, 1}}, std::sqrt(3.0)},
        {"small object 1000 m away", Box{{1000, 0, 0}, {1000.5, 0.5, 0.5}}, std::sqrt(1000.5 * 1000.5 + 0.5)},
        {"a point at the origin", Box{{0, 0, 0}, {0, 0, 0}}, 0.01},
    };
    for (const auto& tc : cases) {
        SCOPED_TRACE(tc.name);
        const FrameTransforms t = ComputeFrameTransforms(SnapshotOfSize(100, 100), tc.bounds, false);
        EXPECT_NEAR(t.scene_radius, tc.radius, 1e-9);
        // Range about the origin's depth D = 3 (the scene's share of it).
        EXPECT_FLOAT_EQ(t.far_plane, float(3.0 + 2.5 * tc.radius));
        // For the object 1000 m away 3 - 1.5r is far below zero, so near stops at 0.001, while far
        // reaches about 2504.25.
        EXPECT_FLOAT_EQ(t.near_plane, float(std::max(3.0 - 1.5 * tc.radius, 0.001)));
    }
}

TEST(FrameTransforms, OverlayWorldPointsAndMarkersWidenTheRangeOthersNever) {
    struct Case {
        const char* name;
        std::function<void(drawing::FrameSnapshot&)> setup;
        float near_plane;
        float far_plane;
    };
    // A point at depth d pulls near down to d minus a slack and pushes far up to d plus it, where
    // the slack is the larger of 0.01 and d * 1e-5: 0.2 gives 0.19, 10 gives 10.01 and 5000 gives
    // 5000.05. There are no scene bounds here, so 1.5 and 5.5 are what remains when a primitive
    // does not count.
    const Case cases[] = {
        {"world point 0.2 m ahead", [](auto& s) { s.overlay.push_back(WorldPoints({AheadOfDefaultEye(0.2)})); },
         0.19f, 5.5f},
        {"marker behind the eye clamps near",
         [](auto& s) {
             // At depth -1 the marker would put near behind the eye, where a perspective
             // projection breaks down, so near stops at 0.001.
             s.overlay.push_back(drawing::MarkerPrimitive{{AheadOfDefaultEye(-1.0)}, 7.0f});
         },
         0.001f, 5.5f},
        {"point beyond the scene", [](auto& s) { s.overlay.push_back(WorldPoints({AheadOfDefaultEye(10.0)})); },
         1.5f, 10.01f},
        {"far point keeps a relative slack",
         [](auto& s) { s.overlay.push_back(WorldPoints({AheadOfDefaultEye(5000.0)})); }, 1.5f, 5000.05f},
        {"selection overlay counts",
         [](auto& s) { s.selection_overlay.push_back(WorldPoints({AheadOfDefaultEye(0.5)})); }, 0.49f, 5.5f},
        {"overlay with its draw flag clear",
         [](auto& s) {
             s.overlay.push_back(WorldPoints({AheadOfDefaultEye(0.2)}));
             // The point is still in the list; clearing the flag is what takes it out of the
             // range.
             s.draw_overlay = false;
         },
         1.5f, 5.5f},
        {"selection overlay with its draw flag clear",
         [](auto& s) {
             s.selection_overlay.push_back(WorldPoints({AheadOfDefaultEye(0.2), AheadOfDefaultEye(50.0)}));
             s.draw_selection_overlay = false;
         },
         1.5f, 5.5f},
        {"screen primitive",
         [](auto& s) {
             // Screen positions have no depth, so even far-off ones leave the planes alone.
             s.overlay.push_back(drawing::ScreenPrimitive{drawing::kSegments, {P2{0, 0}, P2{1e6f, -1e6f}}});
         },
         1.5f, 5.5f},
        {"text label",
         [](auto& s) { s.overlay.push_back(drawing::TextLabel{{-1e6f, 1e6f}, "label"}); }, 1.5f, 5.5f},
        {"context outline",
         [](auto& s) { s.context_outline.push_back(WorldPoints({AheadOfDefaultEye(0.2), AheadOfDefaultEye(50)})); },
         1.5f, 5.5f},
        // A guide line 2000 m long through the view would otherwise put near at
        // 0.001 and far at 1000, leaving the model no depth precision.
        {"guide line",
         [](auto& s) {
             auto guide = drawing::WorldPrimitive{drawing::kSegments, {AheadOfDefaultEye(-1000), AheadOfDefaultEye(1000)}};
             guide.guide = true;
             s.overlay.push_back(guide);
         },
         1.5f, 5.5f},
        {"same line not marked as guide",
         [](auto& s) { s.overlay.push_back(WorldPoints({AheadOfDefaultEye(-1000), AheadOfDefaultEye(1000)})); }, 0.001f,
         1000.01f},
    };
    for (const auto& tc : cases) {
        SCOPED_TRACE(tc.name);
        drawing::FrameSnapshot snapshot = SnapshotOfSize(960, 640);
        tc.setup(snapshot);
        const FrameTransforms t = ComputeFrameTransforms(snapshot, std::nullopt, true);
        // The tolerance grows with the expected value because neighbouring floats near 5000
        // already lie about 0.0005 apart.
        EXPECT_NEAR(t.near_plane, tc.near_plane, 1e-5 * std::max(1.0f, tc.near_plane));
        EXPECT_NEAR(t.far_plane, tc.far_plane, 1e-5 * std::max(1.0f, tc.far_plane));
    }
}

TEST(FrameTransforms, FarStaysAtLeastOneCentimetreBeyondNear) {
    // Looking away from the origin: the scene's range lies behind the eye.
    drawing::FrameSnapshot away = SnapshotOfSize(100, 100);
    // The origin is 10 m behind the eye, so D = -10 and far would be -7.5; it is raised to near +
    // 0.01 = 0.011.
    away.camera.SetLookAt({10, 0, 0}, {20, 0, 0}, {0, 0, 1});
    FrameTransforms t = ComputeFrameTransforms(away, std::nullopt, false);
    EXPECT_FLOAT_EQ(t.near_plane, 0.001f);
    EXPECT_FLOAT_EQ(t.far_plane, 0.011f);

    // Near pushed out by a far scene still keeps the relative gap.
    away.camera.SetLookAt({0, 0, 0}, {1, 0, 0}, {0, 0, 1});
    t = ComputeFrameTransforms(away, Box{{-1e7, 0, 0}, {-1e7, 0, 0}}, false);
    // The gap is the larger of 0.01 and near * 1e-5, the latter taking over once near passes 1000;
    // the last factor leaves room for rounding the planes to float.
    EXPECT_GE(double(t.far_plane), double(t.near_plane) + std::max(double(t.near_plane) * 1e-5, 0.01) * 0.999999);

    // An overlay point ahead of the eye extends far beyond it.
    away.camera.SetLookAt({10, 0, 0}, {20, 0, 0}, {0, 0, 1});
    away.overlay.push_back(WorldPoints({{15, 0, 0}}));
    t = ComputeFrameTransforms(away, std::nullopt, false);
    EXPECT_FLOAT_EQ(t.near_plane, 0.001f);
    EXPECT_FLOAT_EQ(t.far_plane, 5.01f);
}

// Clip coordinates of a world point.
std::array<double, 4> Clip(const Mat4& m, const P3& p) {
    // The result is not yet divided by w; callers divide or compare against w themselves.
    return m.Apply(p.x, p.y, p.z, 1.0);
}

// One vertex 1e39 m away made the depth range overflow single precision: every
// matrix turned to NaN and nothing was drawn, sky and axes included. The radius
// is clamped, so the camera stays usable however far the scene reaches.
TEST(FrameTransforms, AFarScenesMatricesStayFinite) {
    const auto finite = [](const Mat4& m) { return std::ranges::all_of(m.m, [](float v) { return std::isfinite(v); }); };
    const double inf = std::numeric_limits<double>::infinity();
    // 1e39 fits a double but not a float, 1e300 overflows even a double once squared, and the last
    // bound is infinite to begin with.
    for (const Box& bounds : {Box{{0, 0, 0}, {1e39, 0, 0}}, Box{{-1e300, 0, 0}, {1, 1, 1}}, Box{{0, 0, 0}, {inf, 0, 0}}}) {
        SCOPED_TRACE(bounds.max.x);
        for (const bool zero_to_one : {false, true}) {
            const FrameTransforms t = ComputeFrameTransforms(SnapshotOfSize(100, 100), bounds, zero_to_one);
            EXPECT_TRUE(finite(t.view_projection));
            EXPECT_TRUE(finite(t.inverse_view_projection));
            EXPECT_TRUE(std::isfinite(t.far_plane));
            // Clamping must not shrink the range to ordinary sizes: far still has to reach beyond
            // 1e30.
            EXPECT_GT(t.far_plane, 1e30f);
        }
    }
}

TEST(FrameTransforms, ProjectionMapsNearAndFarToTheBackEndsClipDepth) {
    struct Case {
        const char* name;
        bool perspective;
        bool zero_to_one;
        double near_ndc;  // clip z / w at the near distance
    };
    const Case cases[] = {
        {"perspective, 0..1 depth", true, true, 0.0},
        {"perspective, GL depth", true, false, -1.0},
        {"orthographic, 0..1 depth", false, true, 0.0},
        {"orthographic, GL depth", false, false, -1.0},
    };
    for (const auto& tc : cases) {
        SCOPED_TRACE(tc.name);
        drawing::FrameSnapshot snapshot = SnapshotOfSize(960, 640);
        snapshot.camera.SetPerspective(tc.perspective);
        const FrameTransforms t = ComputeFrameTransforms(snapshot, std::nullopt, tc.zero_to_one);
        const auto at_near = Clip(t.view_projection, AheadOfDefaultEye(t.near_plane));
        const auto at_far = Clip(t.view_projection, AheadOfDefaultEye(t.far_plane));
        // z is held against ndc * w: in perspective w is 1.5 here, so GL depth expects z = -1.5
        // and 0..1 depth expects 0.
        EXPECT_NEAR(at_near[2], tc.near_ndc * at_near[3], 1e-5);
        EXPECT_NEAR(at_far[2], at_far[3], 1e-5);
        if (tc.perspective) {
            EXPECT_NEAR(at_near[3], t.near_plane, 1e-6);  // w is the depth
        } else {
            EXPECT_EQ(at_near[3], 1.0);
        }
        // The target is the centre of the view.
        const auto centre = Clip(t.view_projection, t.target);
        EXPECT_NEAR(centre[0] / centre[3], 0.0, 1e-6);
        EXPECT_NEAR(centre[1] / centre[3], 0.0, 1e-6);
    }
}

TEST(FrameTransforms, ProjectionUsesTheVerticalFieldOfViewAndTheFramebufferAspect) {
    const drawing::Camera camera;
    const P3 f = ViewDirection(camera);
    // Rebuilds the camera's axes: r points right, and u needs no normalising because r and f are
    // perpendicular unit vectors.
    const P3 r = cgmath::Cross(f, camera.GetUp()) / cgmath::Length(cgmath::Cross(f, camera.GetUp()));
    const P3 u = cgmath::Cross(r, f);
    // About 1.243 m, so the right edge at aspect 2 lies about 2.485 m from the target. The
    // orthographic view is sized to match the perspective one at the target's distance, hence the
    // same points serve both.
    const double half_height = std::tan(std::numbers::pi / 8) * 3.0;  // at the target, 3 m away
    for (const bool perspective : {true, false}) {
        SCOPED_TRACE(perspective ? "perspective" : "orthographic");
        drawing::FrameSnapshot snapshot = SnapshotOfSize(200, 100);
        snapshot.camera.SetPerspective(perspective);
        const FrameTransforms t = ComputeFrameTransforms(snapshot, std::nullopt, false);
        const auto top = Clip(t.view_projection, camera.GetTarget() + u * half_height);
        EXPECT_NEAR(top[1] / top[3], 1.0, 1e-5);
        EXPECT_NEAR(top[0] / top[3], 0.0, 1e-5);
        const auto right = Clip(t.view_projection, camera.GetTarget() + r * (2.0 * half_height));
        EXPECT_NEAR(right[0] / right[3], 1.0, 1e-5);  // aspect 2: twice as wide
    }
}

// The sky's projection times rotation, recovered from the stored inverse. Its
// column 3 is the projection's column 3 (the rotation has no translation), and its
// row 2 is the projection's (2,2) times the rotation's row 2, which is -f.
TEST(FrameTransforms, SkyProjectionDepthEntriesForBothConventions) {
    struct Case {
        const char* name;
        bool perspective;
        bool zero_to_one;
        float e22;
        float e32;
    };
    // The entries follow from a fixed sky range of n = 1 and f = 2, whatever the scene. In
    // perspective, 0..1 depth gives -f / (f - n) = -2 and -f * n / (f - n) = -2, while GL depth
    // gives -(f + n) / (f - n) = -3 and -2 * f * n / (f - n) = -4.
    const Case cases[] = {
        {"perspective, 0..1 depth", true, true, -2, -2},
        {"perspective, GL depth", true, false, -3, -4},
        {"orthographic, 0..1 depth", false, true, -1, -1},
        {"orthographic, GL depth", false, false, -2, -3},
    };
    for (const auto& tc : cases) {
        SCOPED_TRACE(tc.name);
        drawing::FrameSnapshot snapshot = SnapshotOfSize(960, 640);
        snapshot.camera.SetPerspective(tc.perspective);
        // The eye far from the origin: the sky ignores the translation.
        snapshot.camera.SetLookAt({500, -300, 20}, {510, -290, 25}, {0, 0, 1});
        const FrameTransforms t = ComputeFrameTransforms(snapshot, Box{{-5, -5, 0}, {5, 5, 5}}, tc.zero_to_one);
        const Mat4 sky = t.sky_inverse_view_projection.Inverse();
        const P3 f = ViewDirection(snapshot.camera);
        const P3 row2{sky.At(0, 2), sky.At(1, 2), sky.At(2, 2)};
        EXPECT_NEAR(-cgmath::Dot(row2, f), tc.e22, 1e-5);
        EXPECT_NEAR(sky.At(3, 2), tc.e32, 1e-5);
        EXPECT_NEAR(sky.At(3, 0), 0.0, 1e-5);
        EXPECT_NEAR(sky.At(3, 1), 0.0, 1e-5);
        // In perspective w is the depth alone, so this constant term is 0; in orthographic w is 1
        // whatever the point.
        EXPECT_NEAR(sky.At(3, 3), tc.perspective ? 0.0 : 1.0, 1e-5);
        // The sky's orthographic height is as at distance 1, whatever the eye distance.
        if (!tc.perspective) {
            const P3 row1{sky.At(0, 1), sky.At(1, 1), sky.At(2, 1)};
            // Rotation rows have length 1, so this length is the projection's vertical scale,
            // about 2.414. The eye is 15 m from its target here; sizing the view by that distance
            // would give about 0.161.
            EXPECT_NEAR(cgmath::Length(row1), 1.0 / std::tan(std::numbers::pi / 8), 1e-4);
        }
    }
}

TEST(FrameTransforms, InverseViewProjectionUndoesTheViewProjection) {
    for (const bool zero_to_one : {true, false}) {
        for (const bool perspective : {true, false}) {
            drawing::FrameSnapshot snapshot = SnapshotOfSize(960, 640);
            snapshot.camera.SetPerspective(perspective);
            // Stretches the range to 0.04..80.01, which loses more precision in the inverse than
            // the sky's short range; the tolerances below differ accordingly.
            snapshot.overlay.push_back(WorldPoints({AheadOfDefaultEye(0.05), AheadOfDefaultEye(80)}));
            const FrameTransforms t = ComputeFrameTransforms(snapshot, Box{{-1, -1, 0}, {1, 1, 1}}, zero_to_one);
            SCOPED_TRACE(::testing::Message() << "perspective " << perspective << ", 0..1 depth " << zero_to_one);
            ExpectIdentity(t.inverse_view_projection * t.view_projection, 1e-4);
            ExpectIdentity(t.sky_inverse_view_projection.Inverse() * t.sky_inverse_view_projection, 1e-5);
        }
    }
}

TEST(FrameTransforms, WorldUpIsTheCamerasUpNormalised) {
    drawing::FrameSnapshot snapshot = SnapshotOfSize(10, 10);
    // The length is 5, giving 3/5 and 4/5. This up is not perpendicular to the view, and it is
    // passed on that way, without being tilted to fit the screen.
    snapshot.camera.SetUp({0, 3, 4});
    const FrameTransforms t = ComputeFrameTransforms(snapshot, std::nullopt, false);
    EXPECT_FLOAT_EQ(t.world_up[0], 0.0f);
    EXPECT_FLOAT_EQ(t.world_up[1], 0.6f);
    EXPECT_FLOAT_EQ(t.world_up[2], 0.8f);
}

TEST(FrameTransforms, ClipToDepthRangeKeepsThePartBetweenNearAndFar) {
    const FrameTransforms t = ComputeFrameTransforms(SnapshotOfSize(100, 100), std::nullopt, false);
    const drawing::Camera camera;
    const P3 f = ViewDirection(camera);
    // Perpendicular to the view, so moving along it leaves the depth unchanged.
    const P3 side = cgmath::Cross(f, camera.GetUp());
    const auto depth = [&](const P3& p) { return cgmath::Dot(p - camera.GetEye(), f); };
    struct Case {
        const char* name;
        P3 a;
        P3 b;
        std::optional<std::pair<double, double>> depths;  // of the clipped ends
    };
    // The guide's depth runs from -1000 to 1000, so depth 1.5 lies at (1.5 + 1000) / 2000 =
    // 0.50075 of its length and 5.5 at 0.50275. Reversing the line reverses the ends of the
    // result. At constant depth there is no such fraction, since the division would be by zero;
    // the line is kept or dropped whole.
    const Case cases[] = {
        {"2000 m guide along the view axis", AheadOfDefaultEye(-1000), AheadOfDefaultEye(1000), std::pair{1.5, 5.5}},
        {"reversed", AheadOfDefaultEye(1000), AheadOfDefaultEye(-1000), std::pair{5.5, 1.5}},
        {"inside", AheadOfDefaultEye(2), AheadOfDefaultEye(3), std::pair{2.0, 3.0}},
        {"across the view at constant depth", AheadOfDefaultEye(4) - side * 1000.0, AheadOfDefaultEye(4) + side * 1000.0,
         std::pair{4.0, 4.0}},
        {"wholly before near", AheadOfDefaultEye(0.5), AheadOfDefaultEye(1.0), std::nullopt},
        {"wholly beyond far", AheadOfDefaultEye(6), AheadOfDefaultEye(600), std::nullopt},
        {"constant depth behind the eye", AheadOfDefaultEye(-4) - side, AheadOfDefaultEye(-4) + side, std::nullopt},
    };
    for (const auto& tc : cases) {
        SCOPED_TRACE(tc.name);
        const auto clipped = render::detail::ClipToDepthRange(tc.a, tc.b, t);
        // ASSERT, because the checks below read both optionals once the clipped one is set.
        ASSERT_EQ(clipped.has_value(), tc.depths.has_value());
        if (!clipped) continue;
        EXPECT_NEAR(depth(clipped->first), tc.depths->first, 1e-6);
        EXPECT_NEAR(depth(clipped->second), tc.depths->second, 1e-6);
        // The clipped ends stay on the original line.
        const P3 dir = tc.b - tc.a;
        // Length of the cross product over length of dir is the distance from the line through a
        // and b.
        EXPECT_NEAR(cgmath::Length(cgmath::Cross(clipped->first - tc.a, dir)) / cgmath::Length(dir), 0.0, 1e-6);
        EXPECT_NEAR(cgmath::Length(cgmath::Cross(clipped->second - tc.a, dir)) / cgmath::Length(dir), 0.0, 1e-6);
    }
}

TEST(Mat4, DeterminantCofactorsAndInverseOfAKnownMatrix) {
    // Columns: a shear, a scale and a translation; det = 2 * 3 * 4 * 1.
    Mat4 m = Mat4::Identity();
    m.At(0, 0) = 2;
    m.At(1, 1) = 3;
    m.At(2, 2) = 4;
    m.At(1, 0) = 1;   // x += y
    m.At(3, 0) = 5;   // translation
    m.At(3, 2) = -7;
    EXPECT_DOUBLE_EQ(m.Determinant(), 24.0);
    EXPECT_DOUBLE_EQ(m.Cofactor(0, 0), 12.0);  // 3 * 4 * 1
    // The minor without column 1 and row 0 has a row of zeros; the sign pattern makes it -0.0,
    // which compares equal to 0.
    EXPECT_DOUBLE_EQ(m.Cofactor(1, 0), -0.0);
    EXPECT_DOUBLE_EQ(m.Cofactor(0, 1), -4.0);  // minus the minor without column 0, row 1
    const Mat4 inv = m.Inverse();
    ExpectIdentity(inv * m, 1e-6);
    ExpectIdentity(m * inv, 1e-6);
    // The arguments are m applied to (1, 2, 3) by hand, that is (9, 6, 5), so the inverse must
    // return that point.
    const auto p = inv.Apply(2 * 1 + 1 * 2 + 5, 3 * 2, 4 * 3 - 7, 1);
    EXPECT_NEAR(p[0], 1, 1e-6);
    EXPECT_NEAR(p[1], 2, 1e-6);
    EXPECT_NEAR(p[2], 3, 1e-6);
    EXPECT_NEAR(p[3], 1, 1e-6);

    // Swapping two rows flips the sign of the determinant.
    Mat4 swapped = Mat4::Identity();
    swapped.At(0, 0) = 0;
    swapped.At(1, 1) = 0;
    swapped.At(0, 1) = 1;
    swapped.At(1, 0) = 1;
    EXPECT_DOUBLE_EQ(swapped.Determinant(), -1.0);
    // The entries are 0 and 1 and the determinant is -1, so no rounding occurs and a tolerance of
    // 0 holds.
    ExpectIdentity(swapped.Inverse() * swapped, 0.0);
}

}  // namespace
