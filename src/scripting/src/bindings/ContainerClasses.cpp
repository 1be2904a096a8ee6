// The component and group classes (naming and placement of containers, the way to their
// definition's entities), guides and materials. Placements map definition coordinates
// into the coordinates of the context that holds the container.
#include <pybind11/stl.h>

#include "Wrappers.h"

namespace scripting {
namespace py = pybind11;
namespace {

// Renames a definition, an instance or a group inside the open block.
template <class Value>
void SetName(const Value& self, std::string name) {
    // The wrapper type picks the model call at compile time: a definition is renamed itself, while
    // instances and groups take the other branch and change only their own name.
    Guarded(self.binding, [&](Lease& lease) {
        if constexpr (std::is_same_v<Value, DefinitionValue>) {
            const auto definition = As<model::ComponentDefinition>(self);
            Checked(definition.Rename(ActiveOperation(lease), std::move(name)));
        } else {
            // Groups are resolved as component instances here, which lets one setter serve both
            // wrapper classes.
            const auto container = As<model::ComponentInstance>(self);
            Checked(container.SetName(ActiveOperation(lease), std::move(name)));
        }
    });
}

void SetTransformation(const EntityValue& self, const py::object& value) {
    Guarded(self.binding, [&](Lease& lease) {
        const auto container = As<model::ComponentInstance>(self);
        // The Python value is converted before the model is called, so one that cannot be
        // converted raises with the container still unchanged.
        const cgmath::Affine3<double> transform = TransformFromPython(value);
        Checked(container.SetTransformation(ActiveOperation(lease), transform));
    });
}

// Differs from assigning the transformation property in that the value goes to the model's
// Transform call, not to SetTransformation. True is the only value returned; problems surface as
// exceptions.
bool Transform(const EntityValue& self, const py::object& value) {
    return Guarded(self.binding, [&](Lease& lease) {
        const auto container = As<model::ComponentInstance>(self);
        const cgmath::Affine3<double> transform = TransformFromPython(value);
        Checked(container.Transform(ActiveOperation(lease), transform));
        return true;
    });
}

// Names are UTF-8; an invalid stored name raises UnicodeDecodeError.
py::str Name(const std::string& name) {
    // The length is passed explicitly, so a name containing a null character is not cut short. On
    // failure Python has already set the error, and error_already_set carries it through the C++
    // frames.
    PyObject* text = PyUnicode_DecodeUTF8(name.data(), static_cast<Py_ssize_t>(name.size()), "strict");
    if (text == nullptr) throw py::error_already_set();
    // The decoder returned a new reference, which the str object takes over; borrowing it instead
    // would leak one reference per call.
    return py::reinterpret_steal<py::str>(text);
}

}  // namespace

// The base classes of these wrappers must be registered before this runs, because pybind11 refuses
// a class whose base it does not know. BindContainerEntities comes later and completes two of the
// classes made here.
void BindContainerClasses(py::module_& module) {
    py::class_<DefinitionValue, EntityValue>(module, "ComponentDefinition")
        .def_property(
            "name", [](const DefinitionValue& self) { return Name(As<model::ComponentDefinition>(self).GetName()); },
            &SetName<DefinitionValue>);

    // Reading a property only resolves the handle, while assigning name or transformation goes
    // through Guarded and needs an active operation.
    py::class_<InstanceValue, DrawingValue>(module, "ComponentInstance")
        .def_property(
            "name", [](const InstanceValue& self) { return Name(As<model::ComponentInstance>(self).GetName()); },
            &SetName<InstanceValue>)
        .def_property_readonly("definition",
                               [](const InstanceValue& self) {
                                   // The result carries the same binding as the instance, so it
                                   // belongs to the same run and is accepted wherever an entity
                                   // argument's lease is compared.
                                   return WrapEntity(self.binding, As<model::ComponentInstance>(self).GetDefinition());
                               })
        .def_property(
            "transformation",
            [](const InstanceValue& self) {
                return TransformToPython(As<model::ComponentInstance>(self).GetTransformation());
            },
            [](const InstanceValue& self, const py::object& value) { SetTransformation(self, value); })
        .def(
            "transform", [](const InstanceValue& self, const py::object& value) { return Transform(self, value); },
            py::arg("transformation"))
        .def_property_readonly("material", [](const InstanceValue& self) {
            // WrapOptional is used where definition uses WrapEntity, since a container need not
            // have a material.
            return WrapOptional(self.binding, As<model::ComponentInstance>(self).GetMaterial());
        });

    // Group is registered beside ComponentInstance, not beneath it, so isinstance(group,
    // ComponentInstance) is False in a script even though the setters treat both alike.
    py::class_<GroupValue, DrawingValue>(module, "Group")
        .def_property(
            "name", [](const GroupValue& self) { return Name(As<model::Group>(self).GetName()); }, &SetName<GroupValue>)
        .def_property_readonly(
            "definition",
            [](const GroupValue& self) { return WrapEntity(self.binding, As<model::Group>(self).GetDefinition()); })
        .def_property(
            "transformation",
            [](const GroupValue& self) { return TransformToPython(As<model::Group>(self).GetTransformation()); },
            [](const GroupValue& self, const py::object& value) { SetTransformation(self, value); })
        .def(
            "transform", [](const GroupValue& self, const py::object& value) { return Transform(self, value); },
            py::arg("transformation"))
        .def_property_readonly(
            "material", [](const GroupValue& self) { return WrapOptional(self.binding, As<model::Group>(self).GetMaterial()); });

    // None of the guide's properties has a setter, so assigning to one raises AttributeError.
    py::class_<GuideValue, EntityValue>(module, "Guide")
        .def_property_readonly("position",
                               [](const GuideValue& self) { return PointToPython(As<model::Guide>(self).GetPosition()); })
        .def_property_readonly("direction",
                               [](const GuideValue& self) { return VectorToPython(As<model::Guide>(self).GetDirection()); })
        .def_property_readonly("is_point", [](const GuideValue& self) { return As<model::Guide>(self).IsPoint(); });

    py::class_<MaterialValue, EntityValue>(module, "Material")
        .def_property_readonly("name",
                               [](const MaterialValue& self) { return Name(As<model::Material>(self).GetName()); })
        .def_property_readonly("color", [](const MaterialValue& self) {
            // The colour is read once, so the four components come from the same value. They are
            // returned as floats in the order red, green, blue, alpha, without rescaling.
            const model::Color color = As<model::Material>(self).GetColor();
            return py::make_tuple(static_cast<double>(color.red), static_cast<double>(color.green),
                                  static_cast<double>(color.blue), static_cast<double>(color.alpha));
        });
}

// Added once Entities is registered, so that their signatures name it.
void BindContainerEntities(py::module_& module) {
    // Fetches the class already stored in the module and adds to it, since registering the same
    // C++ type again would raise an error. BindContainerClasses must have run first, or the
    // attribute lookup fails.
    py::reinterpret_borrow<py::class_<DefinitionValue, EntityValue>>(module.attr("ComponentDefinition"))
        .def_property_readonly("entities", [](const DefinitionValue& self) {
            return EntitiesValue{self.binding, As<model::ComponentDefinition>(self).GetEntities()};
        });
    py::reinterpret_borrow<py::class_<GroupValue, DrawingValue>>(module.attr("Group"))
        .def_property_readonly("entities", [](const GroupValue& self) {
            // A group's entities are those of its definition, so their coordinates leave out the
            // group's placement: with a transformation that moves by 10 along x, a vertex seen at
            // x = 10 outside reads 0 here.
            return EntitiesValue{self.binding, As<model::Group>(self).GetDefinition().GetEntities()};
        });
}

}  // namespace scripting
