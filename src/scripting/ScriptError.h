// What a script run reports back: success, or an error with a code, the text shown to the
// user (for a Python error, the interpreter's traceback) and, when the error can be placed
// in the run's own script text, the line and the one-line form of the exception.
#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include "cgmath/Point.h"
#include "drawing/Camera.h"
#include "model/Model.h"

namespace scripting {

// A line of the run's script text (the file, or the console input) and the exception's
// summary, such as "ValueError: v". The script editor shows "Line N: summary".
struct ScriptLocation {
    std::int32_t line = 1;  // 1-based
    std::string summary;

    friend bool operator==(const ScriptLocation&, const ScriptLocation&) = default;
};

// Codes: 0 an interpreter is already running, 1 the runtime could not start, 2 wrong
// thread, 3 a run is in progress, 4 the task host refused or failed the run, 5 the script
// raised (or the run could not be guarded), 6 the document could not be brought up to date
// after the script, 7 an exception escaped the run outside the script body.
struct ScriptError {
    std::int32_t code = 0;
    std::string message;
    std::optional<ScriptLocation> location;
};

// Writes an image of the model seen through the camera at a size in pixels to a path; the
// error text on failure. Hosts may pass an empty one (image export is then unavailable).
using ImageExportCallback = std::function<std::expected<void, std::string>(
    const model::Model&, const drawing::Camera&, cgmath::Size<int>, const std::filesystem::path&)>;

}  // namespace scripting
