// Faces and regions of one plane side by side, for the face phases of edge
// insertion: face rings projected into the plane (many faces in one buffer),
// whether a face holds a point, its area, how much area counts as covered,
// whether a face's rings are a region's edge for edge, and which way a new
// face beside old ones turns.
#pragma once

#include <cmath>
#include <algorithm>
#include <cstddef>
#include <map>
#include <span>
#include <unordered_map>
#include <utility>
#include <vector>

#include "model/src/ModelState.h"
#include "model/src/geometry/BoxGrid.h"
#include "model/src/geometry/EdgeRing.h"
#include "model/src/geometry/PlanarRegions.h"
#include "model/src/geometry/Plane.h"

namespace model::detail {

// Area below which a face's area counts as fully covered by the regions that
// replace it, in square metres: the region discovery's own 1e-9 plus a
// relative share for the rounding of large rings.
inline double CoverageTolerance(double area) { return 1e-9 + 1e-10 * std::abs(area); }

// ---------------------------------------------------------------------------
// Ring projection
// ---------------------------------------------------------------------------

// Projected rings of many faces in one buffer, so that keeping a face's
// rings costs no allocation of its own: ring r is points[starts[r] .. starts[r + 1]).
// Rings are added through Close, which also notes the ring's span of y; the
// holes of a face with many are indexed by their boxes (IndexHoles).
struct ProjectedRings {
    // Holes a face may have before a point test looks them up in a tree.
    static constexpr std::size_t kIndexedHoles = 16;

    std::vector<cgmath::Point2<double>> points;
    std::vector<std::size_t> starts{0};
    std::vector<std::pair<double, double>> y_spans;  // per ring: lowest and highest y
    // Per indexed face, ascending by its first ring: the grid over its hole
    // boxes (box k is ring first + 1 + k).
    std::vector<std::pair<std::size_t, BoxGrid>> hole_grids;

    std::size_t Count() const { return starts.size() - 1; }
    std::span<const cgmath::Point2<double>> Ring(std::size_t r) const {
        return {points.data() + starts[r], points.data() + starts[r + 1]};
    }
    // Whether RingContains(Ring(r), p) may hold: a point below a ring's lowest
    // y or at or above its highest meets none of its edges' crossing test.
    bool MayContain(std::size_t r, const cgmath::Point2<double>& p) const {
        return y_spans[r].first <= p.y && p.y < y_spans[r].second;
    }
    // The points appended since the last ring make the next ring.
    void Close() {
        std::pair<double, double> span{0, 0};
        for (std::size_t i = starts.back(); i < points.size(); ++i) {
            const double y = points[i].y;
            span = i == starts.back() ? std::pair{y, y} : std::pair{std::min(span.first, y), std::max(span.second, y)};
        }
        starts.push_back(points.size());
        y_spans.push_back(span);
    }
    // Drops the rings from `count` on.
    void Truncate(std::size_t count) {
        starts.resize(count + 1);
        y_spans.resize(count);
        points.resize(starts.back());
        while (!hole_grids.empty() && hole_grids.back().first >= count) hole_grids.pop_back();
    }

    // Indexes the holes of the face whose `count` rings, outer first, start at
    // ring `first` (the face added last) by their boxes, when it has many.
    void IndexHoles(std::size_t first, std::size_t count) {
        if (count <= kIndexedHoles + 1) return;
        std::vector<Box2> boxes;
        boxes.reserve(count - 1);
        for (std::size_t r = first + 1; r < first + count; ++r) boxes.push_back(PaddedRingBox(Ring(r)));
        hole_grids.emplace_back(first, BoxGrid(std::move(boxes)));
    }
    // The grid over the holes of the face starting at ring `first`, if indexed.
    const BoxGrid* HoleGrid(std::size_t first) const {
        const auto it = std::lower_bound(hole_grids.begin(), hole_grids.end(), first,
                                         [](const auto& entry, std::size_t value) { return entry.first < value; });
        return it != hole_grids.end() && it->first == first ? &it->second : nullptr;
    }
};

// Ties a plane to the model state: projects the rings of faces into the plane.
class RingProjector {
public:
    RingProjector(const ModelState& state, const Plane& plane) : state_(state), plane_(plane) {}

    // Per edge, in ring order, its entry vertex projected into the plane.
    std::vector<cgmath::Point2<double>> Project(const EdgeRing& ring) const {
        std::vector<cgmath::Point2<double>> points;
        points.reserve(ring.edges.size());
        for (std::size_t i = 0; i < ring.edges.size(); ++i) points.push_back(EntryPoint(ring, i));
        return points;
    }

    // The same points appended to `out` as its next ring.
    void Append(const EdgeRing& ring, ProjectedRings& out) const {
        for (std::size_t i = 0; i < ring.edges.size(); ++i) out.points.push_back(EntryPoint(ring, i));
        out.Close();
    }
    // A face's rings, outer first, appended in order, its holes indexed when many.
    void AppendFace(const std::vector<EdgeRing>& rings, ProjectedRings& out) const {
        const std::size_t first = out.Count();
        for (const EdgeRing& ring : rings) Append(ring, out);
        out.IndexHoles(first, rings.size());
    }

private:
    cgmath::Point2<double> EntryPoint(const EdgeRing& ring, std::size_t i) const {
        const EdgeData& edge = std::get<EdgeData>(state_.FindSlot(ring.edges[i])->payload);
        const EntityId entry = ring.reversed[i] ? edge.end : edge.start;
        return plane_.Project(std::get<VertexData>(state_.FindSlot(entry)->payload).position);
    }

    const ModelState& state_;
    const Plane& plane_;
};

// A face's projected rings, outer first: `count` rings of `store` from `first`.
struct FaceRings {
    const ProjectedRings* store;
    std::size_t first = 0;
    std::size_t count = 0;

