// The Eraser: erases edges of the active editing context. The edge under the
// pointer is highlighted while hovering; a click erases it, a drag erases every
// edge the pointer passes over. An edge of a curve always goes with its whole
// curve. One gesture is one model operation "Erase edges", which also merges or
// removes the faces the edges bounded. Faces, groups and component instances
// are never erased here, and no modifier changes anything.
#pragma once

#include <cstdint>
#include <expected>
#include <span>
#include <string_view>
#include <vector>

#include "cgmath/Point.h"
#include "model/Geometry.h"
#include "tools/Tool.h"

namespace tools {

// Appends `edge` to `edges`, or every edge of its curve in curve order, each
// unless an edge with the same id is already listed.
void AppendEdgeWithCurve(std::vector<model::Edge>& edges, const model::Edge& edge);

class EraserTool final : public Tool {
public:
    EraserTool() = default;

    // Each resets: both lists emptied, no gesture in progress.
    void OnActivate(const ToolContext& context) override;
    void OnDeactivate(const ToolContext& context) override;
    void OnSuspend(const ToolContext& context) override;
    void Cancel(const ToolContext& context, CancelReason reason) override;

    // Highlights the collected edges while dragging, the hovered ones otherwise.
    void DrawOverlay(const ToolContext& context) override;
    std::string_view StatusText() const override;
    ToolHint Hint() const override;

    // Starts collecting at the press. A pick failure (code 5) resets the tool.
    ToolResult OnLeftDown(const ToolContext& context, std::uint32_t modifiers,
                          cgmath::Point2<float> position) override;
    // Dragging: collects along the way, sampled at most 6 pixels apart; a pick
    // failure is answered and the drag goes on. Otherwise: the hover pick.
    ToolResult OnPointerMove(const ToolContext& context, std::uint32_t modifiers,
                             cgmath::Point2<float> position) override;
    // Collects up to the release and erases what the gesture collected as one
    // operation; an erasure that changes nothing is aborted (no undo step).
    // Code 6 with the model's text when the operation, the erasure or the
    // commit is refused (the model as before).
    ToolResult OnLeftUp(const ToolContext& context, std::uint32_t modifiers,
                        cgmath::Point2<float> position) override;

    // The edges under the pointer, as the last hover pick found them.
    std::span<const model::Edge> GetHoverEdges() const { return hover_edges_; }

private:
    void Reset();
    // The hover pick: the first hit decides; a face stops the search, an edge
    // directly in the edited context is taken with its curve.
    std::expected<void, ToolError> PickEdgesAt(const ToolContext& context, cgmath::Point2<float> position);
    std::expected<void, ToolError> CollectAt(const ToolContext& context, cgmath::Point2<float> position);
    // Collects at points at most 6 pixels apart from the last sample to `to`.
    std::expected<void, ToolError> SampleTo(const ToolContext& context, cgmath::Point2<float> to);

    std::vector<model::Edge> hover_edges_;
    std::vector<model::Edge> erase_set_;  // collection order, each edge once
    cgmath::Point2<float> last_sample_;
    bool dragging_ = false;
};

}  // namespace tools
