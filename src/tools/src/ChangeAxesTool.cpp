/*
 * Replaces the axes of one selected component instance from three clicks: the origin, the red
 * direction and the side on which green lies. Pointer moves, presses and completed clicks pick
 * through UpdateCurrentPoint, which first runs Validate; that drops all progress when the
 * document, the selection or the placement of the instance has changed. The clicks are kept in
 * world space or converted to the definition's coordinates, where the final frame is built. After
 * a successful commit the tool resets and hands over to the select tool.
 */
#include "tools/ChangeAxesTool.h"

#include <array>
#include <vector>

#include "model/Model.h"
#include "model/Selection.h"
#include "tools/BuiltinToolTable.h"
#include "tools/InputPointReport.h"
#include "tools/PointerGesture.h"
#include "tools/ToolOperation.h"
#include "viewport/View.h"

namespace tools {
namespace {

constexpr std::array<KeyHint, 1> kKeys{{{"ESC", "", "", "Cancel"}}};
constexpr drawing::Color kRed{0.9f, 0.1f, 0.1f, 1.0f};
constexpr drawing::Color kGreen{0.1f, 0.8f, 0.1f, 1.0f};
constexpr drawing::Color kBlue{0.1f, 0.3f, 0.9f, 1.0f};
// Squared distance from the origin below which a click defines no direction (square metres).
constexpr double kDirectionSquaredTolerance = 1e-16;
// Squared sine of the angle to the red axis below which a click lies on its line.
constexpr double kOnRedLineSquaredSine = 1e-12;

// The one selected element when it is a component instance (groups do not count).
std::optional<model::ComponentInstance> SoleSelectedInstance(const model::Selection& selection) {
    const std::vector<model::DrawingElement>& elements = selection.GetElements();
    if (elements.size() != 1) return std::nullopt;
    return elements.front().AsComponentInstance();
}

}  // namespace

void ChangeAxesTool::Reset(const ToolContext& context) {
    origin_.reset();
    captured_.Clear();
    current_point_.Clear();
    pressed_ = false;
    instance_.reset();
    red_axis_set_ = false;
    // The tool state is cleared even without a view; only the lock and the status text need one.
    if (context.view != nullptr) {
        context.view->ClearInferenceLock();
        context.view->SetStatusText("");
    }
}

// The step is derived from the stored state, so clearing origin_ alone brings the tool back to
// step 0.
int ChangeAxesTool::GetStep() const {
    if (!origin_) return 0;
    return red_axis_set_ ? 2 : 1;
}

bool ChangeAxesTool::Validate(const ToolContext& context) {
    if (!captured_.IsCurrent(context)) {
        Reset(context);
        return false;
    }
    if (!origin_) return true;
    const DocumentAccess& document = *context.document;
    const std::optional<model::ComponentInstance> selected = SoleSelectedInstance(*document.selection);
    // The transforms are compared exactly, so even a tiny move of the instance discards the
    // clicks. The product must be formed as in OnLeftUp, since another order of operations could
    // round differently.
    const bool same = instance_ && instance_->IsValid() && selected && *selected == *instance_ &&
                      captured_.GetTransform() * instance_->GetTransformation() == instance_world_;
    if (!same) Reset(context);
    return same;
}

std::expected<void, ToolError> ChangeAxesTool::UpdateCurrentPoint(const ToolContext& context,
                                                                  cgmath::Point2<float> position) {
    // Stale state is not an error: Reset has already cleared the point, and the caller carries on
    // with an empty one.
    if (!Validate(context)) return {};
    return PickLabelledPoint(*context.view, *context.document->path, position, current_point_,
                             origin_ ? &*origin_ : nullptr);
}

void ChangeAxesTool::OnDeactivate(const ToolContext& context) { Reset(context); }
void ChangeAxesTool::Cancel(const ToolContext& context, CancelReason) { Reset(context); }
// Only the press is forgotten. The origin and red axis survive a suspension, and OnResume drops
// them if they no longer hold.
void ChangeAxesTool::OnSuspend(const ToolContext&) { pressed_ = false; }
void ChangeAxesTool::OnResume(const ToolContext& context) { (void)Validate(context); }

std::string_view ChangeAxesTool::StatusText() const {
    switch (GetStep()) {
        case 0:
            return "Select one component, then click its new origin. Esc cancels.";
        case 1:
            return "Click the red-axis direction. Esc cancels.";
        default:
            return "Click the green-axis direction. Esc cancels.";
    }
}

ToolHint ChangeAxesTool::Hint() const {
    switch (GetStep()) {
        case 0:
            return {"Select a component; click its new origin.", kKeys};
        case 1:
            return {"Click red-axis direction.", kKeys};
        default:
            return {"Click green-axis direction.", kKeys};
    }
}

ToolResult ChangeAxesTool::OnPointerMove(const ToolContext& context, std::uint32_t, cgmath::Point2<float> position) {
    if (auto updated = UpdateCurrentPoint(context, position); !updated) return std::unexpected(updated.error());
    return PointResponse(current_point_);
}

ToolResult ChangeAxesTool::OnLeftDown(const ToolContext& context, std::uint32_t, cgmath::Point2<float> position) {
    if (auto updated = UpdateCurrentPoint(context, position); !updated) return std::unexpected(updated.error());
    press_position_ = position;
    // Set after the update, because a Reset inside Validate clears pressed_ and would otherwise
    // lose this press.
    pressed_ = true;
    return PointResponse(current_point_);
}

ToolResult ChangeAxesTool::OnLeftUp(const ToolContext& context, std::uint32_t, cgmath::Point2<float> position) {
    if (!pressed_) return ToolResponse();
    pressed_ = false;
    // A press that turned into a drag places nothing and leaves the step as it was.
    if (!IsClick(press_position_, position)) return PointResponse(current_point_);
    if (auto updated = UpdateCurrentPoint(context, position); !updated) return std::unexpected(updated.error());
    if (!current_point_.IsValid() || !context.IsReady()) return PointResponse(current_point_);
    const DocumentAccess& document = *context.document;

    if (!origin_) {
        const std::optional<model::ComponentInstance> instance = SoleSelectedInstance(*document.selection);
        // Without exactly one selected instance the click is ignored and the tool stays at step 0.
        if (!instance) return PointResponse(current_point_);
        instance_ = instance;
        origin_.emplace();
        // The origin needs its own copy, since current_point_ is picked anew on the next pointer
        // event.
        origin_->CopyFrom(current_point_);
        // Capture comes first because the next line reads the captured transform.
        captured_.Capture(document);
        instance_world_ = captured_.GetTransform() * instance->GetTransformation();
        return PointResponse(current_point_);
    }

    // Both clicks go through the inverse of the instance's world transform, so its rotation and
    // scale drop out. With a uniform scale of 2, a click 3 m from the origin gives a direction of
    // length 1.5, which is then normalized to 1.
    const cgmath::Affine3<double> to_definition = instance_world_.Inverse();
    const cgmath::Point3<double> origin = to_definition.TransformPoint(origin_->GetPosition());
    cgmath::Point3<double> direction = to_definition.TransformPoint(current_point_.GetPosition()) - origin;
    // The limit of 1e-16 is squared, so clicks closer than 1e-8 in definition coordinates are
    // ignored and the same step waits for another.
    if (LengthSquared(direction) < kDirectionSquaredTolerance) return PointResponse(current_point_);
    direction = Normalized(direction);
    if (!red_axis_set_) {
        red_axis_ = direction;
        red_axis_set_ = true;
        return PointResponse(current_point_);
    }
    // Both vectors have unit length, so the squared length of their cross product is the squared
    // sine of the angle between them. The limit of 1e-12 corresponds to a sine of 1e-6.
    cgmath::Point3<double> blue = Cross(red_axis_, direction);
    if (LengthSquared(blue) < kOnRedLineSquaredSine) return PointResponse(current_point_);
    blue = Normalized(blue);
    // Green is rebuilt perpendicular to red, on the side of the click. For red (1, 0, 0) and
    // direction (0.6, 0.8, 0), blue is (0, 0, 0.8), normalized to (0, 0, 1), and green becomes (0,
    // 1, 0). A click at (0.6, -0.8, 0) turns both blue and green around.
    const cgmath::Point3<double> green = Cross(blue, red_axis_);
    const cgmath::Affine3<double> axes = cgmath::Affine3<double>::FromColumns(red_axis_, green, blue, origin);

    auto operation = document.model->BeginOperation("Change component axes");
    if (!operation) return std::unexpected(ToolError::FromModelError(operation.error()));
    if (auto changed = instance_->GetDefinition().ChangeAxes(*operation, axes); !changed) {
        return std::unexpected(ToolError::FromModelError(changed.error()));
    }
    ToolResult committed = CommitChanges(*operation);
    // A failure returns before Reset, so the origin and red axis are still stored.
    if (!committed) return committed;
    Reset(context);
    committed->next_tool = builtin::kSelect;
    return committed;
}

void ChangeAxesTool::DrawOverlay(const ToolContext& context) {
    // Validate may reset the tool, so drawing can also end a stale sequence.
    if (context.view == nullptr || !Validate(context)) return;
    viewport::View& view = *context.view;
    if (origin_ && current_point_.IsValid()) {
        view.SetOverlayLineWidth(1.5f);
        view.SetOverlayLinePattern(drawing::kDashed);
        const cgmath::Point3<double> world_origin = origin_->GetPosition();
        const cgmath::Point3<double> current = current_point_.GetPosition();
        const auto draw_axis = [&](const drawing::Color& color, const cgmath::Point3<double>& end) {
            const std::array<cgmath::Point3<double>, 2> segment{world_origin, end};
            view.SetOverlayColor(color);
            view.DrawSegments(segment);
        };
        if (!red_axis_set_) {
            draw_axis(kRed, current);
        } else {
            // The preview axes are as long as the pointer is far from the origin.
            const double reach = Distance(world_origin, current);
            const auto along = [&](const cgmath::Point3<double>& local) {
                // Normalized after the transform, because the instance's scale would otherwise
                // change the drawn length.
                return world_origin + Normalized(instance_world_.TransformVector(local)) * reach;
            };
            draw_axis(kRed, along(red_axis_));
            const cgmath::Affine3<double> to_definition = instance_world_.Inverse();
            const cgmath::Point3<double> d =
                to_definition.TransformPoint(current) - to_definition.TransformPoint(world_origin);
            const cgmath::Point3<double> blue = Cross(red_axis_, d);
            // While the pointer lies on the red line there is no plane yet, and only red is drawn.
            // Here d keeps its length, so the test depends on distance as well as angle.
            if (LengthSquared(blue) > kDirectionSquaredTolerance) {
                draw_axis(kGreen, along(Cross(blue, red_axis_)));
                draw_axis(kBlue, along(blue));
            }
        }
        origin_->Draw(view);
    }
    if (current_point_.ShouldDraw()) current_point_.Draw(view);
}

}  // namespace tools
