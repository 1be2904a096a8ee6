#include "model/src/geometry/PlanarArrangement.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <optional>
#include <set>
#include <utility>

#include "cgmath/Tolerance.h"
#include "model/src/MutationWriter.h"
#include "model/src/OperationHistory.h"

namespace model::detail::extrusion {
namespace {

using P2 = cgmath::Point2<double>;
using P3 = cgmath::Point3<double>;

P3 ClosestOnSegment(const P3& p, const P3& a, const P3& b) {
    const P3 d = b - a;
    const double len2 = Dot(d, d);
    const double t = len2 > 0 ? std::clamp(Dot(p - a, d) / len2, 0.0, 1.0) : 0.0;
    return a + d * t;
}

// How far beside a boundary point m a sample may go: from `start`, down to a quarter of
// the distance to every segment that passes farther than 1e-9 m from m, and never past
// 1e-7 m; so the sample stays on the same side of every such segment, however thin the region.
// Segments 4e-7 m or more away cannot lower the offset below its 1e-7 m cap, so only those
// the index finds near m are measured.
double SampleOffset(const std::vector<CutSegment>& segments, const SegmentIndex& index, const P3& m, double start) {
    double offset = start;
    for (const std::size_t i : index.Near(m)) {
        const CutSegment& r = segments[i];
        const double dist = Distance(m, ClosestOnSegment(m, r.start, r.end));
        if (dist > cgmath::kLengthTolerance) offset = std::min(offset, dist / 4);
    }
    return std::min(offset, cgmath::kSampleOffset);
}

// The point at `offset` to the left of the 2-D direction a -> b, beside mid.
P2 LeftOf(const P2& a, const P2& b, const P2& mid, double offset) {
    const P2 d = b - a;
    return mid + P2{-d.y, d.x} * (offset / Length(d));
}

const P3& VertexPosition(const ModelState& state, EntityId id) {
    return std::get<VertexData>(state.FindSlot(id)->payload).position;
}

// The edge's start and end in the loop's walking direction.
std::pair<EntityId, EntityId> WalkedEnds(const ModelState& state, const EdgeRing& ring, std::size_t i) {
    const EdgeData& edge = std::get<EdgeData>(state.FindSlot(ring.edges[i])->payload);
    return ring.reversed[i] ? std::pair{edge.end, edge.start} : std::pair{edge.start, edge.end};
}

// The scratch graph: vertices matched within 1e-9 m in creation order, one edge per vertex pair.
class ScratchGraph {
public:
    explicit ScratchGraph(MutationWriter& writer) : writer_(writer) {}

    void AddEdge(const P3& p0, const P3& p1) {
        const std::uint64_t v0 = Vertex(p0);
        const std::uint64_t v1 = Vertex(p1);
        if (!keys_.insert({std::min(v0, v1), std::max(v0, v1)}).second) return;
        EdgeData edge;
        edge.start = EntityId{v0};
        edge.end = EntityId{v1};
        edges_.push_back(EntityId{writer_.CreateEntity(1, edge)});
    }

    const std::vector<EntityId>& Edges() const { return edges_; }

private:
    // The first vertex made within 1e-9 m of p, else a new one. Points that coincide differ
    // by at most 1e-9 m in x, so only vertices within a slightly wider x range are compared.
    std::uint64_t Vertex(const P3& p) {
        constexpr double kXWindow = 2 * cgmath::kLengthTolerance;
        std::optional<std::size_t> first;
        if (std::isfinite(p.x)) {
            for (auto it = by_x_.lower_bound(p.x - kXWindow); it != by_x_.end() && it->first <= p.x + kXWindow; ++it) {
                if ((!first || it->second < *first) && PointsCoincide(vertices_[it->second].first, p)) first = it->second;
            }
        } else {
            for (std::size_t k = 0; k < vertices_.size() && !first; ++k)
                if (PointsCoincide(vertices_[k].first, p)) first = k;
        }
        if (first) return vertices_[*first].second;
        const std::uint64_t id = writer_.CreateEntity(0, VertexData{p});
        if (std::isfinite(p.x)) by_x_.emplace(p.x, vertices_.size());
        vertices_.push_back({p, id});
        return id;
    }

