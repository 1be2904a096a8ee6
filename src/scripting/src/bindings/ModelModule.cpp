// The module `zeltrav` itself: the ModelError exception with its translation, and the
// entry to the open model, active_model. The model's classes register here in turn.
#include <memory>

#include "scripting/Bindings.h"
#include "scripting/Lease.h"

namespace scripting {
namespace py = pybind11;
namespace {

// A script's handle on the open model: only the binding of the run that made it.
struct ModelValue {
    std::shared_ptr<LeaseBinding> binding;
};

}  // namespace

void TranslateModelError(std::exception_ptr error) {
    try {
        std::rethrow_exception(error);
    } catch (const ModelError& refusal) {
        const py::object type = py::module_::import("zeltrav").attr("ModelError");
        PyErr_SetString(type.ptr(), refusal.what());
    }
}

void BindModelModule(py::module_& module) {
    const std::string qualified = py::str(module.attr("__name__")).cast<std::string>() + ".ModelError";
    PyObject* model_error = PyErr_NewException(qualified.c_str(), PyExc_RuntimeError, nullptr);
    if (model_error == nullptr) throw py::error_already_set();
    module.attr("ModelError") = py::reinterpret_steal<py::object>(model_error);
    py::register_exception_translator(&TranslateModelError);

    py::class_<ModelValue>(module, "Model");

    module.def("active_model", [] {
        CheckLease(CurrentBinding());
        return ModelValue{CurrentBinding()};
    });
}

}  // namespace scripting
