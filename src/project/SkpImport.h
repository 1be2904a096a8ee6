// Turning a SketchUp file into a model: the one entry the open job, the
// import-for-placement job and the headless run call, the conversion of a parsed
// model behind it, and the values they hand back. Lengths of the parsed model are
// inches; everything here returns metres. ImportSkpFile never throws: the
// reader's exceptions, and any that escape the conversion, end there and come
// back as an SkpImportError.
#pragma once

#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "cgmath/Point.h"
#include "model/Model.h"
#include "openskp/ParsedModel.h"

namespace project {

// Why an import failed. Kinds: 0 the file could not be read; 1 it could not be
// parsed or the model not finished (builder codes 4 and above); 2 a record refers
// to something missing (builder code 0); 3 invalid geometry (builder code 1);
// 4 an unsupported transform (builder code 2); 5 a component-definition cycle
// (builder code 3). Callers show only the message.
struct SkpImportError {
    int kind = 1;
    std::string message;
    // The reader's whole text with its " | stage=..." details, for the log; empty
    // when the error did not come from the reader's SkpParseError. The message
    // carries the reader's text without those details.
    std::string detail;

    SkpImportError() = default;
    SkpImportError(int error_kind, std::string text, std::string log_detail = {})
        : kind(error_kind), message(std::move(text)), detail(std::move(log_detail)) {}
    friend bool operator==(const SkpImportError&, const SkpImportError&) = default;
};

// One warning about the conversion: kind 0 placements imported as components,
// kind 1 faces whose holes were merged.
struct SkpImportNote {
    int kind = 0;
    std::string text;
    friend bool operator==(const SkpImportNote&, const SkpImportNote&) = default;
};

// The starting view the file offers, in metres. The up vector is a direction as
// stored (not normalised); the field of view lies strictly between 0 and 180
// degrees; the orthographic height is 0 for a perspective view.
struct SkpImportCamera {
    cgmath::Point3<double> eye;
    cgmath::Point3<double> target;
    cgmath::Point3<double> up;
    bool perspective = true;
    double field_of_view = 35.0;
    double orthographic_height = 0.0;
};

struct SkpImportResult {
    model::Model model;
    std::vector<SkpImportNote> notes;       // placements first, then holes
    std::optional<SkpImportCamera> camera;  // the first usable scene's, if any
};

// The builder's error codes as import kinds: c below 4 gives c + 2, anything else 1.
int SkpImportKindOfModelError(int code);

// Builds the model of `parsed` through the model builder: materials (every id the
// parsed model's id index maps gets one), one definition per parsed definition,
// the root's and each definition's geometry, hole repair, the strict validation.
// Names reach the model as well-formed UTF-8 (a surrogate pair stored as two
// three-byte sequences becomes its four-byte form, any other invalid sequence
// U+FFFD). Unit text: "millimeter", "centimeter", "meter", "feet", "foot", "yard"
// searched in this order in the lower-cased text, else inches. The camera is the
// first scene with finite, non-degenerate values that a project file can also
// store. Errors: those of the definition geometry (SkpConversion.h), then the
// builder's mapped by SkpImportKindOfModelError with its message.
std::expected<SkpImportResult, SkpImportError> ConvertSkpModel(const openskp::ParsedModel& parsed);

// Reads, parses and converts a .skp file. A standard exception while reading
// gives kind 0 "failed to read '<path>': " + its text (an openskp::SkpParseError
// kind 1 with "failed to parse '"); any exception while parsing or converting
// gives kind 1 "failed to parse '<path>': " + its text. Conversion errors come
// back unchanged, without the path. Runs on any thread; touches nothing shared.
std::expected<SkpImportResult, SkpImportError> ImportSkpFile(const std::filesystem::path& path);

}  // namespace project
