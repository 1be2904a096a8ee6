// Face merge after edge erasure. One call is one FaceMergeJob: it records every
// live face of the context as it was, groups the faces that lose an edge by
// plane, discovers the regions that the remaining coplanar edges bound, makes a
// face of each region that lies in exactly one old face, and erases the old
// faces, the edges and their curves, all in one mutation scope.
#include "model/src/edit/FaceMerge.h"

#include <algorithm>
#include <cmath>
#include <optional>
#include <unordered_set>
#include <utility>
#include <vector>

#include "cgmath/Tolerance.h"
#include "model/ChangeFlags.h"
#include "model/src/MutationWriter.h"
#include "model/src/edit/FacePhase.h"
#include "model/src/edit/PlaneTracer.h"
#include "model/src/edit/RegionFaces.h"
#include "model/src/geometry/EdgeRing.h"
#include "model/src/geometry/FaceHoles.h"
#include "model/src/geometry/PlanarRegions.h"
#include "model/src/geometry/Plane.h"

namespace model::detail {

class FaceMergeJob {
public:
    // One live face of the context as it was before the call.
    struct FaceRecord {
        EntityId id;
        std::vector<EdgeRing> rings;  // outer first, then the holes
        std::optional<EntityId> front_material;
        std::optional<EntityId> back_material;
        std::optional<Plane> plane;  // empty when the outer ring spans no plane or is not flat
        double area = 0;             // outer area minus hole areas; 0 without a plane
        bool touched = false;        // some ring edge is erased
        bool hidden = false;
    };

    FaceMergeJob(const std::shared_ptr<ModelState>& model_state, std::uint64_t context_index,
                 std::uint64_t operation_token, std::span<const EntityId> edge_ids)
        : state(model_state),
          context(context_index),
          token(operation_token),
          edges(edge_ids),
          writer(*model_state),
          context_data(&model_state->contexts[context_index]),
          erased_edges(edge_ids.begin(), edge_ids.end()) {}

    std::expected<void, ModelError> Run();

private:
    // A face record's rings projected into one plane, outer first.
    using ProjectedRings = std::vector<std::vector<cgmath::Point2<double>>>;

    const EdgeData& EdgeOf(EntityId id) const { return std::get<EdgeData>(state->FindSlot(id)->payload); }
    const cgmath::Point3<double>& PositionOf(EntityId vertex) const {
        return std::get<VertexData>(state->FindSlot(vertex)->payload).position;
    }
    bool IsLive(EntityId id) const {
        return state->FindLiveSlot(id) != nullptr;
    }
    // Position of the vertex at which the ring enters edge `i`.
    const cgmath::Point3<double>& EntryPoint(const EdgeRing& ring, std::size_t i) const {
        const EdgeData& edge = EdgeOf(ring.edges[i]);
        return PositionOf(ring.reversed[i] ? edge.end : edge.start);
    }
    std::vector<cgmath::Point2<double>> Project(const EdgeRing& ring, const Plane& plane) const;

    void CloseOverCurves();
    FaceRecord RecordFace(EntityId id) const;
    std::optional<Plane> FacePlane(const EdgeRing& outer) const;
    std::vector<Plane> DistinctPlanes() const;
    void GroupOf(const Plane& plane, std::vector<std::size_t>& group, std::vector<ProjectedRings>& projected) const;
    // With `traced`, the regions are those the local tracing found.
    std::expected<void, ModelError> MergePlane(const Plane& plane, const std::vector<PlanarRegion>* traced);
    bool TraceLocally(std::vector<Plane>& planes, std::vector<std::vector<PlanarRegion>>& regions);
    bool HoleLeavesOutline(const PlanarRegion& region, const Plane& plane) const;
    bool NothingInside(const EdgeRing& ring, const std::vector<cgmath::Point2<double>>& points,
                       PlaneTracer& tracer) const;
    std::vector<EntityId> RegionEdges(const Plane& plane, const std::vector<std::size_t>& group) const;

