/*
 * Highlights the selection by turning it into world-space triangles and line segments and handing
 * these to an overlay recorder. Faces become triangles, edges become segments, and groups and
 * component instances are shown as the twelve edges of their definition's box. The geometry is
 * cached between calls: Record compares what the cache was built from with the current state and
 * calls Rebuild when something differs. Rebuild applies the editing context's transform, so points
 * already stored need no further placement. While a model operation is open the cache is not
 * trusted from one call to the next.
 */
#include "application/SelectionOverlay.h"

#include <array>
#include <ranges>

#include "model/Component.h"
#include "model/Geometry.h"
#include "scene/TriangulateFace.h"
#include "viewport/View.h"

namespace application {
namespace {

using Point = cgmath::Point3<double>;

constexpr drawing::Color kFaceHighlight{1.0f, 0.45f, 0.0f, 0.9f};
constexpr drawing::Color kLineHighlight{1.0f, 0.45f, 0.0f, 1.0f};
constexpr float kLineHighlightWidth = 2.0f;

// Group or component instance: the definition's box in definition coordinates and the placement.
struct Placement {
    // Empty when the definition has no box; Rebuild then draws nothing for the element.
    std::optional<cgmath::BBox3<double>> bounds;
    cgmath::Affine3<double> transform;
};
std::optional<Placement> PlacementOf(const model::DrawingElement& element) {
    if (const std::optional<model::Group> group = element.AsGroup()) {
        return Placement{group->GetDefinition().GetBounds(), group->GetTransformation()};
    }
    if (const std::optional<model::ComponentInstance> instance = element.AsComponentInstance()) {
        return Placement{instance->GetDefinition().GetBounds(), instance->GetTransformation()};
    }
    return std::nullopt;
}

// Decides how Rebuild extends the context path: containers are appended as a further level, other
// elements are attached as the leaf.
bool IsContainer(const model::DrawingElement& element) {
    return element.GetKind() == model::EntityKind::Group || element.GetKind() == model::EntityKind::ComponentInstance;
}

}  // namespace

SelectionOverlay::~SelectionOverlay() = default;

// The method is const yet rewrites the cached lists and keys, so concurrent calls on one overlay
// would race.
void SelectionOverlay::Record(drawing::OverlayRecorder& recorder, const model::Selection& selection,
                              const viewport::View* view) const {
    const model::InstancePath& path = selection.GetContext();
    const std::optional<std::uint64_t> revision = path.GetModelRevision();
    const bool operation_open = path.IsOperationActive();
    // Without a view nothing is filtered by visibility, which matches treating both hidden kinds
    // as shown.
    const bool hidden_geometry = view == nullptr || view->GetShowHiddenGeometry();
    const bool hidden_objects = view == nullptr || view->GetShowHiddenObjects();

    // A missing revision rules out reuse, since equal empty values would say nothing about the
    // model. The elements are compared in order, so the same selection in another order is rebuilt
    // too.
    const bool reusable = valid_ && !operation_open && revision && cached_revision_ == revision &&
                          cached_path_ == path && std::ranges::equal(cached_elements_, selection.GetElements()) &&
                          cached_hidden_geometry_ == hidden_geometry && cached_hidden_objects_ == hidden_objects;
    if (!reusable) {
        Rebuild(selection, view);
        cached_path_ = path;
        cached_revision_ = revision;
        cached_elements_ = selection.GetElements();
        cached_hidden_geometry_ = hidden_geometry;
        cached_hidden_objects_ = hidden_objects;
        // Geometry built during an open operation is drawn once but left invalid. The first call
        // after the operation closes therefore rebuilds, even if the revision is still the one
        // stored here.
        valid_ = !operation_open;
    }

    if (!triangles_.empty()) {
        recorder.SetColor(kFaceHighlight);
        recorder.SetFillMode(drawing::kStippledFill);
        recorder.AddWorldPrimitive(drawing::kTriangles, triangles_);
    }
    // Set back explicitly because the face pass above may have left the stippled fill on.
    recorder.SetFillMode(drawing::kPlainFill);
    recorder.SetColor(kLineHighlight);
    recorder.SetLineWidth(kLineHighlightWidth);
    recorder.SetLinePattern(drawing::kSolid);
    if (!segments_.empty()) recorder.AddSegments(segments_);
}

void SelectionOverlay::Rebuild(const model::Selection& selection, const viewport::View* view) const {
    segments_.clear();
    triangles_.clear();
    const model::InstancePath& context = selection.GetContext();
    const cgmath::Affine3<double> transform = context.GetTransform();
    for (const model::DrawingElement& element : selection.GetElements()) {
        if (view != nullptr) {
            const auto path = IsContainer(element) ? context.Append(element) : context.AttachLeaf(element);
            // An element whose path cannot be formed is skipped just like one the view hides.
            if (!path || !view->IsVisible(*path)) continue;
        }
        if (const std::optional<model::Edge> edge = element.AsEdge()) {
            // Segments are stored as consecutive pairs of points, start then end, so additions
            // must come in twos.
            segments_.push_back(transform.TransformPoint(edge->GetStart().GetPosition()));
            segments_.push_back(transform.TransformPoint(edge->GetEnd().GetPosition()));
        } else if (const std::optional<model::Face> face = element.AsFace()) {
            const auto triangulated = scene::TriangulateFace(*face);
            if (!triangulated) continue;  // a face that cannot be triangulated is not highlighted
            for (std::uint32_t index : triangulated->indices) {
                // The indices are expanded into plain vertices, so a vertex shared by two
                // triangles is stored twice.
                triangles_.push_back(transform.TransformPoint(triangulated->vertices[index]));
            }
        } else if (const std::optional<Placement> placement = PlacementOf(element)) {
            // The box passes through the element's own placement first and then through the
            // context's transform.
            if (placement->bounds) detail::AppendBoxOutline(*placement->bounds, transform * placement->transform, segments_);
        }
    }
}

namespace detail {

// Appends 24 points, two for each of the 12 box edges. Corners are transformed one by one, so a
// rotated box keeps its orientation instead of growing into an axis-aligned one.
void AppendBoxOutline(const cgmath::BBox3<double>& box, const cgmath::Affine3<double>& transform,
                      std::vector<Point>& out) {
    std::array<Point, 8> corners;
    for (int i = 0; i < 8; ++i) {
        // Bits 0, 1 and 2 of the corner number choose max over min for x, y and z. Corner 5 is
        // binary 101, which gives max.x, min.y, max.z.
        corners[i] = transform.TransformPoint({(i & 1) ? box.max.x : box.min.x, (i & 2) ? box.max.y : box.min.y,
                                               (i & 4) ? box.max.z : box.min.z});
    }
    for (int i = 0; i < 8; ++i) {
        for (int j = 0; j < 3; ++j) {
            // Flipping one bit gives the neighbour along one axis, and i < k keeps an edge from
            // being added from both ends. Corner 5 has neighbours 4, 7 and 1, so it adds just the
            // edge to 7.
            const int k = i ^ (1 << j);
            if (i < k) {
                out.push_back(corners[i]);
                out.push_back(corners[k]);
            }
        }
    }
}

}  // namespace detail
}  // namespace application
