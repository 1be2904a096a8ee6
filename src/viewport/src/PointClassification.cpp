/*
 * Classifies a world position against a query scene and intersects edges with each other and with
 * lines. ClassifyPoint resets the holder, then passes it through successive offers: the context
 * origin, endpoints, midpoints and points on nearby edges, crossings of those edges, and faces.
 * The edge pass also collects the indices of edges running through the point, and the crossing
 * pass pairs them through EdgesMeetingEdgeBox and IntersectEdges. IntersectSegments holds the
 * geometry shared by both IntersectEdges overloads. IsPointOnLine and IntersectEdgeWithLine work
 * without the scene, from the line and candidate they are given.
 */
#include "viewport/PointClassification.h"

#include <algorithm>
#include <array>
#include <cmath>

#include "model/Geometry.h"
#include "viewport/HitTests.h"
#include "viewport/View.h"
#include "InferenceConstants.h"

namespace viewport::detail {
namespace {

using Point = cgmath::Point3<double>;

// Neighbourhood searched around the classified point, metres.
constexpr double kSearchTolerance = 1e-5;
// Slack on segment parameters of crossings.
constexpr double kParameterSlack = 1e-9;

// Distance from p to segment s-e (parameter clamped to [0, 1]; 0 for a point segment).
double DistanceToSegment3(const Point& p, const Point& s, const Point& e) {
    const Point d = e - s;
    const double length_squared = LengthSquared(d);
    double t = length_squared > 0 ? Dot(p - s, d) / length_squared : 0.0;
    // Clamping makes the distance count from the nearer end once the foot falls outside the
    // segment: with s = (0,0,0), e = (4,0,0) and p = (6,0,0), t is 1.5, becomes 1, and the
    // distance is 2.
    t = std::clamp(t, 0.0, 1.0);
    return Distance(p, s + d * t);
}

// The world ends of scene-wide edge `index`.
std::array<Point, 2> EdgeEnds(const QueryScene& scene, std::uint64_t index) {
    // Fetches only the two ends through the record's slot, so pair tests need not go through a
    // whole QueryEdge.
    const RecordSlot slot = scene.edges.Locate(index);
    return {slot.geometry->EdgeStart(slot.item), slot.geometry->EdgeEnd(slot.item)};
}

cgmath::BBox3<double> SegmentBox(const std::array<Point, 2>& ends) {
    cgmath::BBox3<double> box = cgmath::BBox3<double>::FromPoint(ends[0]);
    box.Extend(ends[1]);
    return box;
}

// Declared ahead because the IntersectEdges overloads call it before its definition in the second
// unnamed namespace block, which is the same namespace within this source.
std::optional<Point> IntersectSegments(const Point& as, const Point& ae, const Point& bs, const Point& be);

// Up to this many edges are tested against an edge's box one by one rather
// than through the scene-wide search.
constexpr std::size_t kDirectBoxTests = 48;

Candidate EdgeCandidate(const QueryEdge& e, const Point& position, InferenceKind kind, std::int32_t priority) {
    return Candidate{.position = position, .kind = kind, .priority = priority, .edge = e.edge, .path = e.path,
                     .transform = e.transform};
}

}  // namespace

// Returns members of `edges` with an index above `a` whose boxes overlap the box of edge `a`. The
// list must be sorted ascending, since the larger case looks indices up by binary search.
std::vector<std::uint64_t> EdgesMeetingEdgeBox(const QueryScene& scene, std::uint64_t a,
                                               std::span<const std::uint64_t> edges) {
    const cgmath::BBox3<double> box = SegmentBox(EdgeEnds(scene, a));
    std::vector<std::uint64_t> met;
    if (edges.size() <= kDirectBoxTests) {
        for (const std::uint64_t b : edges) {
            // Requiring b > a leaves out the edge itself and reports a pair from one side only.
            if (b > a && BoxesOverlap(SegmentBox(EdgeEnds(scene, b)), box)) met.push_back(b);
        }
        return met;
    }
    // The tree search covers the whole scene, so its hits are narrowed to those listed in `edges`.
    for (const std::uint64_t b : QueryTreesBox(scene.edge_trees, scene.edge_roots, box)) {
        if (b > a && std::ranges::binary_search(edges, b)) met.push_back(b);
    }
    return met;
}

void ClassifyPoint(std::optional<Candidate>& holder, const View& view, const QueryScene& scene,
                   const model::InstancePath& context, const cgmath::Affine3<double>& context_transform,
                   const Point& position) {
    // Clears any earlier result, so the holder stays empty when nothing is offered below.
    holder.reset();
    const Point& p = position;

    // 1. The context origin.
    const Point origin = context_transform.TransformPoint({0, 0, 0});
    if (Distance(p, origin) <= kRelativeTolerance) {
        OfferVisibleCandidate(view, scene,
                              Candidate{.position = origin, .kind = inference_kind::kOrigin, .priority = 0,
                                        .path = context, .transform = context_transform},
                              holder);
    }

    // 2. Edges near p: endpoints, midpoint, a point on the edge. 3. The edges through p.
    auto accepts = [&](const QueryEdge& e) { return IsEdgeShown(view, e) && IsInsideContext(e.path, context); };
    // Scene-wide indices rather than records, because the crossing step looks the ends up again by
    // index.
    std::vector<std::uint64_t> through;
    for (std::uint64_t index : QueryTreesPoint(scene.edge_trees, scene.edge_roots, p, kSearchTolerance)) {
        const QueryEdge& e = *scene.edges[index];
        if (!accepts(e)) continue;
        const Point& s = e.world_start;
        const Point& end = e.world_end;
        const double length = Distance(end, s);
        // The tolerance grows with edges longer than 1 but never drops below the base: a length of
        // 50 gives 50 times kRelativeTolerance, a length of 0.2 gives just kRelativeTolerance.
        const double tol = std::max(1.0, length) * kRelativeTolerance;
        // An edge path with a leaf always has a parent; endpoints carry the edge's path.
        if (Distance(p, s) <= tol) {
            Candidate c = EdgeCandidate(e, s, inference_kind::kEndpoint, 0);
            c.vertex = e.start;
            OfferVisibleCandidate(view, scene, std::move(c), holder);
        }
        if (Distance(p, end) <= tol) {
            Candidate c = EdgeCandidate(e, end, inference_kind::kEndpoint, 0);
            c.vertex = e.end;
            OfferVisibleCandidate(view, scene, std::move(c), holder);
        }
        const Point mid = s + (end - s) * 0.5;
        if (Distance(p, mid) <= tol) {
            OfferVisibleCandidate(view, scene, EdgeCandidate(e, mid, inference_kind::kMidpoint, 1), holder);
        }
        const Point d = end - s;
        const double length_squared = LengthSquared(d);
        double t = length_squared > 0 ? Dot(p - s, d) / length_squared : 0.0;
        // The small overshoot allowed here keeps rounding at the ends from rejecting a point; the
        // clamp then measures from the edge itself. A zero-length edge has t = 0 and is measured
        // from its start.
        if (t >= -1e-7 && t <= 1.0000001) {
            t = std::clamp(t, 0.0, 1.0);
            if (Distance(p, s + d * t) <= tol) {
                OfferVisibleCandidate(view, scene, EdgeCandidate(e, p, inference_kind::kOnEdge, 2), holder);
            }
        }
        // Ends count as well, so edges that meet at a shared corner at p are also paired in the
        // crossing step.
        if (DistanceToSegment3(p, s, end) <= tol) through.push_back(index);
    }

    // 4. Crossings of two edges through p, each pair once from its smaller index.
    for (std::uint64_t a : through) {
        const QueryEdge& ea = *scene.edges[a];
        for (std::uint64_t b : EdgesMeetingEdgeBox(scene, a, through)) {
            const std::optional<Point> x = IntersectEdges(scene, a, b);
            // Two edges can both pass within tolerance of p and still cross elsewhere, for
            // instance when they are nearly parallel, so the crossing itself must lie at p.
            if (!x || Distance(p, *x) > kRelativeTolerance) continue;
            // The candidate carries the edge, path and transform of the smaller index only; the
            // other edge of the pair is not recorded.
            OfferVisibleCandidate(view, scene, EdgeCandidate(ea, *x, inference_kind::kIntersection, 0), holder);
        }
    }

    // 5. Faces through p.
    for (std::uint64_t index : QueryTreesPoint(scene.face_trees, scene.face_roots, p, kSearchTolerance)) {
        const QueryFace& f = *scene.faces[index];
        if (!view.IsVisible(f.path) || !IsInsideContext(f.path, context)) continue;
        // BuildShape skips faces without loops, so there is a first loop to read; a loop that
        // yields no normal drops the face.
        const std::optional<Point> n = model::PolygonNormal(f.loops.front());
        if (!n) continue;
        // Casts from one normal behind p along the normal, so a face through p is met at p: with p
        // = (2,3,0) and n = (0,0,1) the start is (2,3,-1).
        const std::optional<FaceHit> hit = IntersectFace(p - *n, *n, f);
        if (!hit || Distance(p, hit->point) > kRelativeTolerance) continue;
        OfferVisibleCandidate(view, scene,
                              Candidate{.position = p, .kind = inference_kind::kOnFace, .priority = 3, .face = f.face,
                                        .path = f.path, .transform = f.transform, .normal = *n},
                              holder);
    }
}

// Treats the line as unbounded both ways. The tolerance scales with the distance from `origin`
// beyond 1, so a point 200 away may be off by 200 times kRelativeTolerance.
bool IsPointOnLine(const Point& point, const Point& origin, const Point& direction) {
    const double length_squared = LengthSquared(direction);
    // Written as a negated comparison so that a NaN length is rejected too.
    if (!(length_squared > kDegenerateDirection)) return false;
    const Point foot = origin + direction * (Dot(point - origin, direction) / length_squared);
    return Distance(point, foot) <= std::max(1.0, Distance(point, origin)) * kRelativeTolerance;
}

// Finds the closest approach of the candidate's edge and the unbounded line, and returns the point
// on the line. Edge (2,-1,0) to (2,1,0) against the x axis through zero gives a = 4, b = 0, cc =
// 1, den = 4, hence s = 0.5, t = 2 and q = (2,0,0).
std::optional<Point> IntersectEdgeWithLine(const View& view, const Candidate& candidate, const Point& origin,
                                           const Point& direction, cgmath::Point2<float> cursor) {
    if (!candidate.edge) return std::nullopt;
    const Point p0 = candidate.transform.TransformPoint(candidate.edge->GetStart().GetPosition());
    const Point p1 = candidate.transform.TransformPoint(candidate.edge->GetEnd().GetPosition());
    const Point u = p1 - p0;
    const Point& v = direction;
    const Point w = p0 - origin;
    const double a = Dot(u, u), b = Dot(u, v), cc = Dot(v, v);
    const double den = a * cc - b * b;
    // Scaling by a * cc makes this a test of the angle alone, whatever the lengths; a zero-length
    // edge or direction gives 0 <= 0 and is rejected before the divisions.
    if (den <= 1e-12 * a * cc) return std::nullopt;  // parallel or degenerate
    const double s = (b * Dot(v, w) - cc * Dot(u, w)) / den;
    if (s < -kParameterSlack || s > 1.0 + kParameterSlack) return std::nullopt;
    const double t = (a * Dot(v, w) - b * Dot(u, w)) / den;
    const Point q = origin + v * t;
    if (!IsFinite(q)) return std::nullopt;
    const double tol = std::max({1.0, Distance(q, origin), Length(u)}) * kRelativeTolerance;
    // Skew lines also have a closest approach, so the points on the edge and on the line must
    // coincide within tolerance.
    if (Distance(p0 + u * s, q) > tol) return std::nullopt;
    const ProjectedPoint projected = ProjectPoint(view, q);
    // The crossing must also lie within the snap radius of the cursor on screen, not merely exist
    // in space.
    if (!projected.in_front || Length(projected.screen - cursor) > kSnapRadius) return std::nullopt;
    return q;
}

std::optional<Point> IntersectEdges(const QueryEdge& a, const QueryEdge& b) {
    return IntersectSegments(a.world_start, a.world_end, b.world_start, b.world_end);
}

std::optional<Point> IntersectEdges(const QueryScene& scene, std::uint64_t a, std::uint64_t b) {
    const std::array<Point, 2> ea = EdgeEnds(scene, a);
    const std::array<Point, 2> eb = EdgeEnds(scene, b);
    return IntersectSegments(ea[0], ea[1], eb[0], eb[1]);
}

namespace {

std::optional<Point> IntersectSegments(const Point& as, const Point& ae, const Point& bs, const Point& be) {
    // Quick rejection of segments whose boxes are apart on some axis.
    const double a_lo[3] = {std::min(as.x, ae.x), std::min(as.y, ae.y), std::min(as.z, ae.z)};
    const double a_hi[3] = {std::max(as.x, ae.x), std::max(as.y, ae.y), std::max(as.z, ae.z)};
    const double b_lo[3] = {std::min(bs.x, be.x), std::min(bs.y, be.y), std::min(bs.z, be.z)};
    const double b_hi[3] = {std::max(bs.x, be.x), std::max(bs.y, be.y), std::max(bs.z, be.z)};
    for (int k = 0; k < 3; ++k) {
        // The added 1 keeps the gap above zero when both segments are flat on an axis, such as two
        // edges in the plane z = 0. Spans of 2 and 3 give a gap of 6e-9.
        const double gap = ((a_hi[k] - a_lo[k]) + (b_hi[k] - b_lo[k]) + 1) * kParameterSlack;
        if (b_lo[k] > a_hi[k] + gap || a_lo[k] > b_hi[k] + gap) return std::nullopt;
    }
    const Point u = ae - as, v = be - bs, r = as - bs;
    const double uu = Dot(u, u), vv = Dot(v, v), uv = Dot(u, v);
    const double den = uu * vv - uv * uv;
    // Also catches a zero-length segment, whose products are all 0. Collinear segments that
    // overlap therefore report no crossing.
    if (std::abs(den) < 1e-14) return std::nullopt;  // parallel or collinear
    // For (0,0,0)-(2,0,0) and (1,-1,0)-(1,3,0), uu = 4, vv = 16, uv = 0 and den = 64, giving s =
    // 0.5 and t = 0.25; both points are (1,0,0).
    const double s = (uv * Dot(v, r) - vv * Dot(u, r)) / den;
    const double t = (uu * Dot(v, r) - uv * Dot(u, r)) / den;
    const auto on_segment = [](double x) { return x >= -kParameterSlack && x <= 1.0 + kParameterSlack; };
    if (!on_segment(s) || !on_segment(t)) return std::nullopt;
    const Point pa = as + u * s, pb = bs + v * t;
    if (Distance(pa, pb) > cgmath::kLengthTolerance) return std::nullopt;
    // Splits the remaining gap evenly, so neither segment is favoured.
    return pa + (pb - pa) * 0.5;
}

}  // namespace

}  // namespace viewport::detail
