// The Line tool: draws straight edges into the edited context, one segment per
// commit, each new segment starting where the last one ended. The user clicks
// a start and an endpoint, or points in a direction and types a length. Every
// segment is one undoable "Draw line"; the chain ends when a segment closes a
// face (or splits one), on Escape, or when the model changes under it.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "cgmath/Point.h"
#include "tools/CapturedContext.h"
#include "tools/Tool.h"
#include "tools/ValueEntry.h"
#include "viewport/InputPoint.h"

namespace tools {

class LineTool final : public Tool {
public:
    LineTool() = default;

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
    void Reset(const ToolContext& context);
    // False (after a reset) when the interaction no longer matches the model or context.
    bool EnsureContext(const ToolContext& context);
    std::expected<void, ToolError> PickAt(const ToolContext& context, cgmath::Point2<float> position);
    std::optional<PointReport> MakePointReport() const;
    ToolResponse ReportResponse() const { return ToolResponse(true, std::nullopt, MakePointReport()); }
    void UpdateTypedEndpoint(const ToolContext& context);
    ToolResult CommitSegment(const ToolContext& context);

    cgmath::Point2<float> press_position_{};
    cgmath::Point2<float> pointer_position_{};
    CapturedContext captured_;
    ValueEntry value_;
    std::string message_;
    viewport::InputPoint current_;
    std::optional<viewport::InputPoint> start_;
    cgmath::Point3<double> direction_{};
    std::optional<cgmath::Point3<double>> typed_endpoint_;
    bool pressed_ = false;
    bool shift_lock_ = false;
};

}  // namespace tools
