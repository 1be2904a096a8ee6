// Group::MakeUnique: a group whose definition other containers share gets a
// definition of its own, holding a copy of the shared contents, so that
// editing it leaves every other user as it was.
#include <algorithm>
#include <array>
#include <map>
#include <memory>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "model/ChangeFlags.h"
#include "model/Component.h"
#include "model/ModelOperation.h"
#include "model/src/ModelState.h"
#include "model/src/MutationWriter.h"

namespace model {
namespace {

using detail::EntityList;
using IdMap = std::map<std::uint64_t, std::uint64_t>;

// The lists whose entities the copy takes, in copying order; guides stay behind.
constexpr std::array kCopiedLists = {EntityList::Elements,  EntityList::Vertices, EntityList::Edges,
                                     EntityList::Curves,    EntityList::EdgeUses, EntityList::Loops,
                                     EntityList::Faces,     EntityList::ComponentInstances, EntityList::Groups};

// Live groups and component instances placing `definition`.
std::size_t CountUsers(const detail::ModelState& state, EntityId definition) {
    std::size_t users = 0;
    for (const auto& slot : state.entities) {
        if (slot->deleted != 0) continue;
        if (slot->kind != detail::KindValue(EntityKind::Group) &&
            slot->kind != detail::KindValue(EntityKind::ComponentInstance)) {
            continue;
        }
        const auto* placement = detail::GetPayloadIf<detail::PlacementData>(&slot->payload);
        if (placement != nullptr && placement->definition == definition) ++users;
    }
    return users;
}

void Remap(const IdMap& map, EntityId& id) {
    if (const auto it = map.find(id.value); it != map.end()) id = EntityId{it->second};
}

void Remap(const IdMap& map, std::span<EntityId> ids) {
    for (EntityId& id : ids) Remap(map, id);
}

// Points the copy's references at the other copies; references outside the
// copied context (materials, nested definitions) stay.
void RemapPayload(const IdMap& map, detail::EntityPayload& payload) {
    if (auto* edge = std::get_if<detail::EdgeData>(&payload)) {
        Remap(map, edge->start);
        Remap(map, edge->end);
        if (edge->curve) Remap(map, *edge->curve);
    } else if (auto* curve = std::get_if<detail::CurveData>(&payload)) {
        Remap(map, curve->edges);
    } else if (auto* arc = detail::GetPayloadIf<detail::ArcCurveData>(&payload)) {
        Remap(map, arc->edges);
    } else if (auto* use = std::get_if<detail::EdgeUseData>(&payload)) {
        Remap(map, use->edge);
        Remap(map, use->loop);
        Remap(map, use->face);
    } else if (auto* loop = std::get_if<detail::LoopData>(&payload)) {
        Remap(map, loop->edge_uses);
        Remap(map, loop->face);
    } else if (auto* face = std::get_if<detail::FaceData>(&payload)) {
        Remap(map, face->loops);
    }
}

// Copies every entity the lists of `source` name (deleted slots stay deleted
// in the copy) and re-points the copies; returns the source-to-copy map.
IdMap CopyContextEntities(detail::MutationWriter& writer, const detail::DrawingContextData& source) {
    IdMap map;
    for (const EntityList list : kCopiedLists) {
        for (const std::uint64_t id : source.List(list)) {
            if (map.contains(id)) continue;
            const detail::EntitySlot slot = writer.GetSlot(id);
            const std::uint64_t copy = writer.CreateEntity(slot.kind, slot.payload);
            if (slot.deleted != 0) writer.MarkDeleted(copy);
            map.emplace(id, copy);
        }
    }
    for (const auto& [source_id, copy] : map) RemapPayload(map, writer.GetMutableSlot(copy).payload);
    return map;
}

}  // namespace

std::expected<void, ModelError> Group::MakeUnique(ModelOperation& operation) const {
    const std::shared_ptr<detail::ModelState> state = GetModelState().lock();
    const detail::EntitySlot* group = state ? state->FindLiveSlot(GetId()) : nullptr;
    // A handle whose slot is not a group would have no placement to rewrite.
    if (!state || !operation.IsActiveFor(*state) || group == nullptr ||
        group->kind != detail::KindValue(EntityKind::Group) ||
        !detail::HoldsPayload<detail::PlacementData>(group->payload)) {
        return std::unexpected(detail::MakeOperationError("invalid group operation"));
    }
    const EntityId definition = detail::GetPayload<detail::PlacementData>(group->payload).definition;
    if (CountUsers(*state, definition) <= 1) return {};

    detail::MutationWriter writer(*state);
    const auto& shared = std::get<detail::ComponentDefinitionData>(writer.GetSlot(definition.value).payload);
    std::string name = shared.name;
    const detail::DrawingContextData source = state->contexts[shared.context];

    const IdMap map = CopyContextEntities(writer, source);
    const std::uint64_t context = writer.CreateDrawingContext();
    const std::uint64_t unique = writer.CreateEntity(detail::KindValue(EntityKind::ComponentDefinition),
                                                     detail::ComponentDefinitionData{std::move(name), context});
    writer.SetMembership(0, EntityList::ComponentDefinitions, unique, true);
    for (const EntityList list : kCopiedLists) {
        for (const std::uint64_t id : source.List(list)) writer.SetMembership(context, list, map.at(id), true);
    }
    detail::GetPayload<detail::PlacementData>(writer.GetMutableSlot(GetId().value).payload).definition = EntityId{unique};
    writer.Commit();

    const std::uint64_t token = operation.GetToken();
    for (std::uint64_t index = 0; index < state->contexts.size(); ++index) {
        if (index == context) {
            state->RecordChange(token, index, ChangeFlags::Geometry | ChangeFlags::Bounds);
            continue;
        }
        const std::vector<std::uint64_t>& groups = state->contexts[index].List(EntityList::Groups);
        if (std::find(groups.begin(), groups.end(), GetId().value) != groups.end()) {
            state->RecordChange(token, index, ChangeFlags::Placement | ChangeFlags::Bounds);
        }
    }
    return {};
}

}  // namespace model
