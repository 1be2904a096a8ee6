// Ear clipping of the merged ring. Every clipped ear is a strictly counter-clockwise
// triangle with no boundary inside it; vertices on a straight run and zero-width spikes
// are dropped without a triangle. Large rings find the vertices near a candidate ear
// through a z-order (Morton) list instead of walking the whole ring.
#include "triangulate/Triangulate.h"

#include <algorithm>

#include "NodeRing.h"

namespace triangulate {
namespace detail {
namespace {

// Below this many vertices a plain walk of the ring beats keeping the z-order list.
constexpr std::size_t kZOrderThreshold = 64;

std::uint32_t SpreadBits(std::uint32_t v) {
    v = (v | (v << 8)) & 0x00FF00FFu;
    v = (v | (v << 4)) & 0x0F0F0F0Fu;
    v = (v | (v << 2)) & 0x33333333u;
    v = (v | (v << 1)) & 0x55555555u;
    return v;
}

class EarClipper {
public:
    EarClipper(NodeRing& ring, std::uint32_t head) : ring_(ring), head_(head) {}

    bool Run(std::vector<std::uint32_t>& triangles) {
        std::size_t remaining = 0;
        std::uint32_t n = head_;
        do {
            ++remaining;
            n = Next(n);
        } while (n != head_);
        if (remaining > kZOrderThreshold) BuildZOrder();

        std::uint32_t ear = head_;
        std::uint32_t stop = ear;
        while (remaining > 2) {
            const std::uint32_t prev = Prev(ear);
            const std::uint32_t next = Next(ear);
            const int turn = Orient(P(prev), P(ear), P(next));
            bool clipped = false;
            if (turn == 0) {
                clipped = CanDropFlat(prev, ear, next);
            } else if (turn > 0 && IsEar(prev, ear, next)) {
                triangles.insert(triangles.end(), {Index(prev), Index(ear), Index(next)});
                clipped = true;
            }
            if (clipped) {
                ring_.Remove(ear);
                --remaining;
                // Moving on past the next vertex spreads the ears instead of fanning them.
                ear = remaining > 3 ? Next(next) : next;
                stop = ear;
                continue;
            }
            ear = next;
            if (ear == stop) return false;  // a full round without an ear: not a valid region
        }
        return true;
    }

private:
    std::uint32_t Next(std::uint32_t n) const { return ring_.nodes[n].next; }
    std::uint32_t Prev(std::uint32_t n) const { return ring_.nodes[n].prev; }
    const Point& P(std::uint32_t n) const { return ring_.nodes[n].p; }
    std::uint32_t Index(std::uint32_t n) const { return ring_.nodes[n].index; }

    // --- z-order -------------------------------------------------------------------

    void BuildZOrder() {
        double min_x = P(head_).x, max_x = min_x, min_y = P(head_).y, max_y = min_y;
        std::vector<std::uint32_t> order;
        std::uint32_t n = head_;
        do {
            min_x = std::min(min_x, P(n).x);
            max_x = std::max(max_x, P(n).x);
            min_y = std::min(min_y, P(n).y);
            max_y = std::max(max_y, P(n).y);
            order.push_back(n);
            n = Next(n);
        } while (n != head_);
        min_x_ = min_x;
        min_y_ = min_y;
        const double size = std::max(max_x - min_x, max_y - min_y);
        scale_ = size > 0 ? 32767.0 / size : 0.0;
        for (std::uint32_t node : order) ring_.nodes[node].z = ZOf(P(node));
        std::sort(order.begin(), order.end(),
                  [&](std::uint32_t l, std::uint32_t r) { return ring_.nodes[l].z < ring_.nodes[r].z; });
        for (std::size_t i = 0; i < order.size(); ++i) {
            ring_.nodes[order[i]].prev_z = i > 0 ? order[i - 1] : kNoNode;
            ring_.nodes[order[i]].next_z = i + 1 < order.size() ? order[i + 1] : kNoNode;
        }
        use_z_ = true;
    }

    std::uint32_t ZOf(const Point& p) const {
        const auto x = static_cast<std::uint32_t>(std::clamp((p.x - min_x_) * scale_, 0.0, 32767.0));
        const auto y = static_cast<std::uint32_t>(std::clamp((p.y - min_y_) * scale_, 0.0, 32767.0));
        return SpreadBits(x) | (SpreadBits(y) << 1);
    }

