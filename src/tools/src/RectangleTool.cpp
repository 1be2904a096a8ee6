/*
 * Turns clicks, pointer moves and typed lengths into a rectangle outline in the model. The first
 * click stores one corner, or the centre in centre mode, and captures the document context. Later
 * picks are forced onto a plane through that point, and a second click or Enter commits. Preview,
 * status text and commit share CurrentRectangle, which chooses between typed, committed and
 * pointer-driven corners. After a commit the state is kept so that newly typed lengths amend the
 * same rectangle. Entry points check the captured context first, and a stale one resets the tool.
 */
#include "tools/RectangleTool.h"

#include <algorithm>
#include <cmath>

#include "cgmath/Tolerance.h"
#include "model/Entities.h"
#include "tools/DrawingSupport.h"
#include "tools/LockKeys.h"
#include "tools/PointerGesture.h"
#include "tools/PreviewStyle.h"
#include "tools/SnapCoordinates.h"
#include "tools/ToolOperation.h"
#include "viewport/View.h"

namespace tools {
namespace {

using P3 = cgmath::Point3<double>;

constexpr std::string_view kBadSize =
    "Enter two positive lengths separated by a comma or semicolon, e.g. 4m, 5m or 20';20'.";
constexpr std::string_view kSizeOutOfRange = "The dimensions are outside the supported geometry range.";
constexpr std::string_view kNoQuadrant =
    "Move the pointer to indicate a rectangle quadrant before typing width, depth.";
constexpr std::string_view kSquare = "Square";
// |N . axis| above which a rectangle counts as perpendicular to that axis.
constexpr double kAxisAlignedDot = 0.99999;
// Relative difference of the sides up to which a rectangle counts as a square.
constexpr double kSquareTolerance = 1e-6;

constexpr std::array<KeyHint, 1> kRevisableKeys{{{"ENTER", "", "", "Apply value"}}};
constexpr std::array<KeyHint, 3> kCornerKeys{
    {{"ENTER", "", "", "Apply value"}, {"CTRL", "", "", "Toggle center"}, {"ESC", "", "", "Cancel"}}};
constexpr std::array<KeyHint, 2> kIdleKeys{{{"CTRL", "", "", "Toggle center"}, {"ARROWS", "", "", "Lock plane"}}};

P3 Unit(const P3& v) { return Normalized(v); }

}  // namespace

// Compares just the two sides that meet at corner 0, which suffices because the corners passed in
// already form a rectangle. The tolerance scales with the longer side: 5 and 5.000004 count as a
// square, since 4e-6 is within 5e-6, while 5 and 5.00001 do not.
bool IsSquare(const RectangleTool::Corners& c) {
    const double w = Distance(c[1], c[0]);
    const double d = Distance(c[3], c[0]);
    return std::abs(w - d) <= kSquareTolerance * std::max(w, d);
}

// Turns off centre mode and the plane lock too, so a rectangle started after a commit begins with
// default settings. pointer_position_ survives, because the key handlers pick again at that
// position right after a reset.
void RectangleTool::Reset(const ToolContext& context) {
    plane_lock_ = 0;
    centre_mode_ = false;
    first_.reset();
    captured_.Clear();
    value_.text.clear();
    message_.clear();
    typed_.reset();
    committed_.reset();
    current_.Clear();
    pressed_ = false;
    ClearViewFeedback(context);
}

// A false result means the tool state has just been wiped, so callers must return without using
// first_ or current_.
bool RectangleTool::EnsureContext(const ToolContext& context) {
    if (captured_.IsCurrent(context)) return true;
    Reset(context);
    return false;
}

// An arrow lock wins over the face under the first point, and that face wins over the context's
// x-y plane. The lock number names the axis the plane is perpendicular to, so lock 1 builds its
// normal from y and z.
P3 RectangleTool::PlaneNormal(const model::InstancePath& path, std::uint32_t lock) const {
    const auto [x, y, z] = ContextAxes(path);
    switch (lock) {
    case 1: return AxisPlaneNormal(y, z);
    case 2: return AxisPlaneNormal(z, x);
    case 3: return AxisPlaneNormal(x, y);
    default: break;
    }
    if (first_) {
        if (const std::optional<P3> face = FaceNormalAt(*first_)) return *face;
    }
    return AxisPlaneNormal(x, y);
}

// CurrentRectangle and ValueText both measure along these two directions, which keeps the
// displayed sizes equal to the drawn ones.
std::pair<P3, P3> RectangleTool::PlaneFrame(const model::InstancePath& path) const {
    return InPlaneFrame(path, PlaneNormal(path, plane_lock_));
}

// The dot product is a distance from the plane through the first point, provided that normal has
// unit length.
bool RectangleTool::IsOnPlane(const viewport::InputPoint& point, const P3& normal) const {
    return point.IsValid() && first_ &&
           std::abs(Dot(point.GetPosition() - first_->GetPosition(), normal)) <= cgmath::kLengthTolerance;
}

std::expected<void, ToolError> RectangleTool::PickAt(const ToolContext& context, cgmath::Point2<float> position) {
    // Recorded before the early return, so that moves made while text is being typed still count
    // when Backspace empties the text and the tool picks again.
    pointer_position_ = position;
    if (!EnsureContext(context) || !value_.text.empty()) return {};
    message_.clear();
    viewport::View& view = *context.view;
    const model::InstancePath& path = *context.document->path;
    auto picked = first_ ? current_.PickFrom(view, path, position, *first_) : current_.Pick(view, path, position);
    if (!picked) {
        view.SetStatusText("");
        return std::unexpected(ToolError::InvalidInput(picked.error()));
    }
    // The committed state is left out because first_ is still set then, and the pointer would be
    // pulled onto the finished rectangle's plane while looking for the next start point.
    if (first_ && !IsRevisable()) {
        const P3 n = PlaneNormal(path, plane_lock_);
        if (!IsOnPlane(current_, n)) {
            auto forced = ForceOntoPlane(view, path, position, first_->GetPosition(), n, current_);
            if (!forced) {
                view.SetStatusText("");
                return std::unexpected(forced.error());
            }
        }
    }
    const std::optional<Corners> rectangle = CurrentRectangle(context);
    view.SetStatusText(rectangle && IsSquare(*rectangle) ? std::string(kSquare) : std::string(current_.GetLabel()));
    return {};
}

// The order of the sources matters. Text that does not parse gives no rectangle at all instead of
// falling back to the pointer, so a commit cannot pick up a size the user did not type.
std::optional<RectangleTool::Corners> RectangleTool::CurrentRectangle(const ToolContext& context) const {
    if (!value_.text.empty()) return typed_;
    if (IsRevisable()) return committed_;
    if (!first_ || !current_.IsValid() || !context.IsReady()) return std::nullopt;
    const auto [u, v] = PlaneFrame(*context.document->path);
    const P3 d = current_.GetPosition() - first_->GetPosition();
    // The signs of a and b are kept, and they decide the quadrant in which the rectangle grows
    // from the first point.
    const double a = Dot(d, u);
    const double b = Dot(d, v);
    // A pointer level with the first point along either direction would give a rectangle without
    // area.
    if (std::abs(a) <= cgmath::kLengthTolerance || std::abs(b) <= cgmath::kLengthTolerance) return std::nullopt;
    // In centre mode the pointer offset is half of each side. With the centre at (0, 0) and the
    // pointer at (3, -2), c0 is (-3, 2) and the sides are 6 and -4, so the corner opposite c0
    // lands at (3, -2), under the pointer.
    const double k = centre_mode_ ? 2.0 : 1.0;
    const P3 c0 = centre_mode_ ? first_->GetPosition() - u * a - v * b : first_->GetPosition();
    return Corners{c0, c0 + u * (k * a), c0 + u * (k * a) + v * (k * b), c0 + v * (k * b)};
}

// Builds the corners from the directions that OnText saved at the first character, so pointer
// moves made while typing cannot flip the rectangle. It must run again after each change of the
// text or of the centre mode.
void RectangleTool::UpdateTypedRectangle(const ToolContext& context) {
    typed_.reset();
    message_.clear();
    context.view->SetStatusText("");
    if (value_.text.empty() || !first_) return;
    const auto size = value_.ParseLengthPair();
    if (!size) {
        message_ = kBadSize;
        return;
    }
    const auto [w, d] = *size;
    const P3& u = width_direction_;
    const P3& v = depth_direction_;
    const P3 first = first_->GetPosition();
    // In centre mode half of each size goes to either side of the first point. Typing 4, 6 puts c0
    // two units back along u and three back along v.
    const P3 c0 = centre_mode_ ? SnapCoordinates(first - u * (w / 2) - v * (d / 2)) : first;
    const P3 c1 = SnapCoordinates(c0 + u * w);
    const P3 c3 = SnapCoordinates(c0 + v * d);
    const P3 c2 = SnapCoordinates(c1 + v * d);
    // An infinite side would pass the two length tests below, since infinity exceeds the
    // tolerance, so finiteness is tested separately.
    const bool finite = IsFinite(c0) && IsFinite(c1) && IsFinite(c2) && IsFinite(c3);
    if (finite && Distance(c0, c1) > cgmath::kLengthTolerance && Distance(c0, c3) > cgmath::kLengthTolerance) {
        typed_ = Corners{c0, c1, c2, c3};
        if (IsSquare(*typed_)) context.view->SetStatusText(std::string(kSquare));
    } else {
        message_ = kSizeOutOfRange;
    }
}

// While text is typed, the reported point is the corner opposite c0 with no inference kinds,
// because the pointer does not determine it.
std::optional<PointReport> RectangleTool::MakePointReport() const {
    if (!value_.text.empty()) {
        if (typed_) return PointReport{{}, (*typed_)[2]};
        return std::nullopt;
    }
    if (current_.IsValid()) return PointReport{current_.GetInferenceKinds(), current_.GetPosition()};
    return std::nullopt;
}

// Used for the first commit and for revisions. The error returns come before first_, committed_
// and the typed text change, so a failed attempt can be repeated with the same input.
ToolResult RectangleTool::CommitRectangle(const ToolContext& context) {
    if (!EnsureContext(context) || !first_) return ToolResponse();
    if (!value_.text.empty()) UpdateTypedRectangle(context);
    const std::optional<Corners> corners = CurrentRectangle(context);
    if (!corners || !context.IsReady()) return ReportResponse();

    const DocumentAccess& document = *context.document;
    auto operation = document.model->BeginOperation("Draw rectangle");
    if (!operation) return std::unexpected(ToolError::FromModelError(operation.error()));
    const bool revising = IsRevisable();
    // A revision first goes back to the state before the earlier commit, so the new outline
    // replaces the old one instead of being added beside it. The same flag must reach
    // CommitOrAmend below.
    if (auto restored = RestoreIfRevising(*operation, revising, captured_.GetRevision()); !restored) {
        return std::unexpected(restored.error());
    }
    const std::vector<P3> local = ToContext(*document.path, *corners);
    if (auto inserted = InsertOutline(*document.path, *operation, local); !inserted) {
        return std::unexpected(inserted.error());
    }
    // Made before the cleanup below, which clears the text, typed_ and current_ that the report is
    // built from.
    std::optional<PointReport> report = MakePointReport();
    // An operation that changed nothing is aborted, and the tool starts over without offering a
    // revision.
    if (!operation->HasChanges()) {
        operation->Abort();
        Reset(context);
        return ToolResponse(true);
    }
    auto changes = CommitOrAmend(*operation, revising, captured_.GetRevision());
    if (!changes) return std::unexpected(changes.error());

    const Corners& c = *corners;
    // Anchors a later revision where this rectangle was anchored. In centre mode that is the
    // middle of the diagonal: corners (0, 0) and (4, 6) give (2, 3). centre_mode_ stays as it is
    // for the same reason.
    first_ = viewport::InputPoint(centre_mode_ ? (c[0] + c[2]) * 0.5 : c[0]);
    committed_ = c;
    // Takes the revision this commit produced as current, so that the next EnsureContext does not
    // treat the tool's own edit as a foreign change and reset.
    captured_.UpdateRevision(document);
    plane_lock_ = 0;
    value_.text.clear();
    message_.clear();
    typed_.reset();
    current_.Clear();
    pressed_ = false;
    context.view->ClearInferenceLock();
    context.view->SetStatusText("");
    return ToolResponse(true, std::move(*changes), std::move(report));
}

void RectangleTool::OnDeactivate(const ToolContext& context) { Reset(context); }
// Keeps the first point but forgets the press, so a button release that arrives after resuming
// does not count as a click.
void RectangleTool::OnSuspend(const ToolContext&) { pressed_ = false; }
void RectangleTool::OnResume(const ToolContext& context) { EnsureContext(context); }
void RectangleTool::Cancel(const ToolContext& context, CancelReason) { Reset(context); }

void RectangleTool::DrawOverlay(const ToolContext& context) {
    if (!EnsureContext(context)) return;
    viewport::View& view = *context.view;
    const std::optional<Corners> rectangle = CurrentRectangle(context);
    // A committed rectangle is already in the model, so it is previewed again just when typed text
    // is about to replace it.
    if (rectangle && (!IsRevisable() || !value_.text.empty())) {
        const Corners& c = *rectangle;
        // Taken from the corners and not from PlaneNormal, because a typed rectangle follows its
        // saved directions. The absolute values below make the result independent of the order in
        // which the corners run.
        const P3 n = Unit(Cross(c[1] - c[0], c[3] - c[0]));
        const model::InstancePath& path = *context.document->path;
        const auto [x, y, z] = ContextAxes(path);
        int axis = -1;
        if (std::abs(Dot(n, AxisPlaneNormal(x, y))) > kAxisAlignedDot) {
            axis = 2;
        } else if (std::abs(Dot(n, AxisPlaneNormal(z, x))) > kAxisAlignedDot) {
            axis = 1;
        } else if (std::abs(Dot(n, AxisPlaneNormal(y, z))) > kAxisAlignedDot) {
            axis = 0;
        }
        SetAxisPreviewStyle(view, axis);
        const std::array<P3, 5> outline{c[0], c[1], c[2], c[3], c[0]};
        view.DrawPolyline(outline);
        if (IsSquare(c)) {
            view.SetOverlayColor(kSquareDiagonalColor);
            view.SetOverlayLineWidth(kPreviewWidth);
            view.SetOverlayLinePattern(drawing::kDotted);
            const std::array<P3, 2> diagonal{c[0], c[2]};
            view.DrawPolyline(diagonal);
            // Puts the pattern back to solid so that the pick marker below is not drawn dotted.
            view.SetOverlayLinePattern(drawing::kSolid);
        }
    }
    if (value_.text.empty() && current_.ShouldDraw()) current_.Draw(view);
}

// The committed state is tested before first_, which also stays set after a commit. The returned
// view can point into message_, so it holds until the message changes.
std::string_view RectangleTool::StatusText() const {
    if (!message_.empty()) return message_;
    if (IsRevisable()) return "Type width, depth and Enter to revise the rectangle, or click to start another.";
    if (centre_mode_ && first_) {
        return "Click a corner or type width, depth and Enter. Ctrl (Option on Mac) toggles center. Esc cancels.";
    }
    if (centre_mode_) {
        return "Click to set the rectangle center. Ctrl (Option on Mac) toggles center. Arrows lock the plane.";
    }
    if (first_) {
        return "Click the opposite corner or type width, depth and Enter. Ctrl (Option on Mac) toggles center.";
    }
    return "Click the first corner. Ctrl (Option on Mac) toggles center. Right/Left/Up lock red/green/blue.";
}

ToolHint RectangleTool::Hint() const {
    if (!message_.empty()) return {message_, {}};
    if (IsRevisable()) return {"Type width, depth to revise; click to start another.", kRevisableKeys};
    if (first_ && centre_mode_) return {"Click corner or type width, depth.", kCornerKeys};
    if (first_) return {"Click opposite corner or type width, depth.", kCornerKeys};
    if (centre_mode_) return {"Click rectangle center.", kIdleKeys};
    return {"Click first corner.", kIdleKeys};
}

// Typed text is shown as entered. Otherwise the sizes are unsigned and, in centre mode, doubled:
// an offset of 1.5 and 2 from the centre reads as 3 and 4.
std::string RectangleTool::ValueText() const {
    if (!first_) return {};
    if (!value_.text.empty()) return value_.text;
    double w = 0;
    double d = 0;
    if (IsRevisable()) {
        w = Distance((*committed_)[1], (*committed_)[0]);
        d = Distance((*committed_)[3], (*committed_)[0]);
    } else {
        if (!current_.IsValid() || !captured_.GetPath()) return {};
        const auto [u, v] = PlaneFrame(*captured_.GetPath());
        const P3 delta = current_.GetPosition() - first_->GetPosition();
        const double k = centre_mode_ ? 2.0 : 1.0;
        w = k * std::abs(Dot(delta, u));
        d = k * std::abs(Dot(delta, v));
    }
    return value_.FormatLength(w) + ", " + value_.FormatLength(d);
}

bool RectangleTool::CapturesKeyboard() const { return first_.has_value() && !value_.text.empty(); }

ToolResult RectangleTool::OnText(const ToolContext& context, std::uint32_t code_point) {
    if (!EnsureContext(context) || !first_ || !value_.AcceptsCharacter(code_point)) return ToolResponse();
    // The first character freezes both directions. With the pointer at -3 along u, the width
    // direction is -u and a typed width extends that way. After a commit the directions come from
    // the committed corners, so a revision grows the same way.
    if (value_.text.empty()) {
        const std::optional<Corners> rectangle = CurrentRectangle(context);
        if (!rectangle) {
            message_ = kNoQuadrant;
            return ToolResponse(true);
        }
        width_direction_ = Unit((*rectangle)[1] - (*rectangle)[0]);
        depth_direction_ = Unit((*rectangle)[3] - (*rectangle)[0]);
    }
    value_.Append(code_point);
    UpdateTypedRectangle(context);
    return ReportResponse();
}

ToolResult RectangleTool::OnLeftDown(const ToolContext& context, std::uint32_t, cgmath::Point2<float> position) {
    // Pressing after a commit abandons the revision and starts a new rectangle.
    if (IsRevisable()) Reset(context);
    if (auto picked = PickAt(context, position); !picked) return std::unexpected(picked.error());
    press_position_ = position;
    pressed_ = true;
    return ReportResponse();
}

ToolResult RectangleTool::OnLeftUp(const ToolContext& context, std::uint32_t, cgmath::Point2<float> position) {
    if (!pressed_) return ToolResponse();
    pressed_ = false;
    // A release far from the press is a drag and places no point.
    if (!IsClick(press_position_, position)) return ReportResponse();
    if (auto picked = PickAt(context, position); !picked) return std::unexpected(picked.error());
    if (!current_.IsValid()) return ReportResponse();
    // With text typed, PickAt leaves current_ alone and CurrentRectangle prefers the text, so this
    // click commits the typed size.
    if (first_) return CommitRectangle(context);
    first_ = current_;
    // From here on the first point belongs to this document context, and EnsureContext discards it
    // when that context stops being current.
    captured_.Capture(*context.document);
    value_.units = context.document->model->GetUnitSettings();
    return ReportResponse();
}

ToolResult RectangleTool::OnPointerMove(const ToolContext& context, std::uint32_t, cgmath::Point2<float> position) {
    if (auto picked = PickAt(context, position); !picked) return std::unexpected(picked.error());
    return ReportResponse();
}

ToolResult RectangleTool::OnKeyDown(const ToolContext& context, ToolKey key, bool repeat, std::uint32_t) {
    if (!EnsureContext(context)) return ToolResponse();
    if (key == ToolKey::kCtrl) {
        if (!repeat) {
            // Reset turns centre mode off, so the toggle below switches it on whatever mode the
            // committed rectangle used.
            if (IsRevisable()) Reset(context);
            centre_mode_ = !centre_mode_;
            if (!value_.text.empty()) {
                UpdateTypedRectangle(context);
            } else if (auto picked = PickAt(context, pointer_position_); !picked) {
                return std::unexpected(picked.error());
            }
        }
        return ReportResponse();
    }
    if (const std::uint32_t axis = ArrowKeyAxisLock(key); axis != 0 && value_.text.empty()) {
        if (!repeat) {
            if (IsRevisable()) Reset(context);
            // Pressing the arrow of the active lock releases it.
            plane_lock_ = plane_lock_ == axis ? 0 : axis;
            if (auto picked = PickAt(context, pointer_position_); !picked) return std::unexpected(picked.error());
        }
        return ReportResponse();
    }
    // Enter with no text after a commit is left unhandled, as it would draw the same rectangle
    // again. A held key is answered without a second commit.
    if (first_ && key == ToolKey::kEnter && !(value_.text.empty() && IsRevisable())) {
        if (repeat) return ToolResponse(true);
        return CommitRectangle(context);
    }
    if (first_ && key == ToolKey::kBackspace) {
        value_.Backspace();
        UpdateTypedRectangle(context);
        // Once the text is gone the pointer drives the rectangle again, so its last position is
        // picked at once.
        if (value_.text.empty()) {
            if (auto picked = PickAt(context, pointer_position_); !picked) return std::unexpected(picked.error());
        }
        return ReportResponse();
    }
    return ToolResponse();
}

ToolResult RectangleTool::OnKeyUp(const ToolContext&, ToolKey key, std::uint32_t) {
    if (key == ToolKey::kBackspace && first_) return ToolResponse(true);
    return ToolResponse();
}

}  // namespace tools
