/*
 * Sweeps a picked face along a path of edges, which comes either from the selection or from
 * tracing edges with the pointer. Until tracing starts, hovering picks the profile and evaluates
 * the selected edges; a click then commits a ready preview or, with nothing selected, starts
 * tracing. Both ways fill path_points_, from which the preview is built and which Commit applies
 * to the model. captured_ ties this state to the document it was read from, and handlers drop
 * everything once it is stale. message_ explains why a path cannot be used, and any text in it but
 * the closed-path notice blocks the commit.
 */
#include "tools/SweepTool.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <map>

#include "drawing/OverlayPrimitive.h"
#include "model/InstancePath.h"
#include "model/Model.h"
#include "model/Selection.h"
#include "tools/InputPointReport.h"
#include "tools/PointerGesture.h"
#include "tools/ToolOperation.h"
#include "viewport/PickHelper.h"
#include "viewport/View.h"

namespace tools {
namespace {

using Point = cgmath::Point3<double>;

// Plane distances below this (metres) count as on the profile plane.
constexpr double kOnPlane = 1e-7;
// Longest path, in segments.
constexpr std::size_t kMaxSegments = 4095;

constexpr drawing::Color kSurfaceColor{0.1f, 0.5f, 1.0f, 1};
constexpr drawing::Color kPathColor{0.95f, 0.15f, 0.1f, 1};

constexpr std::string_view kNotOnlyEdges = "Select only path edges, or clear the selection to trace a path.";
// The limit is spelled out in the text, so it has to change together with kMaxSegments.
constexpr std::string_view kTooLong = "Choose a path with at most 4095 segments.";
constexpr std::string_view kBranches = "The selected path branches; select a single chain or loop.";
constexpr std::string_view kDisconnected = "Select one connected path without disconnected edges.";
constexpr std::string_view kClosed = "The path is closed. Click to finish or trace backward to shorten it.";
constexpr std::string_view kBranchNotice = "Touch the next connected edge; choose branches explicitly.";

constexpr std::array<KeyHint, 1> kCancelKeys{{{"ESC", "", "", "Cancel"}}};
constexpr std::array<KeyHint, 3> kTracingKeys{{
    {"ENTER", "", "", "Finish"},
    {"BACKSPACE", "", "", "Shorten path"},
    {"ESC", "", "", "Cancel"},
}};

bool Touches(const model::Edge& edge, const model::Vertex& vertex) {
    return edge.GetStart() == vertex || edge.GetEnd() == vertex;
}

// The vertex must be an end of the edge: for a foreign vertex this returns the start. An edge
// whose two ends are the same vertex gives that vertex back.
model::Vertex OtherEnd(const model::Edge& edge, const model::Vertex& vertex) {
    return edge.GetStart() == vertex ? edge.GetEnd() : edge.GetStart();
}

}  // namespace

namespace {

// What the distance key reads of the profile: its outer ring's first point, normal and
// centroid, read once for many keys.
struct ProfileFrame {
    explicit ProfileFrame(const model::Face& profile) {
        const std::vector<std::vector<Point>> rings = model::FaceLoopPoints(profile, cgmath::Affine3<double>());
        // A face without outer points leaves empty set, and Key then returns the same zeros for
        // every point, so no vertex is preferred.
        if (rings.empty() || rings[0].empty()) return;
        const std::vector<Point>& outer = rings[0];
        origin = outer[0];
        normal = model::PolygonNormal(outer);
        Point sum{0, 0, 0};
        for (const Point& p : outer) sum = sum + p;
        // This is the mean of the ring's points, not the centre of its area: closely spaced points
        // pull it towards them.
        centroid = sum * (1.0 / static_cast<double>(outer.size()));
        empty = false;
    }
    ProfileDistanceKey Key(const Point& point) const {
        if (empty) return {0.0, 0.0};
        double plane = 0;
        // Without a normal the plane part stays zero and only the distance to the centroid tells
        // points apart.
        if (normal) {
            plane = std::abs(Dot(*normal, point - origin));
            // Flattening tiny distances to zero makes vertices on the profile plane tie, so
            // rounding noise does not choose between them. A distance of 3e-8 becomes 0, while
            // 2e-7 is kept.
            if (plane < kOnPlane) plane = 0;
        }
        return {plane, Length(point - centroid)};
    }

