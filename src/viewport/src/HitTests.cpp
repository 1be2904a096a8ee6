// Hit tests over the view's camera and the query scene's face records.
#include "viewport/HitTests.h"

#include <algorithm>
#include <cmath>

#include "cgmath/Tolerance.h"
#include "model/Geometry.h"
#include "viewport/BoxQueries.h"
#include "viewport/View.h"

namespace viewport::detail {
namespace {

using Point = cgmath::Point3<double>;

// Relative margin by which a face must lie before a point to hide it, so that the
// faces through the point never do.
constexpr double kOcclusionMargin = 1e-7;
// |unit normal . unit ray direction| below which a ray runs along a face's plane.
constexpr double kAlongPlaneDot = 1e-12;

double Component(const Point& p, int axis) { return axis == 0 ? p.x : (axis == 1 ? p.y : p.z); }

// Axis of the normal's largest component. Dropping it flattens the polygon onto the coordinate
// plane it faces most, so it cannot collapse to a line: (0, 0.6, 0.8) drops z (2).
int DroppedAxis(const Point& n) {
    const double ax = std::abs(n.x);
    const double ay = std::abs(n.y);
    const double az = std::abs(n.z);
    if (ax > ay && ax > az) return 0;
    return ay > az ? 1 : 2;
}

}  // namespace

// A camera that fails validation is reported as a point not in front, so callers need only one
// check. The camera is validated on every call.
ProjectedPoint ProjectPoint(const View& view, const Point& point) {
    std::expected<ViewProjection, ViewportError> projection = ValidateCamera(view.GetCamera(), view.GetSize());
    if (!projection) return {{0, 0}, 0, false};
    return projection->Project(point);
}

std::optional<PickRay> FindPickRay(const View& view, cgmath::Point2<float> screen) {
    std::expected<PickRay, ViewportError> ray = view.GetPickRay(screen);
    if (!ray) return std::nullopt;
    return *ray;
}

SegmentDistance DistanceToSegment(cgmath::Point2<float> p, cgmath::Point2<float> a, cgmath::Point2<float> b) {
    const cgmath::Point2<float> d = b - a;
    const float length_squared = cgmath::Dot(d, d);
    float t = 0;
    // Clamping keeps the nearest point on the segment, and a segment of no length keeps t = 0
    // instead of dividing by zero. For a = (0, 0), b = (10, 0), the point (14, 3) gives 1.4,
    // clamped to 1, and distance 5.
    if (length_squared > 0) t = std::clamp(cgmath::Dot(p - a, d) / length_squared, 0.0f, 1.0f);
    return {cgmath::Length(p - (a + d * t)), t};
}

std::optional<FaceHit> IntersectFace(const Point& origin, const Point& direction, const QueryFace& face) {
    return IntersectFace(origin, direction, face.loops);
}

// The first loop is the outline and the others are holes. The parameter counts in lengths of
// `direction`, so it is a distance only for a unit direction, which the parallel test also
// presumes.
std::optional<FaceHit> IntersectFace(const Point& origin, const Point& direction,
                                     const std::vector<std::vector<Point>>& loops) {
    if (loops.empty() || loops.front().empty()) return std::nullopt;
    const std::vector<Point>& outer = loops.front();
    const std::optional<Point> normal = model::PolygonNormal(outer);
    if (!normal) return std::nullopt;
    const double along = cgmath::Dot(*normal, direction);
    if (std::abs(along) < kAlongPlaneDot) return std::nullopt;
    // The normal appears in both products, so its sign cancels and faces are hit from either side.
    const double t = cgmath::Dot(*normal, outer.front() - origin) / along;
    if (t < 0) return std::nullopt;
    const Point hit = origin + direction * t;
    const int axis = DroppedAxis(*normal);
    if (!PointInRing(hit, outer, axis)) return std::nullopt;
    for (std::size_t i = 1; i < loops.size(); ++i) {
        if (PointInRing(hit, loops[i], axis)) return std::nullopt;
    }
    return FaceHit{hit, t};
}

// Even-odd test: counts the edges crossed by a ray towards larger u. The ring closes itself, as j
// starts at the last point, and its winding does not matter.
bool PointInRing(const Point& point, std::span<const Point> ring, int dropped_axis) {
    if (ring.empty()) return false;
    const int u_axis = dropped_axis == 0 ? 1 : 0;
    const int v_axis = dropped_axis == 2 ? 1 : 2;
    const double pu = Component(point, u_axis);
    const double pv = Component(point, v_axis);
    bool inside = false;
    std::size_t j = ring.size() - 1;
    for (std::size_t i = 0; i < ring.size(); j = i++) {
        const double ui = Component(ring[i], u_axis);
        const double vi = Component(ring[i], v_axis);
        const double uj = Component(ring[j], u_axis);
        const double vj = Component(ring[j], v_axis);
        // The half-open comparison counts a vertex shared by two edges once and skips level edges,
        // so vj - vi is never zero in the division. In a square from 0 to 4, the point (1, 2)
        // crosses only the edge at u = 4 and is inside.
        if ((pv < vj) != (pv < vi) && pu < ui + (pv - vi) * (uj - ui) / (vj - vi)) inside = !inside;
    }
    return inside;
}

bool IsPointVisible(const View& view, const QueryScene& scene, const Point& point) {
    if (!ProjectPoint(view, point).in_front) return false;
    const drawing::Camera& camera = view.GetCamera();
    Point origin = camera.GetEye();
    if (!camera.IsPerspective()) {
        // Parallel sight lines do not meet at the eye, so the ray starts where the point's own
        // line crosses the plane through the eye square to the view.
        const Point w = cgmath::Normalized(camera.GetTarget() - camera.GetEye());
        origin = point - w * cgmath::Dot(w, point - camera.GetEye());
    }
    const double length = cgmath::Distance(point, origin);
    const Point direction = (point - origin) / length;
    // Scales with distance but not below 1e-7: at length 1000 a face hides the point only when hit
    // before 999.9999.
    const double tolerance = kOcclusionMargin * std::max(length, 1.0);
    QueryGeometry::Rings scratch;
    // Limiting the search to `length` leaves out faces whose boxes lie wholly beyond the point.
    // The boxes only preselect; the exact intersection decides.
    for (std::uint64_t index : QueryRay(scene.face_trees, scene.face_roots, origin, direction, length)) {
        // The geometric test first: it is cheaper than the visibility of the face's path.
        const RecordSlot face = scene.faces.Locate(index);
        const std::optional<FaceHit> hit = IntersectFace(origin, direction, face.geometry->FaceLoops(face.item, scratch));
        if (hit && length > hit->parameter + tolerance &&
            IsLeafVisible(view, face.geometry->path, face.geometry->shape->faces[face.item].face)) {
            return false;
        }
    }
    return true;
}

}  // namespace viewport::detail
