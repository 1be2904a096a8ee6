// The module `zeltrav` itself: the ModelError exception with its translation, the model
// classes in their registration order, Operation (the `with` block that makes one undo
// step), Model and the entry to the open model, active_model.
#include <memory>

#include <pybind11/stl.h>

#include "Wrappers.h"

namespace scripting {
namespace py = pybind11;

// pybind11 calls this with an exception in flight. Only ModelError is caught; any other type
// leaves the function again, and pybind11 goes on to its next translator.
void TranslateModelError(std::exception_ptr error) {
    try {
        std::rethrow_exception(error);
    } catch (const ModelError& refusal) {
        // The class is looked up by name at each call, so the C++ side keeps no reference of its
        // own. This relies on the module being importable as zeltrav.
        const py::object type = py::module_::import("zeltrav").attr("ModelError");
        PyErr_SetString(type.ptr(), refusal.what());
    }
}

// The lease is not checked here, but by the members of the Model when a script uses them.
py::object MakeModelObject(const BindingPtr& binding) { return py::cast(ModelValue{binding}); }

namespace {

// ---- Operation ------------------------------------------------------------------------------

void EnterOperation(OperationValue& self) {
    const LeasePtr lease = CheckLease(self.binding);
    // `entered` makes each Operation object good for one block only, and operation_open bars a
    // second block inside the first, even through another object.
    if (self.entered || lease->operation_open) throw ModelError("Nested or reused operations are not allowed");
    // If the model refuses to begin, Checked throws before any state has changed, so no block
    // counts as open and this object can be entered again.
    model::ModelOperation operation = Checked(lease->task->model->BeginOperation(self.name));
    lease->operation.emplace(std::move(operation));
    lease->operation_open = true;
    // An earlier block that was rolled back leaves this flag set; without the reset
    // ActiveOperation would refuse every mutation in the new block.
    lease->operation_failed = false;
    self.entered = true;
    self.entered_lease = lease;
}

bool ExitOperation(OperationValue& self, const py::object& type) {
    const LeasePtr lease = CheckLease(self.binding);
    // Only the run that entered the block may end it: an earlier run's block was rolled
    // back when that run ended, and the present run's open block is not this one.
    if (!self.entered || self.exited || self.entered_lease.lock() != lease) {
        throw ModelError("Operation has not been entered or has already exited");
    }
    // Both flags change before the abort or commit. If the commit throws, this block still counts
    // as exited, and the lease is free for the next operation.
    self.exited = true;
    lease->operation_open = false;
    // The second test covers a script that caught the error of a failed mutation inside the block:
    // the operation is rolled back even though no exception arrives here.
    if (!type.is_none() || lease->operation_failed) {
        AbortLeaseOperation(*lease);
        // Returning false tells Python not to swallow the exception that ended the block.
        return false;
    }
    if (lease->operation) {
        // The operation is moved out first, so the lease holds none while Commit runs or if it
        // fails. A moved-from optional still counts as filled, hence the reset.
        std::optional<model::ModelOperation> operation = std::move(lease->operation);
        lease->operation.reset();
        Checked(operation->Commit());
    }
    return false;
}

void BindOperation(py::module_& module) {
    py::class_<OperationValue>(module, "Operation")
        .def("__enter__", &EnterOperation)
        .def("__exit__", [](OperationValue& self, const py::object& type, const py::object&, const py::object&) {
            return ExitOperation(self, type);
        });
}

// ---- Model ----------------------------------------------------------------------------------

model::Model& TaskModel(const ModelValue& self, LeasePtr& lease) {
    // The lease goes back through the parameter so that the caller holds it while using the
    // returned reference; a local here would be released on return.
    lease = CheckLease(self.binding);
    return *lease->task->model;
}

void StepHistory(const ModelValue& self, bool forward) {
    const LeasePtr lease = CheckLease(self.binding);
    // Undo and redo move between finished steps, so they are refused while a block is still
    // collecting changes.
    if (lease->operation_open) throw ModelError("History is unavailable inside an operation");
    model::Model& model = *lease->task->model;
    Checked(forward ? model.Redo() : model.Undo());
}

// The path from the active editing context down through `path`. The first element must
// lie in the active context; the path builder checks the rest.
bool DrawingElementVisible(const ModelValue& self, const std::vector<EntityValue>& path, bool show_hidden_geometry,
                           bool show_hidden_objects) {
    const LeasePtr lease = CheckLease(self.binding);
    if (path.empty()) throw ModelError("invalid drawing element path");
    // A copy, so building the path leaves the task's active editing context unchanged.
    model::InstancePath instance_path = *lease->task->path;
    for (std::size_t i = 0; i < path.size(); ++i) {
        model::DrawingElement element;
        if (i == 0) {
            element = ActiveContextElement(path[i], lease);
        } else {
            // Later elements skip ActiveContextElement, as they lie deeper than the active
            // context. They must still come from the same run, so the leases themselves are
            // compared.
            if (CheckLease(path[i].binding) != lease) throw py::value_error("Entity belongs to another execution");
            const model::Entity& entity = path[i].entity;
            element = model::DrawingElement(entity.GetModelState(), entity.GetId(), entity.GetKind());
        }
        const bool container = element.GetKind() == model::EntityKind::Group ||
                               element.GetKind() == model::EntityKind::ComponentInstance;
        // Every element but the last is a step to descend through, and a group or instance is one
        // even at the end. For [group, face] the group is appended and the face attached as leaf;
        // for [group] the group is appended.
        const bool step = i + 1 < path.size() || container;
        instance_path = Checked(step ? instance_path.Append(element) : instance_path.AttachLeaf(element));
    }
    return Checked(lease->task->model->IsDrawingElementVisible(instance_path, show_hidden_geometry, show_hidden_objects));
}

void BindModel(py::module_& module) {
    py::class_<ModelValue>(module, "Model")
        .def_property_readonly("active_view", [](const ModelValue& self) { return MakeActiveView(self.binding); })
        .def("drawing_element_visible", &DrawingElementVisible, py::arg("path"), py::kw_only(),
             py::arg("show_hidden_geometry") = false, py::arg("show_hidden_objects") = false)
        .def_property_readonly("entities",
                               [](const ModelValue& self) {
                                   // Taken from the model itself, whereas active_entities below
                                   // asks the task's path and so follows the context being edited.
                                   LeasePtr lease;
                                   return EntitiesValue{self.binding, TaskModel(self, lease).GetEntities()};
                               })
        .def_property_readonly("active_entities",
                               [](const ModelValue& self) {
                                   const LeasePtr lease = CheckLease(self.binding);
                                   return EntitiesValue{self.binding, lease->task->path->GetEntities()};
                               })
        .def_property_readonly("selection",
                               [](const ModelValue& self) {
                                   CheckLease(self.binding);
                                   return SelectionValue{self.binding};
                               })
        .def_property_readonly("definitions",
                               [](const ModelValue& self) {
                                   LeasePtr lease;
                                   return MakeCollection(self.binding, TaskModel(self, lease).GetDefinitions());
                               })
        .def_property_readonly("materials",
                               [](const ModelValue& self) {
                                   LeasePtr lease;
                                   return MakeCollection(self.binding, TaskModel(self, lease).GetMaterials());
                               })
        .def("operation",
             [](const ModelValue& self, std::string name) {
                 // Only creates the object. Nothing begins in the model until __enter__ runs, so
                 // an Operation that is never used in a `with` block has no effect.
                 CheckLease(self.binding);
                 return OperationValue{self.binding, std::move(name), false, false, {}};
             })
        .def("undo", [](const ModelValue& self) { StepHistory(self, false); })
        .def("redo", [](const ModelValue& self) { StepHistory(self, true); });
}

}  // namespace

void BindModelModule(py::module_& module) {
    // PyErr_NewException needs a dotted name; for the module zeltrav it is "zeltrav.ModelError".
    // The class derives from RuntimeError, so scripts that catch RuntimeError also see model
    // refusals.
    const std::string qualified = py::str(module.attr("__name__")).cast<std::string>() + ".ModelError";
    PyObject* model_error = PyErr_NewException(qualified.c_str(), PyExc_RuntimeError, nullptr);
    if (model_error == nullptr) throw py::error_already_set();
    // PyErr_NewException returned a new reference; stealing it hands the ownership over, and the
    // module attribute then keeps the class alive.
    module.attr("ModelError") = py::reinterpret_steal<py::object>(model_error);
    py::register_exception_translator(&TranslateModelError);

    // Goes first because it registers Entity and DrawingElement, and a pybind11 class needs its
    // bases registered beforehand, otherwise the import fails.
    BindEntityClasses(module);
    BindContainerClasses(module);
    BindEntitiesClasses(module);
    BindContainerEntities(module);
    BindOperation(module);
    BindViewClasses(module);
    BindModel(module);

    module.def("active_model", [] {
        // With no run in progress there is no live lease, so this raises ReferenceError instead of
        // returning a Model that could do nothing.
        CheckLease(CurrentBinding());
        // The Model keeps this run's binding. If a script stores it, it does not move on to a
        // later run's binding but fails once its own lease has expired.
        return ModelValue{CurrentBinding()};
    });
}

}  // namespace scripting
