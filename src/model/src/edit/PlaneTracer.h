// Tracing the loops of coplanar edges around a few starting edges, as region
// discovery traces them over a whole network: at every vertex the sharpest
// left turn among the live edges of the plane, bridges left out. Used by the
// local face phases of insertion and erasure, which trace only what an edit
// changed. Reads the entity table through the topology index; changes nothing.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory_resource>
#include <optional>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "cgmath/Point.h"
#include "model/Id.h"
#include "model/src/ModelState.h"
#include "model/src/geometry/EdgeRing.h"
#include "model/src/geometry/Plane.h"

namespace model::detail {

// An edge with a direction bit (set: from its end to its start). Ordered by
// edge id, then the bit: the order of region discovery's half-edges.
struct HalfEdge {
    std::uint64_t edge = 0;
    bool reversed = false;
    friend bool operator==(const HalfEdge&, const HalfEdge&) = default;
    friend bool operator<(const HalfEdge& a, const HalfEdge& b) {
        return a.edge != b.edge ? a.edge < b.edge : a.reversed < b.reversed;
    }
};

struct HalfEdgeHash {
    std::size_t operator()(const HalfEdge& h) const { return std::hash<std::uint64_t>()(h.edge * 2 + h.reversed); }
};

// One closed simple loop: its ring from its lowest half-edge (where region
// discovery starts it), the entry points, the signed area.
struct Trace {
    EdgeRing ring;
    std::vector<cgmath::Point2<double>> points;
    double area = 0;
    HalfEdge first;
};

class PlaneTracer {
public:
    // `excluded`, when given, names edges to trace as if they were gone.
    PlaneTracer(const ModelState& state, const TopologyIndex& index, const Plane& plane,
                const std::unordered_set<EntityId>* excluded)
        : state_(state), index_(index), plane_(plane), excluded_(excluded) {}

    // Whether the vertex lies on the plane.
    bool OnPlane(EntityId vertex);
    // The vertex projected into the plane.
    cgmath::Point2<double> Project(EntityId vertex) const { return plane_.Project(PositionOf(vertex)); }
    // The outgoing half-edges at `vertex` of the live edges with both ends on
    // the plane, sorted by angle as region discovery sorts them; null on
    // equal angles. Kept for the tracer's life.
    const std::vector<std::pair<double, HalfEdge>>* Outgoing(EntityId vertex);
    // The loop of region discovery through `start` (see LocalFacePhase.cpp).
    std::optional<Trace> TraceFrom(HalfEdge start, bool& failed);
    // From now on a long loop is first checked for facing the open plane
    // (see OpensOutward); such a loop bounds no region and is not traced:
    // TraceFrom gives nothing for it and marks none of its half-edges.
    void LeaveOutsideLoopsUntraced() { leave_outside_ = true; }
    // Whether the side of `half` its loop would bound (its left) is open to
    // the far plane: a ray leaving the half-edge's middle on that side meets
    // no edge of the plane before it has left every vertex and edge of the
    // index. The loop through it is then the outside of its network, turning
    // clockwise, and no face or loop of the plane encloses it. False when that
    // cannot be shown within a few cells.
    bool OpensOutward(HalfEdge half);

private:
    enum class WalkEnd : std::uint8_t { Closed, TooLong, Stuck };
    WalkEnd Walk(HalfEdge start, std::vector<HalfEdge>& halves, std::size_t limit);
    bool RayIsClear(std::uint64_t from_edge, const cgmath::Point3<double>& origin,
                    const cgmath::Point3<double>& direction, const cgmath::Point2<double>& origin_2d,
                    const cgmath::Point2<double>& direction_2d, double length);
    bool IsExcluded(std::uint64_t edge) const { return excluded_ != nullptr && excluded_->contains(EntityId{edge}); }
    const EdgeData* LiveEdge(std::uint64_t id) const {
        const EntitySlot* slot = state_.FindLiveSlot(EntityId{id});
        return slot == nullptr ? nullptr : std::get_if<EdgeData>(&slot->payload);
    }
    cgmath::Point3<double> PositionOf(EntityId vertex) const {
        return std::get<VertexData>(state_.FindSlot(vertex)->payload).position;
    }

    const ModelState& state_;
    const TopologyIndex& index_;
    const Plane plane_;
    const std::unordered_set<EntityId>* excluded_;
    // The lookups below live only as long as the tracer and are never
    // shrunk: their nodes come from one arena, first from the tracer itself,
    // and go all at once with it.
    static constexpr std::size_t kInlineArenaBytes = 4096;
    alignas(std::max_align_t) std::byte inline_arena_[kInlineArenaBytes];
    std::pmr::monotonic_buffer_resource arena_{inline_arena_, kInlineArenaBytes};
    std::pmr::unordered_map<std::uint64_t, bool> on_plane_{&arena_};
    std::pmr::unordered_map<std::uint64_t, std::optional<std::vector<std::pair<double, HalfEdge>>>> outgoing_{
        &arena_};
    // Edges found to be bridges: region discovery leaves them out.
    std::pmr::unordered_set<std::uint64_t> bridges_{&arena_};
    std::pmr::unordered_set<HalfEdge, HalfEdgeHash> visited_{&arena_};
    bool leave_outside_ = false;
};

}  // namespace model::detail
