// Segment insertion, face phase: find the planes through the new edge, re-form
// the faces of each from the regions its connected edges bound, then rebuild
// the other faces whose edges were split.
//
// Sections: ring projection; planes and face records; one plane (connected
// edges, affected faces, regions, the plan of new faces, creation); the other
// faces.
//
// Notation: A and B are the new edge's requested ends, M the projection of its
// midpoint into the plane at hand. A face F "holds" a region R when R's sample
// point lies inside F's outer ring and in none of F's hole rings.
#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <optional>
#include <span>
#include <utility>

#include "model/Entity.h"
#include "model/src/edit/FacePhase.h"
#include "model/src/edit/FaceSplitJob.h"
#include "model/src/edit/PlanarityRepair.h"
#include "model/src/edit/RegionMatching.h"
#include "model/src/geometry/BoxGrid.h"
#include "model/src/geometry/FaceHoles.h"
#include "model/src/geometry/PlanarRegions.h"

namespace model::detail {
namespace {

using Point2 = cgmath::Point2<double>;
using Point3 = cgmath::Point3<double>;

// The rings cut into triangles without crossing themselves or each other.
bool Triangulates(const FaceRings& rings) {
    std::vector<std::vector<Point2>> copies;
    for (std::size_t i = 0; i < rings.count; ++i) {
        const std::span<const Point2> ring = rings.store->Ring(rings.first + i);
        copies.emplace_back(ring.begin(), ring.end());
    }
    return !TriangulateRings(copies).empty();
}

// A set of entity ids as one flag per slot of the entity table: the edges and
// vertices of one plane can number in the tens of thousands, and the sets are
// rebuilt for every insertion.
class IdFlags {
public:
    explicit IdFlags(std::size_t table_size) : flags_(table_size, 0) {}
    bool Contains(EntityId id) const { return id.value < flags_.size() && flags_[id.value] != 0; }
    // True when the id was not in the set yet.
    bool Insert(EntityId id) {
        if (id.value >= flags_.size()) flags_.resize(id.value + 1, 0);
        return std::exchange(flags_[id.value], 1) == 0;
    }

private:
    std::vector<std::uint8_t> flags_;
};

}  // namespace

// ---------------------------------------------------------------------------
// One plane
// ---------------------------------------------------------------------------

// The work on one candidate plane, discarded when the plane is done.
class FaceSplitPlane {
public:
    FaceSplitPlane(FaceSplitJob& job, const Plane& plane)
        : job_(job),
          state_(*job.state_),
          plane_(plane),
          projector_(state_, plane),
          connected_(state_.entities.size()),
          on_plane_(state_.entities.size(), kUnknown) {}

    std::optional<ModelError> Run();

private:
    struct Affected {
        std::size_t record;                       // index into the job's face records
        FaceRings rings;                          // projected rings, in projected_
        double area = 0;                          // projected area
        std::vector<std::size_t> regions;         // planned regions it holds
        // Planned regions it holds that a moved face, landed on it, holds too
        // and gives to the moved face: they count towards its coverage.
        std::vector<std::size_t> shared;
    };
    // A region that becomes a face.
    struct Planned {
        std::size_t region;
        std::optional<std::size_t> holder;  // index into affected_
        bool dropped = false;               // its holder is kept as it is
        bool shared = false;                // other affected faces hold it too
    };

    bool OnPlane(EntityId vertex) const;
    bool HoldsProbe(const FaceRings& rings) const;
    bool IsLanded(std::size_t affected) const {
        return job_.landed_faces_.contains(job_.faces_[affected_[affected].record].id);
    }
    void AddAffected(std::size_t index, const FaceRings& rings);
    void FindFacesUnderLandedFaces();
    Point3 PositionOf(EntityId vertex) const {
        return std::get<VertexData>(state_.FindSlot(vertex)->payload).position;
    }
    const EdgeData& EdgeOf(EntityId edge) const { return std::get<EdgeData>(state_.FindSlot(edge)->payload); }

    void CollectPlaneEdges();
    void GrowConnected();
    void FindAffectedFaces();
    std::optional<ModelError> PlanRegions();
    void KeepFacesTheRegionsCannotReproduce();
    void KeepUnchangedFaces();
    std::vector<EdgeRing> EnclosedFaceHoles(const PlanarRegion& region) const;
    void CreateAndErase();

