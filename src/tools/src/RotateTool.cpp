/*
 * Rotates the selected elements, or copies of them, about an axis through a chosen centre. The
 * stages run from centre to reference direction to angle and end as committed. UpdatePointer turns
 * each pointer position into the axis, hover_ or angle_ that the current stage needs, and button
 * releases advance the stage. Commit writes the result and stays in the committed stage, where a
 * typed angle or copy count replaces it. The session captured when the centre is placed ties all
 * this to one document state, and a stale session resets the tool.
 */
#include "tools/RotateTool.h"

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>
#include <utility>

#include "drawing/Camera.h"
#include "drawing/OverlayPrimitive.h"
#include "model/Geometry.h"
#include "model/Model.h"
#include "model/Selection.h"
#include "tools/InputPointReport.h"
#include "tools/LockKeys.h"
#include "tools/PickedElement.h"
#include "tools/PointerGesture.h"
#include "tools/TransformOverlay.h"
#include "tools/TypedValues.h"
#include "tools/ToolOperation.h"
#include "viewport/PickHelper.h"
#include "viewport/View.h"

namespace tools {
namespace {

using Point = RotateTool::Point;

// Degrees per radian. Angles are held in degrees throughout and divided by this just before a
// trigonometric call.
constexpr double kDegrees = 180.0 / std::numbers::pi;
// Angles snap to multiples of this many degrees when they come within kSnapWindow of one.
constexpr double kSnapStep = 15;
constexpr double kSnapWindow = 3;
// Snapping applies within this many protractor radii of the centre.
constexpr double kSnapReach = 1.5;
// Largest typed angle magnitude, degrees.
constexpr double kMaxTypedAngle = 360000;
// A commit of a smaller angle without copy changes nothing.
constexpr double kZeroAngle = 1e-10;
// The protractor spans this many logical pixels.
constexpr double kProtractorPixels = 60;

constexpr std::string_view kNothingToRotate = "Select geometry or click an object to rotate.";
constexpr std::string_view kReferenceOnAxis = "Choose a reference point away from the rotation axis.";
constexpr std::string_view kBadCount = "Enter xN or /N with a whole count from 1 to 1000.";
constexpr std::string_view kBadAngle = "Enter a finite decimal angle in degrees or a rise:run slope.";

constexpr std::array<KeyHint, 1> kEscKeys{{{"ESC", "", "", "Cancel"}}};
constexpr std::array<KeyHint, 3> kCenterKeys{{
    {"SHIFT", "", "", "Lock plane"},
    {"ARROWS", "", "", "Lock axis"},
    {"CTRL", "", "", "Toggle copy"},
}};
constexpr std::array<KeyHint, 3> kAngleKeys{{
    {"ENTER", "", "", "Apply value"},
    {"CTRL", "", "", "Toggle copy"},
    {"ESC", "", "", "Cancel"},
}};
constexpr std::array<KeyHint, 1> kCommittedKeys{{{"ENTER", "", "", "Apply value"}}};

bool IsFinite(const Point& p) { return std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z); }

// The rotation by `degrees` about the unit axis `n` through `center`.
cgmath::Affine3<double> WorldRotation(const Point& center, const Point& n, double degrees) {
    // Fills the columns of the axis-angle rotation matrix, which is a pure rotation only if n has
    // unit length. For n = (0, 0, 1) and 90 degrees the first column is (0, 1, 0), so x turns
    // towards y.
    const double a = degrees / kDegrees;
    const double c = std::cos(a), s = std::sin(a), t = 1 - c;
    const Point c0{t * n.x * n.x + c, t * n.x * n.y + s * n.z, t * n.x * n.z - s * n.y};
    const Point c1{t * n.x * n.y - s * n.z, t * n.y * n.y + c, t * n.y * n.z + s * n.x};
    const Point c2{t * n.x * n.z + s * n.y, t * n.y * n.z - s * n.x, t * n.z * n.z + c};
    // Built first without translation to see where the centre would go, then shifted back so that
    // it stays put. Turning (1, 0, 0) by 90 degrees about z gives (0, 1, 0), so the translation is
    // (1, -1, 0).
    cgmath::Affine3<double> rotation = cgmath::Affine3<double>::FromColumns(c0, c1, c2, {0, 0, 0});
    const Point moved = rotation.TransformPoint(center);
    return cgmath::Affine3<double>::FromColumns(c0, c1, c2, center - moved);
}

// Accepts plain degrees or rise:run. atan2 copes with a zero run and keeps the quadrant: 1:1 is 45
// degrees, 1:0 is 90 and 1:-1 is 135. 0:0 has no direction and is refused.
std::optional<double> ParseAngle(std::string_view text) {
    const std::size_t colon = text.find(':');
    if (colon == std::string_view::npos) return ParseDecimal(text);
    const std::optional<double> rise = ParseDecimal(text.substr(0, colon));
    const std::optional<double> run = ParseDecimal(text.substr(colon + 1));
    if (!rise || !run || (*rise == 0 && *run == 0)) return std::nullopt;
    return std::atan2(*rise, *run) * kDegrees;
}

}  // namespace

