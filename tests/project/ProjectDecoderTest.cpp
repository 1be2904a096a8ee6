// Decoding: each check's refusal, their order, the size limits, reads from
// unaligned memory, and the verifier's table limit.
#include <gtest/gtest.h>
#include <sys/mman.h>

#include <cstring>
#include <functional>
#include <limits>

#include "ProjectBuffers.h"
#include "ProjectModels.h"
#include "fixtures/ModelFixtures.h"
#include "model/ModelBuilder.h"
#include "project/ProjectCodec.h"

namespace project_test {
namespace {

// Single precision because it goes into colours, which are floats. It stays NaN when widened to
// double for a vertex coordinate.
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr const char* kSize = "Invalid project size; the file may be truncated";
constexpr const char* kStructure = "Invalid ZELT project structure or identifier";
constexpr const char* kUnits = "Project contains invalid unit settings";
constexpr const char* kColor = "Project contains invalid material color";

// Material "Paint"; definition "Part" holding the unit square; the root holds
// a square at x 2..3 and an instance of Part; a perspective camera.
std::unique_ptr<schema::ProjectT> ValidProject() {
    // Every other case in this file that changes a project starts from this one, so it must decode
    // without error; otherwise the cases would report its fault instead of their own.
    auto project = EmptyProject();
    AddMaterial(*project, "Paint");
    AddPolygon(AddDefinition(*project, "Part"), {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}});
    AddPolygon(*project->entities, {{2, 0, 0}, {3, 0, 0}, {3, 1, 0}, {2, 1, 0}});
    AddPlacement(*project->entities, 0);
    // Projection and field of view are left at the schema's defaults on purpose.
    // MissingFieldsReadAsTheirDefaults relies on neither being stored.
    project->camera = std::make_unique<schema::CameraT>();
    project->camera->eye = std::make_unique<schema::Vec3>(0, -10, 0);
    project->camera->target = std::make_unique<schema::Vec3>(0, 0, 0);
    project->camera->up = std::make_unique<schema::Vec3>(0, 0, 1);
    return project;
}

using Change = std::function<void(schema::ProjectT&)>;

// Applies the change to the object form and packs afterwards, so a table that was reset is simply
// missing from the file.
std::vector<std::uint8_t> Changed(const Change& change) {
    auto project = ValidProject();
    change(*project);
    return Pack(*project);
}

// The defaults keep the other channels in range, so a case that passes only a red value tests that
// value alone.
void SetColor(schema::ProjectT& p, float r, float g = 0, float b = 0, float a = 1) {
    p.materials[0]->color = std::make_unique<schema::Color>(r, g, b, a);
}

// A fault in the root's geometry, used in pairs with another fault to show which of the two is
// reported first.
void BreakRootVertex(schema::ProjectT& p) { p.entities->vertices[0] = schema::Vec3(0, 0, kNaN); }

// Runs the whole decoder on one file per case. A fault has to come back as its own message, so the
// table pins both what is refused and, in the last cases, which check runs first.
TEST(ProjectDecoder, EachCheckGivesItsMessage) {
    struct Case {
        const char* name;
        std::function<std::vector<std::uint8_t>()> bytes;
        std::string message;  // "" when the file must decode
    };
    // Returns a function that packs a valid project and then overwrites four of its bytes. The
    // identifier has to be patched this way because packing writes the correct one itself. It sits
    // at offset 8, behind the 4-byte size prefix and the 4-byte root offset.
    const auto patched = [](std::size_t offset, std::uint32_t value) {
        // Captures by copy, since the returned function runs after this call's parameters are
        // gone.
        return [=] {
            auto bytes = Pack(*ValidProject());
            // On a little-endian machine the value's lowest byte is written first, so 0x554C455A
            // is stored as 5A 45 4C 55, which reads ZELU.
            std::memcpy(bytes.data() + offset, &value, sizeof(value));
            return bytes;
        };
    };
    const std::vector<Case> cases = {
        {"valid as built", [] { return Pack(*ValidProject()); }, ""},
        {"11 bytes", [] {
             auto bytes = Pack(*ValidProject());
             // The prefix, the root offset and the identifier take 12 bytes, so 11 cannot even
             // hold the fixed start of a file.
             bytes.resize(11);
             return bytes;
         }, kSize},
        {"prefix equal to the size", [] {
             auto bytes = Pack(*ValidProject());
             const auto size = static_cast<std::uint32_t>(bytes.size());
             // The prefix counts the bytes that follow it, so the full size is 4 too many and the
             // file looks cut short.
             std::memcpy(bytes.data(), &size, 4);
             return bytes;
         }, kSize},
        {"identifier ZELU", patched(8, 0x554C455A), kStructure},
        {"identifier zelt", patched(8, 0x746C657A), kStructure},
        {"root entities missing", [] { return Changed([](auto& p) { p.entities.reset(); }); }, kStructure},
        {"definition entities missing",
         [] { return Changed([](auto& p) { p.definitions[0]->entities.reset(); }); }, kStructure},
        {"camera without up", [] { return Changed([](auto& p) { p.camera->up.reset(); }); }, kStructure},
        {"version 2", [] { return Changed([](auto& p) { p.version = 2; }); },
         "Unsupported project version 2; update Zeltrav"},
        {"version absent", [] { return Changed([](auto& p) { p.version = 0; }); },
         "Unsupported project version 0; update Zeltrav"},
        {"version 4294967295", [] { return Changed([](auto& p) { p.version = 4294967295u; }); },
         "Unsupported project version 4294967295; update Zeltrav"},
        {"precision 7", [] { return Changed([](auto& p) { p.precision = 7; }); }, kUnits},
        {"length unit 6", [] { return Changed([](auto& p) { p.length_unit = 6; }); }, kUnits},
        {"unit 5 and precision 6", [] { return Changed([](auto& p) { p.length_unit = 5, p.precision = 6; }); }, ""},
        {"colour (1, 0.5, 0, 1)", [] { return Changed([](auto& p) { SetColor(p, 1, 0.5f, 0, 1); }); }, ""},
        {"colour (-0.0, 0, 0, 1)", [] { return Changed([](auto& p) { SetColor(p, -0.0f); }); }, ""},
        {"colour 1.0001", [] { return Changed([](auto& p) { SetColor(p, 1.0001f); }); }, kColor},
        {"colour -0.1", [] { return Changed([](auto& p) { SetColor(p, -0.1f); }); }, kColor},
        {"colour NaN alpha", [] { return Changed([](auto& p) { SetColor(p, 0, 0, 0, kNaN); }); }, kColor},
        {"material name C0 80", [] { return Changed([](auto& p) { p.materials[0]->name = "\xC0\x80"; }); },
         "Project contains a material name with invalid UTF-8"},
        {"definition name ED A0 80", [] { return Changed([](auto& p) { p.definitions[0]->name = "\xED\xA0\x80"; }); },
         "Project contains a definition name with invalid UTF-8"},
        {"fault inside a definition",
         [] { return Changed([](auto& p) { p.definitions[0]->entities->faces.clear(); }); },
         "Project contains unowned loops"},
        {"definition placing itself",
         [] { return Changed([](auto& p) { AddPlacement(*p.definitions[0]->entities, 0); }); },
         "Project contains cyclic component definitions"},
        {"camera field of view 0", [] { return Changed([](auto& p) { p.camera->field_of_view = 0; }); },
         "Project contains an invalid camera"},
        {"no camera", [] { return Changed([](auto& p) { p.camera.reset(); }); }, ""},
        // The project rules do not judge the direction of edge uses; the
        // model's final validation finds the loop (entity 14: after the
        // material, the definition, 4 vertices, 4 edges and 4 uses) broken.
        {"owned loop whose uses do not join",
         [] { return Changed([](auto& p) { p.entities->loops[0]->edge_uses[1] = schema::EdgeUse(1, true); }); },
         "Invalid project geometry: entity 14 is disconnected"},
        // The order of the checks.
        {"bad version and bad material", [] {
             return Changed([](auto& p) {
                 // Both faults are present at once, and the expected message shows that the
                 // version is judged before the material colours. A file of another version must
                 // not be measured by the rules of this one.
                 p.version = 2;
                 SetColor(p, kNaN);
             });
         }, "Unsupported project version 2; update Zeltrav"},
        {"bad material and bad geometry", [] {
             return Changed([](auto& p) {
                 // The red value 2 is out of range and the vertex is not finite; colours are
                 // checked before the root's geometry.
                 SetColor(p, 2);
                 BreakRootVertex(p);
             });
         }, kColor},
        {"root fault and bad definition name", [] {
             return Changed([](auto& p) {
                 BreakRootVertex(p);
                 // A lone continuation byte is not valid UTF-8. The root's geometry is still
                 // reported first, so definition names are checked after it.
                 p.definitions[0]->name = "\x80";
             });
         }, "Project contains a nonfinite vertex"},
        {"bad definition graph and bad camera", [] {
             return Changed([](auto& p) {
                 // Part, the only definition, now places itself. The cycle must be reported before
                 // the camera, whose field of view of 180 would be refused on its own.
                 AddPlacement(*p.definitions[0]->entities, 0);
                 p.camera->field_of_view = 180;
             });
         }, "Project contains cyclic component definitions"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(DecodeError(c.bytes()), c.message);
    }
}

// FlatBuffers leaves out a scalar field that equals its schema default. Changing a default in the
// schema would therefore change the meaning of files already written, and this test pins the
// values that absent fields stand for.
TEST(ProjectDecoder, MissingFieldsReadAsTheirDefaults) {
    auto project = ValidProject();
    project->camera.reset();
    auto stored = Pack(*project);
    auto decoded = project::DecodeProject(stored);
    ASSERT_TRUE(decoded) << decoded.error();
    EXPECT_FALSE(decoded->camera.has_value());
    // ValidProject never sets the units, so these three values come from the schema's defaults.
    EXPECT_EQ(decoded->model.GetUnitSettings(), (model::UnitSettings{0, 3, 1}));

    // A camera stored with the default projection stores neither field.
    project = ValidProject();
    stored = Pack(*project);
    // Points into the stored bytes, so they must not be replaced while it is in use.
    const auto* camera = schema::GetSizePrefixedProject(stored.data())->camera();
    ASSERT_NE(camera, nullptr);
    // The accessor returns the default whether or not the field is stored, so only CheckField can
    // prove its absence. The cast is needed because generated tables inherit from Table privately.
    EXPECT_FALSE(reinterpret_cast<const flatbuffers::Table*>(camera)->CheckField(schema::Camera::VT_PERSPECTIVE));
    EXPECT_FALSE(reinterpret_cast<const flatbuffers::Table*>(camera)->CheckField(schema::Camera::VT_FIELD_OF_VIEW));
    decoded = project::DecodeProject(stored);
    ASSERT_TRUE(decoded) << decoded.error();
    ASSERT_TRUE(decoded->camera.has_value());
    EXPECT_TRUE(decoded->camera->IsPerspective());
    EXPECT_EQ(decoded->camera->GetFieldOfView(), 45.0);
    const model::Entities root = decoded->model.GetEntities();
    // Only the root's own square is counted. The square inside Part is reached through the one
    // component instance.
    EXPECT_EQ(root.GetFaces().size(), 1u);
    EXPECT_EQ(root.GetEdges().size(), 4u);
    EXPECT_EQ(root.GetComponentInstances().size(), 1u);
    EXPECT_EQ(fixtures::ValidationError(decoded->model), "");
}

// Sizes at and past the limits. The spans past the limit are never read (the
// size is checked first), so they may be longer than their memory.
TEST(ProjectDecoder, SizeLimits) {
    const std::vector<std::uint8_t> small = Pack(*ValidProject());
    // One past the largest signed 32-bit value, and on the next line that value itself; both are
    // refused by size alone.
    EXPECT_EQ(DecodeError(std::span(small.data(), std::size_t{1} << 31)), kSize);
    EXPECT_EQ(DecodeError(std::span(small.data(), std::size_t{0x7FFFFFFF})), kSize);

    // 2,147,483,646 bytes pass the size check and reach the verifier. Untouched
    // pages of an anonymous mapping read as zero and take no memory.
    constexpr std::size_t kLargest = 0x7FFFFFFE;
    void* mapped = ::mmap(nullptr, kLargest, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    // Stops the test here if the address range cannot be had, because the writes below need it.
    ASSERT_NE(mapped, MAP_FAILED);
    auto* bytes = static_cast<std::uint8_t*>(mapped);
    // The prefix must match the length, 2,147,483,646 - 4 = 2,147,483,642, or the file would be
    // refused as truncated and never get past the size check.
    const std::uint32_t prefix = kLargest - 4;
    std::memcpy(bytes, &prefix, 4);
    // Written so that the identifier is not what fails. The root offset in bytes 4 to 7 stays
    // zero, which leaves no root table for the verifier to accept.
    std::memcpy(bytes + 8, "ZELT", 4);
    // Getting the structure message and not the size message is the proof that this length passed
    // the size check.
    EXPECT_EQ(DecodeError(std::span<const std::uint8_t>(bytes, kLargest)), kStructure);
    ::munmap(mapped, kLargest);
}

TEST(ProjectDecoder, DecodesFromAnUnalignedStart) {
    const auto bytes = project::EncodeProject(MakeRepresentativeModel(), MakeOrthographicCamera());
    ASSERT_TRUE(bytes) << bytes.error();
    // One spare byte at the front moves the file off the alignment that the allocation provides.
    std::vector<std::uint8_t> shifted(bytes->size() + 1);
    std::copy(bytes->begin(), bytes->end(), shifted.begin() + 1);
    const std::span<const std::uint8_t> unaligned(shifted.data() + 1, bytes->size());
    // Checks the misalignment itself; on an aligned start the test would pass without showing
    // anything.
    ASSERT_NE(reinterpret_cast<std::uintptr_t>(unaligned.data()) % 8, 0u);
    const auto decoded = project::DecodeProject(unaligned);
    ASSERT_TRUE(decoded) << decoded.error();
    // Compared with a freshly made model, so values misread from the shifted bytes would show up
    // as a difference.
    EXPECT_EQ(Describe(decoded->model), Describe(MakeRepresentativeModel()));
    EXPECT_EQ(fixtures::ValidationError(decoded->model), "");
}

// More than 1,000,000 tables written by the encoder still read: the limit
// grows with the file.
TEST(ProjectDecoder, LargeEncodedFilesPassTheTableLimit) {
    // Each guide is a table of its own, so the guides alone exceed 1,000,000 tables before the
    // root and its contents are counted.
    constexpr std::size_t kGuides = 1'000'001;
    model::ModelBuilder builder;
    for (std::size_t i = 0; i < kGuides; ++i) {
        // Each guide gets its own x, up to 1,000,000, so no two coincide and all stay far inside
        // the coordinate limit of 1e15.
        builder.AddGuide(builder.GetEntities(), {static_cast<double>(i), 0, 0}, {0, 0, 1});
    }
    const auto bytes = project::EncodeProject(fixtures::Finish(builder), std::nullopt);
    ASSERT_TRUE(bytes) << bytes.error();
    const auto decoded = project::DecodeProject(*bytes);
    ASSERT_TRUE(decoded) << decoded.error();
    EXPECT_EQ(decoded->model.GetEntities().GetGuides().size(), kGuides);
}

// A stored vector of length zero is not the same as an absent one. Leaving out a required vector
// would give the structure message too, and the sharing cases would then pass for the wrong
// reason.
template <typename T>
flatbuffers::Offset<flatbuffers::Vector<flatbuffers::Offset<T>>> NoTables(flatbuffers::FlatBufferBuilder& builder) {
    return builder.CreateVector(std::vector<flatbuffers::Offset<T>>{});
}

// An Entities table with `vertices` vertices at the origin, `edges` edges from
// vertex 0 to 0, and the given loops; nothing else.
flatbuffers::Offset<schema::Entities> RawEntities(flatbuffers::FlatBufferBuilder& builder, std::size_t vertices,
                                                  std::size_t edges,
                                                  const std::vector<flatbuffers::Offset<schema::Loop>>& loops = {}) {
    const std::vector<schema::Vec3> points(vertices, schema::Vec3(0, 0, 0));
    std::vector<flatbuffers::Offset<schema::Edge>> edge_tables;
    for (std::size_t i = 0; i < edges; ++i) edge_tables.push_back(schema::CreateEdge(builder));
    // A FlatBuffers table cannot be started while another is open. The vectors are created as
    // arguments, so all of them are finished before the Entities table begins.
    return schema::CreateEntities(builder, builder.CreateVectorOfStructs(points), builder.CreateVector(edge_tables),
                                  NoTables<schema::Curve>(builder), builder.CreateVector(loops),
                                  NoTables<schema::Face>(builder), NoTables<schema::Placement>(builder));
}

// Takes offsets instead of objects, so one table can be referred to many times. The object API
// cannot produce such a file, because there each parent owns its children and packs them
// separately.
std::vector<std::uint8_t> RawProject(flatbuffers::FlatBufferBuilder& builder, flatbuffers::Offset<schema::Entities> root,
                                     const std::vector<flatbuffers::Offset<schema::ComponentDefinition>>& definitions) {
    const auto project = schema::CreateProject(builder, 1, 0, 3, true, NoTables<schema::Material>(builder),
                                               builder.CreateVector(definitions), root);
    schema::FinishSizePrefixedProjectBuffer(builder, project);
    return {builder.GetBufferPointer(), builder.GetBufferPointer() + builder.GetSize()};
}

// Small files whose tables are shared so that validating and building them
// would take far more work than their size: refused as malformed.
TEST(ProjectDecoder, SharedTablesCannotMultiplyTheWork) {
    // Every case stays small by storing a table once and repeating its offset, while a reader that
    // follows each offset would visit the contents again every time.
    struct Case {
        const char* name;
        std::function<std::vector<std::uint8_t>()> bytes;
    };
    const std::vector<Case> cases = {
        // Over 10^6 table visits: the verifier's limit.
        {"1001 definitions sharing one context of 1001 edges",
         [] {
             flatbuffers::FlatBufferBuilder builder(1024);
             const auto shared = RawEntities(builder, 1, 1001);
             const auto name = builder.CreateString("D");
             // The definition table is created once, and the vector repeats its offset 1001 times.
             // Following each one leads to 1001 * 1001 = 1,002,001 edge visits.
             const std::vector definitions(1001, schema::CreateComponentDefinition(builder, name, shared));
             return RawProject(builder, shared, definitions);
         }},
        // Few tables, but 200 x 1000 vertices to check and build.
        {"200 definitions sharing one context of 1000 vertices",
         [] {
             flatbuffers::FlatBufferBuilder builder(1024);
             // The vertices are structs in a single vector, so they add no tables to count.
             // Followed through 200 definitions they still amount to 200,000 vertices, which a
             // limit on tables alone would not notice.
             const auto shared = RawEntities(builder, 1000, 0);
             const auto name = builder.CreateString("D");
             const std::vector definitions(200, schema::CreateComponentDefinition(builder, name, shared));
             return RawProject(builder, RawEntities(builder, 0, 0), definitions);
         }},
        // 2000 loops sharing one list of 1000 edge uses.
        {"2000 loops sharing one table of 1000 edge uses",
         [] {
             flatbuffers::FlatBufferBuilder builder(1024);
             const std::vector<schema::EdgeUse> uses(1000, schema::EdgeUse(0, false));
             const auto loop = schema::CreateLoop(builder, builder.CreateVectorOfStructs(uses));
             // One loop table listed 2000 times stands for 2000 * 1000 = 2,000,000 edge uses.
             const std::vector loops(2000, loop);
             // One vertex and one edge make the uses of edge 0 valid references, so the refusal
             // does not hang on a bad index.
             return RawProject(builder, RawEntities(builder, 1, 1, loops), {});
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<std::uint8_t> bytes = c.bytes();
        // Confirms that the file really is small, under 65,536 bytes, so that its size cannot
        // justify the work it asks for.
        EXPECT_LT(bytes.size(), 64u * 1024u);
        // The structure message shows that the refusal comes before the geometry rules. The loops
        // in the last case belong to no face, for instance, and would otherwise be reported as
        // unowned.
        EXPECT_EQ(DecodeError(bytes), kStructure);
    }
}

}  // namespace
}  // namespace project_test
