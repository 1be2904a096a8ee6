// Saved scenes from the "0702" record.
#include <gtest/gtest.h>

#include "SkpTestSupport.h"
#include "openskp/Scenes.h"

namespace skp_test {
namespace {

// Builds scene records, parses them into a node tree, locates the scene node and reads the scenes
// from it. RawScene assembles the nested records byte by byte so that single fields can be cut
// short or left out, while Basic and SceneRecord produce well-formed scenes for the order test.
std::vector<openskp::RawScene> Read(const Bytes& record) {
    const auto nodes = openskp::parse_tlv_tree(record, 0, record.size());
    return openskp::read_scenes(openskp::find_scene_node(nodes.at(0)));
}

SceneSpec Basic() {
    SceneSpec scene;
    scene.name = "S";
    scene.eye = Point{1, 2, 3};
    scene.target = Point{0, 0, 0};
    return scene;
}

// A scene whose camera list is `camera` and whose layer payload is `layers`.
Bytes RawScene(const Bytes& camera, const Bytes& layers) {
    // The camera and the layer bytes sit in sibling records, so a test can damage one without
    // disturbing the other.
    return Record("0702", NumericRecord(28000, NumericRecord(28001, NumericRecord(29000, Concat({
        NumericRecord(29002, NumericRecord(13500, camera)), NumericRecord(29008, layers)})))));
}

TEST(Scenes, CameraFields) {
    const Bytes eye = NumericRecord(13501, F64s({1, 2, 3}));
    const Bytes target = NumericRecord(13502, F64s({0, 0, 0}));
    struct Case {
        const char* name;
        Bytes camera;
        bool kept;
        bool orthographic;
        double field_of_view;
    };
    // Eye and target are both required: without a target, or with 16 bytes of eye where three
    // doubles need 24, the whole scene is dropped. Optional fields fall back instead. Only a
    // projection byte of 0 means orthographic, an empty one does not, and a field of view shorter
    // than 8 bytes leaves the default of 35.
    const std::vector<Case> cases = {
        {"eye and target", Concat({eye, target}), true, false, 35.0},
        {"16-byte eye", Concat({NumericRecord(13501, F64s({1, 2})), target}), false, false, 35.0},
        {"no target", eye, false, false, 35.0},
        {"projection 01", Concat({eye, target, NumericRecord(13506, Bytes{1})}), true, false, 35.0},
        {"projection 00", Concat({eye, target, NumericRecord(13506, Bytes{0})}), true, true, 35.0},
        {"projection empty", Concat({eye, target, NumericRecord(13506, {})}), true, false, 35.0},
        {"4-byte field of view", Concat({eye, target, NumericRecord(13508, U32(1))}), true, false, 35.0},
        {"field of view", Concat({eye, target, NumericRecord(13508, F64(60))}), true, false, 60.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto scenes = Read(RawScene(c.camera, {}));
        ASSERT_EQ(scenes.size(), c.kept ? 1u : 0u);
        if (!c.kept) continue;
        EXPECT_FALSE(scenes[0].up);
        EXPECT_EQ(scenes[0].orthographic, c.orthographic);
        EXPECT_EQ(scenes[0].field_of_view, c.field_of_view);
    }
}

TEST(Scenes, LayerIds) {
    const Bytes camera = Concat({NumericRecord(13501, F64s({1, 2, 3})), NumericRecord(13502, F64s({0, 0, 0}))});
    // Each id is a length byte followed by that many little-endian bytes: 1, 5 gives 5, and 2,
    // 0x34, 0x12 gives 0x1234. The trailing 0 and 7 add no id.
    EXPECT_EQ(Read(RawScene(camera, Bytes{1, 5, 2, 0x34, 0x12, 0, 7})).at(0).layer_ids,
              (std::vector<std::uint64_t>{5, 0x1234}));
    // The second id claims 4 bytes but only 2 remain, so it is dropped and the first is kept.
    EXPECT_EQ(Read(RawScene(camera, Bytes{1, 5, 4, 1, 2})).at(0).layer_ids, (std::vector<std::uint64_t>{5}));
    // Nine bytes cannot fit in 64 bits, and this throws where a truncated id is merely dropped.
    ExpectThrowText<std::overflow_error>([&] { Read(RawScene(camera, Concat({Bytes{9}, Repeat(1, 9)}))); },
                                         "varint exceeds 64 bits");
}

TEST(Scenes, OrderAndRecordPlacement) {
    SceneSpec second = Basic();
    second.name = "T";
    second.up = Point{0, 0, 1};
    const auto scenes = Read(Container("F701", {SceneRecord({Basic(), second})}));
    ASSERT_EQ(scenes.size(), 2u);
    EXPECT_EQ(scenes[0].name, "S");
    EXPECT_EQ(scenes[1].name, "T");
    EXPECT_TRUE(scenes[1].up);
    EXPECT_TRUE(openskp::read_scenes(nullptr).empty());
    // A record without a scene node gives a null pointer, which read_scenes accepts as no scenes.
    const Bytes plain = Record("F701", Bytes{1});
    EXPECT_EQ(openskp::find_scene_node(openskp::parse_tlv_tree(plain, 0, plain.size()).at(0)), nullptr);
}

}  // namespace
}  // namespace skp_test