// Also switches copy mode off. Copies already made stay in the model, as clearing created_copies_
// merely forgets which ones a revision would replace. axis_ and reference_ keep old values, which
// later stages overwrite before using them.
void RotateTool::Reset(viewport::View& view) {
    stage_ = Stage::kChooseCenter;
    input_point_.Clear();
    session_.Reset();
    center_.reset();
    hover_.reset();
    locked_axis_.reset();
    plane_anchor_.reset();
    created_copies_.clear();
    value_.text.clear();
    message_.clear();
    lock_key_ = ToolKey::kNone;
    pressed_ = grip_drag_ = plane_locked_ = copy_ = false;
    value_valid_ = true;
    angle_ = committed_angle_ = 0;
    count_ = committed_count_ = 1;
    divide_ = committed_divide_ = false;
    view.ClearInferenceLock();
    view.SetStatusText("");
}

void RotateTool::OnDeactivate(const ToolContext& context) { Reset(*context.view); }
void RotateTool::Cancel(const ToolContext& context, CancelReason) { Reset(*context.view); }

// A grip drag ends with the button release, which may not arrive after a suspension, so it is
// dropped. If the centre was pressed but not yet released, the tool moves on to the reference
// stage, because with pressed_ cleared OnLeftUp would ignore the release.
void RotateTool::OnSuspend(const ToolContext& context) {
    if (grip_drag_) {
        Reset(*context.view);
        return;
    }
    pressed_ = false;
    if (stage_ == Stage::kChooseCenter && center_) stage_ = Stage::kChooseReference;
}

void RotateTool::OnResume(const ToolContext& context) {
    if (!session_.IsCurrent(context)) Reset(*context.view);
}

// Reports hover_ and not the picked position, since hover_ may have been projected onto the
// rotation plane.
ToolResponse RotateTool::Respond() const {
    std::optional<PointReport> report;
    if (hover_) report = PointReport{input_point_.GetInferenceKinds(), *hover_};
    return ToolResponse(true, std::nullopt, std::move(report));
}

// Normalised because the context's transform may scale its axes.
Point RotateTool::ContextAxis(const model::InstancePath& path, int index) {
    return Normalized(path.GetTransform().Column(index));
}

// Prefers the normal of the face under the pointer. Without one it takes the context axis that
// points most nearly along the view direction, so that the protractor is seen as flat as possible.
Point RotateTool::AxisFromInputPoint(const viewport::InputPoint& point, const ToolContext& context) {
    if (const std::optional<model::Face> face = point.GetFace()) {
        if (const std::optional<Point> normal = face->GetNormal()) {
            // Normals map by the inverse transpose: n' = (L^-1)^T n, row i of L^-1 dotted with n.
            const cgmath::Affine3<double> inverse = point.GetTransform().Inverse();
            // Dotting the columns of the inverse with the normal applies its transpose, which
            // keeps the result perpendicular to the face even under uneven scaling.
            const Point mapped{Dot(inverse.Column(0), *normal), Dot(inverse.Column(1), *normal),
                               Dot(inverse.Column(2), *normal)};
            return Normalized(mapped);
        }
    }
    const drawing::Camera& camera = context.view->GetCamera();
    const Point v = Normalized(camera.GetEye() - camera.GetTarget());
    const model::InstancePath& path = *context.document->path;
    // Starting from z and replacing it just for a strictly larger value lets z win a tie.
    Point best = ContextAxis(path, 2);
    double best_dot = std::abs(Dot(best, v));
    for (int index : {0, 1}) {
        const Point candidate = ContextAxis(path, index);
        const double d = std::abs(Dot(candidate, v));
        if (d > best_dot) {
            best = candidate;
            best_dot = d;
        }
    }
    return best;
}

