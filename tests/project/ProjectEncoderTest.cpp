// Encoding models: the round trip of one model holding every kind of stored
// data, the stored layouts the format fixes, and the refusals that return no bytes.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numbers>

#include "ProjectBuffers.h"
#include "ProjectModels.h"
#include "fixtures/ModelFixtures.h"
#include "model/ModelBuilder.h"
#include "project/ProjectCodec.h"

namespace project_test {
namespace {

const schema::Project& Root(const std::vector<std::uint8_t>& bytes) {
    return *schema::GetSizePrefixedProject(bytes.data());
}

// The presence of a field, which the generated accessors hide behind defaults.
bool Stores(const void* table, flatbuffers::voffset_t field) {
    return static_cast<const flatbuffers::Table*>(table)->CheckField(field);
}

TEST(ProjectEncoder, RoundTripKeepsEverythingStored) {
    const model::Model original = MakeRepresentativeModel();
    const auto bytes = project::EncodeProject(original, MakeOrthographicCamera());
    ASSERT_TRUE(bytes) << bytes.error();
    auto decoded = project::DecodeProject(*bytes);
    ASSERT_TRUE(decoded) << decoded.error();

    EXPECT_EQ(Describe(decoded->model), Describe(original));
    EXPECT_EQ(decoded->model.GetUnitSettings(), (model::UnitSettings{2, 5, 0}));
    EXPECT_EQ(decoded->camera, MakeOrthographicCamera());
    EXPECT_EQ(fixtures::ValidationError(decoded->model), "");
    const model::Entities root = decoded->model.GetEntities();
    EXPECT_EQ(root.GetVertices().size(), 8u + 24u + 4u);
    EXPECT_EQ(root.GetEdges().size(), 8u + 24u + 3u);
    EXPECT_EQ(root.GetLoops().size(), 3u);
    EXPECT_EQ(root.GetFaces().size(), 2u);
    EXPECT_EQ(root.GetGroups().size(), 1u);
    EXPECT_EQ(root.GetComponentInstances().size(), 2u);
    EXPECT_EQ(root.GetGuides().size(), 2u);
    EXPECT_EQ(decoded->model.GetDefinitions().size(), 2u);
    EXPECT_EQ(decoded->model.GetMaterials().size(), 2u);
}

// A context whose ids lie far apart (two root squares made before and after a
// definition of a hundred) is indexed apart from the dense one of the
// definition: both round trip whole, each face on its own vertices.
TEST(ProjectEncoder, RoundTripOfContextsWithSpreadAndDenseIds) {
    model::ModelBuilder builder;
    const model::Entities root = builder.GetEntities();
    fixtures::AddSquare(builder, root, {0, 0, 0});
    const model::ComponentDefinition part = builder.AddComponentDefinition("Part");
    for (int i = 0; i < 100; ++i) fixtures::AddSquare(builder, part.GetEntities(), {2.0 * i, 0, 0});
    fixtures::AddSquare(builder, root, {5, 5, 0});
    builder.AddComponentInstance(root, "", part, cgmath::Affine3<double>::Translation({0, 10, 0}));
    const model::Model original = fixtures::Finish(builder);

    const auto bytes = project::EncodeProject(original, std::nullopt);
    ASSERT_TRUE(bytes) << bytes.error();
    auto decoded = project::DecodeProject(*bytes);
    ASSERT_TRUE(decoded) << decoded.error();
    EXPECT_EQ(Describe(decoded->model), Describe(original));
    EXPECT_EQ(decoded->model.GetEntities().GetFaces().size(), 2u);
    EXPECT_EQ(decoded->model.GetDefinitions().front().GetEntities().GetFaces().size(), 100u);
    const auto again = project::EncodeProject(decoded->model, std::nullopt);
    ASSERT_TRUE(again) << again.error();
    EXPECT_EQ(*again, *bytes);
}

// Names of placements are not counted when the output buffer is sized: a
// thousand long ones make the buffer grow while encoding, and the model still
// round trips whole to the same bytes.
TEST(ProjectEncoder, RoundTripOfPlacementsBeyondTheFirstBufferSize) {
    constexpr int kPlacements = 1000;
    constexpr std::size_t kNameLength = 500;
    model::ModelBuilder builder;
    const model::Entities root = builder.GetEntities();
    const model::ComponentDefinition part = builder.AddComponentDefinition("Part");
    fixtures::AddSquare(builder, part.GetEntities(), {0, 0, 0});
    for (int i = 0; i < kPlacements; ++i) {
        const std::string name(kNameLength, static_cast<char>('a' + i % 26));
        builder.AddComponentInstance(root, name, part, cgmath::Affine3<double>::Translation({double(i), 0, 0}));
    }
    const model::Model original = fixtures::Finish(builder);

    const auto bytes = project::EncodeProject(original, std::nullopt);
    ASSERT_TRUE(bytes) << bytes.error();
    EXPECT_GT(bytes->size(), kPlacements * kNameLength);
    auto decoded = project::DecodeProject(*bytes);
    ASSERT_TRUE(decoded) << decoded.error();
    EXPECT_EQ(Describe(decoded->model), Describe(original));
    const auto again = project::EncodeProject(decoded->model, std::nullopt);
    ASSERT_TRUE(again) << again.error();
    EXPECT_EQ(*again, *bytes);
}

// One Curve table per curve, at its first edge; a group and an instance of one
// definition share its index; definitions may place ones listed after them.
TEST(ProjectEncoder, StoredLayout) {
    const auto bytes = project::EncodeProject(MakeRepresentativeModel(), std::nullopt);
    ASSERT_TRUE(bytes) << bytes.error();
    const schema::Project& project = Root(*bytes);
    EXPECT_EQ(project.camera(), nullptr);
    const schema::Entities& root = *project.entities();
    ASSERT_EQ(root.curves()->size(), 2u);
    EXPECT_TRUE(root.curves()->Get(0)->is_arc());
    EXPECT_EQ(root.curves()->Get(0)->edges()->Get(0), 8u);  // the circle's edges follow the holed face's 8
    EXPECT_FALSE(root.curves()->Get(1)->is_arc());
    EXPECT_EQ(root.curves()->Get(1)->edges()->size(), 3u);
    EXPECT_EQ(root.curves()->Get(1)->edges()->Get(0), 32u);
    EXPECT_FALSE(Stores(root.curves()->Get(1), schema::Curve::VT_CENTER));

    const auto& placements = *root.placements();
    ASSERT_EQ(placements.size(), 3u);
    EXPECT_TRUE(placements.Get(0)->is_group());
    EXPECT_FALSE(placements.Get(1)->is_group());
    EXPECT_EQ(placements.Get(0)->definition(), 1u);
    EXPECT_EQ(placements.Get(1)->definition(), 1u);
    EXPECT_EQ(placements.Get(2)->definition(), 0u);
    EXPECT_EQ(project.definitions()->Get(0)->entities()->placements()->Get(0)->definition(), 1u);
    // An unpainted edge stores no material; a painted one its index.
    EXPECT_FALSE(Stores(root.edges()->Get(0), schema::Edge::VT_MATERIAL));
    EXPECT_EQ(root.edges()->Get(34)->material(), 0);
}

TEST(ProjectEncoder, TransformsAreStoredRowByRow) {
    const auto bytes = project::EncodeProject(MakeRepresentativeModel(), std::nullopt);
    ASSERT_TRUE(bytes) << bytes.error();
    const auto& placements = *Root(*bytes).entities()->placements();
    const auto values = [&](flatbuffers::uoffset_t i) {
        const auto& t = *placements.Get(i)->transform();
        return std::vector<double>(t.begin(), t.end());
    };
    // 90 degrees about +Z (x axis onto y) and a move by (1, 2, 3).
    EXPECT_EQ(values(0), (std::vector<double>{0, -1, 0, 1, 0, 0, 0, 0, 1, 1, 2, 3}));
    EXPECT_EQ(values(2), (std::vector<double>{1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0}));
}

TEST(ProjectEncoder, EmptyModel) {
    model::ModelBuilder builder(0);
    ASSERT_TRUE(builder.SetUnitSettings({0, 3, 1}));
    const auto bytes = project::EncodeProject(fixtures::Finish(builder), std::nullopt);
    ASSERT_TRUE(bytes) << bytes.error();
    ASSERT_GE(bytes->size(), 12u);
    std::uint32_t prefix = 0;
    std::memcpy(&prefix, bytes->data(), 4);
    EXPECT_EQ(prefix, bytes->size() - 4);
    EXPECT_EQ(std::string(bytes->begin() + 8, bytes->begin() + 12), "ZELT");
    EXPECT_EQ(bytes->size() % 4, 0u);

    const schema::Project& project = Root(*bytes);
    EXPECT_EQ(project.version(), 1u);
    // Default units are not stored.
    EXPECT_FALSE(Stores(&project, schema::Project::VT_LENGTH_UNIT));
    EXPECT_FALSE(Stores(&project, schema::Project::VT_PRECISION));
    EXPECT_FALSE(Stores(&project, schema::Project::VT_SHOW_UNIT_SUFFIX));
    EXPECT_EQ(project.materials()->size(), 0u);
    EXPECT_EQ(project.definitions()->size(), 0u);
    const schema::Entities& root = *project.entities();
    for (flatbuffers::voffset_t field :
         {schema::Entities::VT_VERTICES, schema::Entities::VT_EDGES, schema::Entities::VT_CURVES,
          schema::Entities::VT_LOOPS, schema::Entities::VT_FACES, schema::Entities::VT_PLACEMENTS,
          schema::Entities::VT_GUIDES}) {
        SCOPED_TRACE(field);
        EXPECT_TRUE(Stores(&root, field));
    }
    EXPECT_EQ(root.vertices()->size() + root.edges()->size() + root.curves()->size() + root.loops()->size() +
                  root.faces()->size() + root.placements()->size() + root.guides()->size(),
              0u);

    const auto decoded = project::DecodeProject(*bytes);
    ASSERT_TRUE(decoded) << decoded.error();
    EXPECT_EQ(decoded->model.GetUnitSettings(), (model::UnitSettings{0, 3, 1}));
    EXPECT_EQ(decoded->model.GetEntities().GetElements().size(), 0u);
    EXPECT_EQ(fixtures::ValidationError(decoded->model), "");
}

// A model with two materials, the first named `first_name`, a definition
// named `definition_name`, and the given unit and colour of the second material.
model::Model NamedModel(const std::string& first_name, const std::string& definition_name = "Part",
                        std::uint32_t unit = 4, float red = 0.5f) {
    model::ModelBuilder builder(unit);
    builder.AddMaterial(first_name, {0.1f, 0.2f, 0.3f, 1});
    builder.AddMaterial("Second", {red, 0.5f, 0.5f, 1});
    builder.AddComponentDefinition(definition_name);
    return fixtures::Finish(builder);
}

// The circle model with vertex 3 (a middle one) moved 1e-4 outwards, which the
// model kernel accepts and the project rules do not.
model::Model CircleWithVertexOffItsArc() {
    model::ModelBuilder builder;
    const model::Entities root = builder.GetEntities();
    std::vector<model::Vertex> vertices;
    for (int i = 0; i < 24; ++i) {
        const double angle = 2 * std::numbers::pi * i / 24;
        const double radius = i == 3 ? 1.0001 : 1.0;
        vertices.push_back(builder.AddVertex(root, {radius * std::cos(angle), radius * std::sin(angle), 0}));
    }
    std::vector<model::Edge> edges;
    for (int i = 0; i < 24; ++i) edges.push_back(builder.AddEdge(root, vertices[i], vertices[(i + 1) % 24]));
    model::ModelBuilder::ArcGeometry arc;
    arc.radius = 1;
    arc.end_angle = 2 * std::numbers::pi;
    arc.full_circle = true;
    builder.AddArcCurve(root, edges, arc);
    return fixtures::Finish(builder);
}

TEST(ProjectEncoder, RefusalsReturnNoBytes) {
    using P = cgmath::Point3<double>;
    const P eye{0, -10, 0}, target{0, 0, 0};
    const std::string bad_name = "\xC0\x80";
    struct Case {
        const char* name;
        model::Model model;
        std::optional<drawing::Camera> camera;
        const char* message;  // "" when the model must encode
    };
    const std::vector<Case> cases = {
        {"up parallel to the view, checked before the bad material name", NamedModel(bad_name),
         drawing::Camera(eye, target, {0, 1, 0}, true, 45), "Cannot save an invalid camera"},
        {"field of view 0", NamedModel("Paint"), drawing::Camera(eye, target, {0, 0, 1}, true, 0),
         "Cannot save an invalid camera"},
        {"field of view 180", NamedModel("Paint"), drawing::Camera(eye, target, {0, 0, 1}, false, 180),
         "Cannot save an invalid camera"},
        {"material name C0 80", NamedModel(bad_name), std::nullopt, "Cannot save a material name with invalid UTF-8"},
        {"material name ED A0 80", NamedModel("\xED\xA0\x80"), std::nullopt,
         "Cannot save a material name with invalid UTF-8"},
        {"material name U+10FFFF", NamedModel("\xF4\x8F\xBF\xBF"), std::nullopt, ""},
        {"definition name F4 90 80 80", NamedModel("Paint", "\xF4\x90\x80\x80"), std::nullopt,
         "Cannot save a definition name with invalid UTF-8"},
        {"arc vertex off its circle", CircleWithVertexOffItsArc(), std::nullopt,
         "Project arc vertices do not match its analytic circle"},
        {"NaN colour", NamedModel("Paint", "Part", 4, std::numeric_limits<float>::quiet_NaN()), std::nullopt,
         "Project contains invalid material color"},
        {"colour above 1", NamedModel("Paint", "Part", 4, 1.5f), std::nullopt,
         "Project contains invalid material color"},
        {"length unit 9", NamedModel("Paint", "Part", 9), std::nullopt, "Project contains invalid unit settings"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto bytes = project::EncodeProject(c.model, c.camera);
        EXPECT_EQ(bytes ? std::string() : bytes.error(), c.message);
    }
}

}  // namespace
}  // namespace project_test
