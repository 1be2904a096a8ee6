// Segment insertion, local face phase: the faces an insertion changes, found
// from the new edge outwards instead of from every region of its plane.
//
// For every plane through the new edge in which an edge meets it, the loops on
// both sides of each new piece and of each piece of a split edge are traced
// through the edges at each vertex (the sharpest left turn, as region
// discovery traces), and only the faces on those loops, the faces using split
// edges and the faces near the new edge's midpoint are read. A long loop on a
// side a short ray shows open to the far plane is the outside of its network:
// it bounds nothing and is not traced, so closing a cell on the rim of a large
// plan reads only the cell. The result is the one the whole-context rebuild
// gives: the same planes with the same frames, regions in the same order
// starting at the same edge, the same sample points, holders, coverage and
// keep rules. Where that cannot be shown from what is read (a loop through a
// bridge or touching itself, a face with holes, an enclosing face, two faces
// over one region, equal angles at a vertex), the phase changes nothing and
// reports false, and the whole-context rebuild runs.
//
// Notation: A and B are the requested ends, d = B - A, M their midpoint; a
// half-edge is an edge with a direction bit (set: from its end to its start).
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <deque>
#include <limits>
#include <memory_resource>
#include <optional>
#include <unordered_map>
#include <unordered_set>
#include <utility>

#include "cgmath/Tolerance.h"
#include "model/Entity.h"
#include "model/src/edit/FaceSplitJob.h"
#include "model/src/edit/PlaneTracer.h"
#include "model/src/edit/RegionMatching.h"
#include "model/src/geometry/BoxGrid.h"
#include "model/src/geometry/PlanarRegions.h"

namespace model::detail {
namespace {

using Point2 = cgmath::Point2<double>;
using Point3 = cgmath::Point3<double>;

// Vertices the walk along the new edge's line reads beyond either end of it
// before it may stop (see FindLinePlanes).
constexpr std::size_t kMaxLineVerticesPerSide = 2;

cgmath::BBox3<double> PointBox(const Point3& p) {
    return {p - Point3{cgmath::kBoxWidening, cgmath::kBoxWidening, cgmath::kBoxWidening},
            p + Point3{cgmath::kBoxWidening, cgmath::kBoxWidening, cgmath::kBoxWidening}};
}

}  // namespace

class LocalFaceSplit {
public:
    explicit LocalFaceSplit(FaceSplitJob& job)
        : job_(job), state_(*job.state_), index_(job.state_->topology), context_(job.context_) {}

    // Plans every plane; false when some case must go to the whole-context rebuild.
    bool Plan();
    // Makes the planned faces, erases the faces they replace, and records
    // the faces using split edges for the job's rebuild of other faces.
    void Apply();

private:
    struct FaceInfo {
        EntityId id;
        std::vector<EdgeRing> rings;
        std::optional<EntityId> front_material;
        std::optional<EntityId> back_material;
        std::uint8_t hidden = 0;
    };
    // One coplanar face of a plane being planned.
    struct PlaneFace {
        std::size_t info;  // into faces_
        FaceRings rings;
        double area = 0;
        bool special = false;  // uses a new piece, a split edge, or holds the midpoint
        bool uses_piece = false;
        bool holds_probe = false;
        std::vector<std::size_t> held;  // traced regions it holds
    };
    struct Region {
        Trace trace;
        Point2 sample;
        std::optional<std::size_t> holder;  // into the plane's faces
        bool closed_now = false;
        bool planned = false;
    };
    struct PlanePlan {
        Plane plane;
        ProjectedRings projected;
        std::vector<PlaneFace> faces;
        std::vector<Region> regions;        // in region order
        std::vector<EntityId> erased;       // ascending
        std::vector<EntityId> affected;     // the coplanar faces read, ascending
    };

    const EdgeData* LiveEdge(std::uint64_t id) const {
        const EntitySlot* slot = state_.FindLiveSlot(EntityId{id});
        return slot == nullptr ? nullptr : std::get_if<EdgeData>(&slot->payload);
    }
    Point3 PositionOf(EntityId vertex) const {
        return std::get<VertexData>(state_.FindSlot(vertex)->payload).position;
    }
    bool IsContextFace(std::uint64_t id) const;
    std::optional<std::size_t> FaceInfoOf(std::uint64_t id);
    bool FacesOfEdge(std::uint64_t edge, std::vector<std::uint64_t>& out) const;
    bool MayHold(std::uint64_t face, const Point3& point) const;

