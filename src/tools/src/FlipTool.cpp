/*
 * Mirrors the selected elements, or copies of them, across a plane chosen in the viewport. Prepare
 * captures the selection and its bounds in session_, and UpdateHover then leaves the chosen plane
 * in plane_index_, plane_point_ and plane_normal_. PlaneQuad turns that state into rectangles for
 * drawing and hit testing, while Reflection turns it into the matrix shared by the preview and
 * Commit. A press starts a drag along the plane's normal and the release commits; an arrow key
 * commits at once. Prepare has to succeed before bounds or path are read, because both come from
 * its capture.
 */
#include "tools/FlipTool.h"

#include <cmath>
#include <limits>
#include <utility>
#include <vector>

#include "drawing/OverlayPrimitive.h"
#include "model/Geometry.h"
#include "model/InstancePath.h"
#include "model/Model.h"
#include "model/Selection.h"
#include "tools/InputPointReport.h"
#include "tools/LockKeys.h"
#include "tools/PickedElement.h"
#include "tools/PointerGesture.h"
#include "tools/TransformOverlay.h"
#include "viewport/PickHelper.h"
#include "viewport/View.h"

namespace tools {
namespace {

using Point = FlipTool::Point;

// Axis planes reach past the box by this share of its extent, and at least
// kMinPlaneShare of its diagonal; the face plane spans this share of the diagonal.
constexpr double kPlaneShare = 0.55;
// Keeps a flat selection's planes visible: a 10 x 10 x 0 box has a diagonal of about 14.1, so its
// planes reach at least 2.1 from the centre along the flat axis instead of collapsing to a line.
constexpr double kMinPlaneShare = 0.15;
// Rays closer to parallel than this (|cos| complement) meet no plane.
constexpr double kParallel = 1e-8;

// Indexed by plane: 0 to 2 are the axes of the bounds frame, the last entry is the custom face
// plane. DrawOverlay overwrites the alpha.
constexpr std::array<drawing::Color, 4> kPlaneColors{{
    {1, 0.15f, 0.15f, 1},
    {0.15f, 0.85f, 0.2f, 1},
    {0.2f, 0.4f, 1, 1},
    {0.9f, 0.15f, 0.85f, 1},
}};
constexpr drawing::Color kMirrorColor{1, 0.65f, 0, 1};

constexpr std::array<KeyHint, 4> kKeys{{
    {"CTRL", "", "", "Toggle copy"},
    {"ALT", "", "", "Toggle axes"},
    {"ARROWS", "", "", "Lock axis"},
    {"ESC", "", "", "Cancel"},
}};

double Get(const Point& p, int k) { return k == 0 ? p.x : k == 1 ? p.y : p.z; }
Point Unit(int k) { return k == 0 ? Point{1, 0, 0} : k == 1 ? Point{0, 1, 0} : Point{0, 0, 1}; }

// Unit normal of a parallelogram, taken from the two edges that leave corner 0, so the corner
// order decides its sign. A reflection is the same for either sign.
Point QuadNormal(const std::array<Point, 4>& q) { return Normalized(Cross(q[1] - q[0], q[3] - q[0])); }

}  // namespace

// Drops the capture, the chosen plane and any drag, but keeps copy_ and axes_mode_, so those
// toggles survive a cancel, a suspension and a finished flip.
void FlipTool::Reset(viewport::View& view) {
    session_.Reset();
    plane_index_ = kNoPlane;
    dragging_ = false;
    input_point_.Clear();
    view.ClearInferenceLock();
    view.SetStatusText("");
}

void FlipTool::OnDeactivate(const ToolContext& context) {
    Reset(*context.view);
    copy_ = false;
    axes_mode_ = false;
}
void FlipTool::OnSuspend(const ToolContext& context) { Reset(*context.view); }
void FlipTool::Cancel(const ToolContext& context, CancelReason) { Reset(*context.view); }

// True means that session_ holds a capture with usable bounds. A session that is no longer current
// is reset and reported as false, so the caller drops the event instead of working with the old
// capture.
bool FlipTool::Prepare(const ToolContext& context) {
    if (!context.document) return false;
    if (!session_.IsCurrent(context)) {
        Reset(*context.view);
        return false;
    }
    // Bounds are computed once per capture; whatever changes them, such as the axes toggle or a
    // commit, has to call Reset first.
    if (session_.HasCapture()) return true;
    if (context.document->selection->GetElements().empty()) return false;
    session_.Capture(context, std::nullopt);
    if (session_.ComputeBounds(*context.view, !axes_mode_)) return true;
    Reset(*context.view);
    return false;
}

std::array<Point, 4> FlipTool::PlaneQuad(int index) const {
    const cgmath::BBox3<double>& box = session_.GetBounds();
    const cgmath::Affine3<double>& frame = session_.GetBoundsFrame();
    const Point extent = box.max - box.min;
    // The face plane has no box axis to follow, so it becomes a square around plane_point_. The
    // extent is carried into world space first, which makes its size follow the frame's scale.
    if (index == kCustomPlane) {
        const double h = kPlaneShare * Length(frame.TransformVector(extent));
        const PlaneBasis basis = OrthonormalBasis(plane_normal_);
        const Point u = basis.u * h, v = basis.v * h;
        return {plane_point_ - u - v, plane_point_ + u - v, plane_point_ + u + v, plane_point_ - u + v};
    }
    const Point c = box.Center();
    const double s = kMinPlaneShare * Length(extent);
    // The two other axes in cyclic order, so that a x b points along the plane's own axis: index 1
    // gives a = 2, b = 0, and Z x X = Y.
    const int a = (index + 1) % 3, b = (index + 2) % 3;
    // Half lengths measured from the centre: an extent of 10 gives 5.5, so the plane overhangs the
    // box by 0.5 at either end.
    const Point along_a = Unit(a) * std::max(s, kPlaneShare * Get(extent, a));
    const Point along_b = Unit(b) * std::max(s, kPlaneShare * Get(extent, b));
    // Only the dragged plane moves; the other two stay at the box centre. The shift is in world
    // space, hence added after the frame transform.
    const Point shift = dragging_ && plane_index_ == index ? plane_point_ - drag_origin_ : Point{};
    return {frame.TransformPoint(c - along_a - along_b) + shift, frame.TransformPoint(c + along_a - along_b) + shift,
            frame.TransformPoint(c + along_a + along_b) + shift, frame.TransformPoint(c - along_a + along_b) + shift};
}

// Places the plane through the centre of the bounds. Callers use it outside a drag, so PlaneQuad
// adds no shift and the normal comes from the resting rectangle.
void FlipTool::ChooseAxisPlane(int index) {
    plane_index_ = index;
    plane_point_ = session_.GetBoundsFrame().TransformPoint(session_.GetBounds().Center());
    plane_normal_ = QuadNormal(PlaneQuad(index));
}

std::optional<double> FlipTool::ClosestParameterOnLine(const viewport::View& view, cgmath::Point2<float> position,
                                                       const Point& point, const Point& direction) {
    auto ray = view.GetPickRay(position);
    if (!ray) return std::nullopt;
    // Closest approach of two lines, valid for unit directions. With the line along X through the
    // origin and a ray from (3, 0, 5) going down Z, c is 0 and the result is 3.
    const double c = Dot(direction, ray->direction);
    // 1 - c * c is the squared sine of the angle between the lines, so this rejects angles below
    // about 0.0001 radians, where the division would blow up.
    if (1 - c * c < kParallel) return std::nullopt;
    const Point w = ray->origin - point;
    return (Dot(w, direction) - c * Dot(w, ray->direction)) / (1 - c * c);
}

// Needs a successful Prepare, since the path is dereferenced here. During a drag it moves the
// plane held at the press; otherwise it chooses the plane anew from the pointer position.
void FlipTool::UpdateHover(const ToolContext& context, cgmath::Point2<float> position) {
    viewport::View& view = *context.view;
    const model::InstancePath& path = *session_.GetContext().GetPath();
    if (dragging_) {
        // While the pointer still counts as clicking, plane_point_ is left alone, so a slightly
        // shaky click commits the plane where it was pressed.
        if (IsClick(press_position_, position)) return;
        // Moves by the difference from drag_start_, so the plane keeps its offset to the pointer.
        // Without a parameter, as when looking straight along the normal, it stays put.
        if (const std::optional<double> t = ClosestParameterOnLine(view, position, drag_point_, plane_normal_)) {
            plane_point_ = drag_origin_ + plane_normal_ * (*t - drag_start_);
        }
        // A point with no freedom left overrides the free drag. It is projected onto the normal,
        // so the plane passes through that point but still slides along its own normal.
        if (input_point_.Pick(view, path, position) && input_point_.IsValid() &&
            input_point_.GetDegreesOfFreedom() == 0) {
            plane_point_ = drag_origin_ + plane_normal_ * Dot(input_point_.GetPosition() - drag_origin_, plane_normal_);
        }
        return;
    }
    plane_index_ = kNoPlane;
    auto ray = view.GetPickRay(position);
    if (!ray) return;
    double best = std::numeric_limits<double>::infinity();
    for (int i = 0; i < 3; ++i) {
        const std::array<Point, 4> q = PlaneQuad(i);
        const Point m = QuadNormal(q);
        const double denominator = Dot(ray->direction, m);
        if (std::abs(denominator) < kParallel) continue;
        const double t = Dot(q[0] - ray->origin, m) / denominator;
        // The negated test also rejects NaN. The nearest hit wins, and on equal distances the
        // lower index stays, which matters because all three planes meet at the box centre.
        if (!(t >= 0) || t >= best) continue;
        const Point x = ray->origin + ray->direction * t - q[0];
        const Point e1 = q[1] - q[0], e2 = q[3] - q[0];
        // Solves x = alpha * e1 + beta * e2 for the hit point. Corner 0 is (0, 0) and corner 2 is
        // (1, 1), so a hit lies inside when both values are within 0 to 1.
        const double a11 = Dot(e1, e1), a12 = Dot(e1, e2), a22 = Dot(e2, e2);
        const double b1 = Dot(x, e1), b2 = Dot(x, e2);
        const double det = a11 * a22 - a12 * a12;
        const double alpha = (b1 * a22 - b2 * a12) / det;
        const double beta = (a11 * b2 - a12 * b1) / det;
        if (alpha >= 0 && alpha <= 1 && beta >= 0 && beta <= 1) {
            ChooseAxisPlane(i);
            best = t;
        }
    }
    if (plane_index_ != kNoPlane) return;
    // Reached when the ray misses every axis plane, so a face seen through one of them cannot be
    // chosen.
    if (!input_point_.Pick(view, path, position) || !input_point_.IsValid()) return;
    const std::optional<model::Face> face = input_point_.GetFace();
    if (!face) return;
    const std::optional<Point> normal = face->GetNormal();
    if (!normal) return;
    // Transforms two directions lying in the face and crosses them, because a non-uniform scale
    // would tilt a directly transformed normal off the face.
    const PlaneBasis basis = OrthonormalBasis(*normal);
    const cgmath::Affine3<double> transform = input_point_.GetTransform();
    plane_normal_ = Normalized(Cross(transform.TransformVector(basis.u), transform.TransformVector(basis.v)));
    plane_point_ = input_point_.GetPosition();
    plane_index_ = kCustomPlane;
}

ToolResult FlipTool::OnPointerMove(const ToolContext& context, std::uint32_t, cgmath::Point2<float> position) {
    if (Prepare(context)) UpdateHover(context, position);
    return Handled(true);
}

// The columns of I - 2nn^T, which requires a unit normal, plus the translation that keeps
// plane_point_ fixed. With n = (1, 0, 0) and the plane at x = 4 the translation is 8, so x = 1
// maps to 7.
cgmath::Affine3<double> FlipTool::Reflection() const {
    const Point& n = plane_normal_;
    const Point c0 = Unit(0) - n * (2 * n.x);
    const Point c1 = Unit(1) - n * (2 * n.y);
    const Point c2 = Unit(2) - n * (2 * n.z);
    const cgmath::Affine3<double> linear = cgmath::Affine3<double>::FromColumns(c0, c1, c2, {});
    return cgmath::Affine3<double>::FromColumns(c0, c1, c2, plane_point_ - linear.TransformPoint(plane_point_));
}

void FlipTool::DrawOverlay(const ToolContext& context) {
    if (!Prepare(context)) return;
    viewport::View& view = *context.view;
    view.SetOverlayLinePattern(drawing::kSolid);
    for (int i = 0; i < 4; ++i) {
        // The custom plane has a valid point and normal only while it is the chosen one.
        if (i == kCustomPlane && plane_index_ != kCustomPlane) continue;
        const bool current = i == plane_index_;
        const std::array<Point, 4> q = PlaneQuad(i);
        drawing::Color color = kPlaneColors[static_cast<std::size_t>(i)];
        color[3] = current ? 0.5f : 0.25f;
        view.SetOverlayColor(color);
        const std::array<Point, 6> fill{q[0], q[1], q[2], q[0], q[2], q[3]};
        view.DrawWorldPrimitive(drawing::kTriangles, fill);
        color[3] = 1;
        view.SetOverlayColor(color);
        view.SetOverlayLineWidth(current ? 3.0f : 1.5f);
        const std::array<Point, 8> outline{q[0], q[1], q[1], q[2], q[2], q[3], q[3], q[0]};
        view.DrawSegments(outline);
    }
    if (plane_index_ == kNoPlane) return;
    view.SetOverlayColor(kMirrorColor);
    view.SetOverlayLinePattern(drawing::kDashed);
    session_.DrawPreview(view, Reflection(), copy_);
}

ToolResult FlipTool::OnLeftDown(const ToolContext& context, std::uint32_t, cgmath::Point2<float> position) {
    // Without a usable selection the press selects the element under the pointer and prepares its
    // planes. It starts no drag, so flipping takes another press.
    if (!Prepare(context)) {
        if (!context.document) return ToolResponse();
        auto selected = SelectElementUnder(context, position);
        if (!selected) return std::unexpected(selected.error());
        if (*selected) Prepare(context);
        return Handled(true);
    }
    UpdateHover(context, position);
    if (plane_index_ == kNoPlane) return Handled(true);
    dragging_ = true;
    press_position_ = position;
    // Fallback for a ray lying almost in the plane: the grip is then the plane's own point instead
    // of the spot that was hit.
    drag_origin_ = drag_point_ = plane_point_;
    if (auto ray = context.view->GetPickRay(position); ray && std::abs(Dot(ray->direction, plane_normal_)) > kParallel) {
        const double t = Dot(plane_point_ - ray->origin, plane_normal_) / Dot(ray->direction, plane_normal_);
        drag_point_ = ray->origin + ray->direction * t;
    }
    drag_start_ = ClosestParameterOnLine(*context.view, position, drag_point_, plane_normal_).value_or(0);
    return Handled(true);
}

// Runs UpdateHover once more so that the commit uses the release position. Clearing dragging_
// afterwards leaves plane_point_ where the drag put it.
ToolResult FlipTool::OnLeftUp(const ToolContext& context, std::uint32_t, cgmath::Point2<float> position) {
    if (!dragging_ || !Prepare(context) || !dragging_) return ToolResponse();
    UpdateHover(context, position);
    dragging_ = false;
    return Commit(context);
}

ToolResult FlipTool::OnKeyDown(const ToolContext& context, ToolKey key, bool repeat, std::uint32_t) {
    if (repeat) return ToolResponse();
    if (key == ToolKey::kAlt) {
        // The capture holds bounds made for the old axes mode, so it is dropped before the toggle
        // and Prepare computes new ones.
        Reset(*context.view);
        axes_mode_ = !axes_mode_;
        Prepare(context);
        return Handled(true);
    }
    if (key == ToolKey::kCtrl) {
        copy_ = !copy_;
        return Handled(true);
    }
    if (!Prepare(context) || dragging_) return ToolResponse();
    const int index = ArrowKeyAxisIndex(key);
    if (index < 0) return ToolResponse();
    ChooseAxisPlane(index);
    return Commit(context);
}

ToolResult FlipTool::Commit(const ToolContext& context) {
    if (!Prepare(context) || plane_index_ == kNoPlane) return ToolResponse();
    const DocumentAccess& document = *context.document;
    auto operation = document.model->BeginOperation(copy_ ? "Mirror Copy" : "Flip");
    if (!operation) return std::unexpected(ToolError::FromModelError(operation.error()));
    const cgmath::Affine3<double>& world = session_.GetContext().GetTransform();
    // Elements are stored in the context's coordinates and the plane is in world space, so points
    // go to world, are mirrored and come back. With a context shifted by 10 and a plane at x = 14,
    // local 1 becomes 11, then 17, then 7.
    const cgmath::Affine3<double> transform = world.Inverse() * Reflection() * world;
    const model::Entities entities = session_.GetContext().GetPath()->GetEntities();
    std::vector<model::DrawingElement> selected;
    if (copy_) {
        auto made = entities.CopyEntities(*operation, session_.GetElements(), transform);
        if (!made) return std::unexpected(ToolError::FromModelError(made.error()));
        // The copies of the selected elements lead; the edges of copied faces follow.
        const std::size_t leading = std::min(made->size(), session_.GetElements().size());
        selected.assign(made->begin(), made->begin() + static_cast<std::ptrdiff_t>(leading));
    } else if (auto flipped = entities.TransformEntities(*operation, session_.GetElements(), transform); !flipped) {
        return std::unexpected(ToolError::FromModelError(flipped.error()));
    }
    auto changes = operation->Commit();
    if (!changes) return std::unexpected(ToolError::FromModelError(changes.error()));
    if (copy_) {
        // The copies replace the originals in the selection once the operation is committed, so a
        // further flip acts on them.
        document.selection->Clear();
        for (const model::DrawingElement& copy : selected) {
            if (auto added = document.selection->Add(copy); !added) {
                return std::unexpected(ToolError::FromModelError(added.error()));
            }
        }
    }
    // The captured bounds describe the geometry before the flip; the next event has to capture
    // again.
    Reset(*context.view);
    return ToolResponse(true, std::move(*changes));
}

std::string_view FlipTool::StatusText() const {
    return copy_ ? "Mirror Copy: click a plane or drag it and release. Ctrl (Option on Mac) toggles copy. Esc cancels."
                 : "Flip: click or drag a colored plane; hover a face for a custom plane. Arrows: red/right, "
                   "green/left, blue/up. Ctrl/Option: copy. Alt/Command: axes.";
}

ToolHint FlipTool::Hint() const {
    return {copy_ ? "Click or drag a plane to mirror a copy." : "Click or drag a plane; hover a face for a custom plane.",
            kKeys};
}

}  // namespace tools
