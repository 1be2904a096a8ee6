// The generic entity classes (Entity, DrawingElement, Collection) and the geometry classes
// (Vertex, Edge, Face, Loop, EdgeUse, Curve, ArcCurve), with the procedures every entity
// member shares: resolution, wrapping by kind and the conversion of results. Results are
// in the coordinates of the entity's own drawing context; nothing is cached.
#include <array>

#include "Wrappers.h"
#include "model/Extrusion.h"

namespace scripting {
namespace py = pybind11;

// ---- shared procedures ----------------------------------------------------------------------

model::Entity ResolveEntity(const EntityValue& value) {
    // The lease comes before the entity: a wrapper kept past its run, or used on another thread,
    // fails here, and its handle is not asked anything.
    CheckLease(value.binding);
    if (!value.entity.IsValid()) {
        // This is the same Python type that CheckLease raises for an expired lease, so a script
        // can catch both kinds of stale object with one except clause.
        PyErr_SetString(PyExc_ReferenceError, "Entity has been deleted or its document has expired");
        throw py::error_already_set();
    }
    return value.entity;
}

// The switch gives a script an Edge or a Face instead of a plain Entity: each case builds the
// wrapper struct whose registered Python class py::cast then uses. A new entity kind needs a case
// here and a registered class. The lease is not checked in this function itself.
py::object WrapEntity(const BindingPtr& binding, const model::Entity& entity) {
    using Kind = model::EntityKind;
    switch (entity.GetKind()) {
        case Kind::Vertex: return py::cast(MakeWrapper<VertexValue>(binding, entity));
        case Kind::Edge: return py::cast(MakeWrapper<EdgeValue>(binding, entity));
        case Kind::Curve: return py::cast(MakeWrapper<CurveValue>(binding, entity));
        case Kind::ArcCurve: return py::cast(MakeWrapper<ArcCurveValue>(binding, entity));
        case Kind::Loop: return py::cast(MakeWrapper<LoopValue>(binding, entity));
        case Kind::EdgeUse: return py::cast(MakeWrapper<EdgeUseValue>(binding, entity));
        case Kind::Face: return py::cast(MakeWrapper<FaceValue>(binding, entity));
        case Kind::ComponentDefinition: return py::cast(MakeWrapper<DefinitionValue>(binding, entity));
        case Kind::ComponentInstance: return py::cast(MakeWrapper<InstanceValue>(binding, entity));
        case Kind::Group: return py::cast(MakeWrapper<GroupValue>(binding, entity));
        case Kind::Material: return py::cast(MakeWrapper<MaterialValue>(binding, entity));
        case Kind::Guide: return py::cast(MakeWrapper<GuideValue>(binding, entity));
    }
    // Reached by a kind that has no case above. The error becomes Python's ModelError through the
    // translator that BindModelModule registers.
    throw ModelError("Unknown entity kind");
}

// An absent entity becomes None, so a script can test for it without catching an exception.
py::object WrapOptionalEntity(const BindingPtr& binding, const std::optional<model::Entity>& entity) {
    return entity ? WrapEntity(binding, *entity) : py::none();
}

// The index is signed, so a negative Python index arrives here unchanged and ItemAt decides what
// it means.
py::object CollectionItem(const Collection& collection, long long index) {
    CheckLease(collection.binding);
    return ItemAt(collection.binding, collection.items, index);
}

// All items are wrapped before the first one is handed out, so the loop runs over a fixed list in
// the order of `items`. An entity deleted during the loop still turns up, and fails only when a
// member resolves it. The Python iterator keeps the list alive after this function returns; an
// empty vector gives an iterator that ends at once.
py::iterator IterateItems(const BindingPtr& binding, const std::vector<model::Entity>& items) {
    py::list wrapped;
    for (const model::Entity& item : items) wrapped.append(WrapEntity(binding, item));
    return py::iter(wrapped);
}

namespace {

// The value structs behind these Python classes are private to the geometry module's source, so
// values cross over through its Python-level constructors. Those skip the finiteness check, so a
// model result is passed on as it stands.
py::object GeomCall(const char* function, const cgmath::Point3<double>& value) {
    return py::module_::import("zeltrav.geom").attr(function)(value.x, value.y, value.z);
}

}  // namespace

// Points and directions share one C++ type, so choosing between this function and VectorToPython
// fixes the Python type. That matters later: a Transformation adds its translation to a point but
// not to a vector.
py::object PointToPython(const cgmath::Point3<double>& point) { return GeomCall("_point", point); }
py::object VectorToPython(const cgmath::Point3<double>& direction) { return GeomCall("_vector", direction); }

py::object TransformToPython(const cgmath::Affine3<double>& transform) {
    // Rows of the 3 x 4 matrix [c0 c1 c2 t].
    py::list values;
    // The matrix is stored column after column, three numbers each, while `_transform` reads rows.
    // Row 0 therefore takes m[0], m[3], m[6] and m[9], the last being the x of the translation.
    for (int row = 0; row < 3; ++row) {
        for (int column = 0; column < 4; ++column) values.append(transform.m[static_cast<std::size_t>(3 * column + row)]);
    }
    return py::module_::import("zeltrav.geom").attr("_transform")(values);
}

// ---- the mutation guard's re-check ------------------------------------------------------------

model::ModelOperation& ActiveOperation(Lease& lease) {
    // An open block is not enough. After AbortLeaseOperation the block may still be open, but the
    // operation is gone and operation_failed is set, so later mutations in the same block are
    // refused too.
    if (!lease.operation_open || !lease.operation || lease.operation_failed || !lease.operation->IsActive()) {
        throw ModelError("Mutation requires an active model.operation block");
    }
    // The reference points into the lease, which drops the operation on commit or abort. Use it
    // for the call at hand and don't store it.
    return *lease.operation;
}

namespace {

// ---- classes ---------------------------------------------------------------------------------

template <class Handle>
Handle Typed_(const EntityValue& value) {
    return ResolveTyped<Handle>(value);
}

// Registers the base classes Entity and DrawingElement. pybind11 refuses a class whose base is not
// yet registered, so this has to run before the other Bind functions here.
void BindGeneric(py::module_& module) {
    py::class_<EntityValue>(module, "Entity")
        .def_property_readonly("entity_id",
                               [](const EntityValue& self) {
                                   // Only the lease is checked, not the entity, so the id can
                                   // still be read after the entity has been deleted.
                                   CheckLease(self.binding);
                                   return self.entity.GetId().value;
                               })
        .def_property_readonly("is_valid",
                               [](const EntityValue& self) {
                                   // ResolveEntity would raise for an invalid entity, and the
                                   // property could then never return False. Hence the bare lease
                                   // check, here and in is_deleted.
                                   CheckLease(self.binding);
                                   return self.entity.IsValid();
                               })
        .def_property_readonly("is_deleted",
                               [](const EntityValue& self) {
                                   CheckLease(self.binding);
                                   return self.entity.IsDeleted();
                               })
        .def("__eq__",
             [](const EntityValue& self, const EntityValue& other) {
                 // Both sides are checked, as the other wrapper may come from an earlier run with
                 // a different binding.
                 CheckLease(self.binding);
                 CheckLease(other.binding);
                 return self.entity == other.entity;
             })
        .def("__hash__", [](const EntityValue& self) {
            // Python needs equal objects to have equal hashes. Hashing the id lets two separate
            // wrappers of one entity find the same dict or set entry. With an expired lease even
            // hashing raises.
            CheckLease(self.binding);
            return self.entity.GetId().value;
        });

    // One factory serves both properties, as the model's setter takes only the hidden flag.
    // Setting visible to False has negate true, so !false calls SetHidden with true; setting
    // hidden to True passes true straight on.
    const auto hidden_setter = [](bool negate) {
        return [negate](const DrawingValue& self, bool value) {
            Guarded(self.binding, [&](Lease& lease) {
                // The entity is resolved first, so a deleted one gives ReferenceError, and only a
                // live entity that is no drawing element gives the ModelError below.
                const auto element = model::DrawingElement::FromEntity(ResolveEntity(self));
                if (!element) throw ModelError("invalid drawing element");
                // ActiveOperation is evaluated before SetHidden is entered, so an assignment
                // outside an operation block raises and leaves the element as it was.
                Checked(element->SetHidden(ActiveOperation(lease), negate ? !value : value));
            });
        };
    };
    // Reading needs no open operation. For visible the model's own IsVisible is asked; the hidden
    // flag is not negated here.
    const auto hidden_getter = [](bool negate) {
        return [negate](const DrawingValue& self) {
            const auto element = model::DrawingElement::FromEntity(ResolveEntity(self));
            if (!element) throw ModelError("invalid drawing element");
            return negate ? element->IsVisible() : element->IsHidden();
        };
    };
    py::class_<DrawingValue, EntityValue>(module, "DrawingElement")
        .def_property("hidden", hidden_getter(false), hidden_setter(false))
        .def_property("visible", hidden_getter(true), hidden_setter(true));

    // A Collection is a list of entities fixed when it was made. Its length also counts entities
    // deleted since then, because only the lease is checked.
    py::class_<Collection>(module, "Collection")
        .def("__len__",
             [](const Collection& self) {
                 CheckLease(self.binding);
                 return self.items.size();
             })
        .def("__getitem__", &CollectionItem)
        .def("__iter__", [](const Collection& self) {
            CheckLease(self.binding);
            return IterateItems(self.binding, self.items);
        });
}

void BindVertexAndEdge(py::module_& module) {
    // Vertex derives from Entity directly, so unlike Edge and Face it has no hidden or visible
    // property.
    py::class_<VertexValue, EntityValue>(module, "Vertex").def_property_readonly("position", [](const VertexValue& self) {
        return PointToPython(As<model::Vertex>(self).GetPosition());
    });

    // The length is taken with the identity transformation, so the scale of an instance that
    // places this edge does not enter into it.
    py::class_<EdgeValue, DrawingValue>(module, "Edge")
        .def_property_readonly(
            "start", [](const EdgeValue& self) { return WrapEntity(self.binding, As<model::Edge>(self).GetStart()); })
        .def_property_readonly(
            "end", [](const EdgeValue& self) { return WrapEntity(self.binding, As<model::Edge>(self).GetEnd()); })
        .def_property_readonly(
            "length",
            [](const EdgeValue& self) { return As<model::Edge>(self).GetLength(cgmath::Affine3<double>::Identity()); })
        .def_property_readonly(
            "curve", [](const EdgeValue& self) { return WrapOptional(self.binding, As<model::Edge>(self).GetCurve()); })
        .def_property_readonly("material", [](const EdgeValue& self) {
            return WrapOptional(self.binding, As<model::Edge>(self).GetMaterial());
        });
}

void BindFace(py::module_& module) {
    py::class_<FaceValue, DrawingValue>(module, "Face")
        .def_property_readonly("normal",
                               [](const FaceValue& self) -> py::object {
                                   // The model may have no normal to give, and the property is
                                   // then None, so scripts must test it before doing vector
                                   // arithmetic.
                                   const auto normal = As<model::Face>(self).GetNormal();
                                   return normal ? VectorToPython(*normal) : py::none();
                               })
        .def(
            "extrude",
            [](const FaceValue& self, const py::object& distance) {
                // Everything runs inside Guarded, in a fixed order: take the face, convert the
                // distance, then require an open operation. The first of these to fail decides
                // which error the script sees.
                return Guarded(self.binding, [&](Lease& lease) {
                    const model::Face face = As<model::Face>(self);
                    // The parameter is a plain object, converted here, so the body runs even for a
                    // non-number; with a double parameter pybind11 would reject the call before
                    // the face was looked at.
                    const auto metres = distance.cast<double>();
                    // With the identity transformation the distance counts in the face's own
                    // coordinates, not scaled by any instance around it.
                    const model::ExtrusionResult result = Checked(
                        face.Extrude(ActiveOperation(lease), metres, cgmath::Affine3<double>::Identity()));
                    return WrapOptional(self.binding, result.face);
                });
            },
            py::arg("distance"))
        .def_property_readonly(
            "area",
            [](const FaceValue& self) { return As<model::Face>(self).GetArea(cgmath::Affine3<double>::Identity()); })
        .def_property_readonly(
            "outer_loop",
            [](const FaceValue& self) { return WrapEntity(self.binding, As<model::Face>(self).GetOuterLoop()); })
        .def_property_readonly(
            "loops",
            [](const FaceValue& self) { return MakeCollection(self.binding, As<model::Face>(self).GetLoops()); })
        .def_property_readonly(
            "material",
            [](const FaceValue& self) { return WrapOptional(self.binding, As<model::Face>(self).GetMaterial()); })
        .def_property_readonly("back_material", [](const FaceValue& self) {
            return WrapOptional(self.binding, As<model::Face>(self).GetBackMaterial());
        });
}

void BindLoopAndEdgeUse(py::module_& module) {
    py::class_<LoopValue, EntityValue>(module, "Loop")
        .def_property_readonly(
            "edge_uses",
            [](const LoopValue& self) { return MakeCollection(self.binding, As<model::Loop>(self).GetEdgeUses()); })
        .def_property_readonly(
            "face", [](const LoopValue& self) { return WrapEntity(self.binding, As<model::Loop>(self).GetFace()); })
        .def_property_readonly("edges", [](const LoopValue& self) {
            // The edges are derived from the edge uses, in their order and with one entry per use.
            // An edge the loop uses twice is therefore listed twice.
            Collection edges{self.binding, {}};
            for (const model::EdgeUse& use : As<model::Loop>(self).GetEdgeUses()) edges.items.push_back(use.GetEdge());
            return edges;
        });

    // The ends are asked of the use and not of its edge. A script that wants the edge's own ends
    // goes through `edge`.
    py::class_<EdgeUseValue, EntityValue>(module, "EdgeUse")
        .def_property_readonly(
            "edge",
            [](const EdgeUseValue& self) { return WrapEntity(self.binding, As<model::EdgeUse>(self).GetEdge()); })
        .def_property_readonly(
            "start",
            [](const EdgeUseValue& self) { return WrapEntity(self.binding, As<model::EdgeUse>(self).GetStart()); })
        .def_property_readonly(
            "end", [](const EdgeUseValue& self) { return WrapEntity(self.binding, As<model::EdgeUse>(self).GetEnd()); })
        .def_property_readonly("is_reversed",
                               [](const EdgeUseValue& self) { return As<model::EdgeUse>(self).IsReversed(); });
}

void BindCurves(py::module_& module) {
    // Written for CurveValue but registered on both classes: an ArcCurve object converts to its
    // base, which works because Curve is registered first.
    const auto edges = [](const CurveValue& self) {
        return MakeCollection(self.binding, As<model::Curve>(self).GetEdges());
    };
    py::class_<CurveValue, EntityValue>(module, "Curve").def_property_readonly("edges", edges);

    // The center crosses as a point, the normal and x_axis as vectors, so multiplying them by a
    // Transformation moves the center and only turns or scales the axes.
    py::class_<ArcCurveValue, CurveValue>(module, "ArcCurve")
        .def_property_readonly("edges", edges)
        .def_property_readonly(
            "center", [](const ArcCurveValue& self) { return PointToPython(As<model::ArcCurve>(self).GetCenter()); })
        .def_property_readonly(
            "normal", [](const ArcCurveValue& self) { return VectorToPython(As<model::ArcCurve>(self).GetNormal()); })
        .def_property_readonly(
            "x_axis", [](const ArcCurveValue& self) { return VectorToPython(As<model::ArcCurve>(self).GetXAxis()); })
        .def_property_readonly("radius",
                               [](const ArcCurveValue& self) { return As<model::ArcCurve>(self).GetRadius(); })
        .def_property_readonly("start_angle",
                               [](const ArcCurveValue& self) { return As<model::ArcCurve>(self).GetStartAngle(); })
        .def_property_readonly("end_angle",
                               [](const ArcCurveValue& self) { return As<model::ArcCurve>(self).GetEndAngle(); })
        .def_property_readonly("is_circle",
                               [](const ArcCurveValue& self) { return As<model::ArcCurve>(self).IsCircle(); });
}

}  // namespace

// BindGeneric must stay first, since the classes of the other four derive from Entity or
// DrawingElement. Those four don't depend on each other.
void BindEntityClasses(py::module_& module) {
    BindGeneric(module);
    BindVertexAndEdge(module);
    BindFace(module);
    BindLoopAndEdgeUse(module);
    BindCurves(module);
}

}  // namespace scripting
