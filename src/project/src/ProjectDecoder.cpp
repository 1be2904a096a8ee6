// Project bytes to model and camera: size, structure, version and contents
// checks first, then the model builder, whose final validation has the last word.
#include <cstdint>
#include <cstring>
#include <exception>
#include <span>
#include <vector>

#include "ProjectRules.h"
#include "model/ModelBuilder.h"
#include "project/ProjectCodec.h"
#include "project/ProjectValidation.h"

namespace project {
namespace {

// Smallest file: size prefix, root offset and identifier.
constexpr std::size_t kMinFileSize = 12;
// Largest file: the FlatBuffers limit of 2^31 - 1 bytes, less one.
constexpr std::size_t kMaxFileSize = 0x7FFFFFFE;
// The buffer's largest alignment (f64 values and Vec3).
constexpr std::size_t kBufferAlignment = 8;

cgmath::Point3<double> ToPoint(const schema::Vec3& v) { return {v.x(), v.y(), v.z()}; }

// A negative index means no material. Other indexes are not range-checked here, so this may run
// only after ValidateProjectContents has accepted the project.
std::optional<model::Material> MaterialAt(const std::vector<model::Material>& materials, std::int32_t index) {
    if (index < 0) return std::nullopt;
    return materials[static_cast<std::size_t>(index)];
}

// Loops contribute twice, once as loops and once through the summed lengths of their edge use
// lists, and placements are split into groups and component instances. Decode calls this both for
// the overall entity total and when it creates each definition, so the two agree on a context's
// size.
model::DrawingContextCapacity CountContextCapacity(const schema::Entities& entities) {
    model::DrawingContextCapacity capacity;
    capacity.vertices = entities.vertices()->size();
    capacity.edges = entities.edges()->size();
    capacity.curves = entities.curves()->size();
    for (const schema::Loop* loop : *entities.loops()) capacity.edge_uses += loop->edge_uses()->size();
    capacity.loops = entities.loops()->size();
    capacity.faces = entities.faces()->size();
    for (const schema::Placement* placement : *entities.placements()) {
        ++(placement->is_group() ? capacity.groups : capacity.component_instances);
    }
    return capacity;
}

// The entities a context of `capacity` makes (guides aside, which are few).
std::uint64_t EntityCount(const model::DrawingContextCapacity& capacity) {
    return capacity.vertices + capacity.edges + capacity.curves + capacity.edge_uses + capacity.loops +
           capacity.faces + capacity.component_instances + capacity.groups;
}

// The file's 12 transform values (linear part row by row, then the
// translation) as the columns-then-translation layout of memory.
cgmath::Affine3<double> ToTransform(const flatbuffers::Vector<double>& values) {
    // The file stores the linear part by rows and memory holds it by columns, so the indexes swap:
    // values[1] (row 0, column 1) lands in m[3], and values[6] (row 2, column 0) in m[2].
    cgmath::Affine3<double> transform;
    for (int r = 0; r < 3; ++r) {
        for (int c = 0; c < 3; ++c) transform.m[3 * c + r] = values.Get(static_cast<flatbuffers::uoffset_t>(3 * r + c));
    }
    // The translation sits at 9 to 11 in both layouts and is copied straight across.
    for (int i = 9; i < 12; ++i) transform.m[i] = values.Get(static_cast<flatbuffers::uoffset_t>(i));
    return transform;
}

// The vertices, edges, curves, loops and faces of one checked context as the
// builder's plain records.
model::ContextContents ReadContents(const schema::Entities& entities) {
    // Nested lists are flattened: curves, loops and faces each record a count, and their members
    // follow one another in a shared array. Loops with 4 and 3 edge uses give loop_sizes {4, 3}
    // and seven edge_uses, the second loop starting at index 4. Counts and members must therefore
    // be appended in the same order, or later items would take their neighbours' members.
    model::ContextContents contents;
    contents.vertices.reserve(entities.vertices()->size());
    for (const schema::Vec3* position : *entities.vertices()) contents.vertices.push_back(ToPoint(*position));

    contents.edges.reserve(entities.edges()->size());
    for (const schema::Edge* edge : *entities.edges()) {
        contents.edges.push_back({edge->start(), edge->end(), edge->material(),
                                  model::EdgeFlags{edge->soft(), edge->smooth(), edge->hidden()}});
    }

    contents.curves.reserve(entities.curves()->size());
    for (const schema::Curve* curve : *entities.curves()) {
        model::ContextContents::Curve& added = contents.curves.emplace_back();
        added.edge_count = curve->edges()->size();
        contents.curve_edges.insert(contents.curve_edges.end(), curve->edges()->begin(), curve->edges()->end());
        // The frame, radius and angles are read for arcs alone; any other curve leaves `arc` empty
        // and contributes just its edges.
        if (curve->is_arc()) {
            model::ContextContents::ArcGeometry& arc = added.arc.emplace();
            arc.center = ToPoint(*curve->center());
            arc.radius = curve->radius();
            arc.normal = ToPoint(*curve->normal());
            arc.x_axis = ToPoint(*curve->x_axis());
            arc.start_angle = curve->start_angle();
            arc.end_angle = curve->end_angle();
            arc.full_circle = curve->is_circle();
        }
    }

    const auto& loops = *entities.loops();
    contents.loop_sizes.reserve(loops.size());
    // A first pass adds up the uses so that the shared array is allocated once, not regrown loop
    // by loop.
    std::size_t use_count = 0;
    for (const schema::Loop* loop : loops) use_count += loop->edge_uses()->size();
    contents.edge_uses.reserve(use_count);
    for (const schema::Loop* loop : loops) {
        contents.loop_sizes.push_back(loop->edge_uses()->size());
        for (const schema::EdgeUse* use : *loop->edge_uses()) contents.edge_uses.push_back({use->edge(), use->reversed()});
    }

    const auto& faces = *entities.faces();
    contents.faces.reserve(faces.size());
    // The loop count is the exact size needed, since the geometry rules accept a context only when
    // each loop is owned by exactly one face.
    contents.face_loops.reserve(loops.size());
    for (const schema::Face* face : faces) {
        contents.faces.push_back({face->loops()->size(), face->front_material(), face->back_material(), face->hidden()});
        contents.face_loops.insert(contents.face_loops.end(), face->loops()->begin(), face->loops()->end());
    }
    return contents;
}

// Adds one checked context: every index followed here was proven in range.
void RebuildProjectContext(model::ModelBuilder& builder, const model::Entities& context,
                           const schema::Entities& entities, const std::vector<model::Material>& materials,
                           const std::vector<model::ComponentDefinition>& definitions) {
    // Vertices, edges, curves, loops and faces go in as one batch; guides and placements are then
    // added one at a time.
    builder.AddContents(context, ReadContents(entities));

    // The guide list may be absent, unlike the other lists, which are dereferenced without a null
    // test.
    if (const auto* guides = entities.guides()) {
        for (const schema::Guide* guide : *guides) {
            builder.AddGuide(context, ToPoint(*guide->position()), ToPoint(*guide->direction()));
        }
    }

    for (const schema::Placement* placement : *entities.placements()) {
        const cgmath::Affine3<double> transform = ToTransform(*placement->transform());
        // `definitions` must already hold a handle for each stored definition, in file order,
        // because the stored number is used directly as the index.
        const model::ComponentDefinition& definition = definitions[placement->definition()];
        const auto material = MaterialAt(materials, placement->material());
        if (placement->is_group()) {
            builder.AddGroup(context, placement->name()->str(), definition, transform, material, placement->hidden());
        } else {
            builder.AddComponentInstance(context, placement->name()->str(), definition, transform, material,
                                         placement->hidden());
        }
    }
}

// The order matters: the structure is verified before any table is read, the version before the
// contents are interpreted, and the contents before any index is followed. `data` must be 8-byte
// aligned and stay alive throughout the call, as the tables are read in place.
std::expected<DecodedProject, std::string> Decode(const std::uint8_t* data, std::size_t size) {
    if (!detail::VerifyProjectStructure(data, size)) {
        return std::unexpected("Invalid ZELT project structure or identifier");
    }
    const schema::Project& project = *schema::GetSizePrefixedProject(data);
    if (project.version() != kProjectVersion) {
        return std::unexpected("Unsupported project version " + std::to_string(project.version()) +
                               "; update Zeltrav");
    }
    // The code below dereferences tables and follows indexes unchecked, relying on this call
    // having passed.
    if (auto error = detail::ValidateProjectContents(project)) return std::unexpected(std::move(*error));

    // Stays empty when the file stores no camera, which is not an error; a stored camera that
    // breaks the rules refuses the whole file.
    std::optional<drawing::Camera> camera;
    if (const schema::Camera* stored = project.camera()) {
        camera.emplace(ToPoint(*stored->eye()), ToPoint(*stored->target()), ToPoint(*stored->up()),
                       stored->perspective(), stored->field_of_view());
        if (!IsValidProjectCamera(*camera)) return std::unexpected("Project contains an invalid camera");
    }

    const auto& stored_materials = *project.materials();
    const auto& stored_definitions = *project.definitions();
    const model::DrawingContextCapacity root_capacity = CountContextCapacity(*project.entities());
    // The builder takes the total for the root and all definitions up front, so this counting pass
    // comes before its construction.
    std::uint64_t entity_count = EntityCount(root_capacity);
    for (const schema::ComponentDefinition* definition : stored_definitions) {
        entity_count += EntityCount(CountContextCapacity(*definition->entities()));
    }
    model::ModelBuilder builder(project.length_unit(), stored_definitions.size(), stored_materials.size(),
                                entity_count, root_capacity);
    const model::UnitSettings units{project.length_unit(), project.precision(), project.show_unit_suffix()};
    // A refusal by the builder is passed on with its message unchanged.
    if (auto set = builder.SetUnitSettings(units); !set) return std::unexpected(std::move(set.error().message));

    // Handles are kept in file order, so a stored material index is also the position in this
    // vector.
    std::vector<model::Material> materials;
    materials.reserve(stored_materials.size());
    for (const schema::Material* material : stored_materials) {
        const schema::Color& color = *material->color();
        materials.push_back(builder.AddMaterial(material->name()->str(), {color.r(), color.g(), color.b(), color.a()}));
    }
    // All definitions are created empty before any context is filled, because a placement may name
    // one stored later: definition 0 can place definition 3.
    std::vector<model::ComponentDefinition> definitions;
    definitions.reserve(stored_definitions.size());
    for (const schema::ComponentDefinition* definition : stored_definitions) {
        definitions.push_back(
            builder.AddComponentDefinition(definition->name()->str(), CountContextCapacity(*definition->entities())));
    }

    RebuildProjectContext(builder, builder.GetEntities(), *project.entities(), materials, definitions);
    // The handle and the stored table at the same index describe the same definition, so each
    // context is filled from its own entities.
    for (flatbuffers::uoffset_t i = 0; i < stored_definitions.size(); ++i) {
        RebuildProjectContext(builder, definitions[i].GetEntities(), *stored_definitions.Get(i)->entities(), materials,
                              definitions);
    }
    // Earlier checks do not guarantee success: the builder validates the finished model itself,
    // and its refusal is returned behind a prefix.
    auto finished = builder.Finish();
    if (!finished) return std::unexpected("Invalid project geometry: " + finished.error().message);
    return DecodedProject{std::move(*finished), std::move(camera)};
}

}  // namespace

std::expected<DecodedProject, std::string> DecodeProject(std::span<const std::uint8_t> bytes) {
    const std::size_t size = bytes.size();
    // The lower bound also ensures that the four prefix bytes copied below exist.
    if (size < kMinFileSize || size > kMaxFileSize) {
        return std::unexpected("Invalid project size; the file may be truncated");
    }
    flatbuffers::uoffset_t prefix = 0;  // the span may start anywhere: no typed read yet
    std::memcpy(&prefix, bytes.data(), sizeof(prefix));
    // The prefix counts the bytes after itself, so a file of 100 bytes must store 96. EndianScalar
    // converts from the format's little-endian order on hosts that differ.
    if (flatbuffers::EndianScalar(prefix) != size - sizeof(prefix)) {
        return std::unexpected("Invalid project size; the file may be truncated");
    }
    // Standard exceptions thrown while copying or building, such as a failed allocation, become an
    // error message instead of reaching the caller.
    try {
        if (reinterpret_cast<std::uintptr_t>(bytes.data()) % kBufferAlignment == 0) return Decode(bytes.data(), size);
        // The tables are read in place through typed pointers: decode a copy
        // that starts on the buffer's alignment.
        std::vector<std::uint64_t> aligned((size + sizeof(std::uint64_t) - 1) / sizeof(std::uint64_t));
        // The word count is rounded up, so 13 bytes get two words, or 16 bytes. Decode still
        // receives the original size, which keeps the padding out of the project.
        std::memcpy(aligned.data(), bytes.data(), size);
        return Decode(reinterpret_cast<const std::uint8_t*>(aligned.data()), size);
    } catch (const std::exception& error) {
        return std::unexpected(std::string("Could not decode project: ") + error.what());
    }
}

}  // namespace project
