// SketchUp files written by the test writer, imported whole: what reaches the
// model, the errors of each stage with their kinds, and that every import can be
// saved as a project and read back.
#include <gtest/gtest.h>

#include <fstream>
#include <limits>

#include "ScratchFiles.h"
#include "SkpImportSupport.h"
#include "SkpTestWriter.h"
#include "drawing/Camera.h"
#include "fixtures/ModelFixtures.h"
#include "model/Component.h"
#include "project/ProjectCodec.h"
#include "project/SkpImport.h"

namespace {

using namespace skp_import_test;
using project::SkpImportError;
using project_test::ScratchFolder;

void WriteBytes(const std::filesystem::path& path, const skp_test::Bytes& bytes) {
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// Saves the import with its camera as a project and reads it back; the decoded
// model has the same counts at the root and in every definition.
void ExpectSavesAndReopens(const project::SkpImportResult& imported) {
    std::optional<drawing::Camera> camera;
    if (imported.camera) {
        camera = drawing::Camera(imported.camera->eye, imported.camera->target, imported.camera->up,
                                 imported.camera->perspective, imported.camera->field_of_view);
    }
    auto bytes = project::EncodeProject(imported.model, camera);
    ASSERT_TRUE(bytes.has_value()) << bytes.error();
    auto decoded = project::DecodeProject(*bytes);
    ASSERT_TRUE(decoded.has_value()) << decoded.error();
    EXPECT_EQ(fixtures::ValidationError(decoded->model), "");
    EXPECT_EQ(CountsOf(decoded->model.GetEntities()), CountsOf(imported.model.GetEntities()));
    const auto before = imported.model.GetDefinitions();
    const auto after = decoded->model.GetDefinitions();
    ASSERT_EQ(after.size(), before.size());
    for (std::size_t i = 0; i < before.size(); ++i) {
        EXPECT_EQ(after[i].GetName(), before[i].GetName());
        EXPECT_EQ(CountsOf(after[i].GetEntities()), CountsOf(before[i].GetEntities()));
    }
    EXPECT_EQ(decoded->model.GetMaterials().size(), imported.model.GetMaterials().size());
    EXPECT_EQ(decoded->camera.has_value(), camera.has_value());
}

// The reader's scene table: a 1-inch cube at the root, a triangle definition
// placed twice, one scene, units "Inches".
TEST(ImportSkpFile, TheSceneTableFile) {
    ScratchFolder folder;
    const std::filesystem::path path = folder / "scene.skp";
    WriteBytes(path, skp_test::SceneTableZipKind());
    auto imported = project::ImportSkpFile(path);
    ASSERT_TRUE(imported.has_value()) << imported.error().message;
    EXPECT_EQ(fixtures::ValidationError(imported->model), "");
    const model::Entities root = imported->model.GetEntities();
    EXPECT_EQ(CountsOf(root), (Counts{8, 12, 6, 6, 2}));
    EXPECT_DOUBLE_EQ(root.GetBounds()->max.z, 0.0254);
    ASSERT_EQ(imported->model.GetDefinitions().size(), 1u);
    const model::ComponentDefinition triangle = imported->model.GetDefinitions().front();
    EXPECT_EQ(triangle.GetName(), "Triangle");
    EXPECT_EQ(CountsOf(triangle.GetEntities()), (Counts{3, 3, 1, 1, 0}));
    const auto instances = root.GetComponentInstances();
    EXPECT_EQ(instances[0].GetTransformation(),
              cgmath::Affine3<double>::Translation({5 * 0.0254, 0, 0}));
    EXPECT_EQ(imported->model.GetLengthUnit(), 0u);
    EXPECT_EQ(imported->notes,
              (std::vector<project::SkpImportNote>{
                  {0, "2 placement(s) could not be classified as components or groups; imported as components."}}));
    ASSERT_TRUE(imported->camera.has_value());
    EXPECT_EQ(imported->camera->eye, (cgmath::Point3<double>{0, -10 * 0.0254, 2 * 0.0254}));
    EXPECT_EQ(imported->camera->field_of_view, 30.0);
    ExpectSavesAndReopens(*imported);
}

TEST(ImportSkpFile, ErrorsOfEachStage) {
    ScratchFolder folder;
    WriteBytes(folder / "a.txt", skp_test::SceneTableZipKind());
    WriteBytes(folder / "bad.skp", skp_test::Text("this is not a SketchUp model at all"));
    // An edge whose end vertex the file never defines.
    const skp_test::Bytes broken = skp_test::SkpFile({{"model.dat", skp_test::ModelData({skp_test::Container(
        "F601", {skp_test::Vertex(1, {0, 0, 0}), skp_test::Vertex(2, {1, 0, 0}), skp_test::Edge(7, 1, 3)})})}});
    WriteBytes(folder / "broken.skp", broken);
    struct Case {
        std::string name;
        SkpImportError error;  // the message's beginning; the reader's details for the log in full
    };
    const std::string missing = (folder / "missing.skp").string();
    const Case cases[] = {
        {"missing.skp", {0, "failed to read '" + missing + "': filesystem error: File not found"}},
        {"a.txt", {0, "failed to read '" + (folder / "a.txt").string() + "': Expected a .skp file, got: .txt"}},
        {"bad.skp",
         {1, "failed to parse '" + (folder / "bad.skp").string() + "': Not a valid SketchUp file (bad header magic)",
          "Not a valid SketchUp file (bad header magic) | stage=header"}},
        {"broken.skp", {2, "edge 7 references a missing vertex"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto imported = project::ImportSkpFile(folder / c.name);
        ASSERT_FALSE(imported.has_value());
        EXPECT_EQ(imported.error().kind, c.error.kind);
        EXPECT_EQ(imported.error().message.substr(0, c.error.message.size()), c.error.message);
        // The reader's stage and record details stay out of the message.
        EXPECT_EQ(imported.error().message.find(" | "), std::string::npos);
        EXPECT_EQ(imported.error().detail, c.error.detail);
    }
}

// Whatever the file's names and values, the imported model can be saved and
// read back.
TEST(ImportSkpFile, EveryImportSavesAndReopens) {
    openskp::ParsedModel names;
    names.definitions[1] = SquareDefinition(1, "Smile \xED\xA0\xBD\xED\xB8\x80");
    names.definitions[2] = SquareDefinition(2, "Caf\xE9");
    openskp::ParsedInstance odd = Instance("Door \xC0\xAF", 1);
    names.root.instances.push_back(odd);
    names.root.instances.push_back(Instance("ok", 2, Translation(20, 0, 0)));
    names.materials.push_back({});
    names.materials.back().name = "Stone \xFF";
    names.materials.back().opacity = std::numeric_limits<double>::quiet_NaN();

    openskp::ParsedModel woods;
    for (std::int64_t id : {20, 40}) {
        woods.materials.push_back({});
        woods.materials.back().name = "Wood";
        woods.materials.back().id = id;
    }
    woods.materials.pop_back();  // the reader keeps one entry per name and maps both ids to it
    woods.material_index_by_id = {{20, 0}, {40, 0}};
    AddSquare(woods.root, 1, 0, 0, 10, 0, 40);

    openskp::ParsedModel empty;

    struct Case {
        const char* name;
        const openskp::ParsedModel* parsed;
    };
    for (const Case& c : {Case{"names", &names}, Case{"two woods", &woods}, Case{"empty", &empty}}) {
        SCOPED_TRACE(c.name);
        auto converted = project::ConvertSkpModel(*c.parsed);
        ASSERT_TRUE(converted.has_value()) << converted.error().message;
        EXPECT_EQ(fixtures::ValidationError(converted->model), "");
        ExpectSavesAndReopens(*converted);
    }
    auto converted = project::ConvertSkpModel(names);
    ASSERT_TRUE(converted.has_value());
    EXPECT_EQ(converted->model.GetDefinitions()[0].GetName(), "Smile \xF0\x9F\x98\x80");
    EXPECT_EQ(converted->model.GetDefinitions()[1].GetName(), "Caf\xEF\xBF\xBD");
    EXPECT_EQ(converted->model.GetEntities().GetComponentInstances()[0].GetName(),
              "Door \xEF\xBF\xBD\xEF\xBF\xBD");
    EXPECT_EQ(converted->model.GetMaterials()[0].GetName(), "Stone \xEF\xBF\xBD");
    EXPECT_EQ(converted->model.GetMaterials()[0].GetColor().alpha, 1.0f);
    EXPECT_EQ(CountsOf(converted->model.GetEntities()), (Counts{0, 0, 0, 0, 2}));
}

}  // namespace
