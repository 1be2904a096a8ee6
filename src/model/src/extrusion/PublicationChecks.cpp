/*
 * Judges the edges touched by a publication and then clears what it left without use. A census
 * gathers, for each touched edge, the live uses in the context, their number and the sum of their
 * directions. The checks read only that census and the geometry of the faces around a suspect
 * edge, and they change nothing in the model. The same census then drives the cleanup, where an
 * edge without an entry is erased, so it must be taken after the publication's writes and before
 * any further change to edge uses.
 */
#include "model/src/extrusion/PublicationChecks.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <optional>
#include <unordered_set>

#include "cgmath/Tolerance.h"
#include "model/Geometry.h"
#include "model/src/MutationWriter.h"
#include "model/src/extrusion/BoundarySplitting.h"
#include "model/src/extrusion/ContextReach.h"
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
    // Reads exactly four entries of the list, so the caller must have checked the count first.
    const auto& edge = std::get<EdgeData>(writer.GetSlot(edge_id.value).payload);
    const P3 d = Normalized(VertexPosition(writer, edge.end) - VertexPosition(writer, edge.start));
    std::array<P3, 4> w{};
    for (std::size_t i = 0; i < 4; ++i) {
        const auto& use = std::get<EdgeUseData>(writer.GetSlot(uses[i].value).payload);
        const std::optional<P3> n = OuterLoopNormal(writer, use.face);
        // A face without loops or without a normal gives no in-face direction, so the edge is not
        // accepted as a crossing.
        if (!n) return false;
        // Normal cross travel direction points from the edge into a face whose outer loop runs
        // counter-clockwise about its normal: with normal +z and travel +x it gives +y. A reversed
        // use travels against the edge, hence the negated direction.
        w[i] = Cross(*n, use.reversed != 0 ? -d : d);
    }
    std::array<bool, 4> paired{};
    std::optional<std::size_t> partner_of_first;
    // The last index needs no turn of its own: by then it is either paired with an earlier one or
    // the search has already failed.
    for (std::size_t i = 0; i + 1 < 4; ++i) {
        if (paired[i]) continue;
        bool found = false;
        for (std::size_t j = i + 1; j < 4 && !found; ++j) {
            // Opposite means a dot product below the negative parallel threshold, so two faces
            // that fold at an angle along the edge do not form a pair.
            if (paired[j] || !(Dot(w[i], w[j]) < -cgmath::kParallelDot)) continue;
            paired[i] = paired[j] = true;
            if (i == 0) partner_of_first = j;
            found = true;
        }
        if (!found) return false;
    }
    // Picks a direction from the other pair: if 0 is paired with 1 that is 2, and if 0 is paired
    // with 2 or 3 it is 1.
    const std::size_t k = partner_of_first == 1 ? 2 : 1;
    // A product near 1 or -1 would put both pairs in one plane, where the faces lie over each
    // other instead of crossing.
    return std::abs(Dot(w[0], w[k])) < cgmath::kParallelDot;
}

}  // namespace

// Works in three steps: collect the edges to check, count their uses, then judge the counts.
// Either failure returns before anything is removed, since this function only reads through the
// writer.
std::expected<EdgeCensus, ModelError> CheckPublishedEdges(MutationWriter& writer, const extrusion::ContextReach& reach,
                                                          const std::set<EntityId>& candidate_edges,
                                                          std::size_t initial_use_count, bool requires_closed_shell) {
    const ModelState& state = writer.GetState();
    const std::vector<std::uint64_t>& edge_uses = state.contexts[reach.Context()].List(EntityList::EdgeUses);
    std::set<EntityId> check_set = candidate_edges;
    // Uses added during the publication sit behind the initial length, so the tail of the list
    // yields the edges of new faces. Those deleted again in the meantime are skipped.
    for (std::size_t position = initial_use_count; position < edge_uses.size(); ++position) {
        const EntitySlot& slot = writer.GetSlot(edge_uses[position]);
        if (slot.deleted == 0) check_set.insert(std::get<EdgeUseData>(slot.payload).edge);
    }

    EdgeCensus census;
    for (const EntityId edge : check_set) {
        std::vector<std::uint64_t> uses(reach.Links(edge.value).begin(), reach.Links(edge.value).end());
        // Sorting and removing repeats makes each use count once, in ascending id order.
        std::sort(uses.begin(), uses.end());
        uses.erase(std::unique(uses.begin(), uses.end()), uses.end());
        for (const std::uint64_t id : uses) {
            const EntitySlot* slot = state.FindLiveSlot(EntityId{id});
            const auto* use = slot == nullptr ? nullptr : std::get_if<EdgeUseData>(&slot->payload);
            // A link counts only if it is a live edge use, still refers to this edge and is listed
            // in this context. Other linked entities and uses of other contexts fall out here.
            if (use == nullptr || use->edge != edge || !ListContains(edge_uses, id)) continue;
            census.use_count[edge] += 1;
            census.balance[edge] += use->reversed != 0 ? -1 : 1;
            census.uses[edge].push_back(EntityId{id});
        }
    }

    for (const auto& [edge, count] : census.use_count) {
        // One or two uses pass here whatever their directions; the stricter rule for them follows
        // only for closed shells.
        if (count < 3) continue;
        // Three uses, or five and more, always fail. Four pass only with two in each direction and
        // a true crossing; the count is tested first because the crossing test relies on it.
        if (count != 4 || census.balance[edge] != 0 || !IsCrossing(writer, edge, census.uses[edge]))
            return std::unexpected(extrusion::GeometryError(kNonmanifold));
    }
    if (requires_closed_shell) {
        for (const EntityId edge : check_set) {
            const auto count = census.use_count.find(edge);
            // An edge without uses is no gap in the shell: it is left for the cleanup to erase.
            if (count == census.use_count.end()) continue;
            // Two uses must run opposite ways: +1 and -1 give balance 0, while two uses in the
            // same direction give 2 or -2 and fail. A four-use crossing that passed above is
            // refused here too.
            if (count->second == 2 && census.balance[edge] == 0) continue;
            return std::unexpected(
                extrusion::GeometryError("extrusion publication would break closed oriented connectivity"));
        }
    }
    return census;
}

