// A parsed SketchUp model turned into a model: counts first (so the builder
// reserves once), then materials, definitions, geometry, hole repair, the strict
// validation, the notes and the starting camera.
#include <algorithm>
#include <cctype>
#include <cmath>
#include <string>

#include "drawing/Camera.h"
#include "project/ProjectValidation.h"
#include "project/SkpConversion.h"
#include "project/SkpImport.h"

namespace project {
namespace {

// Per-kind counts of one parsed definition, as the builder reserves them.
model::DrawingContextCapacity CapacityOf(const openskp::ParsedDefinition& definition) {
    model::DrawingContextCapacity capacity;
    capacity.vertices = definition.vertices.size();
    capacity.edges = definition.edges.size();
    capacity.faces = definition.faces.size();
    for (const openskp::ParsedInstance& instance : definition.instances) {
        ++(instance.kind == openskp::PlacementKind::group ? capacity.groups : capacity.component_instances);
    }
    for (const auto& [id, face] : definition.faces) {
        capacity.loops += face.loops.size();
        for (const auto& loop : face.loops) capacity.edge_uses += loop.size();
    }
    return capacity;
}

std::uint64_t TotalOf(const model::DrawingContextCapacity& c) {
    return c.vertices + c.edges + c.faces + c.component_instances + c.groups + c.loops + c.edge_uses;
}

// Display length unit from the file's unit text; geometry is never scaled by it.
std::uint32_t LengthUnitOf(const std::optional<std::string>& units) {
    constexpr std::uint32_t kInches = 0, kFeet = 1, kMillimetres = 2, kCentimetres = 3, kMetres = 4, kYards = 5;
    if (!units) return kInches;
    std::string lower = *units;
    for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    struct Word {
        const char* text;
        std::uint32_t unit;
    };
    // "millimeter" and "centimeter" contain "meter", so they come first.
    constexpr Word kWords[] = {{"millimeter", kMillimetres}, {"centimeter", kCentimetres}, {"meter", kMetres},
                               {"feet", kFeet},              {"foot", kFeet},              {"yard", kYards}};
    for (const Word& word : kWords) {
        if (lower.find(word.text) != std::string::npos) return word.unit;
    }
    return kInches;
}

// A non-finite opacity counts as fully opaque; others are clamped to [0, 1].
model::Color ColorOf(const openskp::ParsedMaterial& material) {
    const double opacity = std::isfinite(material.opacity) ? std::clamp(material.opacity, 0.0, 1.0) : 1.0;
    return {material.color[0] / 255.0f, material.color[1] / 255.0f, material.color[2] / 255.0f,
            static_cast<float>(material.color[3] / 255.0 * opacity)};
}

double LengthOf(const cgmath::Point3<double>& v) { return std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z); }

// The camera of one scene, or nothing when any of its values cannot make a view.
std::optional<SkpImportCamera> CameraOf(const openskp::ParsedScene& scene) {
    if (!scene.eye || !scene.target || !scene.up) return std::nullopt;
    for (const openskp::Triple* triple : {&*scene.eye, &*scene.target, &*scene.up}) {
        for (double value : *triple) {
            if (!std::isfinite(value)) return std::nullopt;
        }
    }
    const cgmath::Point3<double> eye = InchesToMetres(*scene.eye);
    const cgmath::Point3<double> target = InchesToMetres(*scene.target);
    const cgmath::Point3<double> up{(*scene.up)[0], (*scene.up)[1], (*scene.up)[2]};
    const double fov = scene.field_of_view;
    if (!std::isfinite(fov) || !(fov > 0.0) || !(fov < 180.0)) return std::nullopt;
    const cgmath::Point3<double> view = target - eye;
    const double view_length = LengthOf(view);
    if (!(view_length > 0.0) || !std::isfinite(view_length)) return std::nullopt;
    const double up_length = LengthOf(up);
    if (!(up_length > 0.0) || !std::isfinite(up_length)) return std::nullopt;
    // One-off rule: the up vector must stand off the view direction by more than 1e-9 relative.
    if (!(LengthOf(cgmath::Cross(view, up)) > view_length * 1e-9 * up_length)) return std::nullopt;
    double height = 0.0;
    if (scene.orthographic) {
        height = scene.orthographic_height * kMetresPerInch;
        if (!(height > 0.0) || !std::isfinite(height)) return std::nullopt;
    }
    // Only a camera a project file can store: imported models must save.
    if (!IsValidProjectCamera(drawing::Camera(eye, target, up, !scene.orthographic, fov))) return std::nullopt;
    return SkpImportCamera{eye, target, up, !scene.orthographic, fov, height};
}

}  // namespace

