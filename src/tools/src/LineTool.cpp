/*
 * Draws connected edges from clicks or from a typed length. Pointer events pick into current_; the
 * first click copies it to start_, and later clicks or Enter commit a segment whose end becomes
 * the next start. While value_ holds text, picking stops and the endpoint comes from the typed
 * length along a frozen direction. Most handlers first check that the captured document is still
 * current, and drop the whole gesture if it is not.
 */
#include "tools/LineTool.h"

#include <array>
#include <cmath>

#include "cgmath/Tolerance.h"
#include "model/EdgeInsertion.h"
#include "model/Entities.h"
#include "tools/DrawingSupport.h"
#include "tools/InputPointReport.h"
#include "tools/LockKeys.h"
#include "tools/PointerGesture.h"
#include "tools/PreviewStyle.h"
#include "tools/SnapCoordinates.h"
#include "viewport/View.h"

namespace tools {
namespace {

using P3 = cgmath::Point3<double>;

constexpr std::string_view kIdleStatus = "Click to set the start point. Shift locks inference; arrow keys lock an axis.";
constexpr std::string_view kEndpointStatus =
    "Click to set the endpoint or type a length and Enter. Esc cancels; Shift or arrows lock inference.";
constexpr std::string_view kBadLength = "Enter a positive length, optionally followed by mm, cm, m, in, ft, or yd.";
constexpr std::string_view kLengthOutOfRange = "The length is outside the supported geometry range.";
constexpr std::string_view kNoDirection = "Move the pointer to indicate a direction before typing a length.";

constexpr std::array<KeyHint, 4> kEndpointKeys{{{"ENTER", "", "", "Apply value"},
                                               {"ESC", "", "", "Cancel"},
                                               {"SHIFT", "", "", "Lock inference"},
                                               {"ARROWS", "", "", "Lock axis"}}};
constexpr std::array<KeyHint, 2> kIdleKeys{{{"SHIFT", "", "", "Lock inference"}, {"ARROWS", "", "", "Lock axis"}}};

}  // namespace

// Returns to the state before the first click. The last pointer position is kept.
void LineTool::Reset(const ToolContext& context) {
    start_.reset();
    captured_.Clear();
    value_.text.clear();
    message_.clear();
    typed_endpoint_.reset();
    current_.Clear();
    pressed_ = false;
    shift_lock_ = false;
    ClearViewFeedback(context);
}

// A false result means that everything has just been reset, so callers must not go on using start_
// or the typed value.
bool LineTool::EnsureContext(const ToolContext& context) {
    if (captured_.IsCurrent(context)) return true;
    Reset(context);
    return false;
}

std::expected<void, ToolError> LineTool::PickAt(const ToolContext& context, cgmath::Point2<float> position) {
    // Stored before the early return, so that a later repeat of the pick, after Backspace or an
    // arrow key, uses the latest pointer position even if it moved during typing.
    pointer_position_ = position;
    // With text present the pick is skipped but counts as success, which keeps current_ and the
    // view's label unchanged while typing.
    if (!EnsureContext(context) || !value_.text.empty()) return {};
    message_.clear();
    // Once a start exists, it serves as the reference for the pick.
    return PickLabelledPoint(*context.view, *context.document->path, position, current_,
                             start_ ? &*start_ : nullptr);
}

std::optional<PointReport> LineTool::MakePointReport() const {
    // Typed text takes precedence over the picked point, even when it does not parse; in that case
    // nothing is reported. A typed endpoint carries no inference kinds.
    if (!value_.text.empty()) {
        if (typed_endpoint_) return PointReport{{}, *typed_endpoint_};
        return std::nullopt;
    }
    if (current_.IsValid()) return PointReport{current_.GetInferenceKinds(), current_.GetPosition()};
    return std::nullopt;
}

// Recomputes the endpoint from scratch after each edit of the text, so an old endpoint never
// outlives the text it came from. On failure it stays empty and message_ says why.
void LineTool::UpdateTypedEndpoint(const ToolContext& context) {
    typed_endpoint_.reset();
    message_.clear();
    context.view->SetStatusText("");
    if (value_.text.empty() || !start_) return;
    const std::optional<double> length = value_.ParsePositiveLength();
    if (!length) {
        message_ = kBadLength;
        return;
    }
    // With direction (0.6, 0.8, 0) and a length of 10, the endpoint is start + (6, 8, 0) before
    // snapping.
    const P3 candidate = SnapCoordinates(start_->GetPosition() + direction_ * *length);
    // Checked after snapping, because rounding can pull a very short segment back onto the start,
    // and a huge length can overflow.
    if (IsFinite(candidate) && Distance(candidate, start_->GetPosition()) > cgmath::kLengthTolerance) {
        typed_endpoint_ = candidate;
    } else {
        message_ = kLengthOutOfRange;
    }
}

// Adds one edge from start_ to the typed or picked endpoint. The tool's own state changes only
// after the operation has finished, so a model error leaves the start and the text in place for
// another try.
ToolResult LineTool::CommitSegment(const ToolContext& context) {
    if (!EnsureContext(context) || !start_) return ToolResponse();
    P3 endpoint;
    if (!value_.text.empty()) {
        // Evaluated again here, so the commit uses a fresh endpoint and a refused text shows its
        // message.
        UpdateTypedEndpoint(context);
        if (!typed_endpoint_) return ReportResponse();
        endpoint = *typed_endpoint_;
    } else {
        if (!current_.IsValid()) return ReportResponse();
        endpoint = current_.GetPosition();
    }
    // A segment no longer than the tolerance creates no edge, for example on a second click at the
    // start point.
    if (Distance(start_->GetPosition(), endpoint) <= cgmath::kLengthTolerance) return ReportResponse();

    const DocumentAccess& document = *context.document;
    auto operation = document.model->BeginOperation("Draw line");
    if (!operation) return std::unexpected(ToolError::FromModelError(operation.error()));
    const std::array<P3, 2> world{start_->GetPosition(), endpoint};
    // Picked points are in world space, while the edge goes into the entities of the open path, so
    // both ends are converted first.
    const std::vector<P3> local = ToContext(*document.path, world);
    auto inserted = document.path->GetEntities().InsertEdge(*operation, local[0], local[1], std::nullopt);
    if (!inserted) return std::unexpected(ToolError::FromModelError(inserted.error()));

    // The report and the end point depend on value_ and typed_endpoint_, so both must be taken
    // before these are cleared below.
    std::optional<PointReport> report = MakePointReport();
    viewport::InputPoint end_point = value_.text.empty() ? current_ : viewport::InputPoint(endpoint);
    auto changes = FinishOperation(*operation);
    if (!changes) return std::unexpected(changes.error());

    value_.text.clear();
    message_.clear();
    typed_endpoint_.reset();
    shift_lock_ = false;
    context.view->ClearInferenceLock();
    context.view->SetStatusText("");
    // Takes over the revision after this edit, so that the tool's own change is not what ends the
    // gesture at the next context check.
    captured_.UpdateRevision(document);
    current_ = end_point;
    // A segment that created faces ends the chain, and the next click sets a new start. Otherwise
    // drawing goes on from this end point.
    if (inserted->faces_created) {
        start_.reset();
        captured_.Clear();
    } else {
        start_->CopyFrom(end_point);
    }
    return ToolResponse(true, std::move(*changes), std::move(report));
}

void LineTool::OnDeactivate(const ToolContext& context) { Reset(context); }
// Forgets only the press, so a release that arrives after the interruption places no point; the
// start and the typed text stay.
void LineTool::OnSuspend(const ToolContext&) { pressed_ = false; }
void LineTool::OnResume(const ToolContext& context) { EnsureContext(context); }
void LineTool::Cancel(const ToolContext& context, CancelReason) { Reset(context); }

void LineTool::DrawOverlay(const ToolContext& context) {
    if (!EnsureContext(context)) return;
    viewport::View& view = *context.view;
    std::optional<P3> endpoint;
    if (!value_.text.empty()) {
        endpoint = typed_endpoint_;
    } else if (current_.IsValid()) {
        endpoint = current_.GetPosition();
    }
    if (start_ && endpoint) {
        // The picked point's inference decides the axis style first. Failing that, view locks 1 to
        // 3 map to axes 0 to 2, and -1 stands for no axis.
        int axis = AxisOfInferenceKinds(current_.GetInferenceKinds());
        if (axis < 0) {
            const std::uint32_t lock = view.GetInferenceLock();
            if (lock >= 1 && lock <= 3) axis = static_cast<int>(lock) - 1;
        }
        SetAxisPreviewStyle(view, axis);
        const std::array<P3, 2> segment{start_->GetPosition(), *endpoint};
        view.DrawSegments(segment);
    }
    if (start_) start_->Draw(view);
    // The picked marker is hidden during typing, since the segment then ends at the typed
    // endpoint.
    if (value_.text.empty() && current_.ShouldDraw()) current_.Draw(view);
}

std::string_view LineTool::StatusText() const {
    if (!message_.empty()) return message_;
    return start_ ? kEndpointStatus : kIdleStatus;
}

ToolHint LineTool::Hint() const {
    if (!message_.empty()) return {message_, {}};
    if (start_) return {"Click endpoint or type length.", kEndpointKeys};
    return {"Click start point.", kIdleKeys};
}

// Shows the typed text as it is, otherwise the live distance from the start to the picked point.
std::string LineTool::ValueText() const {
    if (!start_) return {};
    if (!value_.text.empty()) return value_.text;
    if (current_.IsValid()) return value_.FormatLength(Distance(start_->GetPosition(), current_.GetPosition()));
    return {};
}

// True from the first accepted character until the text is empty again.
bool LineTool::CapturesKeyboard() const { return start_.has_value() && !value_.text.empty(); }

ToolResult LineTool::OnText(const ToolContext& context, std::uint32_t code_point) {
    if (!EnsureContext(context) || !start_ || !value_.AcceptsCharacter(code_point)) return ToolResponse();
    // The first character fixes the direction from the start to the current point. If the two are
    // too close to define one, the character is dropped and a message shown.
    if (value_.text.empty()) {
        if (!current_.IsValid() ||
            Distance(current_.GetPosition(), start_->GetPosition()) <= cgmath::kLengthTolerance) {
            message_ = kNoDirection;
            return ToolResponse(true);
        }
        direction_ = Normalized(current_.GetPosition() - start_->GetPosition());
    }
    value_.Append(code_point);
    UpdateTypedEndpoint(context);
    return ReportResponse();
}

// The press only picks; points are placed on release, when it is known whether the gesture was a
// click.
ToolResult LineTool::OnLeftDown(const ToolContext& context, std::uint32_t, cgmath::Point2<float> position) {
    if (auto picked = PickAt(context, position); !picked) return std::unexpected(picked.error());
    press_position_ = position;
    pressed_ = true;
    return ReportResponse();
}

ToolResult LineTool::OnLeftUp(const ToolContext& context, std::uint32_t, cgmath::Point2<float> position) {
    if (!pressed_) return ToolResponse();
    pressed_ = false;
    // A release that does not count as a click with its press places nothing.
    if (!IsClick(press_position_, position)) return ReportResponse();
    // Picks again at the release position, which may differ slightly from the press.
    if (auto picked = PickAt(context, position); !picked) return std::unexpected(picked.error());
    if (!current_.IsValid()) return ReportResponse();
    if (start_) return CommitSegment(context);
    start_.emplace();
    start_->CopyFrom(current_);
    captured_.Capture(*context.document);
    // The units for typed lengths are taken when the start is placed, and stay the same for the
    // segments chained from it.
    value_.units = context.document->model->GetUnitSettings();
    return ReportResponse();
}

ToolResult LineTool::OnPointerMove(const ToolContext& context, std::uint32_t, cgmath::Point2<float> position) {
    if (auto picked = PickAt(context, position); !picked) return std::unexpected(picked.error());
    return ReportResponse();
}

ToolResult LineTool::OnKeyDown(const ToolContext& context, ToolKey key, bool repeat, std::uint32_t) {
    if (!EnsureContext(context)) return ToolResponse();
    if (key == ToolKey::kBackspace && start_) {
        value_.Backspace();
        UpdateTypedEndpoint(context);
        // Deleting the last character returns to pointer mode, so the point under the pointer is
        // picked at once instead of at the next move.
        if (value_.text.empty()) {
            if (auto picked = PickAt(context, pointer_position_); !picked) return std::unexpected(picked.error());
        }
        return ReportResponse();
    }
    if (key == ToolKey::kEnter && start_) {
        // A held Enter must not commit again on auto-repeat.
        if (repeat) return ToolResponse(true);
        return CommitSegment(context);
    }
    // The direction is already fixed during typing, so lock keys have no effect then.
    if (repeat || !value_.text.empty()) return ToolResponse();
    switch (HandleLockKeyDown(shift_lock_, *context.view, key, current_)) {
    case LockKeyResult::kShift: return ToolResponse(true);
    case LockKeyResult::kArrow:
        // Repeats the pick so the preview follows the new lock without a pointer move.
        if (auto picked = PickAt(context, pointer_position_); !picked) return std::unexpected(picked.error());
        return ReportResponse();
    case LockKeyResult::kNone: break;
    }
    return ToolResponse();
}

ToolResult LineTool::OnKeyUp(const ToolContext& context, ToolKey key, std::uint32_t) {
    if (key == ToolKey::kBackspace && start_) return ToolResponse(true);
    // There is no context check in this handler, so the view is tested for null before it is
    // dereferenced.
    if (context.view != nullptr && HandleLockKeyUp(shift_lock_, *context.view, key)) return ToolResponse(true);
    return ToolResponse();
}

}  // namespace tools
