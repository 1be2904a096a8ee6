/*
 * Measures the distance between two picked points and, when the first one lies on an edge or
 * vertex, can turn a drag or a typed offset into a guide. A press on a valid point fixes the start
 * and captures the document state; later picks refresh only the current point. A second click
 * holds the distance on screen, while the end of a drag or Enter after typed text leads to
 * CreateGuide. Picking, typing, key handling and drawing first compare the captured state with the
 * context and reset the tool when it is stale, so callers must test the points again after an
 * update.
 */
#include "tools/MeasureTool.h"

#include <array>
#include <cmath>
#include <vector>

#include "cgmath/Affine3.h"
#include "model/Model.h"
#include "tools/InputPointReport.h"
#include "tools/PointerGesture.h"
#include "tools/ToolOperation.h"
#include "viewport/View.h"

namespace tools {
namespace {

constexpr std::array<KeyHint, 1> kHeldKeys{{{"ESC", "", "", "Clear"}}};
constexpr std::array<KeyHint, 2> kGuideKeys{{{"ENTER", "", "", "Create guide"}, {"ESC", "", "", "Cancel"}}};
constexpr std::array<KeyHint, 1> kMeasuringKeys{{{"ESC", "", "", "Cancel"}}};
constexpr drawing::Color kMeasureLineColor{0.85f, 0.55f, 0.05f, 1.0f};
// Squared lengths at or below this count as zero when directions are formed (square metres).
constexpr double kDirectionSquaredTolerance = 1e-24;
// Offsets at or below this create no guide (metres).
constexpr double kSmallestOffset = cgmath::kLengthTolerance;

// Compares the squared length, so 1e-24 here means a vector no longer than 1e-12.
bool IsTiny(const cgmath::Point3<double>& v) { return LengthSquared(v) <= kDirectionSquaredTolerance; }

}  // namespace

// Drops the measurement, the press and the typed text together, so no handler sees a start without
// its matching state. The view may be null; then only the fields are cleared.
void MeasureTool::Reset(const ToolContext& context) {
    start_point_.reset();
    start_edge_.reset();
    captured_.Clear();
    current_point_.Clear();
    start_on_vertex_ = false;
    fresh_start_ = false;
    pressed_ = false;
    held_ = false;
    typed_.text.clear();
    if (context.view != nullptr) {
        context.view->ClearInferenceLock();
        context.view->SetStatusText("");
    }
}

// Needs a start on an edge or a vertex. OnLeftDown stores an edge only when no vertex was hit, so
// the two cases exclude each other and CreateGuide can pick between a guide line and a guide
// point.
bool MeasureTool::OffersGuide() const {
    return start_point_.has_value() && (start_edge_.has_value() || start_on_vertex_);
}

void MeasureTool::OnDeactivate(const ToolContext& context) { Reset(context); }
void MeasureTool::Cancel(const ToolContext& context, CancelReason) { Reset(context); }
// Only the press is dropped. The start and typed text survive, and a release that arrives later is
// ignored by OnLeftUp.
void MeasureTool::OnSuspend(const ToolContext&) { pressed_ = false; }
void MeasureTool::OnResume(const ToolContext& context) {
    if (!captured_.IsCurrent(context)) Reset(context);
}

std::string_view MeasureTool::StatusText() const {
    // Tested first because start_point_ is still set while a distance is held, so the later tests
    // would also match.
    if (held_) return "Click to start another measurement. Esc clears.";
    if (OffersGuide()) return "Drag or type an offset and Enter to create a guide. Click to measure. Esc cancels.";
    if (start_point_) return "Click to hold the measured distance. Esc cancels.";
    return "Click to measure; drag an edge or endpoint to create a guide.";
}

ToolHint MeasureTool::Hint() const {
    if (held_) return {"Click to start another measurement.", kHeldKeys};
    if (OffersGuide()) return {"Drag or type an offset for a guide; click to measure.", kGuideKeys};
    if (start_point_) return {"Click to hold measured distance.", kMeasuringKeys};
    return {"Click to measure, or drag an edge or endpoint to create a guide.", {}};
}

std::string MeasureTool::ValueText() const {
    // Typed text hides the measured distance until it is erased or the tool resets.
    if (!typed_.text.empty()) return typed_.text;
    if (start_point_ && current_point_.IsValid()) {
        return model::FormatLength(Distance(current_point_.GetPosition(), start_point_->GetPosition()), display_units_);
    }
    return {};
}

bool MeasureTool::CapturesKeyboard() const { return start_point_.has_value() && !typed_.text.empty(); }

// Success does not mean that a point was picked: a stale context clears the tool and a held
// measurement is left as it was. Callers therefore check current_point_ and start_point_ again.
std::expected<void, ToolError> MeasureTool::UpdateCurrentPoint(const ToolContext& context,
                                                               cgmath::Point2<float> position) {
    if (!captured_.IsCurrent(context)) {
        Reset(context);
        return {};
    }
    if (held_) return {};
    return PickLabelledPoint(*context.view, *context.document->path, position, current_point_,
                             start_point_ ? &*start_point_ : nullptr);
}

ToolResult MeasureTool::OnPointerMove(const ToolContext& context, std::uint32_t, cgmath::Point2<float> position) {
    if (auto updated = UpdateCurrentPoint(context, position); !updated) return std::unexpected(updated.error());
    return PointResponse(current_point_);
}

ToolResult MeasureTool::OnLeftDown(const ToolContext& context, std::uint32_t, cgmath::Point2<float> position) {
    // Must come before the update, which returns without picking while held_ is set. The same
    // press can then start the next measurement.
    if (held_) Reset(context);
    if (auto updated = UpdateCurrentPoint(context, position); !updated) return std::unexpected(updated.error());
    press_position_ = position;
    pressed_ = true;
    fresh_start_ = false;
    if (!start_point_ && current_point_.IsValid() && context.IsReady()) {
        // Marks the press that set the start, so that its own release is not taken for the second
        // click.
        fresh_start_ = true;
        const DocumentAccess& document = *context.document;
        start_point_.emplace();
        // The start needs its own copy because current_point_ is picked again on each pointer
        // move.
        start_point_->CopyFrom(current_point_);
        captured_.Capture(document);
        // The units are taken once at the start, so the shown distance and the typed offset are
        // read in the same units for the whole measurement.
        display_units_ = document.model->GetUnitSettings();
        typed_.units = display_units_;
        // A vertex takes precedence over the edges that meet there: a start on an edge's endpoint
        // offers a guide point, not a guide line.
        start_on_vertex_ = current_point_.GetVertex().has_value();
        start_edge_.reset();
        if (!start_on_vertex_) start_edge_ = current_point_.GetEdge();
    }
    return PointResponse(current_point_);
}

ToolResult MeasureTool::OnLeftUp(const ToolContext& context, std::uint32_t, cgmath::Point2<float> position) {
    if (!pressed_) return ToolResponse();
    pressed_ = false;
    if (!IsClick(press_position_, position)) {
        // A drag from a start that offers no guide leaves that start in place, so measuring goes
        // on and a later click can hold the distance.
        if (!OffersGuide()) return PointResponse(current_point_);
        // This may reset the tool if the document has changed; CreateGuide then finds no start and
        // adds nothing.
        if (auto updated = UpdateCurrentPoint(context, position); !updated) return std::unexpected(updated.error());
        return CreateGuide(context);
    }
    if (auto updated = UpdateCurrentPoint(context, position); !updated) return std::unexpected(updated.error());
    // The first click fails this test through fresh_start_ and only leaves the start set. The
    // second click passes it and freezes the distance.
    if (current_point_.IsValid() && context.IsReady() && !fresh_start_ && start_point_) {
        viewport::InputPoint pinned;
        pinned.CopyFrom(current_point_);
        current_point_ = std::move(pinned);
        held_ = true;
    }
    fresh_start_ = false;
    return PointResponse(current_point_);
}

ToolResult MeasureTool::OnText(const ToolContext& context, std::uint32_t code_point) {
    if (!captured_.IsCurrent(context)) {
        Reset(context);
        return ToolResponse();
    }
    if (!OffersGuide() || !typed_.AcceptsCharacter(code_point)) return ToolResponse();
    typed_.Append(code_point);
    return PointResponse(current_point_);
}

ToolResult MeasureTool::OnKeyDown(const ToolContext& context, ToolKey key, bool repeat, std::uint32_t) {
    if (!captured_.IsCurrent(context)) {
        Reset(context);
        return ToolResponse();
    }
    // Without typed text, Enter and Backspace get the default response and have no effect here.
    if (!start_point_ || typed_.text.empty()) return ToolResponse();
    if (key == ToolKey::kBackspace) {
        typed_.Backspace();
        return PointResponse(current_point_);
    }
    if (key == ToolKey::kEnter && !repeat) return CreateGuide(context);
    return ToolResponse();
}

// Works out the guide in world space and converts it to the active context's coordinates just
// before adding it. Each early return before the operation begins leaves the start and typed text
// alone, so the user can go on from there.
ToolResult MeasureTool::CreateGuide(const ToolContext& context) {
    if (!start_point_ || !current_point_.IsValid() || !context.IsReady() || !OffersGuide()) {
        return PointResponse(current_point_);
    }
    const DocumentAccess& document = *context.document;
    const cgmath::Affine3<double> world = document.path->GetTransform();
    const cgmath::Point3<double> start = start_point_->GetPosition();
    const cgmath::Point3<double> current = current_point_.GetPosition();

    cgmath::Point3<double> direction{0, 0, 0};  // stays zero for a guide point
    cgmath::Point3<double> offset_direction;
    double offset = 0;
    if (start_edge_ && start_edge_->IsValid()) {
        // Guide line: the offset runs within the plane of the start face (or of
        // the context's XY plane), across the edge.
        const cgmath::Affine3<double> edge_transform = start_point_->GetTransform();
        // The endpoints go through the picked point's own transform, since the edge may lie in a
        // different frame from the active context.
        const cgmath::Point3<double> w0 = edge_transform.TransformPoint(start_edge_->GetStart().GetPosition());
        const cgmath::Point3<double> w1 = edge_transform.TransformPoint(start_edge_->GetEnd().GetPosition());
        const cgmath::Point3<double> along = w1 - w0;
        if (IsTiny(along)) return PointResponse(current_point_);
        // Fallback normal, kept when there is no valid start face or its first loop yields no
        // normal.
        cgmath::Point3<double> normal = world.TransformVector({0, 0, 1});
        if (const std::optional<model::Face> face = start_point_->GetFace(); face && face->IsValid()) {
            const auto rings = model::FaceLoopPoints(*face, edge_transform);
            if (!rings.empty()) {
                if (const auto face_normal = model::PolygonNormal(rings.front())) normal = *face_normal;
            }
        }
        direction = along / Length(along);
        // Perpendicular to the edge and within the plane. For an edge along (1,0,0) and normal
        // (0,0,1) this is (0,-1,0); a pointer at start + (3,2,0) gives offset -2, which places the
        // line at start + (0,2,0).
        offset_direction = Cross(direction, normal);
        // The cross product vanishes when the edge runs along the normal, such as an upright edge
        // with no face. The context's Y axis then stands in for the normal.
        if (IsTiny(offset_direction)) {
            offset_direction = Cross(direction, world.TransformVector({0, 1, 0}));
            if (IsTiny(offset_direction)) return PointResponse(current_point_);
        }
        offset_direction = Normalized(offset_direction);
        offset = Dot(offset_direction, current - start);
    } else if (start_on_vertex_) {
        offset_direction = current - start;
        // With the pointer still on the vertex there is no direction, so a typed length runs along
        // the context's X axis. Without typed text the zero offset is turned away below.
        if (IsTiny(offset_direction)) offset_direction = world.TransformVector({1, 0, 0});
        offset_direction = Normalized(offset_direction);
        offset = Length(current - start);
    } else {
        return PointResponse(current_point_);
    }

    if (!typed_.text.empty()) {
        const std::optional<double> typed = typed_.ParseLength();
        if (!typed) return PointResponse(current_point_);  // the text stays for correction
        const bool line = !start_on_vertex_;
        // With the pointer at offset -2, typing 5 gives -5. A guide point needs no sign change
        // because its direction already leads to the pointer.
        offset = (line && offset < 0) ? -*typed : *typed;  // a typed offset lands on the pointer's side
    }
    if (std::abs(offset) <= kSmallestOffset) return PointResponse(current_point_);

    const cgmath::Point3<double> position = start + offset_direction * offset;
    const cgmath::Affine3<double> to_local = world.Inverse();
    const cgmath::Point3<double> local_position = to_local.TransformPoint(position);
    // Mapped as a vector, so the context's translation has no effect and the zero direction of a
    // guide point stays zero.
    const cgmath::Point3<double> local_direction = to_local.TransformVector(direction);

    auto operation = document.model->BeginOperation("Add guide");
    if (!operation) return std::unexpected(ToolError::FromModelError(operation.error()));
    if (auto added = document.path->GetEntities().AddGuide(*operation, local_position, local_direction); !added) {
        return std::unexpected(ToolError::FromModelError(added.error()));
    }
    ToolResult committed = CommitChanges(*operation);
    // Only a successful commit ends the gesture; after a failed one the start and typed text are
    // still there for another try.
    if (committed) Reset(context);
    return committed;
}

void MeasureTool::DrawOverlay(const ToolContext& context) {
    if (context.view == nullptr) return;
    // Drawing can be the first call after the document changes, so stale points are dropped here
    // before they are drawn.
    if (!captured_.IsCurrent(context)) {
        Reset(context);
        return;
    }
    viewport::View& view = *context.view;
    if (start_point_ && current_point_.IsValid()) {
        view.SetOverlayColor(kMeasureLineColor);
        view.SetOverlayLineWidth(1.5f);
        view.SetOverlayLinePattern(drawing::kDashed);
        const std::array<cgmath::Point3<double>, 2> line{start_point_->GetPosition(), current_point_.GetPosition()};
        view.DrawSegments(line);
        start_point_->Draw(view);
    }
    if (current_point_.ShouldDraw()) current_point_.Draw(view);
}

}  // namespace tools
