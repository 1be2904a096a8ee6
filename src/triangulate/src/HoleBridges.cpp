// Hole merging: each hole joins the outline either where it touches the ring built so
// far or along a bridge found by casting a ray to the right of its rightmost vertex.
// Holes go rightmost first, so the ray meets only the outline and holes already merged.
#include <algorithm>
#include <cmath>
#include <limits>

#include "EdgeGrid.h"
#include "NodeRing.h"

namespace triangulate::detail {

// Turns a region, outline first and then its holes, into one linked cycle of nodes, and keeps that
// cycle consistent as nodes are copied or unlinked. MergeHoles hands over to Run, which lays down
// each ring as a separate cycle, sorts the holes and splices them in one at a time. The grid knows
// just the original ring edges, so bridges are kept in a list of their own, and merged_ tells
// which rings the searches may attach to. Splices change links but delete no node, so node numbers
// and head_ stay valid throughout.
std::uint32_t NodeRing::AddRing(const WorkRing& ring, std::uint32_t ring_number) {
    const auto first = static_cast<std::uint32_t>(nodes.size());
    const auto n = static_cast<std::uint32_t>(ring.size());
    for (std::uint32_t i = 0; i < n; ++i) {
        Node node;
        node.p = ring[i].p;
        node.index = ring[i].index;
        node.ring = ring_number;
        node.shared = ring[i].shared;
        // Adding n before subtracting 1 keeps the unsigned value from wrapping at i = 0. With
        // first = 10 and n = 4, node 10 gets prev 13, and node 13 gets next 10.
        node.prev = first + (i + n - 1) % n;
        node.next = first + (i + 1) % n;
        nodes.push_back(node);
    }
    return first;
}

// The copy is completed in a local because push_back may move the vector's storage. Its links stay
// kNoNode until the caller sets them, and both nodes end up marked as shared.
std::uint32_t NodeRing::Duplicate(std::uint32_t node) {
    Node copy;
    copy.p = nodes[node].p;
    copy.index = nodes[node].index;
    copy.ring = nodes[node].ring;
    copy.shared = true;
    nodes[node].shared = true;
    nodes.push_back(copy);
    return static_cast<std::uint32_t>(nodes.size() - 1);
}

// The removed node keeps its own links, so its former neighbours can still be read from it. The
// kNoNode tests cover the ends of the z-order and nodes that were never put in it.
void NodeRing::Remove(std::uint32_t node) {
    Node& n = nodes[node];
    nodes[n.prev].next = n.next;
    nodes[n.next].prev = n.prev;
    if (n.prev_z != kNoNode) nodes[n.prev_z].next_z = n.next_z;
    if (n.next_z != kNoNode) nodes[n.next_z].prev_z = n.prev_z;
}

bool NodeRing::OpensInto(std::uint32_t node, const Point& d) const {
    const Point& centre = P(node);
    const Point& out = NextP(node);
    // Directions along the outgoing edge are refused here, those along the incoming edge by the
    // strict comparison below. With the node at (0,0), next (1,0) and previous (0,1), the opening
    // is 0 to 90 degrees: (1,1) passes, (-1,1) does not.
    if (d == centre || CompareAngle(centre, out, out, d) == 0) return false;
    return CompareAngle(centre, out, d, PrevP(node)) < 0;
}

namespace {

using NodeMap = std::unordered_map<PointKey, std::vector<std::uint32_t>, PointKeyHash>;

// Holds the state of one merge. Run appends to offsets_ and to the node ring, so an instance
// serves for a single call, and the ring and region must outlive it.
class HoleMerger {
public:
    HoleMerger(NodeRing& ring, const Region& rings) : ring_(ring), rings_(rings), grid_(rings) {}

