// Visibility and paint of single drawing elements: the hidden flag of edges,
// faces and containers, and the material of a face side or a container,
// painted from a colour or a given material.
#include <memory>
#include <optional>
#include <utility>

#include "model/ChangeFlags.h"
#include "model/Component.h"
#include "model/Entity.h"
#include "model/ModelOperation.h"
#include "model/src/ModelState.h"
#include "model/src/MutationWriter.h"
#include "model/src/edit/ColorRange.h"

namespace model {
namespace {

using StatePtr = std::shared_ptr<detail::ModelState>;

// The element's live slot when its stored kind is the handle's; else null.
const detail::EntitySlot* ResolveElementSlot(const detail::ModelState& state, const DrawingElement& element) {
    const detail::EntitySlot* slot = state.FindLiveSlot(element.GetId());
    if (slot == nullptr || slot->kind != detail::KindValue(element.GetKind())) return nullptr;
    return slot;
}

// The first live context, by index, whose elements list holds `id`.
std::optional<std::uint64_t> ElementContext(const detail::ModelState& state, EntityId id) {
    for (std::uint64_t index = 0; index < state.contexts.size(); ++index) {
        const detail::DrawingContextData& context = state.contexts[index];
        if (context.live && detail::ListContains(context.List(detail::EntityList::Elements), id.value)) return index;
    }
    return std::nullopt;
}

void RecordOnElementContext(detail::ModelState& state, const ModelOperation& operation, EntityId id,
                            std::uint8_t flags) {
    if (const auto context = ElementContext(state, id)) state.RecordChange(operation.GetToken(), *context, flags);
}

// A face, group or component instance whose slot carries the payload of its kind.
bool IsPaintTarget(const detail::EntitySlot& slot) {
    const auto kind = static_cast<EntityKind>(slot.kind);
    if (kind == EntityKind::Face) return std::holds_alternative<detail::FaceData>(slot.payload);
    if (kind == EntityKind::Group || kind == EntityKind::ComponentInstance) {
        return detail::HoldsPayload<detail::PlacementData>(slot.payload);
    }
    return false;
}

// The locked state and the element's slot for painting: the operation must
// be the open one of the element's model, the element a live face, group or
// component instance of its handle's kind.
struct PaintSubject {
    StatePtr state;
    const detail::EntitySlot* slot = nullptr;
};

std::expected<PaintSubject, ModelError> ResolvePaintTarget(const DrawingElement& element,
                                                           const ModelOperation& operation) {
    StatePtr state = element.GetModelState().lock();
    if (!state || !operation.IsActiveFor(*state)) {
        return std::unexpected(detail::MakeOperationError("invalid paint operation"));
    }
    const detail::EntitySlot* slot = ResolveElementSlot(*state, element);
    if (slot == nullptr || !IsPaintTarget(*slot)) {
        return std::unexpected(ModelError{ModelError::kInvalidArgument, "painting requires a face or container"});
    }
    return PaintSubject{std::move(state), slot};
}

// The material reference painting changes: a face's front or back, or the placement's.
detail::OptionalId& PaintTarget(detail::EntitySlot& slot, bool back_side) {
    if (auto* face = std::get_if<detail::FaceData>(&slot.payload)) {
        return back_side ? face->back_material : face->front_material;
    }
    return detail::GetPayload<detail::PlacementData>(slot.payload).material;
}

const detail::OptionalId& PaintTarget(const detail::EntitySlot& slot, bool back_side) {
    if (const auto* face = std::get_if<detail::FaceData>(&slot.payload)) {
        return back_side ? face->back_material : face->front_material;
    }
    return detail::GetPayload<detail::PlacementData>(slot.payload).material;
}

// The colour of a live material slot `id`, empty otherwise.
std::optional<Color> LiveMaterialColor(const detail::ModelState& state, EntityId id) {
    const detail::EntitySlot* slot = state.FindLiveSlot(id);
    if (slot == nullptr || slot->kind != detail::KindValue(EntityKind::Material)) {
        return std::nullopt;
    }
    const auto* material = std::get_if<detail::MaterialData>(&slot->payload);
    if (material == nullptr) return std::nullopt;
    return material->color;
}

// The first live material of the model-wide list, by id, whose colour equals
// `color` exactly (NaN never does); created as "Paint" when there is none.
EntityId FindOrCreatePaintMaterial(detail::MutationWriter& writer, const Color& color) {
    detail::ModelState& state = writer.GetState();
    for (const std::uint64_t id : state.material_list) {
        const std::optional<Color> existing = LiveMaterialColor(state, EntityId{id});
        if (existing && *existing == color) return EntityId{id};
    }
    const std::uint64_t id =
        writer.CreateEntity(detail::KindValue(EntityKind::Material), detail::MaterialData{"Paint", color});
    writer.SetMembership(0, detail::EntityList::Materials, id, true);
    return EntityId{id};
}

// Sets (or clears) the element's paint target inside one scope; records Appearance.
void StorePaint(detail::ModelState& state, const ModelOperation& operation, EntityId element, bool back_side,
                const std::optional<Color>& color, std::optional<EntityId> material) {
    detail::MutationWriter writer(state);
    const detail::FacePhaseScope attributes_only(state);
    if (color) material = FindOrCreatePaintMaterial(writer, *color);
    PaintTarget(writer.GetMutableSlot(element.value), back_side) = material;
    writer.Commit();
    RecordOnElementContext(state, operation, element, ChangeFlags::Appearance);
}

}  // namespace

std::expected<void, ModelError> DrawingElement::SetHidden(ModelOperation& operation, bool hidden) const {
    const StatePtr state = GetModelState().lock();
    if (!state || !operation.IsActiveFor(*state)) {
        return std::unexpected(detail::MakeOperationError("invalid visibility operation"));
    }
    const detail::EntitySlot* slot = ResolveElementSlot(*state, *this);
    if (slot == nullptr || GetKind() == EntityKind::ComponentDefinition || !FromEntity(*this) ||
        !detail::PayloadMatchesKind(slot->kind, slot->payload)) {
        return std::unexpected(ModelError{ModelError::kInvalidArgument, "invalid drawing element"});
    }
    if (IsHidden() == hidden) return {};

    const auto flag = static_cast<std::uint8_t>(hidden);
    detail::MutationWriter writer(*state);
    const detail::FacePhaseScope attributes_only(*state);
    detail::EntityPayload& payload = writer.GetMutableSlot(GetId().value).payload;
    if (auto* edge = std::get_if<detail::EdgeData>(&payload)) edge->hidden = flag;
    if (auto* face = std::get_if<detail::FaceData>(&payload)) face->hidden = flag;
    if (auto* placement = detail::GetPayloadIf<detail::PlacementData>(&payload)) placement->hidden = flag;
    writer.Commit();
    RecordOnElementContext(*state, operation, GetId(), ChangeFlags::Visibility);
    return {};
}

std::expected<void, ModelError> DrawingElement::PaintColor(ModelOperation& operation, std::optional<Color> color,
                                                           bool back_side) const {
    const auto target = ResolvePaintTarget(*this, operation);
    if (!target) return std::unexpected(target.error());
    const auto& [state, slot] = *target;
    if (color && !detail::IsNormalizedColor(*color)) {
        return std::unexpected(detail::MakeOperationError("paint color must be finite and normalized"));
    }
    const std::optional<EntityId>& current = PaintTarget(*slot, back_side);
    if (!current && !color) return {};
    if (current && color) {
        const std::optional<Color> held = LiveMaterialColor(*state, *current);
        if (held && *held == *color) return {};
    }
    StorePaint(*state, operation, GetId(), back_side, color, std::nullopt);
    return {};
}

std::expected<void, ModelError> DrawingElement::PaintMaterial(ModelOperation& operation,
                                                              std::optional<Material> material,
                                                              bool back_side) const {
    const auto target = ResolvePaintTarget(*this, operation);
    if (!target) return std::unexpected(target.error());
    const auto& [state, slot] = *target;
    std::optional<EntityId> material_id;
    if (material) {
        // The slot must really hold a material: readers trust a painted id.
        if (material->GetModelState().lock() != state || !material->IsValid() ||
            !LiveMaterialColor(*state, material->GetId())) {
            return std::unexpected(ModelError{ModelError::kInvalidArgument, "material must belong to this model"});
        }
        material_id = material->GetId();
    }
    if (PaintTarget(*slot, back_side) == material_id) return {};
    StorePaint(*state, operation, GetId(), back_side, std::nullopt, material_id);
    return {};
}

}  // namespace model