// Runs in two passes. All unused edges are deleted first, so that a vertex shared only by removed
// edges is seen as unused in the second pass.
void RemoveOrphanedBoundary(MutationWriter& writer, const extrusion::ContextReach& reach,
                            const std::set<EntityId>& candidate_edges, const EdgeCensus& census) {
    const std::vector<std::uint64_t>& edges = writer.GetState().contexts[reach.Context()].List(EntityList::Edges);
    for (const EntityId edge_id : candidate_edges) {
        if (census.use_count.contains(edge_id)) continue;
        // Copied by value, because the edge's own curve field may be reset in the loop below while
        // it is still compared against.
        const std::optional<EntityId> curve = std::get<EdgeData>(writer.GetSlot(edge_id.value).payload).curve;
        if (curve) {
            writer.MarkDeleted(curve->value);
            // The curve's edges lose it; the whole reach looks at every edge of the context.
            std::vector<std::uint64_t> members;
            if (reach.Whole()) {
                members = edges;
            } else {
                const EntityPayload& payload = writer.GetSlot(curve->value).payload;
                // Without the whole reach, the curve itself names its edges; they are sorted,
                // freed of repeats and cut down to those listed in the context.
                for (const EntityId member : CurveEdges(payload)) members.push_back(member.value);
                std::sort(members.begin(), members.end());
                members.erase(std::unique(members.begin(), members.end()), members.end());
                std::erase_if(members, [&](std::uint64_t id) { return !ListContains(edges, id); });
            }
            for (const std::uint64_t other : members) {
                // Only edges that still refer to this curve are opened for writing. A later
                // candidate edge that loses its curve here will not delete the curve a second
                // time.
                if (std::get<EdgeData>(writer.GetSlot(other).payload).curve != curve) continue;
                std::get<EdgeData>(writer.GetMutableSlot(other).payload).curve.reset();
            }
        }
        writer.MarkDeleted(edge_id.value);
    }

    // A vertex of a removed edge goes when no live edge of the context ends at it.
    const auto used = [&](EntityId vertex) {
        // The links only narrow the search: each one is checked again for being a live, listed
        // edge that really starts or ends at the vertex.
        for (const std::uint64_t id : reach.Links(vertex.value)) {
            const EntitySlot& slot = writer.GetSlot(id);
            const auto* edge = std::get_if<EdgeData>(&slot.payload);
            if (slot.deleted != 0 || edge == nullptr || !ListContains(edges, id)) continue;
            if (edge->start == vertex || edge->end == vertex) return true;
        }
        return false;
    };
    for (const EntityId edge_id : candidate_edges) {
        // The payload of an edge deleted above is still read for its end vertices. Candidates that
        // survived are visited too, but as live edges they keep their own vertices.
        const auto& edge = std::get<EdgeData>(writer.GetSlot(edge_id.value).payload);
        for (const EntityId vertex : {edge.start, edge.end})
            if (!used(vertex)) writer.MarkDeleted(vertex.value);
    }
}

// Builds a fresh reach from the writer's present state, so that links written so far are seen, and
// passes it on.
void RemoveOrphanedBoundary(MutationWriter& writer, std::uint64_t context, const std::set<EntityId>& candidate_edges,
                            const EdgeCensus& census) {
    const extrusion::ContextReach reach(writer.GetState(), context);
    RemoveOrphanedBoundary(writer, reach, candidate_edges, census);
}

}  // namespace model::detail
