// Legacy-kind SketchUp files written by the test writer, imported whole: placed
// images, groups and component instances as the files of each version mark
// them, and which placements the import note reports.
#include <gtest/gtest.h>

#include <fstream>

#include "ScratchFiles.h"
#include "SkpImportSupport.h"
#include "SkpLegacyWriter.h"
#include "fixtures/ModelFixtures.h"
#include "model/Component.h"
#include "project/ProjectCodec.h"
#include "project/SkpImport.h"

namespace {

using namespace skp_import_test;
using project_test::ScratchFolder;

std::expected<project::SkpImportResult, project::SkpImportError> ImportBytes(const skp_test::Bytes& bytes) {
    ScratchFolder folder;
    const std::filesystem::path path = folder / "legacy.skp";
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    return project::ImportSkpFile(path);
}

void ExpectSavesAndReopens(const project::SkpImportResult& imported) {
    auto bytes = project::EncodeProject(imported.model, std::nullopt);
    ASSERT_TRUE(bytes.has_value()) << bytes.error();
    auto decoded = project::DecodeProject(*bytes);
    ASSERT_TRUE(decoded.has_value()) << decoded.error();
    EXPECT_EQ(CountsOf(decoded->model.GetEntities()), CountsOf(imported.model.GetEntities()));
    EXPECT_EQ(decoded->model.GetEntities().GetGroups().size(), imported.model.GetEntities().GetGroups().size());
}

// A placed image ("CImage") stores twelve values where instances store
// thirteen; every legacy file holding one failed with "instance '' has a
// transform with 12 values; expected 13 or 16". The image now lands where its
// twelve values put it, beside the file's component instance.
TEST(ImportLegacySkpFile, PlacedImagesArePlacedFromTheirTwelveValues) {
    for (const char* version : {"{8.0}", "{16.1}", "{17.0}", "{18.0}", "{20.0}"}) {
        SCOPED_TRACE(version);
        auto imported = ImportBytes(skp_test::LegacyWithEverything(version));
        ASSERT_TRUE(imported.has_value()) << imported.error().message;
        EXPECT_EQ(fixtures::ValidationError(imported->model), "");
        const std::vector<model::ComponentInstance> placed = imported->model.GetEntities().GetComponentInstances();
        ASSERT_EQ(placed.size(), 2u);
        EXPECT_EQ(placed[0].GetName(), "Door#1");
        EXPECT_EQ(placed[0].GetTransformation(),
                  cgmath::Affine3<double>::Translation({1 * 0.0254, 2 * 0.0254, 3 * 0.0254}));
        EXPECT_EQ(placed[1].GetDefinition().GetName(), "Picture");
        EXPECT_EQ(placed[1].GetTransformation(), cgmath::Affine3<double>::Translation({5 * 0.0254, 5 * 0.0254, 0}));
        EXPECT_TRUE(imported->notes.empty());  // an instance and an image: both known
        ExpectSavesAndReopens(*imported);
    }
}

// A legacy file holding a figure placed as a component instance and a table
// placed as a group, in the layouts of the 2017 and 2018 versions (newer
// attribute links, the wider definition head) with the group class recorded at
// schema 0 (no trailer) or 1 (trailer), and the group's definition flagged.
// Groups came in as components and both placements were reported as
// unclassifiable.
skp_test::Bytes FigureAndGroupedTable(const std::string& version, std::uint16_t group_schema) {
    std::uint64_t walls = 0, figure = 0, table = 0;
    skp_test::LegacyFileSpec spec;
    spec.version = version;
    spec.materials = [](skp_test::LegacyWriter& w) {
        w.Material("Skin", {200, 150, 120, 255});
        w.Material("Oak", {150, 100, 50, 255});
        return 2u;
    };
    spec.layers = [&](skp_test::LegacyWriter& w) {
        walls = w.Layer("Layer0", {255, 255, 255});
        return std::vector<std::uint64_t>{walls};
    };
    const auto triangle = [](skp_test::LegacyWriter& w, double size) {
        const skp_test::Point a{0, 0, 0}, b{size, 0, 0}, c{0, size, 0};
        const std::uint64_t e1 = w.Edge(a, b), e2 = w.Edge(b, c), e3 = w.Edge(c, a);
        w.Face({{{e1, false}, {e2, false}, {e3, false}}}, {0, 0, 1, 0});
        return 4u;
    };
    spec.definitions = [&](skp_test::LegacyWriter& w) {
        figure = w.Definition("00112233445566778899AABBCCDDEEFF", "Figure", [&] { return triangle(w, 10); });
        table = w.Definition("FFEEDDCCBBAA99887766554433221100", "Group#1", [&] { return triangle(w, 30); }, 1);
        return 2u;
    };
    spec.root = [&](skp_test::LegacyWriter& w) {
        w.Instance(figure, skp_test::Translation(40, 0, 0), "Figure");
        w.Group(table, skp_test::Translation(0, 40, 0), "Table", group_schema);
        w.Group(table, skp_test::Translation(0, 80, 0), "", group_schema);
        return 3u;
    };
    return skp_test::LegacyFile(spec);
}

TEST(ImportLegacySkpFile, GroupsImportAsGroupsAndComponentInstancesAsComponents) {
    struct Case {
        std::string version;
        std::uint16_t group_schema;
    };
    for (const Case& c : {Case{"{17.0.18899}", 0}, Case{"{17.0.18899}", 1}, Case{"{18.0.16975}", 0},
                          Case{"{18.0.16975}", 1}}) {
        SCOPED_TRACE(c.version + " group schema " + std::to_string(c.group_schema));
        auto imported = ImportBytes(FigureAndGroupedTable(c.version, c.group_schema));
        ASSERT_TRUE(imported.has_value()) << imported.error().message;
        EXPECT_EQ(fixtures::ValidationError(imported->model), "");
        const model::Entities root = imported->model.GetEntities();
        const std::vector<model::ComponentInstance> instances = root.GetComponentInstances();
        ASSERT_EQ(instances.size(), 1u);
        EXPECT_EQ(instances[0].GetName(), "Figure");
        EXPECT_EQ(instances[0].GetTransformation(), cgmath::Affine3<double>::Translation({40 * 0.0254, 0, 0}));
        const std::vector<model::Group> groups = root.GetGroups();
        ASSERT_EQ(groups.size(), 2u);
        EXPECT_EQ(groups[0].GetName(), "Table");
        EXPECT_EQ(groups[0].GetDefinition().GetName(), "Group#1");
        EXPECT_EQ(groups[0].GetTransformation(), cgmath::Affine3<double>::Translation({0, 40 * 0.0254, 0}));
        EXPECT_EQ(groups[1].GetTransformation(), cgmath::Affine3<double>::Translation({0, 80 * 0.0254, 0}));
        EXPECT_EQ(CountsOf(groups[0].GetDefinition().GetEntities()), (Counts{3, 3, 1, 1, 0}));
        EXPECT_TRUE(imported->notes.empty());
        ExpectSavesAndReopens(*imported);
    }
}

}  // namespace
