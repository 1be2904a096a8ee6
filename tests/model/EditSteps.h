// Minimal model edits for the kernel's own tests, written the way every editing
// operation is: check the operation, change the state through one mutation
// scope, commit it and record the change flags of each context touched.
#pragma once

#include <cstdint>
#include <string>
#include <variant>

#include "cgmath/Affine3.h"
#include "cgmath/Point.h"
#include "model/ChangeFlags.h"
#include "model/Component.h"
#include "model/Geometry.h"
#include "model/Model.h"
#include "model/ModelOperation.h"
#include "model/src/ModelState.h"
#include "model/src/MutationWriter.h"

namespace edit_steps {

using model::ChangeFlags;
using model::detail::MutationWriter;

inline model::detail::ModelState& State(const model::Model& model) { return *model.GetState(); }

// Moves a vertex of `context`: Geometry | Bounds.
inline void MoveVertex(const model::Model& model, const model::ModelOperation& operation, const model::Vertex& vertex,
                       cgmath::Point3<double> position, std::uint64_t context = 0) {
    MutationWriter writer(State(model));
    std::get<model::detail::VertexData>(writer.GetMutableSlot(vertex.GetId().value).payload).position = position;
    writer.Commit();
    State(model).RecordChange(operation.GetToken(), context, ChangeFlags::Geometry | ChangeFlags::Bounds);
}

// Adds a vertex to `context`: Geometry | Bounds.
inline model::Vertex AddVertex(const model::Model& model, const model::ModelOperation& operation,
                               cgmath::Point3<double> position, std::uint64_t context = 0) {
    MutationWriter writer(State(model));
    const std::uint64_t id =
        writer.CreateEntity(model::detail::KindValue(model::EntityKind::Vertex), model::detail::VertexData{position});
    writer.AddToContext(context, id);
    writer.Commit();
    State(model).RecordChange(operation.GetToken(), context, ChangeFlags::Geometry | ChangeFlags::Bounds);
    return model::Vertex(model.GetState(), model::EntityId{id});
}

// Replaces the placement of a group or instance held by `parent`: Placement | Bounds.
inline void SetPlacement(const model::Model& model, const model::ModelOperation& operation,
                         const model::Entity& container, const cgmath::Affine3<double>& transform,
                         std::uint64_t parent = 0) {
    MutationWriter writer(State(model));
    model::detail::GetPayload<model::detail::PlacementData>(writer.GetMutableSlot(container.GetId().value).payload).transform =
        transform;
    writer.Commit();
    State(model).RecordChange(operation.GetToken(), parent, ChangeFlags::Placement | ChangeFlags::Bounds);
}

// Creates an empty component definition with a drawing context of its own:
// Geometry for the new context.
inline model::ComponentDefinition AddDefinition(const model::Model& model, const model::ModelOperation& operation,
                                                std::string name) {
    MutationWriter writer(State(model));
    const std::uint64_t context = writer.CreateDrawingContext();
    const std::uint64_t id = writer.CreateEntity(model::detail::KindValue(model::EntityKind::ComponentDefinition),
                                                 model::detail::ComponentDefinitionData{std::move(name), context});
    writer.SetMembership(0, model::detail::EntityList::ComponentDefinitions, id, true);
    writer.Commit();
    State(model).RecordChange(operation.GetToken(), context, ChangeFlags::Geometry);
    return model::ComponentDefinition(model.GetState(), model::EntityId{id});
}

}  // namespace edit_steps
