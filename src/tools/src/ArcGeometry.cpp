/*
 * Turns two ends, a plane normal and a bulge point into a polyline along their circle, and derives
 * the plane and tangent bulges from picked geometry. ArcDrawingPlane looks for a plane that suits
 * both ends, and ArcDefaultPlane supplies one from the start alone when there is none. With the
 * plane fixed, ArcTangentCandidates gathers edge directions at each end, and FindTangentBulge
 * turns them into a bulge point that ArcPoints takes like a picked one. The functions keep no
 * state; an empty result means no arc, plane or snap.
 */
#include "tools/ArcGeometry.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "cgmath/Tolerance.h"
#include "tools/DrawingSupport.h"
#include "viewport/InputPoint.h"
#include "viewport/View.h"

namespace tools {
namespace {

using P3 = cgmath::Point3<double>;
using Plane = cgmath::Plane3<double>;

// Pixels around the pointer within which a tangent arc snaps.
constexpr float kTangentSnapPixels = 8.0f;
// Rays closer to perpendicular than this dot product give no snap tolerance.
constexpr double kRayAlignment = 1e-6;

// Q lies on the plane, with a tolerance growing with its distance from the plane's point.
bool LiesOn(const Plane& plane, const P3& q) {
    const P3 d = q - plane.point;
    return std::max(Length(d), 1.0) * cgmath::kLengthTolerance >= std::abs(Dot(plane.normal, d));
}

}  // namespace

// Works in the chord's own axes, u from start to end and v across it in the plane, so any part of
// the bulge point off the plane is ignored. Gives nothing for coincident ends, a bulge on the
// chord's line or non-finite input.
std::optional<ArcPolyline> ArcPoints(const P3& start, const P3& end, const P3& normal, const P3& bulge) {
    const double chord = Distance(end, start);
    if (!std::isfinite(chord) || chord <= cgmath::kLengthTolerance) return std::nullopt;
    const P3 u = (end - start) / chord;
    const P3 v = Normalized(Cross(normal, u));
    const double h = Dot(bulge - start, v);
    if (!std::isfinite(h) || std::abs(h) <= cgmath::kLengthTolerance) return std::nullopt;
    const double t = Dot(bulge - start, u);
    const double half = chord / 2;
    // Equal distances from the centre to the start and to the bulge point give k, the centre's
    // signed offset from the chord's midpoint along v. For a chord of 2 with t = 1 and h = 0.5, k
    // is (1 * -1 + 0.25) / 1 = -0.75 and the radius 1.25, so the arc peaks at 0.5.
    const double k = (t * (t - chord) + h * h) / (2 * h);
    const P3 centre = start + u * half + v * k;
    const double radius = std::hypot(half, k);
    const double a0 = std::atan2(-k, -half);
    const double a1 = std::atan2(-k, half);
    double sweep = a1 - a0;
    // The ends split the circle into two arcs, and the sign of the sweep picks the one on the
    // bulge's side. With a chord of 2 and t = h = 1 the raw difference is pi; it becomes -pi,
    // which passes over +v.
    if (h > 0 && sweep >= 0) sweep -= 2 * std::numbers::pi;
    if (h < 0 && sweep <= 0) sweep += 2 * std::numbers::pi;

    ArcPolyline arc;
    const double steps = static_cast<double>(kArcPointCount - 1);
    for (std::size_t i = 0; i < kArcPointCount; ++i) {
        const double angle = a0 + static_cast<double>(i) * sweep / steps;
        arc[i] = centre + u * (radius * std::cos(angle)) + v * (radius * std::sin(angle));
    }
    // Cosine and sine round, so the ends are set exactly to meet the points that were given.
    arc.front() = start;
    arc.back() = end;
    if (!IsFinite(start)) return std::nullopt;
    for (std::size_t i = 1; i < kArcPointCount; ++i) {
        if (!IsFinite(arc[i]) || Distance(arc[i], arc[i - 1]) <= cgmath::kLengthTolerance) return std::nullopt;
    }
    return arc;
}

// A vertex answers with all its edges, so it is tried before the single edge; a point on neither
// gives an empty list.
std::vector<model::Edge> EdgesAtInputPoint(const viewport::InputPoint& point) {
    if (const std::optional<model::Vertex> vertex = point.GetVertex()) return vertex->GetEdges();
    if (const std::optional<model::Edge> edge = point.GetEdge()) return {*edge};
    return {};
}

std::vector<P3> EdgeDirectionsAt(const viewport::InputPoint& point) {
    const cgmath::Affine3<double> transform = point.GetTransform();
    std::vector<P3> directions;
    for (const model::Edge& edge : EdgesAtInputPoint(point)) {
        const P3 d = transform.TransformPoint(edge.GetEnd().GetPosition()) -
                     transform.TransformPoint(edge.GetStart().GetPosition());
        if (LengthSquared(d) <= cgmath::kLengthSquaredTolerance) continue;
        directions.push_back(d / Length(d));
    }
    return directions;
}

std::vector<Plane> ArcCandidatePlanes(const viewport::InputPoint& point) {
    std::vector<Plane> planes;
    if (const std::optional<Plane> face = point.GetFacePlane()) planes.push_back(*face);
    const cgmath::Affine3<double> transform = point.GetTransform();
    for (const model::Edge& edge : EdgesAtInputPoint(point)) {
        for (const model::Face& face : edge.GetFaces()) {
            const auto loops = model::FaceLoopPoints(face, transform);
            if (loops.empty() || loops[0].empty()) continue;
            if (const std::optional<P3> normal = model::PolygonNormal(loops[0])) {
                planes.push_back(Plane{loops[0][0], *normal});
            }
        }
    }
    return planes;
}

// Tries planes in order of preference: one at the start that holds the current point, one at the
// current point that holds the start, then one spanned by an edge from each end. Skew edges fail
// the last test, as their plane through s misses c.
std::optional<Plane> ArcDrawingPlane(const viewport::InputPoint& start, const std::vector<Plane>& start_planes,
                                     const viewport::InputPoint& current) {
    const P3 s = start.GetPosition();
    const P3 c = current.GetPosition();
    if (Distance(c, s) <= cgmath::kLengthTolerance) return std::nullopt;
    for (const Plane& plane : start_planes) {
        if (LiesOn(plane, c)) return plane;
    }
    for (const Plane& plane : ArcCandidatePlanes(current)) {
        if (LiesOn(plane, s)) return plane;
    }
    const std::vector<P3> at_current = EdgeDirectionsAt(current);
    for (const P3& a : EdgeDirectionsAt(start)) {
        for (const P3& b : at_current) {
            P3 n = Cross(a, b);
            // Parallel edges span the plane of the edge and the line between the two points.
            if (LengthSquared(n) <= cgmath::kLengthSquaredTolerance) n = Cross(a, c - s);
            if (LengthSquared(n) <= cgmath::kLengthSquaredTolerance) continue;
            const Plane plane{s, n / Length(n)};
            if (LiesOn(plane, c)) return plane;
        }
    }
    return std::nullopt;
}

Plane ArcDefaultPlane(const viewport::InputPoint& start, const model::InstancePath& path) {
    if (const std::optional<Plane> face = start.GetFacePlane()) return Plane{start.GetPosition(), face->normal};
    const auto axes = ContextAxes(path);
    return Plane{start.GetPosition(), AxisPlaneNormal(axes[0], axes[1])};
}

// Only edges lying in the arc's plane qualify. At a vertex the direction is turned to run the way
// the arc travels, which FindTangentBulge relies on; away from a vertex either sense will do.
std::vector<ArcTangentCandidate> ArcTangentCandidates(const viewport::InputPoint& point, bool at_start,
                                                      const Plane& plane) {
    const cgmath::Affine3<double> transform = point.GetTransform();
    const std::optional<model::Vertex> vertex = point.GetVertex();
    std::vector<ArcTangentCandidate> candidates;
    for (const model::Edge& edge : EdgesAtInputPoint(point)) {
        P3 d = transform.TransformPoint(edge.GetEnd().GetPosition()) -
               transform.TransformPoint(edge.GetStart().GetPosition());
        if (LengthSquared(d) <= cgmath::kLengthSquaredTolerance) continue;
        d = d / Length(d);
        if (std::abs(Dot(d, plane.normal)) > cgmath::kLengthTolerance) continue;
        if (vertex) {
            if (edge.GetStart() == *vertex) d = -d;  // now along the edge into the vertex
            if (!at_start) d = -d;                   // at the arc's end: out of the vertex
        }
        candidates.push_back({d, static_cast<std::uint8_t>(at_start ? 1 : 0),
                              static_cast<std::uint8_t>(vertex ? 1 : 0)});
    }
    return candidates;
}

std::optional<TangentSnap> FindTangentBulge(const viewport::View& view, cgmath::Point2<float> pointer, const P3& s,
                                            const P3& e, const P3& n,
                                            const std::vector<ArcTangentCandidate>& candidates, const P3& p) {
    auto ray1 = view.GetPickRay(pointer);
    auto ray2 = view.GetPickRay({pointer.x + kTangentSnapPixels, pointer.y});
    if (!ray1 || !ray2) return std::nullopt;
    const double g0 = Dot(ray1->direction, p - ray1->origin);
    const double g1 = Dot(ray1->direction, ray2->direction);
    if (g0 <= 0 || g1 <= kRayAlignment) return std::nullopt;
    // The second ray is cut at the same depth along the first ray as p, which turns the pixel
    // radius into a distance in the model at that depth.
    const double tolerance =
        Distance(ray1->origin + ray1->direction * g0, ray2->origin + ray2->direction * (g0 / g1));

    const P3 w = Normalized(Cross(n, (e - s) / Distance(e, s)));
    const double cursor_side = Dot(p - s, w);
    double best = tolerance;
    std::optional<TangentSnap> snap;
    for (const ArcTangentCandidate& candidate : candidates) {
        const P3 t = candidate.at_start ? s : e;
        const P3 o = candidate.at_start ? e : s;
        const P3 m = Normalized(Cross(n, candidate.direction));
        const double den = 2 * Dot(m, o - t);
        if (Distance(o, t) * cgmath::kLengthTolerance >= std::abs(den)) continue;
        // A circle tangent at t has its centre along m, and passing through o fixes its signed
        // radius. For t = (0, 0), m = (0, 1) and o = (2, 2), rho is 8 / 4 = 2. The test above
        // drops directions along the chord, which no finite circle fits.
        const double rho = LengthSquared(o - t) / den;
        const P3 k = t + m * rho;
        const double r = Distance(k, s);
        for (const double f : {-1.0, 1.0}) {
            // The two signs give the peaks of the two arcs into which s and e split this circle.
            const P3 y = k + w * (f * r);
            const std::optional<ArcPolyline> arc = ArcPoints(s, e, n, y);
            if (!arc) continue;
            if (candidate.at_vertex) {
                const double along = candidate.at_start ? Dot((*arc)[1] - (*arc)[0], candidate.direction)
                                                        : Dot((*arc)[24] - (*arc)[23], candidate.direction);
                // At a vertex the arc must carry on from the edge; this drops the arc that doubles
                // back along it.
                if (!(along > 0)) continue;
            }
            const double delta = std::abs(Distance(p, k) - r);
            // best starts at the pixel tolerance and shrinks, so the nearest circle wins and a
            // later candidate wins a tie. The sign test keeps the bulge on the pointer's side of
            // the chord.
            if (delta <= best && Dot(y - s, w) * cursor_side > 0) {
                snap = TangentSnap{y, candidate.at_vertex != 0};
                best = delta;
            }
        }
    }
    return snap;
}

}  // namespace tools
