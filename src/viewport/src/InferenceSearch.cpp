// Set-up of a solve and its candidate phases, in their fixed order:
//   set-up     context transform, locked plane, base point, locked axis, effective cursor
//   phase 1    the context origin
//   phase 2    edges near the cursor: endpoints, midpoints, points on edges
//   phase 3    crossings of two near edges
//   phase 4    guide points and guide lines near the cursor
//   phase 5    crossings of two near guide lines
//   phase 6    faces under the cursor
//   phase 7    the drawing plane under the cursor
//   phase 8    the red, green and blue axes through the base point
// Phases 1 to 6 offer to the best snap through the lock filter; phase 7 fills
// the plane point and phase 8 the best axis inference.
#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <utility>
#include <vector>

#include "model/Geometry.h"
#include "viewport/BoxQueries.h"
#include "viewport/HitTests.h"
#include "viewport/InferenceConstraint.h"
#include "viewport/InferenceSolver.h"
#include "viewport/InputPoint.h"
#include "viewport/PointClassification.h"
#include "viewport/View.h"
#include "viewport/ViewProjection.h"

#include "InferenceConstants.h"

namespace viewport::detail {
namespace {

using Point = cgmath::Point3<double>;
using Screen = cgmath::Point2<float>;

constexpr float kLargestDistance = std::numeric_limits<float>::max();
// The screen query for edges reaches a hair beyond the snapping radius.
constexpr float kEdgeQueryRadius = 8.01f;
// Pixels allowed for single-precision rounding when a point's distance from the
// cursor is bounded by the distance of the screen segment it lies on.
constexpr float kRoundingSlack = 0.01f;
// Two guide lines meet when their closest points are this close, metres.
constexpr double kGuideCrossingGap = 1e-8;
// Below this |n . d| a pick ray runs along a plane.
constexpr double kParallelRay = 1e-12;

// The state shared by the phases of one solve.
struct Solve {
    const View& view;
    const QueryScene& scene;
    const model::InstancePath& path;
    Screen cursor;
    const InputPoint& reference;
    InferenceSearch& search;
    CandidateFilter filter;
    std::optional<ViewProjection> projection;  // the view's camera, when it validates
    // Edges within reach of the cursor, with the pixel distance to their screen
    // segment (infinite when an end does not project).
    std::vector<std::pair<std::uint64_t, float>> near_edges;
    std::vector<QueryGuide> near_guides;