    std::optional<std::uint32_t> Run() {
        // All rings are added before any node is duplicated, so the nodes of ring r are contiguous
        // from offsets_[r]. StartNode and EndNode depend on this to turn a grid edge into node
        // numbers.
        for (std::uint32_t r = 0; r < rings_.size(); ++r) offsets_.push_back(ring_.AddRing(rings_[r], r));
        // Nodes of holes still waiting are recorded too, which is why each lookup also has to ask
        // IsMerged.
        for (std::uint32_t n = 0; n < ring_.nodes.size(); ++n) {
            if (ring_.nodes[n].shared) occurrences_[PointKey::Of(ring_.P(n))].push_back(n);
        }
        head_ = offsets_[0];
        merged_.assign(rings_.size(), false);
        merged_[0] = true;

        std::vector<std::uint32_t> order;
        std::vector<std::uint32_t> rightmost(rings_.size());
        for (std::uint32_t h = 1; h < rings_.size(); ++h) {
            order.push_back(h);
            rightmost[h] = RightmostNode(h);
        }
        // Holes whose rightmost points are (5,2), (9,1) and (9,0) are taken in the order (9,0),
        // (9,1), (5,2).
        std::sort(order.begin(), order.end(), [&](std::uint32_t l, std::uint32_t r) {
            const Point& a = ring_.P(rightmost[l]);
            const Point& b = ring_.P(rightmost[r]);
            return a.x != b.x ? a.x > b.x : a.y < b.y;
        });
        for (std::uint32_t h : order) {
            // A touch is tried first since it needs no extra nodes. When both ways fail, the
            // result is empty and the holes spliced so far stay spliced.
            if (!SpliceAtTouch(h) && !Bridge(rightmost[h])) return std::nullopt;
            // Set only after the splice: while a hole is being placed, its own nodes and edges
            // must not count as targets.
            merged_[h] = true;
        }
        return head_;
    }

private:
    std::uint32_t StartNode(const EdgeGrid::Edge& e) const { return offsets_[e.ring] + e.pos; }
    std::uint32_t EndNode(const EdgeGrid::Edge& e) const {
        return offsets_[e.ring] + (e.pos + 1) % static_cast<std::uint32_t>(rings_[e.ring].size());
    }
    // Duplicates carry the ring number of their original, so this holds for bridge ends as well.
    bool IsMerged(std::uint32_t node) const { return merged_[ring_.nodes[node].ring]; }

    // Ties in x go to the lower y, the same rule the sort in Run uses.
    std::uint32_t RightmostNode(std::uint32_t h) const {
        std::uint32_t best = offsets_[h];
        for (std::uint32_t n = offsets_[h]; n < offsets_[h] + rings_[h].size(); ++n) {
            const Point& p = ring_.P(n);
            if (p.x > ring_.P(best).x || (p.x == ring_.P(best).x && p.y < ring_.P(best).y)) best = n;
        }
        return best;
    }

    // --- splicing at a shared point --------------------------------------------------

    // The hole's two edges at y lie inside x's opening, incoming one first, so that
    // x_prev -> x -> y_next ... y_prev -> y -> x_next keeps the region on the left.
    bool Fits(std::uint32_t x, std::uint32_t y) const {
        const Point& centre = ring_.P(x);
        const Point& x_next = ring_.NextP(x);
        const Point& x_prev = ring_.PrevP(x);
        const Point& y_next = ring_.NextP(y);
        const Point& y_prev = ring_.PrevP(y);
        // With x at (0,0), x_next (1,0) and x_prev (0,1), a hole with y_prev (2,1) and y_next
        // (1,2) fits: about 27, then 63, then 90 degrees. Swapping those two would make the
        // openings overlap. Equality is allowed, so the hole's edges may run along the ring's.
        return CompareAngle(centre, x_next, y_prev, x_prev) <= 0 && CompareAngle(centre, x_next, y_next, x_prev) <= 0 &&
               CompareAngle(centre, x_next, y_prev, y_next) <= 0;
    }

