// The Circle and Polygon tools: a regular polygon of straight edges around a
// centre, in the plane of the face under the centre or else the edited
// context's ground. A click sets the centre, a second click or a typed radius
// the size; the polygon's first vertex sits on the pointer, the circle's on the
// context's red axis. The circle always has 24 sides; the polygon starts with 6
// and takes a typed "5s" or the plus and minus keys (3 to 360). Each shape is
// one undoable "Draw circle" or "Draw polygon" of plain edges.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "cgmath/Point.h"
#include "model/InstancePath.h"
#include "tools/CapturedContext.h"
#include "tools/Tool.h"
#include "tools/ValueEntry.h"
#include "viewport/InputPoint.h"

namespace tools {

// Unit normal of the shape's plane at `point`: its face's, else the context's red x green.
cgmath::Point3<double> RadialPlaneNormal(const viewport::InputPoint& point, const model::InstancePath& path);
// The vertices centre + r (cos t u + sin t v) for t = i 2 pi / sides; none for a
// radius of 1e-9 or less, a non-finite vertex, or neighbours within 1e-9.
std::optional<std::vector<cgmath::Point3<double>>> RadialVertices(const cgmath::Point3<double>& centre,
                                                                  const cgmath::Point3<double>& u,
                                                                  const cgmath::Point3<double>& v, double radius,
                                                                  std::uint32_t sides);
// The side count of a text "<integer>s" (or "S"), when it is 3 to 360.
std::optional<std::uint32_t> ParseSideCount(std::string_view text);

class RadialDrawingTool : public Tool {
public:
    enum Kind : std::uint8_t { kCircle = 0, kPolygon = 1 };

    explicit RadialDrawingTool(Kind kind);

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

    std::uint32_t GetSideCount() const { return side_count_; }

private:
    bool IsPolygon() const { return kind_ == kPolygon; }
    bool TextIsSideCount() const;
    void Reset(const ToolContext& context);
    bool EnsureContext(const ToolContext& context);
    std::expected<void, ToolError> PickAt(const ToolContext& context, cgmath::Point2<float> position);
    // {u, v}: the plane basis at the centre, or towards the pointer for a polygon.
    std::pair<cgmath::Point3<double>, cgmath::Point3<double>> Frame(const model::InstancePath& path) const;
    std::optional<std::vector<cgmath::Point3<double>>> PreviewVertices(const ToolContext& context) const;
    void UpdateTypedPreview(const ToolContext& context);
    std::optional<PointReport> MakePointReport() const;
    ToolResponse ReportResponse() const { return ToolResponse(true, std::nullopt, MakePointReport()); }
    ToolResult Backspace(const ToolContext& context);
    ToolResult CommitShape(const ToolContext& context);

    Kind kind_;
    std::uint32_t side_count_;
    cgmath::Point2<float> press_position_{};
    cgmath::Point2<float> pointer_position_{};
    CapturedContext captured_;
    ValueEntry value_;
    std::string message_;
    viewport::InputPoint current_;
    std::optional<viewport::InputPoint> centre_;
    cgmath::Point3<double> first_vertex_direction_{};
    cgmath::Point3<double> second_axis_{};
    std::optional<std::vector<cgmath::Point3<double>>> typed_;
    bool pressed_ = false;
    std::uint32_t swallowed_ = 0;  // '+' or '-' of a key stroke that changed the side count
};

class CircleTool final : public RadialDrawingTool {
public:
    CircleTool() : RadialDrawingTool(kCircle) {}
};

class PolygonTool final : public RadialDrawingTool {
public:
    PolygonTool() : RadialDrawingTool(kPolygon) {}
};

}  // namespace tools
