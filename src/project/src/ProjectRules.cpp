#include "ProjectRules.h"

#include <algorithm>
#include <cmath>

#include "model/UnitSettings.h"
#include "project/ProjectValidation.h"

namespace project::detail {
namespace {

// The verifier's limits: nesting of tables and vectors, and the table count
// below which a file's size does not matter.
constexpr flatbuffers::uoffset_t kMaxVerifierDepth = 64;
constexpr std::size_t kMinTableLimit = 1'000'000;
// Bytes a table takes at least (its offset to the vtable).
constexpr std::size_t kSmallestTableSize = 4;

bool IsValidComponent(float value) { return value == 0.0f || (value > 0.0f && value <= 1.0f); }

}  // namespace

bool VerifyProjectStructure(const std::uint8_t* data, std::size_t size) {
    flatbuffers::Verifier::Options options;
    options.max_depth = kMaxVerifierDepth;
    options.max_tables = static_cast<flatbuffers::uoffset_t>(std::max(kMinTableLimit, size / kSmallestTableSize));
    options.check_alignment = true;
    flatbuffers::Verifier verifier(data, size, options);
    return schema::VerifySizePrefixedProjectBuffer(verifier);
}

bool IsValidMaterialColor(const schema::Color& color) {
    return IsValidComponent(color.r()) && IsValidComponent(color.g()) && IsValidComponent(color.b()) &&
           IsValidComponent(color.a());
}

std::optional<std::string> ValidateProjectContents(const schema::Project& project) {
    const model::UnitSettings units{project.length_unit(), project.precision(), project.show_unit_suffix()};
    if (!units.IsValid()) return "Project contains invalid unit settings";
    for (const schema::Material* material : *project.materials()) {
        if (!IsWellFormedUtf8(material->name()->string_view())) {
            return "Project contains a material name with invalid UTF-8";
        }
        if (!IsValidMaterialColor(*material->color())) return "Project contains invalid material color";
    }
    if (auto error = ValidateProjectGeometry(*project.entities(), project)) return error;
    for (const schema::ComponentDefinition* definition : *project.definitions()) {
        if (!IsWellFormedUtf8(definition->name()->string_view())) {
            return "Project contains a definition name with invalid UTF-8";
        }
        if (auto error = ValidateProjectGeometry(*definition->entities(), project)) return error;
    }
    return ValidateProjectDefinitionGraph(project);
}

}  // namespace project::detail