int SkpImportKindOfModelError(int code) { return code >= 0 && code < 4 ? code + 2 : 1; }

std::expected<SkpImportResult, SkpImportError> ConvertSkpModel(const openskp::ParsedModel& parsed) {
    // Counts before the builder exists.
    const model::DrawingContextCapacity root_capacity = CapacityOf(parsed.root);
    std::map<std::int64_t, model::DrawingContextCapacity> capacities;
    std::uint64_t total = TotalOf(root_capacity);
    for (const auto& [id, definition] : parsed.definitions) {
        const auto& capacity = capacities.emplace(id, CapacityOf(definition)).first->second;
        total += TotalOf(capacity);
    }

    model::ModelBuilder builder(LengthUnitOf(parsed.units), parsed.definitions.size(), parsed.materials.size(), total,
                                root_capacity);
    SkpConversionContext context{builder, parsed, {}, {}, {}};
    for (const auto& [id, definition] : parsed.definitions) context.definitions_by_guid[definition.guid] = &definition;

    std::vector<model::Material> by_index;
    by_index.reserve(parsed.materials.size());
    for (const openskp::ParsedMaterial& material : parsed.materials) {
        by_index.push_back(builder.AddMaterial(ToWellFormedUtf8(material.name), ColorOf(material)));
        if (material.id) context.materials.emplace(*material.id, by_index.back());
    }
    // Every other id the parsed model maps to a material names that material too.
    for (const auto& [id, index] : parsed.material_index_by_id) {
        if (index < by_index.size()) context.materials.emplace(id, by_index[index]);
    }

    for (const auto& [id, definition] : parsed.definitions) {
        context.definitions.emplace(
            id, builder.AddComponentDefinition(ToWellFormedUtf8(definition.name), capacities.at(id)));
    }

    if (auto error = ConvertSkpDefinition(context, parsed.root, builder.GetEntities())) {
        return std::unexpected(std::move(*error));
    }
    for (const auto& [id, definition] : parsed.definitions) {
        if (auto error = ConvertSkpDefinition(context, definition, context.definitions.at(id).GetEntities())) {
            return std::unexpected(std::move(*error));
        }
    }

    auto repaired = builder.NormalizeHoles();
    if (!repaired) {
        return std::unexpected(SkpImportError{SkpImportKindOfModelError(repaired.error().code), repaired.error().message});
    }
    auto finished = builder.Finish();
    if (!finished) {
        return std::unexpected(SkpImportError{SkpImportKindOfModelError(finished.error().code), finished.error().message});
    }

    SkpImportResult result{std::move(*finished), {}, std::nullopt};
    // Only placements whose record does not say what it is are reported; they
    // come in as component instances.
    const auto unclassified = [](const openskp::ParsedDefinition& definition) {
        return static_cast<std::uint64_t>(
            std::count_if(definition.instances.begin(), definition.instances.end(),
                          [](const openskp::ParsedInstance& i) { return i.kind == openskp::PlacementKind::unknown; }));
    };
    std::uint64_t placements = unclassified(parsed.root);
    for (const auto& [id, definition] : parsed.definitions) placements += unclassified(definition);
    if (placements > 0) {
        result.notes.push_back({0, std::to_string(placements) +
                                       " placement(s) could not be classified as components or groups; imported as "
                                       "components."});
    }
    if (*repaired > 0) {
        result.notes.push_back({1, std::to_string(*repaired) +
                                       " face(s) contained overlapping or nested holes; their hole interiors were "
                                       "merged during import."});
    }
    for (const openskp::ParsedScene& scene : parsed.scenes) {
        if (auto camera = CameraOf(scene)) {
            result.camera = *camera;
            break;
        }
    }
    return result;
}

}  // namespace project