    const std::shared_ptr<ModelState>& state;
    std::uint64_t context;
    std::uint64_t token;
    std::span<const EntityId> edges;
    MutationWriter writer;
    DrawingContextData* context_data;
    std::unordered_set<EntityId> erased_edges;
    std::unordered_set<EntityId> affected_curves;
    std::vector<FaceRecord> faces;
    std::unordered_set<EntityId> erased_faces;
};

namespace {

ModelError OverlapError(std::vector<EntityId> faces, std::uint64_t context) {
    return ModelError{ModelError::kGeometry,
                      "affected coplanar faces have overlapping interiors",
                      std::move(faces),
                      {EntityId{context}}};
}

// Whether a projected face contains `point`: inside its outer ring, outside every hole.
bool FaceContains(const std::vector<std::vector<cgmath::Point2<double>>>& rings, const cgmath::Point2<double>& point) {
    if (rings.empty() || !RingContains(rings[0], point)) return false;
    return std::none_of(rings.begin() + 1, rings.end(), [&](const auto& hole) { return RingContains(hole, point); });
}

}  // namespace

std::vector<cgmath::Point2<double>> FaceMergeJob::Project(const EdgeRing& ring, const Plane& plane) const {
    std::vector<cgmath::Point2<double>> points;
    points.reserve(ring.edges.size());
    for (std::size_t i = 0; i < ring.edges.size(); ++i) points.push_back(plane.Project(EntryPoint(ring, i)));
    return points;
}

// Erasing one edge of a curve erases the whole curve and all of its edges.
void FaceMergeJob::CloseOverCurves() {
    for (const EntityId id : edges) {
        const std::optional<EntityId> curve = EdgeOf(id).curve;
        if (!curve || !IsLive(*curve) || !affected_curves.insert(*curve).second) continue;
        const EntityPayload& payload = state->FindSlot(*curve)->payload;
        const std::vector<EntityId>& members = std::holds_alternative<CurveData>(payload)
                                                   ? std::get<CurveData>(payload).edges
                                                   : GetPayload<ArcCurveData>(payload).edges;
        for (const EntityId member : members) {
            if (IsLive(member) && EdgeOf(member).curve == curve) erased_edges.insert(member);
        }
    }
}

// The plane through the first outer point and the first two outer edges'
// directions that span one, when every outer point lies on it.
std::optional<Plane> FaceMergeJob::FacePlane(const EdgeRing& outer) const {
    const std::optional<Plane> plane = RingStartPlane(*state, outer);
    if (!plane) return std::nullopt;
    for (std::size_t i = 0; i < outer.edges.size(); ++i) {
        if (!plane->Contains(EntryPoint(outer, i))) return std::nullopt;
    }
    return plane;
}

FaceMergeJob::FaceRecord FaceMergeJob::RecordFace(EntityId id) const {
    const FaceData& data = std::get<FaceData>(state->FindSlot(id)->payload);
    FaceRecord record{id, {}, data.front_material, data.back_material, std::nullopt, 0, false, data.hidden != 0};
    for (const EntityId loop : data.loops) {
        EdgeRing& ring = record.rings.emplace_back();
        for (const EntityId use_id : std::get<LoopData>(state->FindSlot(loop)->payload).edge_uses) {
            const EdgeUseData& use = std::get<EdgeUseData>(state->FindSlot(use_id)->payload);
            ring.edges.push_back(use.edge);
            ring.reversed.push_back(use.reversed != 0);
            record.touched = record.touched || erased_edges.contains(use.edge);
        }
    }
    if (!record.rings.empty()) record.plane = FacePlane(record.rings[0]);
    if (record.plane) {
        record.area = std::abs(SignedArea(Project(record.rings[0], *record.plane)));
        for (std::size_t h = 1; h < record.rings.size(); ++h) {
            record.area -= std::abs(SignedArea(Project(record.rings[h], *record.plane)));
        }
    }
    return record;
}

// The planes of the touched faces, each once; the first face of a plane fixes its frame.
std::vector<Plane> FaceMergeJob::DistinctPlanes() const {
    std::vector<Plane> planes;
    for (const FaceRecord& face : faces) {
        if (!face.touched || !face.plane) continue;
        const bool known = std::any_of(planes.begin(), planes.end(),
                                       [&](const Plane& plane) { return plane.IsCoplanar(*face.plane); });
        if (!known) planes.push_back(*face.plane);
    }
    return planes;
}

// The remaining edges of `plane` connected to the group's boundaries, in the
// order of the context's edge list.
std::vector<EntityId> FaceMergeJob::RegionEdges(const Plane& plane, const std::vector<std::size_t>& group) const {
    std::unordered_set<EntityId> kept;
    std::unordered_set<EntityId> vertices;
    for (const std::size_t index : group) {
        for (const EdgeRing& ring : faces[index].rings) {
            for (const EntityId edge : ring.edges) {
                if (erased_edges.contains(edge)) {
                    vertices.insert(EdgeOf(edge).start);
                    vertices.insert(EdgeOf(edge).end);
                } else {
                    kept.insert(edge);
                }
            }
        }
    }
    for (const EntityId edge : kept) {
        vertices.insert(EdgeOf(edge).start);
        vertices.insert(EdgeOf(edge).end);
    }

    std::vector<EntityId> candidates;
    for (const std::uint64_t value : context_data->List(EntityList::Edges)) {
        const EntityId id{value};
        if (erased_edges.contains(id) || !IsLive(id)) continue;
        const EdgeData& edge = EdgeOf(id);
        if (plane.Contains(PositionOf(edge.start)) && plane.Contains(PositionOf(edge.end))) candidates.push_back(id);
    }
    // Grow through shared vertices until a pass adds nothing.
    for (bool grew = true; grew;) {
        grew = false;
        for (const EntityId id : candidates) {
            const EdgeData& edge = EdgeOf(id);
            if (kept.contains(id) || (!vertices.contains(edge.start) && !vertices.contains(edge.end))) continue;
            kept.insert(id);
            vertices.insert(edge.start);
            vertices.insert(edge.end);
            grew = true;
        }
    }

    std::vector<EntityId> region_edges;
    for (const EntityId id : candidates) {
        if (kept.contains(id)) region_edges.push_back(id);
    }
    return region_edges;
}

void FaceMergeJob::GroupOf(const Plane& plane, std::vector<std::size_t>& group,
                           std::vector<ProjectedRings>& projected) const {
    for (std::size_t i = 0; i < faces.size(); ++i) {
        if (!faces[i].touched || !faces[i].plane || !plane.IsCoplanar(*faces[i].plane)) continue;
        group.push_back(i);
        ProjectedRings& rings = projected.emplace_back();
        for (const EdgeRing& ring : faces[i].rings) rings.push_back(Project(ring, plane));
    }
}

std::expected<void, ModelError> FaceMergeJob::MergePlane(const Plane& plane, const std::vector<PlanarRegion>* traced) {
    std::vector<std::size_t> group;
    std::vector<ProjectedRings> projected;
    GroupOf(plane, group, projected);
    const std::vector<PlanarRegion> regions =
        traced != nullptr ? *traced
                          : DiscoverPlanarRegions(*state, RegionEdges(plane, group), plane, RegionSamplePolicy::Adaptive);
    for (const PlanarRegion& region : regions) {
        std::vector<std::size_t> containing;
        for (std::size_t g = 0; g < group.size(); ++g) {
            if (FaceContains(projected[g], region.sample)) containing.push_back(g);
        }
        if (containing.size() >= 2) {
            return std::unexpected(
                OverlapError({faces[group[containing[0]]].id, faces[group[containing[1]]].id}, context));
        }
        if (containing.empty()) continue;  // a hole, an untouched neighbour or an enclosed empty area
        if (HoleLeavesOutline(region, plane)) continue;  // no face can have this boundary

        // The source faces are those the region covers; the largest gives its attributes.
        std::vector<std::size_t> sources;
        for (std::size_t g = 0; g < group.size(); ++g) {
            if (RingContains(region.points, RingInteriorPoint(projected[g][0]))) sources.push_back(g);
        }
        if (sources.empty()) sources = containing;
        std::size_t chosen = sources[0];
        for (const std::size_t g : sources) {
            const FaceRecord& candidate = faces[group[g]];
            const FaceRecord& current = faces[group[chosen]];
            const double difference = candidate.area - current.area;
            if (difference > cgmath::kLengthTolerance ||
                (std::abs(difference) <= cgmath::kLengthTolerance && candidate.id < current.id)) {
                chosen = g;
            }
        }

        std::vector<EdgeRing> rings{region.ring};
        rings.insert(rings.end(), region.holes.begin(), region.holes.end());
        if (SignedArea(projected[chosen][0]) < 0) {
            for (EdgeRing& ring : rings) ring.Reverse();
        }
        const FaceRecord& attributes = faces[group[chosen]];
        writer.CreateFace(context, rings, attributes.front_material, attributes.back_material, attributes.hidden);
    }

    for (const std::size_t index : group) {
        writer.EraseFace(faces[index].id.value);
        erased_faces.insert(faces[index].id);
    }
    return {};
}

// Whether a hole of the region crosses or leaves its outline. Coplanar edges
// may cross without a shared vertex (a push/pull does not cut the loose edges
// its new side faces pass over); the outline traced past such a crossing can
// overlap itself and take the other side of its own edges as a hole that
// crosses it. Such a trace is no region of the old face: it gets no face.
bool FaceMergeJob::HoleLeavesOutline(const PlanarRegion& region, const Plane& plane) const {
    return std::any_of(region.holes.begin(), region.holes.end(), [&](const EdgeRing& hole) {
        const std::vector<cgmath::Point2<double>> points = Project(hole, plane);
        return RingBoundariesCross(region.points, points) ||
               RingHasPointOnSide(points, region.points, RingSide::Outside);
    });
}

// The faces using an erased edge, found through the topology index, and for
// every plane the regions inside them traced from their remaining edges:
// false where that cannot be shown to give what discovering every region of
// the connected edges gives (a face with holes, a loop through a bridge or
// touching itself, anything standing inside a region, a region in two faces).
bool FaceMergeJob::TraceLocally(std::vector<Plane>& planes, std::vector<std::vector<PlanarRegion>>& regions) {
    TopologyIndex& index = state->topology;
    index.Update(*state);
    std::vector<std::uint64_t> touched;
    for (const EntityId edge : erased_edges) {
        for (const std::uint64_t use : index.Links(edge.value)) {
            const EntitySlot* slot = state->FindLiveSlot(EntityId{use});
            if (slot == nullptr) continue;
            const auto* data = std::get_if<EdgeUseData>(&slot->payload);
            if (data == nullptr || data->edge != edge || !IsLive(data->face) ||
                !ListContains(context_data->List(EntityList::Faces), data->face.value)) {
                continue;
            }
            touched.push_back(data->face.value);
        }
    }
    std::sort(touched.begin(), touched.end());
    touched.erase(std::unique(touched.begin(), touched.end()), touched.end());
    for (const std::uint64_t id : touched) faces.push_back(RecordFace(EntityId{id}));
    planes = DistinctPlanes();
    for (const Plane& plane : planes) {
        std::vector<std::size_t> group;
        std::vector<ProjectedRings> projected;
        GroupOf(plane, group, projected);
        PlaneTracer tracer(*state, index, plane, &erased_edges);
        // Where an erased edge opened a face to the outside of its network,
        // that outside bounds nothing and is left untraced.
        tracer.LeaveOutsideLoopsUntraced();
        std::vector<PlanarRegion>& found = regions.emplace_back();
        for (std::size_t g = 0; g < group.size(); ++g) {
            const FaceRecord& face = faces[group[g]];
            if (face.rings.size() != 1 || !NothingInside(face.rings.front(), projected[g][0], tracer)) return false;
            // The side of the outline the face lies on.
            const bool inside_along = SignedArea(projected[g][0]) > 0;
            const EdgeRing& outer = face.rings.front();
            for (std::size_t i = 0; i < outer.edges.size(); ++i) {
                if (erased_edges.contains(outer.edges[i])) continue;
                bool failed = false;
                std::optional<Trace> trace =
                    tracer.TraceFrom(HalfEdge{outer.edges[i].value, outer.reversed[i] == inside_along}, failed);
                if (failed) return false;
                if (!trace || trace->area < 0) continue;
                PlanarRegion region{std::move(trace->ring), std::move(trace->points), trace->area, {}, std::nullopt, {}};
                region.sample = RegionSamplePoint(region.points, RegionSamplePolicy::Adaptive);
                if (!NothingInside(region.ring, region.points, tracer)) return false;
                const auto holders = std::count_if(projected.begin(), projected.end(), [&](const ProjectedRings& rings) {
                    return FaceContains(rings, region.sample);
                });
                if (holders >= 2) return false;
                found.push_back(std::move(region));
            }
        }
        // Region discovery's order: by the lowest half-edge of each ring, where the ring starts.
        std::sort(found.begin(), found.end(), [](const PlanarRegion& a, const PlanarRegion& b) {
            return HalfEdge{a.ring.edges.front().value, a.ring.reversed.front() != 0} <
                   HalfEdge{b.ring.edges.front().value, b.ring.reversed.front() != 0};
        });
    }
    return true;
}

// No vertex of the context's plane lies inside the ring (`points` its
// projection) but off it.
bool FaceMergeJob::NothingInside(const EdgeRing& ring, const std::vector<cgmath::Point2<double>>& points,
                                 PlaneTracer& tracer) const {
    std::optional<cgmath::BBox3<double>> box;
    std::unordered_set<EntityId> ring_vertices;
    for (const EntityId edge : ring.edges) {
        for (const EntityId vertex : {EdgeOf(edge).start, EdgeOf(edge).end}) {
            ring_vertices.insert(vertex);
            cgmath::ExtendBox(box, PositionOf(vertex));
        }
    }
    bool empty = true;
    const std::vector<std::uint64_t>& vertices = context_data->List(EntityList::Vertices);
    state->topology.ForEachVertexOrEdgeNear(*box, [&](std::uint64_t id) {
        if (!empty || ring_vertices.contains(EntityId{id})) return;
        const EntitySlot* slot = state->FindLiveSlot(EntityId{id});
        if (slot == nullptr || !std::holds_alternative<VertexData>(slot->payload)) return;
        if (!ListContains(vertices, id) || !tracer.OnPlane(EntityId{id})) return;
        empty = !RingContains(points, tracer.Project(EntityId{id}));
    });
    return empty;
}

std::expected<void, ModelError> FaceMergeJob::Run() {
    CloseOverCurves();
    std::vector<Plane> planes;
    std::vector<std::vector<PlanarRegion>> traced;
    bool local = false;
    if (CurrentFacePhasePath() == FacePhasePath::Local) {
        local = state->LocalFacePhaseAllowed(context) && TraceLocally(planes, traced);
        ++(local ? FacePhaseCountsOfThread().local : FacePhaseCountsOfThread().whole_context);
    }
    if (!local) {
        faces.clear();
        for (const std::uint64_t value : context_data->List(EntityList::Faces)) {
            if (IsLive(EntityId{value})) faces.push_back(RecordFace(EntityId{value}));
        }
        planes = DistinctPlanes();
    }
    for (std::size_t p = 0; p < planes.size(); ++p) {
        if (auto merged = MergePlane(planes[p], local ? &traced[p] : nullptr); !merged) return merged;
    }
    // Touched faces without a plane take part in no group and simply go.
    for (const FaceRecord& face : faces) {
        if (face.touched && !erased_faces.contains(face.id)) writer.EraseFace(face.id.value);
    }
    for (const EntityId curve : affected_curves) writer.MarkDeleted(curve.value);
    for (const EntityId edge : erased_edges) writer.MarkDeleted(edge.value);
    state->RecordChange(token, context, ChangeFlags::Geometry | ChangeFlags::Bounds);
    writer.Commit();
    return {};
}

std::expected<void, ModelError> MergeFacesAfterEdgeErasure(const std::shared_ptr<ModelState>& state,
                                                           std::uint64_t context, std::uint64_t token,
                                                           std::span<const EntityId> edges) {
    if (edges.empty()) return {};
    if (CurrentFacePhasePath() == FacePhasePath::Local) CheckFacesFollowRegions(*state, context);
    const FacePhaseScope face_phase(*state);
    FaceMergeJob job(state, context, token, edges);
    return job.Run();
}

}  // namespace model::detail
