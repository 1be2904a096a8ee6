// The Arc tool: one circular arc from three clicks, the start, the end and a
// bulge point that sets the side and height of the arc, or a typed bulge
// instead of the third click. Near an edge at either end the bulge snaps to the
// arc that continues the edge without a kink. Each arc is one undoable "Draw
// arc" that inserts an open curve of 24 segments.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "cgmath/Plane3.h"
#include "cgmath/Point.h"
#include "tools/ArcGeometry.h"
#include "tools/CapturedContext.h"
#include "tools/Tool.h"
#include "tools/ValueEntry.h"
#include "viewport/InputPoint.h"

namespace tools {

class ArcTool final : public Tool {
public:
    ArcTool() = default;

    void OnDeactivate(const ToolContext& context) override;
    void OnSuspend(const ToolContext& context) override;
    void OnResume(const ToolContext& context) override;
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
    ToolResult OnKeyUp(const ToolContext& context, ToolKey key, std::uint32_t modifiers) override;

private:
    void Reset(const ToolContext& context);
    bool EnsureContext(const ToolContext& context);
    std::expected<void, ToolError> PickAt(const ToolContext& context, cgmath::Point2<float> position);
    std::optional<ArcPolyline> PreviewArc(const ToolContext& context) const;
    void UpdateTypedArc(const ToolContext& context);
    std::optional<PointReport> MakePointReport() const;
    ToolResponse ReportResponse() const { return ToolResponse(true, std::nullopt, MakePointReport()); }
    ToolResult CommitArc(const ToolContext& context);

    cgmath::Point2<float> press_position_{};
    cgmath::Point2<float> pointer_position_{};
    CapturedContext captured_;
    ValueEntry value_;
    std::string message_;
    viewport::InputPoint current_;
    std::optional<viewport::InputPoint> start_;
    std::vector<cgmath::Plane3<double>> start_planes_;
    std::optional<viewport::InputPoint> end_;
    cgmath::Plane3<double> plane_{};
    cgmath::Point3<double> side_{};
    std::vector<ArcTangentCandidate> tangent_candidates_;
    std::optional<cgmath::Point3<double>> tangent_bulge_;
    bool tangent_at_vertex_ = false;
    std::optional<ArcPolyline> typed_arc_;
    bool pressed_ = false;
};

}  // namespace tools
