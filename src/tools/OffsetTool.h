// The Offset tool: draws a copy of a planar boundary (a face's loops, or a
// chain of preselected connected coplanar edges) at a chosen distance in its
// plane and adds it as new edges, or curves, in one "Offset" operation. The
// distance follows the pointer or is typed; after a commit a typed distance
// revises it in place, and a double-click on another face repeats it. Alt
// keeps or merges overlaps.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "cgmath/Affine3.h"
#include "cgmath/Point.h"
#include "model/Entity.h"
#include "model/InstancePath.h"
#include "tools/CapturedContext.h"
#include "tools/OffsetGeometry.h"
#include "tools/Tool.h"
#include "tools/ValueEntry.h"

namespace viewport {
class View;
}

namespace tools {

// The boundary the Offset tool works on (world coordinates).
struct OffsetBoundary {
    std::vector<OffsetLoop> loops;  // a face's outer loop then holes, or one chain
    cgmath::Point3<double> normal;  // unit; the outer loop or closed chain runs counter-clockwise about it
    bool from_face = false;
    bool single_curve = false;  // the whole boundary is one curve: the offset is inserted as curves
    bool full_circle = false;   // that curve is a full circle
};

// Nanoseconds of a monotonic clock; the double-click test reads it.
using OffsetClock = std::function<std::int64_t()>;

class OffsetTool final : public Tool {
public:
    enum State : std::uint32_t { kIdle = 0, kOffsetting = 1, kCommitted = 2 };

    // Reads the steady clock unless a test clock is given.
    explicit OffsetTool(OffsetClock clock = {});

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

    // --- state, read by tests
    State GetState() const { return state_; }
    double GetDistance() const { return distance_; }
    const std::vector<OffsetLoop>& GetPreview() const { return preview_; }
    const std::optional<OffsetBoundary>& GetHoverBoundary() const { return hover_; }

private:
    void Reset(viewport::View& view);
    std::expected<void, ToolError> UpdateHover(const ToolContext& context, cgmath::Point2<float> position);
    // The chain of the preselected edges, built again only when the selection, the model
    // revision or the editing path changed since the last call; the refusal sets the message.
    std::optional<OffsetBoundary> BoundaryFromSelectedEdges(const ToolContext& context);
    // Builds that chain: linear in the selected edges.
    static std::optional<OffsetBoundary> ChainFromEdges(const DocumentAccess& document);
    std::optional<cgmath::Point3<double>> PointOnOffsetPlane(const viewport::View& view,
                                                             cgmath::Point2<float> position) const;
    void UpdateDistance(const ToolContext& context, cgmath::Point2<float> position);
    void UpdatePreview(const ToolContext& context);
    ToolResult Commit(const ToolContext& context, bool revise);

    // What BoundaryFromSelectedEdges built last, and from what.
    struct ChainBoundary {
        std::vector<model::DrawingElement> selection;
        std::uint64_t revision = 0;
        model::InstancePath path;
        cgmath::Affine3<double> transform;
        std::optional<OffsetBoundary> boundary;
    };

    OffsetClock clock_;
    std::optional<ChainBoundary> chain_;
    std::optional<OffsetBoundary> hover_;
    std::optional<OffsetBoundary> active_;
    cgmath::Point3<double> anchor_{};
    cgmath::Point3<double> guide_{};
    cgmath::Point2<float> press_position_{};
    std::int64_t press_time_ = 0;
    std::vector<OffsetLoop> preview_;
    CapturedContext captured_;
    ValueEntry value_;
    std::string message_;
    double distance_ = 0;
    double sign_ = 1;
    double last_distance_ = 0;
    bool has_last_distance_ = false;
    State state_ = kIdle;
    bool pressed_ = false;
    bool second_press_ = false;
    bool dragged_ = false;
    bool keep_overlaps_ = false;
    bool repeat_pending_ = false;
};

// Each loop as one world polyline, closed loops closed.
void DrawOffsetLoops(viewport::View& view, const std::vector<OffsetLoop>& loops);

}  // namespace tools