std::optional<Point> RotateTool::IntersectPickRay(const viewport::PickRay& ray, const Point& point,
                                                  const Point& normal) {
    // Solves for the distance along the ray at which it meets the plane. A ray from (0, 0, 10)
    // pointing down meets the plane z = 0 at t = 10. A ray nearly parallel to the plane, or one
    // that meets it behind its origin, gives no point.
    const double denominator = Dot(ray.direction, normal);
    if (std::abs(denominator) < 1e-9) return std::nullopt;
    const double t = Dot(point - ray.origin, normal) / denominator;
    if (!std::isfinite(t) || t < 0) return std::nullopt;
    return ray.origin + ray.direction * t;
}

// Gives the model length that covers kProtractorPixels on screen at the centre's depth, so the
// protractor looks equally large at any zoom. A non-perspective camera uses the distance from eye
// to target as its depth.
double RotateTool::ProtractorRadius(const viewport::View& view) const {
    const drawing::Camera& camera = view.GetCamera();
    const Point q = center_ ? *center_ : hover_ ? *hover_ : camera.GetTarget();
    const Point look = camera.GetTarget() - camera.GetEye();
    const double depth = camera.IsPerspective() ? std::abs(Dot(q - camera.GetEye(), Normalized(look))) : Length(look);
    // Keeps the division below valid for a view without height.
    const double height = std::max(1.0, static_cast<double>(view.GetSize().height));
    const double radius =
        std::tan(camera.GetFieldOfView() * std::numbers::pi / 360) * depth * 2 * kProtractorPixels / height;
    return std::max(radius, 1e-6);
}

// The entities are edited in context coordinates while centre and axis are in world space. The
// product, read from right to left, goes to world space, rotates there and returns.
cgmath::Affine3<double> RotateTool::RotationInContext(double degrees) const {
    const cgmath::Affine3<double> rotation = WorldRotation(center_.value_or(Point{}), Normalized(axis_), degrees);
    const cgmath::Affine3<double>& world = session_.GetContext().GetTransform();
    return world.Inverse() * rotation * world;
}

// Serves moves, presses, releases and key handlers alike, so it must cope with each stage. It
// saves the position before any early return, because key handlers pick again there later.
std::expected<void, ToolError> RotateTool::UpdatePointer(const ToolContext& context, cgmath::Point2<float> position,
                                                         std::uint32_t modifiers) {
    pointer_position_ = position;
    viewport::View& view = *context.view;
    if (!session_.IsCurrent(context)) {
        Reset(view);
        return {};
    }
    // Typed text takes over from the pointer, and after a commit angle_ must stay at the committed
    // value.
    if (!value_.text.empty() || stage_ == Stage::kCommitted) return {};
    message_.clear();
    hover_.reset();
    if (!context.document) return {};
    const model::InstancePath& path = *context.document->path;

    const viewport::InputPoint reference = center_ ? viewport::InputPoint(*center_) : viewport::InputPoint();
    auto picked = center_ ? input_point_.PickFrom(view, path, position, reference)
                          : input_point_.Pick(view, path, position);
    if (!picked) return std::unexpected(ViewportRefusal(picked.error()));
    auto ray = view.GetPickRay(position);
    if (!ray) return std::unexpected(ViewportRefusal(ray.error()));

    const bool valid = input_point_.IsValid();
    switch (stage_) {
        case Stage::kChooseCenter:
            if (!center_) {
                // An arrow lock wins, then Shift keeps whatever axis_ was, and otherwise the axis
                // follows the geometry under the pointer.
                if (locked_axis_) {
                    axis_ = *locked_axis_;
                } else if (!plane_locked_) {
                    axis_ = AxisFromInputPoint(input_point_, context);
                }
                const Point base = valid ? input_point_.GetPosition() : path.GetTransform().GetTranslation();
                // With no valid pick, the pointer ray is met with the plane through the context's
                // origin, so that a centre can still be placed in empty space.
                hover_ = valid ? std::optional<Point>(base) : IntersectPickRay(*ray, base, axis_);
                // Under the Shift lock the centre slides in the plane through the anchor. Holding
                // Alt lets it take the picked point while the axis stays locked.
                if (plane_locked_ && (modifiers & kModifierAlt) == 0 && plane_anchor_) {
                    hover_ = IntersectPickRay(*ray, *plane_anchor_, axis_);
                }
            } else if (pressed_ && !IsClick(press_position_, position) && valid && !locked_axis_ && !plane_locked_) {
                // Dragging away from the pressed centre makes the drag direction the axis: from
                // (0, 0, 0) to (0, 0, 2) gives (0, 0, 1). The length test avoids dividing by zero.
                const Point d = input_point_.GetPosition() - *center_;
                if (Length(d) > 1e-9) axis_ = d / Length(d);
                hover_ = input_point_.GetPosition();
            }
            break;
        case Stage::kChooseReference:
        case Stage::kChooseAngle:
            // A point with at most one degree of freedom is pinned by the geometry, so it is
            // dropped along the axis onto the rotation plane: with the centre at the origin and
            // axis z, (3, 1, 5) becomes (3, 1, 0). Freer points come from the pointer ray. Either
            // way hover_ lies in the plane through the centre.
            if (valid && input_point_.GetDegreesOfFreedom() <= 1) {
                const Point p = input_point_.GetPosition();
                hover_ = p - axis_ * Dot(p - *center_, axis_);
            } else {
                hover_ = IntersectPickRay(*ray, *center_, axis_);
            }
            if (stage_ == Stage::kChooseAngle && hover_) {
                const Point d = *hover_ - *center_;
                // At the centre there is no direction to measure. Clearing hover_ makes Commit
                // refuse a click here instead of applying an old angle.
                if (Length(d) <= 1e-9) {
                    hover_.reset();
                } else {
                    // Signed angle about the axis, between -180 and 180. With reference (1, 0, 0),
                    // axis z and d = (0, -2, 0) the arguments are -2 and 0, giving -90. The length
                    // of d cancels out, so it need not be normalised.
                    angle_ = std::atan2(Dot(Cross(reference_, d), axis_), Dot(reference_, d)) * kDegrees;
                    // Snapping applies near the protractor and is skipped for points pinned by
                    // geometry, so that aiming at an existing vertex gives its exact angle. Moving
                    // further out allows free angles.
                    if (Length(d) <= kSnapReach * ProtractorRadius(view) &&
                        (!valid || input_point_.GetDegreesOfFreedom() >= 2)) {
                        // 43 degrees rounds to step 3 and is within the window of 45, so it snaps.
                        // 40 also rounds to step 3 but is 5 degrees away and stays as measured.
                        const double k = std::round(angle_ / kSnapStep);
                        if (std::abs(angle_ - kSnapStep * k) < kSnapWindow) angle_ = kSnapStep * k;
                    }
                }
            }
            break;
        case Stage::kCommitted:
            break;
    }
    view.SetStatusText(std::string(input_point_.GetLabel()));
    return {};
}

