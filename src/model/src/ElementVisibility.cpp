// The model facade's visibility test of an instance path.
#include "model/InstancePath.h"
#include "model/Model.h"
#include "model/src/Resolve.h"

namespace model {

std::expected<bool, ModelError> Model::IsDrawingElementVisible(const InstancePath& path, bool show_hidden_geometry,
                                                               bool show_hidden_objects) const {
    if (!state_ || path.GetModelState().lock() != state_ || !path.IsValid() || path.IsRoot()) {
        return std::unexpected(ModelError{ModelError::kInvalidArgument, "invalid drawing element path"});
    }
    const std::optional<DrawingElement> leaf = path.GetLeaf();
    std::optional<DrawingElement> element;
    if (leaf) element = DrawingElement::FromEntity(*leaf);
    // The leaf's hidden flag is read through its claimed kind, which must be its slot's.
    const detail::EntitySlot* slot = leaf ? detail::LookupSlot(state_, leaf->GetId()) : nullptr;
    if (leaf && (!element || element->GetKind() == EntityKind::ComponentDefinition ||
                 slot->kind != detail::KindValue(element->GetKind()))) {
        return std::unexpected(ModelError{ModelError::kInvalidArgument, "path must end in a drawing element"});
    }
    for (const DrawingElement& container : path.GetContainers()) {
        if (container.IsHidden() && !show_hidden_objects) return false;
    }
    if (element && element->IsHidden()) return show_hidden_geometry;
    return true;
}

}  // namespace model
