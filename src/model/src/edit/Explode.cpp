// Exploding groups and component instances: each container's definition
// contents are captured and pasted into the container's own context with its
// placement, take on its material and hidden flag, and the container goes.
// Definitions stay in the model.
#include <algorithm>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "model/ChangeFlags.h"
#include "model/Entities.h"
#include "model/EntitySnapshot.h"
#include "model/ModelOperation.h"
#include "model/src/ModelState.h"
#include "model/src/MutationWriter.h"

namespace model {
namespace {

// What a container hands down to the copies of its contents.
struct Inheritance {
    std::optional<EntityId> material;
    bool hidden = false;
};

void Inherit(detail::OptionalId& material, const Inheritance& from) {
    if (!material) material = from.material;
}

void InheritHidden(std::uint8_t& hidden, const Inheritance& from) {
    if (from.hidden) hidden = 1;
}

// Applies the container's material where a pasted element has none and its
// hidden flag. (Under a mirroring placement the paste's transform has already
// reversed the faces' loops, so that their fronts stay fronts.)
void ApplyInheritance(detail::MutationWriter& writer, const DrawingElement& element, const Inheritance& from) {
    detail::EntityPayload& payload = writer.GetMutableSlot(element.GetId().value).payload;
    if (auto* edge = std::get_if<detail::EdgeData>(&payload)) {
        Inherit(edge->material, from);
        InheritHidden(edge->hidden, from);
    } else if (auto* placement = detail::GetPayloadIf<detail::PlacementData>(&payload)) {
        Inherit(placement->material, from);
        InheritHidden(placement->hidden, from);
    } else if (auto* face = std::get_if<detail::FaceData>(&payload)) {
        Inherit(face->front_material, from);
        Inherit(face->back_material, from);
        InheritHidden(face->hidden, from);
    }
}

}  // namespace

std::expected<std::vector<DrawingElement>, ModelError> Entities::Explode(
    ModelOperation& operation, std::span<const DrawingElement> containers) const {
    const std::shared_ptr<detail::ModelState> state = model_.lock();
    if (!state || !operation.IsActiveFor(*state)) {
        return std::unexpected(detail::MakeOperationError("explode requires the active operation for this model"));
    }
    if (containers.empty()) {
        return std::unexpected(ModelError{ModelError::kInvalidArgument, "explode requires containers"});
    }
    std::vector<DrawingElement> list;
    for (const DrawingElement& container : containers) {
        // The slot's own kind decides: a handle's kind is only its maker's claim.
        const auto kind = Contains(container) ? static_cast<EntityKind>(state->FindSlot(container.GetId())->kind)
                                              : EntityKind::Vertex;
        if (kind != EntityKind::Group && kind != EntityKind::ComponentInstance) {
            return std::unexpected(ModelError{ModelError::kInvalidArgument, "container is outside the drawing context"});
        }
        const bool listed = std::any_of(list.begin(), list.end(),
                                        [&](const DrawingElement& e) { return e.GetId() == container.GetId(); });
        if (!listed) list.emplace_back(model_, container.GetId(), kind);
    }

    detail::MutationWriter writer(*state);
    std::vector<DrawingElement> result;
    for (const DrawingElement& container : list) {
        const auto placement = detail::GetPayload<detail::PlacementData>(writer.GetSlot(container.GetId().value).payload);
        const detail::EntitySlot* definition = state->FindLiveSlot(placement.definition);
        if (definition == nullptr) continue;
        const Entities contents(model_, std::get<detail::ComponentDefinitionData>(definition->payload).context);
        const std::vector<DrawingElement> elements = contents.GetElements();
        if (elements.empty()) continue;

        auto snapshot = EntitySnapshot::Capture(contents, elements);
        if (!snapshot) return std::unexpected(std::move(snapshot.error()));
        const std::uint64_t first_new = state->entities.size();
        auto pasted = PasteEntities(operation, *snapshot, placement.transform);
        if (!pasted) return std::unexpected(std::move(pasted.error()));

        // Resting edges that pasted ones merged into keep their own attributes.
        const Inheritance inheritance{placement.material, placement.hidden != 0};
        for (const DrawingElement& element : *pasted) {
            if (element.GetId().value >= first_new) ApplyInheritance(writer, element, inheritance);
        }
        result.insert(result.end(), pasted->begin(), pasted->end());
    }
    for (const DrawingElement& container : list) {
        if (auto erased = EraseEntity(operation, container); !erased) return std::unexpected(std::move(erased.error()));
    }

    writer.Commit();
    state->RecordChange(operation.GetToken(), index_,
                        ChangeFlags::Geometry | ChangeFlags::Placement | ChangeFlags::Appearance |
                            ChangeFlags::Bounds | ChangeFlags::Visibility);
    return result;
}

}  // namespace model