    // Whether a snap of this priority could still enter the best snap.
    bool MayWin(std::int32_t priority) const { return !search.best_snap || search.best_snap->priority >= priority; }
    // Whether a snap of this priority at this world point could still enter the
    // best snap: within the radius, and not farther than a held snap of the same
    // priority (the lock filter moves snaps but keeps their screen distance). A
    // cheap test before a candidate is built; the offer decides.
    bool MayWinAt(std::int32_t priority, const Point& position) const {
        if (!MayWin(priority)) return false;
        const ProjectedPoint p = projection->Project(position);
        if (!p.in_front) return false;
        const float distance = Length(p.screen - cursor);
        if (distance > kSnapRadius) return false;
        return !search.best_snap || search.best_snap->priority > priority ||
               !(search.best_snap->screen_distance < distance);
    }
    void OfferSnap(Candidate candidate) {
        OfferCandidate(view, projection ? &*projection : nullptr, scene, cursor, std::move(candidate), search.best_snap,
                       kSnapRadius, true, filter);
    }
};

// The foot of `cursor` on the screen line through the images of `point` and
// `point + direction`; empty when either does not project or the screen line has
// no direction (viewed end-on).
std::optional<Screen> FootOnScreenLine(const View& view, const Point& point, const Point& direction, Screen cursor) {
    const ProjectedPoint p0 = ProjectPoint(view, point);
    const ProjectedPoint p1 = ProjectPoint(view, point + direction);
    if (!p0.in_front || !p1.in_front) return std::nullopt;
    const Screen d = p1.screen - p0.screen;
    const float dd = Dot(d, d);
    if (!(dd > kDegenerateScreenLine)) return std::nullopt;
    const float t = Dot(cursor - p0.screen, d) / dd;
    return p0.screen + d * t;
}

// The point of the line origin + direction * s nearest to the pick ray through
// `screen`; empty without a ray or when the two run parallel.
std::optional<Point> LinePointUnder(const View& view, const Point& origin, const Point& direction, Screen screen) {
    const std::optional<PickRay> ray = FindPickRay(view, screen);
    if (!ray) return std::nullopt;
    const Point& u = direction;
    const Point& v = ray->direction;
    const Point w = origin - ray->origin;
    const double a = Dot(u, u), b = Dot(u, v), c = Dot(v, v);
    const double den = a * c - b * b;
    if (!(std::abs(den) > kParallelRay)) return std::nullopt;
    const double s = (b * Dot(v, w) - c * Dot(u, w)) / den;
    return origin + u * s;
}

void OfferContextOrigin(Solve& solve) {
    solve.OfferSnap(Candidate{.position = solve.search.context_transform.TransformPoint({0, 0, 0}),
                              .kind = inference_kind::kOrigin, .priority = 0, .path = solve.path,
                              .transform = solve.search.context_transform});
}

Candidate EdgeSnap(const QueryEdge& e, const Point& position, InferenceKind kind, std::int32_t priority) {
    return Candidate{.position = position, .kind = kind, .priority = priority, .edge = e.edge, .path = e.path,
                     .transform = e.transform};
}

// An edge the screen search found: the pixel distance from the cursor to its
// screen segment and the segment parameter of the nearest point; without both
// ends in front it has no segment and only its ends and midpoint can snap, each
// judged by its own distance.
struct ScreenEdge {
    std::uint64_t index = 0;
    SegmentDistance near{std::numeric_limits<float>::infinity(), 0};
    bool segment = false;
};

// The edges of the screen search within `radius` pixels of the cursor whose
// segment lies within the snapping radius, ascending.
std::vector<ScreenEdge> EdgesNear(const Solve& solve, const ViewProjection& projection, float radius) {
    std::vector<ScreenEdge> edges;
    for (std::uint64_t index : QueryScreen(solve.scene.edge_trees, solve.scene.edge_roots, projection, solve.cursor, radius)) {
        const RecordSlot e = solve.scene.edges.Locate(index);
        const ProjectedPoint a = projection.Project(e.geometry->EdgeStart(e.item));
        const ProjectedPoint b = projection.Project(e.geometry->EdgeEnd(e.item));
        ScreenEdge edge{.index = index};
        if (a.in_front && b.in_front) {
            edge.near = DistanceToSegment(solve.cursor, a.screen, b.screen);
            edge.segment = true;
            // Every snap of the edge (ends, midpoint, points on it, crossings with it)
            // lies on it, so none comes nearer the cursor than its screen segment.
            if (edge.near.distance > kSnapRadius + kRoundingSlack) continue;
        }
        edges.push_back(edge);
    }
    return edges;
}

bool Usable(const Solve& solve, const QueryEdge& e) {
    return IsEdgeShown(solve.view, e) && IsInsideContext(e.path, solve.path);
}

// The screen distance of some endpoint snap that passes the lock filter and is
// visible, found by trying the edges nearest on screen first; empty when no
// endpoint in reach qualifies. The edge phase cannot be won by a snap of an edge
// whose screen segment lies farther than this (beyond rounding): endpoints snap
// first, and a held snap is replaced only by a strictly nearer one.
std::optional<float> EndpointBound(const Solve& solve, const std::vector<ScreenEdge>& edges) {
    std::vector<const ScreenEdge*> heap;
    for (const ScreenEdge& edge : edges) {
        if (edge.segment) heap.push_back(&edge);
    }
    const auto farther = [](const ScreenEdge* a, const ScreenEdge* b) { return a->near.distance > b->near.distance; };
    std::ranges::make_heap(heap, farther);
    std::optional<Candidate> held;
    while (!heap.empty()) {
        std::ranges::pop_heap(heap, farther);
        const ScreenEdge& edge = *heap.back();
        heap.pop_back();
        if (held && edge.near.distance > held->screen_distance + kRoundingSlack) break;
        const QueryEdge& e = *solve.scene.edges[edge.index];
        if (!Usable(solve, e)) continue;
        for (const auto& [position, vertex] : {std::pair{e.world_start, e.start}, std::pair{e.world_end, e.end}}) {
            Candidate end = EdgeSnap(e, position, inference_kind::kEndpoint, 0);
            end.vertex = vertex;
            OfferCandidate(solve.view, &*solve.projection, solve.scene, solve.cursor, std::move(end), held,
                           kSnapRadius, true, solve.filter);
        }
    }
    if (!held) return std::nullopt;
    return held->screen_distance;
}

// Pixels of the first, narrow screen search for edges; when it yields an
// endpoint bound well inside it, the edges beyond cannot win.
constexpr float kNarrowQueryRadius = 1.0f;

void OfferEdges(Solve& solve, const ViewProjection& projection) {
    // Dense geometry puts many edges within the snapping radius, most of which
    // cannot win against the nearest endpoint: only edges whose screen segment
    // lies within an endpoint bound are tried, in scene order as always, so the
    // snaps held and their ties come out as when every edge is tried.
    std::vector<ScreenEdge> edges = EdgesNear(solve, projection, kNarrowQueryRadius);
    std::optional<float> bound = EndpointBound(solve, edges);
    // The margin keeps float rounding of the screen search's boxes out of the question.
    if (!bound || *bound + 2 * kRoundingSlack > kNarrowQueryRadius) {
        edges = EdgesNear(solve, projection, kEdgeQueryRadius);
        bound = EndpointBound(solve, edges);
    }
    const float reach = bound ? *bound + kRoundingSlack : std::numeric_limits<float>::infinity();
    for (const ScreenEdge& edge : edges) {
        const SegmentDistance& near = edge.near;
        if (edge.segment && near.distance > reach) continue;
        const QueryEdge& e = *solve.scene.edges[edge.index];
        if (!Usable(solve, e)) continue;
        solve.near_edges.emplace_back(edge.index, near.distance);
        // Endpoints carry the path of their edge (a vertex cannot be a path leaf).
        if (solve.MayWinAt(0, e.world_start)) {
            Candidate start = EdgeSnap(e, e.world_start, inference_kind::kEndpoint, 0);
            start.vertex = e.start;
            solve.OfferSnap(std::move(start));
        }
        if (solve.MayWinAt(0, e.world_end)) {
            Candidate end = EdgeSnap(e, e.world_end, inference_kind::kEndpoint, 0);
            end.vertex = e.end;
            solve.OfferSnap(std::move(end));
        }
        const Point middle = e.world_start + (e.world_end - e.world_start) * 0.5;
        if (solve.MayWinAt(1, middle)) solve.OfferSnap(EdgeSnap(e, middle, inference_kind::kMidpoint, 1));
        if (!solve.MayWin(2) || near.distance > kSnapRadius) continue;
        const Point on_edge = projection.Interpolate(e.world_start, e.world_end, near.parameter);
        if (solve.MayWinAt(2, on_edge)) solve.OfferSnap(EdgeSnap(e, on_edge, inference_kind::kOnEdge, 2));
    }
}

// The farthest a crossing on an edge may project from the cursor and still win:
// the snapping radius, or the distance of a held priority-0 snap. A crossing lies
// on its edge, so it is never nearer the cursor than the edge's screen segment;
// the slack covers single-precision rounding of the two distances.
float CrossingReach(const Solve& solve) {
    const std::optional<Candidate>& held = solve.search.best_snap;
    const float reach = held && held->priority == 0 ? std::min(kSnapRadius, held->screen_distance) : kSnapRadius;
    return reach + kRoundingSlack;
}

void OfferEdgeCrossings(Solve& solve) {
    // Near edges come in ascending index.
    std::vector<std::uint64_t> near;
    near.reserve(solve.near_edges.size());
    for (const auto& [index, distance] : solve.near_edges) near.push_back(index);
    for (const auto& [a, distance] : solve.near_edges) {
        // Every near edge already passed the visibility test. An edge without a
        // screen segment (an end behind the eye) is always tried.
        if (!solve.MayWin(0) || (std::isfinite(distance) && distance > CrossingReach(solve))) continue;
        std::optional<QueryEdge> ea;  // made for the first crossing
        for (std::uint64_t b : EdgesMeetingEdgeBox(solve.scene, a, near)) {
            if (const std::optional<Point> x = IntersectEdges(solve.scene, a, b)) {
                if (!ea) ea = *solve.scene.edges[a];
                solve.OfferSnap(EdgeSnap(*ea, *x, inference_kind::kIntersection, 0));
            }
        }
    }
}

void OfferGuides(Solve& solve) {
    for (const auto& geometry : solve.scene.contexts) {
        if (geometry->guides.empty()) continue;
        // A guide's path is its occurrence's path.
        if (!IsInsideContext(geometry->path, solve.path) || !solve.view.IsVisible(geometry->path)) continue;
        const cgmath::Affine3<double>& t = geometry->transform;
        for (const QueryShape::Guide& shared : geometry->shape->guides) {
            const Point position = t.TransformPoint(shared.position);
            if (shared.guide.IsPoint()) {
                solve.OfferSnap(Candidate{.position = position, .kind = inference_kind::kGuidePoint, .priority = 0,
                                          .path = geometry->path});
                continue;
            }
            const Point direction = t.TransformVector(shared.direction);
            const std::optional<Screen> foot = FootOnScreenLine(solve.view, position, direction, solve.cursor);
            if (!foot || Length(solve.cursor - *foot) > kSnapRadius) continue;
            solve.near_guides.push_back({shared.guide, geometry->path, position, direction});
            const std::optional<Point> point = LinePointUnder(solve.view, position, direction, *foot);
            if (!point) continue;
            solve.OfferSnap(Candidate{.position = *point, .kind = inference_kind::kOnLine, .priority = 2,
                                      .path = geometry->path, .line_origin = position, .line_direction = direction});
        }
    }
}

void OfferGuideCrossings(Solve& solve) {
    const auto& lines = solve.near_guides;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        for (std::size_t j = i + 1; j < lines.size(); ++j) {
            const Point& u = lines[i].direction;
            const Point& v = lines[j].direction;
            const double a = Dot(u, u), b = Dot(u, v), c = Dot(v, v);
            const double den = a * c - b * b;
            if (den <= c * (kDegenerateDirection * a)) continue;  // parallel
            const Point w = lines[i].position - lines[j].position;
            const double d = Dot(u, w), e = Dot(v, w);
            const Point p = lines[i].position + u * ((b * e - c * d) / den);
            const Point q = lines[j].position + v * ((a * e - b * d) / den);
            if (Distance(p, q) > kGuideCrossingGap) continue;
            solve.OfferSnap(Candidate{.position = (p + q) * 0.5, .kind = inference_kind::kGuidePoint,
                                      .priority = 0, .path = lines[i].path});
        }
    }
}

void OfferFaces(Solve& solve, const PickRay& ray) {
    const auto hits =
        QueryRay(solve.scene.face_trees, solve.scene.face_roots, ray.origin, ray.direction, std::numeric_limits<double>::infinity());
    for (std::uint64_t index : hits) {
        const QueryFace& f = *solve.scene.faces[index];
        if (!solve.view.IsVisible(f.path) || !IsInsideContext(f.path, solve.path)) continue;
        const std::optional<FaceHit> hit = IntersectFace(ray.origin, ray.direction, f);
        if (!hit || !IsPointVisible(solve.view, solve.scene, hit->point)) continue;
        Candidate c{.position = hit->point, .kind = inference_kind::kOnFace, .priority = 3, .face = f.face,
                    .path = f.path, .transform = f.transform, .normal = model::PolygonNormal(f.loops.front())};
        c.depth = ProjectPoint(solve.view, hit->point).depth;
        std::optional<Candidate>& nearest = solve.search.nearest_face;
        if (!nearest || c.depth < nearest->depth) nearest = c;
        solve.OfferSnap(std::move(c));
    }
}

// The normal of the reference's first On Face inference.
std::optional<Point> ReferenceFaceNormal(const InputPoint& reference) {
    for (const InferenceRecord& record : reference.GetInferences()) {
        if (const auto* face = std::get_if<OnFaceData>(&record)) return face->normal;
    }
    return std::nullopt;
}

void FindPlanePoint(Solve& solve, const PickRay& ray) {
    const InferenceSearch& s = solve.search;
    Point x;
    Point n;
    if (s.locked_plane) {
        x = s.locked_plane->point;
        n = s.locked_plane->normal;
    } else {
        x = solve.reference.IsValid() ? solve.reference.GetPosition() : s.context_transform.TransformPoint({0, 0, 0});
        n = ReferenceFaceNormal(solve.reference).value_or(s.context_transform.TransformVector(kUnitAxes[2]));
    }
    const double nd = Dot(n, ray.direction);
    if (!(std::abs(nd) > kParallelRay)) return;
    const double t = Dot(n, x - ray.origin) / nd;
    if (!(t >= 0)) return;
    const Point point = ray.origin + ray.direction * t;
    solve.search.plane_point =
        Candidate{.position = point, .kind = inference_kind::kFree, .priority = 6,
                  .depth = ProjectPoint(solve.view, point).depth, .path = solve.path,
                  .transform = s.context_transform};
}

void OfferAxes(Solve& solve) {
    InferenceSearch& s = solve.search;
    if (!solve.reference.IsValid() && !s.axis_locked) return;
    for (std::uint32_t axis = 1; axis <= 3; ++axis) {
        if (s.axis_locked && axis != s.lock_kind) continue;
        const bool locked = axis == s.lock_kind;
        const Point a = s.context_transform.TransformVector(kUnitAxes[axis - 1]);
        const std::optional<Screen> foot = FootOnScreenLine(solve.view, s.base_point, a, solve.cursor);
        if (!foot) continue;
        if (!locked && Length(solve.cursor - *foot) > kSnapRadius) continue;
        const std::optional<Point> point = LinePointUnder(solve.view, s.base_point, a, *foot);
        if (!point) continue;
        if (s.locked_plane) {
            const Point& xp = s.locked_plane->point;
            if (std::abs(Dot(s.locked_plane->normal, *point - xp)) >
                std::max(1.0, Distance(*point, xp)) * kPlaneTolerance) {
                continue;
            }
        }
        Candidate c{.position = *point, .kind = inference_kind::kRedAxis + axis - 1, .priority = 0,
                    .screen_distance = kLargestDistance, .line_origin = s.base_point, .line_direction = a};
        OfferCandidate(solve.view, solve.scene, solve.cursor, std::move(c), s.best_axis,
                       locked ? kLargestDistance : kSnapRadius, false, CandidateFilter{});
    }
}

}  // namespace

