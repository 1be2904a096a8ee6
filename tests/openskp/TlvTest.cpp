// TLV trees, flat splits, finders and entity ids.
#include <gtest/gtest.h>

#include "SkpTestSupport.h"
#include "openskp/Tlv.h"

namespace skp_test {
namespace {

using openskp::TlvNode;

// Checks how bytes become TLV trees and how those trees are searched. Tree parses a whole image,
// and the tests then look at offsets, payloads and children, or pass the nodes to the finders and
// id readers. A record is a two-byte tag, a four-byte little-endian length and the payload, so
// each header takes 6 bytes. Malformed record data mostly ends a list or leaves a leaf, while a
// bad range, too much nesting or an oversized id throws.
std::vector<TlvNode> Tree(const Bytes& image) { return openskp::parse_tlv_tree(image, 0, image.size()); }

TEST(TlvTree, RangesAndRecordShapes) {
    // Five bytes are one short of a header, so the result is an empty list and not an error.
    EXPECT_TRUE(Tree(Bytes{0xF6, 0x01, 0, 0, 0}).empty());
    const auto empty_record = Tree(Record("F601", {}));
    ASSERT_EQ(empty_record.size(), 1u);
    EXPECT_TRUE(empty_record[0].payload.empty());
    EXPECT_TRUE(empty_record[0].children.empty());

    // An overlong record ends the list and keeps the earlier ones.
    const auto overlong = Tree(Concat({Record("C509", Bytes{1, 2}), RecordDeclaring("C509", 100, Bytes{3})}));
    ASSERT_EQ(overlong.size(), 1u);
    EXPECT_EQ(overlong[0].payload, (Bytes{1, 2}));

    // A container holding plain data stays a leaf with its bytes.
    const auto leaf = Tree(Record("F601", Bytes{1, 2, 3, 4}));
    ASSERT_EQ(leaf.size(), 1u);
    EXPECT_TRUE(leaf[0].children.empty());
    EXPECT_EQ(leaf[0].payload, (Bytes{1, 2, 3, 4}));

    // A non-container whose payload looks like records stays a leaf.
    const Bytes inner = Record("DE05", Bytes{7});
    const auto opaque = Tree(Record("C509", inner));
    ASSERT_EQ(opaque.size(), 1u);
    EXPECT_TRUE(opaque[0].children.empty());
    EXPECT_EQ(opaque[0].payload, inner);

    // The first range ends at 5 in a 4-byte image, and the second starts after its own end. Both
    // are caller errors and throw, unlike broken records inside a valid range.
    ExpectThrowText<std::out_of_range>([] { openskp::parse_tlv_tree(Bytes(4), 0, 5); }, "invalid TLV range");
    ExpectThrowText<std::out_of_range>([] { openskp::parse_tlv_tree(Bytes(4), 3, 2); }, "invalid TLV range");
}

TEST(TlvTree, NestedContainersKeepAbsoluteOffsets) {
    // Two filler bytes come first and parsing starts at 2. Each level adds one 6-byte header,
    // giving offsets 2, 8 and 14, all counted from the start of the image and not from the
    // parent's payload.
    const Bytes image = Concat({Bytes{9, 9}, Container("F601", {Container("C409", {Record("DC05", Bytes{1})})})});
    const auto nodes = openskp::parse_tlv_tree(image, 2, image.size());
    ASSERT_EQ(nodes.size(), 1u);
    EXPECT_EQ(nodes[0].offset, 2u);
    ASSERT_EQ(nodes[0].children.size(), 1u);
    EXPECT_EQ(nodes[0].children[0].tag, "C409");
    EXPECT_EQ(nodes[0].children[0].offset, 8u);
    ASSERT_EQ(nodes[0].children[0].children.size(), 1u);
    EXPECT_EQ(nodes[0].children[0].children[0].offset, 14u);
    EXPECT_EQ(nodes[0].children[0].children[0].payload, Bytes{1});
}

TEST(TlvTree, FindersWalkInPreOrder) {
    const auto nodes = Tree(Concat({Container("F601", {Container("C409", {Record("C509", Bytes{2})})}),
                                    Record("C409", Bytes{3})}));
    const TlvNode* first = openskp::find_tlv(nodes, "C409");
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first, &nodes[0].children[0]);  // a descendant before a later sibling
    const auto self = Tree(Container("C409", {Container("C409", {})}));
    EXPECT_EQ(openskp::find_tlv(self, "C409"), &self[0]);  // a node before its descendants
    std::vector<const TlvNode*> all;
    // Collecting does not stop at a match: the inner C409 is found below the outer one and follows
    // it in the list.
    openskp::collect_tlv(self, "C409", all);
    ASSERT_EQ(all.size(), 2u);
    EXPECT_EQ(all[1], &self[0].children[0]);
    EXPECT_EQ(openskp::find_tlv(nodes, "FFFF"), nullptr);
}

TEST(TlvTree, NestingLimit) {
    // 256 levels: 255 containers and the leaf.
    const auto deepest = Tree(NestedChain("F601", openskp::kMaxTlvNesting - 1, Record("C509", Bytes{1})));
    const TlvNode* node = &deepest[0];
    // The top node counts as level 1, so the loop adds one for each step down and ends on the
    // leaf.
    std::size_t levels = 1;
    while (!node->children.empty()) {
        node = &node->children[0];
        ++levels;
    }
    EXPECT_EQ(levels, openskp::kMaxTlvNesting);
    EXPECT_EQ(node->payload, Bytes{1});
    // Here the containers alone use up the limit: 256 nested ones with nothing inside still parse,
    // and one more throws.
    EXPECT_EQ(Tree(NestedChain("F601", openskp::kMaxTlvNesting, {})).size(), 1u);
    ExpectThrowText<std::runtime_error>(
        [] { Tree(NestedChain("F601", openskp::kMaxTlvNesting + 1, {})); }, "tlv nesting too deep");
}

TEST(TlvEntityIds, FormsOfTheIdBlock) {
    struct Case {
        const char* name;
        Bytes block_payload;
        // An id of 0 and no id are different results, which is why this is an optional. The text
        // is the hex form of the id bytes in stored order.
        std::optional<std::uint64_t> id;
        std::string text;
    };
    // The bytes 02 01 give 0x0102, which is 258, while their text stays 0201. When no inner record
    // fits, there is no numeric id but the whole payload still serves as id bytes. An inner record
    // of length 0 gives id 0 and no bytes.
    const std::vector<Case> cases = {
        {"zero id with empty bytes", Bytes{0xDE, 0x05, 0, 0, 0, 0}, 0, ""},
        {"inner length too large", Bytes{0xDE, 0x05, 9, 0, 0, 0, 0x2A, 0}, std::nullopt, "DE05090000002A00"},
        {"two-byte id", Concat({Bytes{0xDE, 0x05}, U32(2), Bytes{0x02, 0x01}}), 258, "0201"},
        {"bare bytes", Bytes{0x07}, std::nullopt, "07"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto nodes = Tree(Container("C409", {Record("DC05", c.block_payload)}));
        EXPECT_EQ(openskp::tlv_entity_id(nodes[0]), c.id);
        EXPECT_EQ(openskp::hex_upper(openskp::tlv_id_bytes(c.block_payload)), c.text);
    }
    // The inner record is well formed, so its nine bytes are taken as the id and do not fit in 64
    // bits.
    const auto wide = Tree(Container("C409", {Record("DC05", Concat({Bytes{0xDE, 0x05}, U32(9), Repeat(1, 9)}))}));
    ExpectThrowText<std::overflow_error>([&] { openskp::tlv_entity_id(wide[0]); }, "varint exceeds 64 bits");
    // A bare DE05 child, and an id found below a child when no direct child gives one.
    EXPECT_EQ(openskp::tlv_entity_id(Tree(Container("C409", {Record("DE05", Bytes{5})}))[0]), 5u);
    EXPECT_EQ(openskp::tlv_entity_id(Tree(Container("AC0D", {Container("D007", {IdBlock(9)})}))[0]), 9u);
}

TEST(TlvSplit, FlatAndNeverNested) {
    // The trailing two bytes are too short for a header and are dropped. The C509 inside the
    // container is not split out; its raw bytes stay in the payload of F601.
    const auto entries = openskp::split_tlv(Concat({Container("F601", {Record("C509", Bytes{1})}), Bytes{1, 2}}));
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].tag, "F601");
    EXPECT_EQ(entries[0].payload, Record("C509", Bytes{1}));
    EXPECT_EQ(openskp::hex_upper(Bytes{}), "");
    EXPECT_TRUE(openskp::is_container_tag("2C4C"));
    EXPECT_FALSE(openskp::is_container_tag("DC05"));
}

}  // namespace
}  // namespace skp_test
