// The model facade: construction from a finished state, units and contents.
// History, change and unit-editing members live with the operation history.
#include "model/Model.h"

#include "model/src/ModelState.h"

namespace model {

// Takes over the finished state and refreshes its bounds before anyone can read the model. The
// call goes through the member because the parameter is null once moved from.
Model::Model(std::shared_ptr<detail::ModelState> state) : state_(std::move(state)) { state_->RefreshBounds(); }

Model::~Model() = default;

std::uint32_t Model::GetLengthUnit() const { return state_->unit_settings.length_unit; }

UnitSettings Model::GetUnitSettings() const { return state_->unit_settings; }

// Context 0 is the root context, the same one the builder reserves and hands out.
Entities Model::GetEntities() const { return Entities(state_, 0); }

// Wraps each listed id in a handle, in list order; no definitions give an empty vector.
std::vector<ComponentDefinition> Model::GetDefinitions() const {
    std::vector<ComponentDefinition> result;
    result.reserve(state_->definition_list.size());
    for (std::uint64_t id : state_->definition_list) result.emplace_back(state_, EntityId{id});
    return result;
}

std::vector<Material> Model::GetMaterials() const {
    std::vector<Material> result;
    result.reserve(state_->material_list.size());
    for (std::uint64_t id : state_->material_list) result.emplace_back(state_, EntityId{id});
    return result;
}

// An id without a live slot gives nullopt. The handle's kind is read from the slot, so callers
// need not know it beforehand.
std::optional<Entity> Model::FindEntity(EntityId id) const {
    const detail::EntitySlot* slot = state_->FindLiveSlot(id);
    if (slot == nullptr) return std::nullopt;
    return Entity(state_, id, static_cast<EntityKind>(slot->kind));
}

std::uint64_t Model::GetSerial() const { return state_->serial; }

std::uint64_t Model::GetRevision() const { return state_->revision; }

std::uint64_t Model::GetChangeCounter() const { return state_->change_counter; }

}  // namespace model
