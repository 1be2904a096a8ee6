// The module initialisation `PyInit_zeltrav`, shared by the embedded interpreter (a
// built-in module) and outside interpreters (the extension module). It refuses an
// interpreter of another Python version than the one it was compiled for.
#include "scripting/Bindings.h"

PYBIND11_MODULE(zeltrav, module) {
    scripting::BindModelModule(module);
    pybind11::module_ geom = module.def_submodule("geom");
    scripting::BindGeomModule(geom);
    // A submodule is only an attribute; the entry lets `import zeltrav.geom` and
    // `from zeltrav.geom import Point3d` find it, and bindings import it by name.
    pybind11::module_::import("sys").attr("modules")["zeltrav.geom"] = geom;
}
