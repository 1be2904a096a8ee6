// Input preparation and the explicit overlap check of the triangulator.
//
// Sections:
//   1. Cleaning: repeated points, spikes, orientation.
//   2. Edge pairs: crossings are refused, points touching an edge's interior split it.
//   3. Shared points: the rings meeting at one point must not stack area there.
//   4. Nesting: one point beside each ring must have winding number 1.
//
// Together, 2 to 4 ensure that the winding number of every point off the boundary is
// 0 or 1 once the outline runs counter-clockwise and the holes clockwise: adjacent areas
// differ by at most one across any edge, every shared point sees only two adjacent values,
// and one anchored value per ring fixes them to 0 and 1.
#include <algorithm>
#include <cmath>
#include <limits>
#include <unordered_set>

#include "EdgeGrid.h"
#include "Rings.h"

namespace triangulate::detail {
namespace {

// ---------------------------------------------------------------------------
// 1. Cleaning
// ---------------------------------------------------------------------------

// b is the tip of a zero-width spike: the path a -> b -> c runs out and straight back.
bool IsSpike(const Point& a, const Point& b, const Point& c) { return Orient(a, b, c) == 0 && SameSideOf(b, a, c); }

void DropRepeatsAndSpikes(WorkRing& ring) {
    WorkRing out;
    out.reserve(ring.size());
    for (const Vertex& v : ring) {
        if (!out.empty() && out.back().p == v.p) continue;
        out.push_back(v);
        while (out.size() >= 3 && IsSpike(out[out.size() - 3].p, out[out.size() - 2].p, out.back().p)) {
            out.erase(out.end() - 2);
            if (out[out.size() - 2].p == out.back().p) out.pop_back();
        }
    }
    // The closing edge joins the two ends; clean around it until stable.
    for (;;) {
        if (out.size() >= 2 && out.front().p == out.back().p) {
            out.pop_back();
            continue;
        }
        if (out.size() < 3) break;
        const std::size_t n = out.size();
        if (IsSpike(out[n - 2].p, out[n - 1].p, out[0].p)) {
            out.pop_back();
            continue;
        }
        if (IsSpike(out[n - 1].p, out[0].p, out[1].p)) {
            out.erase(out.begin());
            continue;
        }
        break;
    }
    ring = std::move(out);
}

// ---------------------------------------------------------------------------
// 2. Edge pairs
// ---------------------------------------------------------------------------

struct Split {
    std::uint32_t ring = 0;
    std::uint32_t pos = 0;
    Vertex at;
};

class EdgePairs {
public:
    explicit EdgePairs(const std::vector<WorkRing>& rings) : rings_(rings) {}

    // False when two edges cross; otherwise lists the splits of edges touched inside.
    bool Check(std::vector<Split>& splits) const {
        const EdgeGrid grid(rings_);
        return !grid.AnyPair([&](const EdgeGrid::Edge& e, const EdgeGrid::Edge& f) {
            return !Adjacent(e, f) && !CheckPair(e, f, splits);
        });
    }

private:
    const Point& Start(std::uint32_t r, std::uint32_t i) const { return rings_[r][i].p; }
    const Point& End(std::uint32_t r, std::uint32_t i) const { return rings_[r][(i + 1) % rings_[r].size()].p; }
    const Vertex& VertexAt(std::uint32_t r, std::uint32_t i) const { return rings_[r][i % rings_[r].size()]; }

    bool Adjacent(const EdgeGrid::Edge& f, const EdgeGrid::Edge& e) const {
        if (f.ring != e.ring) return false;
        const std::size_t n = rings_[e.ring].size();
        return (f.pos + 1) % n == e.pos || (e.pos + 1) % n == f.pos;
    }

    bool CheckPair(const EdgeGrid::Edge& e, const EdgeGrid::Edge& f, std::vector<Split>& splits) const {
        const Point& a = Start(e.ring, e.pos);
        const Point& b = End(e.ring, e.pos);
        const Point& c = Start(f.ring, f.pos);
        const Point& d = End(f.ring, f.pos);
        const int o1 = Orient(a, b, c);
        const int o2 = Orient(a, b, d);
        const int o3 = Orient(c, d, a);
        const int o4 = Orient(c, d, b);
        if (o1 * o2 < 0 && o3 * o4 < 0) return false;
        if (o1 == 0 && StrictlyBetween(a, b, c)) splits.push_back({e.ring, e.pos, VertexAt(f.ring, f.pos)});
        if (o2 == 0 && StrictlyBetween(a, b, d)) splits.push_back({e.ring, e.pos, VertexAt(f.ring, f.pos + 1)});
        if (o3 == 0 && StrictlyBetween(c, d, a)) splits.push_back({f.ring, f.pos, VertexAt(e.ring, e.pos)});
        if (o4 == 0 && StrictlyBetween(c, d, b)) splits.push_back({f.ring, f.pos, VertexAt(e.ring, e.pos + 1)});
        return true;
    }

