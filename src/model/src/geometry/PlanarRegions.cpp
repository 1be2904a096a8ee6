// Planar region discovery: adjacency, bridges (iterative Tarjan search),
// half-edges sorted by angle, components, loop tracing, classification,
// nesting and hole attachment.
//
// Notation: vertices and edges are renumbered densely. Vertex indexes follow
// ascending vertex id, edge indexes the input order; half-edges 2k and 2k + 1
// are the two directions of the k-th edge that is not a bridge.
#include "model/src/geometry/PlanarRegions.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>

#include "cgmath/Tolerance.h"
#include "model/src/EntitySlot.h"
#include "model/src/ModelState.h"
#include "model/src/geometry/BoxGrid.h"

namespace model::detail {
namespace {

using Point2 = cgmath::Point2<double>;

constexpr std::uint32_t kNone = std::numeric_limits<std::uint32_t>::max();
// Traces whose |area| is at most this (square metres) bound nothing.
constexpr double kMinRegionArea = 1e-9;

struct InputEdge {
    EntityId id;
    std::uint32_t start = 0;  // vertex index
    std::uint32_t end = 0;
};

struct HalfEdge {
    std::uint32_t edge = 0;  // input edge index
    std::uint32_t from = 0;
    std::uint32_t to = 0;
    bool reversed = false;
    double angle = 0;
};

// Adjacency in compressed rows: the entries of vertex v are
// entries[offsets[v] .. offsets[v + 1]), in the order they were added.
template <typename Entry>
struct Rows {
    std::vector<std::uint32_t> offsets;
    std::vector<Entry> entries;

    std::span<const Entry> Of(std::uint32_t v) const {
        return {entries.data() + offsets[v], entries.data() + offsets[v + 1]};
    }
    std::span<Entry> Of(std::uint32_t v) { return {entries.data() + offsets[v], entries.data() + offsets[v + 1]}; }
};

struct Neighbour {
    std::uint32_t vertex = 0;
    std::uint32_t edge = 0;
};

// The edge graph of the input.
struct Graph {
    std::vector<std::uint64_t> vertex_ids;  // ascending; index = vertex index
    std::vector<Point2> points;             // projection of each vertex
    std::vector<InputEdge> edges;           // input order; self-loops left out
    Rows<Neighbour> adjacency;
};

const EdgeData& EdgeOf(const ModelState& state, EntityId id) { return std::get<EdgeData>(state.FindSlot(id)->payload); }

// The vertex ids met by a set of edge ends, numbered densely in ascending
// order. When the ids lie in a range not much longer than the list of ends, a
// table over that range numbers them in linear time; otherwise the ends are
// sorted and searched.
class VertexNumbering {
public:
    explicit VertexNumbering(std::span<const std::pair<EntityId, EntityId>> ends) {
        if (ends.empty()) return;
        std::uint64_t lowest = std::numeric_limits<std::uint64_t>::max();
        std::uint64_t highest = 0;
        for (const auto& [start, end] : ends) {
            lowest = std::min({lowest, start.value, end.value});
            highest = std::max({highest, start.value, end.value});
        }
        if (highest - lowest < kDenseRangePerEnd * 2 * ends.size()) {
            NumberByTable(ends, lowest, highest);
        } else {
            NumberBySorting(ends);
        }
    }

    // Ascending; the index of an id is its position.
    const std::vector<std::uint64_t>& Ids() const { return ids_; }
    // Precondition: `vertex` is one of the ends.
    std::uint32_t IndexOf(EntityId vertex) const {
        if (!table_.empty()) return table_[vertex.value - base_];
        return static_cast<std::uint32_t>(std::lower_bound(ids_.begin(), ids_.end(), vertex.value) - ids_.begin());
    }

private:
    static constexpr std::uint64_t kDenseRangePerEnd = 32;

    void NumberByTable(std::span<const std::pair<EntityId, EntityId>> ends, std::uint64_t lowest,
                       std::uint64_t highest) {
        base_ = lowest;
        table_.assign(highest - lowest + 1, kNone);
        for (const auto& [start, end] : ends) {
            table_[start.value - base_] = 0;
            table_[end.value - base_] = 0;
        }
        for (std::size_t slot = 0; slot < table_.size(); ++slot) {
            if (table_[slot] == kNone) continue;
            table_[slot] = static_cast<std::uint32_t>(ids_.size());
            ids_.push_back(base_ + slot);
        }
    }

