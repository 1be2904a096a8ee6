// Layer, material-name and definition scanners.
#include <gtest/gtest.h>

#include "SkpTestSupport.h"
#include "openskp/TableScanners.h"

namespace skp_test {
namespace {

// Builds small TLV images from records and checks the maps that the table scanners fill from them.
// Tree joins the records, parses the result and hands the nodes to a scanner, which adds its finds
// to a map owned by the test. The tests pin which records count, how ids are read and how
// duplicates resolve. The image sits in a static buffer that the next call overwrites.
std::vector<openskp::TlvNode> Tree(const std::vector<Bytes>& records) {
    static Bytes image;
    image = Concat(records);
    return openskp::parse_tlv_tree(image, 0, image.size());
}

TEST(TableScanners, LayersAndMaterialNames) {
    std::map<std::int64_t, std::string> layers;
    // Id 2 occurs twice and the later name wins. The 8C3C outside a list and the one whose DC05 is
    // empty leave no entry.
    openskp::scan_layers(Tree({Container("F701", {LayerList({{2, "Walls"}, {3, "Roof"}, {2, "Walls2"}})}),
                               Container("8C3C", {IdBlock(9), Record("8D3C", Text("Loose"))}),
                               Container("993A", {Container("8C3C", {Record("DC05", {}), Record("8D3C", Text("E"))})})}),
                         layers);
    EXPECT_EQ(layers, (std::map<std::int64_t, std::string>{{2, "Walls2"}, {3, "Roof"}}));

    std::map<std::int64_t, std::string> names;
    // Depth does not matter here: Oak lies two containers down and Pine at the top. A DC05 holding
    // a bare 7, without an inner record, still gives id 7.
    openskp::scan_material_names(
        Tree({Container("F701", {Container("F801", {MaterialName(4, "Oak")})}), MaterialName(5, "Pine"),
              Container("C832", {Record("DC05", Bytes{7}), Record("CC32", Text("Bare"))})}),
        names);
    EXPECT_EQ(names, (std::map<std::int64_t, std::string>{{4, "Oak"}, {5, "Pine"}, {7, "Bare"}}));
}

TEST(TableScanners, BlockIds) {
    struct Case {
        const char* name;
        Bytes payload;
        std::uint64_t id;
    };
    // In the first case length 2 fits and 2A 00 gives 42. In the last, length 9 overruns the
    // payload, so all eight bytes are read as one little-endian number.
    const std::vector<Case> cases = {
        {"inner record", Bytes{0xDE, 0x05, 2, 0, 0, 0, 0x2A, 0}, 42},
        {"one byte", Bytes{0x07}, 7},
        {"bad inner length", Bytes{0xDE, 0x05, 9, 0, 0, 0, 0x2A, 0}, 0x002A00000009'05DEull},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(openskp::read_block_id(c.payload), c.id);
    }
    ExpectThrowText<std::overflow_error>([] { openskp::read_block_id(Repeat(1, 9)); }, "varint exceeds 64 bits");
}

TEST(TableScanners, Definitions) {
    const Bytes flags = Record("581B", Concat({Record("5D1B", Bytes{1}), Record("5E1B", Bytes{2})}));
    std::map<std::int64_t, openskp::RawDefinition> definitions;
    // Definition 1 has a 20-byte 7D15 and gets no guid, while the 16 bytes of definition 3 become
    // 32 hex digits. The 8315 values 2, 1 and 3 show that only 2 sets flag_c. The outer definition
    // without an id is dropped, yet the one nested in it is kept as 4.
    openskp::scan_definitions(
        Tree({Container("7C15", {IdBlock(1), Record("7D15", Repeat(0xAB, 20)), Record("7E15", Text("Short guid")),
                                 Record("8315", Bytes{2}), flags, Vertex(10, {1, 2, 3})}),
              Container("7C15", {IdBlock(2), Record("8315", Bytes{1})}),
              Container("7C15", {IdBlock(3), Record("8315", Bytes{3}),
                                 Record("7D15", HexBytes("00112233445566778899AABBCCDDEEFF"))}),
              Container("7C15", {Record("7E15", Text("No id")),
                                 Container("7C15", {IdBlock(4), Record("7E15", Text("Inner")), Vertex(11, {0, 0, 0})})})}),
        definitions);
    ASSERT_EQ(definitions.size(), 4u);
    EXPECT_EQ(definitions.at(1).guid, "");
    EXPECT_EQ(definitions.at(1).name, "Short guid");
    EXPECT_TRUE(definitions.at(1).flag_c);
    EXPECT_TRUE(definitions.at(1).flag_a);
    EXPECT_FALSE(definitions.at(1).flag_b);
    EXPECT_EQ(definitions.at(1).entities.vertices.size(), 1u);
    EXPECT_FALSE(definitions.at(2).flag_c);
    EXPECT_FALSE(definitions.at(3).flag_c);
    EXPECT_EQ(definitions.at(3).guid, "00112233445566778899AABBCCDDEEFF");
    EXPECT_EQ(definitions.at(4).name, "Inner");
    EXPECT_EQ(definitions.at(4).entities.vertices.size(), 1u);
}

}  // namespace
}  // namespace skp_test
