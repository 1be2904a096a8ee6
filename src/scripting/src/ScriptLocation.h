// Placing a Python error in the run's own script text.
#pragma once

#include <optional>
#include <string>

#include <pybind11/pybind11.h>

#include "scripting/ScriptError.h"

namespace scripting {

// A SyntaxError of the script itself: its line. Otherwise the innermost traceback frame
// whose file is `name` (the script's absolute path, or "<console>"). None without such a
// line. The summary is the last line of the exception's one-line form, blanks trimmed.
std::optional<ScriptLocation> FindErrorLocation(const pybind11::object& traceback_module, pybind11::handle type,
                                                pybind11::handle value, pybind11::handle trace,
                                                const std::string& name);

}  // namespace scripting
