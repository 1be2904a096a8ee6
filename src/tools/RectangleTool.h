// The Rectangle tool: draws a rectangle of four edges with two clicks (a corner
// and the opposite one, or the centre and a corner in centre mode), or a click
// and a typed "width, depth". The rectangle lies in a plane through the first
// point: perpendicular to an axis locked with an arrow key, else the face under
// the first point, else the edited context's ground; its sides follow the
// context's red axis projected into that plane. Each rectangle is one undoable
// "Draw rectangle", and stays revisable by a typed size within that same undo
// step until the next click starts another.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "cgmath/Point.h"
#include "tools/CapturedContext.h"
#include "tools/Tool.h"
#include "tools/ValueEntry.h"
#include "viewport/InputPoint.h"

namespace tools {

class RectangleTool final : public Tool {
public:
    using Corners = std::array<cgmath::Point3<double>, 4>;

    RectangleTool() = default;

    void OnDeactivate(const ToolContext& context) override;
    void OnSuspend(const ToolContext& context) override;
    void OnResume(const ToolContext& context) override;
    void DrawOverlay(const ToolContext& context) override;
    std::string_view StatusText() const override;
    ToolHint Hint() const override;
    std::string ValueText() const override;
    bool CapturesKeyboard() const override;
    ToolResult OnText(const ToolContext& context, std::uint32_t code_point) override;
    void Cancel(const ToolContext& context, CancelReason reason) override;
    ToolResult OnLeftDown(const ToolContext& context, std::uint32_t modifiers, cgmath::Point2<float> position) override;
    ToolResult OnLeftUp(const ToolContext& context, std::uint32_t modifiers, cgmath::Point2<float> position) override;
    ToolResult OnPointerMove(const ToolContext& context, std::uint32_t modifiers,
                             cgmath::Point2<float> position) override;
    ToolResult OnKeyDown(const ToolContext& context, ToolKey key, bool repeat, std::uint32_t modifiers) override;
    ToolResult OnKeyUp(const ToolContext& context, ToolKey key, std::uint32_t modifiers) override;

private:
    bool IsRevisable() const { return committed_.has_value(); }
    void Reset(const ToolContext& context);
    bool EnsureContext(const ToolContext& context);
    std::expected<void, ToolError> PickAt(const ToolContext& context, cgmath::Point2<float> position);
    // Unit normal of the rectangle's plane through the first point, in world space.
    cgmath::Point3<double> PlaneNormal(const model::InstancePath& path, std::uint32_t lock) const;
    // The in-plane {width, depth} directions.
    std::pair<cgmath::Point3<double>, cgmath::Point3<double>> PlaneFrame(const model::InstancePath& path) const;
    bool IsOnPlane(const viewport::InputPoint& point, const cgmath::Point3<double>& normal) const;
    std::optional<Corners> CurrentRectangle(const ToolContext& context) const;
    void UpdateTypedRectangle(const ToolContext& context);
    std::optional<PointReport> MakePointReport() const;
    ToolResponse ReportResponse() const { return ToolResponse(true, std::nullopt, MakePointReport()); }
    ToolResult CommitRectangle(const ToolContext& context);

    cgmath::Point2<float> press_position_{};
    cgmath::Point2<float> pointer_position_{};
    CapturedContext captured_;
    ValueEntry value_;
    std::string message_;
    viewport::InputPoint current_;
    std::optional<viewport::InputPoint> first_;
    cgmath::Point3<double> width_direction_{};
    cgmath::Point3<double> depth_direction_{};
    std::optional<Corners> typed_;
    std::optional<Corners> committed_;
    std::uint32_t plane_lock_ = 0;  // 0 automatic, 1 red, 2 green, 3 blue
    bool pressed_ = false;
    bool centre_mode_ = false;
};

// The sides c0-c1 and c0-c3 agree within a millionth of the longer one.
bool IsSquare(const RectangleTool::Corners& corners);

}  // namespace tools
