/*
 * Moves the camera for wheel zoom, drag zoom and framing a box or the current view inside part of
 * the viewport. Wheel and drag both end in ZoomAboutAnchor, which scales the eye and target about
 * a fixed point; the wheel takes that point from the pick ray, the drag uses the target. The
 * framing functions instead compute a distance and a sideways shift from the camera's axes and the
 * field of view. The tool's handlers share a drag flag and the last pointer position, which a
 * press must set before moves have an effect.
 */
#include "tools/Zoom.h"

#include "tools/PointerGesture.h"

#include <algorithm>
#include <array>
#include <cmath>

#include "tools/src/CameraSteps.h"
#include "viewport/PickHelper.h"
#include "viewport/View.h"

namespace tools {
namespace {

using detail::IsFinite;
using detail::ToRadians;
using Point = cgmath::Point3<double>;

// Eye-target distances the scaling keeps to, metres.
constexpr double kNearestDistance = 1e-6;
constexpr double kFarthestDistance = 1e12;
// Field of view of the Shift drag, degrees, and its change per pixel.
constexpr double kNarrowestView = 1.0;
constexpr double kWidestView = 120.0;
// A 40-pixel drag changes the angle by 10 degrees.
constexpr double kDegreesPerPixel = 0.25;
// Drag zoom: 100 pixels change the distance by the factor e.
constexpr double kZoomPerPixel = 0.01;
// Wheel zoom: -ln(1.2) per unit, each notch zooms in by 1.2.
constexpr double kWheelAmount = -0.1823215567939546;
// |cos| between the view direction and the pick ray below which the ray never
// meets the anchor plane usefully.
constexpr double kParallelRay = 1e-12;
// Zoom Extents: margin around the box and the distances it keeps to.
constexpr double kExtentsMargin = 1.05;
constexpr double kExtentsNearest = 0.01;
constexpr double kSmallestAspect = 0.01;
// Length of the right vector below which the up vector lies along the view.
constexpr double kDegenerateRight = 1e-12;

bool IsFinite(const Point& p) { return std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z); }

constexpr std::array<KeyHint, 1> kZoomKeys{{
    {"SHIFT", "", "", "Adjust field of view"},
}};

}  // namespace

// Scaling both points by one factor keeps the view direction and leaves the anchor at the same
// place on screen. A negative amount moves closer, a positive one farther away. False means the
// camera was left untouched.
bool ZoomAboutAnchor(drawing::Camera& camera, const Point& anchor, double amount) {
    const Point eye = camera.GetEye();
    const Point target = camera.GetTarget();
    if (!IsFinite(eye) || !IsFinite(target) || !IsFinite(anchor) || !std::isfinite(amount)) return false;
    const double distance = Length(eye - target);
    // Squaring also rejects distances so tiny that their square underflows to zero.
    if (distance * distance == 0 || !std::isfinite(distance)) return false;
    // Clamping the exponent bounds the resulting distance. From 10 metres the amount is held
    // between ln(1e-7) and ln(1e11); from 1e-8 the lower bound is ln(100), so even zooming in
    // brings the distance back up to 1e-6.
    const double scale = std::exp(
        std::clamp(amount, std::log(kNearestDistance / distance), std::log(kFarthestDistance / distance)));
    const Point new_eye = anchor + (eye - anchor) * scale;
    const Point new_target = anchor + (target - anchor) * scale;
    // Both points are checked before either is set, so a failure cannot leave the camera half
    // moved.
    if (!IsFinite(new_eye) || !IsFinite(new_target)) return false;
    camera.SetEye(new_eye);
    camera.SetTarget(new_target);
    return true;
}

// Keeps the point under the pointer in place while zooming: it finds a depth, turns it into an
// anchor on the pick ray and scales about that. A delta of 1 gives a scale of exp(-0.1823), about
// 1/1.2.
ToolResult ZoomAtPointer(const ToolContext& context, cgmath::Point2<float> position, float delta) {
    if (!IsFinite(position) || delta == 0 || !std::isfinite(delta)) return Handled(false);
    viewport::View& view = *context.view;
    const auto ray = view.GetPickRay(position);
    if (!ray) return std::unexpected(ToolError::InvalidInput(ray.error().message));
    drawing::Camera& camera = view.GetCamera();
    const Point eye = camera.GetEye();
    const Point forward = camera.GetTarget() - eye;
    const double length = Length(forward);
    if (LengthSquared(forward) == 0 || !std::isfinite(length)) {
        return std::unexpected(ToolError::InvalidInput("camera direction is invalid"));
    }
    // Anchor depth: the first hit in front of the eye, else the target's distance.
    double depth = length;
    if (context.IsReady()) {
        viewport::PickHelper picker = view.MakePickHelper(*context.document->path);
        // A failed pick, or one without a finite positive depth, leaves the target's distance in
        // use.
        if (const auto count = picker.PickPoint(position, kPointPickTolerance)) {
            for (std::size_t i = 0; i < *count; ++i) {
                const std::optional<double> hit_depth = picker.GetDepthAt(i);
                if (hit_depth && std::isfinite(*hit_depth) && *hit_depth > 0) {
                    depth = *hit_depth;
                    break;
                }
            }
        }
    }
    const Point view_direction = forward / length;
    // Depth is measured along the view, so the step along the ray is depth divided by this cosine.
    // For a ray starting at the eye, depth 10 and a cosine of 0.5 give a step of 20.
    const double along = Dot(view_direction, ray->direction);
    if (!std::isfinite(along) || std::abs(along) <= kParallelRay) {
        return std::unexpected(ToolError::InvalidInput("pick ray is parallel to the zoom anchor plane"));
    }
    // Where the ray meets the plane across the view at that depth.
    const Point anchor =
        ray->origin + ray->direction * ((depth - Dot(view_direction, ray->origin - eye)) / along);
    return Handled(ZoomAboutAnchor(camera, anchor, kWheelAmount * delta));
}

