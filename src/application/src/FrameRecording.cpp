/*
 * Turns the current view, document and tool state into a frame snapshot for drawing.
 * RecordViewportFrame builds the snapshot: guides and the active tool draw into the view's
 * overlay, while the selection highlight is recorded apart from it. RecordEditingContext then adds
 * the active path and its dashed box to a snapshot that already exists. ResizeView keeps the
 * view's size in step with the framebuffer and its pixel scale.
 */
#include "application/FrameRecording.h"

#include <algorithm>
#include <array>

#include "drawing/OverlayRecorder.h"
#include "model/Geometry.h"
#include "model/Occurrences.h"
#include "tools/Tool.h"
#include "tools/Tools.h"
#include "viewport/View.h"

namespace application {
namespace {

using Point = cgmath::Point3<double>;

constexpr drawing::Color kGuideColor{0.35f, 0.35f, 0.35f, 1.0f};
constexpr float kGuidePointSize = 7.0f;
// Guide lines are drawn this far either side of the guide's position, metres.
constexpr double kGuideHalfLength = 1000.0;
constexpr drawing::Color kContextOutlineColor{0.25f, 0.25f, 0.25f, 1.0f};
constexpr float kSmallestPixelScale = 0.01f;

// Expects world coordinates and draws with the colour, width and pattern that DrawGuides has set
// on the view.
void DrawGuide(viewport::View& view, const model::Guide& guide, const Point& position, const Point& direction) {
    if (guide.IsPoint()) {
        const std::array<Point, 1> marker{position};
        view.DrawMarkers(marker, kGuidePointSize);
        return;
    }
    // A scaled placement also stretches the direction, so it is brought to unit length first: (2,
    // 0, 0) becomes (1, 0, 0), and the line ends 1000 to each side whatever the scale.
    const Point u = Normalized(direction);
    const std::array<Point, 2> line{position - u * kGuideHalfLength, position + u * kGuideHalfLength};
    view.DrawGuideSegments(line);
}

// The installed query scene holds every guide, in the order the occurrence
// traversal meets them, in the blocks of copies that have guides, so a frame
// costs the guides, not the placed copies without any. A scene of another model state (or none) sends the pass
// through the model itself.
void DrawGuides(viewport::View& view, const model::Model& model) {
    view.SetOverlayColor(kGuideColor);
    view.SetOverlayLineWidth(1.0f);
    view.SetOverlayLinePattern(drawing::kDashed);
    const viewport::detail::QueryScene* scene = view.GetQueryScene();
    // Both serial and revision must match; a scene built from an earlier revision could show
    // guides that have since moved or gone.
    if (scene != nullptr && scene->serial == model.GetSerial() && scene->revision == model.GetRevision()) {
        // A guide's path is its occurrence's path: tested once per occurrence with
        // guides, and only blocks holding guides are walked.
        for (const auto& block : scene->blocks.blocks) {
            if (block->guide_count == 0) continue;
            for (const auto& geometry : block->contexts) {
                const auto& guides = geometry->shape->guides;
                if (guides.empty() || !view.IsVisible(geometry->path)) continue;
                const cgmath::Affine3<double>& t = geometry->transform;
                for (const viewport::detail::QueryShape::Guide& guide : guides) {
                    // Guides are stored in their shape's own coordinates. The position goes
                    // through the full transform, the direction through the vector form, which
                    // leaves out translation.
                    DrawGuide(view, guide.guide, t.TransformPoint(guide.position), t.TransformVector(guide.direction));
                }
            }
        }
    } else if (const auto root = model::InstancePath::Root(model)) {
        // A traversal error leaves the guides drawn so far.
        (void)model::TraverseOccurrences(*root, [&view](const model::ContextOccurrence& occurrence) {
            if (!view.IsVisible(occurrence.path)) return;
            const cgmath::Affine3<double>& t = occurrence.transform;
            for (const model::Guide& guide : occurrence.entities.GetGuides()) {
                DrawGuide(view, guide, t.TransformPoint(guide.GetPosition()), t.TransformVector(guide.GetDirection()));
            }
        });
    }
    // Back to solid black, so the tool overlay drawn next does not inherit the dashes and grey.
    view.SetOverlayLinePattern(drawing::kSolid);
    view.SetOverlayColor({0, 0, 0, 1});
}

}  // namespace

// Without bounds the list is empty, which RecordEditingContext takes as nothing to outline.
std::vector<Point> EditingContextBox::GetOutlineSegments() const {
    std::vector<Point> points;
    if (bounds) detail::AppendBoxOutline(*bounds, transform, points);
    return points;
}

// The context must carry a view. The document is optional: without one there are no guides and no
// highlight, but the active tool still draws.
drawing::FrameSnapshot RecordViewportFrame(const tools::Tools& tools, const tools::ToolContext& context,
                                           const SelectionOverlay* overlay) {
    viewport::View& view = *context.view;
    const std::optional<tools::DocumentAccess>& document = context.document;
    // A recorder of its own keeps the highlight out of the view's overlay, so it reaches the
    // snapshot as a separate layer.
    drawing::OverlayRecorder highlight;
    if (document) {
        // Stands in when the caller passes no overlay, so the selection is still recorded.
        const SelectionOverlay temporary;
        (overlay != nullptr ? *overlay : temporary).Record(highlight, *document->selection, &view);
    }
    view.ClearOverlay();
    if (document && view.GetShowGuides()) DrawGuides(view, *document->model);
    if (tools::Tool* tool = tools.ActiveTool()) tool->DrawOverlay(context);
    // Taken after the guides and the tool have drawn, so that the snapshot includes their overlay.
    drawing::FrameSnapshot snapshot = view.MakeFrameSnapshot();
    snapshot.selection_overlay = highlight.GetPrimitives();
    return snapshot;
}

// Containers are appended without clearing the list, so call this once per snapshot. Their ids run
// from the outermost level inwards, in path order.
void RecordEditingContext(drawing::FrameSnapshot& snapshot, const model::InstancePath& editing_path,
                          const EditingContextBox& box) {
    snapshot.context_transform = editing_path.GetTransform();
    for (const model::DrawingElement& container : editing_path.GetContainers()) {
        snapshot.context_containers.push_back(container.GetId());
    }
    drawing::OverlayRecorder outline;
    outline.SetColor(kContextOutlineColor);
    outline.SetLinePattern(drawing::kDashed);
    outline.SetLineWidth(1.0f);
    const std::vector<Point> points = box.GetOutlineSegments();
    if (!points.empty()) outline.AddWorldPrimitive(drawing::kSegments, points);
    snapshot.context_outline = outline.GetPrimitives();
}

// Returns the scale really used, which callers should keep instead of the one they passed. A
// framebuffer of 1600 by 1200 at scale 2 gives a view of 800 by 600, with fractions cut off.
float ResizeView(viewport::View& view, cgmath::Size<int> framebuffer_size, float pixel_scale) {
    // The floor keeps the divisions below away from zero and negative scales. With the constant as
    // first argument, std::max also returns it when pixel_scale is not a number.
    const float scale = std::max(kSmallestPixelScale, pixel_scale);
    const cgmath::Size<int> size{static_cast<int>(static_cast<float>(framebuffer_size.width) / scale),
                                 static_cast<int>(static_cast<float>(framebuffer_size.height) / scale)};
    view.Resize(size, framebuffer_size, scale);
    return scale;
}

}  // namespace application