    FaceSplitJob& job_;
    const ModelState& state_;
    const Plane& plane_;
    RingProjector projector_;
    std::vector<EntityId> plane_edges_;
    IdFlags connected_;
    // Points a face must hold to be affected though none of its edges is
    // connected: the new edge's midpoint, or the midpoints of moved edges.
    std::vector<Point2> probes_;
    Box2 probe_box_;
    ProjectedRings projected_;  // the rings of the affected faces
    std::vector<Affected> affected_;
    std::vector<std::size_t> untouched_;  // coplanar face records that are not affected
    std::vector<PlanarRegion> regions_;
    std::vector<Planned> planned_;
    std::vector<bool> kept_;  // per affected face: left as it is
    bool overlap_left_ = false;  // a face kept as it is covers a region another face gave up
    // Per vertex id, whether it lies on the plane: every vertex is met by
    // several edges and faces, so each is tested once.
    static constexpr std::uint8_t kUnknown = 0, kOn = 1, kOff = 2;
    mutable std::vector<std::uint8_t> on_plane_;
};

bool FaceSplitPlane::HoldsProbe(const FaceRings& rings) const {
    if (probes_.empty()) return false;
    const Box2 box = PaddedRingBox(rings.Outer());
    if (box.max_x < probe_box_.min_x || box.min_x > probe_box_.max_x || box.max_y < probe_box_.min_y ||
        box.min_y > probe_box_.max_y) {
        return false;
    }
    return std::any_of(probes_.begin(), probes_.end(),
                       [&](const Point2& p) { return box.Contains(p) && rings.Contains(p); });
}

bool FaceSplitPlane::OnPlane(EntityId vertex) const {
    if (vertex.value >= on_plane_.size()) return plane_.Contains(PositionOf(vertex));
    std::uint8_t& known = on_plane_[vertex.value];
    if (known == kUnknown) known = plane_.Contains(PositionOf(vertex)) ? kOn : kOff;
    return known == kOn;
}

std::optional<ModelError> FaceSplitPlane::Run() {
    CollectPlaneEdges();
    GrowConnected();
    if (job_.landing_) {
        for (const Point3& probe : job_.probes_) {
            if (plane_.Contains(probe)) probes_.push_back(plane_.Project(probe));
        }
    } else {
        probes_.push_back(plane_.Project((job_.start_point_ + job_.end_point_) * 0.5));
    }
    for (const Point2& probe : probes_) probe_box_.Add(probe);
    FindAffectedFaces();
    if (job_.landing_) FindFacesUnderLandedFaces();

    std::vector<EntityId> region_edges;
    for (const EntityId edge : plane_edges_) {
        if (connected_.Contains(edge)) region_edges.push_back(edge);
    }
    regions_ = DiscoverPlanarRegions(state_, region_edges, plane_, RegionSamplePolicy::Fixed);
    if (regions_.empty() && affected_.empty()) return std::nullopt;

    if (std::optional<ModelError> refusal = PlanRegions()) return refusal;
    kept_.assign(affected_.size(), false);
    KeepFacesTheRegionsCannotReproduce();
    if (overlap_left_) {
        return ModelError{ModelError::kGeometry, "affected coplanar faces have overlapping interiors", {},
                          {EntityId{job_.context_}}};
    }
    KeepUnchangedFaces();
    CreateAndErase();
    return std::nullopt;
}

// The live edges of the context with both ends on the plane, in list order.
void FaceSplitPlane::CollectPlaneEdges() {
    for (const std::uint64_t id : state_.GetList(job_.context_, EntityList::Edges)) {
        const EntitySlot* slot = job_.LiveSlot(EntityId{id});
        if (slot == nullptr) continue;
        const EdgeData& edge = std::get<EdgeData>(slot->payload);
        if (OnPlane(edge.start) && OnPlane(edge.end)) plane_edges_.push_back(EntityId{id});
    }
}

// The new edge's pieces and every plane edge joined to them through shared
// vertices: a walk over the plane edges of each vertex, held in compressed rows
// over a dense numbering of the plane's vertices (built in linear time).
void FaceSplitPlane::GrowConnected() {
    constexpr std::uint32_t kNotOnPlaneEdge = std::numeric_limits<std::uint32_t>::max();
    std::vector<std::uint32_t> local_of(state_.entities.size(), kNotOnPlaneEdge);  // vertex id -> local index
    std::vector<std::array<std::uint32_t, 2>> ends(plane_edges_.size());           // local indexes per plane edge
    std::uint32_t vertex_count = 0;
    for (std::size_t i = 0; i < plane_edges_.size(); ++i) {
        const EdgeData& edge = EdgeOf(plane_edges_[i]);
        const EntityId vertices[2] = {edge.start, edge.end};
        for (int side = 0; side < 2; ++side) {
            std::uint32_t& local = local_of[vertices[side].value];
            if (local == kNotOnPlaneEdge) local = vertex_count++;
            ends[i][side] = local;
        }
    }
    std::vector<std::uint32_t> offsets(vertex_count + 1, 0);
    for (const auto& pair : ends) {
        ++offsets[pair[0] + 1];
        ++offsets[pair[1] + 1];
    }
    for (std::uint32_t v = 0; v < vertex_count; ++v) offsets[v + 1] += offsets[v];
    std::vector<std::uint32_t> edges_at(offsets.back());
    {
        std::vector<std::uint32_t> fill(offsets.begin(), offsets.end() - 1);
        for (std::uint32_t i = 0; i < ends.size(); ++i) {
            edges_at[fill[ends[i][0]]++] = i;
            edges_at[fill[ends[i][1]]++] = i;
        }
    }

    std::vector<std::uint8_t> reached(vertex_count, 0);
    std::vector<std::uint32_t> queue;
    auto reach = [&](EntityId vertex) {
        // A vertex of no plane edge leads nowhere.
        if (vertex.value >= local_of.size() || local_of[vertex.value] == kNotOnPlaneEdge) return;
        const std::uint32_t local = local_of[vertex.value];
        if (std::exchange(reached[local], 1) == 0) queue.push_back(local);
    };
    for (const EntityId edge : job_.result_edges_) {
        connected_.Insert(edge);
        reach(EdgeOf(edge).start);
        reach(EdgeOf(edge).end);
    }
    while (!queue.empty()) {
        const std::uint32_t vertex = queue.back();
        queue.pop_back();
        for (std::uint32_t k = offsets[vertex]; k < offsets[vertex + 1]; ++k) {
            const std::uint32_t i = edges_at[k];
            if (!connected_.Insert(plane_edges_[i])) continue;
            for (const std::uint32_t end : ends[i]) {
                if (std::exchange(reached[end], 1) == 0) queue.push_back(end);
            }
        }
    }
}

// The coplanar faces whose rings meet the connected edges (through the pieces
// of split edges) or that hold the new edge's midpoint, examined in face order
// against the growing set of connected edges.
void FaceSplitPlane::FindAffectedFaces() {
    for (std::size_t index = 0; index < job_.faces_.size(); ++index) {
        const FaceSplitJob::FaceRecord& face = job_.faces_[index];
        if (face.rings.empty() || face.rings.front().edges.empty()) continue;
        bool coplanar = true;
        for (const EdgeRing& ring : face.rings) {
            for (const EntityId edge : ring.edges) {
                const EdgeData& data = EdgeOf(edge);
                if (!OnPlane(data.start) || !OnPlane(data.end)) {
                    coplanar = false;
                    break;
                }
            }
            if (!coplanar) break;
        }
        if (!coplanar) continue;

        // A split edge stands for its pieces.
        auto standing_for = [&](const EntityId& edge) -> std::span<const EntityId> {
            const auto it = job_.replacements_.find(edge);
            return it == job_.replacements_.end() ? std::span<const EntityId>(&edge, 1)
                                                  : std::span<const EntityId>(it->second);
        };
        bool affected = false;
        for (const EdgeRing& ring : face.rings) {
            for (const EntityId& edge : ring.edges) {
                affected = connected_.Contains(edge);
                for (const EntityId piece : standing_for(edge)) affected = affected || connected_.Contains(piece);
                if (affected) break;
            }
            if (affected) break;
        }
        // Projected into the shared buffer, and taken back out when the face is untouched.
        const FaceRings rings{&projected_, projected_.Count(), face.rings.size()};
        projector_.AppendFace(face.rings, projected_);
        if (!affected) affected = HoldsProbe(rings);
        if (!affected) {
            projected_.Truncate(rings.first);
            untouched_.push_back(index);
            continue;
        }
        AddAffected(index, rings);
    }
}

void FaceSplitPlane::AddAffected(std::size_t index, const FaceRings& rings) {
    const FaceSplitJob::FaceRecord& face = job_.faces_[index];
    for (const EdgeRing& ring : face.rings) {
        for (const EntityId& edge : ring.edges) {
            const auto it = job_.replacements_.find(edge);
            if (it == job_.replacements_.end()) {
                connected_.Insert(edge);
                continue;
            }
            for (const EntityId piece : it->second) connected_.Insert(piece);
        }
    }
    affected_.push_back({index, rings, rings.Area(), {}, {}});
}

// A resting face that a moved face covers without meeting its edges: its
// outline becomes a boundary of the moved face's regions.
void FaceSplitPlane::FindFacesUnderLandedFaces() {
    std::vector<std::size_t> landed;
    for (std::size_t i = 0; i < affected_.size(); ++i) {
        if (IsLanded(i)) landed.push_back(i);
    }
    if (landed.empty()) return;
    std::vector<std::size_t> still_untouched;
    for (const std::size_t index : untouched_) {
        const FaceSplitJob::FaceRecord& face = job_.faces_[index];
        const FaceRings rings{&projected_, projected_.Count(), face.rings.size()};
        for (const EdgeRing& ring : face.rings) projector_.Append(ring, projected_);
        const std::span<const Point2> outline = rings.Outer();
        const bool under = outline.size() >= 3 && outline[0] != outline[1] &&
                           std::any_of(landed.begin(), landed.end(), [&](std::size_t i) {
                               return affected_[i].rings.Contains(RingInteriorPoint(outline));
                           });
        if (!under) {
            projected_.Truncate(rings.first);
            still_untouched.push_back(index);
            continue;
        }
        AddAffected(index, rings);
    }
    untouched_ = std::move(still_untouched);
}

// Which regions become faces and which affected face holds each. Refuses a
// region held by two faces.
std::optional<ModelError> FaceSplitPlane::PlanRegions() {
    std::vector<Box2> boxes;
    boxes.reserve(affected_.size());
    for (const Affected& face : affected_) boxes.push_back(PaddedRingBox(face.rings.Outer()));
    const BoxGrid grid(std::move(boxes));

    std::vector<std::uint32_t> candidates;
    std::vector<std::size_t> holders;
    for (std::size_t r = 0; r < regions_.size(); ++r) {
        bool shared = false;
        const PlanarRegion& region = regions_[r];
        candidates.clear();
        grid.ForEachAt(region.sample, [&](std::uint32_t index) { candidates.push_back(index); });
        std::sort(candidates.begin(), candidates.end());
        holders.clear();
        for (const std::uint32_t index : candidates) {
            if (affected_[index].rings.Contains(region.sample)) holders.push_back(index);
        }
        if (holders.size() >= 2) {
            // Where a moved face landed on resting ones, the moved face takes the region.
            const auto landed =
                std::find_if(holders.begin(), holders.end(), [&](std::size_t i) { return IsLanded(i); });
            if (landed == holders.end()) {
                const auto id = [&](std::size_t index) { return job_.faces_[affected_[index].record].id; };
                return ModelError{ModelError::kGeometry, "affected coplanar faces have overlapping interiors",
                                  {id(holders[0]), id(holders[1])}, {EntityId{job_.context_}}};
            }
            std::rotate(holders.begin(), landed, landed + 1);
            shared = true;
            for (std::size_t i = 1; i < holders.size(); ++i) affected_[holders[i]].shared.push_back(planned_.size());
        }
        if (holders.empty()) {
            const bool closed_now = std::any_of(region.ring.edges.begin(), region.ring.edges.end(),
                                                [&](EntityId edge) { return job_.created_edges_.contains(edge); });
            if (!closed_now) continue;  // no face covered it and the insertion did not close it
            planned_.push_back({r, std::nullopt, false});
            continue;
        }
        affected_[holders[0]].regions.push_back(planned_.size());
        planned_.push_back({r, holders[0], false, shared});
    }
    return std::nullopt;
}

// An insertion only adds edges, so the regions inside an affected face must
// cover all of it. When they do not (a boundary the discovery cannot make a
// region of, such as a trace with two counter-clockwise loops), the face is
// kept as it was, rebuilt on the pieces of its split edges later, and the
// regions it held make no faces.
void FaceSplitPlane::KeepFacesTheRegionsCannotReproduce() {
    for (std::size_t index = 0; index < affected_.size(); ++index) {
        Affected& face = affected_[index];
        double covered = 0;
        for (const auto* plans : {&face.regions, &face.shared}) {
            for (const std::size_t plan : *plans) {
                const PlanarRegion& region = regions_[planned_[plan].region];
                covered += region.area;
                for (const EdgeRing& hole : region.holes) covered -= std::abs(SignedArea(projector_.Project(hole)));
            }
        }
        const bool holds_any = !face.regions.empty() || !face.shared.empty();
        if (holds_any && covered >= face.area - CoverageTolerance(face.area)) continue;
        // A moved face whose outline now crosses itself measures its own area
        // wrongly and could not be drawn as it is: its regions replace it.
        if (holds_any && job_.landing_ && IsLanded(index) && !Triangulates(face.rings)) continue;
        kept_[index] = true;
        // Regions it shares with other faces are made for those faces, and
        // the other holders of its own regions counted on them being made:
        // either way, kept as it is it would overlap them.
        overlap_left_ = overlap_left_ || !face.shared.empty();
        for (const std::size_t plan : face.regions) {
            planned_[plan].dropped = true;
            overlap_left_ = overlap_left_ || planned_[plan].shared;
        }
        face.regions.clear();
    }
}

// A face that neither holds the new edge's midpoint nor uses one of its pieces,
// and that exactly one region reproduces edge for edge, is left as it is: a
// plane of many faces joined to the new edge would otherwise be recreated
// whole at every insertion.
void FaceSplitPlane::KeepUnchangedFaces() {
    const std::unordered_set<EntityId> pieces(job_.result_edges_.begin(), job_.result_edges_.end());
    for (std::size_t index = 0; index < affected_.size(); ++index) {
        Affected& face = affected_[index];
        if (kept_[index] || face.regions.size() != 1 || !face.shared.empty()) continue;
        const FaceSplitJob::FaceRecord& record = job_.faces_[face.record];
        const bool uses_piece = std::any_of(record.rings.begin(), record.rings.end(), [&](const EdgeRing& ring) {
            return std::any_of(ring.edges.begin(), ring.edges.end(), [&](EntityId e) { return pieces.contains(e); });
        });
        if (uses_piece || HoldsProbe(face.rings)) continue;
        const PlanarRegion& region = regions_[planned_[face.regions.front()].region];
        if (!SameRings(record.rings, region, SignedArea(face.rings.Outer()) < 0)) continue;
        kept_[index] = true;
        planned_[face.regions.front()].dropped = true;
        face.regions.clear();
    }
}

// For a region that no face held and the insertion closed: the outer
// boundaries of the groups of untouched coplanar faces lying inside it (and in
// none of its holes), clockwise, so that the new face does not cover them.
// Faces that share edges or vertices make one group and so one hole (cut at
// the vertices where the group's outside touches itself); a group inside
// another group's outline is covered by that hole already.
std::vector<EdgeRing> FaceSplitPlane::EnclosedFaceHoles(const PlanarRegion& region) const {
    std::vector<std::vector<Point2>> holes;
    for (const EdgeRing& hole : region.holes) holes.push_back(projector_.Project(hole));
    std::vector<EntityId> outline_edges;
    std::unordered_set<EntityId> listed;
    for (const std::size_t index : untouched_) {
        const FaceSplitJob::FaceRecord& face = job_.faces_[index];
        if (job_.erased_faces_.contains(face.id) || job_.LiveSlot(face.id) == nullptr) continue;
        const std::vector<Point2> outline = projector_.Project(face.rings.front());
        if (outline.size() < 3 || outline[0] == outline[1]) continue;
        const Point2 q = RingInteriorPoint(outline);
        if (!RingContains(region.points, q)) continue;
        if (std::any_of(holes.begin(), holes.end(), [&](const auto& hole) { return RingContains(hole, q); })) continue;
        for (const EntityId edge : face.rings.front().edges) {
            if (listed.insert(edge).second) outline_edges.push_back(edge);
        }
    }
    if (outline_edges.empty()) return {};
    return DiscoverOutsideRings(state_, outline_edges, plane_);
}

// New faces in region order, then the affected faces that were not kept are erased.
void FaceSplitPlane::CreateAndErase() {
    // Every old face beside a region no face holds uses one of its edges, which
    // the new edge reaches, so it is among the affected faces.
    std::optional<NeighbourTurns> turns;
    const auto neighbour_turns = [&]() -> const NeighbourTurns& {
        if (!turns) {
            turns.emplace();
            for (const Affected& face : affected_) {
                const FaceSplitJob::FaceRecord& record = job_.faces_[face.record];
                turns->Add(record.id, record.rings, SignedArea(face.rings.Outer()) < 0, job_.replacements_);
            }
        }
        return *turns;
    };
    for (const Planned& plan : planned_) {
        if (plan.dropped) continue;
        const PlanarRegion& region = regions_[plan.region];
        std::vector<EdgeRing> rings{region.ring};
        rings.insert(rings.end(), region.holes.begin(), region.holes.end());
        if (plan.holder) {
            const Affected& holder = affected_[*plan.holder];
            const FaceSplitJob::FaceRecord& face = job_.faces_[holder.record];
            if (SignedArea(holder.rings.Outer()) < 0) {
                for (EdgeRing& ring : rings) ring.Reverse();
            }
            const EntityId created = job_.CreateFace(rings, face.front_material, face.back_material, face.hidden);
            job_.face_successors_[face.id].push_back(created);
        } else {
            const std::vector<EdgeRing> enclosed = EnclosedFaceHoles(region);
            rings.insert(rings.end(), enclosed.begin(), enclosed.end());
            if (neighbour_turns().Against(region.ring)) {
                for (EdgeRing& ring : rings) ring.Reverse();
            }
            job_.CreateFace(rings, std::nullopt, std::nullopt, 0);
        }
    }
    for (std::size_t index = 0; index < affected_.size(); ++index) {
        if (kept_[index]) continue;
        const EntityId id = job_.faces_[affected_[index].record].id;
        if (job_.erased_faces_.insert(id).second) job_.EraseFace(id);
    }
}

// ---------------------------------------------------------------------------
// The job's face phase
// ---------------------------------------------------------------------------

std::optional<ModelError> FaceSplitJob::RunFacePhase() {
    if (!landing_ && CurrentFacePhasePath() == FacePhasePath::Local) {
        if (state_->LocalFacePhaseAllowed(context_) && RunLocalFacePhase()) {
            ++FacePhaseCountsOfThread().local;
            RebuildOtherFaces();
            return std::nullopt;
        }
        ++FacePhaseCountsOfThread().whole_context;
    }
    // A landing job has found its planes and recorded the faces already.
    if (!landing_) {
        CollectPlanes();
        RecordFaces();
    }
    for (const Plane& plane : planes_) {
        FaceSplitPlane work(*this, plane);
        if (std::optional<ModelError> refusal = work.Run()) return refusal;
    }
    RebuildOtherFaces();
    return std::nullopt;
}

// Every distinct plane that the new edge spans with another live edge of the context.
void FaceSplitJob::CollectPlanes() {
    const Point3 d = end_point_ - start_point_;
    for (const std::uint64_t id : state_->GetList(context_, EntityList::Edges)) {
        const EntitySlot* slot = LiveSlot(EntityId{id});
        if (slot == nullptr) continue;
        const EdgeData& edge = std::get<EdgeData>(slot->payload);
        const Point3 s = PositionOf(edge.start);
        const std::optional<Plane> plane = PlaneFromDirections(start_point_, d, PositionOf(edge.end) - s);
        if (!plane || !plane->Contains(s)) continue;
        const bool known = std::any_of(planes_.begin(), planes_.end(),
                                       [&](const Plane& listed) { return listed.IsCoplanar(*plane); });
        if (!known) planes_.push_back(*plane);
    }
}

void FaceSplitJob::RecordFaces() {
    const std::vector<std::uint64_t>& faces = state_->GetList(context_, EntityList::Faces);
    faces_.reserve(faces.size());
    for (const std::uint64_t id : faces) {
        const EntitySlot* slot = LiveSlot(EntityId{id});
        if (slot != nullptr) RecordFace(EntityId{id}, std::get<FaceData>(slot->payload));
    }
}

void FaceSplitJob::RecordFace(EntityId id, const FaceData& data) {
    FaceRecord record{id, {}, data.front_material, data.back_material, data.hidden};
    record.rings.reserve(data.loops.size());
    for (const EntityId loop : data.loops) {
        EdgeRing ring;
        const auto& uses = std::get<LoopData>(state_->FindSlot(loop)->payload).edge_uses;
        ring.edges.reserve(uses.size());
        ring.reversed.reserve(uses.size());
        for (const EntityId use : uses) {
            const EdgeUseData& edge_use = std::get<EdgeUseData>(state_->FindSlot(use)->payload);
            ring.edges.push_back(edge_use.edge);
            ring.reversed.push_back(edge_use.reversed != 0);
        }
        record.rings.push_back(std::move(ring));
    }
    faces_.push_back(std::move(record));
}

// Faces left by the planes that use a split edge are recreated on its pieces.
void FaceSplitJob::RebuildOtherFaces() {
    if (replacements_.empty()) return;
    for (const FaceRecord& face : faces_) {
        if (erased_faces_.contains(face.id)) continue;
        const bool uses_split_edge = std::any_of(face.rings.begin(), face.rings.end(), [&](const EdgeRing& ring) {
            return std::any_of(ring.edges.begin(), ring.edges.end(),
                               [&](EntityId edge) { return replacements_.contains(edge); });
        });
        if (!uses_split_edge) continue;
        std::vector<EdgeRing> rings;
        rings.reserve(face.rings.size());
        for (const EdgeRing& ring : face.rings) {
            EdgeRing rebuilt;
            for (std::size_t i = 0; i < ring.edges.size(); ++i) {
                const auto it = replacements_.find(ring.edges[i]);
                if (it == replacements_.end()) {
                    rebuilt.edges.push_back(ring.edges[i]);
                    rebuilt.reversed.push_back(ring.reversed[i]);
                    continue;
                }
                // The pieces run along the edge from its start; each is walked
                // whichever way continues from the vertex reached so far (a
                // piece can be an edge of its own running the other way).
                const std::vector<EntityId>& pieces = it->second;
                const EdgeData& split = std::get<EdgeData>(state_->FindSlot(ring.edges[i])->payload);
                EntityId at = split.start;
                const std::size_t first = rebuilt.edges.size();
                for (const EntityId piece : pieces) {
                    const EdgeData& data = std::get<EdgeData>(state_->FindSlot(piece)->payload);
                    const bool against = data.start != at;
                    at = against ? data.start : data.end;
                    rebuilt.edges.push_back(piece);
                    rebuilt.reversed.push_back(against != ring.reversed[i]);
                }
                if (ring.reversed[i]) {
                    std::reverse(rebuilt.edges.begin() + static_cast<std::ptrdiff_t>(first), rebuilt.edges.end());
                    std::reverse(rebuilt.reversed.begin() + static_cast<std::ptrdiff_t>(first), rebuilt.reversed.end());
                }
            }
            rings.push_back(std::move(rebuilt));
        }
        face_successors_[face.id].push_back(CreateFace(rings, face.front_material, face.back_material, face.hidden));
        EraseFace(face.id);
    }
}

EntityId FaceSplitJob::CreateFace(const std::vector<EdgeRing>& rings, std::optional<EntityId> front,
                                  std::optional<EntityId> back, std::uint8_t hidden) {
    const EntityId face{state_->entities.size()};
    writer_.CreateFace(context_, rings, front, back, hidden != 0);
    created_faces_.push_back(face);
    faces_changed_ = true;
    ++face_count_change_;
    return face;
}

std::optional<ModelError> FaceSplitJob::CheckCreatedFaces() const {
    for (const EntityId face : created_faces_) {
        if (LiveSlot(face) == nullptr) continue;
        if (std::optional<ModelError> error = ValidateFaceHoles(*state_, face, context_, 1)) return error;
    }
    return std::nullopt;
}

void FaceSplitJob::EraseFace(EntityId face) {
    if (LiveSlot(face) != nullptr) --face_count_change_;
    writer_.EraseFace(face.value);
    faces_changed_ = true;
}

}  // namespace model::detail