    void NumberBySorting(std::span<const std::pair<EntityId, EntityId>> ends) {
        ids_.reserve(ends.size() * 2);
        for (const auto& [start, end] : ends) {
            ids_.push_back(start.value);
            ids_.push_back(end.value);
        }
        std::sort(ids_.begin(), ids_.end());
        ids_.erase(std::unique(ids_.begin(), ids_.end()), ids_.end());
    }

    std::vector<std::uint64_t> ids_;
    std::uint64_t base_ = 0;
    std::vector<std::uint32_t> table_;  // id - base_ -> index, kNone for ids that are no end
};

Graph BuildGraph(const ModelState& state, std::span<const EntityId> ids, const Plane& plane) {
    Graph graph;
    // The ends of every input edge, read from the entity table once.
    std::vector<std::pair<EntityId, EntityId>> ends;
    ends.reserve(ids.size());
    for (const EntityId id : ids) {
        const EdgeData& edge = EdgeOf(state, id);
        ends.emplace_back(edge.start, edge.end);
    }
    const VertexNumbering numbering(ends);
    graph.vertex_ids = numbering.Ids();
    auto index_of = [&](EntityId vertex) { return numbering.IndexOf(vertex); };

    graph.points.reserve(graph.vertex_ids.size());
    for (const std::uint64_t vertex : graph.vertex_ids) {
        graph.points.push_back(plane.Project(std::get<VertexData>(state.FindSlot(EntityId{vertex})->payload).position));
    }

    graph.edges.reserve(ids.size());
    for (std::size_t k = 0; k < ids.size(); ++k) {
        const auto [start, end] = ends[k];
        // An edge from a vertex to itself encloses nothing and would only put
        // a zero-length detour into the rings through its vertex.
        if (start == end) continue;
        graph.edges.push_back({ids[k], index_of(start), index_of(end)});
    }

    // Adjacency: (end, edge) on the start's list, (start, edge) on the end's,
    // edge by edge in input order.
    Rows<Neighbour>& rows = graph.adjacency;
    rows.offsets.assign(graph.vertex_ids.size() + 1, 0);
    for (const InputEdge& edge : graph.edges) {
        ++rows.offsets[edge.start + 1];
        ++rows.offsets[edge.end + 1];
    }
    for (std::size_t v = 0; v < graph.vertex_ids.size(); ++v) rows.offsets[v + 1] += rows.offsets[v];
    rows.entries.resize(rows.offsets.back());
    std::vector<std::uint32_t> fill(rows.offsets.begin(), rows.offsets.end() - 1);
    for (std::uint32_t k = 0; k < graph.edges.size(); ++k) {
        const InputEdge& edge = graph.edges[k];
        rows.entries[fill[edge.start]++] = {edge.end, k};
        rows.entries[fill[edge.end]++] = {edge.start, k};
    }
    return graph;
}

// Tarjan's bridge search with an explicit stack. Only the parent edge itself is
// skipped, so two edges joining the same two vertices are never bridges.
std::vector<bool> FindBridges(const Graph& graph) {
    const std::size_t vertex_count = graph.vertex_ids.size();
    std::vector<std::uint32_t> discovery(vertex_count, 0);
    std::vector<std::uint32_t> low(vertex_count, 0);
    std::vector<bool> bridge(graph.edges.size(), false);
    std::uint32_t counter = 0;

    struct Frame {
        std::uint32_t vertex;
        std::uint32_t parent_edge;  // kNone for a search root
        std::uint32_t next = 0;     // next adjacency entry to look at
    };
    std::vector<Frame> stack;

    for (std::uint32_t root = 0; root < vertex_count; ++root) {
        if (discovery[root] != 0) continue;
        discovery[root] = low[root] = ++counter;
        stack.push_back({root, kNone});
        while (!stack.empty()) {
            Frame& frame = stack.back();
            const std::span<const Neighbour> neighbours = graph.adjacency.Of(frame.vertex);
            if (frame.next < neighbours.size()) {
                const Neighbour entry = neighbours[frame.next++];
                if (entry.edge == frame.parent_edge) continue;
                if (discovery[entry.vertex] == 0) {
                    discovery[entry.vertex] = low[entry.vertex] = ++counter;
                    stack.push_back({entry.vertex, entry.edge});
                } else {
                    low[frame.vertex] = std::min(low[frame.vertex], discovery[entry.vertex]);
                }
                continue;
            }
            const Frame done = frame;
            stack.pop_back();
            if (stack.empty()) break;
            const std::uint32_t parent = stack.back().vertex;
            low[parent] = std::min(low[parent], low[done.vertex]);
            if (low[done.vertex] > discovery[parent]) bridge[done.parent_edge] = true;
        }
    }
    return bridge;
}

// Union-find over vertex indexes.
class Components {
public:
    explicit Components(std::size_t count) : parent_(count) {
        for (std::uint32_t v = 0; v < count; ++v) parent_[v] = v;
    }
    std::uint32_t Find(std::uint32_t v) {
        std::uint32_t root = v;
        while (parent_[root] != root) root = parent_[root];
        while (parent_[v] != root) v = std::exchange(parent_[v], root);
        return root;
    }
    void Join(std::uint32_t from, std::uint32_t to) { parent_[Find(from)] = Find(to); }

private:
    std::vector<std::uint32_t> parent_;
};

// A traced ring with the component it belongs to: the root of the stored
// start vertex of its first edge. `interior` is a point inside the region
// (clear of its outline and of the holes it was traced with).
struct Traced {
    PlanarRegion region;
    std::uint32_t component = 0;
    Point2 interior;
};

// One simple loop of a closed trace.
struct Loop {
    EdgeRing ring;
    std::vector<Point2> points;
    double area = 0;
};

// A closed trace (per position: edge, direction bit, entry point, entry
// vertex) that enters some vertex more than once, cut at those vertices into
// simple loops. Walking the trace with a stack of positions, a vertex met
// again closes the loop from its earlier entry to here, which is taken off
// the stack. `slot_of` maps each vertex to its place on the stack, kNone when
// absent; it is left all kNone again.
std::vector<Loop> SplitAtRepeatedVertices(const EdgeRing& ring, const std::vector<Point2>& points,
                                          const std::vector<std::uint32_t>& entries,
                                          std::vector<std::uint32_t>& slot_of) {
    std::vector<Loop> loops;
    std::vector<std::uint32_t> stack;
    const auto close_from = [&](std::size_t first) {
        Loop& loop = loops.emplace_back();
        for (std::size_t k = first; k < stack.size(); ++k) {
            const std::uint32_t at = stack[k];
            loop.ring.edges.push_back(ring.edges[at]);
            loop.ring.reversed.push_back(ring.reversed[at]);
            loop.points.push_back(points[at]);
            slot_of[entries[at]] = kNone;
        }
        loop.area = SignedArea(loop.points);
        stack.resize(first);
    };
    for (std::uint32_t at = 0; at < entries.size(); ++at) {
        const std::uint32_t vertex = entries[at];
        if (slot_of[vertex] != kNone) close_from(slot_of[vertex]);
        slot_of[vertex] = static_cast<std::uint32_t>(stack.size());
        stack.push_back(at);
    }
    close_from(0);
    return loops;
}

// Among the regions of `regions` whose box and outline contain `p` and that
// `accept` admits, the one of smallest area; the first in order among equal areas.
template <typename Accept>
std::optional<std::size_t> SmallestContaining(const std::vector<Traced>& regions, const BoxGrid& grid,
                                              const Point2& p, Accept&& accept) {
    std::optional<std::size_t> best;
    grid.ForEachAt(p, [&](std::uint32_t k) {
        if (!accept(k)) return;
        const PlanarRegion& candidate = regions[k].region;
        if (best) {
            const double best_area = regions[*best].region.area;
            if (candidate.area > best_area || (candidate.area == best_area && k > *best)) return;
        }
        if (RingContains(candidate.points, p)) best = k;
    });
    return best;
}

// Sorts half-edge indexes by angle, ties kept in their order. Most vertices
// have a handful of edges: those lists are sorted in place by insertion, as
// std::stable_sort would take a temporary buffer from the heap for each.
void StableSortByAngle(std::span<std::uint32_t> list, const std::vector<HalfEdge>& half_edges) {
    constexpr std::size_t kInsertionSortLimit = 16;
    const auto by_angle = [&](std::uint32_t a, std::uint32_t b) { return half_edges[a].angle < half_edges[b].angle; };
    if (list.size() > kInsertionSortLimit) {
        std::stable_sort(list.begin(), list.end(), by_angle);
        return;
    }
    for (std::size_t i = 1; i < list.size(); ++i) {
        const std::uint32_t moving = list[i];
        std::size_t j = i;
        for (; j > 0 && by_angle(moving, list[j - 1]); --j) list[j] = list[j - 1];
        list[j] = moving;
    }
}

// The regions with their holes, and the outsides that no region of another
// component encloses.
struct Discovery {
    std::vector<PlanarRegion> regions;
    std::vector<EdgeRing> outsides;
};

Discovery Discover(const ModelState& state, std::span<const EntityId> edges, const Plane& plane,
                   RegionSamplePolicy policy) {
    const Graph graph = BuildGraph(state, edges, plane);
    const std::vector<bool> bridge = FindBridges(graph);

    // Half-edges of the edges that are not bridges, with their angles.
    std::vector<HalfEdge> half_edges;
    half_edges.reserve(graph.edges.size() * 2);
    for (std::uint32_t k = 0; k < graph.edges.size(); ++k) {
        if (bridge[k]) continue;
        const InputEdge& edge = graph.edges[k];
        const Point2 d = graph.points[edge.end] - graph.points[edge.start];
        half_edges.push_back({k, edge.start, edge.end, false, std::atan2(d.y, d.x)});
        half_edges.push_back({k, edge.end, edge.start, true, std::atan2(-d.y, -d.x)});
    }
    const auto half_count = static_cast<std::uint32_t>(half_edges.size());

    // Outgoing half-edges of each vertex, sorted by angle (ties in creation
    // order), and each half-edge's place in its from vertex's list.
    Rows<std::uint32_t> outgoing;
    outgoing.offsets.assign(graph.vertex_ids.size() + 1, 0);
    for (const HalfEdge& h : half_edges) ++outgoing.offsets[h.from + 1];
    for (std::size_t v = 0; v < graph.vertex_ids.size(); ++v) outgoing.offsets[v + 1] += outgoing.offsets[v];
    outgoing.entries.resize(half_count);
    {
        std::vector<std::uint32_t> fill(outgoing.offsets.begin(), outgoing.offsets.end() - 1);
        for (std::uint32_t h = 0; h < half_count; ++h) outgoing.entries[fill[half_edges[h].from]++] = h;
    }
    std::vector<std::uint32_t> place(half_count, 0);
    for (std::uint32_t v = 0; v < graph.vertex_ids.size(); ++v) {
        const std::span<std::uint32_t> list = outgoing.Of(v);
        StableSortByAngle(list, half_edges);
        for (std::uint32_t i = 0; i < list.size(); ++i) place[list[i]] = i;
    }

    Components components(graph.vertex_ids.size());
    for (const HalfEdge& h : half_edges) components.Join(h.from, h.to);

    // Loop tracing: at every vertex take the outgoing half-edge just before the
    // arriving one's twin (the sharpest left turn), so bounded faces come out
    // counter-clockwise and the outsides of components clockwise.
    std::vector<Traced> regions;
    std::vector<Traced> hole_candidates;
    std::vector<bool> visited(half_count, false);
    std::vector<std::uint32_t> seen_stamp(graph.vertex_ids.size(), kNone);
    std::vector<std::uint32_t> slot_of(graph.vertex_ids.size(), kNone);
    // Every trace is gathered in these buffers and copied out, at its exact
    // size, only when it is kept: most traces are short and many are dropped.
    EdgeRing ring;
    std::vector<Point2> points;
    std::vector<std::uint32_t> entries;
    for (std::uint32_t start = 0; start < half_count; ++start) {
        if (visited[start]) continue;
        ring.edges.clear();
        ring.reversed.clear();
        points.clear();
        entries.clear();
        bool simple = true;
        bool closed = false;
        std::uint32_t current = start;
        while (true) {
            if (visited[current]) break;
            visited[current] = true;
            const HalfEdge& h = half_edges[current];
            if (simple) {
                if (seen_stamp[h.from] == start) {
                    simple = false;
                } else {
                    seen_stamp[h.from] = start;
                }
            }
            ring.edges.push_back(graph.edges[h.edge].id);
            ring.reversed.push_back(h.reversed);
            points.push_back(graph.points[h.from]);
            entries.push_back(h.from);
            const std::span<const std::uint32_t> list = outgoing.Of(h.to);
            const std::uint32_t twin_place = place[current ^ 1U];
            const std::uint32_t next = list[twin_place == 0 ? list.size() - 1 : twin_place - 1];
            if (next == start) {
                closed = true;
                break;
            }
            current = next;
        }
        if (!closed || points.size() < 3) continue;
        // The stored start vertex of the trace's first edge.
        const std::uint32_t component = components.Find(graph.edges[half_edges[start].edge].start);
        if (simple) {
            const double area = SignedArea(points);
            if (!(area > kMinRegionArea) && !(area < -kMinRegionArea)) continue;
            Traced traced{{ring, points, area, {}, std::nullopt, {}}, component, {}};
            if (area > kMinRegionArea) {
                traced.region.sample = RegionSamplePoint(points, policy);
                traced.interior = RingInteriorPoint(points);
                regions.push_back(std::move(traced));
            } else {
                hole_candidates.push_back(std::move(traced));
            }
            continue;
        }

        // A trace through some vertex twice. Around a bounded face it is the
        // face's outline (the one counter-clockwise loop) with the parts
        // pinched off at such vertices (clockwise loops): they become the
        // region's holes, touching its outline or one another at a vertex.
        // Around the outside of a component every loop is clockwise: each is
        // a hole candidate of its own. Loops that enclose nothing are dropped.
        std::vector<Loop> loops = SplitAtRepeatedVertices(ring, points, entries, slot_of);
        std::erase_if(loops, [](const Loop& loop) {
            return loop.points.size() < 3 || (!(loop.area > kMinRegionArea) && !(loop.area < -kMinRegionArea));
        });
        const auto outlines = std::count_if(loops.begin(), loops.end(),
                                            [](const Loop& loop) { return loop.area > kMinRegionArea; });
        if (SignedArea(points) > kMinRegionArea) {
            if (outlines != 1) continue;  // not the shape of a face's boundary
            const auto outline = std::find_if(loops.begin(), loops.end(),
                                              [](const Loop& loop) { return loop.area > kMinRegionArea; });
            Traced traced{{std::move(outline->ring), std::move(outline->points), outline->area, {}, std::nullopt, {}},
                          component,
                          {}};
            std::vector<std::vector<Point2>> hole_points;
            for (Loop& loop : loops) {
                if (loop.area > kMinRegionArea) continue;
                traced.region.holes.push_back(std::move(loop.ring));
                hole_points.push_back(std::move(loop.points));
            }
            traced.interior = RingInteriorPoint(traced.region.points, hole_points);
            traced.region.sample = traced.interior;
            regions.push_back(std::move(traced));
            continue;
        }
        for (Loop& loop : loops) {
            if (loop.area > kMinRegionArea) continue;
            hole_candidates.push_back(
                {{std::move(loop.ring), std::move(loop.points), loop.area, {}, std::nullopt, {}}, component, {}});
        }
    }

    std::vector<Box2> boxes;
    boxes.reserve(regions.size());
    for (const Traced& traced : regions) boxes.push_back(PaddedRingBox(traced.region.points));
    const BoxGrid grid(std::move(boxes));

    // Nesting: the smallest region of strictly larger area that contains the
    // region's interior point.
    for (std::size_t j = 0; j < regions.size(); ++j) {
        const Point2 q = regions[j].interior;
        const double area = regions[j].region.area;
        regions[j].region.parent =
            SmallestContaining(regions, grid, q, [&](std::uint32_t k) { return k != j && regions[k].region.area > area; });
    }

    // Holes from hole candidates: a clockwise trace is the outside of an
    // island (or of what a doubled edge ties to its surroundings) and becomes
    // a hole of the region just outside it: the region of smallest outline
    // around the point beside its longest edge, on the trace's left.
    std::vector<std::uint32_t> attached;
    std::vector<EdgeRing> outsides;
    std::vector<Point2> from_longest;
    for (const Traced& candidate : hole_candidates) {
        const std::uint32_t c = candidate.component;
        const std::vector<Point2>& loop = candidate.region.points;
        std::size_t longest = 0;
        double longest_length = -1;
        for (std::size_t k = 0; k < loop.size(); ++k) {
            const Point2 d = loop[k + 1 < loop.size() ? k + 1 : 0] - loop[k];
            if (cgmath::Dot(d, d) > longest_length) {
                longest_length = cgmath::Dot(d, d);
                longest = k;
            }
        }
        from_longest.assign(loop.begin() + static_cast<std::ptrdiff_t>(longest), loop.end());
        from_longest.insert(from_longest.end(), loop.begin(), loop.begin() + static_cast<std::ptrdiff_t>(longest));
        const Point2 middle = from_longest[0] + (from_longest[1] - from_longest[0]) / 2.0;
        // The interior point lies inside the clockwise loop, to the right;
        // its mirror through the edge's midpoint lies just outside.
        const Point2 beside = middle * 2.0 - RingInteriorPoint(from_longest);
        const std::optional<std::size_t> owner =
            SmallestContaining(regions, grid, beside, [](std::uint32_t) { return true; });
        if (!owner) {
            outsides.push_back(candidate.region.ring);
            continue;
        }
        regions[*owner].region.holes.push_back(candidate.region.ring);
        attached.push_back(c);
    }
    std::sort(attached.begin(), attached.end());

    // Holes from nested regions of another component whose outside found no
    // owner (a point of it on the parent's boundary within rounding).
    for (const Traced& traced : regions) {
        if (!traced.region.parent) continue;
        if (std::binary_search(attached.begin(), attached.end(), traced.component)) continue;
        Traced& parent = regions[*traced.region.parent];
        if (parent.component == traced.component) continue;
        EdgeRing hole = traced.region.ring;
        hole.Reverse();
        parent.region.holes.push_back(std::move(hole));
    }

    Discovery result;
    result.regions.reserve(regions.size());
    for (Traced& traced : regions) result.regions.push_back(std::move(traced.region));
    result.outsides = std::move(outsides);
    return result;
}

}  // namespace

// The fixed offset lands outside a region narrower than 1e-7 m beside its
// first edge (a sliver, or a first edge far shorter than that at a sharp
// corner); a face would then be matched to no region, kept, and made again
// over the region. There the adaptive point, which stays inside, is taken.
Point2 RegionSamplePoint(std::span<const Point2> points, RegionSamplePolicy policy) {
    if (policy == RegionSamplePolicy::Adaptive) return RingInteriorPoint(points);
    const Point2 e = points[1] - points[0];
    const double length = std::sqrt(cgmath::Dot(e, e));
    const Point2 middle = points[0] + e / 2.0;
    const Point2 fixed = middle + Point2{-e.y, e.x} * (cgmath::kSampleOffset / length);
    return RingContains(points, fixed) ? fixed : RingInteriorPoint(points);
}

std::vector<PlanarRegion> DiscoverPlanarRegions(const ModelState& state, std::span<const EntityId> edges,
                                                const Plane& plane, RegionSamplePolicy policy) {
    return Discover(state, edges, plane, policy).regions;
}

std::vector<EdgeRing> DiscoverOutsideRings(const ModelState& state, std::span<const EntityId> edges,
                                           const Plane& plane) {
    return Discover(state, edges, plane, RegionSamplePolicy::Fixed).outsides;
}

}  // namespace model::detail
