#include "model/src/extrusion/PublicationChecks.h"

#include <array>
#include <cmath>
#include <optional>
#include <unordered_set>

#include "cgmath/Tolerance.h"
#include "model/Geometry.h"
#include "model/src/MutationWriter.h"
#include "model/src/extrusion/BoundarySplitting.h"
#include "model/src/geometry/PolygonGeometry.h"

namespace model::detail {

using P3 = cgmath::Point3<double>;

namespace {

constexpr const char* kNonmanifold = "extrusion would create a nonmanifold boundary";

// Newell normal of the face's outer loop, each edge use's start vertex in loop order.
std::optional<P3> OuterLoopNormal(const MutationWriter& writer, EntityId face_id) {
    const auto& face = std::get<FaceData>(writer.GetSlot(face_id.value).payload);
    if (face.loops.empty()) return std::nullopt;
    std::vector<P3> ring;
    for (const EntityId use_id : std::get<LoopData>(writer.GetSlot(face.loops[0].value).payload).edge_uses) {
        const auto& use = std::get<EdgeUseData>(writer.GetSlot(use_id.value).payload);
        const auto& edge = std::get<EdgeData>(writer.GetSlot(use.edge.value).payload);
        ring.push_back(VertexPosition(writer, use.reversed != 0 ? edge.end : edge.start));
    }
    return PolygonNormal(ring);
}

// Four uses of an edge form two flat pairs crossing along it: each face's in-face direction
// away from the edge has an opposite partner, and the two pairs lie in different planes.
bool IsCrossing(const MutationWriter& writer, EntityId edge_id, const std::vector<EntityId>& uses) {
    const auto& edge = std::get<EdgeData>(writer.GetSlot(edge_id.value).payload);
    const P3 d = Normalized(VertexPosition(writer, edge.end) - VertexPosition(writer, edge.start));
    std::array<P3, 4> w{};
    for (std::size_t i = 0; i < 4; ++i) {
        const auto& use = std::get<EdgeUseData>(writer.GetSlot(uses[i].value).payload);
        const std::optional<P3> n = OuterLoopNormal(writer, use.face);
        if (!n) return false;
        w[i] = Cross(*n, use.reversed != 0 ? -d : d);
    }
    std::array<bool, 4> paired{};
    std::optional<std::size_t> partner_of_first;
    for (std::size_t i = 0; i + 1 < 4; ++i) {
        if (paired[i]) continue;
        bool found = false;
        for (std::size_t j = i + 1; j < 4 && !found; ++j) {
            if (paired[j] || !(Dot(w[i], w[j]) < -cgmath::kParallelDot)) continue;
            paired[i] = paired[j] = true;
            if (i == 0) partner_of_first = j;
            found = true;
        }
        if (!found) return false;
    }
    const std::size_t k = partner_of_first == 1 ? 2 : 1;
    return std::abs(Dot(w[0], w[k])) < cgmath::kParallelDot;
}

}  // namespace

std::expected<EdgeCensus, ModelError> CheckPublishedEdges(MutationWriter& writer, std::uint64_t context,
                                                          const std::set<EntityId>& candidate_edges,
                                                          std::size_t initial_use_count, bool requires_closed_shell) {
    const std::vector<std::uint64_t>& edge_uses = writer.GetState().contexts[context].List(EntityList::EdgeUses);
    EdgeCensus census;
    std::set<EntityId> check_set = candidate_edges;
    for (std::size_t position = 0; position < edge_uses.size(); ++position) {
        const EntitySlot& slot = writer.GetSlot(edge_uses[position]);
        if (slot.deleted != 0) continue;
        const auto& use = std::get<EdgeUseData>(slot.payload);
        census.use_count[use.edge] += 1;
        census.balance[use.edge] += use.reversed != 0 ? -1 : 1;
        census.uses[use.edge].push_back(EntityId{edge_uses[position]});
        if (position >= initial_use_count) check_set.insert(use.edge);
    }

    for (const auto& [edge, count] : census.use_count) {
        if (count < 3 || !check_set.contains(edge)) continue;
        if (count != 4 || census.balance[edge] != 0 || !IsCrossing(writer, edge, census.uses[edge]))
            return std::unexpected(extrusion::GeometryError(kNonmanifold));
    }
    if (requires_closed_shell) {
        for (const EntityId edge : check_set) {
            const auto count = census.use_count.find(edge);
            if (count == census.use_count.end()) continue;
            if (count->second == 2 && census.balance[edge] == 0) continue;
            return std::unexpected(
                extrusion::GeometryError("extrusion publication would break closed oriented connectivity"));
        }
    }
    return census;
}

void RemoveOrphanedBoundary(MutationWriter& writer, std::uint64_t context, const std::set<EntityId>& candidate_edges,
                            const EdgeCensus& census) {
    const std::vector<std::uint64_t> edges = writer.GetState().contexts[context].List(EntityList::Edges);
    for (const EntityId edge_id : candidate_edges) {
        if (census.use_count.contains(edge_id)) continue;
        const std::optional<EntityId> curve = std::get<EdgeData>(writer.GetSlot(edge_id.value).payload).curve;
        if (curve) {
            writer.MarkDeleted(curve->value);
            for (const std::uint64_t other : edges) {
                if (std::get<EdgeData>(writer.GetSlot(other).payload).curve != curve) continue;
                std::get<EdgeData>(writer.GetMutableSlot(other).payload).curve.reset();
            }
        }
        writer.MarkDeleted(edge_id.value);
    }

    std::unordered_set<std::uint64_t> used_vertices;
    for (const std::uint64_t id : edges) {
        const EntitySlot& slot = writer.GetSlot(id);
        if (slot.deleted != 0) continue;
        const auto& edge = std::get<EdgeData>(slot.payload);
        used_vertices.insert(edge.start.value);
        used_vertices.insert(edge.end.value);
    }
    for (const EntityId edge_id : candidate_edges) {
        const auto& edge = std::get<EdgeData>(writer.GetSlot(edge_id.value).payload);
        for (const EntityId vertex : {edge.start, edge.end})
            if (!used_vertices.contains(vertex.value)) writer.MarkDeleted(vertex.value);
    }
}

}  // namespace model::detail