    std::span<const cgmath::Point2<double>> Outer() const { return store->Ring(first); }

    // Inside the outer ring and outside every later one; false without rings.
    bool Contains(const cgmath::Point2<double>& p) const {
        if (count == 0 || !RingContains(store->Ring(first), p)) return false;
        if (const BoxGrid* holes = store->HoleGrid(first)) {
            bool in_hole = false;
            holes->ForEachAt(p, [&](std::uint32_t k) {
                in_hole = in_hole || RingContains(store->Ring(first + 1 + k), p);
            });
            return !in_hole;
        }
        for (std::size_t i = 1; i < count; ++i) {
            if (store->MayContain(first + i, p) && RingContains(store->Ring(first + i), p)) return false;
        }
        return true;
    }

    // |outer| minus each |hole|.
    double Area() const {
        double area = 0;
        for (std::size_t i = 0; i < count; ++i) {
            const double ring_area = std::abs(SignedArea(store->Ring(first + i)));
            area += i == 0 ? ring_area : -ring_area;
        }
        return area;
    }
};

// The same cycle of edge uses, whatever edge it starts from; with
// `b_backwards`, `a` is compared with b.Reverse() (read in place, not copied).
inline bool SameCycle(const EdgeRing& a, const EdgeRing& b, bool b_backwards) {
    if (a.edges.size() != b.edges.size()) return false;
    if (a.edges.empty()) return true;
    const std::size_t n = a.edges.size();
    auto b_edge = [&](std::size_t i) { return b.edges[b_backwards ? n - 1 - i : i]; };
    auto b_reversed = [&](std::size_t i) { return b_backwards ? !b.reversed[n - 1 - i] : bool(b.reversed[i]); };
    for (std::size_t shift = 0; shift < n; ++shift) {
        if (b_edge(shift) != a.edges[0] || b_reversed(shift) != a.reversed[0]) continue;
        bool same = true;
        for (std::size_t i = 1; i < n && same; ++i) {
            same = a.edges[i] == b_edge((i + shift) % n) && a.reversed[i] == b_reversed((i + shift) % n);
        }
        if (same) return true;
    }
    return false;
}

// `a` has the same outer cycle as `region` and the same hole cycles, holes in
// any order; with `backwards`, the region's rings are compared reversed.
// Each of a's holes takes the first unused hole of the region that is the same
// cycle; only holes with the same lowest edge id can be, so those are found by it.
inline bool SameRings(const std::vector<EdgeRing>& a, const PlanarRegion& region, bool backwards) {
    const std::vector<EdgeRing>& holes = region.holes;
    if (a.size() != holes.size() + 1 || !SameCycle(a[0], region.ring, backwards)) return false;
    const auto lowest_edge = [](const EdgeRing& ring) {
        return ring.edges.empty() ? EntityId{} : *std::min_element(ring.edges.begin(), ring.edges.end());
    };
    std::vector<std::pair<EntityId, std::size_t>> by_edge;  // (lowest edge, hole), ascending
    by_edge.reserve(holes.size());
    for (std::size_t j = 0; j < holes.size(); ++j) by_edge.emplace_back(lowest_edge(holes[j]), j);
    std::sort(by_edge.begin(), by_edge.end());
    std::vector<bool> used(holes.size(), false);
    for (std::size_t i = 1; i < a.size(); ++i) {
        const EntityId key = lowest_edge(a[i]);
        bool found = false;
        auto it = std::lower_bound(by_edge.begin(), by_edge.end(), std::pair{key, std::size_t{0}});
        for (; it != by_edge.end() && it->first == key && !found; ++it) {
            if (!used[it->second] && SameCycle(a[i], holes[it->second], backwards)) used[it->second] = found = true;
        }
        if (!found) return false;
    }
    return true;
}

// ---------------------------------------------------------------------------
// Turning new faces the way of their neighbours
// ---------------------------------------------------------------------------

// A face the insertion closes where no face was turns the same way as the
// coplanar faces beside it, so that cells drawn one after another face one
// way: the first in face order (lowest id) of the faces that were there
// before the insertion and use an edge of the new face's outer ring (a split
// edge standing for its pieces). With no such face it keeps the region's own
// turn, along the plane's normal. Both face phases list the same faces.
class NeighbourTurns {
public:
    using Replacements = std::map<EntityId, std::vector<EntityId>>;

    // One coplanar face there before the insertion; `against_plane`: its outer
    // ring projected into the plane runs clockwise. Any order.
    void Add(EntityId face, const std::vector<EdgeRing>& rings, bool against_plane, const Replacements& replacements) {
        const auto note = [&](EntityId edge) {
            const auto [it, added] = first_user_.try_emplace(edge, User{face, against_plane});
            if (!added && face.value < it->second.face.value) it->second = User{face, against_plane};
        };
        for (const EdgeRing& ring : rings) {
            for (const EntityId edge : ring.edges) {
                const auto split = replacements.find(edge);
                if (split == replacements.end()) {
                    note(edge);
                    continue;
                }
                for (const EntityId piece : split->second) note(piece);
            }
        }
    }

    // Whether the new face on `outer` turns against the plane: as its first
    // neighbour does; false with none. O(edges of `outer`).
    bool Against(const EdgeRing& outer) const {
        const User* first = nullptr;
        for (const EntityId edge : outer.edges) {
            const auto it = first_user_.find(edge);
            if (it != first_user_.end() && (first == nullptr || it->second.face.value < first->face.value)) {
                first = &it->second;
            }
        }
        return first != nullptr && first->against_plane;
    }

private:
    struct User {
        EntityId face;
        bool against_plane = false;
    };
    std::unordered_map<EntityId, User> first_user_;  // per edge, the lowest face id using it
};

}  // namespace model::detail
