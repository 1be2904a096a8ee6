// Re-checking only the part of a drawing context that an operation changed:
// the changed geometry must form whole pieces (joined to nothing left
// unchanged), meet nothing, lie in no other face and hold nothing else, and
// its own planes' regions must be its faces. The work follows the changed
// geometry and what the topology index places near it.
#include <algorithm>
#include <optional>
#include <unordered_set>
#include <variant>
#include <vector>

#include "cgmath/Tolerance.h"
#include "model/src/ModelState.h"
#include "model/src/OperationHistory.h"
#include "model/src/edit/FacePhase.h"
#include "model/src/edit/RegionFaceCheck.h"
#include "model/src/edit/RegionFaces.h"

namespace model::detail {
namespace {

// Shortest edge, and least distance between the unit directions of two edges
// at one vertex, that the re-check of a changed part accepts: far above how
// much lying on a plane within the tolerance can turn an edge's direction.
constexpr double kPartMinLength = 1e-4;
constexpr double kPartMinAngle = 1e-3;
// Vertices of the largest changed part re-checked as the operation commits
// (each costs some tens of microseconds among dense geometry); a larger part
// is left to the whole check before the next face phase in its context.
constexpr std::size_t kMaxPartVertices = 256;
// Slot and membership changes of the longest log searched for a part.
constexpr std::size_t kMaxLoggedChanges = 32 * kMaxPartVertices;

// Whether the two boxes share a point.
bool BoxesMeet(const cgmath::BBox3<double>& a, const cgmath::BBox3<double>& b) {
    return a.min.x <= b.max.x && b.min.x <= a.max.x && a.min.y <= b.max.y && b.min.y <= a.max.y &&
           a.min.z <= b.max.z && b.min.z <= a.max.z;
}

// The vertices `id` reaches through its references as slots are read by
// `slot_of` (an edge its ends, a use its edge's, a loop its uses', a face its
// loops'); false when a slot on the way is missing.
template <typename SlotOf>
bool ReferencedVertices(std::uint64_t id, const SlotOf& slot_of, std::vector<std::uint64_t>& out) {
    const EntitySlot* slot = slot_of(id);
    if (slot == nullptr) return false;
    if (std::holds_alternative<VertexData>(slot->payload)) {
        out.push_back(id);
    } else if (const auto* edge = std::get_if<EdgeData>(&slot->payload)) {
        out.push_back(edge->start.value);
        out.push_back(edge->end.value);
    } else if (const auto* use = std::get_if<EdgeUseData>(&slot->payload)) {
        return ReferencedVertices(use->edge.value, slot_of, out);
    } else if (const auto* loop = std::get_if<LoopData>(&slot->payload)) {
        for (const EntityId use_id : loop->edge_uses) {
            if (!ReferencedVertices(use_id.value, slot_of, out)) return false;
        }
    } else if (const auto* face = std::get_if<FaceData>(&slot->payload)) {
        for (const EntityId loop_id : face->loops) {
            if (!ReferencedVertices(loop_id.value, slot_of, out)) return false;
        }
    }
    return true;
}

}  // namespace

// Every vertex and edge of the part against every vertex and edge of the
// context the index places near it (a superset of those whose padded boxes
// meet it).
bool RegionFaceCheck::PartMeetsOnlyAtEnds() const {
    const cgmath::Point3<double> reach{4 * cgmath::kLengthTolerance, 4 * cgmath::kLengthTolerance,
                                       4 * cgmath::kLengthTolerance};
    const auto meets_nothing = [&](const Piece& piece) {
        bool apart = true;
        index_.ForEachVertexOrEdgeNear({piece.box.min - reach, piece.box.max + reach}, [&](std::uint64_t id) {
            if (!apart || id == piece.id.value) return;
            const EntitySlot* slot = Live(id);
            if (slot == nullptr) return;
            const bool vertex = std::holds_alternative<VertexData>(slot->payload);
            if (!vertex && !std::holds_alternative<EdgeData>(slot->payload)) return;
            // Boxes apart first: most of what the cells hold is not near.
            const Piece other = MakePiece(EntityId{id}, vertex);
            if (!BoxesMeet(piece.box, other.box)) return;
            if (Member(id, vertex ? kVertex : kEdge)) apart = Apart(piece, other);
        });
        return apart;
    };
    for (const std::uint64_t id : part_->vertices) {
        if (!meets_nothing(MakePiece(EntityId{id}, true))) return false;
    }
    for (const std::uint64_t id : part_->edges) {
        if (!meets_nothing(MakePiece(EntityId{id}, false))) return false;
    }
    return true;
}

// No vertex of the part lies within the outer box of a face outside it: a
// part inside another face, or holding one, would change that face's regions.
// (A face of the part holding other geometry is found by its plane walk.)
bool RegionFaceCheck::PartLiesInNoOtherFace() const {
    const cgmath::Point3<double> pad{cgmath::kLengthTolerance, cgmath::kLengthTolerance, cgmath::kLengthTolerance};
    for (const std::uint64_t id : part_->vertices) {
        const cgmath::Point3<double>& p = PositionOf(EntityId{id});
        bool inside = false;
        index_.ForEachFaceNear({p - pad, p + pad}, [&](std::uint64_t face) {
            if (inside || part_->faces.contains(face) || Live(face) == nullptr || !Member(face, kFace)) return;
            const std::optional<cgmath::BBox3<double>> box = OuterRingBox(state_, face);
            inside = box && WithinBox(*box, p);
        });
        if (inside) return false;
    }
    return true;
}

// On any plane holding them, no two edges of the part leave a vertex in one
// direction nor has one no length: tested in space with margins far above
// what lying on a plane within the tolerance can bend, since the part's edges
// may also lie on the planes of faces elsewhere, whose checks read them.
bool RegionFaceCheck::PartDirectionsApart() const {
    for (const std::uint64_t vertex : part_->vertices) {
        std::vector<cgmath::Point3<double>> directions;
        for (const std::uint64_t id : index_.Links(vertex)) {
            if (!part_->edges.contains(id)) continue;
            const EdgeData& edge = EdgeOf(EntityId{id});
            if (edge.start.value != vertex && edge.end.value != vertex) continue;
            cgmath::Point3<double> d = PositionOf(edge.end) - PositionOf(edge.start);
            if (edge.end.value == vertex) d = d * -1.0;
            const double length = cgmath::Length(d);
            if (length < kPartMinLength) return false;
            directions.push_back(d * (1.0 / length));
        }
        for (std::size_t i = 0; i < directions.size(); ++i) {
            for (std::size_t j = i + 1; j < directions.size(); ++j) {
                if (cgmath::Length(directions[i] - directions[j]) < kPartMinAngle) return false;
            }
        }
    }
    return true;
}

bool RegionFaceCheck::RunOnPart() {
    if (!PartDirectionsApart() || !PartMeetsOnlyAtEnds() || !PartLiesInNoOtherFace()) return false;
    for (const std::uint64_t id : part_->faces) {
        const std::uint32_t index = FaceIndex(id);
        if (index == kNoFace) return false;
        if (!faces_[index].grouped && !CheckPlane(index)) return false;
    }
    return !strayed_;
}


// The geometry `log` changed in `context`, when it forms whole pieces of the
// context before and after the log (no vertex, edge or face left unchanged is
// joined to it); empty otherwise.
std::optional<ChangedPart> FindChangedPart(const ModelState& state, std::uint64_t context, const ChangeLog& log) {
    const DrawingContextData& data = state.contexts[context];
    const auto geometry = [](const EntitySlot& slot) {
        return std::holds_alternative<VertexData>(slot.payload) || std::holds_alternative<EdgeData>(slot.payload) ||
               std::holds_alternative<EdgeUseData>(slot.payload) || std::holds_alternative<LoopData>(slot.payload) ||
               std::holds_alternative<FaceData>(slot.payload);
    };
    // Every geometry slot the log wrote or moved into or out of the context.
    std::vector<std::uint64_t> changed;
    for (const auto& [id, change] : log.slot_changes) changed.push_back(id);
    for (const auto& [key, change] : log.membership_changes) {
        if (key.context == context) changed.push_back(key.id);
    }
    std::sort(changed.begin(), changed.end());
    changed.erase(std::unique(changed.begin(), changed.end()), changed.end());
    std::unordered_set<std::uint64_t> vertices;  // changed vertices, live or not
    std::vector<std::uint64_t> kept;
    for (const std::uint64_t id : changed) {
        const EntitySlot* slot = state.FindSlot(EntityId{id});
        if (slot == nullptr) return std::nullopt;
        if (!geometry(*slot)) continue;
        kept.push_back(id);
        if (std::holds_alternative<VertexData>(slot->payload)) vertices.insert(id);
    }
    // Before the log: each changed slot that existed refers only to changed
    // vertices, reading the slots as they were.
    const auto before_of = [&](std::uint64_t id) -> const EntitySlot* {
        const auto it = log.slot_changes.find(id);
        if (it == log.slot_changes.end()) return state.FindSlot(EntityId{id});
        return it->second.before ? &*it->second.before : nullptr;
    };
    const auto now_of = [&](std::uint64_t id) { return state.FindSlot(EntityId{id}); };
    std::vector<std::uint64_t> reached;
    for (const std::uint64_t id : kept) {
        const EntitySlot* before = before_of(id);
        if (before == nullptr || before->deleted != 0) continue;
        reached.clear();
        if (!ReferencedVertices(id, before_of, reached)) return std::nullopt;
        for (const std::uint64_t vertex : reached) {
            if (!vertices.contains(vertex)) return std::nullopt;
        }
    }
    // After it: the same for the live ones, and every edge at a changed vertex
    // (and every face on such an edge) reaches changed vertices only.
    ChangedPart part;
    for (const std::uint64_t id : kept) {
        const EntitySlot* slot = state.FindLiveSlot(EntityId{id});
        if (slot == nullptr) continue;
        reached.clear();
        if (!ReferencedVertices(id, now_of, reached)) return std::nullopt;
        for (const std::uint64_t vertex : reached) {
            if (!vertices.contains(vertex)) return std::nullopt;
        }
    }
    for (const std::uint64_t vertex : vertices) {
        if (state.FindLiveSlot(EntityId{vertex}) == nullptr || !ListContains(data.List(EntityList::Vertices), vertex)) {
            continue;
        }
        part.vertices.insert(vertex);
        for (const std::uint64_t id : state.topology.Links(vertex)) {
            const EntitySlot* slot = state.FindLiveSlot(EntityId{id});
            if (slot == nullptr) continue;
            const auto* edge = std::get_if<EdgeData>(&slot->payload);
            if (edge == nullptr || (edge->start.value != vertex && edge->end.value != vertex)) continue;
            if (!vertices.contains(edge->start.value) || !vertices.contains(edge->end.value)) return std::nullopt;
            if (!ListContains(data.List(EntityList::Edges), id) || !part.edges.insert(id).second) continue;
            for (const std::uint64_t use_id : state.topology.Links(id)) {
                const EntitySlot* use_slot = state.FindLiveSlot(EntityId{use_id});
                if (use_slot == nullptr) continue;
                const auto* use = std::get_if<EdgeUseData>(&use_slot->payload);
                if (use == nullptr || use->edge.value != id) continue;
                if (state.FindLiveSlot(use->face) == nullptr || !part.faces.insert(use->face.value).second) continue;
                reached.clear();
                if (!ReferencedVertices(use->face.value, now_of, reached)) return std::nullopt;
                for (const std::uint64_t other : reached) {
                    if (!vertices.contains(other)) return std::nullopt;
                }
            }
        }
    }
    return part;
}

void RecheckChangedContexts(ModelState& state) {
    if (CurrentFacePhasePath() != FacePhasePath::Local || !state.topology.IsBuilt()) return;
    OperationHistory& history = *state.history;
    if (!history.open_operation || !history.scope_stack.empty() || !state.IsActiveOperation(state.unfollowed_token)) {
        return;
    }
    const ChangeLog& log = history.open_operation->log;
    // A log this long cannot describe a part small enough to re-check.
    if (log.slot_changes.size() + log.membership_changes.size() > kMaxLoggedChanges) return;
    bool indexed = false;
    for (const auto& [context, change] : log.follow_changes) {
        if (change.before != ModelState::kFollows || state.FacesFollowRegions(context)) continue;
        if (context >= state.contexts.size() || !state.contexts[context].live) continue;
        if (!std::exchange(indexed, true)) state.topology.Update(state);
        const std::optional<ChangedPart> part = FindChangedPart(state, context, log);
        if (!part || part->vertices.size() > kMaxPartVertices) continue;
        CheckTables tables;
        if (RegionFaceCheck(state, context, tables, &*part).RunOnPart()) state.SetFacesFollowRegions(context, true);
    }
}

}  // namespace model::detail
