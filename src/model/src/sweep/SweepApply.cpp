// Committing a sweep: the profile face is erased, every polygon becomes a face whose
// corners and edges are shared with coinciding ones of the context, a face that a closed
// path now encloses twice goes, an edge left with three faces refuses the whole change,
// and profile edges and corners nothing uses any more are removed.
#include <memory>
#include <set>
#include <vector>

#include "model/ChangeFlags.h"
#include "model/Entity.h"
#include "model/Sweep.h"
#include "model/src/ModelState.h"
#include "model/src/MutationWriter.h"
#include "model/src/extrusion/PublicationChecks.h"
#include "model/src/sweep/SweepParts.h"

namespace model {
namespace {

using P3 = cgmath::Point3<double>;
using namespace detail;

// Points and vertices closer than this coincide.
constexpr double kSweepTolerance = 1e-8;

const P3& PositionOf(const MutationWriter& writer, EntityId vertex) {
    return std::get<VertexData>(writer.GetSlot(vertex.value).payload).position;
}

// The edge's ends lie on the ends of some path segment, in either order.
bool LiesOnPath(const MutationWriter& writer, const EdgeData& edge, std::span<const P3> path) {
    const P3& a = PositionOf(writer, edge.start);
    const P3& b = PositionOf(writer, edge.end);
    for (std::size_t i = 0; i + 1 < path.size(); ++i) {
        const P3& p = path[i];
        const P3& q = path[i + 1];
        if ((cgmath::Distance(a, p) < kSweepTolerance && cgmath::Distance(b, q) < kSweepTolerance) ||
            (cgmath::Distance(a, q) < kSweepTolerance && cgmath::Distance(b, p) < kSweepTolerance))
            return true;
    }
    return false;
}

// Erases the face of the old face list that the closed path bounds and whose every edge
// the new faces now use twice.
void EraseEnclosedFace(MutationWriter& writer, const std::vector<std::uint64_t>& old_faces, EntityId profile,
                       const EdgeUseCounts& new_uses, std::span<const P3> path) {
    const std::size_t segments = path.size() - 1;
    for (const std::uint64_t id : old_faces) {
        if (id == profile.value || writer.GetSlot(id).deleted != 0) continue;
        const auto& face = std::get<FaceData>(writer.GetSlot(id).payload);
        if (face.loops.size() != 1) continue;
        const auto& loop_uses = std::get<LoopData>(writer.GetSlot(face.loops[0].value).payload).edge_uses;
        if (loop_uses.size() != segments) continue;
        bool enclosed = true;
        for (const EntityId use : loop_uses) {
            const EntityId edge_id = std::get<EdgeUseData>(writer.GetSlot(use.value).payload).edge;
            const auto count = new_uses.find(edge_id.value);
            enclosed = enclosed && count != new_uses.end() && count->second == 2 &&
                       LiesOnPath(writer, std::get<EdgeData>(writer.GetSlot(edge_id.value).payload), path);
        }
        if (enclosed) writer.EraseFace(id);
    }
}

// Deletes the profile edges no live use runs along any more (`uses` counts the context's
// live uses now; dissolving their curves), then their corners no live edge of the context
// ends at.
void RemoveLeftovers(MutationWriter& writer, std::uint64_t context, const std::set<EntityId>& profile_edges,
                     const EdgeUseCounts& uses) {
    // Removal asks only whether a profile edge is still used.
    EdgeCensus census;
    for (const EntityId edge : profile_edges)
        if (const auto count = uses.find(edge.value); count != uses.end()) census.use_count[edge] = count->second;
    RemoveOrphanedBoundary(writer, context, profile_edges, census);
}

}  // namespace

std::expected<void, ModelError> ApplySweep(const Face& profile, const ModelOperation& operation,
                                           std::span<const cgmath::Point3<double>> path) {
    const std::shared_ptr<ModelState> state = profile.GetModelState().lock();
    if (!state || !operation.IsActiveFor(*state) || !state->IsActiveOperation(operation.GetToken()))
        return std::unexpected(MakeOperationError("Sweep requires the active model operation."));
    auto polygons = BuildSweep(profile, path);
    if (!polygons) return std::unexpected(polygons.error());

    const EntityId profile_id = profile.GetId();
    const std::uint64_t context = FindFaceContext(*state, profile_id.value);
    const FaceData face = std::get<FaceData>(state->entities[profile_id.value]->payload);
    std::set<EntityId> profile_edges;
    for (const EntityId loop : face.loops)
        for (const EntityId use : std::get<LoopData>(state->entities[loop.value]->payload).edge_uses)
            profile_edges.insert(std::get<EdgeUseData>(state->entities[use.value]->payload).edge);
    const std::vector<std::uint64_t> old_faces = state->contexts[context].List(EntityList::Faces);
    const std::size_t first_new_use = state->contexts[context].List(EntityList::EdgeUses).size();

    MutationWriter writer(*state);
    writer.EraseFace(profile_id.value);
    // Every corner of every polygon at most makes one vertex and one edge.
    std::size_t corners = 0;
    for (const SweepPolygon& polygon : *polygons)
        for (const auto& ring : polygon) corners += ring.size();
    SweepVertexPool pool(writer, context, corners);
    SweepEdgeFinder edges(writer, context, corners);
    for (const SweepPolygon& polygon : *polygons) {
        std::vector<FaceRing> rings;
        for (const auto& ring : polygon) {
            FaceRing& out = rings.emplace_back();
            for (std::size_t i = 0; i < ring.size(); ++i) {
                const std::uint64_t to = pool.FindOrCreate(ring[(i + 1) % ring.size()]);
                const std::uint64_t from = pool.FindOrCreate(ring[i]);
                auto found = edges.Find(from, to);
                if (!found) {
                    const std::uint64_t id = writer.CreateEntity(
                        KindValue(EntityKind::Edge), EdgeData{EntityId{from}, EntityId{to}, {}, {}, 0, 0, 0});
                    writer.AddToContext(context, id);
                    edges.Add(id, from, to);
                    found = std::pair{EntityId{id}, false};
                }
                out.edges.push_back(found->first);
                out.reversed.push_back(found->second);
            }
        }
        writer.CreateFace(context, rings, face.front_material, face.back_material, face.hidden != 0);
    }

    // Edge-use ids grow, so the uses made above are the list's tail.
    const std::vector<std::uint64_t>& use_list = state->contexts[context].List(EntityList::EdgeUses);
    const std::vector<std::uint64_t> new_uses(use_list.begin() + static_cast<std::ptrdiff_t>(first_new_use),
                                              use_list.end());
    const bool closed = cgmath::Distance(path.front(), path.back()) < kSweepTolerance;
    if (closed) {
        EdgeUseCounts created;
        created.reserve(new_uses.size());
        for (const std::uint64_t id : new_uses) ++created[std::get<EdgeUseData>(writer.GetSlot(id).payload).edge.value];
        EraseEnclosedFace(writer, old_faces, profile_id, created, path);
    }

    const EdgeUseCounts uses = CountEdgeUses(*state, context);
    for (const std::uint64_t id : new_uses) {
        const auto count = uses.find(std::get<EdgeUseData>(writer.GetSlot(id).payload).edge.value);
        if (count != uses.end() && count->second > 2)
            return std::unexpected(MakeSweepError("The sweep would create a nonmanifold boundary."));
    }

    RemoveLeftovers(writer, context, profile_edges, uses);
    state->RecordChange(operation.GetToken(), context, ChangeFlags::Geometry | ChangeFlags::Bounds);
    writer.Commit();
    return {};
}

}  // namespace model
