// The contents of the Python module `zeltrav` and its submodule `zeltrav.geom`, and the
// converters through which bindings read geometry from script arguments. The same code
// serves the embedded interpreter (a built-in module) and outside interpreters (the
// extension module). Python errors leave these functions as pybind11 exceptions.
#pragma once

#include <exception>
#include <memory>

#include <pybind11/pybind11.h>

#include "cgmath/Affine3.h"
#include "cgmath/Point.h"
#include "model/Entity.h"

namespace scripting {

struct LeaseBinding;

// --- module contents (registered once per interpreter by the module initialisation)
// ModelError (base RuntimeError) with its translator, the model classes and active_model.
void BindModelModule(pybind11::module_& module);
// Point3d, Vector3d, Transformation, inches, mm, to_inches, to_mm, _point, _vector, _transform.
void BindGeomModule(pybind11::module_& geom);

// Turns a ModelError escaping a binding into zeltrav.ModelError; other exceptions go on
// to pybind11's own translation.
void TranslateModelError(std::exception_ptr error);

// --- model objects
// A new Python object of the class of the handle's kind (Vertex ... Guide) holding the
// binding and the handle; neither the lease nor the entity's liveness is checked.
// ModelError "Unknown entity kind" for a kind above 11.
pybind11::object WrapEntity(const std::shared_ptr<LeaseBinding>& binding, const model::Entity& entity);
// A Model over the binding, as active_model makes one.
pybind11::object MakeModelObject(const std::shared_ptr<LeaseBinding>& binding);
// Whether `p` lies on the segment from a to b: its projection parameter within
// [-1e-9, 1 + 1e-9] and its distance from the segment's line at most 1e-9 m. A
// zero-length segment holds no point.
bool LiesOnSegment(const cgmath::Point3<double>& p, const cgmath::Point3<double>& a, const cgmath::Point3<double>& b);

// --- geometry from script arguments (metres)
// A Point3d, or a sequence of three finite numbers that is not a str. TypeError "Expected
// Point3d or a three-number sequence", ValueError "Expected three coordinates", ValueError
// "Coordinates must be finite".
cgmath::Point3<double> PointFromPython(pybind11::handle value);
// A Vector3d, or whatever PointFromPython accepts.
cgmath::Point3<double> VectorFromPython(pybind11::handle value);
// A Transformation only; anything else is pybind11's cast error.
cgmath::Affine3<double> TransformFromPython(pybind11::handle value);

}  // namespace scripting
