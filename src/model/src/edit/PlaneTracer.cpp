// Tracing loops of coplanar edges around a few starting edges.
#include "model/src/edit/PlaneTracer.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>

#include "cgmath/Tolerance.h"

namespace model::detail {
namespace {

using Point2 = cgmath::Point2<double>;

// Traced loops longer than this are left to the whole-context discovery.
constexpr std::size_t kMaxLoopLength = 1 << 16;
// Traces whose |area| is at most this (square metres) bound nothing, as in region discovery.
constexpr double kMinRegionArea = 1e-9;
// Loops of up to this many half-edges are traced outright; a longer one may
// first be checked for facing the open plane.
constexpr std::size_t kShortLoopLength = 8;
// A ray showing a side open crosses at most this many cells of the index.
constexpr double kMaxRayCells = 16;
// An edge passing a ray closer than this (metres) meets it.
constexpr double kRayClearance = 1e3 * cgmath::kLengthTolerance;

double DistanceToSegment(const Point2& p, const Point2& a, const Point2& b) {
    const Point2 ab = b - a;
    const double squared = cgmath::Dot(ab, ab);
    const double t = squared > 0 ? std::clamp(cgmath::Dot(p - a, ab) / squared, 0.0, 1.0) : 0.0;
    return cgmath::Length(a + ab * t - p);
}

// Whether segments p-q and a-b cross or pass within `clearance` of each other.
bool SegmentsMeet(const Point2& p, const Point2& q, const Point2& a, const Point2& b, double clearance) {
    const double side_a = cgmath::Cross(q - p, a - p);
    const double side_b = cgmath::Cross(q - p, b - p);
    const double side_p = cgmath::Cross(b - a, p - a);
    const double side_q = cgmath::Cross(b - a, q - a);
    if (((side_a > 0 && side_b < 0) || (side_a < 0 && side_b > 0)) &&
        ((side_p > 0 && side_q < 0) || (side_p < 0 && side_q > 0))) {
        return true;
    }
    return DistanceToSegment(p, a, b) <= clearance || DistanceToSegment(q, a, b) <= clearance ||
           DistanceToSegment(a, p, q) <= clearance || DistanceToSegment(b, p, q) <= clearance;
}

}  // namespace

bool PlaneTracer::OnPlane(EntityId vertex) {
    const auto [it, inserted] = on_plane_.try_emplace(vertex.value, false);
    if (inserted) it->second = plane_.Contains(PositionOf(vertex));
    return it->second;
}

// The outgoing half-edges at `vertex` of the live edges with both ends on the
// plane, sorted by angle as region discovery sorts them; null on equal angles.
const std::vector<std::pair<double, HalfEdge>>* PlaneTracer::Outgoing(EntityId vertex) {
    const auto [it, inserted] = outgoing_.try_emplace(vertex.value);
    std::optional<std::vector<std::pair<double, HalfEdge>>>& cached = it->second;
    if (!inserted) return cached ? &*cached : nullptr;
    std::vector<std::pair<double, HalfEdge>> out;
    out.reserve(index_.Links(vertex.value).size());
    for (const std::uint64_t id : index_.Links(vertex.value)) {
        const EdgeData* edge = LiveEdge(id);
        if (edge == nullptr || edge->start == edge->end || IsExcluded(id)) continue;
        if (edge->start != vertex && edge->end != vertex) continue;
        if (!OnPlane(edge->start) || !OnPlane(edge->end)) continue;
        const Point2 d = plane_.Project(PositionOf(edge->end)) - plane_.Project(PositionOf(edge->start));
        const bool reversed = edge->end == vertex;
        out.push_back({reversed ? std::atan2(-d.y, -d.x) : std::atan2(d.y, d.x), HalfEdge{id, reversed}});
    }
    std::sort(out.begin(), out.end(), [](const auto& x, const auto& y) { return x.first < y.first; });
    for (std::size_t i = 1; i < out.size(); ++i) {
        if (!(out[i - 1].first < out[i].first)) return nullptr;
    }
    cached = std::move(out);
    return &*cached;
}

// The closed walk through `start`, turning as sharply left as possible at
// every vertex and passing over the edges in `bridges_`: TooLong beyond
// `limit` half-edges, Stuck at an edge it cannot leave.
PlaneTracer::WalkEnd PlaneTracer::Walk(HalfEdge start, std::vector<HalfEdge>& halves, std::size_t limit) {
    halves.clear();
    HalfEdge current = start;
    while (true) {
        if (halves.size() > limit) return WalkEnd::TooLong;
        halves.push_back(current);
        const EdgeData& edge = *LiveEdge(current.edge);
        const EntityId to = current.reversed ? edge.start : edge.end;
        const std::vector<std::pair<double, HalfEdge>>* outgoing = Outgoing(to);
        if (outgoing == nullptr) return WalkEnd::Stuck;
        const std::vector<std::pair<double, HalfEdge>>& list = *outgoing;
        const HalfEdge twin{current.edge, !current.reversed};
        const auto place =
            std::find_if(list.begin(), list.end(), [&](const auto& entry) { return entry.second == twin; });
        if (place == list.end()) return WalkEnd::Stuck;
        // The entry before the twin, cyclically, that is no bridge.
        std::size_t k = static_cast<std::size_t>(place - list.begin());
        HalfEdge next = twin;
        for (std::size_t step = 0; step < list.size(); ++step) {
            k = k == 0 ? list.size() - 1 : k - 1;
            if (!bridges_.contains(list[k].second.edge)) {
                next = list[k].second;
                break;
            }
        }
        if (next == start) return WalkEnd::Closed;
        current = next;
    }
}

bool PlaneTracer::OpensOutward(HalfEdge half) {
    const std::optional<cgmath::BBox3<double>>& everything = index_.PlacedExtent();
    const EdgeData* edge = LiveEdge(half.edge);
    if (!everything || edge == nullptr || edge->start == edge->end) return false;
    const cgmath::Point3<double> from = PositionOf(half.reversed ? edge->end : edge->start);
    const cgmath::Point3<double> to = PositionOf(half.reversed ? edge->start : edge->end);
    const cgmath::Point3<double> origin = (from + to) * 0.5;
    if (!everything->Contains(origin)) return false;
    const Point2 along = plane_.Project(to) - plane_.Project(from);
    const double length = cgmath::Length(along);
    if (!(length > 0)) return false;
    const Point2 unit = along / length;
    const Point2 left{-unit.y, unit.x};
    // Straight out to the left, and turned half-way towards either end.
    const double half_turn = std::sqrt(0.5);
    struct Ray {
        Point2 direction;
        cgmath::Point3<double> direction_3d;
        double length = 0;
    };
    std::array<Ray, 3> rays{Ray{left}, Ray{(left + unit) * half_turn}, Ray{(left - unit) * half_turn}};
    // Each runs until it has left the box of everything by a clear margin.
    const double margin = 2 * kRayClearance;
    const double low[3] = {everything->min.x - margin, everything->min.y - margin, everything->min.z - margin};
    const double high[3] = {everything->max.x + margin, everything->max.y + margin, everything->max.z + margin};
    for (Ray& ray : rays) {
        ray.direction_3d = plane_.x_axis * ray.direction.x + plane_.y_axis * ray.direction.y;
        const double o[3] = {origin.x, origin.y, origin.z};
        const double d[3] = {ray.direction_3d.x, ray.direction_3d.y, ray.direction_3d.z};
        ray.length = std::numeric_limits<double>::infinity();
        for (int a = 0; a < 3; ++a) {
            if (d[a] > 0) ray.length = std::min(ray.length, (high[a] - o[a]) / d[a]);
            if (d[a] < 0) ray.length = std::min(ray.length, (low[a] - o[a]) / d[a]);
        }
    }
    std::sort(rays.begin(), rays.end(), [](const Ray& x, const Ray& y) { return x.length < y.length; });
    const Point2 origin_2d = plane_.Project(origin);
    for (const Ray& ray : rays) {
        if (!(ray.length > 0) || ray.length > kMaxRayCells * index_.CellSize()) break;
        if (RayIsClear(half.edge, origin, ray.direction_3d, origin_2d, ray.direction, ray.length)) return true;
    }
    return false;
}

// Whether no edge of the plane but `from_edge` meets the ray, read cell by
// cell from the index.
bool PlaneTracer::RayIsClear(std::uint64_t from_edge, const cgmath::Point3<double>& origin,
                             const cgmath::Point3<double>& direction, const Point2& origin_2d,
                             const Point2& direction_2d, double length) {
    const Point2 end_2d = origin_2d + direction_2d * length;
    const cgmath::Point3<double> pad{kRayClearance, kRayClearance, kRayClearance};
    const double step = index_.CellSize();
    bool clear = true;
    for (double t = 0; t < length && clear; t += step) {
        cgmath::BBox3<double> box = cgmath::BBox3<double>::FromPoint(origin + direction * t);
        box.Extend(origin + direction * std::min(length, t + step));
        box.min = box.min - pad;
        box.max = box.max + pad;
        index_.ForEachVertexOrEdgeNear(box, [&](std::uint64_t id) {
            if (!clear || id == from_edge || IsExcluded(id)) return;
            const EdgeData* edge = LiveEdge(id);
            if (edge == nullptr || edge->start == edge->end) return;
            if (!OnPlane(edge->start) || !OnPlane(edge->end)) return;
            clear = !SegmentsMeet(Project(edge->start), Project(edge->end), origin_2d, end_2d, kRayClearance);
        });
    }
    return clear;
}

// The trace of region discovery through `start` (whose edges are no bridges
// there): the walk of the whole graph through it, with the edges it passes
// both ways (bridges) left out, must close into one simple loop. Empty when
// the walk was met before, holds no loop, or bounds nothing; sets `failed`
// when the loop touches itself or more than one loop remains.
std::optional<Trace> PlaneTracer::TraceFrom(HalfEdge start, bool& failed) {
    if (visited_.contains(start)) return std::nullopt;
    std::vector<HalfEdge> halves;
    halves.reserve(kShortLoopLength + 1);
    WalkEnd end = Walk(start, halves, leave_outside_ ? kShortLoopLength : kMaxLoopLength);
    if (end == WalkEnd::TooLong && leave_outside_) {
        // A long loop facing the open plane runs around the outside of its
        // network: clockwise, enclosed by nothing, it bounds no region.
        if (OpensOutward(start)) return std::nullopt;
        end = Walk(start, halves, kMaxLoopLength);
    }
    if (end != WalkEnd::Closed) {
        failed = true;
        return std::nullopt;
    }
    for (const HalfEdge& h : halves) visited_.insert(h);
    std::vector<std::uint64_t> edges;
    edges.reserve(halves.size());
    for (const HalfEdge& h : halves) edges.push_back(h.edge);
    std::sort(edges.begin(), edges.end());
    bool bridged = false;
    for (std::size_t k = 1; k < edges.size(); ++k) {
        if (edges[k] != edges[k - 1]) continue;
        bridges_.insert(edges[k]);
        bridged = true;
    }
    if (bridged) {
        std::vector<HalfEdge> kept;
        for (const HalfEdge& h : halves) {
            if (!bridges_.contains(h.edge)) kept.push_back(h);
        }
        if (kept.empty()) return std::nullopt;  // a tree bounds nothing
        if (Walk(*std::min_element(kept.begin(), kept.end()), halves, kMaxLoopLength) != WalkEnd::Closed ||
            halves.size() != kept.size()) {
            failed = true;
            return std::nullopt;
        }
        for (const HalfEdge& h : halves) visited_.insert(h);
    }
    Trace trace;
    std::vector<EntityId> entries;
    entries.reserve(halves.size());
    trace.points.reserve(halves.size());
    for (const HalfEdge& h : halves) {
        const EdgeData& edge = *LiveEdge(h.edge);
        const EntityId from = h.reversed ? edge.end : edge.start;
        entries.push_back(from);
        trace.points.push_back(plane_.Project(PositionOf(from)));
    }
    // A loop touching itself at a vertex is left to region discovery.
    std::sort(entries.begin(), entries.end());
    if (std::adjacent_find(entries.begin(), entries.end()) != entries.end()) {
        failed = true;
        return std::nullopt;
    }
    if (halves.size() < 3) return std::nullopt;
    trace.area = SignedArea(trace.points);
    if (!(trace.area > kMinRegionArea) && !(trace.area < -kMinRegionArea)) return std::nullopt;
    // Region discovery starts every trace at its lowest half-edge.
    const std::size_t first =
        static_cast<std::size_t>(std::min_element(halves.begin(), halves.end()) - halves.begin());
    std::rotate(halves.begin(), halves.begin() + static_cast<std::ptrdiff_t>(first), halves.end());
    std::rotate(trace.points.begin(), trace.points.begin() + static_cast<std::ptrdiff_t>(first), trace.points.end());
    trace.ring.edges.reserve(halves.size());
    trace.ring.reversed.reserve(halves.size());
    for (const HalfEdge& h : halves) {
        trace.ring.edges.push_back(EntityId{h.edge});
        trace.ring.reversed.push_back(h.reversed);
    }
    trace.first = halves.front();
    return trace;
}

}  // namespace model::detail