    bool SpliceAtTouch(std::uint32_t h) {
        const std::uint32_t start = offsets_[h];
        const auto end = static_cast<std::uint32_t>(start + rings_[h].size());
        for (std::uint32_t y = start; y < end; ++y) {
            if (!ring_.nodes[y].shared) continue;
            const auto it = occurrences_.find(PointKey::Of(ring_.P(y)));
            if (it == occurrences_.end()) continue;
            for (std::uint32_t x : it->second) {
                // The hole's own nodes are in this list as well, y included. Splicing y to one of
                // them would split the hole's cycle instead of joining two, and IsMerged rules
                // that out.
                if (!IsMerged(x) || !Fits(x, y)) continue;
                auto& nodes = ring_.nodes;
                const std::uint32_t x_next = nodes[x].next;
                const std::uint32_t y_next = nodes[y].next;
                // Exchanging the successors of two nodes in different cycles makes one cycle of
                // both. Both old successors were read beforehand because these writes overwrite
                // them.
                nodes[x].next = y_next;
                nodes[y_next].prev = x;
                nodes[y].next = x_next;
                nodes[x_next].prev = y;
                return true;
            }
        }
        return false;
    }

    // --- bridging -------------------------------------------------------------------

    bool Bridge(std::uint32_t m) {
        // The ray's answer is only a proposal: it must pass Visible like any other vertex, and no
        // link changes until Join.
        std::optional<std::uint32_t> target = RayTarget(m);
        if (target && !Visible(m, *target)) target.reset();
        if (!target) target = NearestVisible(m);
        if (!target) return false;
        Join(*target, m);
        return true;
    }

    // Calls visit(from node, to node) for every edge of the merged ring spanning height y
    // right of x: the merged rings' edges from the grid, then the bridges.
    template <typename Visit>
    void ForEachMergedEdgeRightOf(const Point& p, Visit visit) const {
        grid_.ForEachRightOf(p.x, p.y, [&](const EdgeGrid::Edge& e) {
            if (merged_[e.ring]) visit(StartNode(e), EndNode(e));
        });
        for (const auto& [from, to] : bridges_) {
            const Point& a = ring_.P(from);
            const Point& b = ring_.P(to);
            // A bounding box test, so a bridge that crosses height y left of the point can still
            // be reported. The visitor has to check the side itself.
            if (std::max(a.x, b.x) >= p.x && std::min(a.y, b.y) <= p.y && std::max(a.y, b.y) >= p.y) visit(from, to);
        }
    }

    // The vertex that the ray from m to the right leads to: the nearer end of the first
    // edge hit, or the vertex of smallest angle inside the triangle that end spans.
    std::optional<std::uint32_t> RayTarget(std::uint32_t m) const {
        const Point& mp = ring_.P(m);
        double hit_x = std::numeric_limits<double>::infinity();
        std::uint32_t hit_from = kNoNode, hit_to = kNoNode;
        ForEachMergedEdgeRightOf(mp, [&](std::uint32_t from, std::uint32_t to) {
            const Point& p = ring_.P(from);
            const Point& q = ring_.P(to);
            // Edges running upwards face the ray from the region's side.
            if (p.y <= mp.y && q.y >= mp.y && p.y < q.y && Orient(p, q, mp) > 0) {
                // The strict p.y < q.y above keeps the divisor from being zero. For m = (1,1) and
                // the edge (4,0) to (6,4), x = 4 + 1/4 * 2 = 4.5.
                const double x = p.x + (mp.y - p.y) / (q.y - p.y) * (q.x - p.x);
                if (x < hit_x) {
                    hit_x = x;
                    hit_from = from;
                    hit_to = to;
                }
            }
        });
        if (hit_from == kNoNode) return std::nullopt;
        const Point& hp = ring_.P(hit_from);
        const Point& hq = ring_.P(hit_to);
        std::uint32_t candidate = hit_from;
        // An end lying at the ray's height is itself the hit. Otherwise the end with the larger x
        // is taken, which cannot lie left of the hit: (6,4) in the example above.
        if (hq.y == mp.y || (hp.y != mp.y && hq.x > hp.x)) candidate = hit_to;
        const Point hit_point{hit_x, mp.y};
        const Point cp = ring_.P(candidate);
        // +1 when the candidate is above the ray, -1 when below. Multiplying by it lets the same
        // three side tests serve both triangle orientations; at 0 the triangle is flat and there
        // is nothing to search.
        const int turn = Orient(mp, hit_point, cp);
        if (turn != 0) {
            // Vertices inside the triangle (m, hit point, candidate) would hide the candidate;
            // the one nearest in angle to the ray is visible.
            double best_tan = std::numeric_limits<double>::infinity();
            double best_dist = std::numeric_limits<double>::infinity();
            const double lo_x = mp.x, hi_x = std::max(hit_x, cp.x);
            const double lo_y = std::min(mp.y, cp.y), hi_y = std::max(mp.y, cp.y);
            // Each ring vertex is the start of one edge, so looking at start nodes covers them
            // all. The callback returns false on every path because its result is the candidate it
            // leaves behind.
            grid_.AnyNear(lo_x, lo_y, hi_x, hi_y, [&](const EdgeGrid::Edge& e) {
                if (!merged_[e.ring]) return false;
                const std::uint32_t n = StartNode(e);
                const Point& r = ring_.P(n);
                // Points on the triangle's border count as inside. Requiring r.x > mp.x also keeps
                // the division for tan away from zero.
                if (r == cp || !(r.x > mp.x) || turn * Orient(mp, hit_point, r) < 0 || turn * Orient(hit_point, cp, r) < 0 ||
                    turn * Orient(cp, mp, r) < 0) {
                    return false;
                }
                const std::optional<std::uint32_t> open = OpeningTowards(n, mp);
                if (!open) return false;
                const double tan = std::abs(r.y - mp.y) / (r.x - mp.x);
                const double dist = (r.x - mp.x) * (r.x - mp.x) + (r.y - mp.y) * (r.y - mp.y);
                // In the triangle (1,1), (4.5,1), (6,4), the vertex (4,2) has tan 1/3 and replaces
                // (6,4). On equal angles the closer vertex wins, since it would hide the one
                // behind it.
                if (tan < best_tan || (tan == best_tan && dist < best_dist)) {
                    best_tan = tan;
                    best_dist = dist;
                    candidate = *open;
                }
                return false;
            });
        }
        // Several nodes may lie at the chosen point, and the bridge must start from the one whose
        // opening faces m. An empty result sends Bridge to NearestVisible.
        return OpeningTowards(candidate, mp);
    }

