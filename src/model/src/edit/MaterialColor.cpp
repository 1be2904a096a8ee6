// Material::SetColor: a material's colour changed in place, recorded on the
// root and on every drawing context that shows the material.
#include <memory>
#include <optional>

#include "model/ChangeFlags.h"
#include "model/Component.h"
#include "model/ModelOperation.h"
#include "model/src/ModelState.h"
#include "model/src/MutationWriter.h"
#include "model/src/edit/ColorRange.h"

namespace model {
namespace {

// The live entity `id` is an edge, face, group or instance painted with `material`.
bool UsesMaterial(const detail::ModelState& state, std::uint64_t id, EntityId material) {
    // An id with no live slot counts as not painted, so a stale list entry cannot mark its context
    // as changed.
    const detail::EntitySlot* slot = state.FindLiveSlot(EntityId{id});
    if (slot == nullptr) return false;
    if (const auto* edge = std::get_if<detail::EdgeData>(&slot->payload)) return edge->material == material;
    if (const auto* face = std::get_if<detail::FaceData>(&slot->payload)) {
        // Either side is enough: a face with the material only on its back still matches.
        return face->front_material == material || face->back_material == material;
    }
    // Only the placement's own material is compared. What the group or instance contains is not
    // searched from here.
    if (const auto* placement = detail::GetPayloadIf<detail::PlacementData>(&slot->payload)) {
        return placement->material == material;
    }
    return false;
}

// Stops at the first match, so the full element list is walked only when nothing in the context
// uses the material.
bool ContextUsesMaterial(const detail::ModelState& state, const detail::DrawingContextData& context,
                         EntityId material) {
    if (!context.live) return false;
    for (const std::uint64_t id : context.List(detail::EntityList::Elements)) {
        if (UsesMaterial(state, id, material)) return true;
    }
    return false;
}

}  // namespace

// Every check runs before the writer is created, so a failed call leaves the colour untouched and
// records nothing.
std::expected<void, ModelError> Material::SetColor(ModelOperation& operation, const Color& color) const {
    const std::shared_ptr<detail::ModelState> state = GetModelState().lock();
    if (!state || !operation.IsActiveFor(*state)) {
        return std::unexpected(detail::MakeOperationError("invalid material operation"));
    }
    const detail::EntitySlot* slot = state->FindLiveSlot(GetId());
    if (slot == nullptr || slot->kind != detail::KindValue(EntityKind::Material) ||
        !std::holds_alternative<detail::MaterialData>(slot->payload)) {
        return std::unexpected(ModelError{ModelError::kInvalidArgument, "invalid material"});
    }
    if (!detail::IsNormalizedColor(color)) {
        return std::unexpected(detail::MakeOperationError("material color must be finite and normalized"));
    }
    // Setting the current colour again succeeds without a write or a change record.
    if (std::get<detail::MaterialData>(slot->payload).color == color) return {};

    detail::MutationWriter writer(*state);
    std::get<detail::MaterialData>(writer.GetMutableSlot(GetId().value).payload).color = color;
    writer.Commit();
    const std::uint64_t token = operation.GetToken();
    // Index 0 gets Properties even when nothing is painted with the material. If contexts 0 and 3
    // use it, the records are 0 Properties, 0 Appearance and 3 Appearance; context 1 gets none.
    state->RecordChange(token, 0, ChangeFlags::Properties);
    for (std::uint64_t index = 0; index < state->contexts.size(); ++index) {
        if (ContextUsesMaterial(*state, state->contexts[index], GetId())) {
            state->RecordChange(token, index, ChangeFlags::Appearance);
        }
    }
    return {};
}

}  // namespace model
