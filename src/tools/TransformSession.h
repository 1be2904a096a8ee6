// What the Move, Rotate, Scale and Flip tools share while they transform the
// selection: the captured editing context and selected elements, preview
// segments computed once per capture (so each frame only maps points), the
// bounding box of the moving geometry in a chosen frame, and re-arming after
// the tool's own commit so that a typed value can revise it. The session opens
// no operation; the tool opens, names and commits its own.
#pragma once

#include <expected>
#include <optional>
#include <span>
#include <vector>

#include "cgmath/Affine3.h"
#include "cgmath/BBox3.h"
#include "cgmath/Point.h"
#include "model/Entities.h"
#include "model/Entity.h"
#include "model/ModelError.h"
#include "model/ModelOperation.h"
#include "model/Geometry.h"
#include "tools/CapturedContext.h"
#include "tools/ToolContext.h"
#include "tools/ToolResponse.h"

namespace viewport {
class View;
}

namespace tools {

// Selected containers are outlined edge by edge up to this many points in all;
// beyond it every selected container is drawn as its bounding box.
inline constexpr std::size_t kContainerOutlinePoints = 2048;
// A bounding box smaller than this across (metres) gives no usable frame.
inline constexpr double kMinBoundsDiagonal = 1e-9;

class TransformSession {
public:
    using Point = cgmath::Point3<double>;

    // Captures the editing context, the selection and, optionally, a vertex that
    // moves alone; builds the preview segments. The bounds stay as they were.
    void Capture(const ToolContext& context, std::optional<model::Vertex> lone_vertex);
    // The capture still matches the document: context current (see
    // CapturedContext) and, with a capture, the selection as last seen.
    bool IsCurrent(const ToolContext& context) const;
    // Box of the moving geometry in the captured context's frame, or in the
    // frame of the single selected container when `container_axes` is set.
    // False when nothing moves or the box is smaller than kMinBoundsDiagonal.
    bool ComputeBounds(const viewport::View& view, bool container_axes);
    // Draws the captured geometry under the world transform `transform` in the
    // view's current overlay style. `moved_only`: only the captured edges and
    // faces, all mapped; otherwise every edge at a moving vertex, whose fixed
    // ends stay put so that they stretch.
    void DrawPreview(viewport::View& view, const cgmath::Affine3<double>& transform, bool moved_only) const;
    // After the tool's own commit: the new revision and selection count as seen.
    void RecordCommit(const DocumentAccess& document);
    // Forgets everything.
    void Reset();

    bool HasCapture() const { return captured_context_.HasPath(); }
    const CapturedContext& GetContext() const { return captured_context_; }
    const std::vector<model::DrawingElement>& GetElements() const { return captured_elements_; }
    const cgmath::Affine3<double>& GetBoundsFrame() const { return bounds_frame_; }
    const cgmath::BBox3<double>& GetBounds() const { return bounds_; }

    // Preview geometry, world point pairs (read by tests and by tools that need
    // the moving points).
    const std::vector<Point>& GetContainerSegments() const { return container_segments_; }
    const std::vector<Point>& GetAffectedSegments() const { return affected_segments_; }
    const std::vector<Point>& GetMovedSegments() const { return moved_segments_; }
    const std::vector<bool>& GetMovingFlags() const { return moving_flags_; }

private:
    void BuildPreview(const viewport::View& view, const std::optional<model::Vertex>& lone_vertex);

    CapturedContext captured_context_;
    std::vector<model::DrawingElement> captured_elements_;
    std::vector<model::DrawingElement> seen_selection_;
    std::vector<Point> container_segments_;
    std::vector<Point> affected_segments_;
    std::vector<Point> moved_segments_;
    std::vector<bool> moving_flags_;
    cgmath::Affine3<double> bounds_frame_;
    cgmath::BBox3<double> bounds_ = EmptyBounds();

    static cgmath::BBox3<double> EmptyBounds();
};

// Erases `elements` of `entities` inside `operation`, then the vertices their
// edges leave behind; the first refusal is returned (the caller rolls back).
std::expected<void, model::ModelError> EraseElementsWithVertices(model::Entities entities,
                                                                 model::ModelOperation& operation,
                                                                 std::span<const model::DrawingElement> elements);

// With an empty selection the transform tools act on what the pointer is on:
// selects the element under `position` alone (the container of the editing
// context when the hit lies inside one). True when something was selected;
// a failed pick is code 5, a refused selection code 6.
std::expected<bool, ToolError> SelectElementUnder(const ToolContext& context, cgmath::Point2<float> position);

}  // namespace tools
