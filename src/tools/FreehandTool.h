// The Freehand tool: a press starts a stroke, every pointer move while the
// button is held adds a sample, and the release commits the stroke as one
// curve ("Draw freehand"). The stroke follows the faces under the pointer and
// cuts the pointer ray with its plane in free space; an arrow key locks that
// plane beforehand. Returning near the start closes the stroke exactly. After
// a commit, Ctrl (or Cmd) with plus or minus re-simplifies the last curve to
// more or fewer segments within the same undo step.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "cgmath/Point.h"
#include "tools/CapturedContext.h"
#include "tools/Tool.h"
#include "viewport/InputPoint.h"

namespace tools {

// The samples reduced to `segments` segments: the ends and the `corners` kept,
// then repeatedly the sample farthest from the polyline kept so far. Points
// within 1e-9 of the one before are left out.
std::vector<cgmath::Point3<double>> SimplifyStroke(const std::vector<cgmath::Point3<double>>& samples,
                                                   const std::vector<std::uint64_t>& corners, std::uint64_t segments);

class FreehandTool final : public Tool {
public:
    FreehandTool() = default;

    void OnDeactivate(const ToolContext& context) override;
    void OnSuspend(const ToolContext& context) override;
    void DrawOverlay(const ToolContext& context) override;
    std::string_view StatusText() const override;
    ToolHint Hint() const override;
    std::string_view ValueLabel() const override { return "Segments"; }
    std::string ValueText() const override;
    bool WantsEveryPointerMove() const override { return drawing_; }
    void Cancel(const ToolContext& context, CancelReason reason) override;
    ToolResult OnLeftDown(const ToolContext& context, std::uint32_t modifiers, cgmath::Point2<float> position) override;
    ToolResult OnLeftUp(const ToolContext& context, std::uint32_t modifiers, cgmath::Point2<float> position) override;
    ToolResult OnPointerMove(const ToolContext& context, std::uint32_t modifiers,
                             cgmath::Point2<float> position) override;
    ToolResult OnKeyDown(const ToolContext& context, ToolKey key, bool repeat, std::uint32_t modifiers) override;

    const std::vector<cgmath::Point3<double>>& GetSamples() const { return samples_; }

private:
    void Reset(const ToolContext& context);
    bool EnsureContext(const ToolContext& context);
    cgmath::Point3<double> PlaneNormal(const model::InstancePath& path) const;
    std::expected<void, ToolError> PickAt(const ToolContext& context, cgmath::Point2<float> position);
    void AddSample(const ToolContext& context, cgmath::Point2<float> position, bool forced);
    ToolResponse ReportResponse() const;
    ToolResult CommitCurve(const ToolContext& context, bool revise);

    viewport::InputPoint current_;
    CapturedContext captured_;
    std::vector<cgmath::Point3<double>> samples_;
    std::vector<cgmath::Point3<double>> last_curve_;
    std::vector<std::uint64_t> corners_;
    viewport::InputPoint last_sample_point_;
    cgmath::Point3<double> plane_normal_{0, 0, 1};
    cgmath::Point2<float> pointer_position_{};
    cgmath::Point2<float> last_sample_screen_{};
    cgmath::Point2<float> stroke_start_screen_{};
    ToolKey plane_lock_ = ToolKey::kNone;  // Right, Left or Up
    std::uint64_t segment_count_ = 0;
    bool drawing_ = false;
    bool has_last_curve_ = false;
};

}  // namespace tools