ToolResult RotateTool::OnPointerMove(const ToolContext& context, std::uint32_t modifiers,
                                     cgmath::Point2<float> position) {
    if (auto updated = UpdatePointer(context, position, modifiers); !updated) return std::unexpected(updated.error());
    return Respond();
}

// False means there is nothing to rotate and message_ says so, whereas a failed pick or selection
// returns an error. The caller must set hover_ first, as it becomes the centre.
std::expected<bool, ToolError> RotateTool::CaptureTargets(const ToolContext& context) {
    const DocumentAccess& document = *context.document;
    if (document.selection->GetElements().empty()) {
        auto selected = SelectElementUnder(context, pointer_position_);
        if (!selected) return std::unexpected(selected.error());
    }
    if (document.selection->GetElements().empty()) {
        message_ = kNothingToRotate;
        return false;
    }
    // Captured after the selection is settled, so that an element picked by this very click is
    // included.
    session_.Capture(context, std::nullopt);
    center_ = hover_;
    return true;
}

ToolResult RotateTool::OnLeftDown(const ToolContext& context, std::uint32_t modifiers,
                                  cgmath::Point2<float> position) {
    if (stage_ == Stage::kCommitted) Reset(*context.view);
    if (auto updated = UpdatePointer(context, position, modifiers); !updated) return std::unexpected(updated.error());
    if (!context.document) return ToolResponse();
    press_position_ = position;
    pressed_ = true;
    // The centre is fixed on the press and not on the release, which lets the following drag
    // define the axis. If nothing could be captured, the press is dropped and its release ignored.
    if (stage_ == Stage::kChooseCenter && hover_) {
        auto captured = CaptureTargets(context);
        if (!captured) return std::unexpected(captured.error());
        if (!*captured) pressed_ = false;
    }
    return Respond();
}

