// Edits that belong to a component definition itself: renaming.
#include <utility>

#include "model/ChangeFlags.h"
#include "model/Component.h"
#include "model/ModelOperation.h"
#include "model/src/ModelState.h"
#include "model/src/MutationWriter.h"

namespace model {

std::expected<void, ModelError> ComponentDefinition::Rename(ModelOperation& operation, std::string name) const {
    // The locked pointer keeps the state alive until the edit returns, since the handle itself
    // holds only a weak reference.
    const auto state = GetModelState().lock();
    if (!state || !operation.IsActiveFor(*state)) {
        return std::unexpected(detail::MakeOperationError("invalid rename operation"));
    }
    // Kind and payload type are both tested before any write, so the std::get calls below cannot
    // throw for a stale or mistyped handle.
    const detail::EntitySlot* slot = state->FindLiveSlot(GetId());
    if (slot == nullptr || slot->kind != detail::KindValue(EntityKind::ComponentDefinition) ||
        !std::holds_alternative<detail::ComponentDefinitionData>(slot->payload)) {
        return std::unexpected(ModelError{ModelError::kInvalidArgument, "invalid component"});
    }
    // An equal name succeeds before a writer exists, so renaming "Door" to "Door" records no
    // change.
    if (std::get<detail::ComponentDefinitionData>(slot->payload).name == name) return {};

    detail::MutationWriter writer(*state);
    auto& definition = std::get<detail::ComponentDefinitionData>(writer.GetMutableSlot(GetId().value).payload);
    definition.name = std::move(name);
    // Filed under the definition's own context, the one GetEntities returns, not the contexts its
    // instances are placed in.
    state->RecordChange(operation.GetToken(), definition.context, ChangeFlags::Properties);
    writer.Commit();
    return {};
}

}  // namespace model
