/*
 * Draws an arc with three clicks, for start, end and bulge, where the bulge can also be typed as a
 * distance. PickAt refreshes the picked point, the arc's plane and any tangent snap; PreviewArc
 * turns that state, or the typed text, into the arc that DrawOverlay shows and CommitArc inserts.
 * The state grows in order, start_ before end_ before typed text, and Reset drops it after a
 * commit, a cancel, a deactivation or a change of editing context.
 */
#include "tools/ArcTool.h"

#include <array>
#include <cmath>

#include "cgmath/Tolerance.h"
#include "model/EdgeInsertion.h"
#include "model/Entities.h"
#include "tools/DrawingSupport.h"
#include "tools/PointerGesture.h"
#include "tools/PreviewStyle.h"
#include "viewport/View.h"

namespace tools {
namespace {

using P3 = cgmath::Point3<double>;

// The point report's kind of a tangent snap (tangent at vertex).
constexpr std::uint32_t kTangentInferenceKind = 23;
constexpr std::string_view kBadBulge = "Enter a positive bulge distance, e.g. 2m or 50cm.";
constexpr std::string_view kBulgeOutOfRange = "The bulge is outside the supported geometry range.";

constexpr std::array<KeyHint, 1> kChordKeys{{{"ESC", "", "", "Cancel"}}};
constexpr std::array<KeyHint, 2> kBulgeKeys{{{"ENTER", "", "", "Apply value"}, {"ESC", "", "", "Cancel"}}};

}  // namespace

// plane_ and side_ keep their old values here; they are read only after a later pick or click has
// set them anew.
void ArcTool::Reset(const ToolContext& context) {
    start_.reset();
    start_planes_.clear();
    end_.reset();
    tangent_candidates_.clear();
    tangent_bulge_.reset();
    tangent_at_vertex_ = false;
    captured_.Clear();
    value_.text.clear();
    message_.clear();
    typed_arc_.reset();
    current_.Clear();
    pressed_ = false;
    ClearViewFeedback(context);
}

bool ArcTool::EnsureContext(const ToolContext& context) {
    if (captured_.IsCurrent(context)) return true;
    Reset(context);
    return false;
}

// Typed text freezes the pick, so moving the pointer cannot disturb a typed arc. The position is
// still stored, because OnKeyDown picks there once the text is deleted. A context that no longer
// matches resets the tool and returns success without a pick.
std::expected<void, ToolError> ArcTool::PickAt(const ToolContext& context, cgmath::Point2<float> position) {
    pointer_position_ = position;
    if (!EnsureContext(context) || !value_.text.empty()) return {};
    message_.clear();
    tangent_bulge_.reset();
    tangent_at_vertex_ = false;
    viewport::View& view = *context.view;
    const model::InstancePath& path = *context.document->path;
    std::expected<void, viewport::ViewportError> picked;
    if (!start_) {
        picked = current_.Pick(view, path, position);
    } else if (!end_) {
        picked = current_.PickFrom(view, path, position, *start_);
        if (picked) {
            std::optional<cgmath::Plane3<double>> plane;
            if (current_.IsValid()) plane = ArcDrawingPlane(*start_, start_planes_, current_);
            if (plane) {
                plane_ = *plane;
            } else {
                plane_ = ArcDefaultPlane(*start_, path);
                // No plane suits both the start and this point, so the pick is repeated on the
                // default plane; otherwise the end could lie off the plane that the arc is built
                // in.
                picked = current_.PickOnPlane(view, path, position, *start_, plane_);
            }
        }
    } else {
        picked = current_.PickOnPlane(view, path, position, *start_, plane_);
        if (picked && current_.IsValid() && !tangent_candidates_.empty()) {
            if (auto snap = FindTangentBulge(view, position, start_->GetPosition(), end_->GetPosition(),
                                             plane_.normal, tangent_candidates_, current_.GetPosition())) {
                tangent_bulge_ = snap->bulge_point;
                tangent_at_vertex_ = snap->at_vertex;
            }
        }
    }
    if (!picked) {
        view.SetStatusText("");
        return std::unexpected(ToolError::InvalidInput(picked.error()));
    }
    if (tangent_bulge_) {
        view.SetStatusText(tangent_at_vertex_ ? "Tangent at Vertex" : "Tangent to Edge");
    } else {
        view.SetStatusText(std::string(current_.GetLabel()));
    }
    return {};
}

// Typed text takes over from the pointer even when it gives no arc, so a half-typed value shows
// nothing and cannot be committed as the pointer's arc.
std::optional<ArcPolyline> ArcTool::PreviewArc(const ToolContext& context) const {
    if (!value_.text.empty()) return typed_arc_;
    if (!start_ || !end_ || !current_.IsValid() || !context.IsReady()) return std::nullopt;
    return ArcPoints(start_->GetPosition(), end_->GetPosition(), plane_.normal,
                     tangent_bulge_.value_or(current_.GetPosition()));
}

void ArcTool::UpdateTypedArc(const ToolContext& context) {
    typed_arc_.reset();
    message_.clear();
    context.view->SetStatusText("");
    if (value_.text.empty() || !end_) return;
    const std::optional<double> bulge = value_.ParsePositiveLength();
    if (!bulge) {
        message_ = kBadBulge;
        return;
    }
    // end_ is set only after start_, so the test of end_ above covers both.
    const P3 s = start_->GetPosition();
    const P3 e = end_->GetPosition();
    // The typed distance is positive, so the side of the chord comes from the last picked point.
    // For a chord of 4 and a bulge of 1 on the negative side, ArcPoints gets t = 2 and h = -1,
    // hence k = (2 * -2 + 1) / -2 = 1.5, a radius of 2.5 and a peak at 1.5 - 2.5 = -1.
    const double sign = current_.IsValid() && Dot(current_.GetPosition() - s, side_) < 0 ? -1.0 : 1.0;
    const P3 b = s + (e - s) * 0.5 + side_ * (sign * *bulge);
    typed_arc_ = ArcPoints(s, e, plane_.normal, b);
    if (!typed_arc_) message_ = kBulgeOutOfRange;
}

std::optional<PointReport> ArcTool::MakePointReport() const {
    if (!value_.text.empty()) {
        if (typed_arc_) return PointReport{{}, (*typed_arc_)[12]};
        return std::nullopt;
    }
    if (!current_.IsValid()) return std::nullopt;
    if (tangent_bulge_) return PointReport{{kTangentInferenceKind}, *tangent_bulge_};
    return PointReport{current_.GetInferenceKinds(), current_.GetPosition()};
}

// Inserts the arc that PreviewArc gives, as one operation. An error returns before Reset, so the
// clicked points stay and the commit can be tried again.
ToolResult ArcTool::CommitArc(const ToolContext& context) {
    if (!EnsureContext(context) || !start_) return ToolResponse();
    if (!value_.text.empty()) UpdateTypedArc(context);
    const std::optional<ArcPolyline> arc = PreviewArc(context);
    if (!arc || !context.IsReady()) return ReportResponse();
    const DocumentAccess& document = *context.document;
    auto operation = document.model->BeginOperation("Draw arc");
    if (!operation) return std::unexpected(ToolError::FromModelError(operation.error()));
    const std::vector<P3> local = ToContext(*document.path, *arc);
    auto inserted = document.path->GetEntities().InsertCurve(*operation, local, false);
    if (!inserted) return std::unexpected(ToolError::FromModelError(inserted.error()));
    // The report reads the picked point and the typed arc, so it must be made before Reset clears
    // them.
    std::optional<PointReport> report = MakePointReport();
    auto changes = FinishOperation(*operation);
    if (!changes) return std::unexpected(changes.error());
    Reset(context);
    if (!*changes) return ToolResponse(true);
    return ToolResponse(true, std::move(*changes), std::move(report));
}

void ArcTool::OnDeactivate(const ToolContext& context) { Reset(context); }
// A release after the suspension must not complete a click begun before it.
void ArcTool::OnSuspend(const ToolContext&) { pressed_ = false; }
void ArcTool::OnResume(const ToolContext& context) { EnsureContext(context); }
void ArcTool::Cancel(const ToolContext& context, CancelReason) { Reset(context); }

void ArcTool::DrawOverlay(const ToolContext& context) {
    if (!EnsureContext(context)) return;
    viewport::View& view = *context.view;
    if (const std::optional<ArcPolyline> arc = PreviewArc(context)) {
        // A snap found before typing stays set while there is text, so the text is tested too;
        // otherwise a typed arc would take the tangent colour.
        const bool tangent = tangent_bulge_.has_value() && value_.text.empty();
        SetPreviewStyle(view, tangent ? kArcTangentColor : kDarkPreviewColor, kPreviewWidth);
        view.DrawPolyline(*arc);
    } else if (start_ && !end_ && current_.IsValid()) {
        // Drawn in the style the frame hands over.
        const std::array<P3, 2> chord{start_->GetPosition(), current_.GetPosition()};
        view.DrawSegments(chord);
    }
    if (value_.text.empty() && !tangent_bulge_ && current_.ShouldDraw()) current_.Draw(view);
}

std::string_view ArcTool::StatusText() const {
    if (!message_.empty()) return message_;
    if (!start_) return "Click to set the start of the arc.";
    if (!end_) return "Click to set the end of the arc. Esc cancels.";
    return "Click to set the bulge or type a bulge distance and Enter. Esc cancels.";
}

ToolHint ArcTool::Hint() const {
    if (!message_.empty()) return {message_, {}};
    if (!start_) return {"Click arc start point.", {}};
    if (!end_) return {"Click arc endpoint.", kChordKeys};
    return {"Click bulge or type distance.", kBulgeKeys};
}

std::string_view ArcTool::ValueLabel() const { return end_ ? "Bulge" : "Chord"; }

std::string ArcTool::ValueText() const {
    if (!start_) return {};
    if (!value_.text.empty()) return value_.text;
    if (!current_.IsValid() || !captured_.HasPath()) return {};
    const P3 s = start_->GetPosition();
    if (!end_) return value_.FormatLength(Distance(current_.GetPosition(), s));
    const std::optional<ArcPolyline> arc =
        ArcPoints(s, end_->GetPosition(), plane_.normal, tangent_bulge_.value_or(current_.GetPosition()));
    if (!arc) return {};
    // Shows the arc's height at point 12, midway between points 0 and 24, and not the pointer's
    // distance from the chord. On a chord of 4, a pointer at t = 1 and h = 1 gives k = -1, a
    // radius of 2.236 and a height of 1.236.
    return value_.FormatLength(std::abs(Dot((*arc)[12] - s, side_)));
}

bool ArcTool::CapturesKeyboard() const { return !value_.text.empty() && end_.has_value(); }

ToolResult ArcTool::OnText(const ToolContext& context, std::uint32_t code_point) {
    // Refusing characters before the end is set keeps the rule that text exists only when both
    // ends do.
    if (!EnsureContext(context) || !end_ || !value_.AcceptsCharacter(code_point)) return ToolResponse();
    value_.Append(code_point);
    UpdateTypedArc(context);
    return ReportResponse();
}

ToolResult ArcTool::OnLeftDown(const ToolContext& context, std::uint32_t, cgmath::Point2<float> position) {
    if (auto picked = PickAt(context, position); !picked) return std::unexpected(picked.error());
    press_position_ = position;
    pressed_ = true;
    return ReportResponse();
}

ToolResult ArcTool::OnLeftUp(const ToolContext& context, std::uint32_t, cgmath::Point2<float> position) {
    if (!pressed_) return ToolResponse();
    pressed_ = false;
    if (!IsClick(press_position_, position)) return ReportResponse();
    if (auto picked = PickAt(context, position); !picked) return std::unexpected(picked.error());
    if (!current_.IsValid() || !context.IsReady()) return ReportResponse();
    if (!start_) {
        start_ = current_;
        start_planes_ = ArcCandidatePlanes(*start_);
        // From here on EnsureContext compares against this context, and a change of it drops the
        // arc.
        captured_.Capture(*context.document);
        value_.units = context.document->model->GetUnitSettings();
        return ReportResponse();
    }
    if (!end_) {
        const P3 s = start_->GetPosition();
        const P3 e = current_.GetPosition();
        // A second click on the start is ignored: a chord without length has no direction, and the
        // division below needs one.
        if (Distance(e, s) <= cgmath::kLengthTolerance) return ReportResponse();
        end_ = current_;
        // The same formula as v in ArcPoints, so a point's sign along side_ tells which way its
        // arc bulges.
        side_ = Normalized(Cross(plane_.normal, (e - s) / Distance(e, s)));
        // Gathered only now because the second click makes the plane final, and the candidates are
        // filtered by it. Those of the end go last, so they win ties in FindTangentBulge.
        tangent_candidates_ = ArcTangentCandidates(*start_, true, plane_);
        const std::vector<ArcTangentCandidate> at_end = ArcTangentCandidates(*end_, false, plane_);
        tangent_candidates_.insert(tangent_candidates_.end(), at_end.begin(), at_end.end());
        return ReportResponse();
    }
    return CommitArc(context);
}

ToolResult ArcTool::OnPointerMove(const ToolContext& context, std::uint32_t, cgmath::Point2<float> position) {
    if (auto picked = PickAt(context, position); !picked) return std::unexpected(picked.error());
    return ReportResponse();
}

ToolResult ArcTool::OnKeyDown(const ToolContext& context, ToolKey key, bool repeat, std::uint32_t) {
    if (!EnsureContext(context) || !start_) return ToolResponse();
    if (key == ToolKey::kEnter) {
        // Key repeats from a held Enter do not commit.
        if (repeat) return ToolResponse(true);
        return CommitArc(context);
    }
    if (key == ToolKey::kBackspace) {
        value_.Backspace();
        UpdateTypedArc(context);
        if (value_.text.empty()) {
            // UpdateTypedArc has blanked the status text, and current_ dates from before the
            // typing; a pick at the last pointer position renews both.
            if (auto picked = PickAt(context, pointer_position_); !picked) return std::unexpected(picked.error());
        }
        return ReportResponse();
    }
    return ToolResponse();
}

ToolResult ArcTool::OnKeyUp(const ToolContext&, ToolKey key, std::uint32_t) {
    if (key == ToolKey::kBackspace && start_) return ToolResponse(true);
    return ToolResponse();
}

}  // namespace tools
