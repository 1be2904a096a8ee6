#include "tools/CameraTools.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>

#include "cgmath/Tolerance.h"
#include "tools/src/CameraSteps.h"
#include "viewport/PickHelper.h"
#include "viewport/View.h"

namespace tools {
namespace {

using detail::IsFinite;
using detail::PixelSize;
using detail::ToDegrees;
using detail::ToRadians;
using Point = cgmath::Point3<double>;

// Degrees the camera turns per pixel of drag.
constexpr double kDegreesPerPixel = 0.25;
// Elevation limit of the turntable orbit, degrees.
constexpr double kElevationLimit = 89.0;
// Point picks at the press use the pointer tolerance of every point pick.
constexpr float kPickTolerance = 6.0f;
constexpr double kFullTurn = 360.0;
constexpr double kHalfTurn = 180.0;
constexpr Point kWorldUp{0, 0, 1};

// Into [-180, 180): add 180, take the non-negative remainder modulo 360, subtract 180.
double WrapDegrees(double degrees) {
    double wrapped = std::fmod(degrees + kHalfTurn, kFullTurn);
    if (wrapped < 0) wrapped += kFullTurn;
    return wrapped - kHalfTurn;
}

// Elevation in degrees of a unit-scaled height above the horizontal plane.
double ElevationOf(double unit_z) { return 90.0 - ToDegrees(std::acos(std::clamp(unit_z, -1.0, 1.0))); }

constexpr std::array<KeyHint, 2> kOrbitKeys{{
    {"SHIFT", "", "", "Pan"},
    {"CTRL", "", "", "Rotate freely"},
}};
constexpr std::array<KeyHint, 1> kPanKeys{{
    {"SHIFT", "MIDDLE MOUSE", "", "Temporary pan"},
}};

}  // namespace

Point RotateAboutAxis(const Point& v, const Point& axis, double degrees) {
    const double angle = ToRadians(degrees);
    const double c = std::cos(angle);
    const double s = std::sin(angle);
    return v * c + Cross(axis, v) * s + axis * (Dot(axis, v) * (1.0 - c));
}

// --- the drag state shared by Orbit and Pan

void CameraDragTool::OnDeactivate(const ToolContext&) { dragging_ = false; }
void CameraDragTool::OnSuspend(const ToolContext&) { dragging_ = false; }
void CameraDragTool::Cancel(const ToolContext&, CancelReason) { dragging_ = false; }

ToolResult CameraDragTool::OnLeftUp(const ToolContext&, std::uint32_t, cgmath::Point2<float>) { return EndDrag(0); }

ToolResult CameraDragTool::OnMiddleUp(const ToolContext&, std::uint32_t, cgmath::Point2<float>) {
    return EndDrag(1);
}

// Only the release of the button that began the drag ends it.
ToolResult CameraDragTool::EndDrag(std::uint32_t button) {
    if (!dragging_ || button_ != button) return Handled(false);
    dragging_ = false;
    return Handled(true);
}

// --- Orbit

std::string_view OrbitTool::StatusText() const { return "Drag to orbit. Hold Shift to pan or Ctrl to rotate freely."; }

ToolHint OrbitTool::Hint() const { return {"Drag to orbit.", kOrbitKeys}; }

ToolResult OrbitTool::OnLeftDown(const ToolContext& context, std::uint32_t, cgmath::Point2<float> position) {
    return BeginDrag(context, 0, position);
}

ToolResult OrbitTool::OnMiddleDown(const ToolContext& context, std::uint32_t, cgmath::Point2<float> position) {
    return BeginDrag(context, 1, position);
}

// The orbit state is a cache of the camera, re-read before and after every
// step so that a camera changed by other code (the wheel, Zoom Extents) is
// used as it is.
void OrbitTool::Synchronize(const ToolContext& context) {
    const drawing::Camera& camera = context.view->GetCamera();
    pivot_ = camera.GetTarget();
    const Point offset = camera.GetEye() - pivot_;
    const double length = Length(offset);
    distance_ = std::max(length, cgmath::kLengthTolerance);
    const Point unit = length > cgmath::kLengthTolerance ? offset / length : Point{1, 0, 0};
    double azimuth = std::atan2(unit.y, unit.x);
    if (azimuth < 0) azimuth += 2.0 * std::numbers::pi;
    yaw_ = WrapDegrees(ToDegrees(azimuth));
    pitch_ = std::clamp(ElevationOf(unit.z), -kElevationLimit, kElevationLimit);
}

ToolResult OrbitTool::BeginDrag(const ToolContext& context, std::uint32_t button, cgmath::Point2<float> position) {
    if (!IsFinite(position)) return Handled(false);
    viewport::View& view = *context.view;
    if (context.IsReady()) {
        // Slide the target along the line of sight to the depth of the geometry
        // under the pointer: the picture does not move, but the orbit turns
        // about what the user pressed on.
        viewport::PickHelper picker = view.MakePickHelper(*context.document->path);
        const auto count = picker.PickPoint(position, kPickTolerance);
        if (count && *count > 0) {
            const std::optional<double> depth = picker.GetDepthAt(0);
            drawing::Camera& camera = view.GetCamera();
            const Point line = camera.GetTarget() - camera.GetEye();
            if (depth && std::isfinite(*depth) && *depth > cgmath::kLengthTolerance &&
                LengthSquared(line) > cgmath::kLengthSquaredTolerance) {
                camera.SetTarget(camera.GetEye() + line * (*depth / Length(line)));
            }
        }
    }
    Synchronize(context);
    last_position_ = position;
    button_ = button;
    dragging_ = true;
    return Handled(true);
}

ToolResult OrbitTool::OnPointerMove(const ToolContext& context, std::uint32_t modifiers,
                                    cgmath::Point2<float> position) {
    if (!dragging_ || !IsFinite(position)) return Handled(false);
    const float dx = position.x - last_position_.x;
    const float dy = position.y - last_position_.y;
    last_position_ = position;
    if (dx == 0 && dy == 0) return Handled(false);
    Synchronize(context);

    viewport::View& view = *context.view;
    drawing::Camera& camera = view.GetCamera();
    const Point offset = camera.GetEye() - camera.GetTarget();
    if (LengthSquared(offset) <= cgmath::kLengthSquaredTolerance) return Handled(false);
    const Point forward = -offset / Length(offset);
    Point right = Cross(forward, camera.GetUp());
    if (LengthSquared(right) <= cgmath::kLengthSquaredTolerance) return Handled(false);  // up along the sight line
    right = Normalized(right);
    const Point true_up = Normalized(Cross(right, forward));

    if ((modifiers & kModifierShift) != 0) {
        const std::optional<double> pixel = PixelSize(view, distance_);
        if (!pixel) return Handled(false);
        const Point shift = (right * -double(dx) + true_up * double(dy)) * *pixel;
        camera.SetEye(camera.GetEye() + shift);
        camera.SetTarget(camera.GetTarget() + shift);
        Synchronize(context);
        return Handled(true);
    }

    const double turn = -kDegreesPerPixel * dx;  // a drag to the right turns the eye clockwise seen from above
    const double tilt = kDegreesPerPixel * dy;
    if ((modifiers & kModifierCtrl) != 0) {
        // Free rotation about the camera's own axes, over the poles if need be.
        const Point turned = RotateAboutAxis(offset, true_up, turn);
        const Point pitch_axis = RotateAboutAxis(right, true_up, turn);
        camera.SetEye(pivot_ + RotateAboutAxis(turned, pitch_axis, -tilt));
        camera.SetUp(RotateAboutAxis(true_up, pitch_axis, -tilt));
        Synchronize(context);
        return Handled(true);
    }

    // Turntable: about the vertical through the pivot. An elevation already
    // beyond a limit (after a free rotation) is never pulled back.
    const double current = ElevationOf(offset.z / Length(offset));
    const double elevation =
        std::clamp(current + tilt, std::min(current, -kElevationLimit), std::max(current, kElevationLimit));
    const double yaw = WrapDegrees(yaw_ + turn);
    const double yaw_radians = ToRadians(yaw);
    if (!(camera.GetUp() == kWorldUp)) {
        const Point horizontal{-std::sin(yaw_radians), std::cos(yaw_radians), 0};
        camera.SetUp(RotateAboutAxis(RotateAboutAxis(true_up, kWorldUp, turn), horizontal, current - elevation));
    }
    const double polar = ToRadians(90.0 - elevation);
    camera.SetEye(pivot_ + Point{std::cos(yaw_radians) * std::sin(polar), std::sin(yaw_radians) * std::sin(polar),
                                 std::cos(polar)} *
                               distance_);
    Synchronize(context);
    return Handled(true);
}

// --- Pan

std::string_view PanTool::StatusText() const {
    return dragging_ ? "Drag to pan the view; release to finish."
                     : "Drag to pan the view. Shift+middle mouse temporarily pans from another tool.";
}

ToolHint PanTool::Hint() const {
    if (dragging_) return {"Drag to pan; release to finish.", {}};
    return {"Drag to pan.", kPanKeys};
}

ToolResult PanTool::OnLeftDown(const ToolContext&, std::uint32_t, cgmath::Point2<float> position) {
    last_position_ = position;
    button_ = 0;
    dragging_ = true;
    return Handled(true);
}

ToolResult PanTool::OnMiddleDown(const ToolContext&, std::uint32_t, cgmath::Point2<float> position) {
    last_position_ = position;
    button_ = 1;
    dragging_ = true;
    return Handled(true);
}

ToolResult PanTool::OnPointerMove(const ToolContext& context, std::uint32_t, cgmath::Point2<float> position) {
    if (!dragging_) return Handled(false);
    viewport::View& view = *context.view;
    drawing::Camera& camera = view.GetCamera();
    Point forward = camera.GetTarget() - camera.GetEye();
    const double distance = Length(forward);
    const std::optional<double> pixel = PixelSize(view, distance);
    if (!pixel) return Handled(false);
    if (distance <= cgmath::kLengthTolerance) {
        last_position_ = position;
        return Handled(false);
    }
    forward = forward / distance;
    Point right = Cross(forward, camera.GetUp());
    if (LengthSquared(right) <= cgmath::kLengthSquaredTolerance) {
        last_position_ = position;
        return Handled(false);
    }
    right = Normalized(right);
    const Point true_up = Normalized(Cross(right, forward));
    const float dx = position.x - last_position_.x;
    const float dy = position.y - last_position_.y;
    const Point shift = (right * -double(dx) + true_up * double(dy)) * *pixel;
    camera.SetEye(camera.GetEye() + shift);
    camera.SetTarget(camera.GetTarget() + shift);
    last_position_ = position;
    return Handled(true);
}

}  // namespace tools
