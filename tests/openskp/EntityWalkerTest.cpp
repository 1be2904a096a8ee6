// The entity walker: which record fills which field, wrong sizes, and the
// records it does not descend into.
#include <gtest/gtest.h>

#include "SkpTestSupport.h"
#include "openskp/EntityWalker.h"

namespace skp_test {
namespace {

using openskp::RawEntities;

// Parses the joined records as one image from offset 0, so any record offset counts from the first
// byte of the first record. Each call fills a new RawEntities, so nothing carries over between two
// walks.
RawEntities Walk(const std::vector<Bytes>& records) {
    const Bytes image = Concat(records);
    const auto nodes = openskp::parse_tlv_tree(image, 0, image.size());
    RawEntities entities;
    openskp::scan_entities(nodes, entities);
    return entities;
}

// Builds the container by hand, with the id first, so that a test can give C509 a payload of any
// length.
Bytes VertexWithPayload(std::uint64_t id, const Bytes& position) {
    return Container("C409", {IdBlock(id), Record("C509", position)});
}

TEST(EntityWalker, Vertices) {
    // A position is three 8-byte doubles, 24 bytes; with 23 the vertex is left out altogether,
    // although its id is valid.
    EXPECT_TRUE(Walk({VertexWithPayload(1, Repeat(0, 23))}).vertices.empty());
    // A payload longer than 24 bytes is accepted: of these 32 bytes the first three doubles are
    // used and the 4 is ignored.
    const auto wide = Walk({VertexWithPayload(1, F64s({1, 2, 3, 4}))});
    ASSERT_EQ(wide.vertices.size(), 1u);
    EXPECT_EQ(wide.vertices.at(1), (openskp::Triple{1, 2, 3}));
    const auto twice = Walk({Vertex(5, {1, 1, 1}), Vertex(5, {2, 2, 2})});
    EXPECT_EQ(twice.vertices.at(5), (openskp::Triple{2, 2, 2}));
    EXPECT_TRUE(Walk({Container("C409", {Record("C509", F64s({1, 2, 3}))})}).vertices.empty());  // no id
    // Inside an unknown container the walker finds it; inside another entity it does not.
    EXPECT_EQ(Walk({Container("F701", {Vertex(6, {0, 0, 0})})}).vertices.size(), 1u);
    // The face with id 7 claims everything inside its container, so vertex 8 never reaches the
    // vertex map.
    const auto nested = Walk({Container("AC0D", {IdBlock(7), Vertex(8, {0, 0, 0})})});
    EXPECT_TRUE(nested.vertices.empty());
    EXPECT_EQ(nested.faces.size(), 1u);
}

// Ids in any order: each entity is kept under its id, and a repeated id keeps
// the last record's values, whether the id is above all earlier ones or not.
TEST(EntityWalker, IdsInAnyOrderAreAllKeptAndARepeatedIdKeepsItsLastRecord) {
    // Vertex 9 repeats while it is the highest id so far and vertex 2 while it is the lowest, so
    // both ways of meeting a known id are covered. Edges 30 and 10 do the same with other end
    // points and flags.
    const auto walked = Walk({Vertex(5, {5, 0, 0}), Vertex(9, {9, 0, 0}), Vertex(2, {2, 0, 0}), Vertex(9, {9, 1, 0}),
                              Vertex(7, {7, 0, 0}), Vertex(2, {2, 1, 0}), Edge(30, 5, 9, 0x01), Edge(10, 2, 7, 0),
                              Edge(30, 9, 5, 0x08), Edge(20, 7, 2, 0x10), Edge(10, 7, 5, 0x01)});
    EXPECT_EQ(walked.vertices, (std::map<std::int64_t, openskp::Triple>{
                                   {2, {2, 1, 0}}, {5, {5, 0, 0}}, {7, {7, 0, 0}}, {9, {9, 1, 0}}}));
    ASSERT_EQ(walked.edges.size(), 3u);
    EXPECT_EQ(walked.edges.at(10).start_vertex, 7);
    EXPECT_EQ(walked.edges.at(10).end_vertex, 5);
    EXPECT_EQ(walked.edges.at(30).start_vertex, 9);
    EXPECT_EQ(walked.edges.at(20).end_vertex, 2);
    // The flags come from the last record too: edge 10 goes from 0 to 1 and edge 30 from 0x01 to
    // 0x08, which replaces the old bits and is not merged with them into 9.
    EXPECT_EQ(walked.edge_flags, (std::map<std::int64_t, std::int32_t>{{10, 1}, {20, 16}, {30, 8}}));
}

TEST(EntityWalker, EdgesAndFlags) {
    // Edge 1 has an empty start, a one-byte end and no flag record. The last container has no id,
    // so it is not counted among the two edges below.
    const auto edges = Walk({Container("B80B", {IdBlock(1), Record("B90B", {}), Record("BA0B", Bytes{9})}),
                             Edge(2, 3, 4, 0x19), Container("B80B", {Record("B90B", Bytes{1})})});
    ASSERT_EQ(edges.edges.size(), 2u);
    // An empty payload leaves the vertex unset, which keeps it distinct from a vertex with id 0.
    EXPECT_FALSE(edges.edges.at(1).start_vertex);
    EXPECT_EQ(edges.edges.at(1).end_vertex, 9);
    EXPECT_EQ(edges.edges.at(2).start_vertex, 3);
    // 0x19 is 16 + 8 + 1 = 25; the flags are stored whole.
    EXPECT_EQ(edges.edge_flags.at(2), 25);
    // An edge without a flag record gets no entry at all, so a reader of edge_flags has to allow
    // for a missing key.
    EXPECT_EQ(edges.edge_flags.count(1), 0u);
    // Nine bytes make 72 bits. The walk throws on such an id and does not cut it to 64 bits or
    // skip the edge.
    const Bytes wide_vertex = Container("B80B", {IdBlock(3), Record("B90B", Repeat(1, 9))});
    ExpectThrowText<std::overflow_error>([&] { Walk({wide_vertex}); }, "varint exceeds 64 bits");
}

TEST(EntityWalker, FacesAndLoops) {
    const auto use = [](const Bytes& entries) { return Record("A00F", entries); };
    // The first loop has four uses with A20F bytes 0, 1, 255 and none; the only use in the second
    // loop has no A20F.
    const Bytes orientations = Container(
        "AE0D", {Container("9411", {use(Concat({Record("A10F", Bytes{1}), Record("A20F", Bytes{0})})),
                                    use(Concat({Record("A10F", Bytes{2}), Record("A20F", Bytes{1})})),
                                    use(Concat({Record("A10F", Bytes{3}), Record("A20F", Bytes{255})})),
                                    use(Record("A10F", Bytes{4}))}),
                 Container("9411", {use(Record("A10F", Bytes{5}))})});
    const auto faces = Walk({Container("AC0D", {IdBlock(1), orientations, Record("AF0D", Bytes{7}),
                                                Container("D007", {Record("D107", Bytes{8}), Record("D307", Bytes{1})})}),
                             Container("AC0D", {IdBlock(2), Record("AD0D", F64s({1, 0}))})});
    ASSERT_EQ(faces.faces.size(), 2u);
    const auto& face = faces.faces.at(1);
    ASSERT_EQ(face.loops.size(), 1u);  // the loop without A20F is dropped
    // The use of edge 4 has no A20F and is left out, so three of the four remain.
    ASSERT_EQ(face.loops[0].size(), 3u);
    // Byte 0 means forward, 1; the other two bytes tried, 1 and 255, both give -1.
    EXPECT_EQ(face.loops[0][0].orientation, 1);
    EXPECT_EQ(face.loops[0][1].orientation, -1);
    EXPECT_EQ(face.loops[0][2].orientation, -1);
    EXPECT_EQ(face.loops[0][2].edge_id, 3);
    EXPECT_EQ(face.back_material_id, 7);
    EXPECT_EQ(face.front_material_id, 8);
    EXPECT_TRUE(face.hidden);
    // Face 1 has no AD0D record, so this is the default normal.
    EXPECT_EQ(face.normal, (openskp::Triple{0, 0, 1}));
    EXPECT_EQ(faces.faces.at(2).normal, (openskp::Triple{0, 0, 1}));  // 16-byte normal ignored
}

TEST(EntityWalker, FaceTextureBlocks) {
    const auto block = [](std::string_view tag, const Bytes& numbers) {
        return Record(tag, Record("1327", Record("1527", numbers)));
    };
    // The texture blocks are found only at the end of this nesting, so each level has to be
    // present for the test to reach them.
    const auto chain = [](const Bytes& blocks) {
        return Record("DC05", Record("DD05", Record("B136", Record("B236", Record("1027", blocks)))));
    };
    // Nine doubles are 72 bytes, the size a texture block needs; the 64 bytes given to 1227 hold
    // only eight.
    const Bytes nine = F64s({1, 2, 3, 4, 5, 6, 7, 8, 9});
    const auto faces = Walk({Container("AC0D", {IdBlock(1), Container("D007", {chain(Concat({block("1127", nine),
                                                                                             block("1227", Repeat(0, 64))}))})}),
                             Container("AC0D", {IdBlock(2), Container("D007", {Record("DC05", Record("DD05", {}))})})});
    ASSERT_TRUE(faces.faces.at(1).front_texture);
    EXPECT_EQ((*faces.faces.at(1).front_texture)[8], 9.0);
    // The short block is refused as a whole, and it does not disturb the front texture beside it.
    EXPECT_FALSE(faces.faces.at(1).back_texture);
    EXPECT_FALSE(faces.faces.at(2).front_texture);
}

TEST(EntityWalker, Placements) {
    PlacementSpec spec;
    spec.definition_id = 500;
    spec.guid_hex = "00112233445566778899AABBCCDDEEFF";
    spec.name = "Door";
    spec.transform = Translation(1, 2, 3);
    spec.layer_id = 42;
    // A key waits for the next value: "width" takes "2", which leaves "orphan" without a key.
    // "depth" sits one level deeper in B036, yet it still pairs with the "3" that follows outside.
    const Bytes properties = Record("DC05", Record("DD05", Concat({Record("B636", Text("width")),
                                                                   Record("AD38", Text("2")),
                                                                   Record("AD38", Text("orphan")),
                                                                   Record("B036", Record("B636", Text("depth"))),
                                                                   Record("AD38", Text("3"))})));
    // The value comes before its key here, so neither "1" nor "height" gives a property.
    const Bytes reversed = Record("DC05", Concat({Record("AD38", Text("1")), Record("B636", Text("height"))}));
    spec.extra_children = {Container("D007", {properties, reversed, Record("D307", Bytes{3}), Record("D107", Bytes{4})})};
    PlacementSpec wide;
    // Sixteen doubles are cut to the first 13, while the 12 of short_transform are too few and
    // leave the transform empty.
    wide.transform = std::vector<double>(16, 1.0);
    wide.guid_hex = "00112233445566778899AABBCCDDEE";  // 15 bytes
    PlacementSpec short_transform;
    short_transform.transform = std::vector<double>(12, 1.0);
    const auto entities = Walk({Placement(spec), Placement(wide), Placement(short_transform), Placement(spec)});
    ASSERT_EQ(entities.instances.size(), 4u);  // never merged
    const auto& door = entities.instances[0];
    EXPECT_EQ(door.definition_guid, spec.guid_hex);
    EXPECT_EQ(door.definition_id, 500);
    EXPECT_EQ(door.name, "Door");
    EXPECT_EQ(door.transform, Translation(1, 2, 3));
    EXPECT_EQ(door.layer, "42");
    EXPECT_EQ(door.material_id, 4);
    // The D307 byte is 3, so hidden does not depend on the value being exactly 1.
    EXPECT_TRUE(door.hidden);
    EXPECT_EQ(door.properties, (std::map<std::string, std::string>{{"width", "2"}, {"depth", "3"}}));
    EXPECT_EQ(door.record_offset, 0u);
    EXPECT_FALSE(door.children.empty());
    EXPECT_EQ(entities.instances[1].transform.size(), 13u);
    EXPECT_EQ(entities.instances[1].definition_guid, "");
    EXPECT_TRUE(entities.instances[2].transform.empty());
    // The first and last placements are built from the same spec; the offset, here the summed
    // sizes of the three records before it, tells them apart.
    EXPECT_EQ(entities.instances[3].record_offset, Placement(spec).size() + Placement(wide).size() +
                                                       Placement(short_transform).size());
    // A placement without id, guid or transform is still listed, and its layer can come from D207
    // inside D007: 0x2A is 42, kept as text.
    const auto layer = Walk({Container("6419", {Container("D007", {Record("D207", Bytes{0x2A})})})});
    EXPECT_EQ(layer.instances[0].layer, "42");
}

TEST(EntityWalker, PropertyNestingLimit) {
    std::map<std::string, std::string> properties;
    // The chain is one level short of the limit, and the key and value records inside it use up
    // the last level.
    const Bytes deepest = NestedChain("DD05", openskp::kMaxTlvNesting - 1,
                                      Concat({Record("B636", Text("k")), Record("AD38", Text("v"))}));
    openskp::scan_properties(deepest, properties);
    EXPECT_EQ(properties.at("k"), "v");
    // Exactly kMaxTlvNesting levels still pass; one more throws.
    openskp::scan_properties(NestedChain("DD05", openskp::kMaxTlvNesting, {}), properties);
    ExpectThrowText<std::runtime_error>(
        [&] { openskp::scan_properties(NestedChain("DD05", openskp::kMaxTlvNesting + 1, {}), properties); },
        "tlv nesting too deep");
}

}  // namespace
}  // namespace skp_test