    // Among the merged nodes at the same point as the given one, the one whose opening holds d.
    std::optional<std::uint32_t> OpeningTowards(std::uint32_t node, const Point& d) const {
        // An unshared node has no entry in occurrences_, so it is tested directly.
        if (!ring_.nodes[node].shared) {
            if (ring_.OpensInto(node, d)) return node;
            return std::nullopt;
        }
        const auto it = occurrences_.find(PointKey::Of(ring_.P(node)));
        if (it == occurrences_.end()) return std::nullopt;
        for (std::uint32_t x : it->second) {
            if (IsMerged(x) && ring_.OpensInto(x, d)) return x;
        }
        return std::nullopt;
    }

    // The segment m - v leaves both ends into the region and meets no boundary on the way.
    bool Visible(std::uint32_t m, std::uint32_t v) const {
        const Point& a = ring_.P(m);
        const Point& b = ring_.P(v);
        if (!ring_.OpensInto(m, b) || !ring_.OpensInto(v, a)) return false;
        // Contact at a common end does not block. For a = (0,0), b = (4,0), an edge from (2,-1) to
        // (2,1) crosses and one from (2,0) to (3,5) touches inside, so both block; one from (4,0)
        // to (6,1) does not.
        auto blocks = [&](const Point& p, const Point& q) {
            const int o1 = Orient(a, b, p);
            const int o2 = Orient(a, b, q);
            const int o3 = Orient(p, q, a);
            const int o4 = Orient(p, q, b);
            if (o1 * o2 < 0 && o3 * o4 < 0) return true;
            if ((o1 == 0 && StrictlyBetween(a, b, p)) || (o2 == 0 && StrictlyBetween(a, b, q))) return true;
            return (o3 == 0 && StrictlyBetween(p, q, a)) || (o4 == 0 && StrictlyBetween(p, q, b));
        };
        // There is no merged_ filter here, unlike in the ray search: a bridge must not cut through
        // the hole itself or through holes still waiting.
        const bool blocked = grid_.AnyNear(std::min(a.x, b.x), std::min(a.y, b.y), std::max(a.x, b.x), std::max(a.y, b.y),
                                           [&](const EdgeGrid::Edge& e) {
                                               return blocks(ring_.P(StartNode(e)), ring_.P(EndNode(e)));
                                           });
        if (blocked) return false;
        const double lo_x = std::min(a.x, b.x), hi_x = std::max(a.x, b.x);
        const double lo_y = std::min(a.y, b.y), hi_y = std::max(a.y, b.y);
        return std::none_of(bridges_.begin(), bridges_.end(), [&](const auto& bridge) {
            const Point& p = ring_.P(bridge.first);
            const Point& q = ring_.P(bridge.second);
            if (std::max(p.x, q.x) < lo_x || std::min(p.x, q.x) > hi_x || std::max(p.y, q.y) < lo_y ||
                std::min(p.y, q.y) > hi_y) {
                return false;
            }
            return blocks(p, q);
        });
    }