    bool empty = true;
    Point origin{};
    std::optional<Point> normal;
    Point centroid{};
};

}  // namespace

ProfileDistanceKey MakeProfileDistanceKey(const model::Face& profile, const Point& point) {
    return ProfileFrame(profile).Key(point);
}

bool StartVertexLess(const model::Face& profile, const model::Vertex& first, const model::Vertex& second) {
    const ProfileFrame frame(profile);
    return frame.Key(first.GetPosition()) < frame.Key(second.GetPosition());
}

// Forgets the evaluation and build records together with the profile. The build record holds only
// points and a message, so keeping it across a change of profile could pass off an old preview as
// the new one.
void SweepTool::Reset() {
    profile_.reset();
    preview_.reset();
    path_points_.clear();
    path_edges_.clear();
    path_vertices_.clear();
    message_.clear();
    captured_.Clear();
    evaluated_.reset();
    built_.reset();
    tracing_ = pressed_ = dragged_ = false;
}

bool SweepTool::IsStale(const ToolContext& context) const {
    return !captured_.IsCurrent(context) || (profile_ && !profile_->IsValid());
}

void SweepTool::OnDeactivate(const ToolContext&) { Reset(); }
void SweepTool::Cancel(const ToolContext&, CancelReason) { Reset(); }
// Suspending ends only the button gesture. The traced path survives, and a release that arrives
// later is ignored because pressed_ is false.
void SweepTool::OnSuspend(const ToolContext&) { pressed_ = dragged_ = false; }
void SweepTool::OnResume(const ToolContext& context) {
    if (IsStale(context)) Reset();
}

// Walks the hits in the picker's order and returns the first usable one, an empty optional when
// there is none, or an error when the pick itself is refused.
std::expected<std::optional<model::Entity>, ToolError> SweepTool::PickTarget(const ToolContext& context,
                                                                             cgmath::Point2<float> position,
                                                                             PickMode mode) const {
    const model::InstancePath& path = *context.document->path;
    viewport::PickHelper picker = context.view->MakePickHelper(path);
    if (auto picked = picker.PickPoint(position, kPointPickTolerance); !picked) {
        return std::unexpected(ViewportRefusal(picked.error()));
    }
    for (std::size_t i = 0; i < picker.GetCount(); ++i) {
        const std::optional<model::InstancePath> hit = picker.GetPathAt(i);
        const std::optional<model::DrawingElement> leaf = picker.GetLeafAt(i);
        if (!hit || !leaf) continue;
        // A hit in other containers than the edited ones ends the search, so nothing listed after
        // it can be picked.
        if (!(hit->GetContainers() == path.GetContainers())) return std::nullopt;
        const std::optional<model::Face> face = leaf->AsFace();
        const bool live_face = face && face->IsValid();
        if (mode == PickMode::kFace) {
            if (live_face) return std::optional<model::Entity>(*face);
            continue;
        }
        if (const std::optional<model::Edge> edge = leaf->AsEdge(); edge && edge->IsValid()) {
            return std::optional<model::Entity>(*edge);
        }
        // In edge mode a live face stops the walk: edges listed after it are not picked through
        // it.
        if (live_face) return std::nullopt;
    }
    return std::nullopt;
}

std::expected<void, ToolError> SweepTool::PickProfile(const ToolContext& context, cgmath::Point2<float> position) {
    // While the profile, the selection, the editing context and the model revision are
    // those of the last evaluation, its path and preview stand: nothing is rebuilt.
    std::optional<std::expected<std::optional<model::Entity>, ToolError>> early;
    // The pick is kept in early so that, when the shortcut fails, the code below reuses it, error
    // included, and does not pick a second time.
    if (evaluated_ && !tracing_ && captured_.IsCurrent(context)) {
        early = PickTarget(context, position, PickMode::kFace);
        if (*early && **early && (**early)->AsFace() == profile_ &&
            context.document->selection->GetElements() == evaluated_->selection) {
            return {};
        }
    }
    Reset();
    // Reset has just cleared the capture, so this asks about the context alone, before the
    // document is dereferenced to capture it.
    if (!captured_.IsCurrent(context)) return {};
    captured_.Capture(*context.document);
    auto picked = early ? std::move(*early) : PickTarget(context, position, PickMode::kFace);
    if (!picked) return std::unexpected(picked.error());
    if (!*picked) return {};
    profile_ = (*picked)->AsFace();
    EvaluateSelection(context);
    // Recorded even when the evaluation ended in a message, so hovering on over the same face
    // keeps that message without repeating the work.
    evaluated_ = Evaluation{context.document->selection->GetElements()};
    return {};
}

// Orders the selected edges into one chain or loop and builds its preview. It counts the edges at
// each vertex to reject branches, picks a start vertex, then walks from there. An empty selection
// returns without a message, which is what lets a click start tracing.
void SweepTool::EvaluateSelection(const ToolContext& context) {
    std::vector<model::Edge> edges;
    // Each vertex with the indices of its selected edges, in selection order; ordered by id.
    std::map<model::EntityId, std::pair<model::Vertex, std::vector<std::size_t>>> incidence;
    for (const model::DrawingElement& element : context.document->selection->GetElements()) {
        const std::optional<model::Edge> edge = element.AsEdge();
        if (!edge || !edge->IsValid()) {
            message_ = kNotOnlyEdges;
            return;
        }
        for (const model::Vertex& vertex : {edge->GetStart(), edge->GetEnd()}) {
            auto [slot, added] = incidence.try_emplace(vertex.GetId(), vertex, std::vector<std::size_t>{});
            // The index is taken before the edge is appended, so it is the position the edge is
            // about to get.
            slot->second.second.push_back(edges.size());
        }
        edges.push_back(*edge);
    }
    if (edges.empty()) return;
    if (edges.size() > kMaxSegments) {
        message_ = kTooLong;
        return;
    }
    std::vector<model::Vertex> ends;
    std::vector<model::Vertex> all;
    for (const auto& [id, entry] : incidence) {
        if (entry.second.size() > 2) {
            message_ = kBranches;
            return;
        }
        if (entry.second.size() == 1) ends.push_back(entry.first);
        all.push_back(entry.first);
    }
    // A chain has two vertices with a single edge and a loop has none. Two separate chains have
    // four and are refused here; a separate loop passes this test and is caught by the length
    // check after the walk.
    if (ends.size() != 0 && ends.size() != 2) {
        message_ = kDisconnected;
        return;
    }
    // The keys are read once per candidate: a loop offers every vertex.
    const ProfileFrame frame(*profile_);
    std::vector<std::pair<ProfileDistanceKey, model::Vertex>> candidates;
    for (const model::Vertex& vertex : ends.empty() ? all : ends) {
        candidates.emplace_back(frame.Key(vertex.GetPosition()), vertex);
    }
    // Candidates come in id order and the sort is stable, so equal keys resolve to the lowest id
    // and the start does not vary.
    std::stable_sort(candidates.begin(), candidates.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    const model::Vertex start = candidates.front().second;
    // A chain's end offers one first edge, but a loop offers two, one per direction. The second
    // direction is tried only when the first gives no preview.
    for (std::size_t first : incidence.at(start.GetId()).second) {
        std::vector<bool> used(edges.size(), false);
        std::vector<Point> points{start.GetPosition()};
        model::Vertex current = start;
        std::optional<std::size_t> next = first;
        for (std::size_t step = 0; next && step < edges.size(); ++step) {
            used[*next] = true;
            current = OtherEnd(edges[*next], current);
            points.push_back(current.GetPosition());
            next.reset();
            for (std::size_t index : incidence.at(current.GetId()).second) {
                if (!used[index]) {
                    next = index;
                    break;
                }
            }
        }
        // A walk over all n edges yields n + 1 points. With a chain of 3 edges and a separate loop
        // of 4, the walk stops at 4 points instead of 8 and is rejected.
        if (points.size() != edges.size() + 1) continue;
        path_points_ = std::move(points);
        UpdatePreview();
        if (preview_) return;
    }
    // A message from a failed build is more specific and is kept; this one covers walks that never
    // reached every edge.
    if (!preview_ && message_.empty()) message_ = kDisconnected;
}

void SweepTool::UpdatePreview() {
    // Failed builds are remembered as well, so the same points bring back their message without
    // another attempt. This relies on preview_ and built_ changing together wherever either is
    // set.
    if (built_ && profile_ && built_->path_points == path_points_) {
        message_ = built_->message;  // the preview is still the build of these points
        return;
    }
    built_.reset();
    preview_.reset();
    message_.clear();
    if (!profile_ || path_points_.size() < 2) return;
    auto built = model::BuildSweep(*profile_, path_points_);
    if (built) {
        preview_ = std::move(*built);
    } else {
        message_ = built.error().message;
    }
    built_ = Build{path_points_, message_};
}

// Applies the edge under the pointer to the path: an edge already in it shortens the path, the
// first one starts it, and any other extends it. With no edge under the pointer the path stays as
// it is, so a click on empty space can finish it.
std::expected<void, ToolError> SweepTool::TraceAt(const ToolContext& context, cgmath::Point2<float> position) {
    auto picked = PickTarget(context, position, PickMode::kEdge);
    if (!picked) return std::unexpected(picked.error());
    if (!*picked) return {};
    const model::Edge touched = *(*picked)->AsEdge();
    const auto found = std::find(path_edges_.begin(), path_edges_.end(), touched);
    if (found != path_edges_.end()) {
        // The touched edge becomes the last one. Vertices and points number one more than edges:
        // touching index 2 of a 5-edge path leaves 3 edges, 4 vertices and 4 points.
        const std::size_t k = static_cast<std::size_t>(found - path_edges_.begin());
        path_edges_.resize(k + 1);
        path_vertices_.resize(k + 2);
        path_points_.resize(k + 2);
        UpdatePreview();
        return {};
    }
    if (path_edges_.empty()) {
        model::Vertex a = touched.GetStart();
        model::Vertex b = touched.GetEnd();
        // Orients the first edge so that the path starts at the end preferred by the profile
        // distance key; on a tie the edge keeps its own direction.
        if (StartVertexLess(*profile_, b, a)) std::swap(a, b);
        path_points_ = {a.GetPosition(), b.GetPosition()};
        UpdatePreview();
        // The edge is accepted only if it can be swept. Otherwise the edge list stays empty, so
        // the next touched edge is again treated as the first, while the build's message remains
        // visible.
        if (preview_) {
            path_edges_ = {touched};
            path_vertices_ = {a, b};
        } else {
            path_points_.clear();
        }
        return {};
    }
    if (path_vertices_.front() == path_vertices_.back()) {
        message_ = kClosed;
        return {};
    }
    Extend(touched);
    return {};
}

// Grows the path from its last vertex until it reaches the touched edge, filling gaps only where a
// single unused edge continues. It works on copies, so a failed attempt leaves the path as it was.
void SweepTool::Extend(const model::Edge& touched) {
    std::vector<model::Edge> edges = path_edges_;
    std::vector<model::Vertex> vertices = path_vertices_;
    const std::vector<model::Edge> pool = captured_.GetPath()->GetEntities().GetEdges();
    for (std::size_t round = 0; round < pool.size(); ++round) {
        if (edges.size() >= kMaxSegments) break;
        const model::Vertex v = vertices.back();
        std::vector<model::Edge> candidates;
        // The touched edge wins even at a branching vertex, because the user has pointed at it.
        // For a path ending at v with edges e1 and then e2 beyond it, touching e2 adds e1 in the
        // first round and e2 in the second.
        if (Touches(touched, v)) {
            candidates.push_back(touched);
        } else {
            for (const model::Edge& edge : pool) {
                if (edge.IsValid() && Touches(edge, v) && std::find(edges.begin(), edges.end(), edge) == edges.end()) {
                    candidates.push_back(edge);
                }
            }
        }
        // No candidate is a dead end and several are a branch; in both cases the tool does not
        // guess a route.
        if (candidates.size() != 1) break;
        const model::Edge link = candidates.front();
        const model::Vertex w = OtherEnd(link, v);
        const auto seen = std::find(vertices.begin(), vertices.end(), w);
        // The path may return to its first vertex, which closes it, but to no other vertex it has
        // already visited.
        if (seen != vertices.end() && seen != vertices.begin()) break;
        edges.push_back(link);
        vertices.push_back(w);
        if (link == touched) {
            std::vector<Point> points;
            points.reserve(vertices.size());
            for (const model::Vertex& vertex : vertices) points.push_back(vertex.GetPosition());
            auto built = model::BuildSweep(*profile_, points);
            if (built) {
                path_edges_ = std::move(edges);
                path_vertices_ = std::move(vertices);
                path_points_ = std::move(points);
                preview_ = std::move(*built);
                message_.clear();
                built_ = Build{path_points_, ""};
            } else {
                message_ = built.error().message;
                preview_.reset();
                // The path keeps its old points but has lost their preview. Dropping the build
                // record as well forces the next UpdatePreview to rebuild it, where a match would
                // restore only the message.
                built_.reset();
            }
            return;
        }
        // The path closed before it reached the touched edge, so it cannot go on.
        if (w == vertices.front()) break;
    }
    message_ = kBranchNotice;
}

// Applies the sweep in one model operation. Without a usable preview it changes nothing but still
// counts as handled. The tool resets only after the changes are committed, so a failure leaves the
// profile and path in place.
ToolResult SweepTool::Commit(const ToolContext& context) {
    // The closed-path notice only invites finishing: it does not hold the commit back.
    const bool blocked = !message_.empty() && message_ != kClosed;
    if (!preview_ || blocked || !profile_) return Handled(true);
    auto operation = context.document->model->BeginOperation("Sweep");
    if (!operation) return std::unexpected(ToolError::FromModelError(operation.error()));
    if (auto applied = model::ApplySweep(*profile_, *operation, path_points_); !applied) {
        // The operation is already open here, so it is aborted before the error is returned.
        operation->Abort();
        return std::unexpected(ToolError::FromModelError(applied.error()));
    }
    ToolResult result = CommitChanges(*operation);
    if (result) Reset();
    return result;
}

ToolResult SweepTool::OnPointerMove(const ToolContext& context, std::uint32_t, cgmath::Point2<float> position) {
    if (!tracing_) {
        if (auto picked = PickProfile(context, position); !picked) return std::unexpected(picked.error());
        return Handled(true);
    }
    if (IsStale(context)) {
        Reset();
        return ToolResponse();
    }
    // Only the press that started tracing is watched. Once the pointer has left click range, the
    // release will finish the path, even if the pointer comes back.
    if (pressed_ && !IsClick(press_position_, position)) dragged_ = true;
    if (auto traced = TraceAt(context, position); !traced) return std::unexpected(traced.error());
    return Handled(true);
}

ToolResult SweepTool::OnLeftDown(const ToolContext& context, std::uint32_t, cgmath::Point2<float> position) {
    if (!tracing_) {
        if (auto picked = PickProfile(context, position); !picked) return std::unexpected(picked.error());
        // A path from preselected edges needs no tracing, so this one click completes the sweep.
        if (profile_ && preview_) return Commit(context);
        // A selection that gave no preview does not start tracing; its message stays on display
        // instead.
        if (profile_ && !preview_ && context.document->selection->GetElements().empty()) {
            tracing_ = pressed_ = true;
            dragged_ = false;
            // The evaluation described a path from the selection, and tracing now takes over the
            // path and preview.
            evaluated_.reset();
            press_position_ = position;
            message_.clear();
        }
        return Handled(true);
    }
    if (IsStale(context)) {
        Reset();
        return ToolResponse();
    }
    // While tracing, a press takes in the edge under it and commits at once. If that edge could
    // not be added, the notice left in message_ holds the commit back.
    if (auto traced = TraceAt(context, position); !traced) return std::unexpected(traced.error());
    return Commit(context);
}

ToolResult SweepTool::OnLeftUp(const ToolContext& context, std::uint32_t, cgmath::Point2<float> position) {
    if (!tracing_ || !pressed_) return ToolResponse();
    if (IsStale(context)) {
        Reset();
        return ToolResponse();
    }
    pressed_ = false;
    // Releasing without a drag leaves tracing on with the button up, to be finished by a later
    // click or Enter. A drag instead finishes at the release.
    if (!dragged_ && IsClick(press_position_, position)) return Handled(true);
    if (auto traced = TraceAt(context, position); !traced) return std::unexpected(traced.error());
    return Commit(context);
}

ToolResult SweepTool::OnKeyDown(const ToolContext& context, ToolKey key, bool repeat, std::uint32_t) {
    if (!tracing_) return ToolResponse();
    if (IsStale(context)) {
        Reset();
        return ToolResponse();
    }
    // A held Enter commits once, as its repeats fall through to the empty response; a held
    // Backspace keeps removing edges.
    if (key == ToolKey::kEnter && !repeat) return Commit(context);
    if (key != ToolKey::kBackspace) return ToolResponse();
    if (!path_edges_.empty()) {
        path_edges_.pop_back();
        path_vertices_.pop_back();
        path_points_.pop_back();
    }
    // Removing the last edge leaves one vertex and one point behind. They are cleared so that the
    // next touched edge can choose the path's start afresh.
    if (path_edges_.empty()) {
        path_vertices_.clear();
        path_points_.clear();
    }
    UpdatePreview();
    return Handled(true);
}

void SweepTool::DrawOverlay(const ToolContext& context) {
    // This also guards the uses of the view and document below, and lets a redraw drop state that
    // has gone stale without an input event.
    if (!captured_.IsCurrent(context)) {
        Reset();
        return;
    }
    if (!profile_) return;
    if (!profile_->IsValid()) {
        Reset();
        return;
    }
    viewport::View& view = *context.view;
    // Profile, preview and path points are in the coordinates of the edited context, so each is
    // transformed before it is drawn.
    const cgmath::Affine3<double> world = context.document->path->GetTransform();
    auto draw_ring = [&](const std::vector<Point>& ring) {
        std::vector<Point> points;
        points.reserve(ring.size() + 1);
        for (const Point& p : ring) points.push_back(world.TransformPoint(p));
        // Rings do not repeat their first point, so it is appended to close the outline; an empty
        // ring has no front to copy.
        if (!ring.empty()) points.push_back(points.front());
        view.DrawPolyline(points);
    };
    view.SetOverlayColor(kSurfaceColor);
    view.SetOverlayLineWidth(2);
    view.SetOverlayLinePattern(drawing::kSolid);
    if (preview_) {
        for (const model::SweepPolygon& polygon : *preview_) {
            for (const std::vector<Point>& ring : polygon) draw_ring(ring);
        }
    } else {
        for (const std::vector<Point>& ring : model::FaceLoopPoints(*profile_, cgmath::Affine3<double>())) {
            draw_ring(ring);
        }
    }
    if (path_points_.size() >= 2) {
        std::vector<Point> path;
        path.reserve(path_points_.size());
        // The path is not closed here: a loop's points already end with its start vertex.
        for (const Point& p : path_points_) path.push_back(world.TransformPoint(p));
        view.SetOverlayColor(kPathColor);
        view.SetOverlayLineWidth(3);
        view.DrawPolyline(path);
    }
}

std::string_view SweepTool::StatusText() const {
    // The returned view refers to message_ itself and holds only until the message next changes.
    if (!message_.empty()) return message_;
    if (tracing_ && path_edges_.empty()) return "Move to the first path edge. Esc cancels.";
    if (tracing_) return "Trace connected edges; click or Enter to finish. Backspace shortens the path. Esc cancels.";
    if (preview_) return "Click the profile to sweep along the selected path. Esc cancels.";
    return "Click a profile to trace a path, or preselect path edges before choosing Sweep.";
}

ToolHint SweepTool::Hint() const {
    if (!message_.empty()) return {message_, {}};
    if (tracing_ && path_edges_.empty()) return {"Move to the first path edge.", kCancelKeys};
    if (tracing_) return {"Trace connected edges; click to finish.", kTracingKeys};
    if (preview_) return {"Click profile to sweep along selected path.", kCancelKeys};
    return {"Click a profile to trace a path, or preselect path edges.", {}};
}

}  // namespace tools