namespace {

// The camera's orthonormal frame: forward, right and true up; empty when degenerate.
struct CameraAxes {
    Point forward, right, up;
};

// Crossing right with forward gives an up vector square to the view, even when the camera's own up
// vector is tilted towards it.
std::optional<CameraAxes> AxesOf(const drawing::Camera& camera) {
    Point forward = camera.GetTarget() - camera.GetEye();
    const double forward_length = Length(forward);
    if (LengthSquared(forward) == 0 || !std::isfinite(forward_length)) return std::nullopt;
    forward = forward / forward_length;
    Point right = Cross(forward, camera.GetUp());
    const double right_length = Length(right);
    if (right_length <= kDegenerateRight || !std::isfinite(right_length)) return std::nullopt;
    right = right / right_length;
    return CameraAxes{forward, right, Cross(right, forward)};
}

bool UsableWindow(const FrameWindow& w) {
    return std::isfinite(w.centre_x) && std::isfinite(w.centre_y) && std::isfinite(w.half_width) &&
           std::isfinite(w.half_height) && w.half_width > 0 && w.half_height > 0;
}

}  // namespace

// Converts the visible pixel rectangle, clipped to the viewport, into a centre and half sizes on a
// scale from -1 to 1 with y pointing up. In a 1000 by 500 viewport with x from 200 to 1000 visible
// at full height, the centre is (0.2, 0) and the half sizes are 0.8 and 1.
FrameWindow FrameWindow::Of(cgmath::Point2<float> visible_min, cgmath::Point2<float> visible_max,
                            cgmath::Point2<float> size) {
    const double width = size.x, height = size.y;
    const double left = std::max<double>(visible_min.x, 0), right = std::min<double>(visible_max.x, width);
    const double top = std::max<double>(visible_min.y, 0), bottom = std::min<double>(visible_max.y, height);
    const FrameWindow whole;
    // The comparisons are negated so that NaN also falls back to the default window.
    if (!(width > 0 && height > 0) || !(right > left) || !(bottom > top)) return whole;
    const FrameWindow window{(left + right) / width - 1, 1 - (top + bottom) / height, (right - left) / width,
                             (bottom - top) / height};
    return UsableWindow(window) ? window : whole;
}

// Keeps the view direction and field of view, and moves the camera until the box fits the window.
// Missing bounds or a degenerate camera leave it unchanged.
void ZoomExtents(drawing::Camera& camera, const std::optional<cgmath::BBox3<double>>& bounds, double aspect,
                 const FrameWindow& window) {
    if (!bounds || !IsFinite(bounds->min) || !IsFinite(bounds->max) || !UsableWindow(window)) return;
    const std::optional<CameraAxes> axes = AxesOf(camera);
    if (!axes) return;
    const auto& [forward, right, true_up] = *axes;
    // Half the view's height at distance 1; multiplied by the aspect below, it gives half the
    // width.
    const double slope = std::tan(ToRadians(camera.GetFieldOfView()) / 2.0);
    if (!std::isfinite(slope) || slope <= 0) return;

    const Point centre = (bounds->min + bounds->max) * 0.5;
    const double horizontal_slope = std::max(aspect, kSmallestAspect) * slope;
    double needed = 0;
    // The bits of i choose the corner: i = 5 takes maximum x, minimum y and maximum z.
    for (int i = 0; i < 8; ++i) {
        const Point corner{(i & 1) != 0 ? bounds->max.x : bounds->min.x, (i & 2) != 0 ? bounds->max.y : bounds->min.y,
                           i >= 4 ? bounds->max.z : bounds->min.z};
        const Point p = corner - centre;
        const double ahead = Dot(p, forward);
        // Depth changes apparent size only in perspective, so a parallel view uses no inset. In a
        // centred full window with slope 0.5, a corner 1 up and 1 nearer than the centre needs 1 /
        // 0.5 + 1 = 3 metres; it is then 2 metres from the eye, where the half height is exactly
        // 1.
        const double inset = camera.IsPerspective() ? ahead : 0.0;
        // A corner nearer or farther than the centre shifts in the view unless the window is
        // centred: its offset from the window's centre is what has to fit.
        const double vertical = std::abs(Dot(p, true_up) - window.centre_y * slope * inset) /
                                    (window.half_height * slope) - inset;
        const double horizontal = std::abs(Dot(p, right) - window.centre_x * horizontal_slope * inset) /
                                      (window.half_width * horizontal_slope) - inset;
        // The -ahead term keeps the nearest corner from falling behind the eye.
        needed = std::max({needed, horizontal, vertical, -ahead});
    }
    // The lower limit gives a box shrunk to a point, where needed is 0, a usable distance.
    const double distance = std::clamp(kExtentsMargin * needed, kExtentsNearest, kFarthestDistance);
    // Shifting the camera opposite to the window's centre puts the box in that window. With
    // centre_x 0.2, horizontal slope 0.5 and distance 10, the target moves 1 metre to the left.
    const Point aside = right * (window.centre_x * horizontal_slope * distance) +
                        true_up * (window.centre_y * slope * distance);
    const Point target = centre - aside;
    camera.SetLookAt(target - forward * distance, target, camera.GetUp());
}

