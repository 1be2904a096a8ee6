// The Change Axes tool: moves the axes of a component definition without
// moving anything in the world. With exactly one component instance selected,
// the user clicks the new origin, a point along the new red (x) axis and a
// point on the side of the new green (y) axis; the third click runs the model
// operation "Change component axes" on the instance's definition and hands
// over to Select. Every click is an inferred input point.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "cgmath/Affine3.h"
#include "cgmath/Point.h"
#include "model/Component.h"
#include "tools/CapturedContext.h"
#include "tools/Tool.h"
#include "viewport/InputPoint.h"

namespace tools {

class ChangeAxesTool final : public Tool {
public:
    ChangeAxesTool() = default;

    void OnDeactivate(const ToolContext& context) override;  // reset
    void OnSuspend(const ToolContext& context) override;     // drops a pending press
    void OnResume(const ToolContext& context) override;      // restarts when the instance or context changed
    // Restarts the steps; the tool stays active.
    void Cancel(const ToolContext& context, CancelReason reason) override;

    // The new axes as the clicks so far define them.
    void DrawOverlay(const ToolContext& context) override;
    std::string_view StatusText() const override;
    ToolHint Hint() const override;

    ToolResult OnLeftDown(const ToolContext& context, std::uint32_t modifiers,
                          cgmath::Point2<float> position) override;
    // Takes the next step at a click. Clicks that define nothing (no single
    // selected component instance, the origin again, a point on the red axis
    // line) answer handled without effect. Code 6 with the model's text when
    // the change is refused; the steps are kept for another try.
    ToolResult OnLeftUp(const ToolContext& context, std::uint32_t modifiers,
                        cgmath::Point2<float> position) override;
    ToolResult OnPointerMove(const ToolContext& context, std::uint32_t modifiers,
                             cgmath::Point2<float> position) override;

    // Which click comes next: 0 the origin, 1 the red axis, 2 the green side.
    int GetStep() const;

private:
    void Reset(const ToolContext& context);
    // Resets and answers false when the instance, the selection, the editing
    // context or the model changed since the first click.
    bool Validate(const ToolContext& context);
    std::expected<void, ToolError> UpdateCurrentPoint(const ToolContext& context, cgmath::Point2<float> position);

    viewport::InputPoint current_point_;
    std::optional<viewport::InputPoint> origin_;
    cgmath::Affine3<double> instance_world_;  // the instance's world transform at the first click
    std::optional<model::ComponentInstance> instance_;
    cgmath::Point3<double> red_axis_;  // unit, in definition coordinates
    bool red_axis_set_ = false;
    cgmath::Point2<float> press_position_;
    bool pressed_ = false;
    CapturedContext captured_;
};

}  // namespace tools
