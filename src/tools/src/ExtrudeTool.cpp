// The Extrude tool's slots.
//
// Sections:
//   1. Drawing a preview polygon
//   2. Context check, reset and texts
//   3. Picking a face
//   4. Pointer: press, release, move and the drag distance
//   5. Typing and keys
//   6. Preview and commit
//
// Notation: A is the anchor (where the pick ray met the face's plane), n the unit world
// normal of the face at the pick, (o, d) a pick ray's origin and unit direction, e the eye.
#include "tools/ExtrudeTool.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>
#include <span>
#include <unordered_map>
#include <utility>

#include "cgmath/OrthonormalBasis.h"
#include "cgmath/Tolerance.h"
#include "model/Extrusion.h"
#include "model/InstancePath.h"
#include "model/Model.h"
#include "model/ModelOperation.h"
#include "tools/InputPointReport.h"
#include "tools/PointerGesture.h"
#include "tools/ToolOperation.h"
#include "triangulate/Triangulate.h"
#include "viewport/InputPoint.h"
#include "viewport/PickHelper.h"
#include "viewport/View.h"

namespace tools {
namespace {

using P2 = cgmath::Point2<double>;
using P3 = cgmath::Point3<double>;

constexpr drawing::Color kFillColor{0.2f, 0.5f, 1.0f, 0.25f};
constexpr drawing::Color kOutlineColor{0.1f, 0.35f, 1.0f, 1.0f};
constexpr drawing::Color kPullLineColor{0.2f, 0.2f, 0.2f, 1.0f};
constexpr float kOutlineWidth = 2.0f;
constexpr std::int32_t kTrianglesPrimitive = 2;
constexpr std::int32_t kSolidPattern = 0;
constexpr std::int32_t kDashedPattern = 1;
// Inference kind reported for a distance snapped to a point: perpendicular to the face.
constexpr std::uint32_t kPerpendicularToFace = 22;
// The normal line counts as too close to the pick ray or the line of sight when the
// squared sine of the angle between them is at most this (about 5.74 degrees).
constexpr double kSteepSineSquared = 0.01;

constexpr std::array<KeyHint, 3> kPullingKeys{
    {{"ENTER", "", "", "Apply value"}, {"SHIFT", "", "", "Lock inference"}, {"ESC", "", "", "Cancel"}}};
constexpr std::array<KeyHint, 1> kCommittedKeys{{{"ENTER", "", "", "Apply value"}}};
constexpr std::string_view kDistanceMessage = "Enter a distance, optionally followed by mm, cm, m, in, ft, or yd.";

}  // namespace

// ==== 1. Drawing a preview polygon ====

PreviewShape MakePreviewShape(const model::detail::Polygon& polygon) {
    // Ring 0 is taken as the outline: its normal gives the plane into which all rings are
    // flattened for triangulation. Empty rings are dropped first, because later code reads a
    // ring's first point without asking. A shape without a usable normal comes back without rings,
    // which DrawPreviewShape treats as nothing to draw.
    PreviewShape shape;
    for (const auto& ring : polygon)
        if (!ring.empty()) shape.rings.push_back(ring);
    if (shape.rings.empty()) return shape;
    const std::optional<P3> normal = model::PolygonNormal(shape.rings[0]);
    if (!normal) {
        shape.rings.clear();
        return shape;
    }
    const auto [u, v] = cgmath::OrthonormalBasis(*normal);
    const P3 origin = shape.rings[0][0];
    const auto project = [&](const P3& p) { return P2{Dot(p - origin, u), Dot(p - origin, v)}; };
    // The small path gives exactly the triangles of the general one, at a fraction of the cost.
    constexpr std::size_t kSmallRing = 4;
    if (shape.rings.size() == 1 && shape.rings[0].size() <= kSmallRing) {
        std::array<P2, kSmallRing> corners{};
        std::transform(shape.rings[0].begin(), shape.rings[0].end(), corners.begin(), project);
        if (const auto small = triangulate::TriangulateConvexSmall(std::span(corners.data(), shape.rings[0].size()))) {
            shape.triangles.assign(small->indices.begin(), small->indices.begin() + small->count);
            return shape;
        }
    }
    // Indices from here count through the rings in order: with an outline of 6 points and a hole
    // of 4, the hole's points are 6 to 9. DrawPreviewShape joins the rings in the same order, so
    // the two must change together.
    std::vector<triangulate::Ring> flat;
    for (const auto& ring : shape.rings) {
        triangulate::Ring& projected = flat.emplace_back();
        for (const P3& p : ring) projected.push_back(project(p));
    }
    shape.triangles = triangulate::Triangulate(flat);
    return shape;
}

namespace {

std::size_t PointCount(const model::detail::Polygon& polygon) {
    std::size_t count = 0;
    for (const auto& ring : polygon) count += ring.size();
    return count;
}

// Whether `polygon` (non-empty rings) is `shape` moved by one vector: the same ring sizes,
// every point within 1e-9 m of the shape's point moved as the first point moved.
bool IsMovedShape(const model::detail::Polygon& polygon, const PreviewShape& shape) {
    if (polygon.size() != shape.rings.size()) return false;
    for (std::size_t r = 0; r < polygon.size(); ++r)
        if (polygon[r].size() != shape.rings[r].size()) return false;
    // Both first rings have a point here: MakePreviewShapes turns away polygons with empty rings,
    // and MakePreviewShape drops such rings. The comparison below is a negated <=, so a NaN
    // coordinate counts as a mismatch.
    const P3 move = polygon[0][0] - shape.rings[0][0];
    for (std::size_t r = 0; r < polygon.size(); ++r)
        for (std::size_t i = 0; i < polygon[r].size(); ++i)
            if (!(DistanceSquared(polygon[r][i] - shape.rings[r][i], move) <= cgmath::kLengthSquaredTolerance))
                return false;
    return true;
}

}  // namespace

// Moving a polygon leaves its triangle indices valid, so one that only slides as the distance
// changes takes over the triangles of its earlier shape instead of being triangulated again. A
// polygon without such a match goes through MakePreviewShape.
std::vector<PreviewShape> MakePreviewShapes(const std::vector<model::detail::Polygon>& polygons,
                                            const std::vector<PreviewShape>& earlier) {
    // Earlier filled shapes by their point count. Quads and triangles take the small
    // triangulation anyway; few larger shapes share a count, so only a few are tried.
    constexpr std::size_t kSmallShape = 4;
    constexpr std::size_t kTriedShapes = 4;
    // The pointers refer into `earlier`, which must stay unchanged until the result is built.
    // UpdatePreview passes its current shapes and assigns over them only after this returns.
    std::unordered_map<std::size_t, std::vector<const PreviewShape*>> by_count;
    for (const PreviewShape& shape : earlier) {
        const std::size_t count = PointCount(shape.rings);
        if (shape.triangles.empty() || count <= kSmallShape) continue;
        std::vector<const PreviewShape*>& same = by_count[count];
        if (same.size() < kTriedShapes) same.push_back(&shape);
    }
    const auto moved_shape = [&](const model::detail::Polygon& polygon) -> const PreviewShape* {
        const std::size_t count = PointCount(polygon);
        if (count <= kSmallShape) return nullptr;
        // Earlier shapes hold no empty rings, and IsMovedShape reads the first point of ring 0, so
        // a polygon with an empty ring has to take the full path, which drops that ring.
        if (std::any_of(polygon.begin(), polygon.end(), [](const auto& ring) { return ring.empty(); })) return nullptr;
        const auto same = by_count.find(count);
        if (same == by_count.end()) return nullptr;
        for (const PreviewShape* shape : same->second)
            if (IsMovedShape(polygon, *shape)) return shape;
        return nullptr;
    };
    std::vector<PreviewShape> shapes;
    shapes.reserve(polygons.size());
    for (const auto& polygon : polygons) {
        if (const PreviewShape* shape = moved_shape(polygon)) {
            shapes.push_back({polygon, shape->triangles});
        } else {
            shapes.push_back(MakePreviewShape(polygon));
        }
    }
    return shapes;
}

void DrawPreviewShape(viewport::View& view, const PreviewShape& shape) {
    if (shape.rings.empty()) return;
    if (!shape.triangles.empty()) {
        // The points in one sequence; an outline alone already is one.
        std::vector<P3> joined;
        if (shape.rings.size() > 1)
            for (const auto& ring : shape.rings) joined.insert(joined.end(), ring.begin(), ring.end());
        const std::vector<P3>& points = shape.rings.size() > 1 ? joined : shape.rings[0];
        std::vector<P3> triangles;
        triangles.reserve(shape.triangles.size());
        for (const std::uint32_t index : shape.triangles) triangles.push_back(points[index]);
        view.SetOverlayColor(kFillColor);
        view.DrawWorldPrimitive(kTrianglesPrimitive, triangles);
    }
    view.SetOverlayColor(kOutlineColor);
    view.SetOverlayLineWidth(kOutlineWidth);
    view.SetOverlayLinePattern(kSolidPattern);
    for (const auto& ring : shape.rings) {
        std::vector<P3> closed = ring;
        closed.push_back(ring.front());
        view.DrawPolyline(closed);
    }
}

void DrawPreviewPolygon(viewport::View& view, const model::detail::Polygon& polygon) {
    DrawPreviewShape(view, MakePreviewShape(polygon));
}

// ==== 2. Context check, reset and texts ====

bool ExtrudeTool::ContextIsCurrent(const ToolContext& context) const {
    if (!captured_.IsCurrent(context)) return false;
    if (state_ == State::Idle) return true;
    // Only a pull needs the target face to be valid. After a commit the extrusion may have
    // replaced it, and Commit restores the earlier state before it plans with that face again.
    return captured_.HasPath() && (state_ != State::Pulling || (target_face_ && target_face_->IsValid()));
}

void ExtrudeTool::Reset(const ToolContext& context) {
    hovered_face_.reset();
    target_face_.reset();
    captured_.Clear();
    preview_shapes_.reset();
    plan_.reset();
    prepared_.reset();
    limit_behind_.reset();
    limit_ahead_.reset();
    point_report_.reset();
    held_distance_.reset();
    value_.text.clear();
    message_.clear();
    distance_ = 0;
    drag_sign_ = 1;
    drag_offset_ = 0;
    state_ = State::Idle;
    pressed_ = second_press_ = moved_ = rebase_ = false;
    if (context.view != nullptr) {
        context.view->SetStatusText("");
        context.view->ClearInferenceLock();
    }
}

void ExtrudeTool::OnDeactivate(const ToolContext& context) { Reset(context); }
void ExtrudeTool::Cancel(const ToolContext& context, CancelReason) { Reset(context); }

// Only the button state goes. The distance and the plan survive, so OnResume can carry the pull on
// if the context is still current.
void ExtrudeTool::OnSuspend(const ToolContext&) { pressed_ = second_press_ = moved_ = false; }

void ExtrudeTool::OnResume(const ToolContext& context) {
    if (ContextIsCurrent(context)) {
        rebase_ = true;
    } else {
        Reset(context);
    }
}

std::string_view ExtrudeTool::StatusText() const {
    if (!message_.empty()) return message_;
    switch (state_) {
        case State::Pulling:
            return "Click or release to finish; type a distance and Enter. Shift holds inference. Esc cancels.";
        case State::Committed:
            return "Type a distance to revise the extrusion, or click a face to start another.";
        case State::Idle:
            break;
    }
    return "Click a face to extrude, or drag it to set the distance.";
}

ToolHint ExtrudeTool::Hint() const {
    if (!message_.empty()) return {message_, {}};
    switch (state_) {
        case State::Pulling:
            return {"Click or release to finish; type distance.", kPullingKeys};
        case State::Committed:
            return {"Type distance to revise, or click another face.", kCommittedKeys};
        case State::Idle:
            break;
    }
    return {"Click a face to extrude, or drag to set distance.", {}};
}

std::string ExtrudeTool::ValueText() const {
    switch (state_) {
        case State::Idle:
            return {};
        case State::Committed:
            return value_.text;
        case State::Pulling:
            break;
    }
    if (!value_.text.empty()) return value_.text;
    // distance_ runs along the face normal, but the shown value is positive toward the viewer. For
    // a face seen from behind view_sign_ is -1, so a distance_ of -0.3 reads as 0.3.
    return value_.FormatLength(distance_ * view_sign_);
}

bool ExtrudeTool::CapturesKeyboard() const { return state_ != State::Idle && !value_.text.empty(); }

ToolResponse ExtrudeTool::MakeResponse() const { return ToolResponse(true, std::nullopt, point_report_); }

// ==== 3. Picking a face ====

std::expected<void, ToolError> ExtrudeTool::PickHoveredFace(const ToolContext& context,
                                                            cgmath::Point2<float> position) {
    hovered_face_.reset();
    message_.clear();
    const model::InstancePath& path = *context.document->path;
    viewport::PickHelper picker = context.view->MakePickHelper(path);
    auto count = picker.PickPoint(position, kPointPickTolerance);
    if (!count) return std::unexpected(ViewportRefusal(count.error()));
    for (std::size_t i = 0; i < *count; ++i) {
        const std::optional<model::DrawingElement> leaf = picker.GetLeafAt(i);
        const std::optional<model::InstancePath> hit_path = picker.GetPathAt(i);
        if (!leaf || !hit_path) continue;
        // A hit in another container ends the search with no face, so the tool does not reach
        // through what lies in front. Edges and other non-face hits of the active container are
        // passed over until a face turns up.
        if (hit_path->GetContainers() != path.GetContainers()) return {};
        if (leaf->IsValid() && leaf->GetKind() == model::EntityKind::Face) {
            hovered_face_ = model::Face(leaf->GetModelState(), leaf->GetId());
            return {};
        }
    }
    return {};
}

// ==== 4. Pointer ====

ToolResult ExtrudeTool::OnLeftDown(const ToolContext& context, std::uint32_t modifiers,
                                   cgmath::Point2<float> position) {
    if (!ContextIsCurrent(context)) {
        Reset(context);
        return ToolResponse();
    }
    if (state_ == State::Committed) Reset(context);
    if (state_ == State::Pulling) {
        pressed_ = true;
        // A press during a pull is the second click of click, move, click. It makes the coming
        // release commit even if the pointer has hardly moved since the press.
        second_press_ = true;
        press_position_ = position;
        if (auto dragged = UpdateDrag(context, modifiers, position); !dragged) return std::unexpected(dragged.error());
        return MakeResponse();
    }

    if (auto picked = PickHoveredFace(context, position); !picked) return std::unexpected(picked.error());
    if (!hovered_face_) return ToolResponse();
    const DocumentAccess& document = *context.document;
    const cgmath::Affine3<double> transform = document.path->GetTransform();
    const auto rings = model::FaceLoopPoints(*hovered_face_, transform);
    const std::optional<P3> n = rings.empty() ? std::nullopt : model::PolygonNormal(rings[0]);
    const auto ray = context.view->GetPickRay(position);
    // An edge-on face is turned away because nd divides below. A loop without a normal or a
    // position without a pick ray is left unhandled too, and the tool stays Idle.
    if (!n || !ray || std::abs(Dot(*n, ray->direction)) < cgmath::kLengthTolerance) return ToolResponse();
    // Planned at distance 0 to learn the limits that later clamp the drag, and to refuse a face
    // that cannot be extruded before the pull begins.
    const auto preview = model::detail::PreviewExtrusion(*hovered_face_, 0, transform);
    if (!preview) return std::unexpected(ToolError::FromModelError(preview.error()));

    const double nd = Dot(*n, ray->direction);
    context_transform_ = transform;
    // Where the ray meets the face's plane: o + d * (n . (p - o) / (n . d)), with p a point of the
    // outline. A ray straight down from height 10 onto a face at height 2 with n up gives (2 - 10)
    // / -1 = 8, so A lies at height 2.
    anchor_ = ray->origin + ray->direction * (Dot(*n, rings[0][0] - ray->origin) / nd);
    normal_ = *n;
    // nd below 0 means the normal points toward the viewer. A face seen from behind gets -1, which
    // turns shown, typed and steep-view distances to the viewer's side.
    view_sign_ = nd < 0 ? 1 : -1;
    drag_sign_ = 1;
    target_face_ = hovered_face_;
    state_ = State::Pulling;
    captured_.Capture(document);
    limit_behind_ = preview->limit_behind;
    limit_ahead_ = preview->limit_ahead;
    value_.units = document.model->GetUnitSettings();
    // pick_position_ keeps the first press for the whole pull, as the zero of the steep-view drag;
    // press_position_ is replaced by a second press and serves the click test.
    press_position_ = pick_position_ = position;
    pressed_ = true;
    UpdatePreview(context);
    return MakeResponse();
}

ToolResult ExtrudeTool::OnLeftUp(const ToolContext& context, std::uint32_t modifiers, cgmath::Point2<float> position) {
    if (!pressed_) return ToolResponse();
    if (!ContextIsCurrent(context)) {
        Reset(context);
        return ToolResponse();
    }
    if (state_ == State::Idle) return ToolResponse();
    pressed_ = false;
    if (auto dragged = UpdateDrag(context, modifiers, position); !dragged) return std::unexpected(dragged.error());
    // A second click, a drag, or a drag that came back to its start (moved_ stays set) finishes
    // the pull. A first plain click commits nothing and leaves the pull following the pointer with
    // the button up.
    if (second_press_ || moved_ || !IsClick(press_position_, position)) return Commit(context);
    return MakeResponse();
}

ToolResult ExtrudeTool::OnPointerMove(const ToolContext& context, std::uint32_t modifiers,
                                      cgmath::Point2<float> position) {
    if (!ContextIsCurrent(context)) {
        Reset(context);
        return ToolResponse();
    }
    if (state_ == State::Pulling) {
        if (auto dragged = UpdateDrag(context, modifiers, position); !dragged) return std::unexpected(dragged.error());
        return MakeResponse();
    }
    // Picking would clear message_ and with it any complaint about the text being typed, so
    // hovering waits until the text is gone.
    if (state_ == State::Committed && !value_.text.empty()) return MakeResponse();
    if (auto picked = PickHoveredFace(context, position); !picked) return std::unexpected(picked.error());
    return MakeResponse();
}

std::expected<void, ToolError> ExtrudeTool::UpdateDrag(const ToolContext& context, std::uint32_t modifiers,
                                                       cgmath::Point2<float> position) {
    if (pressed_ && !IsClick(press_position_, position)) moved_ = true;
    const viewport::View& view = *context.view;
    const auto ray = view.GetPickRay(position);
    if (!ray) return std::unexpected(ViewportRefusal(ray.error()));
    const P3& d = ray->direction;
    // The drag distance is the s for which A + n * s comes nearest to the pick ray o + d * t.
    // Making the connecting line perpendicular to both gives s = (n . w - c (d . w)) / (1 - c *
    // c). With A at the origin, n = (0, 0, 1), o = (5, 0, 2) and d = (-1, 0, 0), c is 0 and s is
    // 2.
    const P3 w = ray->origin - anchor_;
    const double c = Dot(normal_, d);
    const drawing::Camera& camera = view.GetCamera();
    const P3 e = camera.GetEye();
    const double eye_distance = Distance(anchor_, e);
    // In a parallel projection every line of sight runs along the view direction.
    const P3 sight = camera.IsPerspective() ? (anchor_ - e) / eye_distance : Normalized(camera.GetTarget() - e);
    const double us = Dot(sight, normal_);
    double s = 0;
    // 1 - c * c is the squared sine between the normal line and the ray. Near 0 the division blows
    // up, and a tiny pointer move would become a huge distance. The line of sight to the anchor is
    // tested as well, since the ray turns with the pointer and may pass when the line itself is
    // still seen almost end-on.
    if (1 - c * c > kSteepSineSquared && 1 - us * us > kSteepSineSquared) {
        s = (Dot(normal_, w) - c * Dot(d, w)) / (1 - c * c);
    } else {
        // Looking along the normal, vertical pointer travel since the pick counts instead, scaled
        // by the world height of a pixel. With 3 m visible over 600 px, a pointer whose y is 100
        // px less than at the pick gives 0.5 m toward the viewer.
        const double half_angle = camera.GetFieldOfView() * std::numbers::pi / 180.0 / 2;
        const double visible_height = camera.IsPerspective()
                                          ? 2 * eye_distance * std::tan(half_angle)
                                          : 2 * Distance(camera.GetTarget(), e) * std::tan(half_angle);
        const double height = std::max(1.0, double(view.GetSize().height));
        s = double(pick_position_.y - position.y) * (visible_height / height) * view_sign_;
    }
    if (rebase_) {
        // With distance_ at 0.50 and the pointer now reading s = 0.80, the offset becomes -0.30:
        // the distance stays 0.50 after a resume, and a move to s = 0.90 gives 0.60.
        drag_offset_ = distance_ - s;
        rebase_ = false;
    }
    if (!value_.text.empty()) {
        UpdatePreview(context);
        return {};
    }
    distance_ = s + drag_offset_;
    point_report_.reset();
    // OnKeyDown sets held_distance_ only while a snap is in force, so Shift without an earlier
    // snap changes nothing here. While the hold lasts, no point is picked or reported.
    if ((modifiers & kModifierShift) != 0 && held_distance_) {
        distance_ = *held_distance_;
    } else {
        viewport::InputPoint point;
        if (auto picked = point.Pick(view, *context.document->path, position); !picked)
            return std::unexpected(ViewportRefusal(picked.error()));
        bool snaps = false;
        if (point.IsValid()) {
            // A vertex or edge snaps wherever it lies. Another face snaps only when it is parallel
            // to the pulled one, either way round, since only then do all its points lie at one
            // distance along the normal.
            if (point.GetVertex() || point.GetEdge()) {
                snaps = true;
            } else if (const std::optional<model::Face> face = point.GetFace(); face && face != target_face_) {
                const auto rings = model::FaceLoopPoints(*face, point.GetTransform());
                const std::optional<P3> face_normal = rings.empty() ? std::nullopt : model::PolygonNormal(rings[0]);
                snaps = face_normal && std::abs(Dot(*face_normal, normal_)) > cgmath::kParallelDot;
            }
        }
        if (snaps) {
            // Replaces the pointer's distance, offset included. With A at height 1, n up and a
            // snapped point at height 3.5, the distance is 2.5 wherever the point lies sideways.
            distance_ = Dot(point.GetPosition() - anchor_, normal_);
            // The snapped point itself, as the drawing tools report it; the distance is its
            // offset along the normal.
            PointReport report{point.GetInferenceKinds(), point.GetPosition()};
            report.inferences.push_back(kPerpendicularToFace);
            point_report_ = std::move(report);
        }
    }
    // The limits come after snapping and holding, so neither can pull past them: 1.4 with
    // limit_ahead_ at 1.0 becomes 1.0. A missing limit leaves that side open.
    if (limit_behind_) distance_ = std::max(*limit_behind_, distance_);
    if (limit_ahead_) distance_ = std::min(*limit_ahead_, distance_);
    if (std::abs(distance_) > cgmath::kLengthTolerance) drag_sign_ = distance_ * view_sign_ < 0 ? -1 : 1;
    UpdatePreview(context);
    return {};
}

// ==== 5. Typing and keys ====

ToolResult ExtrudeTool::OnText(const ToolContext& context, std::uint32_t code_point) {
    if (!ContextIsCurrent(context)) {
        Reset(context);
        return ToolResponse();
    }
    if (state_ == State::Idle || !value_.AcceptsCharacter(code_point)) return ToolResponse();
    value_.Append(code_point);
    UpdatePreview(context);
    return MakeResponse();
}

ToolResult ExtrudeTool::OnKeyDown(const ToolContext& context, ToolKey key, bool repeat, std::uint32_t) {
    if (!ContextIsCurrent(context)) {
        Reset(context);
        return ToolResponse();
    }
    if (state_ == State::Idle) return ToolResponse();
    if (key == ToolKey::kShift && !repeat) {
        if (point_report_) held_distance_ = distance_;
        return ToolResponse(true);
    }
    if (key == ToolKey::kBackspace) {
        value_.Backspace();
        UpdatePreview(context);
        return MakeResponse();
    }
    if (key == ToolKey::kEnter && !repeat) {
        // Nothing typed means nothing to revise; without this test Enter would redo the extrusion
        // at the same distance.
        if (state_ == State::Committed && value_.text.empty()) return MakeResponse();
        return Commit(context);
    }
    return ToolResponse(key == ToolKey::kShift);
}

ToolResult ExtrudeTool::OnKeyUp(const ToolContext& context, ToolKey key, std::uint32_t) {
    if (key == ToolKey::kShift) held_distance_.reset();
    if (!ContextIsCurrent(context)) {
        Reset(context);
        return ToolResponse();
    }
    if (state_ == State::Idle) return ToolResponse();
    return ToolResponse(key == ToolKey::kShift || key == ToolKey::kBackspace);
}

// ==== 6. Preview and commit ====

void ExtrudeTool::UpdatePreview(const ToolContext& context) {
    message_.clear();
    if (!value_.text.empty()) {
        const std::optional<double> typed = value_.ParseLength();
        if (!typed) {
            message_ = kDistanceMessage;
            preview_shapes_.reset();
            plan_.reset();
            return;
        }
        // Typed values go the way of the last drag, as the viewer sees it. With view_sign_ 1 and a
        // drag to -0.3, drag_sign_ is -1, so typing 0.5 gives -0.5.
        distance_ = *typed * view_sign_ * drag_sign_;
        if (state_ == State::Committed) return;
    } else if (state_ == State::Committed) {
        return;
    }
    // Only the distance changes between moves: what planning read of the face before the
    // distance mattered is kept while the model and frame stay as they were.
    auto plan = model::detail::PlanExtrusion(*target_face_, distance_, context_transform_, prepared_);
    if (plan) {
        static const std::vector<PreviewShape> kNoShapes;
        preview_shapes_ = MakePreviewShapes(model::detail::PlanPreviewPolygons(*plan).polygons,
                                            preview_shapes_ ? *preview_shapes_ : kNoShapes);
        plan_ = std::move(*plan);
    } else {
        message_ = plan.error().message;
        preview_shapes_.reset();
        plan_.reset();
    }
    if (context.view != nullptr) context.view->SetStatusText(point_report_ ? "Perpendicular to face" : "");
}

ToolResult ExtrudeTool::Commit(const ToolContext& context) {
    // A revision parses its typed text here; a pull that has lost its plan tries again, so
    // message_ holds the current reason when planning fails.
    if (state_ == State::Committed || !plan_) UpdatePreview(context);
    if (!message_.empty()) {
        // A refusal is shown as a message, not returned as an error. The second press is
        // forgotten, so the pull goes on and another distance can be tried.
        second_press_ = false;
        return MakeResponse();
    }
    const DocumentAccess& document = *context.document;
    auto operation = document.model->BeginOperation("Extrude");
    if (!operation) return std::unexpected(ToolError::FromModelError(operation.error()));
    const bool revising = state_ == State::Committed;
    if (revising) {
        // The earlier extrusion is taken back inside this operation, so distances count from the
        // original face: 2 m revised to 3 m gives 3 m, not 5. The plan must be made after the
        // restore, because it has to read the restored model.
        if (auto restored = operation->RestoreLast(captured_.GetRevision()); !restored)
            return std::unexpected(ToolError::FromModelError(restored.error()));
        auto plan = model::detail::PlanExtrusion(*target_face_, distance_, context_transform_);
        if (!plan) {
            message_ = plan.error().message;
            return MakeResponse();
        }
        plan_ = std::move(*plan);
    }
    if (auto applied = model::detail::ApplyExtrudePlan(*target_face_, *operation, *plan_); !applied) {
        // A refused plan is spent (the model's change counter moved on); the next attempt
        // plans again and reports the real reason.
        plan_.reset();
        return std::unexpected(ToolError::FromModelError(applied.error()));
    }
    std::optional<PointReport> report = point_report_;
    // A distance that changes nothing leaves nothing to commit, and Reset returns to Idle instead
    // of offering a revision.
    if (!operation->HasChanges()) {
        operation->Abort();
        Reset(context);
        return ToolResponse(true);
    }
    auto changes = CommitOrAmend(*operation, revising, captured_.GetRevision());
    if (!changes) return std::unexpected(changes.error());
    captured_.UpdateRevision(document);
    // target_face_, context_transform_ and both signs stay, as a revision needs them. The text is
    // emptied below, which makes the next Enter do nothing until something is typed.
    state_ = State::Committed;
    pressed_ = second_press_ = moved_ = rebase_ = false;
    hovered_face_.reset();
    preview_shapes_.reset();
    plan_.reset();
    prepared_.reset();
    point_report_.reset();
    held_distance_.reset();
    value_.text.clear();
    context.view->SetStatusText("");
    context.view->ClearInferenceLock();
    return ToolResponse(true, std::move(*changes), std::move(report));
}

void ExtrudeTool::DrawOverlay(const ToolContext& context) {
    if (!ContextIsCurrent(context)) {
        Reset(context);
        return;
    }
    viewport::View& view = *context.view;
    // Commit and Reset drop the preview, so the hovered face shows in Idle and after a commit.
    // When planning fails during a pull there is no preview either, and the picked face is drawn
    // in its place, as hovered_face_ still holds it.
    if (preview_shapes_) {
        for (const PreviewShape& shape : *preview_shapes_) DrawPreviewShape(view, shape);
    } else if (hovered_face_ && hovered_face_->IsValid() && context.document) {
        DrawPreviewPolygon(view, model::FaceLoopPoints(*hovered_face_, context.document->path->GetTransform()));
    }
    // The pull line keeps the width in force: 2 px after a drawn polygon, the frame's 1 px otherwise.
    if (state_ != State::Pulling) return;
    view.SetOverlayColor(kPullLineColor);
    view.SetOverlayLinePattern(kDashedPattern);
    const std::array<P3, 2> line{anchor_, anchor_ + normal_ * distance_};
    view.DrawPolyline(line);
}

}  // namespace tools