// Brings the current target to the window's centre and pulls back so that what surrounded it still
// fits. Each call starts from the camera as it stands, so a repeated call pulls back again.
void FrameForWindow(drawing::Camera& camera, double aspect, const FrameWindow& window) {
    if (!UsableWindow(window)) return;
    const std::optional<CameraAxes> axes = AxesOf(camera);
    const double slope = std::tan(ToRadians(camera.GetFieldOfView()) / 2.0);
    if (!axes || !std::isfinite(slope) || slope <= 0) return;
    const Point focus = camera.GetTarget();
    // The smaller half size decides: a distance of 8 with half sizes 0.8 and 1 becomes 10.
    const double distance = std::clamp(Length(focus - camera.GetEye()) / std::min(window.half_width, window.half_height),
                                       kExtentsNearest, kFarthestDistance);
    const Point aside = axes->right * (window.centre_x * std::max(aspect, kSmallestAspect) * slope * distance) +
                        axes->up * (window.centre_y * slope * distance);
    const Point target = focus - aside;
    camera.SetLookAt(target - axes->forward * distance, target, camera.GetUp());
}

// --- the Zoom tool

void ZoomTool::OnDeactivate(const ToolContext&) { dragging_ = false; }
void ZoomTool::OnSuspend(const ToolContext&) { dragging_ = false; }
// Ends the drag but keeps the camera changes already made.
void ZoomTool::Cancel(const ToolContext&, CancelReason) { dragging_ = false; }

std::string_view ZoomTool::StatusText() const { return "Drag to zoom. Hold Shift and drag to adjust field of view."; }

ToolHint ZoomTool::Hint() const { return {"Drag to zoom.", kZoomKeys}; }

ToolResult ZoomTool::OnLeftDown(const ToolContext&, std::uint32_t, cgmath::Point2<float> position) {
    // Refusing a non-finite press keeps last_position_ usable for the first move's difference.
    if (!IsFinite(position)) return Handled(false);
    last_position_ = position;
    dragging_ = true;
    return Handled(true);
}

ToolResult ZoomTool::OnLeftUp(const ToolContext&, std::uint32_t, cgmath::Point2<float>) {
    // A release without a press recorded here is reported as not handled.
    if (!dragging_) return Handled(false);
    dragging_ = false;
    return Handled(true);
}

ToolResult ZoomTool::OnPointerMove(const ToolContext& context, std::uint32_t modifiers,
                                   cgmath::Point2<float> position) {
    if (!dragging_ || !IsFinite(position)) return Handled(false);
    const float dy = position.y - last_position_.y;  // horizontal motion is ignored
    // Updated before the early return below, so each move applies just its own step and not the
    // whole drag again.
    last_position_ = position;
    if (dy == 0 || !std::isfinite(dy)) return Handled(false);
    drawing::Camera& camera = context.view->GetCamera();
    // Shift is read on each move, so it can switch modes in mid-drag. In a parallel view a Shift
    // drag falls through to the distance zoom.
    if ((modifiers & kModifierShift) != 0 && camera.IsPerspective()) {
        // A drag downward widens the view.
        const double field_of_view = camera.GetFieldOfView();
        if (!std::isfinite(field_of_view)) return Handled(false);
        camera.SetFieldOfView(std::clamp(field_of_view + kDegreesPerPixel * dy, kNarrowestView, kWidestView));
        return Handled(true);
    }
    // A drag downward moves the eye away.
    return Handled(ZoomAboutAnchor(camera, camera.GetTarget(), kZoomPerPixel * dy));
}

}  // namespace tools
