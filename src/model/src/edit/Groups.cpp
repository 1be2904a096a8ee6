// Wrapping drawing elements of one context into a new group or component: the
// selection moves with its ids into a fresh drawing context owned by a new
// definition, geometry it shares with what stays is duplicated, curves the
// new boundary cuts are re-formed on each side, and a placement with the
// identity takes the selection's place. One mutation scope, validated before
// it is kept.
#include <algorithm>
#include <array>
#include <cmath>
#include <map>
#include <numbers>
#include <set>
#include <utility>
#include <vector>

#include "cgmath/Point.h"
#include "cgmath/Tolerance.h"
#include "model/ChangeFlags.h"
#include "model/Component.h"
#include "model/Entities.h"
#include "model/ModelOperation.h"
#include "model/src/ModelState.h"
#include "model/src/ModelValidation.h"
#include "model/src/MutationWriter.h"
#include "model/src/edit/ContextLinks.h"
#include "model/src/edit/FacePhase.h"

namespace model {
namespace {

using detail::CurveEdges;
using detail::EntityList;
using detail::MutationWriter;
using IdSet = std::set<std::uint64_t>;
using IdMap = std::map<std::uint64_t, std::uint64_t>;
using ContextLists = std::array<std::vector<std::uint64_t>, detail::kContextListCount>;

constexpr double kTwoPi = 2 * std::numbers::pi;

// The lists whose members move (or gain the duplicate), in the order they are moved.
constexpr std::array kMovedLists = {EntityList::Elements,  EntityList::Vertices, EntityList::Edges,
                                    EntityList::EdgeUses,  EntityList::Loops,    EntityList::Faces,
                                    EntityList::ComponentInstances, EntityList::Groups};

const std::vector<std::uint64_t>& ListOf(const ContextLists& lists, EntityList list) {
    return lists[static_cast<std::size_t>(list)];
}

bool IsLive(const detail::ModelState& state, std::uint64_t id) {
    return state.FindLiveSlot(EntityId{id}) != nullptr;
}

const detail::EdgeData& EdgeOf(const MutationWriter& writer, std::uint64_t id) {
    return std::get<detail::EdgeData>(writer.GetSlot(id).payload);
}

// ---------------------------------------------------------------------------
// Selection closure and the id map (steps 5-9)
// ---------------------------------------------------------------------------

// Adds the loops, edge uses and edges of every selected face.
void CloseOverFaces(const MutationWriter& writer, const ContextLists& parent, IdSet& selection) {
    for (const std::uint64_t face : ListOf(parent, EntityList::Faces)) {
        if (!selection.contains(face)) continue;
        for (const EntityId loop : std::get<detail::FaceData>(writer.GetSlot(face).payload).loops) {
            selection.insert(loop.value);
            for (const EntityId use : std::get<detail::LoopData>(writer.GetSlot(loop.value).payload).edge_uses) {
                selection.insert(use.value);
                selection.insert(std::get<detail::EdgeUseData>(writer.GetSlot(use.value).payload).edge.value);
            }
        }
    }
}

// Edges the parent keeps using: unselected live edges and the edges of
// unselected edge uses; and the endpoints of those edges.
struct Outside {
    IdSet edges;
    IdSet vertices;
};

Outside CollectOutside(const detail::ModelState& state, const MutationWriter& writer, const ContextLists& parent,
                       const IdSet& selection) {
    Outside outside;
    for (const std::uint64_t edge : ListOf(parent, EntityList::Edges)) {
        if (IsLive(state, edge) && !selection.contains(edge)) outside.edges.insert(edge);
    }
    for (const std::uint64_t use : ListOf(parent, EntityList::EdgeUses)) {
        if (!IsLive(state, use) || selection.contains(use)) continue;
        outside.edges.insert(std::get<detail::EdgeUseData>(writer.GetSlot(use).payload).edge.value);
    }
    for (const std::uint64_t edge : outside.edges) {
        const detail::EdgeData& data = EdgeOf(writer, edge);
        outside.vertices.insert(data.start.value);
        outside.vertices.insert(data.end.value);
    }
    return outside;
}

// Every selected id to itself, except shared vertices and edges, which map to
// new duplicates created in ascending order of the ids they duplicate.
IdMap BuildIdMap(MutationWriter& writer, const IdSet& selection, const Outside& outside) {
    IdMap map;
    for (const std::uint64_t id : selection) {
        const detail::EntitySlot& slot = writer.GetSlot(id);
        const auto kind = static_cast<EntityKind>(slot.kind);
        const bool shared = (kind == EntityKind::Vertex && outside.vertices.contains(id)) ||
                            (kind == EntityKind::Edge && outside.edges.contains(id));
        map[id] = shared ? writer.CreateEntity(slot.kind, detail::EntityPayload(slot.payload)) : id;
    }
    return map;
}

// ---------------------------------------------------------------------------
// Curve re-forming (step 13)
// ---------------------------------------------------------------------------

// Positions of a curve's edge list, consecutive except across the seam of a
// closed curve.
using Piece = std::vector<std::size_t>;

// Maximal runs of consecutive positions that pass `test`; on a closed curve
// the runs touching both ends join across the seam (in the first run's place).
template <typename Test>
std::vector<Piece> FindPieces(std::size_t count, bool closed, Test&& test) {
    std::vector<Piece> pieces;
    Piece current;
    for (std::size_t i = 0; i < count; ++i) {
        if (test(i)) {
            current.push_back(i);
        } else if (!current.empty()) {
            pieces.push_back(std::move(current));
            current.clear();
        }
    }
    if (!current.empty()) pieces.push_back(std::move(current));
    if (closed && pieces.size() > 1 && pieces.front().front() == 0 && pieces.back().back() == count - 1) {
        Piece joined = std::move(pieces.back());
        joined.insert(joined.end(), pieces.front().begin(), pieces.front().end());
        pieces.front() = std::move(joined);
        pieces.pop_back();
    }
    return pieces;
}

// The angle of `p` about the arc's centre in its (x axis, normal x x axis) frame.
double ArcAngle(const detail::ArcCurveData& arc, const cgmath::Point3<double>& p) {
    const cgmath::Point3<double> y_axis = cgmath::Cross(arc.normal, arc.x_axis);
    const cgmath::Point3<double> v = p - arc.center;
    return std::atan2(cgmath::Dot(y_axis, v), cgmath::Dot(arc.x_axis, v));
}

// fmod into [0, 2 pi).
double WrapTurn(double v) {
    const double r = std::fmod(v, kTwoPi);
    return r < 0 ? r + kTwoPi : r;
}

// Gives a piece of an arc the angle range it spans: the former range's ends
// where the piece keeps them, else the angles of its cut vertices measured in
// the arc's direction from the former start.
void TrimArc(detail::ArcCurveData& arc, const Piece& piece, std::size_t count,
             const std::vector<cgmath::Point3<double>>& starts) {
    const double s = arc.start_angle;
    const double e = arc.end_angle;
    const double d = e >= s ? 1.0 : -1.0;
    auto angle_at = [&](std::size_t position) { return s + d * WrapTurn(d * (ArcAngle(arc, starts[position]) - s)); };
    const double new_start = piece.front() == 0 ? s : angle_at(piece.front());
    double new_end = piece.back() == count - 1 ? e : angle_at(piece.back() + 1);
    while ((new_end - new_start) * d <= 0) new_end += d * kTwoPi;
    arc.start_angle = new_start;
    arc.end_angle = new_end;
    arc.full_circle = 0;
}

// Re-forms every curve of the parent with an edge in the id map: the curve is
// cut into the runs the parent keeps and the runs the new context gets; the
// first kept run takes over the curve's id.
void ReformCurves(MutationWriter& writer, const ContextLists& parent, std::uint64_t parent_context,
                  std::uint64_t new_context, const IdMap& map, const Outside& outside) {
    const detail::ModelState& state = writer.GetState();
    for (const std::uint64_t curve : ListOf(parent, EntityList::Curves)) {
        if (!IsLive(state, curve)) continue;
        const detail::EntitySlot former = writer.GetSlot(curve);
        const std::vector<EntityId>& edges = CurveEdges(former.payload);
        const std::size_t count = edges.size();
        if (count == 0 || std::none_of(edges.begin(), edges.end(), [&](EntityId e) { return map.contains(e.value); })) {
            continue;
        }

        writer.SetMembership(parent_context, EntityList::Curves, curve, false);
        writer.MarkDeleted(curve);
        for (const EntityId edge : edges) {
            std::get<detail::EdgeData>(writer.GetMutableSlot(edge.value).payload).curve.reset();
        }

        std::vector<cgmath::Point3<double>> starts;
        starts.reserve(count);
        for (const EntityId edge : edges) {
            const EntityId start = EdgeOf(writer, edge.value).start;
            starts.push_back(std::get<detail::VertexData>(writer.GetSlot(start.value).payload).position);
        }
        const EntityId last_end = EdgeOf(writer, edges.back().value).end;
        const bool closed =
            cgmath::LengthSquared(std::get<detail::VertexData>(writer.GetSlot(last_end.value).payload).position -
                                  starts.front()) <= cgmath::kLengthSquaredTolerance;

        bool reused = false;
        auto emit = [&](const std::vector<Piece>& pieces, std::uint64_t context, bool mapped) {
            for (const Piece& piece : pieces) {
                if (piece.size() == 1 && count != 1) continue;
                detail::EntityPayload payload = former.payload;
                std::vector<EntityId>& piece_edges = CurveEdges(payload);
                piece_edges.clear();
                for (const std::size_t position : piece) {
                    const std::uint64_t id = edges[position].value;
                    piece_edges.push_back(EntityId{mapped ? map.at(id) : id});
                }
                if (auto* arc = detail::GetPayloadIf<detail::ArcCurveData>(&payload); arc != nullptr && piece.size() != count) {
                    TrimArc(*arc, piece, count, starts);
                }
                std::uint64_t id = curve;
                if (reused) {
                    id = writer.CreateEntity(former.kind, std::move(payload));
                } else {
                    detail::EntitySlot& slot = writer.GetMutableSlot(curve);
                    slot.deleted = 0;
                    slot.payload = std::move(payload);
                    reused = true;
                }
                writer.SetMembership(context, EntityList::Curves, id, true);
                for (const EntityId edge : CurveEdges(writer.GetSlot(id).payload)) {
                    std::get<detail::EdgeData>(writer.GetMutableSlot(edge.value).payload).curve = EntityId{id};
                }
            }
        };
        emit(FindPieces(count, closed, [&](std::size_t i) { return outside.edges.contains(edges[i].value); }),
             parent_context, false);
        emit(FindPieces(count, closed, [&](std::size_t i) { return map.contains(edges[i].value); }), new_context,
             true);
    }
}

// ---------------------------------------------------------------------------
// The move itself (steps 10-15)
// ---------------------------------------------------------------------------

// Points moved edges and edge uses at the ids they have in the new context
// and moves the list memberships.
void RepointAndMove(MutationWriter& writer, const ContextLists& parent, std::uint64_t parent_context,
                    std::uint64_t new_context, const IdMap& map, const IdSet& selection) {
    for (const std::uint64_t edge : ListOf(parent, EntityList::Edges)) {
        const auto it = map.find(edge);
        if (it == map.end()) continue;
        auto& data = std::get<detail::EdgeData>(writer.GetMutableSlot(it->second).payload);
        data.start = EntityId{map.at(data.start.value)};
        data.end = EntityId{map.at(data.end.value)};
        data.curve.reset();
    }
    for (const std::uint64_t use : ListOf(parent, EntityList::EdgeUses)) {
        if (!selection.contains(use)) continue;
        auto& data = std::get<detail::EdgeUseData>(writer.GetMutableSlot(use).payload);
        data.edge = EntityId{map.at(data.edge.value)};
    }
    for (const EntityList list : kMovedLists) {
        for (const std::uint64_t id : ListOf(parent, list)) {
            const auto it = map.find(id);
            if (it == map.end()) continue;
            writer.SetMembership(new_context, list, it->second, true);
            if (it->second == id) writer.SetMembership(parent_context, list, id, false);
        }
    }
}

// The lists of the parent context as the steps below read them. Locally
// they are cut down to what those steps act on or ask about: the selection;
// the edges at its vertices, on its edges and in the curves its edges belong
// to, with those edges' uses (whether the parent keeps using a selected vertex
// or edge, and how a cut curve divides, depends on nothing else); and those
// curves. Each list keeps its order. Closes the selection over its faces.
ContextLists ParentLists(detail::ModelState& state, const MutationWriter& writer, std::uint64_t context,
                         IdSet& selection) {
    const ContextLists& lists = state.contexts[context].lists;
    if (detail::CurrentFacePhasePath() != detail::FacePhasePath::Local) {
        CloseOverFaces(writer, lists, selection);
        return lists;
    }
    ContextLists parent;
    const auto keep = [&](EntityList list, std::vector<std::uint64_t> ids) {
        std::sort(ids.begin(), ids.end());
        ids.erase(std::unique(ids.begin(), ids.end()), ids.end());
        std::erase_if(ids, [&](std::uint64_t id) { return !detail::ListContains(ListOf(lists, list), id); });
        parent[static_cast<std::size_t>(list)] = std::move(ids);
    };
    keep(EntityList::Faces, {selection.begin(), selection.end()});
    CloseOverFaces(writer, parent, selection);

    std::vector<EntityId> vertices;
    std::vector<std::uint64_t> edges;
    std::vector<std::uint64_t> curves;
    for (const std::uint64_t id : selection) {
        const auto* edge = std::get_if<detail::EdgeData>(&writer.GetSlot(id).payload);
        if (edge == nullptr) continue;
        edges.push_back(id);
        vertices.push_back(edge->start);
        vertices.push_back(edge->end);
        if (edge->curve && IsLive(state, edge->curve->value)) curves.push_back(edge->curve->value);
    }
    keep(EntityList::Curves, curves);
    for (const std::uint64_t curve : ListOf(parent, EntityList::Curves)) {
        for (const EntityId edge : CurveEdges(writer.GetSlot(curve).payload)) edges.push_back(edge.value);
    }
    for (const EntityId edge : detail::ContextEdgesAt(state, context, vertices)) edges.push_back(edge.value);
    keep(EntityList::Edges, edges);
    std::vector<std::uint64_t> uses(selection.begin(), selection.end());
    // The uses of every edge looked at, listed or not (the whole scan takes
    // any use of the list, whatever edge it names).
    for (const std::uint64_t edge : edges) {
        const auto linked = state.topology.Links(edge);
        uses.insert(uses.end(), linked.begin(), linked.end());
    }
    keep(EntityList::EdgeUses, uses);
    for (const EntityList list :
         {EntityList::Elements, EntityList::Loops, EntityList::ComponentInstances, EntityList::Groups}) {
        keep(list, {selection.begin(), selection.end()});
    }
    // The selected edges' ends join the selection later.
    std::vector<std::uint64_t> ends;
    for (const EntityId vertex : vertices) ends.push_back(vertex.value);
    keep(EntityList::Vertices, ends);
    return parent;
}

}  // namespace

std::expected<DrawingElement, ModelError> Entities::CreateContainer(ModelOperation& operation,
                                                                    std::span<const DrawingElement> elements,
                                                                    EntityKind kind,
                                                                    std::string definition_name) const {
    const std::shared_ptr<detail::ModelState> state = model_.lock();
    if (!state || !operation.IsActiveFor(*state)) {
        return std::unexpected(
            detail::MakeOperationError("container creation requires the active operation for this model"));
    }
    if (kind != EntityKind::Group && kind != EntityKind::ComponentInstance) {
        return std::unexpected(ModelError{ModelError::kUnsupported, "unsupported container kind"});
    }

    IdSet selection;
    for (const DrawingElement& element : elements) {
        if (!Contains(element)) {
            return std::unexpected(ModelError{ModelError::kInvalidArgument, "element is outside the drawing context"});
        }
        // The slot's own kind decides: a handle's kind is only its maker's claim.
        const auto slot_kind = static_cast<EntityKind>(state->FindSlot(element.GetId())->kind);
        if (slot_kind != EntityKind::Edge && slot_kind != EntityKind::Face &&
            slot_kind != EntityKind::ComponentInstance && slot_kind != EntityKind::Group) {
            return std::unexpected(ModelError{ModelError::kGeometry, "unsupported container element"});
        }
        selection.insert(element.GetId().value);
    }
    if (selection.empty()) {
        return std::unexpected(ModelError{ModelError::kGeometry, "cannot contain an empty selection"});
    }

    MutationWriter writer(*state);
    const ContextLists parent = ParentLists(*state, writer, index_, selection);
    const std::uint64_t new_context = writer.CreateDrawingContext();

    const Outside outside = CollectOutside(*state, writer, parent, selection);
    for (const std::uint64_t edge : ListOf(parent, EntityList::Edges)) {
        if (!selection.contains(edge)) continue;
        const detail::EdgeData& data = EdgeOf(writer, edge);
        selection.insert(data.start.value);
        selection.insert(data.end.value);
    }
    const IdMap map = BuildIdMap(writer, selection, outside);
    RepointAndMove(writer, parent, index_, new_context, map, selection);
    ReformCurves(writer, parent, index_, new_context, map, outside);

    const std::uint64_t definition =
        writer.CreateEntity(detail::KindValue(EntityKind::ComponentDefinition),
                            detail::ComponentDefinitionData{std::move(definition_name), new_context});
    writer.SetMembership(0, EntityList::ComponentDefinitions, definition, true);
    const std::uint64_t placement =
        writer.CreateEntity(detail::KindValue(kind), detail::PlacementData{{}, EntityId{definition},
                                                                           cgmath::Affine3<double>::Identity(),
                                                                           std::nullopt, 0});
    writer.SetMembership(index_, kind == EntityKind::Group ? EntityList::Groups : EntityList::ComponentInstances,
                         placement, true);
    writer.SetMembership(index_, EntityList::Elements, placement, true);

    if (auto error = detail::ValidateChanges(*state, true)) return std::unexpected(std::move(*error));

    writer.Commit();
    constexpr std::uint8_t kFlags = ChangeFlags::Geometry | ChangeFlags::Placement | ChangeFlags::Bounds;
    state->RecordChange(operation.GetToken(), index_, kFlags);
    state->RecordChange(operation.GetToken(), new_context, kFlags);
    return DrawingElement(model_, EntityId{placement}, kind);
}

std::expected<Group, ModelError> Entities::CreateGroup(ModelOperation& operation,
                                                       std::span<const DrawingElement> elements) const {
    auto group = CreateContainer(operation, elements, EntityKind::Group, {});
    if (!group) return std::unexpected(std::move(group.error()));
    return Group(model_, group->GetId());
}

std::expected<ComponentInstance, ModelError> Entities::CreateComponent(ModelOperation& operation,
                                                                       std::span<const DrawingElement> elements,
                                                                       std::string name) const {
    auto instance = CreateContainer(operation, elements, EntityKind::ComponentInstance, std::move(name));
    if (!instance) return std::unexpected(std::move(instance.error()));
    return ComponentInstance(model_, instance->GetId());
}

}  // namespace model
