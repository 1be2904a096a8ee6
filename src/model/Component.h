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

    // ==== editing: material colour ====
    // Stores `color` inside `operation` (active, of this model). Records
    // Properties (0x20) on the root context, then Appearance (0x04) on every
    // context, by index, whose elements list holds a live edge, face, group or
    // instance using the material; the current colour records nothing. Code 4
    // "invalid material operation"; code 0 "invalid material" for a missing,
    // erased or non-material slot; code 4 "material color must be finite and
    // normalized" unless every component lies in [0, 1] (-0 counts as 0).
    std::expected<void, ModelError> SetColor(ModelOperation& operation, const Color& color) const;
    // ==== end of editing: material colour ====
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

    // ==== editing: axes ====
    // Makes `axes` (columns x, y, z, then the origin, in the current definition
    // coordinates) the definition's frame inside `operation` without moving
    // anything in the world: the contents (vertices, nested containers and
    // guides) move by the inverse of `axes`, and every group or instance of this
    // definition, in any context, is placed by its old placement * `axes`. The
    // exact identity changes nothing. Code 4 "invalid change axes operation" (not
    // the open operation of this model); code 0 "invalid component definition";
    // code 2 "axes must be a finite right-handed rigid frame" (finite, unit axes
    // pairwise perpendicular within 1e-10, positive determinant); then the errors
    // of moving the contents or storing a placement, the model as it was.
    std::expected<void, ModelError> ChangeAxes(ModelOperation& operation, const cgmath::Affine3<double>& axes) const;
    // ==== end of editing: axes ====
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

    // ==== editing: renaming and placing (a group's id with kind Group works too) ====
    // Each runs inside `operation` (active, of this model); a value equal to the
    // stored one records nothing. The change is recorded on the context that
    // holds the container, never on its definition's.
    //
    // Sets the own name (any text); records Properties. Code 4 "invalid rename
    // operation"; code 0 "placement has no parent context" for an erased
    // container or one no live context lists.
    std::expected<void, ModelError> SetName(ModelOperation& operation, std::string name) const;
    // Composes `transform` after the placement (a point q goes to
    // transform(placement(q))) through the holding context's entity transform;
    // the contents keep their coordinates. Records Placement | Bounds. Code 0
    // "invalid placement" for a gone model or an invalid handle; code 0
    // "placement has no parent context"; then the refusals of that transform.
    std::expected<void, ModelError> Transform(ModelOperation& operation, const cgmath::Affine3<double>& transform) const;
    // Replaces the placement; records Placement | Bounds. Code 4 "invalid
    // placement operation" (also for an invalid handle); code 2 "placement
    // requires a finite invertible transform" (|det| above 1e-15, all finite);
    // code 0 "placement has no parent context".
    std::expected<void, ModelError> SetTransformation(ModelOperation& operation,
                                                      const cgmath::Affine3<double>& transform) const;
    // ==== end of editing: renaming and placing ====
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

    // ==== editing: make unique ====
    // Gives the group a definition of its own when other groups or instances
    // share its definition: a new definition of the same name whose context
    // holds a copy of every entity of the old one except guides (nested
    // containers keep their definitions, materials are shared). Records
    // Geometry | Bounds on the new context and Placement | Bounds on the
    // group's context. A sole user: success without any change. Code 4
    // "invalid group operation" for an operation that is not the open one of
    // this model or a handle that is not a live group.
    std::expected<void, ModelError> MakeUnique(ModelOperation& operation) const;
    // ==== end of editing: make unique ====
};

}  // namespace model
