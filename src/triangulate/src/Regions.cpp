// Boundary rebuilding: after preparation every contact between rings lies at a shared
// point, so an edge that bounds nothing shows up as a pair of opposite edges between the
// same two points. Dropping those pairs and relinking what is left gives rings that touch
// only at points, with the region strictly on the left of every edge.
#include <algorithm>
#include <cmath>
#include <unordered_map>

#include "Rings.h"

namespace triangulate::detail {
namespace {

struct Edge {
    Vertex from;
    Vertex to;
    bool live = true;
};

bool RingContains(const WorkRing& ring, const Point& p) {
    bool inside = false;
    for (std::size_t i = 0, j = ring.size() - 1; i < ring.size(); j = i++) {
        const Point& a = ring[j].p;
        const Point& b = ring[i].p;
        if ((b.y > p.y) != (a.y > p.y)) {
            // Exact side test against the edge taken upwards.
            const int side = b.y > a.y ? Orient(a, b, p) : Orient(b, a, p);
            if (side > 0) inside = !inside;
        }
    }
    return inside;
}

// A point just right of the ring's first edge (inside a hole ring, outside an outline),
// closer to that edge than to any other edge of the same ring.
Point SampleRightOf(const WorkRing& ring) {
    const Point& a = ring[0].p;
    const Point& b = ring[1].p;
    const Point d = b - a;
    const double length = Length(d);
    const Point mid = a + d * 0.5;
    double offset = 0.25 * length;
    for (std::size_t i = 1; i < ring.size(); ++i) {
        const Point& p = ring[i].p;
        const Point& q = ring[(i + 1) % ring.size()].p;
        const Point e = q - p;
        const double len2 = Dot(e, e);
        const double t = len2 > 0 ? std::clamp(Dot(mid - p, e) / len2, 0.0, 1.0) : 0.0;
        const double dist = Length(mid - (p + e * t));
        if (dist > 0) offset = std::min(offset, 0.25 * dist);
    }
    return mid + Point{d.y, -d.x} * (offset / length);
}

}  // namespace

std::vector<Region> SplitIntoRegions(const std::vector<WorkRing>& rings) {
    // Without shared points the rings touch nowhere: one region, as prepared.
    const bool touching = std::any_of(rings.begin(), rings.end(), [](const WorkRing& ring) {
        return std::any_of(ring.begin(), ring.end(), [](const Vertex& v) { return v.shared; });
    });
    if (!touching) return {rings};

    std::vector<Edge> edges;
    for (const WorkRing& ring : rings) {
        for (std::size_t i = 0; i < ring.size(); ++i) edges.push_back({ring[i], ring[(i + 1) % ring.size()]});
    }
    // Opposite pairs cancel.
    std::unordered_map<EdgeKey, std::vector<std::size_t>, EdgeKeyHash> by_key;
    for (std::size_t e = 0; e < edges.size(); ++e) {
        by_key[{PointKey::Of(edges[e].from.p), PointKey::Of(edges[e].to.p)}].push_back(e);
    }
    for (std::size_t e = 0; e < edges.size(); ++e) {
        if (!edges[e].live) continue;
        const auto twin = by_key.find({PointKey::Of(edges[e].to.p), PointKey::Of(edges[e].from.p)});
        if (twin == by_key.end()) continue;
        for (std::size_t t : twin->second) {
            if (edges[t].live) {
                edges[t].live = false;
                edges[e].live = false;
                break;
            }
        }
    }
    // Each edge continues with the outgoing edge at its end that is nearest clockwise from
    // the way back: the region's corner there lies between the two.
    std::unordered_map<PointKey, std::vector<std::size_t>, PointKeyHash> outgoing;
    for (std::size_t e = 0; e < edges.size(); ++e) {
        if (edges[e].live) outgoing[PointKey::Of(edges[e].from.p)].push_back(e);
    }
    auto successor = [&](std::size_t e) {
        const std::vector<std::size_t>& candidates = outgoing[PointKey::Of(edges[e].to.p)];
        const Point& centre = edges[e].to.p;
        const Point& back = edges[e].from.p;
        std::size_t best = candidates.front();
        for (std::size_t c : candidates) {
            if (CompareAngle(centre, back, edges[best].to.p, edges[c].to.p) < 0) best = c;
        }
        return best;
    };
    std::vector<WorkRing> outlines, holes;
    std::vector<bool> used(edges.size(), false);
    for (std::size_t start = 0; start < edges.size(); ++start) {
        if (!edges[start].live || used[start]) continue;
        WorkRing ring;
        for (std::size_t e = start; !used[e]; e = successor(e)) {
            used[e] = true;
            ring.push_back(edges[e].from);
        }
        if (ring.size() < 3) continue;
        const double area = SignedArea(ring);
        if (area > 0) {
            outlines.push_back(std::move(ring));
        } else if (area < 0) {
            holes.push_back(std::move(ring));
        }
    }
    std::vector<Region> regions;
    std::vector<double> areas;
    for (WorkRing& outline : outlines) {
        areas.push_back(SignedArea(outline));
        regions.push_back({std::move(outline)});
    }
    // A hole belongs to the smallest outline around it.
    for (WorkRing& hole : holes) {
        std::size_t owner = regions.size();
        if (regions.size() == 1) {
            owner = 0;
        } else {
            const Point inside = SampleRightOf(hole);
            for (std::size_t r = 0; r < regions.size(); ++r) {
                if ((owner == regions.size() || areas[r] < areas[owner]) && RingContains(regions[r][0], inside)) owner = r;
            }
        }
        if (owner < regions.size()) regions[owner].push_back(std::move(hole));
    }
    return regions;
}

}  // namespace triangulate::detail
