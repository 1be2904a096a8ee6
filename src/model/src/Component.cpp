// Read accessors of materials, component definitions, component instances and groups.
#include "model/Component.h"

#include "model/src/Resolve.h"

namespace model {

namespace detail {

// An unset id gives nullopt with no lookup. A set id is wrapped in a handle without being resolved
// here, so a caller learns whether the material still exists only when it reads the handle.
std::optional<Material> OptionalMaterial(const std::weak_ptr<ModelState>& model, const std::optional<EntityId>& id) {
    if (!id) return std::nullopt;
    return Material(model, *id);
}

}  // namespace detail

// Resolves the id afresh on each call and returns the name by value, so the caller's string does
// not change with later edits to the model.
std::string Material::GetName() const {
    return detail::ResolveMaterial(GetModelState(), GetId(), EntityKind::Material).name;
}

Color Material::GetColor() const {
    return detail::ResolveMaterial(GetModelState(), GetId(), EntityKind::Material).color;
}

std::string ComponentDefinition::GetName() const {
    return detail::ResolveComponentDefinition(GetModelState(), GetId(), EntityKind::ComponentDefinition).name;
}

// The definition stores only the index of its drawing context. The returned collection keeps that
// index and the model reference, and reads the lists when asked, so it shows edits made after this
// call.
Entities ComponentDefinition::GetEntities() const {
    return Entities(GetModelState(),
                    detail::ResolveComponentDefinition(GetModelState(), GetId(), EntityKind::ComponentDefinition).context);
}

// Component instances resolve with the handle's own kind, groups with kind Group.

std::string ComponentInstance::GetName() const {
    return detail::ResolvePlacement(GetModelState(), GetId(), GetKind()).name;
}

// A placement holds the id of its definition, not a copy, so instances placed from one definition
// return handles with the same id.
ComponentDefinition ComponentInstance::GetDefinition() const {
    return ComponentDefinition(GetModelState(), detail::ResolvePlacement(GetModelState(), GetId(), GetKind()).definition);
}

cgmath::Affine3<double> ComponentInstance::GetTransformation() const {
    return detail::ResolvePlacement(GetModelState(), GetId(), GetKind()).transform;
}

// Gives the material set on the placement itself. Nullopt means none is set there; nothing is
// looked up in the definition or its faces instead.
std::optional<Material> ComponentInstance::GetMaterial() const {
    return detail::OptionalMaterial(GetModelState(), detail::ResolvePlacement(GetModelState(), GetId(), GetKind()).material);
}

std::string Group::GetName() const {
    return detail::ResolvePlacement(GetModelState(), GetId(), EntityKind::Group).name;
}

ComponentDefinition Group::GetDefinition() const {
    return ComponentDefinition(GetModelState(),
                               detail::ResolvePlacement(GetModelState(), GetId(), EntityKind::Group).definition);
}

cgmath::Affine3<double> Group::GetTransformation() const {
    return detail::ResolvePlacement(GetModelState(), GetId(), EntityKind::Group).transform;
}

std::optional<Material> Group::GetMaterial() const {
    return detail::OptionalMaterial(GetModelState(),
                            detail::ResolvePlacement(GetModelState(), GetId(), EntityKind::Group).material);
}

}  // namespace model