    // Calls visit on every other node whose point may lie in the box; stops when visit says so.
    template <typename Visit>
    bool AnyNear(std::uint32_t centre, const Point& lo, const Point& hi, Visit visit) const {
        if (!use_z_) {
            for (std::uint32_t n = Next(centre); n != centre; n = Next(n)) {
                if (visit(n)) return true;
            }
            return false;
        }
        const std::uint32_t min_z = ZOf(lo);
        const std::uint32_t max_z = ZOf(hi);
        for (std::uint32_t n = ring_.nodes[centre].next_z; n != kNoNode && ring_.nodes[n].z <= max_z;
             n = ring_.nodes[n].next_z) {
            if (visit(n)) return true;
        }
        for (std::uint32_t n = ring_.nodes[centre].prev_z; n != kNoNode && ring_.nodes[n].z >= min_z;
             n = ring_.nodes[n].prev_z) {
            if (visit(n)) return true;
        }
        return false;
    }

    // --- ear tests -----------------------------------------------------------------

    // A vertex with no turn: a repeated point or a spike tip always goes; a vertex on a
    // straight run goes unless another vertex sits at the same point (dropping it would
    // leave that vertex inside an edge).
    bool CanDropFlat(std::uint32_t prev, std::uint32_t ear, std::uint32_t next) const {
        const Point& p = P(ear);
        if (p == P(prev) || p == P(next) || SameSideOf(p, P(prev), P(next))) return true;
        return !AnyNear(ear, p, p, [&](std::uint32_t n) { return n != ear && P(n) == p; });
    }

    // r points from corner k strictly into the corner's angle between k->k1 and k->k2
    // (counter-clockwise, less than a half turn).
    static bool EntersCorner(const Point& k, const Point& k1, const Point& k2, const Point& r) {
        return r != k && Orient(k, k1, r) > 0 && Orient(k, k2, r) < 0;
    }

    // Does vertex q put boundary inside the counter-clockwise triangle (a, b, c)?
    bool Blocks(const Point& a, const Point& b, const Point& c, std::uint32_t q) const {
        const Point& qp = P(q);
        const int o1 = Orient(a, b, qp);
        if (o1 < 0) return false;
        const int o2 = Orient(b, c, qp);
        if (o2 < 0) return false;
        const int o3 = Orient(c, a, qp);
        if (o3 < 0) return false;
        if (o1 > 0 && o2 > 0 && o3 > 0) return true;
        // On the triangle's boundary: harmful only when one of its edges points inside.
        const Point& r1 = PrevP(q);
        const Point& r2 = NextP(q);
        if (qp == a) return EntersCorner(a, b, c, r1) || EntersCorner(a, b, c, r2);
        if (qp == b) return EntersCorner(b, c, a, r1) || EntersCorner(b, c, a, r2);
        if (qp == c) return EntersCorner(c, a, b, r1) || EntersCorner(c, a, b, r2);
        // Keep every vertex off the inside of every edge: never cut a diagonal through one.
        if (o3 == 0) return true;
        if (o1 == 0) return Orient(a, b, r1) > 0 || Orient(a, b, r2) > 0;
        return Orient(b, c, r1) > 0 || Orient(b, c, r2) > 0;
    }
    const Point& PrevP(std::uint32_t n) const { return P(Prev(n)); }
    const Point& NextP(std::uint32_t n) const { return P(Next(n)); }

    bool IsEar(std::uint32_t prev, std::uint32_t ear, std::uint32_t next) const {
        const Point& a = P(prev);
        const Point& b = P(ear);
        const Point& c = P(next);
        const Point lo{std::min({a.x, b.x, c.x}), std::min({a.y, b.y, c.y})};
        const Point hi{std::max({a.x, b.x, c.x}), std::max({a.y, b.y, c.y})};
        return !AnyNear(ear, lo, hi, [&](std::uint32_t q) {
            if (q == prev || q == next) return false;
            const Point& qp = P(q);
            if (qp.x < lo.x || qp.x > hi.x || qp.y < lo.y || qp.y > hi.y) return false;
            return Blocks(a, b, c, q);
        });
    }

    NodeRing& ring_;
    std::uint32_t head_;
    bool use_z_ = false;
    double min_x_ = 0, min_y_ = 0, scale_ = 0;
};

}  // namespace
}  // namespace detail

std::vector<std::uint32_t> Triangulate(std::span<const Ring> rings) {
    const std::optional<std::vector<detail::WorkRing>> work = detail::PrepareRings(rings);
    if (!work) return {};
    std::vector<std::uint32_t> triangles;
    for (const detail::Region& region : detail::SplitIntoRegions(*work)) {
        detail::NodeRing ring;
        const std::optional<std::uint32_t> head = detail::MergeHoles(ring, region);
        if (!head || !detail::EarClipper(ring, *head).Run(triangles)) return {};
    }
    return triangles;
}

}  // namespace triangulate
