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

// The verifier of this FlatBuffers release checks a vector's length field (4
// bytes) for alignment but not its elements: a vector of f64 values or Vec3
// structs may then start 4 bytes off and be read misaligned. The buffer starts
// on an 8-byte boundary, so the element data's address must be a multiple of 8.
// An empty vector has nothing to read (and the builder does not align it).
template <typename Vector>
bool HasAlignedElements(const Vector* vector) {
    return vector == nullptr || vector->size() == 0 ||
           reinterpret_cast<std::uintptr_t>(vector->Data()) % alignof(double) == 0;
}

bool HasAlignedElements(const schema::Entities& entities) {
    if (!HasAlignedElements(entities.vertices())) return false;
    for (const schema::Placement* placement : *entities.placements()) {
        if (!HasAlignedElements(placement->transform())) return false;
    }
    return true;
}

}  // namespace

bool VerifyProjectStructure(const std::uint8_t* data, std::size_t size) {
    flatbuffers::Verifier::Options options;
    options.max_depth = kMaxVerifierDepth;
    options.max_tables = static_cast<flatbuffers::uoffset_t>(std::max(kMinTableLimit, size / kSmallestTableSize));
    options.check_alignment = true;
    flatbuffers::Verifier verifier(data, size, options);
    if (!schema::VerifySizePrefixedProjectBuffer(verifier)) return false;
    // Each Entities table was visited by the verifier as often as it is here,
    // so this pass costs no more than the verification.
    const schema::Project& project = *schema::GetSizePrefixedProject(data);
    if (!HasAlignedElements(*project.entities())) return false;
    for (const schema::ComponentDefinition* definition : *project.definitions()) {
        if (!HasAlignedElements(*definition->entities())) return false;
    }
    return true;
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
