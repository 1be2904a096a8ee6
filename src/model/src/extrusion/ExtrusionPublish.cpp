// Applying a push/pull plan: the plan must still name the model state it was made from;
// publication then erases the faces the plan replaces, re-creates faces whose boundary
// gains a point, writes the planned faces reusing coinciding vertices and edges, checks the
// touched edges, removes what the erased faces left unused and records the change, all in
// one nested change scope that a refusal reverts.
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

// Some table point lies strictly inside the segment a -> b.
bool GainsPoint(const P3& a, const P3& b, const BoxTree& tree, const std::vector<P3>& points) {
    cgmath::BBox3<double> box = cgmath::BBox3<double>::FromPoint(a);
    box.Extend(b);
    for (const std::size_t j : tree.Query(box)) {
        const P3& q = points[j];
        if (!PointsCoincide(q, a) && !PointsCoincide(q, b) && PointOnSegment(q, a, b)) return true;
    }
    return false;
}

bool GainsBoundaryPoint(const Polygon& rings, const BoxTree& tree, const std::vector<P3>& points) {
    for (const PolygonRing& ring : rings)
        for (std::size_t i = 0; i < ring.size(); ++i)
            if (GainsPoint(ring[i], ring[(i + 1) % ring.size()], tree, points)) return true;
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
    MutationWriter writer(*state);
    const DrawingContextData& lists = state->contexts[context];
    std::vector<std::uint64_t> initial_edges = lists.List(EntityList::Edges);
    const std::size_t initial_use_count = lists.List(EntityList::EdgeUses).size();

    std::set<EntityId> candidate_edges;
    for (const EntityId id : plan.faces_to_erase) {
        CollectFaceEdges(writer, std::get<FaceData>(writer.GetSlot(id.value).payload), candidate_edges);
        writer.EraseFace(id.value);
    }

    std::set<EntityId> used_edges;
    for (const std::uint64_t id : lists.List(EntityList::EdgeUses)) {
        const EntitySlot& slot = writer.GetSlot(id);
        if (slot.deleted == 0) used_edges.insert(std::get<EdgeUseData>(slot.payload).edge);
    }
    std::set<EntityId> surviving_vertices;
    for (const std::uint64_t id : initial_edges) {
        const EntitySlot& slot = writer.GetSlot(id);
        if (slot.deleted != 0) continue;
        if (candidate_edges.contains(EntityId{id}) && !used_edges.contains(EntityId{id})) continue;
        const auto& edge = std::get<EdgeData>(slot.payload);
        surviving_vertices.insert(edge.start);
        surviving_vertices.insert(edge.end);
    }

    std::vector<P3> points;
    for (const std::uint64_t id : lists.List(EntityList::Vertices)) {
        const EntitySlot& slot = writer.GetSlot(id);
        if (slot.deleted == 0 && surviving_vertices.contains(EntityId{id}))
            points.push_back(std::get<VertexData>(slot.payload).position);
    }
    for (const PlannedFace& planned : plan.planned_faces)
        for (const PolygonRing& ring : planned.polygon) points.insert(points.end(), ring.begin(), ring.end());
    BoxTree point_tree;
    {
        std::vector<cgmath::BBox3<double>> boxes;
        boxes.reserve(points.size());
        for (const P3& p : points) boxes.push_back(cgmath::BBox3<double>::FromPoint(p));
        point_tree.Build(std::move(boxes));
    }

    std::vector<PendingFace> pending;
    BoundarySplitter splitter(pending, point_tree, points);
    const std::vector<std::uint64_t> faces = lists.List(EntityList::Faces);
    for (const std::uint64_t id : faces) {
        const EntitySlot& slot = writer.GetSlot(id);
        if (slot.deleted != 0) continue;
        const FaceData data = std::get<FaceData>(slot.payload);
        const Polygon rings = FaceRingsFromUses(writer, data);
        if (!GainsBoundaryPoint(rings, point_tree, points)) continue;
        CollectFaceEdges(writer, data, candidate_edges);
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
    for (const std::uint64_t id : initial_edges) {
        const EntitySlot& slot = writer.GetSlot(id);
        if (slot.deleted != 0 || candidate_edges.contains(EntityId{id}) || used_edges.contains(EntityId{id})) continue;
        const auto& edge = std::get<EdgeData>(slot.payload);
        const P3& a = VertexPosition(writer, edge.start);
        const P3& b = VertexPosition(writer, edge.end);
        if (!GainsPoint(a, b, point_tree, points)) continue;
        candidate_edges.insert(EntityId{id});
        splitter.Split(a, b, free_pieces);
    }

    std::vector<P3> vertex_points;
    std::vector<std::optional<EntityId>> vertex_ids;
    for (const std::uint64_t id : lists.List(EntityList::Vertices)) {
        const EntitySlot& slot = writer.GetSlot(id);
        if (slot.deleted != 0) continue;
        vertex_points.push_back(std::get<VertexData>(slot.payload).position);
        vertex_ids.push_back(EntityId{id});
    }
    for (const PendingFace& face_rings : pending) {
        for (const auto& ring : face_rings.rings) {
            for (const BoundarySegment& segment : ring) {
                vertex_points.push_back(segment.start);
                vertex_points.push_back(segment.end);
                vertex_ids.emplace_back();
                vertex_ids.emplace_back();
            }
        }
    }
    for (const BoundarySegment& segment : free_pieces) {
        vertex_points.push_back(segment.start);
        vertex_points.push_back(segment.end);
        vertex_ids.emplace_back();
        vertex_ids.emplace_back();
    }
    VertexResolver vertices(writer, context, std::move(vertex_points), std::move(vertex_ids));
    EdgeResolver edges(writer, context, std::move(initial_edges));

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

    auto census = CheckPublishedEdges(writer, context, candidate_edges, initial_use_count, plan.requires_closed_shell);
    if (!census) return std::unexpected(std::move(census.error()));
    RemoveOrphanedBoundary(writer, context, candidate_edges, *census);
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
