// Test-only access to a model's state for situations the editing operations
// would normally produce: an erased slot, a stale bounds cache.
#pragma once

#include "model/Entity.h"
#include "model/Model.h"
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

}  // namespace model_test