    bool FindPlanes(std::vector<Plane>& planes);
    bool FindLinePlanes(std::size_t limit, std::pmr::unordered_set<std::uint64_t>& nearby,
                        std::vector<Plane>& targets);
    bool PlanPlane(const Plane& plane, PlanePlan& plan);
    std::vector<EdgeRing> EnclosedFaceHoles(const PlanePlan& plan, const Region& region) const;

    FaceSplitJob& job_;
    const ModelState& state_;
    TopologyIndex& index_;
    const std::uint64_t context_;
    // The lookups of one insertion are never shrunk: their nodes come from
    // one arena, first from the phase itself, and go all at once with it.
    static constexpr std::size_t kInlineArenaBytes = 4096;
    alignas(std::max_align_t) std::byte inline_arena_[kInlineArenaBytes];
    std::pmr::monotonic_buffer_resource arena_{inline_arena_, kInlineArenaBytes};
    std::pmr::unordered_set<std::uint64_t> pieces_{&arena_};
    std::vector<FaceInfo> faces_;
    std::pmr::unordered_map<std::uint64_t, std::size_t> face_index_{&arena_};
    std::deque<PlanePlan> plans_;  // a deque: plans hold pointers into themselves
};

bool FaceSplitJob::RunLocalFacePhase() {
    LocalFaceSplit local(*this);
    if (!local.Plan()) return false;
    local.Apply();
    return true;
}

bool LocalFaceSplit::IsContextFace(std::uint64_t id) const {
    const EntitySlot* slot = state_.FindLiveSlot(EntityId{id});
    return slot != nullptr && std::holds_alternative<FaceData>(slot->payload) &&
           ListContains(state_.GetList(context_, EntityList::Faces), id);
}

// The face's record as the whole-context rebuild reads it.
std::optional<std::size_t> LocalFaceSplit::FaceInfoOf(std::uint64_t id) {
    if (const auto it = face_index_.find(id); it != face_index_.end()) return it->second;
    if (!IsContextFace(id)) return std::nullopt;
    const FaceData& data = std::get<FaceData>(state_.FindSlot(EntityId{id})->payload);
    FaceInfo info{EntityId{id}, {}, data.front_material, data.back_material, data.hidden};
    info.rings.reserve(data.loops.size());
    for (const EntityId loop : data.loops) {
        EdgeRing& ring = info.rings.emplace_back();
        const auto& uses = std::get<LoopData>(state_.FindSlot(loop)->payload).edge_uses;
        ring.edges.reserve(uses.size());
        ring.reversed.reserve(uses.size());
        for (const EntityId use : uses) {
            const EdgeUseData& edge_use = std::get<EdgeUseData>(state_.FindSlot(use)->payload);
            ring.edges.push_back(edge_use.edge);
            ring.reversed.push_back(edge_use.reversed != 0);
        }
    }
    faces_.push_back(std::move(info));
    face_index_.emplace(id, faces_.size() - 1);
    return faces_.size() - 1;
}

// The live faces of the context with a use of `edge`; false when one of them
// holds that use in a hole loop.
bool LocalFaceSplit::FacesOfEdge(std::uint64_t edge, std::vector<std::uint64_t>& out) const {
    for (const std::uint64_t use : index_.Links(edge)) {
        const EntitySlot* slot = state_.FindLiveSlot(EntityId{use});
        if (slot == nullptr) continue;
        const auto* data = std::get_if<EdgeUseData>(&slot->payload);
        if (data == nullptr || data->edge.value != edge || !IsContextFace(data->face.value)) continue;
        const FaceData& face = std::get<FaceData>(state_.FindSlot(data->face)->payload);
        if (face.loops.empty() || face.loops.front() != data->loop) return false;
        out.push_back(data->face.value);
    }
    return true;
}

// Whether `point` may lie in the face: on the plane of its outer ring and
// inside that ring, or the ring spans no plane.
bool LocalFaceSplit::MayHold(std::uint64_t face, const Point3& point) const {
    const FaceData& data = std::get<FaceData>(state_.FindSlot(EntityId{face})->payload);
    if (data.loops.empty()) return false;
    const auto& uses = std::get<LoopData>(state_.FindSlot(data.loops.front())->payload).edge_uses;
    std::vector<Point3> outline;
    outline.reserve(uses.size());
    for (const EntityId use : uses) {
        const EdgeUseData& edge_use = std::get<EdgeUseData>(state_.FindSlot(use)->payload);
        const EdgeData& edge = std::get<EdgeData>(state_.FindSlot(edge_use.edge)->payload);
        outline.push_back(PositionOf(edge_use.reversed != 0 ? edge.end : edge.start));
    }
    if (outline.size() < 3) return false;
    std::optional<Plane> plane;
    for (std::size_t j = 2; j < outline.size() && !plane; ++j) {
        plane = PlaneFromDirections(outline[0], outline[1] - outline[0], outline[j] - outline[0]);
    }
    if (!plane) return true;
    if (std::abs(cgmath::Dot(point - plane->origin, plane->normal)) > 1e-6) return false;
    std::vector<Point2> ring;
    ring.reserve(outline.size());
    for (const Point3& p : outline) ring.push_back(plane->Project(p));
    const Box2 box = PaddedRingBox(ring);
    return box.Contains(plane->Project(point));
}

// The vertices on the new edge's line joined to its pieces by edges along
// that line (a cycle through a piece leaves the line at one of them), the
// edges at them into `nearby`, and the plane each such edge off the line spans
// with the new edge into `targets`. The walk along the line stops after
// `limit` vertices beyond either end of the new edge; it may stop on one side
// only: a cycle through a piece that left the line beyond that point would
// have to come back to it on the other side, whose every vertex is read, so
// its plane is among the targets. False when the walk stopped on both sides
// or an edge off the line leaves the plane it spans.
bool LocalFaceSplit::FindLinePlanes(std::size_t limit, std::pmr::unordered_set<std::uint64_t>& nearby,
                                    std::vector<Plane>& targets) {
    nearby.clear();
    targets.clear();
    const Point3 a = job_.start_point_;
    const Point3 d = job_.end_point_ - job_.start_point_;
    std::vector<std::uint64_t> line_vertices;
    line_vertices.reserve(job_.result_edges_.size() + 1 + 2 * std::min<std::size_t>(limit, kMaxLineVerticesPerSide));
    std::pmr::unordered_set<std::uint64_t> on_line(&arena_);
    for (const EntityId piece : job_.result_edges_) {
        const EdgeData* edge = LiveEdge(piece.value);
        if (edge == nullptr) return false;
        for (const EntityId vertex : {edge->start, edge->end}) {
            if (on_line.insert(vertex.value).second) line_vertices.push_back(vertex.value);
        }
    }
    // Vertices read beyond the start (0) and the end (1) of the new edge, and
    // whether the walk stopped there.
    std::size_t beyond[2] = {0, 0};
    bool stopped[2] = {false, false};
    for (std::size_t k = 0; k < line_vertices.size(); ++k) {
        const std::uint64_t vertex = line_vertices[k];
        for (const std::uint64_t id : index_.Links(vertex)) {
            const EdgeData* edge = LiveEdge(id);
            if (edge == nullptr || (edge->start.value != vertex && edge->end.value != vertex)) continue;
            if (!nearby.insert(id).second || pieces_.contains(id) || edge->start == edge->end) continue;
            const Point3 s = PositionOf(edge->start);
            const std::optional<Plane> plane = PlaneFromDirections(a, d, PositionOf(edge->end) - s);
            if (!plane) {
                const std::uint64_t other = edge->start.value == vertex ? edge->end.value : edge->start.value;
                if (on_line.contains(other)) continue;
                const int side = cgmath::Dot(PositionOf(EntityId{other}) - a, d) < 0.5 * cgmath::Dot(d, d) ? 0 : 1;
                if (beyond[side] >= limit) {
                    stopped[side] = true;
                    continue;
                }
                ++beyond[side];
                on_line.insert(other);
                line_vertices.push_back(other);
                continue;
            }
            if (!plane->Contains(s)) return false;
            targets.push_back(*plane);
        }
    }
    return !(stopped[0] && stopped[1]);
}

// The planes the whole-context rebuild lists that can change anything, with
// the frames it gives them: a plane changes something only where an edge at
// one of the new pieces' vertices spans it with the new edge, or a face near
// the midpoint lies in it, and those faces use such edges.
bool LocalFaceSplit::FindPlanes(std::vector<Plane>& planes) {
    const Point3 a = job_.start_point_;
    const Point3 d = job_.end_point_ - job_.start_point_;
    std::pmr::unordered_set<std::uint64_t> nearby(&arena_);  // the edges at the line's vertices
    std::vector<Plane> targets;
    targets.reserve(4);
    if (!FindLinePlanes(kMaxLineVerticesPerSide, nearby, targets) &&
        !FindLinePlanes(std::numeric_limits<std::size_t>::max(), nearby, targets)) {
        return false;
    }
    // A face around the midpoint must be one of the faces met through those
    // edges: it uses one of them, or an edge split into pieces among them
    // (its outline still names the edge that was split).
    const auto met = [&](EntityId edge) {
        if (nearby.contains(edge.value)) return true;
        const auto split = job_.replacements_.find(edge);
        return split != job_.replacements_.end() &&
               std::any_of(split->second.begin(), split->second.end(),
                           [&](EntityId piece) { return nearby.contains(piece.value); });
    };
    const Point3 middle = (job_.start_point_ + job_.end_point_) * 0.5;
    std::vector<std::uint64_t> near_faces;
    index_.ForEachFaceNear(PointBox(middle), [&](std::uint64_t face) { near_faces.push_back(face); });
    for (const std::uint64_t face : near_faces) {
        if (!IsContextFace(face)) continue;
        const std::optional<cgmath::BBox3<double>> box = OuterRingBox(state_, face);
        if (!box || !PointBox(middle).Overlaps(*box)) continue;
        bool near = false;
        {
            const std::optional<std::size_t> info = FaceInfoOf(face);
            if (!info) continue;
            for (const EdgeRing& ring : faces_[*info].rings) {
                near = near || std::any_of(ring.edges.begin(), ring.edges.end(), met);
            }
        }
        if (!near && MayHold(face, middle)) return false;
    }
    if (targets.empty()) return true;

    // The planes in the order and frames the whole-context rebuild lists them,
    // read from the start of the edge list until every plane above is listed.
    std::vector<Plane> listed;
    std::vector<bool> found(targets.size(), false);
    std::size_t remaining = targets.size();
    for (const std::uint64_t id : state_.GetList(context_, EntityList::Edges)) {
        const EdgeData* edge = LiveEdge(id);
        if (edge == nullptr) continue;
        const Point3 s = PositionOf(edge->start);
        const std::optional<Plane> plane = PlaneFromDirections(a, d, PositionOf(edge->end) - s);
        if (!plane || !plane->Contains(s)) continue;
        const bool known =
            std::any_of(listed.begin(), listed.end(), [&](const Plane& other) { return other.IsCoplanar(*plane); });
        if (known) continue;
        listed.push_back(*plane);
        for (std::size_t t = 0; t < targets.size(); ++t) {
            if (!found[t] && listed.back().IsCoplanar(targets[t])) {
                found[t] = true;
                --remaining;
            }
        }
        if (remaining == 0) break;
    }
    if (remaining != 0) return false;
    // Only the listed planes some nearby edge lies in can change anything.
    for (const Plane& plane : listed) {
        const bool reached = std::any_of(nearby.begin(), nearby.end(), [&](std::uint64_t id) {
            if (pieces_.contains(id)) return false;
            const EdgeData* edge = LiveEdge(id);
            return plane.Contains(PositionOf(edge->start)) && plane.Contains(PositionOf(edge->end));
        });
        if (reached) planes.push_back(plane);
    }
    return true;
}

bool LocalFaceSplit::Plan() {
    index_.Update(state_);
    for (const EntityId piece : job_.result_edges_) pieces_.insert(piece.value);
    std::vector<Plane> planes;
    if (!FindPlanes(planes)) return false;
    for (const Plane& plane : planes) {
        PlanePlan& plan = plans_.emplace_back();
        plan.plane = plane;
        if (!PlanPlane(plans_.back().plane, plans_.back())) return false;
    }
    return true;
}

bool LocalFaceSplit::PlanPlane(const Plane& plane, PlanePlan& plan) {
    PlaneTracer tracer(state_, index_, plane, nullptr);
    // The outside of a network a new piece closes a cell on bounds nothing
    // and is left untraced (its faces lie beyond it and stay).
    tracer.LeaveOutsideLoopsUntraced();
    // The traces on both sides of every new piece and every piece of a split
    // edge in the plane. A piece with a free end is a bridge: the loops
    // around it are the loops that were there before, and only the face
    // around the midpoint is traced again (from its own outline below).
    std::vector<HalfEdge> seeds;
    for (const EntityId piece : job_.result_edges_) {
        const EdgeData* edge = LiveEdge(piece.value);
        if (edge == nullptr) return false;
        bool free_end = false;
        for (const EntityId end : {edge->start, edge->end}) {
            if (!tracer.OnPlane(end)) return false;
            const std::vector<std::pair<double, HalfEdge>>* at_end = tracer.Outgoing(end);
            if (at_end == nullptr) return false;
            free_end = free_end || at_end->size() == 1;
        }
        if (free_end) continue;
        seeds.push_back({piece.value, false});
        seeds.push_back({piece.value, true});
    }
    for (const auto& [id, index] : face_index_) {
        const FaceInfo& face = faces_[index];
        if (face.rings.empty() || face.rings.front().edges.empty()) continue;
        const EdgeRing& outer = face.rings.front();
        const bool coplanar = std::all_of(outer.edges.begin(), outer.edges.end(), [&](EntityId e) {
            const EdgeData& data = std::get<EdgeData>(state_.FindSlot(e)->payload);
            return tracer.OnPlane(data.start) && tracer.OnPlane(data.end);
        });
        if (!coplanar) continue;
        // The side of the outline's first edge that the face lies on.
        const RingProjector projector(state_, plane);
        const bool inside_along = SignedArea(projector.Project(outer)) > 0;
        seeds.push_back({outer.edges.front().value, outer.reversed.front() == inside_along});
    }
    for (const auto& [split, pieces] : job_.replacements_) {
        for (const EntityId piece : pieces) {
            const EdgeData* edge = LiveEdge(piece.value);
            if (edge == nullptr || !tracer.OnPlane(edge->start) || !tracer.OnPlane(edge->end)) continue;
            seeds.push_back({piece.value, false});
            seeds.push_back({piece.value, true});
        }
    }
    std::vector<Trace> traces;
    for (const HalfEdge seed : seeds) {
        const EdgeData* edge = LiveEdge(seed.edge);
        if (edge == nullptr || edge->start == edge->end) continue;
        if (!tracer.OnPlane(edge->start) || !tracer.OnPlane(edge->end)) continue;
        bool failed = false;
        std::optional<Trace> trace = tracer.TraceFrom(seed, failed);
        if (failed) return false;
        if (trace) traces.push_back(std::move(*trace));
    }

    // The faces on the traces, the faces using split edges and the faces near the midpoint.
    // Faces along an outside (clockwise) trace lie beyond it and stay; one
    // holding it as a hole would take the outside as its hole.
    std::vector<std::uint64_t> candidates;
    std::vector<std::uint64_t> beyond;
    for (const Trace& trace : traces) {
        for (const EntityId edge : trace.ring.edges) {
            if (!FacesOfEdge(edge.value, trace.area > 0 ? candidates : beyond)) return false;
        }
    }
    for (const EntityId piece : job_.result_edges_) {
        if (!FacesOfEdge(piece.value, candidates)) return false;
    }
    for (const auto& [split, pieces] : job_.replacements_) {
        if (!FacesOfEdge(split.value, candidates)) return false;
    }
    for (const auto& [id, index] : face_index_) candidates.push_back(id);
    std::sort(candidates.begin(), candidates.end());
    candidates.erase(std::unique(candidates.begin(), candidates.end()), candidates.end());

    const Point2 probe = plane.Project((job_.start_point_ + job_.end_point_) * 0.5);
    RingProjector projector(state_, plane);
    for (const std::uint64_t id : candidates) {
        const std::optional<std::size_t> info = FaceInfoOf(id);
        if (!info) continue;
        const FaceInfo& face = faces_[*info];
        if (face.rings.empty() || face.rings.front().edges.empty()) continue;
        bool coplanar = true;
        for (const EdgeRing& ring : face.rings) {
            for (const EntityId edge : ring.edges) {
                const EdgeData& data = std::get<EdgeData>(state_.FindSlot(edge)->payload);
                coplanar = coplanar && tracer.OnPlane(data.start) && tracer.OnPlane(data.end);
            }
        }
        if (!coplanar) continue;
        if (face.rings.size() != 1) return false;
        PlaneFace entry{*info, FaceRings{&plan.projected, plan.projected.Count(), face.rings.size()}};
        for (const EdgeRing& ring : face.rings) projector.Append(ring, plan.projected);
        entry.area = entry.rings.Area();
        const EdgeRing& outer = face.rings.front();
        entry.uses_piece = std::any_of(outer.edges.begin(), outer.edges.end(),
                                       [&](EntityId edge) { return pieces_.contains(edge.value); });
        const bool uses_split = std::any_of(outer.edges.begin(), outer.edges.end(),
                                            [&](EntityId edge) { return job_.replacements_.contains(edge); });
        const Box2 box = PaddedRingBox(entry.rings.Outer());
        entry.holds_probe = box.Contains(probe) && entry.rings.Contains(probe);
        entry.special = entry.uses_piece || uses_split || entry.holds_probe;
        plan.faces.push_back(std::move(entry));
        plan.affected.push_back(EntityId{id});
    }

    // Regions in region order, each with its holder.
    for (Trace& trace : traces) {
        if (trace.area < 0) continue;
        Region region;
        region.sample = RegionSamplePoint(trace.points, RegionSamplePolicy::Fixed);
        region.trace = std::move(trace);
        plan.regions.push_back(std::move(region));
    }
    std::sort(plan.regions.begin(), plan.regions.end(),
              [](const Region& x, const Region& y) { return x.trace.first < y.trace.first; });
    // Only a face whose outline's box holds a region's sample can hold the region.
    std::vector<Box2> outline_boxes;
    outline_boxes.reserve(plan.faces.size());
    for (const PlaneFace& face : plan.faces) outline_boxes.push_back(PaddedRingBox(face.rings.Outer()));
    const BoxGrid outlines(std::move(outline_boxes));
    std::vector<std::size_t> holders;
    for (std::size_t r = 0; r < plan.regions.size(); ++r) {
        Region& region = plan.regions[r];
        holders.clear();
        outlines.ForEachAt(region.sample, [&](std::uint32_t f) {
            if (plan.faces[f].rings.Contains(region.sample)) holders.push_back(f);
        });
        std::sort(holders.begin(), holders.end());
        // No face the traces did not reach may hold the region.
        const Point3 sample3 = plane.origin + plane.x_axis * region.sample.x + plane.y_axis * region.sample.y;
        bool foreign = false;
        index_.ForEachFaceNear(PointBox(sample3), [&](std::uint64_t face) {
            if (foreign || std::binary_search(candidates.begin(), candidates.end(), face)) return;
            foreign = IsContextFace(face) && MayHold(face, sample3);
        });
        if (foreign || holders.size() >= 2) return false;
        if (holders.empty()) {
            region.closed_now = std::any_of(region.trace.ring.edges.begin(), region.trace.ring.edges.end(),
                                            [&](EntityId edge) { return job_.created_edges_.contains(edge); });
            region.planned = region.closed_now;
            continue;
        }
        region.holder = holders.front();
        region.planned = true;
        plan.faces[holders.front()].held.push_back(r);
    }

    // Each face holding a region must be covered by what it holds; it is kept
    // when one region reproduces it edge for edge and the insertion did not
    // reach into it, else it is replaced.
    for (std::size_t f = 0; f < plan.faces.size(); ++f) {
        PlaneFace& face = plan.faces[f];
        if (face.held.empty()) {
            if (face.special) return false;
            continue;
        }
        double covered = 0;
        for (const std::size_t r : face.held) covered += plan.regions[r].trace.area;
        if (covered < face.area - CoverageTolerance(face.area)) return false;
        const FaceInfo& info = faces_[face.info];
        if (!face.uses_piece && !face.holds_probe && face.held.size() == 1) {
            const Trace& trace = plan.regions[face.held.front()].trace;
            const PlanarRegion region{trace.ring, trace.points, trace.area, {}, std::nullopt, {}};
            if (SameRings(info.rings, region, SignedArea(face.rings.Outer()) < 0)) {
                plan.regions[face.held.front()].planned = false;
                continue;
            }
        }
        plan.erased.push_back(info.id);
    }
    std::sort(plan.erased.begin(), plan.erased.end());
    return true;
}

// As the whole-context rebuild: the outsides of the groups of untouched
// coplanar faces lying inside a region no face held, found near the region.
std::vector<EdgeRing> LocalFaceSplit::EnclosedFaceHoles(const PlanePlan& plan, const Region& region) const {
    std::optional<cgmath::BBox3<double>> box;
    for (std::size_t i = 0; i < region.trace.ring.edges.size(); ++i) {
        const EdgeData& edge = std::get<EdgeData>(state_.FindSlot(region.trace.ring.edges[i])->payload);
        cgmath::ExtendBox(box, PositionOf(edge.start));
        cgmath::ExtendBox(box, PositionOf(edge.end));
    }
    std::vector<std::uint64_t> near;
    index_.ForEachFaceNear(*box, [&](std::uint64_t face) { near.push_back(face); });
    std::sort(near.begin(), near.end());
    near.erase(std::unique(near.begin(), near.end()), near.end());
    const RingProjector projector(state_, plan.plane);
    // A face's inside point (below) lies within the sample offset of the
    // middle of its first edge: where that middle is clear of the region's
    // box, the region cannot hold the point, and the face is not read further.
    Box2 reach = PaddedRingBox(region.trace.points);
    reach.min_x -= 2 * cgmath::kSampleOffset;
    reach.min_y -= 2 * cgmath::kSampleOffset;
    reach.max_x += 2 * cgmath::kSampleOffset;
    reach.max_y += 2 * cgmath::kSampleOffset;
    const auto entry = [&](EntityId use) {
        const EdgeUseData& edge_use = std::get<EdgeUseData>(state_.FindSlot(use)->payload);
        const EdgeData& edge = std::get<EdgeData>(state_.FindSlot(edge_use.edge)->payload);
        return plan.plane.Project(PositionOf(edge_use.reversed != 0 ? edge.end : edge.start));
    };
    std::vector<EntityId> outline_edges;
    std::unordered_set<EntityId> listed;
    for (const std::uint64_t id : near) {
        if (std::binary_search(plan.affected.begin(), plan.affected.end(), EntityId{id})) continue;
        if (job_.erased_faces_.contains(EntityId{id}) || !IsContextFace(id)) continue;
        if (std::find(job_.created_faces_.begin(), job_.created_faces_.end(), EntityId{id}) !=
            job_.created_faces_.end()) {
            continue;
        }
        const FaceData& data = std::get<FaceData>(state_.FindSlot(EntityId{id})->payload);
        if (data.loops.empty()) continue;
        const auto& uses = std::get<LoopData>(state_.FindSlot(data.loops.front())->payload).edge_uses;
        if (uses.size() < 3 || !reach.Contains((entry(uses[0]) + entry(uses[1])) * 0.5)) continue;
        bool coplanar = true;
        EdgeRing outer;
        for (std::size_t l = 0; l < data.loops.size(); ++l) {
            for (const EntityId use : std::get<LoopData>(state_.FindSlot(data.loops[l])->payload).edge_uses) {
                const EdgeUseData& edge_use = std::get<EdgeUseData>(state_.FindSlot(use)->payload);
                const EdgeData& edge = std::get<EdgeData>(state_.FindSlot(edge_use.edge)->payload);
                coplanar = coplanar && plan.plane.Contains(PositionOf(edge.start)) &&
                           plan.plane.Contains(PositionOf(edge.end));
                if (l != 0) continue;
                outer.edges.push_back(edge_use.edge);
                outer.reversed.push_back(edge_use.reversed != 0);
            }
        }
        if (!coplanar || outer.edges.empty()) continue;
        const std::vector<Point2> outline = projector.Project(outer);
        if (outline.size() < 3 || outline[0] == outline[1]) continue;
        if (!RingContains(region.trace.points, RingInteriorPoint(outline))) continue;
        for (const EntityId edge : outer.edges) {
            if (listed.insert(edge).second) outline_edges.push_back(edge);
        }
    }
    if (outline_edges.empty()) return {};
    return DiscoverOutsideRings(state_, outline_edges, plan.plane);
}

void LocalFaceSplit::Apply() {
    for (const PlanePlan& plan : plans_) {
        // The old faces beside a region no face holds use its edges, so they are read.
        std::optional<NeighbourTurns> turns;
        const auto neighbour_turns = [&]() -> const NeighbourTurns& {
            if (!turns) {
                turns.emplace();
                for (const PlaneFace& face : plan.faces) {
                    const FaceInfo& info = faces_[face.info];
                    turns->Add(info.id, info.rings, SignedArea(face.rings.Outer()) < 0, job_.replacements_);
                }
            }
            return *turns;
        };
        for (const Region& region : plan.regions) {
            if (!region.planned) continue;
            std::vector<EdgeRing> rings{region.trace.ring};
            if (region.holder) {
                const PlaneFace& holder = plan.faces[*region.holder];
                const FaceInfo& face = faces_[holder.info];
                if (SignedArea(holder.rings.Outer()) < 0) {
                    for (EdgeRing& ring : rings) ring.Reverse();
                }
                const EntityId created = job_.CreateFace(rings, face.front_material, face.back_material, face.hidden);
                job_.face_successors_[face.id].push_back(created);
            } else {
                const std::vector<EdgeRing> enclosed = EnclosedFaceHoles(plan, region);
                rings.insert(rings.end(), enclosed.begin(), enclosed.end());
                if (neighbour_turns().Against(region.trace.ring)) {
                    for (EdgeRing& ring : rings) ring.Reverse();
                }
                job_.CreateFace(rings, std::nullopt, std::nullopt, 0);
            }
        }
        for (const EntityId id : plan.erased) {
            if (job_.erased_faces_.insert(id).second) job_.EraseFace(id);
        }
    }
    // The faces using split edges, in face order, for the rebuild of the others.
    std::vector<std::uint64_t> split_faces;
    for (const auto& [split, pieces] : job_.replacements_) {
        for (const std::uint64_t use : index_.Links(split.value)) {
            const EntitySlot* slot = state_.FindLiveSlot(EntityId{use});
            if (slot == nullptr) continue;
            const auto* data = std::get_if<EdgeUseData>(&slot->payload);
            if (data != nullptr && data->edge == split) split_faces.push_back(data->face.value);
        }
    }
    std::sort(split_faces.begin(), split_faces.end());
    split_faces.erase(std::unique(split_faces.begin(), split_faces.end()), split_faces.end());
    job_.faces_.clear();
    for (const std::uint64_t id : split_faces) {
        if (job_.erased_faces_.contains(EntityId{id})) continue;
        const auto created = std::find(job_.created_faces_.begin(), job_.created_faces_.end(), EntityId{id});
        if (created != job_.created_faces_.end()) continue;
        const std::optional<std::size_t> info = FaceInfoOf(id);
        if (!info) continue;
        const FaceInfo& face = faces_[*info];
        job_.faces_.push_back({face.id, face.rings, face.front_material, face.back_material, face.hidden});
    }
}

}  // namespace model::detail