    // Fallback for rounding trouble in the ray search: the nearest visible vertex.
    std::optional<std::uint32_t> NearestVisible(std::uint32_t m) const {
        const Point& mp = ring_.P(m);
        std::vector<std::pair<double, std::uint32_t>> candidates;
        // Walking the links from head_ reaches merged nodes, bridge duplicates included, and
        // leaves out m's own hole, which is still a separate cycle.
        std::uint32_t n = head_;
        do {
            const Point d = ring_.P(n) - mp;
            candidates.push_back({Dot(d, d), n});
            n = ring_.nodes[n].next;
        } while (n != head_);
        std::sort(candidates.begin(), candidates.end());
        for (const auto& [dist, node] : candidates) {
            if (Visible(m, node)) return node;
        }
        return std::nullopt;
    }

    // v -> m -> (around the hole) -> m' -> v' -> old successor of v.
    void Join(std::uint32_t v, std::uint32_t m) {
        // Read before Duplicate, which marks the originals as shared. Read later, both flags would
        // be true and v and m would never be entered in occurrences_.
        const bool v_known = ring_.nodes[v].shared;
        const bool m_known = ring_.nodes[m].shared;
        const std::uint32_t m2 = ring_.Duplicate(m);
        const std::uint32_t v2 = ring_.Duplicate(v);
        auto& nodes = ring_.nodes;
        // For a hole m, a, b and an outline running v, w, the result is v, m, a, b, m2, v2, w. The
        // old neighbours v_next and m_prev must be saved before the links change.
        const std::uint32_t v_next = nodes[v].next;
        const std::uint32_t m_prev = nodes[m].prev;
        nodes[v].next = m;
        nodes[m].prev = v;
        nodes[m_prev].next = m2;
        nodes[m2].prev = m_prev;
        nodes[m2].next = v2;
        nodes[v2].prev = m2;
        nodes[v2].next = v_next;
        nodes[v_next].prev = v2;
        auto& at_v = occurrences_[PointKey::Of(ring_.P(v))];
        if (!v_known) at_v.push_back(v);
        at_v.push_back(v2);
        auto& at_m = occurrences_[PointKey::Of(ring_.P(m))];
        if (!m_known) at_m.push_back(m);
        at_m.push_back(m2);
        // Both directions are stored, as the ray search accepts only edges running upwards. For v
        // = (6,4) and m = (1,1), the second entry is the one running up.
        bridges_.push_back({v, m});
        bridges_.push_back({m2, v2});
    }

    NodeRing& ring_;
    const Region& rings_;
    EdgeGrid grid_;
    std::vector<std::uint32_t> offsets_;
    std::vector<bool> merged_;
    std::vector<std::pair<std::uint32_t, std::uint32_t>> bridges_;
    // Nodes by location, for points where several nodes may meet. Join must keep it current, or
    // later holes would miss the bridge ends.
    NodeMap occurrences_;
    std::uint32_t head_ = kNoNode;
};

}  // namespace

// The region needs at least the outline at position 0. Without holes the result is simply the
// outline's first node.
std::optional<std::uint32_t> MergeHoles(NodeRing& ring, const Region& region) {
    return HoleMerger(ring, region).Run();
}

}  // namespace triangulate::detail