ToolResult RotateTool::OnLeftUp(const ToolContext& context, std::uint32_t modifiers, cgmath::Point2<float> position) {
    if (!pressed_) return ToolResponse();
    // Runs while pressed_ is still set, because the axis drag in UpdatePointer depends on it and
    // the release position must count too.
    if (auto updated = UpdatePointer(context, position, modifiers); !updated) return std::unexpected(updated.error());
    pressed_ = false;
    if (!center_) return Handled(true);
    // A click and an axis drag both end this stage, so the distance moved is not tested here.
    if (stage_ == Stage::kChooseCenter) {
        stage_ = Stage::kChooseReference;
        return Respond();
    }
    if (stage_ != Stage::kChooseReference && stage_ != Stage::kChooseAngle) return Handled(true);
    // A grip drag finishes wherever it is released, while the other releases in these stages must
    // be clicks. The flag is cleared before Commit, so if that declines, for example at a zero
    // angle, the angle can still be chosen by clicking.
    const bool was_grip = grip_drag_;
    grip_drag_ = false;
    if (!was_grip && !IsClick(press_position_, position)) return Handled(true);
    if (stage_ == Stage::kChooseAngle) return Commit(context);
    if (!hover_) return Handled(true);
    const Point d = *hover_ - *center_;
    // hover_ lies in the rotation plane, so a point straight above the centre ends up on the
    // centre and defines no direction.
    if (Length(d) <= 1e-9) {
        message_ = kReferenceOnAxis;
    } else {
        reference_ = d / Length(d);
        stage_ = Stage::kChooseAngle;
        angle_ = 0;
    }
    return Respond();
}

// Parses the whole text again after each edit. On failure angle_ and count_ keep their previous
// values, and value_valid_ hides the angle preview until the text parses.
bool RotateTool::EvaluateValue() {
    message_.clear();
    value_valid_ = true;
    const std::string_view text = value_.text;
    if (text.empty()) return true;
    // Counts make sense just for copies that already exist, so before a commit the same text is
    // read as an angle and refused.
    const bool array_allowed = stage_ == Stage::kCommitted && copy_;
    if (array_allowed && IsArrayText(text)) {
        const std::optional<ArrayCount> array = ParseArrayCount(text);
        if (!array) {
            message_ = kBadCount;
            value_valid_ = false;
            return false;
        }
        count_ = array->count;
        divide_ = array->divide;
        // A count repeats the committed angle, undoing any angle typed earlier in this entry.
        angle_ = committed_angle_;
        return true;
    }
    const std::optional<double> angle = ParseAngle(text);
    if (!angle || std::abs(*angle) > kMaxTypedAngle) {
        message_ = kBadAngle;
        value_valid_ = false;
        return false;
    }
    // The typed number follows the direction already shown. After a drag to -20 degrees, typing 30
    // gives -30 and typing -30 gives 30.
    angle_ = *angle * typed_sign_;
    return true;
}

