// The Move tool: moves the selection of the editing context, or copies of it,
// by two clicks (reference point, destination) or by a distance typed along
// the direction the pointer shows. After a copy, a typed distance, "xN" or
// "/N" revises it in the same undo step. With nothing selected a click picks
// what to move (a group, an edge, a face or a lone vertex). While idle, red
// grips on the hovered face of a group's box start a rotation by the embedded
// Rotate tool.
#pragma once

#include <array>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <vector>

#include "cgmath/Point.h"
#include "model/Entity.h"
#include "model/Geometry.h"
#include "tools/RotateTool.h"
#include "tools/Tool.h"
#include "tools/TransformSession.h"
#include "tools/ValueEntry.h"
#include "viewport/InputPoint.h"

namespace tools {

class MoveTool final : public Tool {
public:
    using Point = cgmath::Point3<double>;

    // The four grips on the hovered face of a container's box (world).
    struct RotateGrips {
        model::DrawingElement target;
        Point face_center;
        Point face_normal;  // unit
        std::array<Point, 4> grips;
        int hovered = -1;
    };

    enum State : std::uint32_t { kChoosing = 0, kMoving = 1, kCopied = 2 };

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

    // --- state, read by tests
    State GetState() const { return state_; }
    bool IsCopy() const { return copy_; }
    const std::optional<RotateGrips>& GetRotateGrips() const { return grips_; }
    const std::vector<model::DrawingElement>& GetCopies() const { return copies_; }

private:
    void Reset(viewport::View& view);
    void UpdateRotateGrips(const ToolContext& context, cgmath::Point2<float> pointer);
    void DrawRotateGrips(viewport::View& view) const;
    std::expected<void, ToolError> UpdateInputPoint(const ToolContext& context, cgmath::Point2<float> pointer);
    void UpdateTypedDestination(const ToolContext& context);
    std::optional<PointReport> MakePointReport() const;
    ToolResponse Report() const;
    ToolResult FirstClick(const ToolContext& context);
    ToolResult CompleteMove(const ToolContext& context);
    ToolResult CommitCopy(const ToolContext& context, const Point& offset);
    // Translation by the world `offset` in the captured context's coordinates.
    cgmath::Affine3<double> LocalTranslation(const Point& offset) const;

    std::optional<RotateGrips> grips_;
    RotateTool rotate_;
    std::vector<model::DrawingElement> copies_;
    bool copy_ = false;
    State state_ = kChoosing;
    Point last_offset_{};
    std::uint64_t count_ = 1;
    bool divide_ = false;
    std::optional<model::Vertex> lone_vertex_;
    cgmath::Point2<float> press_position_{};
    cgmath::Point2<float> pointer_position_{};
    TransformSession session_;
    ValueEntry value_;
    std::string message_;
    viewport::InputPoint input_point_;
    std::optional<viewport::InputPoint> reference_;
    Point typed_direction_{};
    std::optional<Point> typed_destination_;
    bool pressed_ = false;
    bool shift_lock_ = false;
};

}  // namespace tools
