// The Sweep tool: sweeps a profile face along a path of edges. The path is
// either preselected (one chain or loop of edges, chosen before the tool) and
// previewed as soon as the pointer rests on a profile, or traced after a click
// on the profile by touching connected edges one after another. A click, Enter
// or the release of a drag commits one "Sweep" operation.
#pragma once

#include <expected>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "cgmath/Point.h"
#include "model/Geometry.h"
#include "model/Sweep.h"
#include "tools/CapturedContext.h"
#include "tools/Tool.h"

namespace tools {

// Orders points against the profile: plane distance first, then the distance to
// the outer ring's centroid.
using ProfileDistanceKey = std::pair<double, double>;

// The key of `point` against `profile` (context coordinates).
ProfileDistanceKey MakeProfileDistanceKey(const model::Face& profile, const cgmath::Point3<double>& point);

// The first vertex's position is nearer the profile than the second's.
bool StartVertexLess(const model::Face& profile, const model::Vertex& first, const model::Vertex& second);

class SweepTool final : public Tool {
public:
    enum class PickMode { kFace, kEdge };

    void OnDeactivate(const ToolContext& context) override;
    void OnSuspend(const ToolContext& context) override;
    void OnResume(const ToolContext& context) override;
    void DrawOverlay(const ToolContext& context) override;
    std::string_view StatusText() const override;
    ToolHint Hint() const override;
    void Cancel(const ToolContext& context, CancelReason reason) override;
    ToolResult OnLeftDown(const ToolContext& context, std::uint32_t modifiers, cgmath::Point2<float> position) override;
    ToolResult OnLeftUp(const ToolContext& context, std::uint32_t modifiers, cgmath::Point2<float> position) override;
    ToolResult OnPointerMove(const ToolContext& context, std::uint32_t modifiers,
                             cgmath::Point2<float> position) override;
    ToolResult OnKeyDown(const ToolContext& context, ToolKey key, bool repeat, std::uint32_t modifiers) override;

    // Picks the profile under the pointer and evaluates a preselected path; a pick of the
    // same profile with the same selection in the same model revision keeps the last result.
    std::expected<void, ToolError> PickProfile(const ToolContext& context, cgmath::Point2<float> position);
    // Grows or cuts back the traced path with the edge under the pointer.
    std::expected<void, ToolError> TraceAt(const ToolContext& context, cgmath::Point2<float> position);
    // Rebuilds the preview from the path points, unless it was built from these points.
    void UpdatePreview();
    ToolResult Commit(const ToolContext& context);
    // The first live face (face mode) or edge (edge mode) of the editing context under the pointer.
    std::expected<std::optional<model::Entity>, ToolError> PickTarget(const ToolContext& context,
                                                                      cgmath::Point2<float> position,
                                                                      PickMode mode) const;

    // --- state, read by tests
    const std::optional<model::Face>& GetProfile() const { return profile_; }
    const std::optional<std::vector<model::SweepPolygon>>& GetPreview() const { return preview_; }
    const std::vector<cgmath::Point3<double>>& GetPathPoints() const { return path_points_; }
    const std::vector<model::Edge>& GetPathEdges() const { return path_edges_; }
    bool IsTracing() const { return tracing_; }
    const std::string& GetMessage() const { return message_; }

private:
    void Reset();
    bool IsStale(const ToolContext& context) const;
    void EvaluateSelection(const ToolContext& context);
    void Extend(const model::Edge& touched);

    std::optional<model::Face> profile_;
    std::optional<std::vector<model::SweepPolygon>> preview_;
    std::vector<cgmath::Point3<double>> path_points_;
    std::vector<model::Edge> path_edges_;
    std::vector<model::Vertex> path_vertices_;
    std::string message_;
    cgmath::Point2<float> press_position_{};
    bool tracing_ = false;
    bool pressed_ = false;
    bool dragged_ = false;
    CapturedContext captured_;
    // The selection the profile's path and preview were evaluated with; present only
    // while the tool's state is that evaluation's result (see PickProfile).
    struct Evaluation {
        std::vector<model::DrawingElement> selection;
    };
    std::optional<Evaluation> evaluated_;
    // The path points the preview (or, on a refusal, the message) was built from, with
    // that message; present only while the preview is that build's result.
    struct Build {
        std::vector<cgmath::Point3<double>> path_points;
        std::string message;
    };
    std::optional<Build> built_;
};

}  // namespace tools
