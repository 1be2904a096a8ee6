// The scene table (a unit cube at the root, a triangle definition placed
// twice, a textured material, a layer, a scene, a style, units) written as a
// ZIP-kind file and read back whole, checked against one table of counts.
#include <gtest/gtest.h>

#include "SkpLegacyWriter.h"
#include "SkpTestSupport.h"
#include "openskp/EntityWalker.h"
#include "openskp/Reader.h"

namespace skp_test {
namespace {

// Writes one small scene with the test writers, parses the bytes back and compares the result with
// SceneTableCounts, so that both container kinds are held to the same numbers. The ZIP test also
// covers scenes, styles and units; the legacy test repeats the geometry over several versions and
// material counts through ExpectSceneGeometry. CubeRecordTree stops at the raw result, before ids
// are turned into names. A change to the scene in the writers has to be matched in the counts, and
// in the literals written out here.
TEST(SceneTable, ZipKindReadsBackWhole) {
    const SceneTableCounts expected;
    const Bytes file = SceneTableZipKind();
    Recorder recorder;
    const openskp::ParsedModel model = openskp::parse_bytes(file, recorder.Options());

    EXPECT_EQ(model.version, "{21.0.339}");
    EXPECT_EQ(model.units, expected.units);
    EXPECT_EQ(model.root.vertices.size(), expected.root_vertices);
    EXPECT_EQ(model.root.edges.size(), expected.root_edges);
    EXPECT_EQ(model.root.faces.size(), expected.root_faces);
    EXPECT_EQ(model.root.instances.size(), expected.root_instances);
    for (const auto& [id, face] : model.root.faces) {
        ASSERT_EQ(face.loops.size(), 1u);
        EXPECT_EQ(face.loops[0].size(), 4u);
        EXPECT_TRUE(face.front_material_id);
    }
    // Fatal on purpose: begin() is dereferenced next, which is valid only if a definition exists.
    ASSERT_EQ(model.definitions.size(), expected.definitions);
    const auto& triangle = model.definitions.begin()->second;
    EXPECT_EQ(triangle.name, expected.definition_name);
    EXPECT_EQ(triangle.vertices.size(), expected.definition_vertices);
    EXPECT_EQ(triangle.edges.size(), expected.definition_edges);
    EXPECT_EQ(triangle.faces.size(), expected.definition_faces);
    for (const auto& instance : model.root.instances) {
        EXPECT_EQ(instance.definition_id, triangle.id);
        EXPECT_EQ(instance.definition_guid, triangle.guid);
        EXPECT_EQ(instance.layer, expected.layer);
        EXPECT_EQ(instance.transform.size(), 13u);
    }

    std::vector<std::string> layer_names;
    for (const auto& layer : model.layers) layer_names.push_back(layer.name);
    EXPECT_EQ(layer_names, (std::vector<std::string>{"Layer0", expected.layer}));
    EXPECT_EQ(model.layers[0].red, 136);
    EXPECT_EQ(model.layers[0].green, 136);
    EXPECT_EQ(model.layers[0].blue, 136);

    // Found by name, so the test does not depend on where the material stands in the list.
    const auto textured = std::find_if(model.materials.begin(), model.materials.end(),
                                       [&](const auto& m) { return m.name == expected.textured_material; });
    ASSERT_NE(textured, model.materials.end());
    ASSERT_TRUE(textured->texture);
    ASSERT_TRUE(textured->texture->image_bytes);
    EXPECT_EQ(textured->texture->image_bytes->size(), expected.texture_bytes);
    ASSERT_TRUE(textured->id);
    // The id must lead back to the same element: the distance from begin() is the material's
    // position, and the index map has to hold that number.
    EXPECT_EQ(model.material_index_by_id.at(*textured->id),
              static_cast<std::size_t>(textured - model.materials.begin()));

    ASSERT_EQ(model.scenes.size(), expected.scenes);
    EXPECT_EQ(model.scenes[0].name, expected.scene_name);
    EXPECT_EQ(model.scenes[0].layer_names, (std::vector<std::string>{expected.layer}));
    ASSERT_EQ(model.styles.size(), expected.styles);
    EXPECT_EQ(model.styles[0].name, expected.style_name);
    EXPECT_EQ(model.styles[0].color_4000, (openskp::RawRgb{255, 255, 255}));

    // front() and back() need a non-empty list, so this check is fatal and comes first. The exact
    // count further down then rules out any extra message, such as a warning about a layer that
    // could not be resolved.
    ASSERT_GE(recorder.logs.size(), 2u);
    EXPECT_EQ(recorder.logs.front(), std::make_pair(1, "Parsing buffer (" + std::to_string(file.size()) + " bytes)"));
    EXPECT_EQ(recorder.logs.back(), std::make_pair(1, std::string("Parse complete: 1 defs")));
    EXPECT_EQ(recorder.logs.size(), 2u);
    ExpectInvariants(model);
}

TEST(SceneTable, CubeRecordTree) {
    // The root record alone, through the walker: 8 vertices, 12 edges, 6 faces of
    // one 4-use loop each, and a placement of 13 numbers.
    PlacementSpec placement;
    placement.definition_id = 500;
    placement.transform = Translation(1, 2, 3);
    const Bytes file = SceneTableZipKind();
    const auto raw = openskp::parse_raw_buffer(file, {});
    const auto& root = raw.root.entities;
    EXPECT_EQ(root.vertices.size(), 8u);
    EXPECT_EQ(root.edges.size(), 12u);
    EXPECT_EQ(root.faces.size(), 6u);
    for (const auto& [id, face] : root.faces) {
        ASSERT_EQ(face.loops.size(), 1u);
        EXPECT_EQ(face.loops[0].size(), 4u);
    }
    ASSERT_EQ(root.instances.size(), 2u);
    EXPECT_EQ(root.instances[0].transform.size(), 13u);
    // In the raw result the layer is still its id as text; the tests on the parsed model see the
    // name instead.
    EXPECT_EQ(root.instances[0].layer, "2");

    // One placement alone in a container, so its transform can be compared number by number and
    // not just by length.
    const Bytes single = Container("F601", {Placement(placement)});
    const auto nodes = openskp::parse_tlv_tree(single, 0, single.size());
    openskp::RawEntities entities;
    // The scan is given the container's children, not the container node itself.
    openskp::scan_entities(nodes[0].children, entities);
    ASSERT_EQ(entities.instances.size(), 1u);
    EXPECT_EQ(entities.instances[0].transform, Translation(1, 2, 3));
}

// The cube, the triangle definition and its two placements, by count.
void ExpectSceneGeometry(const openskp::ParsedModel& model, const SceneTableCounts& expected) {
    // A fatal check in here leaves only this helper; the calling test carries on with its own
    // checks.
    EXPECT_EQ(model.root.vertices.size(), expected.root_vertices);
    EXPECT_EQ(model.root.edges.size(), expected.root_edges);
    EXPECT_EQ(model.root.faces.size(), expected.root_faces);
    EXPECT_EQ(model.root.instances.size(), expected.root_instances);
    for (const auto& [id, face] : model.root.faces) {
        ASSERT_EQ(face.loops.size(), 1u);
        EXPECT_EQ(face.loops[0].size(), 4u);
        ASSERT_TRUE(face.front_material_id);
        // Having a material id is not enough: it must also be present in the index map, or the
        // face could not be matched to a material.
        EXPECT_TRUE(model.material_index_by_id.contains(*face.front_material_id));
    }
    ASSERT_EQ(model.definitions.size(), expected.definitions);
    const auto& triangle = model.definitions.begin()->second;
    EXPECT_EQ(triangle.name, expected.definition_name);
    EXPECT_EQ(triangle.guid, "00112233445566778899AABBCCDDEEFF");
    EXPECT_EQ(triangle.vertices.size(), expected.definition_vertices);
    EXPECT_EQ(triangle.edges.size(), expected.definition_edges);
    EXPECT_EQ(triangle.faces.size(), expected.definition_faces);
    // The definition's guid is not compared for placements, because the legacy kind refers to the
    // definition by slot only. The ids must still agree.
    for (const auto& instance : model.root.instances) {
        EXPECT_EQ(instance.definition_id, triangle.id);
        EXPECT_EQ(instance.layer, expected.layer);
        EXPECT_EQ(instance.transform.size(), 13u);
    }
}

// The same scene in the legacy kind, at each stored version, with two
// materials (slot base from the second material) and with one (layer probe).
// The legacy kind stores no scenes, styles or units, and its placements name
// their definition by slot only.
TEST(SceneTable, LegacyKindReadsBackWithTheSameCounts) {
    const SceneTableCounts expected;
    // Four versions with two material counts make eight files, and the trace names the combination
    // that failed.
    for (const char* version : {"{8.0}", "{16.1}", "{17.0}", "{20.0}"}) {
        for (const int materials : {2, 1}) {
            SCOPED_TRACE(std::string(version) + " with " + std::to_string(materials) + " material(s)");
            const Bytes file = SceneTableLegacyKind(version, materials);
            Recorder recorder;
            const openskp::ParsedModel model = openskp::parse_bytes(file, recorder.Options());
            EXPECT_EQ(model.version, version);
            EXPECT_FALSE(model.units);
            ExpectSceneGeometry(model, expected);
            ASSERT_EQ(model.layers.size(), 2u);
            EXPECT_EQ(model.layers[0].name, "Layer0");
            EXPECT_EQ(model.layers[0].red, 136);
            EXPECT_EQ(model.layers[0].green, 136);
            EXPECT_EQ(model.layers[0].blue, 136);
            EXPECT_FALSE(model.layers[0].flag);
            EXPECT_EQ(model.layers[1].name, expected.layer);

            const auto textured = std::find_if(model.materials.begin(), model.materials.end(),
                                               [&](const auto& m) { return m.name == expected.textured_material; });
            ASSERT_NE(textured, model.materials.end());
            ASSERT_TRUE(textured->texture);
            EXPECT_EQ(textured->texture->file_name, "wood.jpg");
            ASSERT_TRUE(textured->texture->image_bytes);
            EXPECT_EQ(textured->texture->image_bytes->size(), expected.texture_bytes);
            // The textured material must be found in both runs, so it is the one that remains when
            // only one material is written.
            EXPECT_EQ(model.materials.size(), static_cast<std::size_t>(materials));
            EXPECT_TRUE(model.scenes.empty());
            EXPECT_TRUE(model.styles.empty());

            const std::string size = std::to_string(file.size());
            // The whole list is compared, so a missing, additional or reordered message fails. The
            // buffer size appears twice because both the general entry and the legacy walker
            // report it, and both must give the full file size.
            EXPECT_EQ(recorder.logs, (std::vector<std::pair<int, std::string>>{
                                         {1, "Parsing buffer (" + size + " bytes)"},
                                         {0, "Detected legacy MFC container; routing to legacy walker"},
                                         {1, "Parsing legacy MFC container (" + size + " bytes)"},
                                         {1, "Parse complete: 1 defs"}}));
            // The scene has a single definition, so progress is reported once, as 1 of 1.
            ASSERT_EQ(recorder.progress.size(), 1u);
            EXPECT_EQ(recorder.progress[0].stage, openskp::ParseStage::legacy_defs);
            EXPECT_EQ(recorder.progress[0].current, 1u);
            EXPECT_EQ(recorder.progress[0].total, 1u);
            ExpectInvariants(model);

            // The raw result names only one layer although the model above has two: "Layer0" has a
            // flag entry but no id of its own in the name table, and id 1 in particular must not
            // appear there.
            const auto raw = openskp::parse_raw_buffer(file, {});
            EXPECT_FALSE(raw.layer_names.contains(1));
            EXPECT_EQ(raw.layer_names.size(), 1u);
            EXPECT_FALSE(raw.layer_flags.at("Layer0"));
        }
    }
}

}  // namespace
}  // namespace skp_test