std::optional<InferenceSearch> SearchInferenceCandidates(const View& view, const QueryScene& scene,
                                                         const InferenceState& state,
                                                         const model::InstancePath& path,
                                                         cgmath::Point2<float> cursor, const InputPoint& reference,
                                                         const std::optional<cgmath::Plane3<double>>& plane) {
    InferenceSearch search;
    search.context_transform = path.GetTransform();
    search.lock_kind = view.GetInferenceLock();

    // Locked plane: a plane lock through its anchor along its direction, unless the
    // caller imposes a plane; the caller's plane under any other lock.
    search.locked_plane = plane;
    if (search.lock_kind == 4 && state.anchor && !plane && state.direction) {
        search.locked_plane = cgmath::Plane3<double>{*state.anchor, *state.direction};
    }
    search.axis_locked = search.lock_kind >= 1 && search.lock_kind <= 3;

    // Base point: the anchor of a locked axis, else the reference, else the context origin.
    Screen effective_cursor = cursor;
    if (search.axis_locked && state.anchor) {
        search.base_point = *state.anchor;
    } else {
        search.base_point = reference.IsValid() ? reference.GetPosition()
                                                : search.context_transform.TransformPoint({0, 0, 0});
    }
    if (search.axis_locked) {
        const Point direction = search.context_transform.TransformVector(kUnitAxes[search.lock_kind - 1]);
        const double dd = LengthSquared(direction);
        if (!IsFinite(search.base_point) || !std::isfinite(dd) || dd <= kDegenerateDirection) return std::nullopt;
        search.axis_lock = Candidate{.position = search.base_point, .kind = inference_kind::kRedAxis + search.lock_kind - 1,
                                     .priority = 0, .screen_distance = kLargestDistance,
                                     .line_origin = search.base_point, .line_direction = direction};
        effective_cursor = FootOnScreenLine(view, search.base_point, direction, cursor).value_or(cursor);
    }

    Solve solve{.view = view, .scene = scene, .path = path, .cursor = cursor, .reference = reference,
                .search = search, .filter = {}, .projection = {}, .near_edges = {}, .near_guides = {}};
    solve.filter = [context = ConstraintContext{search.axis_lock, view, effective_cursor, search.context_transform,
                                                search.locked_plane}](Candidate candidate) {
        return ConstrainCandidate(context, std::move(candidate));
    };

    if (auto projection = ValidateCamera(view.GetCamera(), view.GetSize())) solve.projection = std::move(*projection);
    OfferContextOrigin(solve);
    if (solve.projection) {
        OfferEdges(solve, *solve.projection);
        OfferEdgeCrossings(solve);
    }
    if (view.GetShowGuides()) {
        OfferGuides(solve);
        OfferGuideCrossings(solve);
    }
    if (const std::optional<PickRay> ray = FindPickRay(view, cursor)) {
        OfferFaces(solve, *ray);
        FindPlanePoint(solve, *ray);
    }
    OfferAxes(solve);
    return search;
}

}  // namespace viewport::detail
