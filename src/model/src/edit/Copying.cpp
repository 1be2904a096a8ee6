// Copying drawing elements inside their own drawing context: every entity they
// consist of is duplicated in ascending id order, the duplicates are re-pointed at
// each other, listed like their sources, moved by the transform and the model is
// validated strictly. Definitions and materials are shared, never duplicated.
#include <algorithm>
#include <optional>
#include <memory>
#include <set>
#include <type_traits>
#include <utility>
#include <unordered_set>
#include <variant>
#include <vector>

#include "model/ChangeFlags.h"
#include "model/Entities.h"
#include "model/ModelOperation.h"
#include "model/src/ModelState.h"
#include "model/src/ModelValidation.h"
#include "model/src/MutationWriter.h"
#include "model/src/edit/Landing.h"

namespace model {
namespace {

using detail::CurveEdges;
using detail::EntityList;
// Sources and their duplicates, ascending by source.
using IdMap = std::vector<std::pair<EntityId, EntityId>>;

// The duplicate of `source`, when it has one.
std::optional<EntityId> DuplicateOf(const IdMap& map, EntityId source) {
    const auto it = std::ranges::lower_bound(map, source, {}, &std::pair<EntityId, EntityId>::first);
    if (it == map.end() || it->first != source) return std::nullopt;
    return it->second;
}

// Ids kept sorted and unique (a set without a heap node per id).
void SortUnique(std::vector<EntityId>& ids) {
    std::ranges::sort(ids);
    ids.erase(std::unique(ids.begin(), ids.end()), ids.end());
}

// The lists of a context that hold an entity of `kind`.
std::vector<EntityList> ListsOf(EntityKind kind) {
    switch (kind) {
        case EntityKind::Vertex: return {EntityList::Vertices};
        case EntityKind::Edge: return {EntityList::Elements, EntityList::Edges};
        case EntityKind::Curve:
        case EntityKind::ArcCurve: return {EntityList::Curves};
        case EntityKind::EdgeUse: return {EntityList::EdgeUses};
        case EntityKind::Loop: return {EntityList::Loops};
        case EntityKind::Face: return {EntityList::Elements, EntityList::Faces};
        case EntityKind::ComponentInstance: return {EntityList::Elements, EntityList::ComponentInstances};
        case EntityKind::Group: return {EntityList::Elements, EntityList::Groups};
        default: return {};
    }
}

std::unexpected<ModelError> Refuse(int code, const char* message) {
    return std::unexpected(ModelError{code, message});
}

// Points every reference of a duplicate's payload at the duplicates.
void Repoint(detail::EntityPayload& payload, const IdMap& map) {
    const auto dup = [&](EntityId id) { return DuplicateOf(map, id).value(); };
    std::visit(
        [&](auto& data) {
            using T = std::decay_t<decltype(data)>;
            if constexpr (std::is_same_v<T, detail::EdgeData>) {
                data.start = dup(data.start);
                data.end = dup(data.end);
                if (data.curve) {
                    if (const std::optional<EntityId> curve = DuplicateOf(map, *data.curve)) {
                        data.curve = *curve;
                    } else {
                        data.curve.reset();
                    }
                }
            } else if constexpr (std::is_same_v<T, detail::LoopData>) {
                data.face = dup(data.face);
                for (EntityId& use : data.edge_uses) use = dup(use);
            } else if constexpr (std::is_same_v<T, detail::EdgeUseData>) {
                data.edge = dup(data.edge);
                data.loop = dup(data.loop);
                data.face = dup(data.face);
            } else if constexpr (std::is_same_v<T, detail::FaceData>) {
                for (EntityId& loop : data.loops) loop = dup(loop);
            }
        },
        payload);
    if (std::holds_alternative<detail::CurveData>(payload) || detail::HoldsPayload<detail::ArcCurveData>(payload)) {
        for (EntityId& edge : CurveEdges(payload)) edge = dup(edge);
    }
}

}  // namespace

std::expected<std::vector<DrawingElement>, ModelError> Entities::CopyEntities(
    ModelOperation& operation, std::span<const DrawingElement> elements,
    const cgmath::Affine3<double>& transform) const {
    const std::shared_ptr<detail::ModelState> state = model_.lock();
    if (!state || !operation.IsActiveFor(*state)) {
        return std::unexpected(detail::MakeOperationError("copy requires the active operation for this model"));
    }
    if (elements.empty() || !transform.IsFiniteInvertible()) {
        return Refuse(ModelError::kUnsupported, "copy requires entities and a finite invertible transform");
    }

    std::vector<EntityId> copy;  // sorted and unique once gathered
    for (const DrawingElement& element : elements) {
        if (!Contains(element)) return Refuse(ModelError::kInvalidArgument, "copy entity is outside the drawing context");
        const detail::EntitySlot& slot = *state->FindSlot(element.GetId());
        switch (static_cast<EntityKind>(slot.kind)) {
            case EntityKind::Edge:
            case EntityKind::Group:
            case EntityKind::ComponentInstance: copy.push_back(element.GetId()); break;
            case EntityKind::Face:
                copy.push_back(element.GetId());
                for (const EntityId loop : std::get<detail::FaceData>(slot.payload).loops) {
                    copy.push_back(loop);
                    for (const EntityId use : std::get<detail::LoopData>(state->FindSlot(loop)->payload).edge_uses) {
                        copy.push_back(use);
                        copy.push_back(std::get<detail::EdgeUseData>(state->FindSlot(use)->payload).edge);
                    }
                }
                break;
            default: return Refuse(ModelError::kUnsupported, "unsupported copy element");
        }
    }

    detail::MutationWriter writer(*state);
    const detail::DrawingContextData& lists = state->contexts[index_];
    SortUnique(copy);
    for (std::size_t i = 0, gathered = copy.size(); i < gathered; ++i) {
        const detail::EntitySlot& slot = *state->FindSlot(copy[i]);
        if (slot.kind != detail::KindValue(EntityKind::Edge)) continue;
        const auto& edge = std::get<detail::EdgeData>(slot.payload);
        copy.push_back(edge.start);
        copy.push_back(edge.end);
    }
    SortUnique(copy);
    const auto copied = [&](EntityId id) { return std::ranges::binary_search(copy, id); };
    // A curve comes along when every one of its edges does. Every edge of a
    // curve names it, so only the curves the copied edges name and curves
    // without edges can qualify; the others are passed over unread.
    std::vector<EntityId> curves;
    std::unordered_set<std::uint64_t> named;
    for (const EntityId id : copy) {
        const auto* edge = std::get_if<detail::EdgeData>(&state->FindSlot(id)->payload);
        if (edge != nullptr && edge->curve) named.insert(edge->curve->value);
    }
    for (const std::uint64_t id : lists.List(EntityList::Curves)) {
        const detail::EntitySlot* slot = state->FindLiveSlot(EntityId{id});
        if (slot == nullptr) continue;
        const std::vector<EntityId>& edges = CurveEdges(slot->payload);
        if (!edges.empty() && !named.contains(id)) continue;
        if (std::all_of(edges.begin(), edges.end(), copied)) {
            curves.push_back(EntityId{id});
        }
    }
    copy.insert(copy.end(), curves.begin(), curves.end());
    SortUnique(copy);

    // Sources in ascending id order; each duplicate joins the lists of its
    // source's kind, which are exactly the lists that hold the source.
    IdMap duplicates;
    duplicates.reserve(copy.size());
    for (const EntityId id : copy) {
        const detail::EntitySlot& source = writer.GetSlot(id.value);
        duplicates.emplace_back(id, EntityId{writer.CreateEntity(source.kind, source.payload)});
    }
    std::vector<EntityId> copied_elements;
    for (const auto& [source, duplicate] : duplicates) {
        Repoint(writer.GetMutableSlot(duplicate.value).payload, duplicates);
        const EntityKind kind = static_cast<EntityKind>(writer.GetSlot(duplicate.value).kind);
        for (const EntityList list : ListsOf(kind)) writer.SetMembership(index_, list, duplicate.value, true);
        if (IsDrawingElementKind(kind)) copied_elements.push_back(source);
    }

    std::vector<DrawingElement> result;
    std::set<EntityId> listed;
    const auto list_duplicate = [&](EntityId source) {
        if (!listed.insert(source).second) return;
        result.emplace_back(model_, DuplicateOf(duplicates, source).value(),
                            static_cast<EntityKind>(state->FindSlot(source)->kind));
    };
    for (const DrawingElement& element : elements) list_duplicate(element.GetId());
    for (const EntityId source : copied_elements) list_duplicate(source);

    const std::vector<Entity> moving(result.begin(), result.end());
    auto moved = detail::TransformAndLand(*this, operation, moving, transform, true);
    if (!moved) return std::unexpected(std::move(moved.error()));
    result = detail::FollowLanding(*this, result, *moved);
    if (std::optional<ModelError> invalid = detail::ValidateChanges(*state, true)) {
        return std::unexpected(std::move(*invalid));
    }
    writer.Commit();
    state->RecordChange(operation.GetToken(), index_, ChangeFlags::Geometry | ChangeFlags::Placement | ChangeFlags::Bounds);
    return result;
}

}  // namespace model