    const std::vector<WorkRing>& rings_;
};

// Inserts every split point into its edge, in order along the edge, once per location.
void ApplySplits(std::vector<WorkRing>& rings, std::vector<Split>& splits) {
    if (splits.empty()) return;
    std::sort(splits.begin(), splits.end(), [&](const Split& l, const Split& r) {
        if (l.ring != r.ring) return l.ring < r.ring;
        if (l.pos != r.pos) return l.pos < r.pos;
        // Collinear points on one edge: order them by their distance from its start.
        const Point& a = rings[l.ring][l.pos].p;
        const double dl = std::abs(l.at.p.x - a.x) + std::abs(l.at.p.y - a.y);
        const double dr = std::abs(r.at.p.x - a.x) + std::abs(r.at.p.y - a.y);
        return dl < dr;
    });
    std::size_t s = 0;
    for (std::uint32_t r = 0; r < rings.size(); ++r) {
        if (s == splits.size() || splits[s].ring != r) continue;
        WorkRing out;
        out.reserve(rings[r].size() + 4);
        for (std::uint32_t i = 0; i < rings[r].size(); ++i) {
            out.push_back(rings[r][i]);
            for (; s < splits.size() && splits[s].ring == r && splits[s].pos == i; ++s) {
                if (out.back().p != splits[s].at.p) out.push_back(splits[s].at);
            }
        }
        rings[r] = std::move(out);
    }
}

// ---------------------------------------------------------------------------
// 3. Shared points
// ---------------------------------------------------------------------------

struct Occurrence {
    PointKey key;
    std::uint32_t ring = 0;
    std::uint32_t pos = 0;
};

// Every passage of a ring through a point leaves the area on its left one higher than on
// its right. Walking once round the point, the relative winding number must take no more
// than two adjacent values; a third value means area stacked twice (or a crossing there).
bool SharedPointIsFlat(const std::vector<WorkRing>& rings, std::span<const Occurrence> occurrences) {
    const Point centre = rings[occurrences.front().ring][occurrences.front().pos].p;
    struct Event {
        Point direction;
        int step;  // +1 entering a passage's left side, -1 leaving it
    };
    std::vector<Event> events;
    for (const Occurrence& o : occurrences) {
        const WorkRing& ring = rings[o.ring];
        const std::size_t n = ring.size();
        events.push_back({ring[(o.pos + 1) % n].p, +1});
        events.push_back({ring[(o.pos + n - 1) % n].p, -1});
    }
    const Point start = events.front().direction;
    std::sort(events.begin(), events.end(), [&](const Event& l, const Event& r) {
        return CompareAngle(centre, start, l.direction, r.direction) < 0;
    });
    int value = 0, low = 0, high = 0;
    for (std::size_t i = 0; i < events.size();) {
        std::size_t j = i;
        for (; j < events.size() && CompareAngle(centre, start, events[i].direction, events[j].direction) == 0; ++j) {
            value += events[j].step;
        }
        low = std::min(low, value);
        high = std::max(high, value);
        i = j;
    }
    return high - low <= 1;
}

// Marks the vertices that share a point and checks every shared point; false when one
// stacks area.
bool MarkAndCheckSharedPoints(std::vector<WorkRing>& rings) {
    std::vector<Occurrence> all;
    for (std::uint32_t r = 0; r < rings.size(); ++r) {
        for (std::uint32_t i = 0; i < rings[r].size(); ++i) all.push_back({PointKey::Of(rings[r][i].p), r, i});
    }
    std::sort(all.begin(), all.end(), [](const Occurrence& l, const Occurrence& r) {
        return l.key.x != r.key.x ? l.key.x < r.key.x : l.key.y < r.key.y;
    });
    for (std::size_t i = 0; i < all.size();) {
        std::size_t j = i + 1;
        while (j < all.size() && all[j].key == all[i].key) ++j;
        if (j - i > 1) {
            for (std::size_t k = i; k < j; ++k) rings[all[k].ring][all[k].pos].shared = true;
            if (!SharedPointIsFlat(rings, std::span(all).subspan(i, j - i))) return false;
        }
        i = j;
    }
    return true;
}

// ---------------------------------------------------------------------------
// 4. Nesting
// ---------------------------------------------------------------------------

double SegmentDistanceSquared(const Point& p, const Point& a, const Point& b) {
    const Point d = b - a;
    const double len2 = Dot(d, d);
    double t = len2 > 0 ? Dot(p - a, d) / len2 : 0.0;
    t = std::clamp(t, 0.0, 1.0);
    const Point q = a + d * t;
    return Dot(p - q, p - q);
}

class NestingChecker {
public:
    explicit NestingChecker(const std::vector<WorkRing>& rings) : rings_(rings), grid_(rings) {
        for (const WorkRing& ring : rings_) {
            for (std::size_t i = 0; i < ring.size(); ++i) {
                const Vertex& a = ring[i];
                const Vertex& b = ring[(i + 1) % ring.size()];
                if (a.shared && b.shared) shared_edges_.insert({PointKey::Of(a.p), PointKey::Of(b.p)});
            }
        }
    }

