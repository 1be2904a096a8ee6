/*
 * Gives containers a name to display and works out the selection that follows from picking a
 * container by its path. The selection is built on a copy and returned, so the caller's own stays
 * unchanged when a step is refused. The path is rebuilt in the given model first; its parent then
 * becomes the context and its last container the element.
 */
#include "application/OutlinerTarget.h"

#include <utility>

#include "model/Component.h"
#include "model/InstancePath.h"

namespace application {

// An unnamed instance falls back to its definition's name and then to "Component", an unnamed
// group to "Group". An entity of another kind gives an empty string.
std::string ContainerDisplayName(const model::Entity& entity) {
    if (auto group = entity.AsGroup()) {
        std::string name = group->GetName();
        return name.empty() ? std::string("Group") : name;
    }
    if (auto instance = entity.AsComponentInstance()) {
        std::string name = instance->GetName();
        if (!name.empty()) return name;
        const model::ComponentDefinition definition = instance->GetDefinition();
        if (definition.IsValid()) name = definition.GetName();
        return name.empty() ? std::string("Component") : name;
    }
    return {};
}

std::expected<model::Selection, model::ModelError> SelectOutlinerTarget(const model::Model& model,
                                                                        const model::Selection& current,
                                                                        const SelectPathCommand& target) {
    auto root = model::InstancePath::Root(model);
    if (!root) return std::unexpected(root.error());
    const model::InstancePath& path = target.path;
    // The root is refused too: it has no container that could be selected.
    if (!path.IsValid() || path.GetLeaf() || path.GetContainers().empty()) {
        return std::unexpected(model::ModelError{model::ModelError::kInvalidArgument,
                                                 "Outliner target is not a valid container occurrence"});
    }
    // Rebuilt from this model's root, so a path of another model is refused by its first step.
    model::InstancePath rebuilt = std::move(*root);
    for (const model::DrawingElement& container : path.GetContainers()) {
        auto next = rebuilt.Append(container);
        if (!next) return std::unexpected(next.error());
        rebuilt = std::move(*next);
    }
    std::optional<model::InstancePath> parent = rebuilt.GetParent();
    const model::DrawingElement element = rebuilt.GetContainers().back();

    model::Selection selection = current;
    // Compared with the caller's context, since the copy is about to move to the new one.
    const bool same_context = parent && *parent == current.GetContext();
    if (auto context = selection.SetContext(parent.value_or(model::InstancePath{})); !context) {
        return std::unexpected(context.error());
    }
    // Adding, toggling and removing refer to elements of the present context. When the target lies
    // under another parent, the mode becomes replace and the target ends up as the only selected
    // element.
    const SelectPathMode mode = same_context ? target.mode : SelectPathMode::kReplace;
    switch (mode) {
        case SelectPathMode::kAdd:
            if (auto added = selection.Add(element); !added) return std::unexpected(added.error());
            break;
        case SelectPathMode::kToggle:
            if (auto toggled = selection.Toggle(element); !toggled) return std::unexpected(toggled.error());
            break;
        case SelectPathMode::kRemove:
            selection.Remove(element);
            break;
        case SelectPathMode::kReplace:
        default:
            if (auto only = selection.SelectOnly(element); !only) return std::unexpected(only.error());
            break;
    }
    return selection;
}

}  // namespace application
