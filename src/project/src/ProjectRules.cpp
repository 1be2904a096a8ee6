/*
 * Applies the content rules to a project by checking its units and materials itself and handing
 * each drawing context, then the definition graph, to the validators in ProjectValidation.h. The
 * first error ends the pass, and its message is returned unchanged.
 */
#include "ProjectRules.h"


#include "model/UnitSettings.h"
#include "project/ProjectValidation.h"
#include "text/Utf8.h"

namespace project::detail {
namespace {

// NaN fails every comparison here and so is refused without a test of its own; negative zero
// equals 0.0f and passes.
bool IsValidComponent(float value) { return value == 0.0f || (value > 0.0f && value <= 1.0f); }

}  // namespace

bool IsValidMaterialColor(const schema::Color& color) {
    return IsValidComponent(color.r()) && IsValidComponent(color.g()) && IsValidComponent(color.b()) &&
           IsValidComponent(color.a());
}

std::optional<std::string> ValidateProjectContents(const schema::Project& project) {
    const model::UnitSettings units{project.length_unit(), project.precision(), project.show_unit_suffix()};
    if (!units.IsValid()) return "Project contains invalid unit settings";
    for (const schema::Material* material : *project.materials()) {
        if (!text::IsWellFormedUtf8(material->name()->string_view())) {
            return "Project contains a material name with invalid UTF-8";
        }
        if (!IsValidMaterialColor(*material->color())) return "Project contains invalid material color";
    }
    if (auto error = ValidateProjectGeometry(*project.entities(), project)) return error;
    for (const schema::ComponentDefinition* definition : *project.definitions()) {
        if (!text::IsWellFormedUtf8(definition->name()->string_view())) {
            return "Project contains a definition name with invalid UTF-8";
        }
        if (auto error = ValidateProjectGeometry(*definition->entities(), project)) return error;
    }
    // The graph comes last, when the placements of the root and of every definition are known to
    // name existing definitions.
    return ValidateProjectDefinitionGraph(project);
}

}  // namespace project::detail
