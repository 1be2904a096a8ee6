// Tracing loops of coplanar edges around a few starting edges.
#include "model/src/edit/PlaneTracer.h"

#include <algorithm>
#include <cmath>

namespace model::detail {
namespace {

using Point2 = cgmath::Point2<double>;

// Traced loops longer than this are left to the whole-context discovery.
constexpr std::size_t kMaxLoopLength = 1 << 16;
// Traces whose |area| is at most this (square metres) bound nothing, as in region discovery.
constexpr double kMinRegionArea = 1e-9;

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
// every vertex and passing over the edges in `bridges_`. False when it runs
// too long or reaches an edge it cannot leave.
bool PlaneTracer::Walk(HalfEdge start, std::vector<HalfEdge>& halves) {
    halves.clear();
    HalfEdge current = start;
    while (true) {
        if (halves.size() > kMaxLoopLength) return false;
        halves.push_back(current);
        const EdgeData& edge = *LiveEdge(current.edge);
        const EntityId to = current.reversed ? edge.start : edge.end;
        const std::vector<std::pair<double, HalfEdge>>* outgoing = Outgoing(to);
        if (outgoing == nullptr) return false;
        const std::vector<std::pair<double, HalfEdge>>& list = *outgoing;
        const HalfEdge twin{current.edge, !current.reversed};
        const auto place =
            std::find_if(list.begin(), list.end(), [&](const auto& entry) { return entry.second == twin; });
        if (place == list.end()) return false;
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
        if (next == start) return true;
        current = next;
    }
}

// The trace of region discovery through `start` (whose edges are no bridges
// there): the walk of the whole graph through it, with the edges it passes
// both ways (bridges) left out, must close into one simple loop. Empty when
// the walk was met before, holds no loop, or bounds nothing; sets `failed`
// when the loop touches itself or more than one loop remains.
std::optional<Trace> PlaneTracer::TraceFrom(HalfEdge start, bool& failed) {
    if (visited_.contains(start)) return std::nullopt;
    std::vector<HalfEdge> halves;
    if (!Walk(start, halves)) {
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
        if (!Walk(*std::min_element(kept.begin(), kept.end()), halves) || halves.size() != kept.size()) {
            failed = true;
            return std::nullopt;
        }
        for (const HalfEdge& h : halves) visited_.insert(h);
    }
    Trace trace;
    std::vector<EntityId> entries;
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
    for (const HalfEdge& h : halves) {
        trace.ring.edges.push_back(EntityId{h.edge});
        trace.ring.reversed.push_back(h.reversed);
    }
    trace.first = halves.front();
    return trace;
}

}  // namespace model::detail
