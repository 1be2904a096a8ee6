// Camera validation and the projection maths built on it.
#include "viewport/ViewProjection.h"

#include <cmath>
#include <numbers>

#include "cgmath/Tolerance.h"

namespace viewport::detail {
namespace {

using Point = cgmath::Point3<double>;

// Depth at or below which a point counts as behind a perspective eye.
constexpr double kFrontDepth = cgmath::kLengthTolerance;

ViewportError ProjectionError(const char* message) { return ViewportError{ViewportError::kProjection, message}; }

}  // namespace

// The other methods divide by what is set here without checking again: on success the three axes
// are unit length and mutually perpendicular, and tan_half_angle, aspect and distance are
// positive.
std::expected<ViewProjection, ViewportError> ValidateCamera(const drawing::Camera& camera,
                                                            cgmath::Size<int> view_size) {
    if (view_size.width <= 0 || view_size.height <= 0) {
        return std::unexpected(ProjectionError("view dimensions must be non-empty"));
    }
    const Point f = camera.GetTarget() - camera.GetEye();
    const double ff = cgmath::Dot(f, f);
    // Infinite or NaN eye and target coordinates end up in this squared length, as does an
    // overflow, so one test catches them all.
    if (!std::isfinite(ff)) return std::unexpected(ProjectionError("camera basis is degenerate"));
    const Point r = cgmath::Cross(f, camera.GetUp());
    const double rr = cgmath::Dot(r, r);
    // The cross product vanishes when the up vector is zero or parallel to the view direction.
    // Squared lengths are compared with a squared tolerance, which saves the roots.
    if (!std::isfinite(rr) || rr <= cgmath::kLengthSquaredTolerance || ff <= cgmath::kLengthSquaredTolerance) {
        return std::unexpected(ProjectionError("camera basis is degenerate"));
    }
    const double fov = camera.GetFieldOfView();
    if (!std::isfinite(fov) || fov <= 0 || fov >= 180) {
        return std::unexpected(ProjectionError("camera field of view is invalid"));
    }
    ViewProjection projection;
    projection.camera = camera;
    projection.view_size = view_size;
    projection.forward = f / std::sqrt(ff);
    projection.right = r / std::sqrt(rr);
    // The camera's up vector may lean towards the view direction; this keeps only its part
    // perpendicular to it.
    projection.up = cgmath::Normalized(cgmath::Cross(projection.right, projection.forward));
    // The field of view is the full vertical angle in degrees, hence 360 for half of it in
    // radians: 90 gives tan(45°) = 1.
    projection.tan_half_angle = std::tan(fov * std::numbers::pi / 360.0);
    projection.aspect = static_cast<double>(view_size.width) / static_cast<double>(view_size.height);
    projection.distance = std::sqrt(ff);
    return projection;
}

ProjectedPoint ViewProjection::Project(const Point& point) const {
    const Point d = point - camera.GetEye();
    const double depth = Depth(point);
    const bool perspective = camera.IsPerspective();
    if (perspective && depth <= kFrontDepth) return {{0, 0}, depth, false};
    // Half the visible height at the point's depth. An orthographic camera uses the target
    // distance for all points, so both kinds agree in scale at the target.
    const double s = tan_half_angle * (perspective ? depth : distance);
    const double x = cgmath::Dot(d, right) / (aspect * s);
    const double y = cgmath::Dot(d, up) / s;
    // Screen y grows downwards, so y is flipped: in an 800 x 600 view, (0, 0) lands on (400, 300)
    // and y = 1 on the top edge.
    return {{static_cast<float>((1 + x) * view_size.width * 0.5), static_cast<float>((1 - y) * view_size.height * 0.5)},
            depth,
            true};
}

Point ViewProjection::Interpolate(const Point& a, const Point& b, double s) const {
    if (!camera.IsPerspective()) return a + (b - a) * s;
    return Interpolate(a, Depth(a), b, Depth(b), s);
}

Point ViewProjection::Interpolate(const Point& a, double depth_a, const Point& b, double depth_b, double s) const {
    double t = s;
    // Equal steps on screen are not equal steps in space under perspective. With depths 1 and 3, s
    // = 0.5 gives t = 0.5 / (1.5 + 0.5) = 0.25, nearer to the close end. Both depths must be in
    // front of the eye, since opposite signs can make the divisor zero.
    if (camera.IsPerspective()) t = (depth_a * s) / ((1 - s) * depth_b + depth_a * s);
    return a + (b - a) * t;
}

std::expected<PickRay, ViewportError> ViewProjection::RayThrough(cgmath::Point2<float> screen) const {
    const double x = 2.0 * screen.x / view_size.width - 1.0;
    const double y = 1.0 - 2.0 * screen.y / view_size.height;
    // A zero view size also shows up here, as infinity or NaN. Positions outside the view are
    // accepted and give rays outside the frustum.
    if (!std::isfinite(x) || !std::isfinite(y)) return std::unexpected(ProjectionError("view projection is invalid"));
    const Point offset = right * (x * tan_half_angle * aspect) + up * (y * tan_half_angle);
    // The offset is measured at depth 1, matching the unit forward vector. The orthographic case
    // scales it by the target distance instead and moves the origin, keeping the rays parallel.
    if (camera.IsPerspective()) return PickRay{camera.GetEye(), cgmath::Normalized(forward + offset), false};
    return PickRay{camera.GetEye() + offset * distance, forward, false};
}

}  // namespace viewport::detail
