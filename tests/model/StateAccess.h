// Test-only access to a model's state for situations the editing operations
// would normally produce: an erased slot, a stale bounds cache, a state the
// validator refuses.
#pragma once

#include "model/Entity.h"
#include "model/Model.h"
#include "model/ModelBuilder.h"
#include "model/src/ModelState.h"

namespace model_test {

// Sets the slot's deleted flag as erasing would (the id stays in its lists)
// and refreshes the bounds of the contexts listing it.
inline void EraseSlot(const model::Model& model, const model::Entity& entity) {
    model::detail::ModelState& state = *model.GetState();
    state.entities[entity.GetId().value]->deleted = 1;
    state.MarkBoundsStaleForEntity(entity.GetId().value);
    state.RefreshBounds();
}

// A model over the builder's state without the validation of Finish, for tests
// of readers on states the validator refuses (open loops, cycles, bad guides).
// The builder keeps sharing the state.
inline model::Model UnvalidatedModel(const model::ModelBuilder& builder) {
    return model::Model(builder.GetEntities().GetModelState().lock());
}

// The state a builder is building, for mutations the builder cannot express
// (an entity listed twice, a wrong id in a list).
inline model::detail::ModelState& BuilderState(const model::ModelBuilder& builder) {
    return *builder.GetEntities().GetModelState().lock();
}

}  // namespace model_test
