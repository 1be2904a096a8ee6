/*
 * Runs the interactive offset of a face or a chain of selected edges. Hovering finds a boundary, a
 * press makes it active and captures the document context, and pointer moves or typed text set a
 * signed distance from which UpdatePreview computes the loops to draw. A release or Enter sends
 * that preview through Commit into the model. The state goes from idle to offsetting to committed,
 * and after a commit the active boundary is kept so that a typed distance can revise the result.
 * Pointer, key, text and draw handlers first check the captured context and reset the tool when it
 * is no longer current.
 */
#include "tools/OffsetTool.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <limits>
#include <unordered_map>
#include <utility>

#include "drawing/OverlayPrimitive.h"
#include "model/EdgeInsertion.h"
#include "model/Geometry.h"
#include "model/InstancePath.h"
#include "model/Model.h"
#include "model/Selection.h"
#include "tools/InputPointReport.h"
#include "tools/PointerGesture.h"
#include "tools/ToolOperation.h"
#include "viewport/InputPoint.h"
#include "viewport/PickHelper.h"
#include "viewport/View.h"

namespace tools {
namespace {

using Point = cgmath::Point3<double>;

// Distances at most this long (metres) offset nothing.
constexpr double kZeroDistance = 1e-9;
// Chain points farther than this (metres) from its plane are off it.
constexpr double kPlaneTolerance = 1e-8;
// Vectors with a squared length at most this are too short to give a direction; it corresponds to
// a length of 1e-9.
constexpr double kMinSquared = 1e-18;
// Rays closer than this to the plane's direction meet it nowhere.
constexpr double kShallowRay = 1e-12;
// Two presses this close in time (nanoseconds) and place repeat the last distance.
constexpr std::int64_t kDoubleClickNanoseconds = 500'000'000;

constexpr drawing::Color kBoundaryColor{0.15f, 0.4f, 0.9f, 1};
constexpr drawing::Color kPreviewColor{0.2f, 0.7f, 0.3f, 1};

constexpr std::string_view kBadChain = "Select two or more connected coplanar edges without branches.";
constexpr std::string_view kShallow = "View the offset plane at a less shallow angle.";
constexpr std::string_view kBadDistance = "Enter a nonzero distance, optionally with metric or imperial units.";

constexpr std::array<KeyHint, 3> kOffsettingKeys{{
    {"ENTER", "", "", "Apply value"},
    {"ALT", "", "", "Toggle overlaps"},
    {"ESC", "", "", "Cancel"},
}};
// OnKeyDown ignores Alt once the offset is committed, so only Enter is offered here.
constexpr std::array<KeyHint, 1> kCommittedKeys{{{"ENTER", "", "", "Apply value"}}};

// The steady clock never runs backwards, so a change of the system time cannot distort the gap
// between two presses.
std::int64_t SteadyNanoseconds() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// The curve that every edge belongs to, when there is one.
std::optional<model::Curve> CommonCurve(const std::vector<model::Edge>& edges) {
    if (edges.empty()) return std::nullopt;
    const std::optional<model::Curve> curve = edges[0].GetCurve();
    if (!curve) return std::nullopt;
    // A single edge without a curve, or with a different one, is enough to treat the whole
    // boundary as plain edges.
    for (const model::Edge& edge : edges) {
        const std::optional<model::Curve> other = edge.GetCurve();
        if (!other || !(*other == *curve)) return std::nullopt;
    }
    return curve;
}

// Commit reads both flags: single_curve makes it insert each loop as one curve, and full_circle is
// passed along with it. The kind is tested first, so an ArcCurve is built only for a curve that is
// an arc.
void SetCurveFlags(OffsetBoundary& boundary, const std::optional<model::Curve>& curve) {
    boundary.single_curve = curve.has_value();
    boundary.full_circle = curve && curve->GetKind() == model::EntityKind::ArcCurve &&
                           model::ArcCurve(curve->GetModelState(), curve->GetId()).IsCircle();
}

// Distance from `p` to the segment a-b.
double SegmentDistance(const Point& p, const Point& a, const Point& b) {
    const Point d = b - a;
    const double squared = Dot(d, d);
    // The clamp keeps the nearest point between a and b: for a = 0, b = 4 and p = 6 on one axis, t
    // is cut from 1.5 to 1 and the distance is 2. A zero-length segment takes t = 0, which avoids
    // dividing by zero and measures to a.
    const double t = squared > 0 ? std::clamp(Dot(p - a, d) / squared, 0.0, 1.0) : 0.0;
    return Length(p - (a + d * t));
}

}  // namespace

// A caller can supply its own clock, in nanoseconds, to control the double-click timing; an empty
// one falls back to the steady clock.
OffsetTool::OffsetTool(OffsetClock clock) : clock_(clock ? std::move(clock) : OffsetClock(SteadyNanoseconds)) {}

// Returns to idle and also forgets the distance to repeat and the overlap setting. The cached
// chain_ may stay, because BoundaryFromSelectedEdges compares it with the current document before
// using it.
void OffsetTool::Reset(viewport::View& view) {
    hover_.reset();
    active_.reset();
    captured_.Clear();
    has_last_distance_ = false;
    preview_.clear();
    value_.text.clear();
    message_.clear();
    distance_ = 0;
    state_ = kIdle;
    pressed_ = second_press_ = dragged_ = keep_overlaps_ = repeat_pending_ = false;
    view.ClearInferenceLock();
    view.SetStatusText("");
}

void OffsetTool::OnDeactivate(const ToolContext& context) { Reset(*context.view); }
void OffsetTool::Cancel(const ToolContext& context, CancelReason) { Reset(*context.view); }
// Drops only the press, so the offset in progress survives. A release that arrives afterwards
// finds pressed_ false and commits nothing.
void OffsetTool::OnSuspend(const ToolContext&) { pressed_ = second_press_ = dragged_ = repeat_pending_ = false; }
void OffsetTool::OnResume(const ToolContext& context) {
    if (!captured_.IsCurrent(context)) Reset(*context.view);
}

// Caches the chain, since hovering asks for it on pointer moves. The selection, model revision,
// path and transform together form the key; leaving one out could return points from an outdated
// state. A failed chain is cached too, and the message is set again on each call because
// UpdateHover clears it first.
std::optional<OffsetBoundary> OffsetTool::BoundaryFromSelectedEdges(const ToolContext& context) {
    const DocumentAccess& document = *context.document;
    const std::vector<model::DrawingElement>& selected = document.selection->GetElements();
    const std::uint64_t revision = document.model->GetRevision();
    const cgmath::Affine3<double> world = document.path->GetTransform();
    const bool cached = chain_ && chain_->revision == revision && chain_->path == *document.path &&
                        chain_->transform.m == world.m && chain_->selection == selected;
    if (!cached) {
        chain_ = ChainBoundary{selected, revision, *document.path, world, ChainFromEdges(document)};
    }
    if (!chain_->boundary) message_ = kBadChain;
    return chain_->boundary;
}

// Orders the selected edges into one loop or open path of world points and finds its plane. It
// first counts the edges at each vertex to rule out branches, then walks from edge to edge. The
// result is empty if the edges branch, fall into separate pieces or do not lie in one plane.
std::optional<OffsetBoundary> OffsetTool::ChainFromEdges(const DocumentAccess& document) {
    std::vector<model::Edge> edges;
    for (const model::DrawingElement& element : document.selection->GetElements()) {
        if (auto edge = element.AsEdge(); edge && edge->IsValid()) edges.push_back(*edge);
    }
    if (edges.size() < 2) return std::nullopt;
    // Each end with the indices of the edges touching it, ascending (selection order),
    // every edge once.
    struct Ends {
        model::Vertex start;
        model::Vertex end;
    };
    std::vector<Ends> ends_of;
    ends_of.reserve(edges.size());
    std::unordered_map<std::uint64_t, std::vector<std::size_t>> touching;
    for (std::size_t i = 0; i < edges.size(); ++i) {
        const Ends& ends = ends_of.emplace_back(Ends{edges[i].GetStart(), edges[i].GetEnd()});
        touching[ends.start.GetId().value].push_back(i);
        // An edge that starts and ends at the same vertex must not be listed there twice.
        if (!(ends.end == ends.start)) touching[ends.end.GetId().value].push_back(i);
    }
    auto edges_at = [&](const model::Vertex& vertex) -> const std::vector<std::size_t>& {
        return touching.at(vertex.GetId().value);
    };
    std::size_t chain_ends = 0;
    std::optional<model::Vertex> last_end;
    for (const Ends& ends : ends_of) {
        for (const model::Vertex& vertex : {ends.start, ends.end}) {
            const std::size_t count = edges_at(vertex).size();
            // Three or more edges at a vertex are a branch, which leaves no single way to walk on.
            if (count > 2) return std::nullopt;
            if (count == 1) {
                ++chain_ends;
                last_end = vertex;
            }
        }
    }
    // Edges A-B, B-C and C-D have the two ends A and D, and adding D-A leaves none. Two separate
    // open chains have four ends and are refused here.
    if (chain_ends != 0 && chain_ends != 2) return std::nullopt;
    const bool closed = chain_ends == 0;
    const cgmath::Affine3<double> world = document.path->GetTransform();
    // An open chain has to be walked from one of its ends, or the edges behind the start would be
    // missed.
    model::Vertex start = closed ? ends_of[0].start : *last_end;
    model::Vertex current = start;
    std::vector<Point> points{world.TransformPoint(start.GetPosition())};
    std::vector<bool> used(edges.size(), false);
    for (std::size_t step = 0; step < edges.size(); ++step) {
        std::size_t found = edges.size();
        for (const std::size_t i : edges_at(current)) {
            if (!used[i]) {
                found = i;
                break;
            }
        }
        // The walk is stuck while edges remain unused, so the selection has separate pieces. This
        // catches what the end count lets through, such as two loops (no ends) or a loop beside an
        // open chain (two ends).
        if (found == edges.size()) return std::nullopt;
        used[found] = true;
        current = ends_of[found].start == current ? ends_of[found].end : ends_of[found].start;
        // A loop does not repeat its start point, so four edges give four points; an open chain of
        // four edges gives five.
        if (!(closed && current == start)) points.push_back(world.TransformPoint(current.GetPosition()));
    }
    std::optional<Point> normal;
    if (closed) {
        normal = model::PolygonNormal(points);
    } else {
        // The first point that is off the line through the first two fixes the plane; the check
        // further down tests the other points against it.
        for (std::size_t k = 2; k < points.size() && !normal; ++k) {
            const Point cross = Cross(points[1] - points[0], points[k] - points[0]);
            if (Dot(cross, cross) > kMinSquared) normal = Normalized(cross);
        }
        // All points lie on one line, which fits many planes. The one chosen has the normal
        // nearest to the context's z axis: for a line along x, n is z itself and the offset stays
        // in the xy plane. For a line along z nothing remains after the projection, so the y axis
        // is used to build a normal instead.
        if (!normal) {
            const Point d = Normalized(points[1] - points[0]);
            const Point c1 = world.TransformVector({0, 1, 0});
            // Crossing the transformed x and y axes keeps z perpendicular to the xy plane even if
            // the transform scales the axes unevenly.
            const Point z = Normalized(Cross(world.TransformVector({1, 0, 0}), c1));
            Point n = z - d * Dot(z, d);
            if (Dot(n, n) <= kMinSquared) n = Cross(points[1] - points[0], c1);
            normal = Normalized(n);
        }
    }
    if (!normal) return std::nullopt;
    for (const Point& p : points) {
        if (std::abs(Dot(p - points[0], *normal)) > kPlaneTolerance) return std::nullopt;
    }
    OffsetBoundary boundary{{OffsetLoop{std::move(points), closed}}, *normal, false, false, false};
    SetCurveFlags(boundary, CommonCurve(edges));
    return boundary;
}

// Finds the boundary under the pointer and leaves hover_ empty if there is none, which is not an
// error. When the selection consists solely of valid edges, only those edges can be hit. Otherwise
// the first face among the hits wins, and an edge hit without any face leads to one of the faces
// that use it.
std::expected<void, ToolError> OffsetTool::UpdateHover(const ToolContext& context, cgmath::Point2<float> position) {
    hover_.reset();
    message_.clear();
    const DocumentAccess& document = *context.document;
    const model::InstancePath& path = *document.path;
    const std::vector<model::DrawingElement>& selected = document.selection->GetElements();
    bool edge_mode = !selected.empty();
    for (const model::DrawingElement& element : selected) {
        edge_mode = edge_mode && element.GetKind() == model::EntityKind::Edge && element.IsValid();
    }
    viewport::PickHelper picker = context.view->MakePickHelper(path);
    auto picked = picker.PickPoint(position, kPointPickTolerance);
    if (!picked) return std::unexpected(ViewportRefusal(picked.error()));

    std::optional<model::Face> face;
    std::optional<model::Edge> remembered;
    for (std::size_t i = 0; i < picker.GetCount(); ++i) {
        const std::optional<model::InstancePath> hit = picker.GetPathAt(i);
        const std::optional<model::DrawingElement> leaf = picker.GetLeafAt(i);
        if (!hit || !leaf) continue;
        // The first hit in a different container ends the search, so whatever follows it in the
        // pick order is not considered.
        if (!(hit->GetContainers() == path.GetContainers())) break;
        if (edge_mode) {
            if (leaf->GetKind() == model::EntityKind::Edge && document.selection->Contains(*leaf)) {
                hover_ = BoundaryFromSelectedEdges(context);
                return {};
            }
            continue;
        }
        if (auto edge = leaf->AsEdge(); edge && !remembered) remembered = edge;
        if (auto f = leaf->AsFace()) {
            face = f;
            break;
        }
    }
    if (edge_mode) return {};
    const cgmath::Affine3<double> world = path.GetTransform();
    if (!face && remembered) {
        auto ray = context.view->GetPickRay(position);
        // Starting below zero lets a face with a score of 0 still be chosen, for example when
        // there is no ray or no normal.
        double best = -1;
        // The faces using the edge, from the edge's own uses, in the context's face order.
        std::vector<model::Face> candidates = remembered->GetFaces();
        std::sort(candidates.begin(), candidates.end(),
                  [](const model::Face& a, const model::Face& b) { return a.GetId().value < b.GetId().value; });
        for (const model::Face& candidate : candidates) {
            bool uses = false;
            for (const model::Loop& loop : candidate.GetLoops()) {
                for (const model::EdgeUse& use : loop.GetEdgeUses()) uses = uses || use.GetEdge() == *remembered;
            }
            if (!uses) continue;
            auto leaf_path = path.AttachLeaf(candidate);
            if (!leaf_path || !context.view->IsVisible(*leaf_path)) continue;
            double score = 0;
            const std::vector<std::vector<Point>> rings = model::FaceLoopPoints(candidate, world);
            if (const std::optional<Point> n = rings.empty() ? std::nullopt : model::PolygonNormal(rings[0]); n && ray) {
                // The absolute value lets a face count the same from its front and its back; the
                // more squarely the ray meets it, the higher the score.
                score = std::abs(Dot(*n, ray->direction));
            }
            // With a strict comparison, equal scores go to the face with the lowest id, because
            // the candidates are sorted. The choice thus does not flicker between moves.
            if (score > best) {
                best = score;
                face = candidate;
            }
        }
    }
    if (!face) return {};
    const std::vector<std::vector<Point>> rings = model::FaceLoopPoints(*face, world);
    if (rings.empty()) return {};
    const std::optional<Point> normal = model::PolygonNormal(rings[0]);
    if (!normal) return {};
    OffsetBoundary boundary{{}, *normal, true, false, false};
    for (const std::vector<Point>& ring : rings) boundary.loops.push_back(OffsetLoop{ring, true});
    // The curve flags apply to all loops of a boundary, so a face with holes keeps them false and
    // is inserted edge by edge.
    if (face->GetInnerLoops().empty()) {
        std::vector<model::Edge> edges;
        for (const model::EdgeUse& use : face->GetOuterLoop().GetEdgeUses()) edges.push_back(use.GetEdge());
        SetCurveFlags(boundary, CommonCurve(edges));
    }
    hover_ = std::move(boundary);
    return {};
}

// Intersects the pick ray with the plane of active_, which must therefore be set before the call.
// For a ray from height 10 straight down onto a plane at height 0 with its normal up, the
// denominator is -1 and t is -10 / -1 = 10.
std::optional<Point> OffsetTool::PointOnOffsetPlane(const viewport::View& view, cgmath::Point2<float> position) const {
    auto ray = view.GetPickRay(position);
    if (!ray || !active_) return std::nullopt;
    const Point& n = active_->normal;
    const double denominator = Dot(n, ray->direction);
    if (std::abs(denominator) < kShallowRay) return std::nullopt;
    const double t = Dot(active_->loops[0].points[0] - ray->origin, n) / denominator;
    // A negative t puts the plane behind the ray's origin; the negated form also rejects NaN.
    if (!(t >= 0)) return std::nullopt;
    return ray->origin + ray->direction * t;
}

// Takes the distance from the pointer unless text has been typed, which then has priority over any
// movement. Either way the preview is rebuilt, except when the plane cannot be hit; then the
// preview is emptied and a message asks for another view.
void OffsetTool::UpdateDistance(const ToolContext& context, cgmath::Point2<float> position) {
    // Once set, the flag stays for this press, so returning to the start point does not turn a
    // drag back into a click.
    if (pressed_ && !IsClick(press_position_, position)) dragged_ = true;
    if (value_.text.empty()) {
        std::optional<Point> point = PointOnOffsetPlane(*context.view, position);
        if (!point) {
            preview_.clear();
            message_ = kShallow;
            return;
        }
        // Vertices and edges attract the point only if they lie in the offset plane.
        viewport::InputPoint input;
        if (input.Pick(*context.view, *captured_.GetPath(), position) && input.IsValid() &&
            (input.GetVertex() || input.GetEdge()) &&
            std::abs(Dot(input.GetPosition() - anchor_, active_->normal)) <= kPlaneTolerance) {
            point = input.GetPosition();
            context.view->SetStatusText(std::string(input.GetLabel()));
        } else {
            context.view->SetStatusText("");
        }
        // Only movement across the edge counts. With the guide (0, -1, 0), a move of (2, -2, 0)
        // from the anchor gives 2, and the sideways part has no effect.
        distance_ = Dot(*point - anchor_, guide_);
    }
    UpdatePreview(context);
}

// Rebuilds preview_ and message_ from the current distance, with typed text replacing it first.
// Commit relies on the outcome: it goes ahead only with a non-empty preview and an empty message.
void OffsetTool::UpdatePreview(const ToolContext& context) {
    message_.clear();
    preview_.clear();
    if (!active_) return;
    if (!value_.text.empty()) {
        value_.units = context.document->model->GetUnitSettings();
        const std::optional<double> value = value_.ParseLength();
        if (!value || std::abs(*value) <= kZeroDistance) {
            message_ = kBadDistance;
            return;
        }
        // Typed lengths follow the side the pointer had chosen: after dragging to -0.3, typing 0.5
        // gives -0.5.
        distance_ = *value * sign_;
    }
    // Without movement there is nothing to show yet, so this is no error and sets no message.
    if (std::abs(distance_) <= kZeroDistance) return;
    auto offset = ComputeOffset(active_->loops, active_->normal, distance_, keep_overlaps_);
    if (offset) {
        preview_ = std::move(*offset);
    } else {
        message_ = offset.error().message;
    }
}

ToolResult OffsetTool::OnPointerMove(const ToolContext& context, std::uint32_t, cgmath::Point2<float> position) {
    if (!captured_.IsCurrent(context)) {
        Reset(*context.view);
        return ToolResponse();
    }
    // After a commit the pointer goes back to hovering, so the next boundary can be picked while
    // active_ still holds the last one.
    if (state_ == kOffsetting) {
        UpdateDistance(context, position);
    } else if (auto hovered = UpdateHover(context, position); !hovered) {
        return std::unexpected(hovered.error());
    }
    return Handled(true);
}

ToolResult OffsetTool::OnLeftDown(const ToolContext& context, std::uint32_t, cgmath::Point2<float> position) {
    if (!captured_.IsCurrent(context)) {
        Reset(*context.view);
        return ToolResponse();
    }
    if (state_ == kOffsetting) {
        const std::int64_t now = clock_();
        // A quick second press on a face, in the same place and with no drag between, repeats the
        // last distance. Presses 300'000'000 ns apart qualify; at 600'000'000 ns the second press
        // just places the offset.
        if (active_->from_face && has_last_distance_ && !dragged_ && IsClick(press_position_, position) &&
            now - press_time_ <= kDoubleClickNanoseconds) {
            pressed_ = second_press_ = true;
            distance_ = last_distance_;
            // The text has to go before UpdatePreview runs, since any typed value would overwrite
            // the repeated distance.
            value_.text.clear();
            UpdatePreview(context);
            repeat_pending_ = true;
            return Handled(true);
        }
        // Marking this as the second press makes its release commit even if the pointer does not
        // move.
        pressed_ = second_press_ = true;
        press_position_ = position;
        UpdateDistance(context, position);
        return Handled(true);
    }
    // Picks again at the press itself, so the result does not depend on an earlier pointer move.
    if (auto hovered = UpdateHover(context, position); !hovered) return std::unexpected(hovered.error());
    if (!hover_) return ToolResponse();
    // PointOnOffsetPlane reads active_, so it is set first and taken back if the ray misses the
    // plane.
    active_ = hover_;
    captured_.Capture(*context.document);
    value_.units = context.document->model->GetUnitSettings();
    const std::optional<Point> point = PointOnOffsetPlane(*context.view, position);
    if (!point) {
        active_.reset();
        return ToolResponse();
    }
    anchor_ = *point;
    // The edge nearest to the anchor, on outer and inner loops alike, decides the direction in
    // which the distance is measured.
    double nearest = std::numeric_limits<double>::infinity();
    for (const OffsetLoop& loop : active_->loops) {
        const std::size_t n = loop.points.size();
        // Open paths have no segment from the last point to the first: with four points, i runs to
        // 2 instead of 3.
        for (std::size_t i = 0; i + (loop.closed ? 0 : 1) < n; ++i) {
            const Point& a = loop.points[i];
            const Point& b = loop.points[(i + 1) % n];
            const double d = SegmentDistance(anchor_, a, b);
            if (d < nearest) {
                nearest = d;
                // Points to the right of the edge as seen from the normal's tip: an edge along +x
                // with the normal along +z gives (0, -1, 0). On a loop that runs counterclockwise
                // around the normal this is outward, so positive distances enlarge it.
                guide_ = Normalized(Cross(b - a, active_->normal));
            }
        }
    }
    press_position_ = position;
    press_time_ = clock_();
    state_ = kOffsetting;
    pressed_ = true;
    second_press_ = dragged_ = false;
    distance_ = 0;
    value_.text.clear();
    preview_.clear();
    return Handled(true);
}

// Supports both press-drag-release and click-move-click. The first release without a drag leaves
// the offset running, while a release after a drag or after a second press commits.
ToolResult OffsetTool::OnLeftUp(const ToolContext& context, std::uint32_t, cgmath::Point2<float> position) {
    if (!captured_.IsCurrent(context)) {
        Reset(*context.view);
        return ToolResponse();
    }
    if (state_ != kOffsetting || !pressed_) return ToolResponse();
    pressed_ = false;
    // The repeated distance was set at the press, so the pointer is not measured again on release.
    if (repeat_pending_) {
        repeat_pending_ = false;
        return Commit(context, false);
    }
    UpdateDistance(context, position);
    if (!second_press_ && !dragged_ && IsClick(press_position_, position)) return Handled(true);
    return Commit(context, false);
}

ToolResult OffsetTool::OnText(const ToolContext& context, std::uint32_t code_point) {
    if (!captured_.IsCurrent(context)) {
        Reset(*context.view);
        return ToolResponse();
    }
    if (state_ == kIdle || !value_.AcceptsCharacter(code_point)) return ToolResponse();
    // The side is fixed at the first character, because from then on distance_ is overwritten by
    // the typed value. After a commit distance_ still holds the committed value, so a revision
    // stays on the same side.
    if (value_.text.empty()) sign_ = distance_ < 0 ? -1.0 : 1.0;
    value_.Append(code_point);
    UpdatePreview(context);
    return Handled(true);
}

ToolResult OffsetTool::OnKeyDown(const ToolContext& context, ToolKey key, bool repeat, std::uint32_t) {
    if (!captured_.IsCurrent(context)) {
        Reset(*context.view);
        return ToolResponse();
    }
    if (state_ == kIdle) return ToolResponse();
    if (key == ToolKey::kAlt && !repeat && state_ == kOffsetting) {
        keep_overlaps_ = !keep_overlaps_;
        UpdatePreview(context);
        return Handled(true);
    }
    // Once the last character is gone, distance_ keeps its latest value until the pointer moves.
    if (key == ToolKey::kBackspace) {
        value_.Backspace();
        UpdatePreview(context);
        return Handled(true);
    }
    // After a commit, Enter needs typed text and then revises the result. Key repeats are ignored
    // so that holding Enter does not commit again.
    if (key == ToolKey::kEnter && !repeat && (state_ == kOffsetting || !value_.text.empty())) {
        return Commit(context, state_ == kCommitted);
    }
    return ToolResponse();
}

// Writes the preview into the model as one operation. With revise set, it replaces the previous
// commit's result instead of adding to it, and the distance is again measured from the boundary
// picked at the press: 1 revised to 2 gives 2, not 3.
ToolResult OffsetTool::Commit(const ToolContext& context, bool revise) {
    UpdatePreview(context);
    pressed_ = second_press_ = false;
    // Reported as handled without a change of state, so the user can correct the distance and try
    // again.
    if (preview_.empty() || !message_.empty()) return Handled(true);
    const DocumentAccess& document = *context.document;
    auto operation = document.model->BeginOperation("Offset");
    if (!operation) return std::unexpected(ToolError::FromModelError(operation.error()));
    // Must come before the inserts. It and CommitOrAmend below get the same flag and captured
    // revision and have to stay in step.
    if (auto restored = RestoreIfRevising(*operation, revise, captured_.GetRevision()); !restored) {
        return std::unexpected(restored.error());
    }
    // The preview is in world coordinates, while the entities live in the captured path's own
    // space.
    const cgmath::Affine3<double> inverse = captured_.GetTransform().Inverse();
    const model::Entities entities = captured_.GetPath()->GetEntities();
    for (const OffsetLoop& loop : preview_) {
        std::vector<Point> points;
        points.reserve(loop.points.size() + 1);
        for (const Point& p : loop.points) points.push_back(inverse.TransformPoint(p));
        // Repeating the first point lets the loop over neighbouring pairs also create the closing
        // edge: four corners become five points and four edges.
        if (loop.closed) points.push_back(points.front());
        if (active_->single_curve) {
            if (auto inserted = entities.InsertCurve(*operation, points, active_->full_circle); !inserted) {
                return std::unexpected(ToolError::FromModelError(inserted.error()));
            }
            continue;
        }
        for (std::size_t i = 0; i + 1 < points.size(); ++i) {
            if (auto inserted = entities.InsertEdge(*operation, points[i], points[i + 1], std::nullopt); !inserted) {
                return std::unexpected(ToolError::FromModelError(inserted.error()));
            }
        }
    }
    if (!operation->HasChanges()) {
        operation->Abort();
        return Handled(true);
    }
    auto changes = CommitOrAmend(*operation, revise, captured_.GetRevision());
    if (!changes) return std::unexpected(changes.error());
    // A later revision passes the captured revision to RestoreIfRevising and CommitOrAmend, so it
    // has to move on to the one this commit produced.
    captured_.UpdateRevision(document);
    // Stored with its sign, so that a double-click repeats the offset on the same side.
    last_distance_ = distance_;
    has_last_distance_ = true;
    state_ = kCommitted;
    value_.text.clear();
    preview_.clear();
    hover_.reset();
    context.view->ClearInferenceLock();
    context.view->SetStatusText("");
    return ToolResponse(true, std::move(*changes));
}

void DrawOffsetLoops(viewport::View& view, const std::vector<OffsetLoop>& loops) {
    for (const OffsetLoop& loop : loops) {
        // Works on a copy, since the closing point is needed only for drawing and the stored loops
        // must not contain it.
        std::vector<Point> points = loop.points;
        if (loop.closed && !points.empty()) points.push_back(points.front());
        view.DrawPolyline(points);
    }
}

void OffsetTool::DrawOverlay(const ToolContext& context) {
    if (!captured_.IsCurrent(context)) {
        Reset(*context.view);
        return;
    }
    viewport::View& view = *context.view;
    view.SetOverlayLineWidth(2);
    view.SetOverlayLinePattern(drawing::kSolid);
    view.SetOverlayColor(kBoundaryColor);
    if (state_ != kOffsetting) {
        if (hover_) DrawOffsetLoops(view, hover_->loops);
        return;
    }
    // active_ is set whenever the state is kOffsetting, so it needs no check here.
    DrawOffsetLoops(view, active_->loops);
    view.SetOverlayColor(kPreviewColor);
    DrawOffsetLoops(view, preview_);
    view.SetOverlayLinePattern(drawing::kDashed);
    // The dashed line shows the signed distance from the anchor; a negative one runs against the
    // guide direction.
    const std::array<Point, 2> guide{anchor_, anchor_ + guide_ * distance_};
    view.DrawPolyline(guide);
}

std::string_view OffsetTool::StatusText() const {
    // The returned view points into message_, so it must be used before the next call that changes
    // the message.
    if (!message_.empty()) return message_;
    switch (state_) {
        case kIdle:
            return "Click a face or preselect connected coplanar edges to offset.";
        case kOffsetting:
            return "Click or release to offset; type a distance and Enter. Alt/Command toggles overlaps. Esc cancels.";
        case kCommitted:
            return "Type a distance to revise the offset, or double-click another face to repeat it.";
    }
    return "";
}

ToolHint OffsetTool::Hint() const {
    if (!message_.empty()) return {message_, {}};
    switch (state_) {
        case kIdle:
            return {"Click a face or preselect connected coplanar edges.", {}};
        case kOffsetting:
            return {"Click or release to offset; type distance.", kOffsettingKeys};
        case kCommitted:
            return {"Type distance to revise; double-click another face to repeat.", kCommittedKeys};
    }
    return {};
}

std::string OffsetTool::ValueText() const {
    if (state_ == kIdle) return "";
    if (!value_.text.empty()) return value_.text;
    // Shows the size without its sign, since the side is visible in the drawing.
    return value_.FormatLength(std::abs(distance_));
}

// Keys are claimed only once something has been typed; the first character arrives through OnText
// without this.
bool OffsetTool::CapturesKeyboard() const { return !value_.text.empty() && state_ != kIdle; }

}  // namespace tools
