// The Scale tool: resizes the selection about the grip opposite the dragged one
// (or about the box centre) with grips at the corners, edge midpoints and face
// centres of its bounding box. Corner grips scale uniformly, edge and face
// grips stretch; typed factors, percentages or dimensions replace the dragged
// value, and a value typed after the commit revises it in the same undo step.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "cgmath/Affine3.h"
#include "cgmath/Point.h"
#include "tools/Tool.h"
#include "tools/TransformSession.h"
#include "tools/ValueEntry.h"
#include "viewport/InputPoint.h"

namespace tools {

class ScaleTool final : public Tool {
public:
    using Point = cgmath::Point3<double>;

    enum State : std::int32_t { kChoosing = 0, kScaling = 1, kCommitted = 2 };

    void OnDeactivate(const ToolContext& context) override;
    void OnSuspend(const ToolContext& context) override;
    void DrawOverlay(const ToolContext& context) override;
    std::string_view StatusText() const override;
    ToolHint Hint() const override;
    std::string_view ValueLabel() const override;
    std::string ValueText() const override;
    bool CapturesKeyboard() const override;
    ToolResult OnText(const ToolContext& context, std::uint32_t code_point) override;
    void Cancel(const ToolContext& context, CancelReason reason) override;
    ToolResult OnLeftDown(const ToolContext& context, std::uint32_t modifiers, cgmath::Point2<float> position) override;
    ToolResult OnLeftUp(const ToolContext& context, std::uint32_t modifiers, cgmath::Point2<float> position) override;
    ToolResult OnPointerMove(const ToolContext& context, std::uint32_t modifiers,
                             cgmath::Point2<float> position) override;
    ToolResult OnKeyDown(const ToolContext& context, ToolKey key, bool repeat, std::uint32_t modifiers) override;

    // --- state, read by tests
    State GetState() const { return state_; }
    const std::vector<Point>& GetGrips() const { return grips_; }
    int GetHoveredGrip() const { return hovered_; }
    const Point& GetScale() const { return scale_; }
    // World position of grip `index` before scaling.
    Point GripPosition(std::size_t index) const;

private:
    void Reset(viewport::View& view);
    bool PrepareGrips(const ToolContext& context);
    int FindGripAt(const viewport::View& view, cgmath::Point2<float> pointer) const;
    void UpdateFromPointer(const ToolContext& context, cgmath::Point2<float> pointer);
    bool ParseTypedScale(const ToolContext& context);
    cgmath::Affine3<double> ComputeScaleTransform() const;
    ToolResult Commit(const ToolContext& context);
    bool IsUniform() const;
    std::vector<int> ActiveAxes() const;
    Point BoxPoint(const Point& grip) const;
    Point Anchor() const;

    TransformSession session_;
    std::vector<Point> grips_;
    Point active_grip_{};
    Point scale_{1, 1, 1};
    Point committed_scale_{1, 1, 1};
    cgmath::Point2<float> press_position_{};
    cgmath::Point2<float> last_pointer_{};
    viewport::InputPoint input_point_;
    int hovered_ = -1;
    State state_ = kChoosing;
    bool pressed_ = false;
    bool picked_on_press_ = false;
    bool about_center_ = false;
    bool uniform_toggled_ = false;
    ValueEntry value_;
    std::string message_;
};

}  // namespace tools