    MutationWriter& writer_;
    std::vector<std::pair<P3, std::uint64_t>> vertices_;
    // Index into vertices_ of each vertex with a finite x, by x.
    std::multimap<double, std::size_t> by_x_;
    std::set<std::pair<std::uint64_t, std::uint64_t>> keys_;
    std::vector<EntityId> edges_;
};

// Every boundary edge longer than 1e-9 m, in ring order, kept when `near` holds for its ends.
template <typename Near>
std::vector<CutSegment> BoundarySegments(std::span<const Polygon> polygons, const Near& near) {
    std::vector<CutSegment> segments;
    for (const Polygon& polygon : polygons) {
        for (const PolygonRing& ring : polygon) {
            for (std::size_t j = 0; j < ring.size(); ++j) {
                const P3& a = ring[j];
                const P3& b = ring[(j + 1) % ring.size()];
                if (Distance(a, b) > cgmath::kLengthTolerance && near(a, b)) segments.push_back({a, b});
            }
        }
    }
    return segments;
}

// The regions of the arrangement of `segments` (ArrangeRegions from its contact step on).
std::vector<Polygon> ArrangeSegments(std::vector<CutSegment> segments, const Plane& plane, const RegionPredicate& keep);

}  // namespace

std::vector<Polygon> ArrangeRegions(std::span<const Polygon> polygons, const Plane& plane, const RegionPredicate& keep) {
    return ArrangeSegments(BoundarySegments(polygons, [](const P3&, const P3&) { return true; }), plane, keep);
}

std::vector<Polygon> ArrangeRegionsWithin(std::span<const Polygon> polygons, const Plane& plane,
                                          const RegionPredicate& keep, const cgmath::BBox3<double>& within) {
    // The samples that classify a piece lie within 1e-7 m of it; the margin leaves room for
    // that and for rounding far from the origin.
    constexpr double kMargin = 1e-6;
    constexpr double kRelativeMargin = 1e-9;
    const double reach = kMargin + kRelativeMargin * std::max({std::abs(within.min.x), std::abs(within.min.y),
                                                               std::abs(within.min.z), std::abs(within.max.x),
                                                               std::abs(within.max.y), std::abs(within.max.z)});
    // Where anything is not finite the containment answers follow no box: every edge stays.
    const bool finite = std::isfinite(reach) && std::ranges::all_of(polygons, [](const Polygon& polygon) {
        return std::ranges::all_of(polygon, [](const PolygonRing& ring) { return std::ranges::all_of(ring, IsFinitePoint); });
    });
    if (!finite) return ArrangeRegions(polygons, plane, keep);
    const P3 low = within.min - P3{reach, reach, reach};
    const P3 high = within.max + P3{reach, reach, reach};
    const auto apart = [](double a, double b, double lo, double hi) { return std::max(a, b) < lo || std::min(a, b) > hi; };
    const auto near = [&](const P3& a, const P3& b) {
        return !apart(a.x, b.x, low.x, high.x) && !apart(a.y, b.y, low.y, high.y) && !apart(a.z, b.z, low.z, high.z);
    };
    return ArrangeSegments(BoundarySegments(polygons, near), plane, keep);
}

namespace {

std::vector<Polygon> ArrangeSegments(std::vector<CutSegment> segments, const Plane& plane, const RegionPredicate& keep) {
    // Segments whose boxes stay apart record no contact; the cut lists are sorted before
    // use, so the order in which pairs are visited does not matter.
    const SegmentIndex index(segments);
    for (const auto& [i, j] : index.NearPairs()) RecordContacts(segments[i], segments[j]);

    // The scratch state lives only for this call; the writer is never committed, so its
    // destruction reverts the scratch entities before the state goes.
    ModelState state;
    ScratchOperation scratch(state);
    MutationWriter writer(state);
    ScratchGraph graph(writer);
    for (CutSegment& segment : segments) {
        std::sort(segment.cuts.begin(), segment.cuts.end());
        const P3 d = segment.end - segment.start;
        for (std::size_t k = 0; k + 1 < segment.cuts.size(); ++k) {
            const P3 p0 = segment.start + d * segment.cuts[k];
            const P3 p1 = segment.start + d * segment.cuts[k + 1];
            const double length = Distance(p0, p1);
            if (length <= cgmath::kLengthTolerance) continue;  // also drops repeated parameters
            const P3 m = p0 + (p1 - p0) * 0.5;
            const double offset = SampleOffset(segments, index, m, length / 4);
            const P2 a = plane.Project(p0);
            const P2 b = plane.Project(p1);
            const P2 mid = plane.Project(m);
            const P2 left = LeftOf(a, b, mid, offset);
            const P2 right = mid - (left - mid);
            if (keep(left) == keep(right)) continue;  // separates nothing wanted from unwanted
            graph.AddEdge(p0, p1);
        }
    }

    const std::vector<PlanarRegion> regions =
        DiscoverPlanarRegions(state, graph.Edges(), plane, RegionSamplePolicy::Adaptive);
    std::vector<Polygon> result;
    for (std::size_t i = 0; i < regions.size(); ++i) {
        const PlanarRegion& region = regions[i];
        const auto [from, to] = WalkedEnds(state, region.ring, 0);
        const P3& p = VertexPosition(state, from);
        const P3& q = VertexPosition(state, to);
        const P3 m = p + (q - p) * 0.5;
        const double offset = SampleOffset(segments, index, m, Distance(p, q) / 4);
        if (!keep(LeftOf(plane.Project(p), plane.Project(q), plane.Project(m), offset))) continue;
        Polygon polygon{RegionRing(state, region)};
        for (std::size_t j = 0; j < regions.size(); ++j) {
            if (regions[j].parent != i) continue;
            PolygonRing hole = RegionRing(state, regions[j]);
            std::reverse(hole.begin(), hole.end());
            polygon.push_back(std::move(hole));
        }
        result.push_back(std::move(polygon));
    }
    return result;
}

}  // namespace

PolygonRing RegionRing(const ModelState& state, const PlanarRegion& region) {
    PolygonRing ring;
    for (std::size_t i = 0; i < region.ring.edges.size(); ++i) {
        ring.push_back(VertexPosition(state, WalkedEnds(state, region.ring, i).first));
    }
    for (bool removed = true; removed && ring.size() > 3;) {
        removed = false;
        for (std::size_t i = 0; i < ring.size(); ++i) {
            const P3& before = ring[(i + ring.size() - 1) % ring.size()];
            const P3& after = ring[(i + 1) % ring.size()];
            if (PointOnSegment(ring[i], before, after)) {
                ring.erase(ring.begin() + static_cast<std::ptrdiff_t>(i));
                removed = true;
                break;
            }
        }
    }
    return ring;
}

bool Overlap(const Polygon& a, const Polygon& b, const Plane& plane) {
    const Polygon pair[] = {a, b};
    const ProjectedPolygon inside_a(a, plane);
    const ProjectedPolygon inside_b(b, plane);
    const auto both = [&](P2 p) { return inside_a.Contains(p) && inside_b.Contains(p); };
    std::optional<cgmath::BBox3<double>> within = PolygonBounds(a);
    // A polygon without points contains nothing.
    if (!within) return false;
    // The wanted area lies in both boxes; where they do not meet, a's box alone bounds it.
    if (const std::optional<cgmath::BBox3<double>> box_b = PolygonBounds(b); box_b && within->Overlaps(*box_b))
        within = cgmath::BBox3<double>{
            {std::max(within->min.x, box_b->min.x), std::max(within->min.y, box_b->min.y), std::max(within->min.z, box_b->min.z)},
            {std::min(within->max.x, box_b->max.x), std::min(within->max.y, box_b->max.y), std::min(within->max.z, box_b->max.z)}};
    return !ArrangeRegionsWithin(pair, plane, both, *within).empty();
}

bool Covered(const Polygon& a, const Polygon& b, const Plane& plane) {
    const Polygon pair[] = {a, b};
    const ProjectedPolygon inside_a(a, plane);
    const ProjectedPolygon inside_b(b, plane);
    const auto outside_b = [&](P2 p) { return inside_a.Contains(p) && !inside_b.Contains(p); };
    const std::optional<cgmath::BBox3<double>> within = PolygonBounds(a);
    if (!within) return true;
    return ArrangeRegionsWithin(pair, plane, outside_b, *within).empty();
}

namespace {

std::expected<std::vector<Polygon>, ModelError> ValidRegions(std::vector<Polygon> regions) {
    for (const Polygon& region : regions) {
        if (auto valid = ValidatePolygon(region); !valid) return std::unexpected(std::move(valid.error()));
    }
    return regions;
}

}  // namespace

std::expected<std::vector<Polygon>, ModelError> ExtractRegions(const std::vector<Polygon>& polygons, const Plane& plane,
                                                               const RegionPredicate& keep) {
    return ValidRegions(ArrangeRegions(polygons, plane, keep));
}

std::expected<std::vector<Polygon>, ModelError> ExtractRegionsWithin(const std::vector<Polygon>& polygons,
                                                                     const Plane& plane, const RegionPredicate& keep,
                                                                     const cgmath::BBox3<double>& within) {
    return ValidRegions(ArrangeRegionsWithin(polygons, plane, keep, within));
}

}  // namespace model::detail::extrusion
