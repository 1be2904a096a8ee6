// The geometry of one parsed SketchUp definition added to one drawing context
// of the model being built, and the material look-up it shares with instances.
// Ids in a parsed definition are local to it; every reference is resolved before
// anything is handed to the builder, and the first that cannot be ends the call.
// Only ConvertSkpModel (SkpImport.h) creates the context these calls share.
#pragma once

#include <cstdint>
#include <expected>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

#include "cgmath/Point.h"
#include "model/Component.h"
#include "model/Entities.h"
#include "model/ModelBuilder.h"
#include "openskp/ParsedModel.h"
#include "project/SkpImport.h"

namespace project {

// Inches to metres: every position and translation taken from a parsed model.
inline constexpr double kMetresPerInch = 0.0254;

// A parsed position (inches) as a model point (metres).
inline cgmath::Point3<double> InchesToMetres(const openskp::Triple& inches) {
    return {inches[0] * kMetresPerInch, inches[1] * kMetresPerInch, inches[2] * kMetresPerInch};
}

// What the calls of one conversion share; alive for that conversion only.
struct SkpConversionContext {
    model::ModelBuilder& builder;
    const openskp::ParsedModel& parsed;
    // Material id to the material created for it.
    std::unordered_map<std::int64_t, model::Material> materials;
    // guid to the parsed definition with that guid and the greatest id.
    std::unordered_map<std::string, const openskp::ParsedDefinition*> definitions_by_guid;
    // Definition id to the definition created for it.
    std::map<std::int64_t, model::ComponentDefinition> definitions;
};

// Adds `definition`'s vertices (positions times kMetresPerInch), edges, faces and
// component instances to `target`, in ascending id order (instances in list
// order). Instances find their definition by id, else by guid. A transform of 13
// or 16 values (also 12 when the placed definition is an image's, `flag_c`) is
// placed from its first twelve: values 0..8 the linear part by rows (x axis =
// values 0, 3, 6), values 9..11 the translation in inches. A placement whose
// record was a group's becomes a group; every other one a component instance. Errors
// (the call ends at the first; what was added stays in the builder):
//   kind 2 "edge <id> references a missing vertex";
//   kind 2 "face <id> references a missing edge";
//   kind 3 "face <id> has an invalid edge orientation" (other than -1 or +1);
//   kind 2 "<context> references missing material <id>" (ResolveSkpMaterial);
//   kind 2 "instance '<name>' references a missing definition";
//   kind 4 "instance '<name>' has a transform with <n> values; expected 13 or 16"
//     (for an image's definition "...; expected 12, 13 or 16").
// Builder misuse is not examined here; Finish reports it.
std::optional<SkpImportError> ConvertSkpDefinition(SkpConversionContext& context,
                                                   const openskp::ParsedDefinition& definition,
                                                   const model::Entities& target);

// No id: no material. An imported id: its material. Otherwise kind 2
// "<context_text> references missing material <id>" (signed decimal).
std::expected<std::optional<model::Material>, SkpImportError> ResolveSkpMaterial(
    const std::unordered_map<std::int64_t, model::Material>& materials, std::optional<std::int64_t> id,
    std::string_view context_text);

// `text` as well-formed UTF-8: valid sequences kept, a surrogate pair written as
// two three-byte sequences joined into its four-byte form, and every other
// invalid sequence (a lone surrogate, an overlong form, a stray or missing
// continuation byte, a lead past U+10FFFF) replaced by U+FFFD.
std::string ToWellFormedUtf8(std::string_view text);

}  // namespace project
