/*
 * Moves planar boundaries sideways by a signed distance and returns the resulting loops in 3D.
 * ComputeOffset validates its input, projects the loops into one 2D frame anchored at the first
 * point, offsets them there and maps the points back. Closed loops are handed together to
 * detail::OffsetClosedPaths, while open paths, and closed ones whose overlaps are to be kept, are
 * mitered vertex by vertex. Open paths then lose their self-crossings in TrimOffsetPolyline unless
 * overlaps are kept. No state outlives a call, and failures come back as errors with a message.
 */
#include "tools/OffsetGeometry.h"

#include <cmath>
#include <limits>
#include <string>

#include "ClipperOffset.h"
#include "tools/TransformOverlay.h"

namespace tools {
namespace {

using Point = cgmath::Point3<double>;
using PlanePoint = std::pair<double, double>;
using detail::PlanePath;

// Distances at most this long (metres) offset nothing.
constexpr double kMinDistance = 1e-9;
// Normals with a squared length at most this are degenerate.
constexpr double kMinNormalSquared = 1e-18;
// Boundary points farther than this (metres) from the plane are off it.
constexpr double kPlaneTolerance = 1e-8;
// The distance weighs this much against the largest plane coordinate in the range guard.
constexpr double kDistanceWeight = 1e6;
// Upper limit in metres for the weighted distance plus the largest plane coordinate. A distance of
// 10 uses up 1e7 of it and leaves 9.9e8 for the coordinates.
constexpr double kCoordinateRange = 1e9;
// Edges and result steps at most this long (metres) are zero length.
constexpr double kZeroLength = 1e-9;
// Miter denominators below this mean two edges run back along each other.
constexpr double kTurnBack = 1e-12;
// Cross products below this mean parallel segments.
constexpr double kParallel = 1e-15;

constexpr std::string_view kNoDistance = "Enter a nonzero offset distance for a planar boundary.";
constexpr std::string_view kEmpty = "Offset boundary is empty.";
constexpr std::string_view kBadSelection = "Select at least two connected coplanar edges or a face.";
constexpr std::string_view kNotPlanar = "Offset edges must lie in one plane.";
constexpr std::string_view kOutOfRange = "Offset is outside the supported coordinate range.";
constexpr std::string_view kZeroEdge = "Offset boundary contains a zero-length edge.";
constexpr std::string_view kTurnsBack = "Offset cannot turn back along the same line.";
constexpr std::string_view kCollapses = "The offset collapses this boundary. Use a smaller distance.";

// ComputeOffset passes in a normal of unit length, so a dot product with it is a height above the
// plane in metres.
struct PlaneFrame {
    Point origin;
    Point normal;
    Point u;
    Point v;
};

// Plane coordinates relative to the first point keep the numbers small.
PlaneFrame MakeFrame(const Point& origin, const Point& n) {
    // The tool measures positive distances along edge × normal, so the signs agree only if u × v
    // points along n.
    const PlaneBasis basis = OrthonormalBasis(n);
    return {origin, n, basis.u, basis.v};
}

// Each vertex at the miter point of its two edges' offset lines.
std::expected<PlanePath, model::ModelError> OffsetByVertices(const PlanePath& path, bool closed, double distance) {
    const std::size_t c = path.size();
    // An open path has one edge fewer than it has points; a closed one also joins the last point
    // to the first.
    const std::size_t m = closed ? c : c - 1;
    std::vector<PlanePoint> normals(m);
    for (std::size_t k = 0; k < m; ++k) {
        const PlanePoint& a = path[k];
        const PlanePoint& b = path[(k + 1) % c];
        const double dx = b.first - a.first, dy = b.second - a.second;
        const double length = std::hypot(dx, dy);
        if (length <= kZeroLength) return std::unexpected(MakeOffsetError(kZeroEdge));
        // Unit normal to the right of the direction of travel: an edge along (1, 0) gets (0, -1).
        // A positive distance therefore grows a counterclockwise loop and shrinks a clockwise one.
        normals[k] = {dy / length, -dx / length};
    }
    PlanePath result(c);
    for (std::size_t j = 0; j < c; ++j) {
        // An open end has a single edge, so both normals are equal there, d becomes 2 and the
        // point moves straight out by the distance.
        const PlanePoint& a = normals[std::min(j, m - 1)];
        const PlanePoint& b = j > 0 ? normals[j - 1] : (closed ? normals[m - 1] : normals[0]);
        const double d = 1 + a.first * b.first + a.second * b.second;
        if (d < kTurnBack) return std::unexpected(MakeOffsetError(kTurnsBack));
        // Dividing by one plus the cosine between the normals keeps both edges at the full
        // distance. For a square corner with normals (0, -1) and (1, 0), d is 1 and a distance of
        // 2 shifts the corner by (2, -2).
        result[j] = {path[j].first + distance * (a.first + b.first) / d,
                     path[j].second + distance * (a.second + b.second) / d};
    }
    return result;
}

}  // namespace

model::ModelError MakeOffsetError(std::string_view message) {
    return model::ModelError(1, std::string(message), {}, {});
}

// Cuts the loops out of an open polyline in place. The segment ending at q[i] is tested against
// later segments that do not share a point with it; at a crossing, q[i] moves there and the points
// up to q[j] go. For (0,0), (4,0), (4,2), (2,2), (2,-1) the first and last segments cross with t =
// 0.5, which leaves (0,0), (2,0), (2,-1).
void TrimOffsetPolyline(std::vector<PlanePoint>& q) {
    if (q.size() < 2) return;
    for (std::size_t i = 1; i + 1 < q.size(); ++i) {
        for (std::size_t j = i + 1; j + 1 < q.size(); ++j) {
            const PlanePoint f{q[i].first - q[i - 1].first, q[i].second - q[i - 1].second};
            const PlanePoint r{q[j + 1].first - q[j].first, q[j + 1].second - q[j].second};
            const double g = f.first * r.second - f.second * r.first;
            if (std::abs(g) < kParallel) continue;
            const PlanePoint w{q[j].first - q[i - 1].first, q[j].second - q[i - 1].second};
            const double t = (w.first * r.second - w.second * r.first) / g;
            const double s = (w.first * f.second - w.second * f.first) / g;
            if (t < 0 || t > 1 || s < 0 || s > 1) continue;
            q[i] = {q[i - 1].first + t * f.first, q[i - 1].second + t * f.second};
            q.erase(q.begin() + static_cast<std::ptrdiff_t>(i + 1), q.begin() + static_cast<std::ptrdiff_t>(j + 1));
            j = i;  // the scan for this i restarts at i + 1
        }
    }
}

std::expected<std::vector<OffsetLoop>, model::ModelError> ComputeOffset(const std::vector<OffsetLoop>& loops,
                                                                        const Point& normal, double distance,
                                                                        bool keep_overlaps) {
    const double normal_squared = Dot(normal, normal);
    // The comparison with the minimum is negated so that a NaN normal is refused as well.
    if (loops.empty() || !std::isfinite(distance) || std::abs(distance) <= kMinDistance ||
        !(normal_squared > kMinNormalSquared) || !std::isfinite(normal_squared)) {
        return std::unexpected(MakeOffsetError(kNoDistance));
    }
    if (loops[0].points.empty()) return std::unexpected(MakeOffsetError(kEmpty));
    const PlaneFrame frame = MakeFrame(loops[0].points[0], normal / std::sqrt(normal_squared));
    const bool closed = loops[0].closed;

    std::vector<PlanePath> paths;
    paths.reserve(loops.size());
    for (const OffsetLoop& loop : loops) {
        // Either every loop is closed or there is exactly one open path, and each needs at least
        // three points.
        if (loop.closed != closed || !(closed || loops.size() == 1) || loop.points.size() < 3) {
            return std::unexpected(MakeOffsetError(kBadSelection));
        }
        PlanePath path;
        path.reserve(loop.points.size());
        for (const Point& p : loop.points) {
            const Point d = p - frame.origin;
            const double squared = Dot(d, d);
            // Negating the comparison catches NaN as well as infinite coordinates, which would
            // slip through a plain "greater than" test.
            if (!(squared <= std::numeric_limits<double>::max()) || std::abs(Dot(frame.normal, d)) > kPlaneTolerance) {
                return std::unexpected(MakeOffsetError(kNotPlanar));
            }
            const double u = Dot(d, frame.u), v = Dot(d, frame.v);
            if (kDistanceWeight * std::abs(distance) + std::max(std::abs(u), std::abs(v)) > kCoordinateRange) {
                return std::unexpected(MakeOffsetError(kOutOfRange));
            }
            path.emplace_back(u, v);
        }
        paths.push_back(std::move(path));
    }

    std::vector<PlanePath> results;
    if (closed && !keep_overlaps) {
        std::optional<std::vector<PlanePath>> offset = detail::OffsetClosedPaths(paths, distance);
        if (!offset) return std::unexpected(MakeOffsetError(kOutOfRange));
        results = std::move(*offset);
    } else {
        for (const PlanePath& path : paths) {
            auto offset = OffsetByVertices(path, closed, distance);
            if (!offset) return std::unexpected(offset.error());
            if (!closed && !keep_overlaps) TrimOffsetPolyline(*offset);
            results.push_back(std::move(*offset));
        }
    }

    std::vector<OffsetLoop> kept;
    for (const PlanePath& path : results) {
        OffsetLoop loop{{}, closed};
        for (const auto& [u, v] : path) {
            // Height above the plane was dropped by the projection, so a point that was within the
            // tolerance but slightly off comes back on the plane.
            const Point p = frame.origin + frame.u * u + frame.v * v;
            if (loop.points.empty() || Length(p - loop.points.back()) > kZeroLength) loop.points.push_back(p);
        }
        // A loop with too few distinct points left is dropped without an error as long as another
        // one survives.
        if (loop.points.size() >= (closed ? 3u : 2u)) kept.push_back(std::move(loop));
    }
    if (kept.empty()) return std::unexpected(MakeOffsetError(kCollapses));
    return kept;
}

}  // namespace tools
