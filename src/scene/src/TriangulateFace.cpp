#include "scene/TriangulateFace.h"

#include <cmath>
#include <string>
#include <utility>

#include "cgmath/Affine3.h"
#include "cgmath/Tolerance.h"
#include "triangulate/Triangulate.h"

namespace scene {
namespace {

using Point = cgmath::Point3<double>;
using Rings = std::vector<std::vector<Point>>;

std::string FaceText(const model::Face& face) { return std::to_string(face.GetId().value); }

SceneError DegenerateNormal(const model::Face& face) {
    return SceneError{0, "face " + FaceText(face) + " has a degenerate normal"};
}

// "4,3" for rings of four and three points.
std::string LoopSizes(const Rings& rings) {
    std::string sizes;
    for (const auto& ring : rings) {
        if (!sizes.empty()) {
            sizes += ',';
        }
        sizes += std::to_string(ring.size());
    }
    return sizes;
}

// In-plane axes (u, v) with (u, v, n) right-handed. The auxiliary axis is X
// unless the normal lies within about 25 degrees of it (|n.x| >= 0.9).
std::expected<std::pair<Point, Point>, SceneError> ProjectionBasis(const model::Face& face, const Point& n) {
    constexpr double kNearXAxis = 0.9;  // one-off: where X stops being a safe auxiliary axis
    const Point auxiliary = std::abs(n.x) < kNearXAxis ? Point{1, 0, 0} : Point{0, 1, 0};
    const Point w = cgmath::Cross(n, auxiliary);
    const double length = cgmath::Length(w);
    if (!std::isfinite(length) || length <= cgmath::kNormalLengthTolerance) {
        return std::unexpected(SceneError{0, "face " + FaceText(face) + " has no projection basis"});
    }
    const Point u = w / length;
    return std::pair{u, cgmath::Cross(n, u)};
}

}  // namespace

std::expected<model::detail::TriangulatedPolygon, SceneError> TriangulateFace(const model::Face& face) {
    // A handle that is not live has no loops; reading its rings would be a kernel
    // invariant violation, so it is refused like a face without rings.
    if (!face.IsValid()) {
        return std::unexpected(DegenerateNormal(face));
    }
    const Rings rings = model::FaceLoopPoints(face, cgmath::Affine3<double>::Identity());
    if (rings.empty()) {
        return std::unexpected(DegenerateNormal(face));
    }
    for (const auto& ring : rings) {
        if (ring.size() < 3) {
            return std::unexpected(SceneError{0, "face has fewer than three distinct render vertices"});
        }
    }
    const std::optional<Point> normal = model::PolygonNormal(rings.front());
    if (!normal) {
        return std::unexpected(DegenerateNormal(face));
    }
    const Point n = *normal;
    const auto basis = ProjectionBasis(face, n);
    if (!basis) {
        return std::unexpected(basis.error());
    }
    const auto& [u, v] = *basis;

    model::detail::TriangulatedPolygon result;
    result.normal = n;
    std::vector<triangulate::Ring> flat_rings;
    flat_rings.reserve(rings.size());
    std::size_t point_count = 0;
    for (const auto& ring : rings) {
        point_count += ring.size();
    }
    result.vertices.reserve(point_count);
    for (const auto& ring : rings) {
        triangulate::Ring& projected = flat_rings.emplace_back();
        projected.reserve(ring.size());
        for (const Point& p : ring) {
            projected.push_back({cgmath::Dot(p, u), cgmath::Dot(p, v)});
            result.vertices.push_back(p);
        }
    }

    result.indices = triangulate::Triangulate(flat_rings);
    if (result.indices.empty() || result.indices.size() % 3 != 0) {
        return std::unexpected(SceneError{
            1, "failed to triangulate face " + FaceText(face) + " with loop sizes [" + LoopSizes(rings) + "]"});
    }
    for (const std::uint32_t index : result.indices) {
        if (index >= result.vertices.size()) {
            return std::unexpected(
                SceneError{1, "triangulation produced an invalid vertex for face " + FaceText(face)});
        }
    }

    // The triangulator winds every triangle alike, so the first one decides for all.
    const Point& a = result.vertices[result.indices[0]];
    const Point& b = result.vertices[result.indices[1]];
    const Point& c = result.vertices[result.indices[2]];
    if (cgmath::Dot(cgmath::Cross(b - a, c - a), n) < 0) {
        for (std::size_t i = 0; i < result.indices.size(); i += 3) {
            std::swap(result.indices[i + 1], result.indices[i + 2]);
        }
    }
    return result;
}

}  // namespace scene
