/*
 * Turns one face's rings into triangles by working in the face's plane. The normal of the outer
 * ring gives two in-plane axes, all rings are projected onto them and triangulated flat, and the
 * resulting indices are applied to the unprojected points and wound about the normal. A single
 * ring of three or four points first tries a path on the stack; where that gives nothing, the full
 * path decides and words the error. Both paths must compute the same normal and frame, so a change
 * to one belongs in the other.
 */
#include "scene/TriangulateFace.h"

#include <array>
#include <cmath>
#include <span>
#include <string>
#include <utility>

#include "cgmath/Affine3.h"
#include "cgmath/Tolerance.h"
#include "scene/src/RingTriangulation.h"

namespace scene {
namespace detail {
namespace {

using Point = cgmath::Point3<double>;

std::string FaceText(model::EntityId face) { return std::to_string(face.value); }

// Also the answer for a face with no rings and for a handle that is not live.
SceneError DegenerateNormal(model::EntityId face) {
    return SceneError{0, "face " + FaceText(face) + " has a degenerate normal"};
}

// "4,3" for rings of four and three points.
std::string LoopSizes(std::span<const std::uint32_t> ring_sizes) {
    std::string sizes;
    for (const std::uint32_t size : ring_sizes) {
        if (!sizes.empty()) {
            sizes += ',';
        }
        sizes += std::to_string(size);
    }
    return sizes;
}

// Where X stops being a safe auxiliary axis for a face's frame.
constexpr double kNearXAxis = 0.9;

// In-plane axes (u, v) with (u, v, n) right-handed. The auxiliary axis is X
// unless the normal lies within about 25 degrees of it (|n.x| >= 0.9).
std::expected<std::pair<Point, Point>, SceneError> ProjectionBasis(model::EntityId face, const Point& n) {
    // For n = (0, 0, 1) the auxiliary axis is X and w = (0, 1, 0), so u = (0, 1, 0) and v = (-1,
    // 0, 0), and u x v gives n again.
    const Point auxiliary = std::abs(n.x) < kNearXAxis ? Point{1, 0, 0} : Point{0, 1, 0};
    const Point w = cgmath::Cross(n, auxiliary);
    const double length = cgmath::Length(w);
    // For a unit normal the length stays above 0.43 (the root of 1 - 0.81), so this catches
    // normals that are not finite or far from unit length.
    if (!std::isfinite(length) || length <= cgmath::kNormalLengthTolerance) {
        return std::unexpected(SceneError{0, "face " + FaceText(face) + " has no projection basis"});
    }
    const Point u = w / length;
    return std::pair{u, cgmath::Cross(n, u)};
}

// The triangulator's indices for the projected rings, empty when it finds none.
void FindTriangles(Triangulator triangulator, RingTriangles& result) {
    // The small triangulator takes one ring, so a face with holes goes straight to the general
    // one.
    if (triangulator == Triangulator::WithShortcuts && result.flat.size() == 1) {
        if (const auto small = triangulate::TriangulateConvexSmall(result.flat.front())) {
            result.indices.assign(small->indices.begin(), small->indices.begin() + small->count);
            return;
        }
    }
    result.indices = triangulate::Triangulate(result.flat);
}

// Turns every triangle counter-clockwise about `n`. The triangulator winds
// every triangle alike, so the first one decides for all.
void OrientAbout(const Point& n, std::span<const Point> points, std::span<std::uint32_t> indices) {
    // Reads the first triangle unchecked, so callers must pass at least one.
    const Point& a = points[indices[0]];
    const Point& b = points[indices[1]];
    const Point& c = points[indices[2]];
    // A negative product means clockwise seen from the normal's side; swapping the last two
    // corners, (0, 1, 2) to (0, 2, 1), reverses a triangle.
    if (cgmath::Dot(cgmath::Cross(b - a, c - a), n) < 0) {
        for (std::size_t i = 0; i < indices.size(); i += 3) {
            std::swap(indices[i + 1], indices[i + 2]);
        }
    }
}

}  // namespace

// Computed on the stack exactly as TriangulateRings computes a face's normal,
// frame and projection, with the triangles of the small triangulator, which
// gives the general one's.
std::optional<SmallRingTriangles> TriangulateSmallRing(std::span<const Point> ring) {
    const std::size_t n = ring.size();
    if (n != 3 && n != 4) {
        return std::nullopt;
    }
    // Newell's method, summed in the order model::PolygonNormal sums.
    Point sum{};
    for (std::size_t i = 0; i < n; ++i) {
        const Point& p = ring[i];
        const Point& q = i + 1 < n ? ring[i + 1] : ring[0];
        // The sum points along the normal and is twice the ring's area long. For (0,0,0), (1,0,0),
        // (0,1,0) the z terms are 0, 1 and 0, giving (0, 0, 1) for an area of 0.5.
        sum.x += (p.y - q.y) * (p.z + q.z);
        sum.y += (p.z - q.z) * (p.x + q.x);
        sum.z += (p.x - q.x) * (p.y + q.y);
    }
    const double m = cgmath::Length(sum);
    if (!std::isfinite(m) || m <= cgmath::kNormalLengthTolerance) {
        return std::nullopt;
    }
    // Multiplying by 1 / m and dividing by m can round differently, so another form here may break
    // the exact match with the full path's normal.
    const Point normal = sum * (1.0 / m);
    const Point auxiliary = std::abs(normal.x) < kNearXAxis ? Point{1, 0, 0} : Point{0, 1, 0};
    const Point w = cgmath::Cross(normal, auxiliary);
    const double length = cgmath::Length(w);
    if (!std::isfinite(length) || length <= cgmath::kNormalLengthTolerance) {
        return std::nullopt;
    }
    const Point u = w / length;
    const Point v = cgmath::Cross(normal, u);
    std::array<cgmath::Point2<double>, 4> projected;
    for (std::size_t i = 0; i < n; ++i) {
        projected[i] = {cgmath::Dot(ring[i], u), cgmath::Dot(ring[i], v)};
    }
    const auto small = triangulate::TriangulateConvexSmall(std::span(projected.data(), n));
    if (!small) {
        return std::nullopt;
    }
    SmallRingTriangles result;
    result.normal = normal;
    result.indices = small->indices;
    result.count = small->count;
    OrientAbout(normal, ring, std::span(result.indices.data(), result.count));
    return result;
}

std::expected<void, SceneError> TriangulateRings(model::EntityId face, std::span<const Point> points,
                                                 std::span<const std::uint32_t> ring_sizes, Triangulator triangulator,
                                                 RingTriangles& result) {
    if (ring_sizes.empty()) {
        return std::unexpected(DegenerateNormal(face));
    }
    // Checked for all rings before the normal is computed, so a hole with too few points is
    // reported ahead of a degenerate outer ring.
    for (const std::uint32_t size : ring_sizes) {
        if (size < 3) {
            return std::unexpected(SceneError{0, "face has fewer than three distinct render vertices"});
        }
    }
    if (triangulator == Triangulator::WithShortcuts && ring_sizes.size() == 1 && ring_sizes.front() <= 4) {
        // An empty answer is no error yet: the ring may be concave, and the steps below settle it.
        if (const auto small = TriangulateSmallRing(points.first(ring_sizes.front()))) {
            result.normal = small->normal;
            result.indices.assign(small->indices.begin(), small->indices.begin() + small->count);
            return {};
        }
    }
    // Only the outer ring sets the normal; holes are projected into the same frame.
    result.outer.assign(points.begin(), points.begin() + ring_sizes.front());
    const std::optional<Point> normal = model::PolygonNormal(result.outer);
    if (!normal) {
        return std::unexpected(DegenerateNormal(face));
    }
    const Point n = *normal;
    const auto basis = ProjectionBasis(face, n);
    if (!basis) {
        return std::unexpected(basis.error());
    }
    const auto& [u, v] = *basis;

    result.normal = n;
    result.flat.resize(ring_sizes.size());
    // Runs on across the rings, so that indices over the flat rings fit `points` directly: with
    // rings of 4 and 3 points, the hole's first point is points[4].
    std::size_t next = 0;
    for (std::size_t r = 0; r < ring_sizes.size(); ++r) {
        triangulate::Ring& projected = result.flat[r];
        projected.clear();
        for (std::uint32_t i = 0; i < ring_sizes[r]; ++i, ++next) {
            const Point& p = points[next];
            projected.push_back({cgmath::Dot(p, u), cgmath::Dot(p, v)});
        }
    }

    FindTriangles(triangulator, result);
    if (result.indices.empty() || result.indices.size() % 3 != 0) {
        return std::unexpected(SceneError{
            1, "failed to triangulate face " + FaceText(face) + " with loop sizes [" + LoopSizes(ring_sizes) + "]"});
    }
    // Has to come before OrientAbout, which reads points by these indices without a check.
    for (const std::uint32_t index : result.indices) {
        if (index >= points.size()) {
            return std::unexpected(
                SceneError{1, "triangulation produced an invalid vertex for face " + FaceText(face)});
        }
    }
    OrientAbout(n, points, result.indices);
    return {};
}

}  // namespace detail

std::expected<model::detail::TriangulatedPolygon, SceneError> TriangulateFace(const model::Face& face) {
    // A handle that is not live has no loops; reading its rings would be a kernel
    // invariant violation, so it is refused like a face without rings.
    if (!face.IsValid()) {
        return std::unexpected(detail::DegenerateNormal(face.GetId()));
    }
    model::detail::TriangulatedPolygon polygon;
    std::vector<std::uint32_t> ring_sizes;
    for (const auto& ring : model::FaceLoopPoints(face, cgmath::Affine3<double>::Identity())) {
        polygon.vertices.insert(polygon.vertices.end(), ring.begin(), ring.end());
        ring_sizes.push_back(static_cast<std::uint32_t>(ring.size()));
    }
    detail::RingTriangles triangles;
    if (auto done = detail::TriangulateRings(face.GetId(), polygon.vertices, ring_sizes,
                                             detail::Triangulator::WithShortcuts, triangles);
        !done) {
        return std::unexpected(std::move(done.error()));
    }
    // The indices count into polygon.vertices, since the rings were triangulated in the order they
    // were appended there.
    polygon.indices = std::move(triangles.indices);
    polygon.normal = triangles.normal;
    return polygon;
}

}  // namespace scene
