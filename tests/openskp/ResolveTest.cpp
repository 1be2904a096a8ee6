// Resolution of a raw parse into the parsed model, on hand-built raw results.
#include <gtest/gtest.h>

#include "SkpTestSupport.h"
#include "openskp/Resolve.h"

namespace skp_test {
namespace {

using openskp::ParsedModel;
using openskp::RawInstance;
using openskp::RawMaterial;
using openskp::RawParsed;

// Builds raw parse results by hand, moves them into resolve_raw_parsed and checks the model that
// comes out, with no file or byte format involved. Because the raw result is moved away, each test
// fills a fresh one and keeps separately whatever it wants to look at afterwards. Materials are
// shared pointers, so the same object can stand in both the name map and the folder map, which the
// material test depends on. Only red is set besides the name; the other colour channels keep their
// defaults.
std::shared_ptr<RawMaterial> Material(const std::string& name, int red = 10) {
    auto material = std::make_shared<RawMaterial>();
    material->name = name;
    material->red = red;
    return material;
}

TEST(Resolution, DefaultsOfAnEmptyResult) {
    RawParsed raw;
    raw.version = "{21.0.1}";
    const ParsedModel model = openskp::resolve_raw_parsed(std::move(raw), {});
    EXPECT_EQ(model.version, "{21.0.1}");
    EXPECT_TRUE(model.definitions.empty());
    EXPECT_EQ(model.root.guid, "ROOT");
    EXPECT_EQ(model.root.name, "ROOT_MODEL");
    EXPECT_EQ(model.root.id, 0);
    // These values come from default construction alone, without a resolve call.
    const ParsedModel plain;
    EXPECT_EQ(plain.version, "unknown");
    EXPECT_FALSE(plain.units);
    EXPECT_EQ(openskp::ParsedMaterial{}.color, (std::array<std::uint8_t, 4>{200, 200, 200, 255}));
    EXPECT_EQ(openskp::ParsedScene{}.field_of_view, 35.0);
    ExpectInvariants(model);
}

TEST(Resolution, LayerIdsOfPlacements) {
    struct Case {
        const char* name;
        std::string layer;
        std::string resolved;
        bool logged;
    };
    // The layer text is read as a leading integer: " 12" skips the blank and "12x" stops at the x,
    // so both find layer 12. "8" is a valid number without a name and keeps its text silently.
    // "abc" and the twenty-digit value, which is above the int64 maximum, cannot be read, so they
    // keep their text and are logged. Empty text stays empty and is not logged.
    const std::vector<Case> cases = {
        {"named", "7", "Walls", false},
        {"unnamed", "8", "8", false},
        {"not a number", "abc", "abc", true},
        {"blank first", " 12", "Twelve", false},
        {"trailing letters", "12x", "Twelve", false},
        {"beyond int64", "99999999999999999999", "99999999999999999999", true},
        {"empty", "", "", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The second pass runs without a callback to show that the resolved names do not depend on
        // logging.
        for (const bool with_callback : {true, false}) {
            RawParsed raw;
            raw.layer_names = {{7, "Walls"}, {12, "Twelve"}};
            RawInstance instance;
            instance.layer = c.layer;
            raw.root.entities.instances.push_back(instance);
            // The same placement goes into the root and into definition 3, so an unreadable layer
            // is logged twice, once for each.
            raw.definitions[3].entities.instances.push_back(instance);
            Recorder recorder;
            const ParsedModel model =
                openskp::resolve_raw_parsed(std::move(raw), with_callback ? recorder.Options() : openskp::ParseOptions{});
            EXPECT_EQ(model.root.instances.at(0).layer, c.resolved);
            EXPECT_EQ(model.definitions.at(3).instances.at(0).layer, c.resolved);
            EXPECT_EQ(recorder.logs.size(), with_callback && c.logged ? 2u : 0u);
            if (with_callback && c.logged) {
                EXPECT_EQ(recorder.logs[0], std::make_pair(0, "Failed to resolve layer id '" + c.layer + "' to a name"));
            }
        }
    }
}

TEST(Resolution, MaterialsAndTheirIds) {
    RawParsed raw;
    // Colour channels keep only their low eight bits: red 300 becomes 300 - 256 = 44, and alpha
    // 511 becomes 255. Red is the telling case, since clamping would have given 255.
    auto oak = Material("Oak", 300);
    oak->alpha = 511;
    oak->texture = openskp::RawTexture{"wood.jpg", 2.0, 3.0, Bytes{1, 2, 3}};
    auto pine = Material("Pine");
    auto orphan = Material("Pine", 99);  // a second Pine only the folder map keeps
    raw.materials_by_name = {{"Oak", oak}, {"Pine", pine}};
    raw.materials_by_folder = {{"OakFolder", oak}, {"PineA", pine}, {"PineB", orphan}};
    // An id leads to a name, which is looked up among the materials and also among the folders. Id
    // 6 reaches Oak through "OakFolder". Id 7 reaches only the orphan, which is not in the name
    // map and so has no index, and id 8 reaches nothing.
    raw.names_by_id = {{4, "Oak"}, {2, "Oak"}, {6, "OakFolder"}, {7, "PineB"}, {8, "Missing"}, {9, "Pine"}};
    // Taken before the move. The local oak pointer still owns the material, so this address stays
    // valid after the raw result has been consumed.
    const RawMaterial* oak_address = oak.get();
    const ParsedModel model = openskp::resolve_raw_parsed(std::move(raw), {});
    ASSERT_EQ(model.materials.size(), 2u);
    const auto& parsed_oak = model.materials[0];
    EXPECT_EQ(parsed_oak.name, "Oak");
    EXPECT_EQ(parsed_oak.color, (std::array<std::uint8_t, 4>{44, 128, 128, 255}));
    EXPECT_EQ(parsed_oak.id, 2);  // the smaller of two ids
    ASSERT_TRUE(parsed_oak.texture);
    EXPECT_EQ(parsed_oak.texture->image_bytes, (Bytes{1, 2, 3}));
    EXPECT_EQ(parsed_oak.texture->scale_y, 3.0);
    EXPECT_FALSE(oak_address->texture->image_bytes);  // moved out of the raw material
    EXPECT_EQ(model.material_index_by_id.at(2), 0u);
    EXPECT_EQ(model.material_index_by_id.at(4), 0u);
    EXPECT_EQ(model.material_index_by_id.at(6), 0u);  // through the folder name
    EXPECT_EQ(model.material_index_by_id.count(7), 0u);  // the orphan folder material is left out
    EXPECT_EQ(model.material_index_by_id.count(8), 0u);
    EXPECT_EQ(model.material_index_by_id.at(9), 1u);
    EXPECT_EQ(model.materials[1].id, 9);
    ExpectInvariants(model);
}

TEST(Resolution, EdgesFacesLayersScenesDimensions) {
    RawParsed raw;
    auto& entities = raw.definitions[5].entities;
    entities.vertices[1] = {1, 2, 3};
    entities.edges[10] = openskp::RawEdge{1, 2};
    entities.edges[11] = openskp::RawEdge{std::nullopt, 0};
    // A missing start vertex must stay missing, while an end vertex of 0 is kept as 0 even though
    // no vertex 0 exists.
    entities.edges[12] = openskp::RawEdge{1, 1};
    // Flags 25 is 16 + 8 + 1 and must give soft, smooth and hidden together, while 2 gives none of
    // them. Edge 12 has no flags entry at all and must come out visible.
    entities.edge_flags[10] = 25;
    entities.edge_flags[11] = 2;
    openskp::RawFace face;
    face.loops = {{{10, 1}, {11, -1}}};
    face.hidden = true;
    entities.faces[20] = face;
    raw.layer_colors = {{"Walls", {1, 2, 3}}, {"Layer0", {136, 136, 136}}};
    // Layers are made from the colour table: "OnlyFlag" has a flag but no colour, so it yields no
    // layer, and "Layer0" has a colour but no flag, so its flag is false.
    raw.layer_flags = {{"Walls", true}, {"OnlyFlag", true}};
    raw.layer_names = {{2, "Walls"}};
    openskp::RawScene scene;
    scene.name = "S";
    scene.eye = openskp::Triple{1, 1, 1};
    // Id 3 has no name and is dropped from the scene's list, unlike a placement's layer, which
    // falls back to the id's text.
    scene.layer_ids = {2, 3};
    raw.scenes = {scene};
    openskp::RawLinearDimension dimension;
    dimension.start = {1, 0, 0};
    dimension.scalar = 5;
    raw.linear_dimensions = {dimension};
    raw.styles = {openskp::RawStyle{"Style", openskp::RawRgb{1, 2, 3}, std::nullopt}};
    const ParsedModel model = openskp::resolve_raw_parsed(std::move(raw), {});
    const auto& definition = model.definitions.at(5);
    EXPECT_TRUE(definition.edges.at(10).soft && definition.edges.at(10).smooth && definition.edges.at(10).hidden);
    EXPECT_FALSE(definition.edges.at(11).soft || definition.edges.at(11).smooth || definition.edges.at(11).hidden);
    EXPECT_FALSE(definition.edges.at(11).start_vertex);
    EXPECT_EQ(definition.edges.at(11).end_vertex, 0);
    EXPECT_FALSE(definition.edges.at(12).hidden);
    EXPECT_EQ(definition.faces.at(20).loops.at(0).size(), 2u);
    EXPECT_TRUE(definition.faces.at(20).hidden);
    // The raw face was given no normal, so this is the value a face gets without one.
    EXPECT_EQ(definition.faces.at(20).normal, (openskp::Triple{0, 0, 1}));
    ASSERT_EQ(model.layers.size(), 2u);
    EXPECT_EQ(model.layers[0].name, "Layer0");
    EXPECT_FALSE(model.layers[0].flag);
    EXPECT_EQ(model.layers[1].name, "Walls");
    EXPECT_TRUE(model.layers[1].flag);
    ASSERT_EQ(model.scenes.size(), 1u);
    EXPECT_EQ(model.scenes[0].layer_names, (std::vector<std::string>{"Walls"}));
    ASSERT_EQ(model.linear_dimensions.size(), 1u);
    EXPECT_EQ(model.linear_dimensions[0].scalar, 5.0);
    EXPECT_EQ(model.styles.at(0).name, "Style");
    ExpectInvariants(model);
}

}  // namespace
}  // namespace skp_test
