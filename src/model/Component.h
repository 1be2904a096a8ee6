// Handles of the model-wide and container entities: materials (named colours),
// component definitions (a named drawing context of their own) and the two
// placements of a definition into a parent context, component instances and
// groups. Accessors require a live handle of their kind (fatal check
// otherwise); referenced entities come back as handles without a liveness test.
#pragma once

#include <expected>
#include <memory>
#include <optional>
#include <string>

#include "cgmath/Affine3.h"
#include "model/Color.h"
#include "model/Entities.h"
#include "model/Entity.h"
#include "model/ModelError.h"

namespace model {

class ModelOperation;

class Material : public Entity {
public:
    Material() : Entity({}, EntityId{}, EntityKind::Material) {}
    Material(std::weak_ptr<detail::ModelState> model, EntityId id) : Entity(std::move(model), id, EntityKind::Material) {}

    std::string GetName() const;
    Color GetColor() const;
};

class ComponentDefinition : public DrawingElement {
public:
    ComponentDefinition() : DrawingElement({}, EntityId{}, EntityKind::ComponentDefinition) {}
    ComponentDefinition(std::weak_ptr<detail::ModelState> model, EntityId id)
        : DrawingElement(std::move(model), id, EntityKind::ComponentDefinition) {}

    std::string GetName() const;
    // The definition's own drawing context, in definition coordinates.
    Entities GetEntities() const;

    // Sets the name inside `operation` (active, of this model); the same name
    // records nothing. Errors: code 4 "invalid rename operation"; code 0
    // "invalid component" for a missing, erased or non-definition slot.
    std::expected<void, ModelError> Rename(ModelOperation& operation, std::string name) const;
};

// A placement of a definition into a parent context. The transform maps
// definition coordinates into the parent's.
class ComponentInstance : public DrawingElement {
public:
    ComponentInstance() : DrawingElement({}, EntityId{}, EntityKind::ComponentInstance) {}
    // Every caller passes kind ComponentInstance; the accessors resolve with this kind.
    ComponentInstance(std::weak_ptr<detail::ModelState> model, EntityId id,
                      EntityKind kind = EntityKind::ComponentInstance)
        : DrawingElement(std::move(model), id, kind) {}

    // The instance's own name (may be empty while its definition has one).
    std::string GetName() const;
    ComponentDefinition GetDefinition() const;
    cgmath::Affine3<double> GetTransformation() const;
    std::optional<Material> GetMaterial() const;
};

// Stored exactly like a component instance; its definition holds the group's contents.
class Group : public DrawingElement {
public:
    Group() : DrawingElement({}, EntityId{}, EntityKind::Group) {}
    Group(std::weak_ptr<detail::ModelState> model, EntityId id) : DrawingElement(std::move(model), id, EntityKind::Group) {}

    std::string GetName() const;
    ComponentDefinition GetDefinition() const;
    cgmath::Affine3<double> GetTransformation() const;
    std::optional<Material> GetMaterial() const;
};

}  // namespace model
