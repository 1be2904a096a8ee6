// The Flip tool: mirrors the selection of the editing context, or copies of it
// ("Mirror Copy"), across a plane. Three coloured planes through the centre of
// the selection's box (along the context's axes, or a single container's own
// axes) and a custom plane on the hovered face are offered; a click flips
// across one, a drag slides it along its normal first, and the arrow keys flip
// across the red, green or blue plane at once.
#pragma once

#include <array>
#include <cstdint>
#include <optional>

#include "cgmath/Point.h"
#include "tools/Tool.h"
#include "tools/TransformSession.h"
#include "viewport/InputPoint.h"

namespace tools {

class FlipTool final : public Tool {
public:
    using Point = cgmath::Point3<double>;

    // Plane indices: the red, green and blue axis planes and the face plane.
    static constexpr int kNoPlane = -1;
    static constexpr int kCustomPlane = 3;

    void OnDeactivate(const ToolContext& context) override;
    void OnSuspend(const ToolContext& context) override;
    void DrawOverlay(const ToolContext& context) override;
    std::string_view StatusText() const override;
    ToolHint Hint() const override;
    void Cancel(const ToolContext& context, CancelReason reason) override;
    ToolResult OnLeftDown(const ToolContext& context, std::uint32_t modifiers, cgmath::Point2<float> position) override;
    ToolResult OnLeftUp(const ToolContext& context, std::uint32_t modifiers, cgmath::Point2<float> position) override;
    ToolResult OnPointerMove(const ToolContext& context, std::uint32_t modifiers,
                             cgmath::Point2<float> position) override;
    ToolResult OnKeyDown(const ToolContext& context, ToolKey key, bool repeat, std::uint32_t modifiers) override;

    // Captures the selection and its box when needed; false when no planes can show.
    bool Prepare(const ToolContext& context);
    // The corners of plane `index` (world), in order around it.
    std::array<Point, 4> PlaneQuad(int index) const;

    // --- state, read by tests
    int GetPlaneIndex() const { return plane_index_; }
    const Point& GetPlanePoint() const { return plane_point_; }
    const Point& GetPlaneNormal() const { return plane_normal_; }
    bool IsCopy() const { return copy_; }
    bool IsAxesMode() const { return axes_mode_; }
    bool IsDragging() const { return dragging_; }

private:
    void Reset(viewport::View& view);
    void UpdateHover(const ToolContext& context, cgmath::Point2<float> position);
    void ChooseAxisPlane(int index);
    ToolResult Commit(const ToolContext& context);
    static std::optional<double> ClosestParameterOnLine(const viewport::View& view, cgmath::Point2<float> position,
                                                        const Point& point, const Point& direction);
    // The world reflection across the current plane.
    cgmath::Affine3<double> Reflection() const;

    TransformSession session_;
    Point plane_point_{};
    Point drag_origin_{};
    Point drag_point_{};
    Point plane_normal_{0, 0, 1};
    cgmath::Point2<float> press_position_{};
    double drag_start_ = 0;
    int plane_index_ = kNoPlane;
    bool dragging_ = false;
    bool copy_ = false;
    bool axes_mode_ = false;
    viewport::InputPoint input_point_;
};

}  // namespace tools
