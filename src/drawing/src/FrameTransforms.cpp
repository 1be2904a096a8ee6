// Notation: f view direction (unit, eye towards target), r right, u true up;
// D depth of the world origin along f; t = tan(fov / 2); (c, r) in a Mat4 is
// column c, row r.
#include "drawing/FrameTransforms.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <variant>

#include "SceneRadius.h"

namespace render::detail {

namespace {

using P3 = cgmath::Point3<double>;

// Near never comes closer to the eye than this, metres.
constexpr double kMinNear = 0.001;
// Relative and absolute slack kept around every depth that sets the range.
constexpr double kRelativeDepthSlack = 1e-5;
constexpr double kMinOverlayDepthSlack = 0.01;
// Scene range about the origin's depth, in scene radii.
constexpr double kFarRadii = 2.5;
constexpr double kNearRadii = 1.5;
// Depth range of the sky's projection.
constexpr double kSkyNear = 1.0;
constexpr double kSkyFar = 2.0;

// Widens [near, far] so that the depth x of a point fits, with slack.
void FitDepth(double x, double& near_depth, double& far_depth) {
    const double c = std::max(std::abs(x) * kRelativeDepthSlack, kMinOverlayDepthSlack);
    far_depth = std::max(far_depth, x + c);
    near_depth = std::min(near_depth, x - c);
}

// Every world point and marker of the list, except guide lines, widens the range.
void FitOverlay(const std::vector<drawing::OverlayPrimitive>& list, const P3& eye, const P3& f, double& near_depth,
                double& far_depth) {
    for (const auto& primitive : list) {
        const std::vector<P3>* points = nullptr;
        if (const auto* world = std::get_if<drawing::WorldPrimitive>(&primitive)) {
            if (!world->guide) points = &world->points;
        } else if (const auto* markers = std::get_if<drawing::MarkerPrimitive>(&primitive)) {
            points = &markers->points;
        }
        if (points == nullptr) continue;
        for (const P3& p : *points) FitDepth(cgmath::Dot(p - eye, f), near_depth, far_depth);
    }
}

// Right-handed look-at rotation and translation.
Mat4 ViewMatrix(const P3& eye, const P3& f, const P3& r, const P3& u, bool with_translation) {
    Mat4 view = Mat4::Identity();
    const P3 rows[3] = {r, u, -f};
    for (int row = 0; row < 3; ++row) {
        view.At(0, row) = float(rows[row].x);
        view.At(1, row) = float(rows[row].y);
        view.At(2, row) = float(rows[row].z);
        view.At(3, row) = with_translation ? float(-cgmath::Dot(rows[row], eye)) : 0.0f;
    }
    return view;
}

// `height` is the orthographic visible height; unused in perspective.
Mat4 ProjectionMatrix(bool perspective, double t, double aspect, double near_depth, double far_depth, double height,
                      bool zero_to_one_depth) {
    Mat4 p;
    const double n = near_depth;
    const double fa = far_depth;
    if (perspective) {
        p.At(0, 0) = float(1.0 / (t * aspect));
        p.At(1, 1) = float(1.0 / t);
        p.At(2, 3) = -1.0f;
        p.At(3, 3) = 0.0f;
        if (zero_to_one_depth) {
            p.At(2, 2) = float(fa / (n - fa));
            p.At(3, 2) = float(fa * n / (n - fa));
        } else {
            p.At(2, 2) = float(-(fa + n) / (fa - n));
            p.At(3, 2) = float(-2.0 * fa * n / (fa - n));
        }
    } else {
        p.At(0, 0) = float(2.0 / (aspect * height));
        p.At(1, 1) = float(2.0 / height);
        p.At(2, 3) = 0.0f;
        p.At(3, 3) = 1.0f;
        if (zero_to_one_depth) {
            p.At(2, 2) = float(-1.0 / (fa - n));
            p.At(3, 2) = float(-n / (fa - n));
        } else {
            p.At(2, 2) = float(-2.0 / (fa - n));
            p.At(3, 2) = float(-(fa + n) / (fa - n));
        }
    }
    return p;
}

}  // namespace

FrameTransforms ComputeFrameTransforms(const drawing::FrameSnapshot& snapshot,
                                       const std::optional<cgmath::BBox3<double>>& scene_bounds,
                                       bool zero_to_one_depth) {
    const drawing::Camera& camera = snapshot.camera;
    FrameTransforms out;
    out.target = camera.GetTarget();
    out.eye = camera.GetEye();
    out.scene_radius = drawing::detail::SceneRadius(scene_bounds);
    out.eye_distance = cgmath::Distance(out.eye, out.target);
    const P3 f = (out.target - out.eye) / out.eye_distance;

    // Scene range about the origin's depth, rounded to single precision.
    const double origin_depth = cgmath::Dot(P3{} - out.eye, f);
    const double slack = std::abs(origin_depth) * kRelativeDepthSlack;
    double far_depth = float(origin_depth + std::max(slack, kFarRadii * out.scene_radius));
    double near_depth = float(std::max(origin_depth - std::max(slack, kNearRadii * out.scene_radius), kMinNear));

    if (snapshot.draw_selection_overlay) FitOverlay(snapshot.selection_overlay, out.eye, f, near_depth, far_depth);
    if (snapshot.draw_overlay) FitOverlay(snapshot.overlay, out.eye, f, near_depth, far_depth);

    out.near_plane = float(std::max(near_depth, kMinNear));
    const double near_final = out.near_plane;
    out.far_plane = float(std::max(far_depth, near_final + std::max(near_final * kRelativeDepthSlack, kMinOverlayDepthSlack)));

    const P3 r = cgmath::Normalized(cgmath::Cross(f, camera.GetUp()));
    const P3 u = cgmath::Cross(r, f);
    const double aspect = double(float(snapshot.framebuffer_size.width) / float(snapshot.framebuffer_size.height));
    const double t = std::tan(camera.GetFieldOfView() * std::numbers::pi / 180.0 / 2.0);
    const bool perspective = camera.IsPerspective();

    const Mat4 projection = ProjectionMatrix(perspective, t, aspect, out.near_plane, out.far_plane,
                                             2.0 * t * out.eye_distance, zero_to_one_depth);
    out.view_projection = projection * ViewMatrix(out.eye, f, r, u, true);
    out.inverse_view_projection = out.view_projection.Inverse();

    const Mat4 sky_projection = ProjectionMatrix(perspective, t, aspect, kSkyNear, kSkyFar, 2.0 * t, zero_to_one_depth);
    out.sky_inverse_view_projection = (sky_projection * ViewMatrix(out.eye, f, r, u, false)).Inverse();

    const P3 up = cgmath::Normalized(camera.GetUp());
    out.world_up = {float(up.x), float(up.y), float(up.z)};
    return out;
}

std::optional<std::pair<cgmath::Point3<double>, cgmath::Point3<double>>> ClipToDepthRange(
    const cgmath::Point3<double>& a, const cgmath::Point3<double>& b, const FrameTransforms& transforms) {
    const P3 f = (transforms.target - transforms.eye) / transforms.eye_distance;
    const double da = cgmath::Dot(a - transforms.eye, f);
    const double db = cgmath::Dot(b - transforms.eye, f);
    const double lo = transforms.near_plane;
    const double hi = transforms.far_plane;
    if (!std::isfinite(da) || !std::isfinite(db)) return std::nullopt;
    if (std::max(da, db) < lo || std::min(da, db) > hi) return std::nullopt;
    double t0 = 0.0;
    double t1 = 1.0;
    if (da != db) {
        // Parameters along a-b where the depth crosses each end of the range.
        const double ta = (lo - da) / (db - da);
        const double tb = (hi - da) / (db - da);
        t0 = std::max(t0, std::min(ta, tb));
        t1 = std::min(t1, std::max(ta, tb));
    }
    if (t0 > t1) return std::nullopt;
    return std::pair{a + (b - a) * t0, a + (b - a) * t1};
}

}  // namespace render::detail
