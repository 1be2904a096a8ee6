// Entity handles: the soft slot lookup, the generic queries, the drawing-element
// queries and the fatal check every typed accessor goes through.
#include "model/Entity.h"

#include <cstdlib>

#include <spdlog/spdlog.h>

#include "model/Component.h"
#include "model/Geometry.h"
#include "model/src/Resolve.h"

namespace model::detail {

// The check's location as printed in its log line: this unit, this line.
void CheckResolves(bool valid, EntityId id) {
    // Callers read the slot as soon as this returns, so returning means that the whole condition
    // held.
    if (valid) return;
    CheckFailed("CHECK FAILED: valid ", "model/src/Entity",
                __LINE__, "entity {} does not resolve as its requested type", id.value);
}

bool PayloadHidden(const EntityPayload& payload) {
    // Edge and face records sit directly in the variant, so std::get_if finds them. The placement
    // record is held out of line and needs GetPayloadIf to see through its holder.
    if (const auto* edge = std::get_if<EdgeData>(&payload)) return edge->hidden != 0;
    if (const auto* face = std::get_if<FaceData>(&payload)) return face->hidden != 0;
    if (const auto* placement = GetPayloadIf<PlacementData>(&payload)) return placement->hidden != 0;
    return false;
}

void CheckFailedMessage(std::string_view condition, std::string_view file, int line, std::string_view message) {
    auto logger = spdlog::default_logger();
    logger->critical("{} [{}:{}] {}", condition, file, line, message);
    // std::abort runs no destructors and flushes no sinks, so without this flush a buffered
    // message could be lost with the process.
    logger->flush();
    std::abort();
}

// Erased slots are returned too, so callers test the deleted flag themselves. The lock ends on
// return: the pointer is usable only while another owner keeps the model state alive.
const EntitySlot* LookupSlot(const std::weak_ptr<ModelState>& model, EntityId id) {
    const std::shared_ptr<ModelState> state = model.lock();
    if (!state) return nullptr;
    return state->FindSlot(id);
}

}  // namespace model::detail

namespace model {

Entity::Entity(std::weak_ptr<detail::ModelState> model, EntityId id, EntityKind kind)
    : model_(std::move(model)), id_(id), kind_(kind) {}

bool Entity::IsValid() const {
    const detail::EntitySlot* slot = detail::LookupSlot(model_, id_);
    return slot != nullptr && slot->deleted == 0;
}

// Not the opposite of IsValid: when the model is gone or the id has no slot, both return false.
bool Entity::IsDeleted() const {
    const detail::EntitySlot* slot = detail::LookupSlot(model_, id_);
    return slot != nullptr && slot->deleted != 0;
}

bool operator==(const Entity& a, const Entity& b) {
    // Ids index one model's table, so the same number in two models names two different entities;
    // the owner has to match as well.
    return a.id_ == b.id_ && detail::SameOwner(a.model_, b.model_);
}

namespace {

// A typed handle of `entity` when its stored kind is `kind` and it is valid.
template <typename Handle>
std::optional<Handle> As(const Entity& entity, EntityKind kind) {
    if (entity.GetKind() != kind || !entity.IsValid()) return std::nullopt;
    return Handle(entity.GetModelState(), entity.GetId());
}

}  // namespace

std::optional<Edge> Entity::AsEdge() const { return As<Edge>(*this, EntityKind::Edge); }
std::optional<Face> Entity::AsFace() const { return As<Face>(*this, EntityKind::Face); }
std::optional<ComponentDefinition> Entity::AsComponentDefinition() const {
    return As<ComponentDefinition>(*this, EntityKind::ComponentDefinition);
}
std::optional<ComponentInstance> Entity::AsComponentInstance() const {
    return As<ComponentInstance>(*this, EntityKind::ComponentInstance);
}
std::optional<Group> Entity::AsGroup() const { return As<Group>(*this, EntityKind::Group); }

DrawingElement::DrawingElement(std::weak_ptr<detail::ModelState> model, EntityId id, EntityKind kind)
    : Entity(std::move(model), id, kind) {}

std::optional<DrawingElement> DrawingElement::FromEntity(const Entity& entity) {
    // Several kinds pass this test, so the handle takes over the entity's own kind instead of a
    // fixed one as in As.
    if (!IsDrawingElementKind(entity.GetKind()) || !entity.IsValid()) return std::nullopt;
    return DrawingElement(entity.GetModelState(), entity.GetId(), entity.GetKind());
}

std::optional<cgmath::BBox3<double>> DrawingElement::GetBounds() const {
    // Held to the end of the method, because the slot, the context bounds and the entity boxes are
    // all read from this state.
    const std::shared_ptr<detail::ModelState> state = GetModelState().lock();
    if (!state) return std::nullopt;
    const detail::EntitySlot* slot = state->FindLiveSlot(GetId());
    if (slot == nullptr) return std::nullopt;
    // A definition has no box of its own in entity_bounds; its bounds are the total of the drawing
    // context it owns.
    if (slot->kind == detail::KindValue(EntityKind::ComponentDefinition)) {
        const auto* definition = std::get_if<detail::ComponentDefinitionData>(&slot->payload);
        if (definition == nullptr || definition->context >= state->context_bounds.size()) return std::nullopt;
        return state->context_bounds[definition->context].total;
    }
    // Empty when no box is set for this id, and also when the id lies beyond the box index.
    return state->entity_bounds.Get(GetId().value);
}

bool DrawingElement::IsHidden() const {
    const detail::EntitySlot* slot = detail::LookupSlot(GetModelState(), GetId());
    // The null test must come first, since the later terms read the slot. Matching the payload
    // matters too: PayloadHidden answers false for a record without a flag, so a mismatched slot
    // would otherwise pass as visible.
    detail::CheckResolves(slot != nullptr && slot->deleted == 0 && slot->kind == detail::KindValue(GetKind()) &&
                              detail::PayloadMatchesKind(slot->kind, slot->payload),
                          GetId());
    return detail::PayloadHidden(slot->payload);
}

}  // namespace model
