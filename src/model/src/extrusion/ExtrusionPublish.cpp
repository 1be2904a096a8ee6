// Applying a push/pull plan: the plan must still name the model state it was made from;
// publication then erases the faces the plan replaces, re-creates faces around the planned
// ones whose boundary gains a point, writes the planned faces reusing coinciding vertices
// and edges, checks the touched edges, removes what the erased faces left unused and
// records the change, all in one nested change scope that a refusal reverts. Everything it
// reads of the context lies around the planned and erased faces (the context reach).
#include <algorithm>
#include <memory>
#include <optional>
#include <set>
#include <utility>
#include <vector>

#include "model/ChangeFlags.h"
#include "model/Extrusion.h"
#include "model/Geometry.h"
#include "model/ModelOperation.h"
#include "model/src/ModelState.h"
#include "model/src/MutationWriter.h"
#include "model/src/extrusion/BoundarySplitting.h"
#include "model/ExtrusionPlan.h"
#include "model/src/extrusion/PublicationChecks.h"
#include "model/src/extrusion/ContextReach.h"

namespace model {
namespace detail {
namespace {

using P3 = cgmath::Point3<double>;

ModelError ActiveOperationError() {
    return ModelError{ModelError::kOperationState, "extrusion requires the active operation for this model"};
}

// The face's model state when `operation` is its open operation.
std::shared_ptr<ModelState> LockForOperation(const Face& face, const ModelOperation& operation) {
    std::shared_ptr<ModelState> state = face.GetModelState().lock();
    if (!state || !operation.IsActiveFor(*state) || !state->IsActiveOperation(operation.GetToken())) return nullptr;
    return state;
}

// One ring per loop: each edge use's start vertex, repeats kept, so a loop that passes a
// vertex twice keeps its shape when the face is re-created.
Polygon FaceRingsFromUses(const MutationWriter& writer, const FaceData& face) {
    Polygon rings;
    for (const EntityId loop_id : face.loops) {
        PolygonRing& ring = rings.emplace_back();
        for (const EntityId use_id : std::get<LoopData>(writer.GetSlot(loop_id.value).payload).edge_uses) {
            const auto& use = std::get<EdgeUseData>(writer.GetSlot(use_id.value).payload);
            const auto& edge = std::get<EdgeData>(writer.GetSlot(use.edge.value).payload);
            ring.push_back(VertexPosition(writer, use.reversed != 0 ? edge.end : edge.start));
        }
    }
    return rings;
}

// Adds the edge of every edge use of the face to `edges`.
void CollectFaceEdges(const MutationWriter& writer, const FaceData& face, std::set<EntityId>& edges) {
    for (const EntityId loop_id : face.loops)
        for (const EntityId use_id : std::get<LoopData>(writer.GetSlot(loop_id.value).payload).edge_uses)
            edges.insert(std::get<EdgeUseData>(writer.GetSlot(use_id.value).payload).edge);
}

// The planned points' box widened by 1e-7 m: well inside what the reach reads around it.
cgmath::BBox3<double> Around(const cgmath::BBox3<double>& box) {
    constexpr double kAround = 1e-7;
    const P3 margin{kAround, kAround, kAround};
    return {box.min - margin, box.max + margin};
}

// The faces with an edge use of one of `edges` (live or not), ascending, once each.
std::vector<std::uint64_t> FacesUsing(const MutationWriter& writer, const extrusion::ContextReach& reach,
                                      const std::vector<std::uint64_t>& edges) {
    std::vector<std::uint64_t> faces;
    for (const std::uint64_t edge : edges) {
        for (const std::uint64_t use_id : reach.Links(edge)) {
            const auto* use = std::get_if<EdgeUseData>(&writer.GetSlot(use_id).payload);
            if (use != nullptr && use->edge.value == edge) faces.push_back(use->face.value);
        }
    }
    std::sort(faces.begin(), faces.end());
    faces.erase(std::unique(faces.begin(), faces.end()), faces.end());
    return faces;
}

// Adds the box of every segment of the rings to `boxes`.
void AddSegmentBoxes(const Polygon& rings, std::vector<cgmath::BBox3<double>>& boxes) {
    for (const PolygonRing& ring : rings) {
        for (std::size_t i = 0; i < ring.size(); ++i) {
            cgmath::BBox3<double> box = cgmath::BBox3<double>::FromPoint(ring[i]);
            box.Extend(ring[(i + 1) % ring.size()]);
            boxes.push_back(box);
        }
    }
}

// The edges a cut point may lie inside, ascending: those a planned point lies inside and
// those the topology index names as holding a vertex; every edge of the context with the
// whole reach.
std::vector<std::uint64_t> EdgesThatMayGain(const MutationWriter& writer, const extrusion::ContextReach& reach,
                                            const ContextNeighbourhood& existing) {
    std::vector<std::uint64_t> edges = reach.EdgesHoldingVertex();
    if (reach.Whole()) return edges;
    std::vector<cgmath::BBox3<double>> point_boxes;
    point_boxes.reserve(existing.PlannedPoints().size());
    for (const P3& p : existing.PlannedPoints()) point_boxes.push_back(cgmath::BBox3<double>::FromPoint(p));
    for (const std::uint64_t id : reach.EdgesNearAny(point_boxes)) {
        const auto& edge = std::get<EdgeData>(writer.GetSlot(id).payload);
        if (existing.HoldsPlannedPoint(VertexPosition(writer, edge.start), VertexPosition(writer, edge.end)))
            edges.push_back(id);
    }
    std::sort(edges.begin(), edges.end());
    edges.erase(std::unique(edges.begin(), edges.end()), edges.end());
    return edges;
}

bool GainsBoundaryPoint(const Polygon& rings, const ExistingGeometry& existing) {
    for (const PolygonRing& ring : rings)
        for (std::size_t i = 0; i < ring.size(); ++i)
            if (GainsPoint(ring[i], ring[(i + 1) % ring.size()], existing)) return true;
    return false;
}

}  // namespace

std::expected<ExtrusionResult, ModelError> ApplyExtrudePlan(const Face& face, const ModelOperation& operation,
                                                            const std::shared_ptr<ExtrudePlanData>& plan) {
    std::shared_ptr<ModelState> state = LockForOperation(face, operation);
    if (!state) return std::unexpected(ActiveOperationError());
    const bool current = plan && SameOwner(plan->model, state) && !plan->model.expired() &&
                         plan->face_id == face.GetId() && plan->revision == state->revision &&
                         plan->change_counter == state->change_counter && face.IsValid();
    if (!current)
        return std::unexpected(ModelError{ModelError::kOperationState, "extrusion plan is expired, foreign or stale"});
    return PublishExtrusion(std::move(state), face, *plan, operation.GetToken());
}

std::expected<ExtrusionResult, ModelError> PublishExtrusion(std::shared_ptr<ModelState> state, const Face& face,
                                                            const ExtrudePlanData& plan, std::uint64_t token) {
    if (plan.faces_to_erase.empty()) return ExtrusionResult{face, false};
    const std::uint64_t context = plan.context_index;
    extrusion::ContextReach reach(*state, context);
    // Entities from here on are this publication's own.
    const std::uint64_t first_created = state->entities.size();
    MutationWriter writer(*state);
    const DrawingContextData& lists = state->contexts[context];
    const std::size_t initial_use_count = lists.List(EntityList::EdgeUses).size();
    ContextNeighbourhood existing(writer, reach, first_created, plan.planned_faces);

    std::set<EntityId> candidate_edges;
    for (const EntityId id : plan.faces_to_erase) {
        CollectFaceEdges(writer, std::get<FaceData>(writer.GetSlot(id.value).payload), candidate_edges);
        writer.EraseFace(id.value);
    }
    existing.Freeze(candidate_edges);

    // Faces and free edges that gain a planned point lie around the planned faces: those
    // whose outer ring or segment box meets the planned points' box are re-created or split
    // where they gain any cut point (so a vertex already lying on such a face's edge is taken
    // in too); what lies elsewhere in the context stays as it is. A cut point lying inside a
    // segment lies on an edge: on one near a planned point, or on one that holds a vertex,
    // so only those edges and the faces using them are tested (the whole reach tests all).
    const std::optional<cgmath::BBox3<double>> planned_box = existing.PlannedBox();
    const auto meets_around = [&](const std::vector<P3>& points) {
        if (!planned_box || points.empty()) return false;
        cgmath::BBox3<double> box = cgmath::BBox3<double>::FromPoint(points.front());
        for (const P3& p : points) box.Extend(p);
        return box.Overlaps(Around(*planned_box));
    };
    std::vector<cgmath::BBox3<double>> read_around;
    for (const PlannedFace& planned : plan.planned_faces) AddSegmentBoxes(planned.polygon, read_around);
    const std::vector<std::uint64_t> may_gain = EdgesThatMayGain(writer, reach, existing);
    struct Nearby {
        std::uint64_t id;
        FaceData data;
        Polygon rings;
    };
    std::vector<Nearby> nearby;
    for (const std::uint64_t id : reach.Whole() ? reach.AllFaces() : FacesUsing(writer, reach, may_gain)) {
        const EntitySlot& slot = writer.GetSlot(id);
        if (slot.deleted != 0 || !existing.Existing(id)) continue;
        const FaceData& data = std::get<FaceData>(slot.payload);
        Polygon rings = FaceRingsFromUses(writer, data);
        if (rings.empty() || !meets_around(rings.front())) continue;
        AddSegmentBoxes(rings, read_around);
        nearby.push_back({id, data, std::move(rings)});
    }
    if (!read_around.empty()) existing.Preload(read_around);

    std::vector<PendingFace> pending;
    BoundarySplitter splitter(pending, existing);
    for (const auto& [id, data, rings] : nearby) {
        if (!GainsBoundaryPoint(rings, existing)) continue;
        CollectFaceEdges(writer, data, candidate_edges);
        existing.NoteErased(EntityId{id});
        writer.EraseFace(id);
        splitter.AddFace(rings, data.front_material, data.back_material, data.hidden != 0);
    }
    const std::size_t recreated_count = pending.size();
    for (const PlannedFace& planned : plan.planned_faces)
        splitter.AddFace(planned.polygon, planned.front_material, planned.back_material, planned.hidden);

    // A free edge (used by no face) along a new boundary would be left overlapping the new
    // edges: it is split like a boundary and replaced by its pieces, which reuse coinciding
    // new edges or else keep its material and flags.
    std::vector<BoundarySegment> free_pieces;
    for (const std::uint64_t id : may_gain) {
        if (!existing.Existing(id) || candidate_edges.contains(EntityId{id}) || existing.UsedAtFreeze(EntityId{id}))
            continue;
        const auto& edge = std::get<EdgeData>(writer.GetSlot(id).payload);
        const P3& a = VertexPosition(writer, edge.start);
        const P3& b = VertexPosition(writer, edge.end);
        if (!meets_around({a, b}) || !GainsPoint(a, b, existing)) continue;
        candidate_edges.insert(EntityId{id});
        splitter.Split(a, b, free_pieces);
    }

    std::vector<P3> vertex_points;
    for (const PendingFace& face_rings : pending) {
        for (const auto& ring : face_rings.rings) {
            for (const BoundarySegment& segment : ring) {
                vertex_points.push_back(segment.start);
                vertex_points.push_back(segment.end);
            }
        }
    }
    for (const BoundarySegment& segment : free_pieces) {
        vertex_points.push_back(segment.start);
        vertex_points.push_back(segment.end);
    }
    VertexResolver vertices(writer, context, existing, std::move(vertex_points));
    EdgeResolver edges(writer, context, existing);

    std::optional<Face> result;
    for (std::size_t k = 0; k < pending.size(); ++k) {
        std::vector<FaceRing> rings;
        for (const auto& ring : pending[k].rings) {
            FaceRing& face_ring = rings.emplace_back();
            for (const BoundarySegment& segment : ring) {
                const EntityId end = vertices.Resolve(segment.end);
                const EntityId start = vertices.Resolve(segment.start);
                const EdgeResolver::Resolved edge = edges.Resolve(start, end);
                face_ring.edges.push_back(edge.edge);
                face_ring.reversed.push_back(edge.reversed);
            }
        }
        writer.CreateFace(context, rings, pending[k].front_material, pending[k].back_material, pending[k].hidden);
        if (plan.result_face_index && k == recreated_count + *plan.result_face_index)
            result = Face(state, EntityId{state->contexts[context].List(EntityList::Faces).back()});
    }

    for (const BoundarySegment& segment : free_pieces) {
        const EntityId end = vertices.Resolve(segment.end);
        const EntityId start = vertices.Resolve(segment.start);
        edges.Resolve(start, end);
    }

    reach.Refresh();
    auto census = CheckPublishedEdges(writer, reach, candidate_edges, initial_use_count, plan.requires_closed_shell);
    if (!census) return std::unexpected(std::move(census.error()));
    RemoveOrphanedBoundary(writer, reach, candidate_edges, *census);
    state->RecordChange(token, context, ChangeFlags::Geometry | ChangeFlags::Bounds);
    writer.Commit();
    return ExtrusionResult{result, plan.preview.cap_removed};
}

}  // namespace detail

std::expected<ExtrusionResult, ModelError> Face::Extrude(const ModelOperation& operation, double distance,
                                                         const cgmath::Affine3<double>& transform) const {
    if (!detail::LockForOperation(*this, operation)) return std::unexpected(detail::ActiveOperationError());
    auto plan = detail::PlanExtrusion(*this, distance, transform);
    if (!plan) return std::unexpected(std::move(plan.error()));
    return detail::ApplyExtrudePlan(*this, operation, *plan);
}

}  // namespace model
