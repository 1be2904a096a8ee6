// Weak handles to model entities. A handle never keeps its model alive; the
// generic queries here answer softly (false, empty) when the model is gone or
// the entity erased, while the typed accessors of the derived handles require
// a live entity of their kind and stop the process otherwise.
#pragma once

#include <cstdint>
#include <expected>
#include <memory>
#include <optional>

#include "cgmath/BBox3.h"
#include "model/Color.h"
#include "model/Id.h"
#include "model/ModelError.h"

namespace model {

namespace detail {
class ModelState;
}

// The kind stored in every slot and handle (32-bit). Not the payload order.
enum class EntityKind : std::uint32_t {
    Vertex = 0,
    Edge = 1,
    Curve = 2,
    ArcCurve = 3,
    Loop = 4,
    EdgeUse = 5,
    Face = 6,
    ComponentDefinition = 7,
    ComponentInstance = 8,
    Group = 9,
    Material = 10,
    Guide = 11,
};

// Edges, faces, component definitions, component instances and groups.
constexpr bool IsDrawingElementKind(EntityKind kind) {
    return kind == EntityKind::Edge || kind == EntityKind::Face || kind == EntityKind::ComponentDefinition ||
           kind == EntityKind::ComponentInstance || kind == EntityKind::Group;
}

class Edge;
class Face;
class Material;
class ModelOperation;
class ComponentDefinition;
class ComponentInstance;
class Group;

// {weak model reference, id, kind}. The kind is the caller's claim: nothing
// compares it with the slot at construction.
class Entity {
public:
    // No model, invalid id, kind Vertex.
    Entity() = default;
    Entity(std::weak_ptr<detail::ModelState> model, EntityId id, EntityKind kind);

    // --- identity (never touch the model) ---
    EntityId GetId() const { return id_; }
    EntityKind GetKind() const { return kind_; }
    const std::weak_ptr<detail::ModelState>& GetModelState() const { return model_; }

    // --- liveness (soft) ---
    // Model alive, slot exists and is not deleted. The slot's kind is not compared.
    bool IsValid() const;
    // Model alive, slot exists and is deleted.
    bool IsDeleted() const;

    // Same model ownership (also after the model is gone) and same id; the kind is not compared.
    friend bool operator==(const Entity& a, const Entity& b);

    // --- conversions: engaged when the stored kind matches and IsValid holds ---
    std::optional<Edge> AsEdge() const;
    std::optional<Face> AsFace() const;
    std::optional<ComponentDefinition> AsComponentDefinition() const;
    std::optional<ComponentInstance> AsComponentInstance() const;
    std::optional<Group> AsGroup() const;

private:
    std::weak_ptr<detail::ModelState> model_;
    EntityId id_;
    EntityKind kind_ = EntityKind::Vertex;
};

// Handle of the entities a context lists as elements or a user selects:
// edges, faces, component definitions, instances and groups.
class DrawingElement : public Entity {
public:
    DrawingElement() = default;
    DrawingElement(std::weak_ptr<detail::ModelState> model, EntityId id, EntityKind kind);

    // Engaged when the model is alive, the slot live and the stored kind a
    // drawing-element kind (1, 6, 7, 8, 9); carries the same reference, id and kind.
    static std::optional<DrawingElement> FromEntity(const Entity& entity);

    // Cached box in the coordinates of the holding context; for a component
    // definition the total box of its own context. Empty when the model is
    // gone, the slot missing or deleted, or nothing is cached. Inside an open
    // operation the box may describe the state before the operation's edits.
    std::optional<cgmath::BBox3<double>> GetBounds() const;

    // Hidden flag of an edge, face, instance or group; false for a definition.
    // Requires a live slot of the handle's own kind (fatal check otherwise).
    bool IsHidden() const;
    bool IsVisible() const { return !IsHidden(); }

    // ==== editing: visibility and paint ====
    // Each runs inside `operation` (the open operation of this element's
    // model), checks the element before its argument, records its bits on the
    // first live context, by index, whose elements list holds the element (none
    // when no context does), and records nothing when the value is already set.
    //
    // Hides or shows an edge, face, group or component instance; records
    // Visibility (0x10). Code 4 "invalid visibility operation"; code 0 "invalid
    // drawing element" for a missing or erased slot, a slot of another kind
    // than the handle's, or a component definition.
    std::expected<void, ModelError> SetHidden(ModelOperation& operation, bool hidden) const;
    // Paints a face's front (its back with `back_side`), or a group's or
    // instance's placement (`back_side` ignored), with the material of lowest id
    // whose colour equals `color` exactly, creating one named "Paint" when none
    // does; no colour removes the material. A side already holding a material
    // of that colour keeps it. Records Appearance (0x04). Code 4 "invalid paint
    // operation"; code 0 "painting requires a face or container"; code 4 "paint
    // color must be finite and normalized" unless every component lies in
    // [0, 1] (-0 counts as 0).
    std::expected<void, ModelError> PaintColor(ModelOperation& operation, std::optional<Color> color,
                                               bool back_side) const;
    // As PaintColor with a material of this model (none removes it). Code 0
    // "material must belong to this model" for a material of another or a gone
    // model, an erased one, or a handle whose slot is not a material.
    std::expected<void, ModelError> PaintMaterial(ModelOperation& operation, std::optional<Material> material,
                                                  bool back_side) const;
    // ==== end of editing: visibility and paint ====
};

}  // namespace model