ToolResult RotateTool::OnText(const ToolContext& context, std::uint32_t code_point) {
    if (!session_.IsCurrent(context)) {
        Reset(*context.view);
        return ToolResponse();
    }
    if (stage_ != Stage::kChooseAngle && stage_ != Stage::kCommitted) return ToolResponse();
    if (!IsPrintableAscii(code_point)) return ToolResponse();
    // The first character must be able to start a number or a count. Others are left unhandled, so
    // CapturesKeyboard stays false and they do not begin an entry.
    if (value_.text.empty()) {
        const char c = static_cast<char>(code_point);
        const bool starts_number = (c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.';
        const bool starts_array = stage_ == Stage::kCommitted && copy_ && (c == 'x' || c == '*' || c == '/');
        if (!starts_number && !starts_array) return ToolResponse();
        const double current = stage_ == Stage::kCommitted ? committed_angle_ : angle_;
        // Remembered before EvaluateValue overwrites angle_, since later characters could no
        // longer tell the original direction.
        typed_sign_ = current < 0 ? -1.0 : 1.0;
        if (stage_ == Stage::kCommitted) {
            count_ = committed_count_;
            divide_ = committed_divide_;
        }
    }
    value_.Append(code_point);
    EvaluateValue();
    return Respond();
}

void RotateTool::RemeasureOrRestore(const ToolContext& context, std::uint32_t modifiers) {
    if (stage_ == Stage::kCommitted) {
        angle_ = committed_angle_;
        count_ = committed_count_;
        divide_ = committed_divide_;
    } else {
        (void)UpdatePointer(context, pointer_position_, modifiers);
    }
}

ToolResult RotateTool::OnKeyDown(const ToolContext& context, ToolKey key, bool repeat, std::uint32_t modifiers) {
    viewport::View& view = *context.view;
    if (!session_.IsCurrent(context)) {
        Reset(view);
        return ToolResponse();
    }
    if (key == ToolKey::kBackspace && !value_.text.empty()) {
        value_.Backspace();
        EvaluateValue();
        // With the text gone, the angle comes from the last commit or, before one, from the
        // pointer's last position.
        if (value_.text.empty()) {
            if (stage_ == Stage::kCommitted) {
                angle_ = committed_angle_;
            } else if (auto updated = UpdatePointer(context, pointer_position_, modifiers); !updated) {
                return std::unexpected(updated.error());
            }
        }
        return Handled(true);
    }
    if (key == ToolKey::kEnter && (stage_ == Stage::kChooseAngle || stage_ == Stage::kCommitted)) {
        if (repeat) return Handled(true);
        return Commit(context);
    }
    // Backspace and Enter are dealt with above. The toggles below are blocked while text is
    // present, and key repeat is ignored so that holding Ctrl does not flip copy mode back and
    // forth.
    if (repeat || !value_.text.empty()) return ToolResponse();
    if (key == ToolKey::kCtrl && stage_ != Stage::kCommitted) {
        copy_ = !copy_;
        return Handled(true);
    }
    // Plane and axis locks apply just until the centre is placed.
    if (stage_ != Stage::kChooseCenter || center_) return ToolResponse();
    if (key == ToolKey::kShift) {
        // Freezes axis_ as it is now. The anchor holds the plane in place, and without a hover
        // point the axis alone is locked.
        plane_locked_ = true;
        if (hover_) plane_anchor_ = hover_;
        return Handled(true);
    }
    const int index = ArrowKeyAxisIndex(key);
    if (index >= 0) {
        // Pressing the arrow of the active lock releases it, and another arrow replaces it.
        if (lock_key_ == key) {
            locked_axis_.reset();
            lock_key_ = ToolKey::kNone;
        } else {
            locked_axis_ = ContextAxis(*context.document->path, index);
            lock_key_ = key;
        }
    } else if (key == ToolKey::kDown) {
        if (lock_key_ == ToolKey::kDown && locked_axis_) {
            locked_axis_.reset();
            lock_key_ = ToolKey::kNone;
        } else {
            // Down locks whatever axis is current, such as the normal of the face under the
            // pointer, so it can be carried to a centre elsewhere.
            locked_axis_ = axis_;
            lock_key_ = ToolKey::kDown;
        }
    } else {
        return ToolResponse();
    }
    // Picks again so that the new lock shows without waiting for a pointer move.
    if (auto updated = UpdatePointer(context, pointer_position_, modifiers); !updated) {
        return std::unexpected(updated.error());
    }
    return Handled(true);
}

ToolResult RotateTool::OnKeyUp(const ToolContext&, ToolKey key, std::uint32_t) {
    if (key != ToolKey::kShift) return ToolResponse();
    plane_locked_ = false;
    plane_anchor_.reset();
    return Handled(true);
}

// Handles both the first commit and revisions of it. The stage, the committed values and
// created_copies_ change after the model has accepted the edit, so a failure leaves the previous
// result open to revision.
ToolResult RotateTool::Commit(const ToolContext& context) {
    if (!session_.IsCurrent(context)) {
        Reset(*context.view);
        return ToolResponse();
    }
    if (!center_ || (stage_ != Stage::kChooseAngle && stage_ != Stage::kCommitted)) return ToolResponse();
    if (stage_ == Stage::kCommitted && value_.text.empty()) return Handled(true);
    if (!EvaluateValue()) return Handled(true);
    // Without typed text the angle comes from the pointer, so there must be a valid hover point.
    if (stage_ == Stage::kChooseAngle && value_.text.empty() && !hover_) return Handled(true);
    const bool revise = stage_ == Stage::kCommitted;
    // A first rotation by zero would change nothing. Copies are still made at zero, and a revision
    // to zero is let through because it moves the elements back to where they began.
    if (!revise && std::abs(angle_) < kZeroAngle && !copy_) return Handled(true);

    const DocumentAccess& document = *context.document;
    auto operation = document.model->BeginOperation(copy_ ? "Rotate Copy" : "Rotate");
    if (!operation) return std::unexpected(ToolError::FromModelError(operation.error()));
    const model::Entities entities = session_.GetContext().GetPath()->GetEntities();
    const std::uint64_t revision = session_.GetContext().GetRevision();

    std::vector<model::DrawingElement> copies;
    std::vector<model::DrawingElement> selected;  // the copies of the captured elements, step by step
    std::expected<void, model::ModelError> edited;
    if (copy_) {
        // A revision of copies removes the earlier ones first. For a first commit the list is
        // empty.
        edited = EraseElementsWithVertices(entities, *operation, created_copies_);
        // Dividing spreads the angle over the copies, multiplying repeats it. At 90 degrees, /3
        // places copies at 30, 60 and 90, while x3 places them at 90, 180 and 270.
        const double steps = divide_ ? static_cast<double>(count_) : 1.0;
        for (std::uint64_t i = 1; edited && i <= count_; ++i) {
            auto made = entities.CopyEntities(*operation, session_.GetElements(),
                                              RotationInContext(static_cast<double>(i) * angle_ / steps));
            if (!made) {
                edited = std::unexpected(made.error());
            } else {
                // The new list may hold more than the captured elements. The leading ones are
                // selected, but all are remembered so that a revision can erase them. The minimum
                // guards against a shorter list.
                const std::size_t leading = std::min(made->size(), session_.GetElements().size());
                selected.insert(selected.end(), made->begin(), made->begin() + static_cast<std::ptrdiff_t>(leading));
                copies.insert(copies.end(), made->begin(), made->end());
            }
        }
    } else {
        // Here the elements themselves move, so a revision restores them before turning. After a
        // commit at 30 degrees, typing 45 gives 45 and not 75.
        if (auto restored = RestoreIfRevising(*operation, revise, revision); !restored) {
            return std::unexpected(restored.error());
        }
        edited = entities.TransformEntities(*operation, session_.GetElements(), RotationInContext(angle_));
    }
    if (!edited) {
        message_ = edited.error().message;
        return Handled(true);  // the operation rolls back when it goes out of scope
    }
    auto changes = CommitOrAmend(*operation, revise, revision);
    if (!changes) return std::unexpected(changes.error());

    created_copies_ = std::move(copies);
    if (copy_) {
        // The selection moves from the originals to the new copies.
        document.selection->Clear();
        for (const model::DrawingElement& copy : selected) {
            if (auto added = document.selection->Add(copy); !added) {
                return std::unexpected(ToolError::FromModelError(added.error()));
            }
        }
    }
    stage_ = Stage::kCommitted;
    // Makes the state after this edit the session's current one, so that the next IsCurrent check
    // does not reset the tool and end the revision.
    session_.RecordCommit(document);
    committed_angle_ = angle_;
    committed_count_ = count_;
    committed_divide_ = divide_;
    value_.text.clear();
    message_.clear();
    value_valid_ = true;
    std::optional<PointReport> report;
    if (hover_) report = PointReport{input_point_.GetInferenceKinds(), *hover_};
    return ToolResponse(true, std::move(*changes), std::move(report));
}

void RotateTool::DrawOverlay(const ToolContext& context) {
    viewport::View& view = *context.view;
    if (!session_.IsCurrent(context)) {
        Reset(view);
        return;
    }
    if (stage_ == Stage::kCommitted || (!center_ && !hover_) || !context.document) return;
    const Point c = center_ ? *center_ : *hover_;
    const double r = ProtractorRadius(view);
    view.SetOverlayColor(AxisColor(*context.document->path, axis_));
    view.SetOverlayLineWidth(locked_axis_ || plane_locked_ ? 2.5f : 1.5f);
    view.SetOverlayLinePattern(drawing::kSolid);

    const PlaneBasis basis = OrthonormalBasis(axis_);
    // Returns the point at this angle on the protractor, where f is a fraction of its radius. Zero
    // degrees lies along the basis vector u and not along the chosen reference.
    auto at = [&](double degrees, double f) {
        const double a = degrees / kDegrees;
        return c + (basis.u * std::cos(a) + basis.v * std::sin(a)) * (f * r);
    };
    std::vector<Point> circle;
    circle.reserve(73);
    // Steps of 5 degrees give 73 points, and the last repeats the first to close the circle.
    for (int i = 0; i <= 72; ++i) circle.push_back(at(i * 5.0, 1));
    view.DrawPolyline(circle);
    std::vector<Point> ticks;
    ticks.reserve(48);
    // One tick per snap step makes 24 around the circle, each a pair of end points. Each sixth, at
    // 90 degree intervals, reaches further inwards.
    for (int i = 0; i < 24; ++i) {
        ticks.push_back(at(i * kSnapStep, i % 6 == 0 ? 0.75 : 0.9));
        ticks.push_back(at(i * kSnapStep, 1));
    }
    view.DrawSegments(ticks);
    const std::array<Point, 1> marker{c};
    view.DrawMarkers(marker, 6);
    if (center_ && hover_) {
        const std::array<Point, 2> arm{*center_, *hover_};
        view.DrawSegments(arm);
    }
    // Hidden while the typed text does not parse, as angle_ would then show an older value.
    if (stage_ == Stage::kChooseAngle && value_valid_) {
        const cgmath::Affine3<double> rotation = WorldRotation(*center_, Normalized(axis_), angle_);
        // The first arm marks the reference direction and the second the same point turned by
        // angle_. The overlay is drawn in world space, so the rotation is not converted to context
        // coordinates as it is in Commit.
        const Point start = *center_ + reference_ * r;
        const std::array<Point, 4> arms{*center_, start, *center_, rotation.TransformPoint(start)};
        view.DrawSegments(arms);
        view.SetOverlayColor(kPendingColor);
        view.SetOverlayLinePattern(drawing::kDashed);
        session_.DrawPreview(view, rotation, copy_);
    }
    if (input_point_.ShouldDraw() && value_.text.empty()) input_point_.Draw(view);
}

// A message from a refused action comes first, then the grip drag, whose stage is also the angle
// stage but needs its own wording.
std::string_view RotateTool::StatusText() const {
    if (!message_.empty()) return message_;
    if (grip_drag_) return "Drag to rotate; release to finish, or type an angle. Esc cancels.";
    switch (stage_) {
        case Stage::kChooseCenter:
            return "Click the rotation center, or drag to define its axis. Shift locks the plane; arrows lock axes. "
                   "Ctrl (Option on Mac) copies.";
        case Stage::kChooseReference:
            return "Click a reference point to start the rotation angle. Esc cancels.";
        case Stage::kChooseAngle:
            return copy_ ? "Rotate Copy: click the end angle or type degrees / rise:run. Esc cancels."
                         : "Rotate: click the end angle or type degrees / rise:run. Ctrl (Option on Mac) toggles Copy.";
        case Stage::kCommitted:
            return copy_ ? "Type an angle, xN to repeat, or /N to divide. Click to start another rotation."
                         : "Type an angle to adjust the rotation. Click to start another rotation.";
    }
    return "";
}

ToolHint RotateTool::Hint() const {
    if (!message_.empty()) return {message_, {}};
    if (grip_drag_) return {"Drag to rotate; release to finish, or type an angle.", kEscKeys};
    switch (stage_) {
        case Stage::kChooseCenter:
            return {"Click rotation center or drag to define axis.", kCenterKeys};
        case Stage::kChooseReference:
            return {"Click a reference point for the rotation angle.", kEscKeys};
        case Stage::kChooseAngle:
            return {"Click end angle or type degrees / rise:run.", kAngleKeys};
        case Stage::kCommitted:
            return {copy_ ? "Type angle, xN to repeat, or /N to divide; click to rotate again."
                          : "Type angle to adjust; click to rotate again.",
                    kCommittedKeys};
    }
    return {};
}

std::string_view RotateTool::ValueLabel() const { return "Angle"; }

// Typed text is shown as entered. Otherwise the angle has two decimals, and after a commit it is
// the committed one.
std::string RotateTool::ValueText() const {
    if (!value_.text.empty()) return value_.text;
    if (stage_ == Stage::kChooseAngle || stage_ == Stage::kCommitted) return fmt::format("{:.2f}\u00b0", angle_);
    return "";
}

bool RotateTool::CapturesKeyboard() const { return !value_.text.empty(); }

// Starts directly in the angle stage from a given centre, axis and reference point, with the
// button taken as already held. False means that nothing was started.
std::expected<bool, ToolError> RotateTool::BeginGripRotation(const ToolContext& context, const Point& center,
                                                             const Point& axis, const Point& reference,
                                                             cgmath::Point2<float> position) {
    Reset(*context.view);
    if (!session_.IsCurrent(context)) {
        Reset(*context.view);
        return false;
    }
    if (!context.document || context.document->selection->GetElements().empty()) return false;
    const double length = Length(axis);
    // The length is tested for finiteness as well, since large finite components can overflow it
    // and would leave an unusable axis.
    if (!IsFinite(axis) || !std::isfinite(length) || length < 1e-9) return false;
    axis_ = axis / length;
    const Point offset = reference - center;
    // Removes the part along the axis, because UpdatePointer measures angles from a reference
    // perpendicular to it. With the centre at the origin, axis z and reference (2, 0, 5), d is (2,
    // 0, 0).
    const Point d = offset - axis_ * Dot(offset, axis_);
    if (!IsFinite(d) || Length(d) < 1e-9) return false;
    // CaptureTargets copies hover_ into center_, so it holds the centre for that call and is set
    // to the reference point afterwards.
    hover_ = center;
    press_position_ = pointer_position_ = position;
    auto captured = CaptureTargets(context);
    if (!captured) return std::unexpected(captured.error());
    if (!*captured) return false;
    reference_ = d / Length(d);
    hover_ = reference;
    stage_ = Stage::kChooseAngle;
    // OnLeftUp ignores a release without a press, and this press did not come through OnLeftDown.
    pressed_ = true;
    grip_drag_ = true;
    return true;
}

}  // namespace tools
