// The camera tools: Orbit (drag to orbit about the geometry under the press,
// Shift pans, Ctrl rotates freely; also the middle-button temporary tool) and
// Pan (drag to slide the camera parallel to the screen). They change only the
// view's camera and answer bare handled flags; nothing here touches the model.
#pragma once

#include <cstdint>
#include <string_view>

#include "cgmath/Point.h"
#include "tools/Tool.h"

namespace tools {

// Rotates `v` about the unit `axis` by `degrees`, counter-clockwise seen from
// the axis tip.
cgmath::Point3<double> RotateAboutAxis(const cgmath::Point3<double>& v, const cgmath::Point3<double>& axis,
                                       double degrees);

// The drag state both camera drag tools keep, and their release and reset bodies.
class CameraDragTool : public Tool {
public:
    void OnDeactivate(const ToolContext& context) override;
    void OnSuspend(const ToolContext& context) override;
    void Cancel(const ToolContext& context, CancelReason reason) override;
    ToolResult OnLeftUp(const ToolContext& context, std::uint32_t modifiers, cgmath::Point2<float> position) override;
    ToolResult OnMiddleUp(const ToolContext& context, std::uint32_t modifiers,
                          cgmath::Point2<float> position) override;

    bool IsDragging() const { return dragging_; }

protected:
    ToolResult EndDrag(std::uint32_t button);

    cgmath::Point2<float> last_position_;
    std::uint32_t button_ = 0;  // 0 left, 1 middle
    bool dragging_ = false;
};

class OrbitTool final : public CameraDragTool {
public:
    std::string_view StatusText() const override;
    ToolHint Hint() const override;
    ToolResult OnLeftDown(const ToolContext& context, std::uint32_t modifiers,
                          cgmath::Point2<float> position) override;
    ToolResult OnMiddleDown(const ToolContext& context, std::uint32_t modifiers,
                            cgmath::Point2<float> position) override;
    ToolResult OnPointerMove(const ToolContext& context, std::uint32_t modifiers,
                             cgmath::Point2<float> position) override;

    // Starts a drag with `button` (0 left, 1 middle), first sliding the target
    // along the line of sight to the depth of the geometry under the pointer.
    ToolResult BeginDrag(const ToolContext& context, std::uint32_t button, cgmath::Point2<float> position);

private:
    void Synchronize(const ToolContext& context);

    double yaw_ = 0;       // degrees in [-180, 180), eye direction from the pivot, from +X towards +Y
    double pitch_ = 0;     // degrees in [-89, 89], eye elevation above the pivot
    double distance_ = 1;  // metres, at least 1e-9
    cgmath::Point3<double> pivot_;
};

class PanTool final : public CameraDragTool {
public:
    std::string_view StatusText() const override;
    ToolHint Hint() const override;
    ToolResult OnLeftDown(const ToolContext& context, std::uint32_t modifiers,
                          cgmath::Point2<float> position) override;
    ToolResult OnMiddleDown(const ToolContext& context, std::uint32_t modifiers,
                            cgmath::Point2<float> position) override;
    ToolResult OnPointerMove(const ToolContext& context, std::uint32_t modifiers,
                             cgmath::Point2<float> position) override;
};

}  // namespace tools
