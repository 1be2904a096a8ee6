/*
 * Erases edges under the pointer, by a click or by a drag that crosses many. Picking fills
 * hover_edges_ with the edge at one position plus the rest of its curve; while the button is down,
 * each sample merges that into erase_set_, and the overlay draws whichever of the two lists
 * applies. The model is left alone until release, when OnLeftUp erases the whole set in one
 * operation. Cancelling, suspending or switching the tool therefore only has to drop the lists.
 * last_sample_ ties the events of a drag together: each one samples from the previous position to
 * the new one.
 */
#include "tools/EraserTool.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <optional>
#include <unordered_set>

#include "model/Model.h"
#include "tools/InputPointReport.h"
#include "tools/PointerGesture.h"
#include "tools/ToolOperation.h"
#include "viewport/PickHelper.h"
#include "viewport/View.h"

namespace tools {
namespace {

constexpr std::array<KeyHint, 1> kDragKeys{{{"ESC", "", "", "Cancel"}}};
constexpr drawing::Color kHighlightColor{0.1f, 0.35f, 1.0f, 1.0f};
// A drag is sampled at least this often, in logical pixels: the pick tolerance,
// so that no edge the pointer crosses falls between two samples.
constexpr float kSampleSpacing = kPointPickTolerance;

bool Lists(const std::vector<model::Edge>& edges, const model::Edge& edge) {
    return std::ranges::any_of(edges, [&](const model::Edge& listed) { return listed.GetId() == edge.GetId(); });
}

void AppendOnce(std::vector<model::Edge>& edges, const model::Edge& edge) {
    if (!Lists(edges, edge)) edges.push_back(edge);
}

}  // namespace

// Members already listed are skipped by id, so with {4, 7} listed, adding an edge of the curve {7,
// 8, 9} gives {4, 7, 8, 9}. An invalid edge is not asked for its curve and is listed alone.
void AppendEdgeWithCurve(std::vector<model::Edge>& edges, const model::Edge& edge) {
    const std::optional<model::Curve> curve = edge.IsValid() ? edge.GetCurve() : std::nullopt;
    if (!curve) {
        AppendOnce(edges, edge);
        return;
    }
    // A long curve is appended through a set of the listed ids, so that hovering
    // over it costs its length and not its length squared.
    std::unordered_set<std::uint64_t> listed;
    listed.reserve(edges.size());
    for (const model::Edge& edge_listed : edges) listed.insert(edge_listed.GetId().value);
    for (const model::Edge& member : curve->GetEdges()) {
        if (listed.insert(member.GetId().value).second) edges.push_back(member);
    }
}

void EraserTool::Reset() {
    hover_edges_.clear();
    erase_set_.clear();
    dragging_ = false;
}

void EraserTool::OnActivate(const ToolContext&) { Reset(); }
void EraserTool::OnDeactivate(const ToolContext&) { Reset(); }
void EraserTool::OnSuspend(const ToolContext&) { Reset(); }
void EraserTool::Cancel(const ToolContext&, CancelReason) { Reset(); }

std::string_view EraserTool::StatusText() const {
    return dragging_ ? "Drag across edges to erase them; release to finish. Esc cancels."
                     : "Click an edge or drag across multiple edges to erase them.";
}

ToolHint EraserTool::Hint() const {
    if (dragging_) return {"Drag across edges; release to erase.", kDragKeys};
    return {"Click an edge or drag to erase edges.", {}};
}

// Clearing first means that a context that is not ready, or a refused pick, leaves nothing
// highlighted. An empty spot and an unready context both count as success; only the refused pick
// is an error.
std::expected<void, ToolError> EraserTool::PickEdgesAt(const ToolContext& context, cgmath::Point2<float> position) {
    hover_edges_.clear();
    if (!context.IsReady() || context.view == nullptr) return {};
    const model::InstancePath& active = *context.document->path;
    viewport::PickHelper picker = context.view->MakePickHelper(active);
    if (auto count = picker.PickPoint(position, kPointPickTolerance); !count) {
        return std::unexpected(ViewportRefusal(count.error()));
    }
    for (std::size_t i = 0; i < picker.GetCount(); ++i) {
        const std::optional<model::DrawingElement> leaf = picker.GetLeafAt(i);
        const std::optional<model::InstancePath> path = picker.GetPathAt(i);
        if (!leaf || !path) continue;
        // This test precedes the container test, so a face inside a closed group hides the edges
        // behind it as well, although edges in there are passed over.
        if (leaf->GetKind() == model::EntityKind::Face) break;  // a nearer face covers what lies behind
        if (leaf->GetKind() != model::EntityKind::Edge) continue;
        if (path->GetContainers() != active.GetContainers()) continue;  // inside a closed group or component
        if (const std::optional<model::Edge> edge = leaf->AsEdge()) AppendEdgeWithCurve(hover_edges_, *edge);
        break;
    }
    return {};
}

std::expected<void, ToolError> EraserTool::CollectAt(const ToolContext& context, cgmath::Point2<float> position) {
    if (auto picked = PickEdgesAt(context, position); !picked) return picked;
    for (const model::Edge& edge : hover_edges_) AppendEdgeWithCurve(erase_set_, edge);
    return {};
}

std::expected<void, ToolError> EraserTool::SampleTo(const ToolContext& context, cgmath::Point2<float> to) {
    const cgmath::Point2<float> from = last_sample_;
    const cgmath::Point2<float> step = to - from;
    // A move of 2.5 spacings gives count 3 and samples at 1/3, 2/3 and the end. The start is left
    // out because it was the end of the previous event's samples, and the minimum of 1 makes a
    // pointer that has not moved still sample its position.
    const int count = std::max(1, static_cast<int>(std::ceil(Length(step) / kSampleSpacing)));
    for (int i = 1; i <= count; ++i) {
        const float t = static_cast<float>(i) / static_cast<float>(count);
        if (auto collected = CollectAt(context, from + step * t); !collected) return collected;
    }
    return {};
}

ToolResult EraserTool::OnLeftDown(const ToolContext& context, std::uint32_t, cgmath::Point2<float> position) {
    erase_set_.clear();
    dragging_ = true;
    last_sample_ = position;
    if (auto collected = CollectAt(context, position); !collected) {
        Reset();
        return std::unexpected(std::move(collected.error()));
    }
    return Handled(true);
}

ToolResult EraserTool::OnPointerMove(const ToolContext& context, std::uint32_t, cgmath::Point2<float> position) {
    if (dragging_) {
        auto sampled = SampleTo(context, position);
        // Advanced even when a sample is refused, so the next move starts here; the drag goes on
        // with the edges gathered so far.
        last_sample_ = position;
        if (!sampled) return std::unexpected(std::move(sampled.error()));
        return Handled(true);
    }
    if (auto picked = PickEdgesAt(context, position); !picked) return std::unexpected(std::move(picked.error()));
    return Handled(true);
}

ToolResult EraserTool::OnLeftUp(const ToolContext& context, std::uint32_t, cgmath::Point2<float> position) {
    if (!dragging_) return ToolResponse();
    // The stretch since the last move is sampled too, or a quick release would miss the edges just
    // before it.
    auto sampled = SampleTo(context, position);
    dragging_ = false;
    hover_edges_.clear();
    if (!sampled) {
        erase_set_.clear();
        return std::unexpected(std::move(sampled.error()));
    }
    if (erase_set_.empty()) return Handled(true);
    // PickEdgesAt succeeds without a ready context, so a set gathered earlier can arrive here with
    // no document to erase from.
    if (!context.IsReady()) {
        erase_set_.clear();
        return Handled(true);
    }
    const DocumentAccess& document = *context.document;
    // Emptied before the operation starts, so that neither a refusal nor a success leaves old
    // edges for the overlay or the next drag.
    const std::vector<model::Edge> edges = std::move(erase_set_);
    erase_set_.clear();

    auto operation = document.model->BeginOperation("Erase edges");
    if (!operation) return std::unexpected(ToolError::FromModelError(operation.error()));
    if (auto erased = document.path->GetEntities().EraseEdges(*operation, edges); !erased) {
        return std::unexpected(ToolError::FromModelError(erased.error()));  // the operation rolls back
    }
    return CommitIfChanged(*operation);
}

void EraserTool::DrawOverlay(const ToolContext& context) {
    const std::vector<model::Edge>& edges = dragging_ ? erase_set_ : hover_edges_;
    if (edges.empty() || !context.IsReady() || context.view == nullptr) return;
    viewport::View& view = *context.view;
    const cgmath::Affine3<double> transform = context.document->path->GetTransform();
    std::vector<cgmath::Point3<double>> segments;
    segments.reserve(edges.size() * 2);
    for (const model::Edge& edge : edges) {
        if (!edge.IsValid()) continue;
        // A hidden edge that the view does not show stays in the set and is erased all the same;
        // only its highlight is left out.
        if (edge.IsHidden() && !view.GetShowHiddenGeometry()) continue;
        segments.push_back(transform.TransformPoint(edge.GetStart().GetPosition()));
        segments.push_back(transform.TransformPoint(edge.GetEnd().GetPosition()));
    }
    if (segments.empty()) return;
    view.SetOverlayColor(kHighlightColor);
    view.SetOverlayLineWidth(3.0f);
    view.SetOverlayLinePattern(drawing::kSolid);
    view.DrawSegments(segments);
}

}  // namespace tools
