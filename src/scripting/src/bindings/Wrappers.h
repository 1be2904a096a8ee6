// The values behind the model classes of `zeltrav` and the procedures every member
// shares: entity resolution, wrapping by kind, result conversion and the mutation guard.
// A wrapper holds its run's binding and weak model handles only; every member resolves
// the run's lease through the binding first. Private to the bindings.
#pragma once

#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include <pybind11/pybind11.h>

#include "model/Component.h"
#include "model/Entities.h"
#include "model/Geometry.h"
#include "scripting/Bindings.h"
#include "scripting/Lease.h"

namespace scripting {

using BindingPtr = std::shared_ptr<LeaseBinding>;
using LeasePtr = std::shared_ptr<Lease>;

// ---- wrapper values (one per Python object, copied, never shared) ----------------------

struct EntityValue {
    BindingPtr binding;
    model::Entity entity;
};
struct DrawingValue : EntityValue {};
// The class of one entity kind; the base mirrors the Python class tree.
template <class Handle, class Base = EntityValue>
struct Typed : Base {};

using VertexValue = Typed<model::Vertex>;
using EdgeValue = Typed<model::Edge, DrawingValue>;
using FaceValue = Typed<model::Face, DrawingValue>;
using LoopValue = Typed<model::Loop>;
using EdgeUseValue = Typed<model::EdgeUse>;
using CurveValue = Typed<model::Curve>;
using ArcCurveValue = Typed<model::ArcCurve, CurveValue>;
using DefinitionValue = Typed<model::ComponentDefinition>;
using InstanceValue = Typed<model::ComponentInstance, DrawingValue>;
using GroupValue = Typed<model::Group, DrawingValue>;
using GuideValue = Typed<model::Guide>;
using MaterialValue = Typed<model::Material>;

// A snapshot of handles taken by the member that made it, in that member's order.
struct Collection {
    BindingPtr binding;
    std::vector<model::Entity> items;
};
struct EntitiesValue {
    BindingPtr binding;
    model::Entities context;
};
struct SelectionValue {
    BindingPtr binding;
};
struct OperationValue {
    BindingPtr binding;
    std::string name;
    bool entered = false;
    bool exited = false;
    // The lease of the run that entered the block: only that run may exit it.
    std::weak_ptr<Lease> entered_lease;
};
struct ModelValue {
    BindingPtr binding;
};
struct ViewValue {
    BindingPtr binding;
};

template <class Wrapper>
Wrapper MakeWrapper(BindingPtr binding, model::Entity entity) {
    Wrapper wrapper;
    static_cast<EntityValue&>(wrapper) = EntityValue{std::move(binding), std::move(entity)};
    return wrapper;
}

// ---- entity resolution and results --------------------------------------------------------

// The lease check, then ReferenceError "Entity has been deleted or its document has
// expired" unless the entity is live.
model::Entity ResolveEntity(const EntityValue& value);

// The typed handle of a wrapper's class after ResolveEntity. A curve keeps its slot's kind
// (an arc curve reached as a curve); a group may be taken as a component instance, which
// the container edits accept.
template <class Handle>
Handle ResolveTyped(const EntityValue& value) {
    const model::Entity entity = ResolveEntity(value);
    if constexpr (std::is_same_v<Handle, model::Curve> || std::is_same_v<Handle, model::ComponentInstance>) {
        return Handle(entity.GetModelState(), entity.GetId(), entity.GetKind());
    } else {
        return Handle(entity.GetModelState(), entity.GetId());
    }
}

// The short form the members use.
template <class Handle>
Handle As(const EntityValue& value) {
    return ResolveTyped<Handle>(value);
}

pybind11::object WrapOptionalEntity(const BindingPtr& binding, const std::optional<model::Entity>& entity);
template <class Handle>
pybind11::object WrapOptional(const BindingPtr& binding, const std::optional<Handle>& handle) {
    return handle ? WrapEntity(binding, *handle) : pybind11::none();
}
template <class Handle>
Collection MakeCollection(const BindingPtr& binding, const std::vector<Handle>& handles) {
    Collection collection{binding, {}};
    collection.items.reserve(handles.size());
    for (const Handle& handle : handles) collection.items.push_back(handle);
    return collection;
}
pybind11::object CollectionItem(const Collection& collection, long long index);
// Item `index` of `items` (negative: from the end) wrapped; IndexError out of range.
template <class Handle>
pybind11::object ItemAt(const BindingPtr& binding, const std::vector<Handle>& items, long long index) {
    const auto count = static_cast<long long>(items.size());
    if (index < 0) index += count;
    if (index < 0 || index >= count) throw pybind11::index_error();
    return WrapEntity(binding, items[static_cast<std::size_t>(index)]);
}
// Every item wrapped into a new list; an iterator over it.
pybind11::iterator IterateItems(const BindingPtr& binding, const std::vector<model::Entity>& items);

pybind11::object PointToPython(const cgmath::Point3<double>& point);
pybind11::object VectorToPython(const cgmath::Point3<double>& direction);
pybind11::object TransformToPython(const cgmath::Affine3<double>& transform);

// ---- the mutation guard ---------------------------------------------------------------------

// The open, unfailed block's operation, still the model's open one; otherwise ModelError
// "Mutation requires an active model.operation block". Called before every model call.
model::ModelOperation& ActiveOperation(Lease& lease);

// Runs a mutating member's body: the lease check, the open-block precondition, then
// `body(lease)`. Any failure rolls the block's operation back and marks it failed; a
// conversion failure becomes TypeError "Argument has an incompatible type".
template <class Body>
auto Guarded(const BindingPtr& binding, Body&& body) {
    const LeasePtr lease = CheckLease(binding);
    try {
        ActiveOperation(*lease);
        return body(*lease);
    } catch (const pybind11::cast_error&) {
        AbortLeaseOperation(*lease);
        throw pybind11::type_error("Argument has an incompatible type");
    } catch (const pybind11::reference_cast_error&) {
        AbortLeaseOperation(*lease);
        throw pybind11::type_error("Argument has an incompatible type");
    } catch (...) {
        AbortLeaseOperation(*lease);
        throw;
    }
}

// A model refusal as the bindings raise it.
template <class T>
T Checked(std::expected<T, model::ModelError> result) {
    if (!result) throw ModelError(result.error().message);
    if constexpr (!std::is_void_v<T>) return std::move(*result);
}

// ---- entity arguments -------------------------------------------------------------------------

// An Entity argument of a member whose receiver holds `lease`: ValueError "Entity belongs
// to another execution" for another run's entity, then ResolveEntity.
model::Entity ResolveArgument(const EntityValue& argument, const LeasePtr& lease);
// A live drawing element of the active editing context: TypeError "Selection requires a
// drawing element", ValueError "Entity is outside the active editing context".
model::DrawingElement ActiveContextElement(const EntityValue& argument, const LeasePtr& lease);

// ---- registration, in the module's order ------------------------------------------------------

void BindEntityClasses(pybind11::module_& module);     // Entity ... ArcCurve
void BindContainerClasses(pybind11::module_& module);  // ComponentDefinition ... Material
void BindEntitiesClasses(pybind11::module_& module);   // Entities, Selection
void BindContainerEntities(pybind11::module_& module);  // `entities` of ComponentDefinition and Group
void BindOperationClass(pybind11::module_& module);    // Operation
void BindViewClasses(pybind11::module_& module);       // Camera, View
pybind11::object MakeActiveView(const BindingPtr& binding);

}  // namespace scripting
