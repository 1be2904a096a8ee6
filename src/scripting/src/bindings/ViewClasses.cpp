// Camera, a checked camera value that scripts construct, and View, the run's view: the
// camera a run keeps for itself (never the application's viewport) and the image export
// through the host's callback.
#include <cmath>

#include <pybind11/stl/filesystem.h>

#include "Wrappers.h"
#include "cgmath/Tolerance.h"

namespace scripting {
namespace py = pybind11;
namespace {

// One NaN or infinite coordinate is enough to fail.
bool IsFinite(const cgmath::Point3<double>& p) { return std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z); }
double Length(const cgmath::Point3<double>& p) { return std::sqrt(p.x * p.x + p.y * p.y + p.z * p.z); }

// Finite, distinct eye and target, an up not parallel to the view direction (absolute
// threshold: a very short up counts as parallel), and 0 < field of view < 180 degrees.
void ValidateCamera(const drawing::Camera& camera) {
    // Two finite points can still differ by an overflowing amount, such as 1e308 minus -1e308, so
    // the difference gets its own finiteness test below.
    const cgmath::Point3<double> d = camera.GetTarget() - camera.GetEye();
    const cgmath::Point3<double>& up = camera.GetUp();
    // Cross product of view direction and up; its length is zero when the two are parallel or up
    // is zero. Looking straight down with the default up, d = (0, 0, -5) and up = (0, 0, 1), gives
    // (0, 0, 0) and is refused, so a top view needs another up.
    const cgmath::Point3<double> c{d.y * up.z - d.z * up.y, d.z * up.x - d.x * up.z, d.x * up.y - d.y * up.x};
    const double fov = camera.GetFieldOfView();
    const bool accepted = IsFinite(camera.GetEye()) && IsFinite(camera.GetTarget()) && IsFinite(up) && IsFinite(d) &&
                          IsFinite(c) && Length(d) > cgmath::kLengthTolerance && Length(c) > cgmath::kLengthTolerance &&
                          std::isfinite(fov) && fov > 0 && fov < 180;
    if (!accepted) {
        throw py::value_error("Camera requires finite distinct eye/target, nonparallel up, and 0 < field_of_view < 180");
    }
}

// In pixels, inclusive. The error text in WriteViewImage spells the number out, so change both
// together.
constexpr int kMaxImageSide = 8192;

// Returns true or throws, never false. Bad arguments raise ValueError, while a run or host that
// cannot export raises ModelError; both are settled before the host's callback runs.
bool WriteViewImage(const BindingPtr& binding, const std::filesystem::path& path, int width, int height) {
    const LeasePtr lease = CheckLease(binding);
    if (width < 1 || width > kMaxImageSide || height < 1 || height > kMaxImageSide) {
        throw py::value_error("Image width and height must be between 1 and 8192 pixels");
    }
    // The comparison is exact: "a.PNG" is refused, and so is a file named just ".png", whose
    // extension is empty.
    if (path.extension() != ".png") throw py::value_error("Image output must use the .png extension");
    // An open block can still be rolled back, so an image taken now could show edits that never
    // become part of the model.
    if (lease->operation_open) throw ModelError("Finish the model.operation block before writing an image");
    if (!lease->image_export) {
        throw ModelError("Image export is unavailable in this host");
    }
    const auto written = lease->image_export(*lease->task->model, lease->camera, cgmath::Size<int>{width, height}, path);
    if (!written) throw ModelError(written.error());
    return true;
}

}  // namespace

py::object MakeActiveView(const BindingPtr& binding) {
    // Called for its check alone. The View keeps just the binding, and each of its members looks
    // the lease up again.
    CheckLease(binding);
    return py::cast(ViewValue{binding});
}

// Camera is registered before View so that the signatures pybind11 generates for View's members
// can name it.
void BindViewClasses(py::module_& module) {
    py::class_<drawing::Camera>(module, "Camera")
        .def(py::init([](const py::object& eye, const py::object& target, const py::object& up, bool perspective,
                         double field_of_view) {
                 // Up is converted first, so when several arguments are bad, its error is the one
                 // raised.
                 const cgmath::Point3<double> up_value = VectorFromPython(up);
                 const cgmath::Point3<double> target_value = PointFromPython(target);
                 const cgmath::Point3<double> eye_value = PointFromPython(eye);
                 drawing::Camera camera(eye_value, target_value, up_value, perspective, field_of_view);
                 ValidateCamera(camera);
                 return camera;
             }),
             py::arg("eye"), py::arg("target"), py::arg("up") = py::make_tuple(0, 0, 1), py::arg("perspective") = true,
             py::arg("field_of_view") = 45.0)
        .def_property_readonly("eye", [](const drawing::Camera& self) { return PointToPython(self.GetEye()); })
        .def_property_readonly("target", [](const drawing::Camera& self) { return PointToPython(self.GetTarget()); })
        .def_property_readonly("up", [](const drawing::Camera& self) { return VectorToPython(self.GetUp()); })
        .def_property_readonly("perspective", &drawing::Camera::IsPerspective)
        .def_property_readonly("field_of_view", &drawing::Camera::GetFieldOfView);

    // No constructor is bound, so scripts get a View from MakeActiveView. Reading `camera` yields
    // a copy; a new view takes effect only by assigning a Camera back.
    py::class_<ViewValue>(module, "View")
        .def_property(
            "camera", [](const ViewValue& self) { return CheckLease(self.binding)->camera; },
            [](const ViewValue& self, const drawing::Camera& camera) {
                const LeasePtr lease = CheckLease(self.binding);
                // Checked again because a Camera read from a run need not have come through the
                // Python constructor. A throw here leaves the run's camera unchanged.
                ValidateCamera(camera);
                lease->camera = camera;
            })
        .def(
            "write_image",
            [](const ViewValue& self, const std::filesystem::path& filename, int width, int height) {
                // Width and height are keyword-only: write_image("a.png", width=1600) works,
                // write_image("a.png", 1600) raises TypeError.
                return WriteViewImage(self.binding, filename, width, height);
            },
            py::arg("filename"), py::kw_only(), py::arg("width") = 800, py::arg("height") = 600);
}

}  // namespace scripting