    // True when the area just left of the ring's first usable edge has winding number 1.
    // An edge run back along by another ring bounds nothing and cannot anchor; a ring made
    // only of such edges is anchored through the rings it shares them with.
    bool RingIsAnchored(const WorkRing& ring) const {
        bool all_cancelled = true;
        for (std::size_t i = 0; i < ring.size(); ++i) {
            const Vertex& a = ring[i];
            const Vertex& b = ring[(i + 1) % ring.size()];
            if (a.shared && b.shared && shared_edges_.contains({PointKey::Of(b.p), PointKey::Of(a.p)})) continue;
            all_cancelled = false;
            const std::optional<Point> sample = SampleLeftOf(a.p, b.p);
            if (!sample) continue;
            return WindingNumber(*sample) == 1;
        }
        return all_cancelled;
    }

private:
    const Point& Start(const EdgeGrid::Edge& e) const { return rings_[e.ring][e.pos].p; }
    const Point& End(const EdgeGrid::Edge& e) const { return rings_[e.ring][(e.pos + 1) % rings_[e.ring].size()].p; }

    // A point just left of the midpoint of a -> b, at most a quarter of the way to any
    // boundary that does not pass through the midpoint; empty when rounding puts it on the edge.
    // The edge a - b itself (either way round) is left out by its ends: the computed midpoint
    // may lie a rounding error off it, and that distance would leave no room at all.
    std::optional<Point> SampleLeftOf(const Point& a, const Point& b) const {
        const Point d = b - a;
        const double length = Length(d);
        const Point mid = a + d * 0.5;
        const double reach = std::min(0.25 * length, grid_.CellSize());
        double offset = 0.25 * reach;
        grid_.AnyNear(mid.x - reach, mid.y - reach, mid.x + reach, mid.y + reach, [&](const EdgeGrid::Edge& e) {
            const Point& p = Start(e);
            const Point& q = End(e);
            if ((p == a && q == b) || (p == b && q == a)) return false;
            const double dist2 = SegmentDistanceSquared(mid, p, q);
            if (dist2 > 0) offset = std::min(offset, 0.25 * std::sqrt(dist2));
            return false;
        });
        const Point sample = mid + Point{-d.y, d.x} * (offset / length);
        if (Orient(a, b, sample) <= 0) return std::nullopt;
        return sample;
    }

    int WindingNumber(const Point& s) const {
        int winding = 0;
        grid_.ForEachRightOf(s.x, s.y, [&](const EdgeGrid::Edge& e) {
            const Point& p = Start(e);
            const Point& q = End(e);
            if (p.y <= s.y) {
                if (q.y > s.y && Orient(p, q, s) > 0) ++winding;
            } else if (q.y <= s.y && Orient(p, q, s) < 0) {
                --winding;
            }
        });
        return winding;
    }

    const std::vector<WorkRing>& rings_;
    EdgeGrid grid_;
    std::unordered_set<EdgeKey, EdgeKeyHash> shared_edges_;
};

}  // namespace

std::optional<std::vector<WorkRing>> PrepareRings(std::span<const Ring> rings) {
    if (rings.empty()) return std::nullopt;
    std::vector<WorkRing> work;
    work.reserve(rings.size());
    std::uint64_t next_index = 0;
    double total_area = 0;
    for (std::size_t r = 0; r < rings.size(); ++r) {
        if (next_index + rings[r].size() > std::numeric_limits<std::uint32_t>::max()) return std::nullopt;
        WorkRing ring;
        ring.reserve(rings[r].size());
        for (const cgmath::Point2<double>& p : rings[r]) {
            if (!IsFinite(p)) return std::nullopt;
            ring.push_back({p, static_cast<std::uint32_t>(next_index++)});
        }
        DropRepeatsAndSpikes(ring);
        if (ring.size() < 3) return std::nullopt;
        const double area = SignedArea(ring);
        if (area == 0 || !std::isfinite(area)) return std::nullopt;
        // The outline runs counter-clockwise, holes clockwise: the region is always on the left.
        if ((r == 0) != (area > 0)) std::reverse(ring.begin(), ring.end());
        total_area += std::abs(area) * (r == 0 ? 1.0 : -1.0);
        work.push_back(std::move(ring));
    }
    if (!(total_area > 0)) return std::nullopt;

    std::vector<Split> splits;
    if (!EdgePairs(work).Check(splits)) return std::nullopt;
    ApplySplits(work, splits);
    if (!MarkAndCheckSharedPoints(work)) return std::nullopt;

    // The outline needs no anchor of its own: a hole around it fails its own anchor, and a
    // lobe of the outline stacked on another fails at the point where they meet.
    const NestingChecker nesting(work);
    for (std::size_t r = 1; r < work.size(); ++r) {
        if (!nesting.RingIsAnchored(work[r])) return std::nullopt;
    }
    return work;
}

}  // namespace triangulate::detail
