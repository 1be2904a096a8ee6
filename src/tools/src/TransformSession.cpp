/*
 * Remembers what a transform started on and supplies its live preview. Capture stores the
 * selection and document context and builds world-space segments, which DrawPreview then maps
 * through the current transform without editing the model. IsCurrent checks that context and
 * selection still match, and RecordCommit moves that reference forward after a commit.
 * affected_segments_ and moving_flags_ run in parallel, one flag per point, so they must be filled
 * and cleared together. Two free functions erase elements along with their edge vertices and
 * select what lies under the pointer.
 */
#include "tools/TransformSession.h"

#include <cmath>
#include <limits>
#include <unordered_set>

#include "model/Component.h"
#include "model/InstancePath.h"
#include "model/Selection.h"
#include "tools/InputPointReport.h"
#include "tools/PickedElement.h"
#include "tools/PointerGesture.h"
#include "tools/TransformOverlay.h"
#include "viewport/PickHelper.h"
#include "viewport/View.h"

namespace tools {
namespace {

using Point = cgmath::Point3<double>;
using IdSet = std::unordered_set<model::EntityId>;

bool IsShownEdge(const model::Edge& edge, const viewport::View& view) {
    // Showing hidden geometry overrides both the hidden and the soft flag.
    return view.GetShowHiddenGeometry() || (!edge.IsHidden() && !edge.IsSoft());
}

bool IsContainer(const model::DrawingElement& element) {
    return element.GetKind() == model::EntityKind::Group || element.GetKind() == model::EntityKind::ComponentInstance;
}

// Gives groups and component instances one form, so the code walking through them need not tell
// them apart. `placement` maps the contents into the parent's coordinates.
struct ContainerParts {
    cgmath::Affine3<double> placement;
    model::Entities entities;
};

std::optional<ContainerParts> PartsOf(const model::Entity& element) {
    if (auto group = element.AsGroup()) return ContainerParts{group->GetTransformation(), group->GetDefinition().GetEntities()};
    if (auto instance = element.AsComponentInstance()) {
        return ContainerParts{instance->GetTransformation(), instance->GetDefinition().GetEntities()};
    }
    return std::nullopt;
}

// Appends the shown edges of `element` and its nested containers under
// `parent`; false once the outline would pass kContainerOutlinePoints.
bool AppendContainerOutline(const model::DrawingElement& element, const cgmath::Affine3<double>& parent,
                            std::vector<Point>& segments, const viewport::View& view) {
    // Returns true, since a hidden element just adds nothing; false is reserved for reaching the
    // limit.
    if (element.IsHidden() && !view.GetShowHiddenObjects()) return true;
    const std::optional<ContainerParts> parts = PartsOf(element);
    if (!parts) return true;
    // The inner placement applies first and the parent's second, so nested levels accumulate down
    // to world coordinates.
    const cgmath::Affine3<double> world = parent * parts->placement;
    for (const model::Edge& edge : parts->entities.GetEdges()) {
        if (!IsShownEdge(edge, view)) continue;
        // Tested before a pair is added, so no half segment is left behind. On false the points
        // gathered so far remain, and the caller has to discard them.
        if (segments.size() >= kContainerOutlinePoints) return false;
        segments.push_back(world.TransformPoint(edge.GetStart().GetPosition()));
        segments.push_back(world.TransformPoint(edge.GetEnd().GetPosition()));
    }
    for (const model::DrawingElement& child : parts->entities.GetElements()) {
        if (IsContainer(child) && !AppendContainerOutline(child, world, segments, view)) return false;
    }
    return true;
}

}  // namespace

cgmath::BBox3<double> TransformSession::EmptyBounds() {
    // Inverted bounds: the first point added becomes both minimum and maximum. If none is added,
    // max - min is minus infinity, which ComputeBounds recognises.
    constexpr double kInf = std::numeric_limits<double>::infinity();
    return {{kInf, kInf, kInf}, {-kInf, -kInf, -kInf}};
}

// The context's document and view must both be set. The context is captured before BuildPreview,
// which reads the path and transform from it.
void TransformSession::Capture(const ToolContext& context, std::optional<model::Vertex> lone_vertex) {
    const DocumentAccess& document = *context.document;
    captured_elements_ = document.selection->GetElements();
    seen_selection_ = captured_elements_;
    captured_context_.Capture(document);
    BuildPreview(*context.view, lone_vertex);
}

// Works in two passes: loose geometry is reduced to its moving vertices and every shown edge
// touching one is recorded, then selected containers are outlined or, when too detailed, boxed.
void TransformSession::BuildPreview(const viewport::View& view, const std::optional<model::Vertex>& lone_vertex) {
    container_segments_.clear();
    affected_segments_.clear();
    moved_segments_.clear();
    moving_flags_.clear();
    const model::InstancePath& path = *captured_context_.GetPath();
    const cgmath::Affine3<double>& world = captured_context_.GetTransform();

    // `moving` holds vertices that will move; `moved_edges` holds edges belonging to the selection
    // itself. An edge outside the selection that shares a moving vertex is only stretched.
    IdSet moving;
    IdSet moved_edges;
    if (lone_vertex && lone_vertex->IsValid()) moving.insert(lone_vertex->GetId());
    for (const model::DrawingElement& element : captured_elements_) {
        if (!element.IsValid()) continue;
        if (auto edge = element.AsEdge()) {
            moved_edges.insert(edge->GetId());
            moving.insert(edge->GetStart().GetId());
            moving.insert(edge->GetEnd().GetId());
        } else if (auto face = element.AsFace()) {
            for (const model::Loop& loop : face->GetLoops()) {
                for (const model::EdgeUse& use : loop.GetEdgeUses()) {
                    moved_edges.insert(use.GetEdge().GetId());
                    // One end per use is enough: around a closed loop each vertex is the start of
                    // some use.
                    moving.insert(use.GetStart().GetId());
                }
            }
        }
    }

    if (!moving.empty()) {
        for (const model::Edge& edge : path.GetEntities().GetEdges()) {
            if (!IsShownEdge(edge, view)) continue;
            const model::Vertex ends[2] = {edge.GetStart(), edge.GetEnd()};
            // Suppose edge P-Q is selected and Q-R hangs on it. Both go into affected_segments_
            // with the flags true, true, true, false, while moved_segments_ gets only P-Q.
            const bool moves[2] = {moving.contains(ends[0].GetId()), moving.contains(ends[1].GetId())};
            if (!moves[0] && !moves[1]) continue;
            const bool is_moved = moved_edges.contains(edge.GetId());
            for (int i = 0; i < 2; ++i) {
                const Point point = world.TransformPoint(ends[i].GetPosition());
                affected_segments_.push_back(point);
                if (is_moved) moved_segments_.push_back(point);
                moving_flags_.push_back(moves[i]);
            }
        }
    }

    for (const model::DrawingElement& element : captured_elements_) {
        if (!IsContainer(element) || !element.IsValid()) continue;
        // One container over the limit switches all of them to boxes: the outlines gathered so far
        // are dropped, the inner loop covers the whole selection, and the break ends the outer
        // one.
        if (AppendContainerOutline(element, world, container_segments_, view)) continue;
        container_segments_.clear();
        for (const model::DrawingElement& container : captured_elements_) {
            if (!IsContainer(container)) continue;
            auto inner = path.Append(container);
            if (!inner) continue;
            if (auto box = view.GetVisibleBounds(*inner, cgmath::Affine3<double>::Identity())) {
                AppendBoxEdges(*box, cgmath::Affine3<double>::Identity(), container_segments_);
            }
        }
        break;
    }
}

bool TransformSession::IsCurrent(const ToolContext& context) const {
    // A changed context settles the matter before the selection is looked at.
    if (!captured_context_.IsCurrent(context)) return false;
    if (!captured_context_.HasPath()) return true;
    // Compared with seen_selection_ and not captured_elements_, because RecordCommit updates only
    // the former.
    return context.document->selection->GetElements() == seen_selection_;
}

// Computes bounds_ in the axes of bounds_frame_, so both must be read together. False means that
// the selection is empty or too small to work with.
bool TransformSession::ComputeBounds(const viewport::View& view, bool container_axes) {
    bounds_frame_ = captured_context_.GetTransform();
    // Only a lone container can lend its own axes; several elements share no common frame, so the
    // context's axes are used.
    if (container_axes && captured_elements_.size() == 1 && IsContainer(captured_elements_[0])) {
        if (auto parts = PartsOf(captured_elements_[0])) bounds_frame_ = bounds_frame_ * parts->placement;
    }
    const cgmath::Affine3<double> inverse = bounds_frame_.Inverse();
    bounds_ = EmptyBounds();
    for (std::size_t i = 0; i < affected_segments_.size(); ++i) {
        // Fixed ends of stretched edges are left out; they would enlarge the box beyond what
        // moves.
        if (moving_flags_[i]) bounds_.Extend(inverse.TransformPoint(affected_segments_[i]));
    }
    if (captured_context_.HasPath()) {
        const model::InstancePath& path = *captured_context_.GetPath();
        for (const model::DrawingElement& element : captured_elements_) {
            if (!IsContainer(element)) continue;
            auto inner = path.Append(element);
            if (!inner) continue;
            // Passing the inverse asks for the box in the frame's axes, matching the points added
            // above.
            if (auto box = view.GetVisibleBounds(*inner, inverse)) bounds_.Extend(*box);
        }
    }
    const Point extent = bounds_.max - bounds_.min;
    // Still infinite when nothing was added, as EmptyBounds explains.
    if (!std::isfinite(extent.x)) return false;
    // The diagonal is measured, not each side, so a flat selection with zero thickness still
    // counts.
    return std::sqrt(extent.x * extent.x + extent.y * extent.y + extent.z * extent.z) >= kMinBoundsDiagonal;
}

// Draws the container segments fully transformed, then either the selection's own edges or all
// affected ones.
void TransformSession::DrawPreview(viewport::View& view, const cgmath::Affine3<double>& transform,
                                   bool moved_only) const {
    if (!container_segments_.empty()) {
        std::vector<Point> mapped;
        mapped.reserve(container_segments_.size());
        for (const Point& point : container_segments_) mapped.push_back(transform.TransformPoint(point));
        view.DrawSegments(mapped);
    }
    const std::vector<Point>& source = moved_only ? moved_segments_ : affected_segments_;
    if (source.empty()) return;
    std::vector<Point> mapped;
    mapped.reserve(source.size());
    for (std::size_t i = 0; i < source.size(); ++i) {
        // With moved_only the flags are not read, since they are indexed like affected_segments_
        // and not like moved_segments_. Otherwise an unflagged end stays put, which makes the
        // attached edge stretch.
        mapped.push_back(moved_only || moving_flags_[i] ? transform.TransformPoint(source[i]) : source[i]);
    }
    view.DrawSegments(mapped);
}

// Has to follow a commit made through this session, or IsCurrent would take the session's own
// change for a foreign one. The captured elements and preview segments stay as they were.
void TransformSession::RecordCommit(const DocumentAccess& document) {
    captured_context_.UpdateRevision(document);
    seen_selection_ = document.selection->GetElements();
}

// The frame and bounds return to identity and empty as well, so no box from an earlier capture
// remains.
void TransformSession::Reset() {
    captured_context_.Clear();
    captured_elements_.clear();
    seen_selection_.clear();
    container_segments_.clear();
    affected_segments_.clear();
    moved_segments_.clear();
    moving_flags_.clear();
    bounds_frame_ = cgmath::Affine3<double>::Identity();
    bounds_ = EmptyBounds();
}

// Erases `elements` and then the end vertices of the erased edges. The first failure is returned
// at once, and the operation is neither committed nor aborted here, so that is up to the caller.
std::expected<void, model::ModelError> EraseElementsWithVertices(model::Entities entities,
                                                                 model::ModelOperation& operation,
                                                                 std::span<const model::DrawingElement> elements) {
    if (elements.empty()) return {};
    std::vector<model::Vertex> vertices;
    for (const model::DrawingElement& element : elements) {
        if (!element.IsValid()) continue;
        if (auto edge = element.AsEdge()) {
            // Collected before erasing, because an erased edge can no longer be asked for its
            // ends. A vertex shared by two edges is listed twice.
            vertices.push_back(edge->GetStart());
            vertices.push_back(edge->GetEnd());
        }
    }
    if (auto erased = entities.EraseElements(operation, elements); !erased) return erased;
    for (const model::Vertex& vertex : vertices) {
        // Skips vertices that went with their edges and the second entry of a shared vertex
        // already erased.
        if (!vertex.IsValid()) continue;
        if (auto erased = entities.EraseEntity(operation, vertex); !erased) return erased;
    }
    return {};
}

// Three outcomes: an error when picking or selecting fails, false when nothing usable is hit, and
// true when the element is now the selection. False leaves the selection as it was.
std::expected<bool, ToolError> SelectElementUnder(const ToolContext& context, cgmath::Point2<float> position) {
    const DocumentAccess& document = *context.document;
    viewport::PickHelper picker = context.view->MakePickHelper(*document.path);
    auto picked = picker.PickPoint(position, kPointPickTolerance);
    if (!picked) return std::unexpected(ViewportRefusal(picked.error()));
    const std::optional<model::InstancePath> best = picker.GetBestPath();
    if (!best) return false;
    // A hit can still have no matching element in the current context, and that counts as nothing
    // hit.
    const std::optional<model::DrawingElement> element = ElementInContext(*best, *document.path);
    if (!element) return false;
    if (auto selected = document.selection->SelectOnly(*element); !selected) {
        return std::unexpected(ToolError::FromModelError(selected.error()));
    }
    return true;
}

}  // namespace tools
