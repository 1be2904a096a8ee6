// The interactive push/pull: pick a face of the active editing context, pull it along its
// normal by dragging, click-move-click or a typed distance, and commit one "Extrude" model
// operation; a value typed after the commit revises that pull inside the same undo step.
// All geometry comes from the model's extrusion planner; the tool only turns pointer and
// text into a signed distance, snaps it, draws the planned faces and commits.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "cgmath/Affine3.h"
#include "cgmath/Point.h"
#include "model/ExtrusionPlan.h"
#include "model/Geometry.h"
#include "tools/CapturedContext.h"
#include "tools/Tool.h"
#include "tools/ValueEntry.h"

namespace viewport {
class View;
}

namespace tools {

// Draws one planar polygon (world coordinates, outline first, then holes) into the view's
// overlay: its area once as a translucent blue triangle primitive, then each ring as a
// closed solid blue polyline 2 px wide. Empty rings are dropped first; nothing at all is
// drawn without rings or when the outline has no normal; a polygon the triangulator
// refuses keeps its outline.
void DrawPreviewPolygon(viewport::View& view, const model::detail::Polygon& polygon);

// One preview polygon made ready to draw: what DrawPreviewPolygon draws of it, with the
// fill triangulated once so that redrawing, or drawing the polygon moved elsewhere, does
// not triangulate again.
struct PreviewShape {
    // The polygon's non-empty rings; none when nothing is drawn (no rings, or an outline
    // without normal).
    model::detail::Polygon rings;
    // Three indices per triangle into the rings' points, numbered ring after ring; empty
    // when the triangulator refuses the polygon (the outline is still drawn).
    std::vector<std::uint32_t> triangles;
};

// The shape of `polygon`, triangulated as DrawPreviewPolygon does. Costs one triangulation.
PreviewShape MakePreviewShape(const model::detail::Polygon& polygon);
// The shapes of `polygons` in order. A polygon that is a shape of `earlier` moved by one
// vector (same ring sizes, every point within 1e-9 m of the moved point) takes that
// shape's triangles, so pulling a face triangulates its cap once; any other polygon is
// triangulated. Costs the points of the polygons plus one triangulation per new shape.
std::vector<PreviewShape> MakePreviewShapes(const std::vector<model::detail::Polygon>& polygons,
                                            const std::vector<PreviewShape>& earlier);
// Draws the shape as DrawPreviewPolygon draws the polygon it was made from.
void DrawPreviewShape(viewport::View& view, const PreviewShape& shape);

class ExtrudeTool final : public Tool {
public:
    enum class State : std::uint32_t { Idle = 0, Pulling = 1, Committed = 2 };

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

    // --- for tests
    State GetState() const { return state_; }
    double GetDistance() const { return distance_; }

private:
    bool ContextIsCurrent(const ToolContext& context) const;
    void Reset(const ToolContext& context);
    std::expected<void, ToolError> PickHoveredFace(const ToolContext& context, cgmath::Point2<float> position);
    std::expected<void, ToolError> UpdateDrag(const ToolContext& context, std::uint32_t modifiers,
                                              cgmath::Point2<float> position);
    void UpdatePreview(const ToolContext& context);
    ToolResponse MakeResponse() const;
    ToolResult Commit(const ToolContext& context);

    std::optional<model::Face> hovered_face_;
    std::optional<model::Face> target_face_;
    cgmath::Affine3<double> context_transform_;
    cgmath::Point3<double> anchor_;
    cgmath::Point3<double> normal_;
    cgmath::Point2<float> press_position_;
    cgmath::Point2<float> pick_position_;
    double distance_ = 0;
    double view_sign_ = 1;
    double drag_sign_ = 1;
    double drag_offset_ = 0;
    ValueEntry value_;
    std::string message_;
    std::optional<double> held_distance_;
    // The planned faces ready to draw; the next move's cap and base reuse their triangles.
    std::optional<std::vector<PreviewShape>> preview_shapes_;
    std::optional<std::shared_ptr<model::detail::ExtrudePlanData>> plan_;
    // Planning's distance-free part for the target face, reused across pointer moves.
    std::shared_ptr<model::detail::PreparedExtrusion> prepared_;
    std::optional<double> limit_behind_;
    std::optional<double> limit_ahead_;
    std::optional<PointReport> point_report_;
    State state_ = State::Idle;
    bool pressed_ = false;
    bool second_press_ = false;
    bool moved_ = false;
    bool rebase_ = false;
    CapturedContext captured_;
};

}  // namespace tools
