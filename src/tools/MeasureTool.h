// The Measure tool: measures the distance between inferred points and creates
// construction guides. A click sets the start point; the value field then shows
// the distance to the point under the pointer; a second click holds it; a third
// starts anew. From a start point on an edge, a drag (or a typed offset and
// Enter) adds a guide line parallel to the edge at that offset; from a vertex,
// a guide point. Each guide is one model operation "Add guide".
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "cgmath/Point.h"
#include "model/Geometry.h"
#include "model/UnitSettings.h"
#include "tools/CapturedContext.h"
#include "tools/Tool.h"
#include "tools/ValueEntry.h"
#include "viewport/InputPoint.h"

namespace tools {

class MeasureTool final : public Tool {
public:
    MeasureTool() = default;

    void OnDeactivate(const ToolContext& context) override;  // reset
    void OnSuspend(const ToolContext& context) override;     // drops a pending press, keeps the measurement
    void OnResume(const ToolContext& context) override;      // resets when the context changed meanwhile
    void Cancel(const ToolContext& context, CancelReason reason) override;  // reset

    // The dashed measuring line from the start point and the point markers.
    void DrawOverlay(const ToolContext& context) override;
    std::string_view StatusText() const override;
    ToolHint Hint() const override;
    // The typed offset, else the measured distance in the model's units, else empty.
    std::string ValueText() const override;
    // A start point is set and an offset is being typed.
    bool CapturesKeyboard() const override;

    // Offset characters, accepted only from a start point that offers a guide.
    ToolResult OnText(const ToolContext& context, std::uint32_t code_point) override;
    // Backspace edits the typed offset; Enter creates the guide at it.
    ToolResult OnKeyDown(const ToolContext& context, ToolKey key, bool repeat, std::uint32_t modifiers) override;
    ToolResult OnLeftDown(const ToolContext& context, std::uint32_t modifiers,
                          cgmath::Point2<float> position) override;
    ToolResult OnLeftUp(const ToolContext& context, std::uint32_t modifiers,
                        cgmath::Point2<float> position) override;
    ToolResult OnPointerMove(const ToolContext& context, std::uint32_t modifiers,
                             cgmath::Point2<float> position) override;

    // --- state, for the session's displays and tests
    bool HasStartPoint() const { return start_point_.has_value(); }
    bool IsHeld() const { return held_; }
    const viewport::InputPoint& GetCurrentPoint() const { return current_point_; }

private:
    // Back to idle: no start point, no typed text; clears the view's
    // inference lock and status text.
    void Reset(const ToolContext& context);
    // Picks the point under the pointer (from the start point when one is
    // set); a stale context resets instead, a held measurement keeps its point.
    std::expected<void, ToolError> UpdateCurrentPoint(const ToolContext& context, cgmath::Point2<float> position);
    // A guide line from a start edge, a guide point from a start vertex, at
    // the typed offset or else the measured one; a point response when there is
    // nothing to create.
    ToolResult CreateGuide(const ToolContext& context);
    bool OffersGuide() const;

    viewport::InputPoint current_point_;
    std::optional<viewport::InputPoint> start_point_;
    CapturedContext captured_;
    model::UnitSettings display_units_;
    ValueEntry typed_;
    std::optional<model::Edge> start_edge_;  // kept only when the start point is not on a vertex
    bool start_on_vertex_ = false;
    bool fresh_start_ = false;  // the pending press set the start point
    cgmath::Point2<float> press_position_;
    bool pressed_ = false;
    bool held_ = false;
};

}  // namespace tools
