// Model-wide vertex positions and placement transforms for dimensions.
#include <gtest/gtest.h>

#include "SkpTestSupport.h"
#include "openskp/Transforms.h"

namespace skp_test {
namespace {

// Checks the two model-wide scans, which fill maps keyed by id bytes in hex, and the transform
// arithmetic behind them. Root parses an image and returns its first record, throwing if there is
// none, and the scans walk down from that node. A transform is a flat list: nine matrix numbers by
// rows, three for the move and an optional factor. An empty list means that no transform is set.
openskp::TlvNode Root(const Bytes& record) {
    return openskp::parse_tlv_tree(record, 0, record.size()).at(0);
}

TEST(Transforms, NestedPlacementsCompose) {
    PlacementSpec inner;
    inner.transform = Translation(0, 2, 0);
    inner.key_id = 2;
    PlacementSpec outer;
    outer.transform = Translation(1, 0, 0);
    outer.key_id = 1;
    // The inner placement is a child of the outer one, so its result is the moves (1,0,0) and
    // (0,2,0) combined: (1,2,0).
    outer.extra_children = {Placement(inner)};
    PlacementSpec wide;  // 128 bytes: not used here, the parent's transform stands
    wide.transform = std::vector<double>(16, 1.0);
    wide.key_id = 3;
    outer.extra_children.push_back(Placement(wide));
    PlacementSpec bare;
    bare.key_id = 4;
    openskp::InstanceTransforms transforms;
    openskp::scan_instance_transforms(Root(Container("F601", {Placement(outer), Placement(bare)})), transforms);
    ASSERT_EQ(transforms.size(), 4u);
    // Keys are the stored id bytes in hex, low byte first, so id 1 reads 01000000. The bare
    // placement also gets an entry, with an empty transform.
    EXPECT_EQ(transforms.at("01000000"), Translation(1, 0, 0));
    EXPECT_EQ(transforms.at("02000000"), Translation(1, 2, 0));
    EXPECT_EQ(transforms.at("03000000"), Translation(1, 0, 0));
    EXPECT_TRUE(transforms.at("04000000").empty());
}

TEST(Transforms, VertexPositionsNeedExactly24Bytes) {
    openskp::VertexPositions positions;
    // Both ids have the value 42 but differ in width, and they must stay separate keys, 2A00 and
    // 2A.
    const Bytes two_byte_id = Container("C409", {Record("DC05", Record("DE05", Bytes{0x2A, 0})),
                                                Record("C509", F64s({1, 2, 3}))});
    const Bytes one_byte_id = Container("C409", {Record("DC05", Record("DE05", Bytes{0x2A})),
                                                Record("C509", F64s({4, 5, 6}))});
    // Four doubles make 32 bytes, so vertex 7 gets no position at all, not one cut to three
    // numbers.
    const Bytes wide = Container("C409", {IdBlock(7), Record("C509", F64s({1, 2, 3, 4}))});
    openskp::scan_vertex_positions(Root(Container("F601", {two_byte_id, one_byte_id, wide,
                                                           Container("C409", {Vertex(8, {9, 9, 9})})})),
                                   positions);
    EXPECT_EQ(positions.size(), 3u);
    EXPECT_EQ(positions.at("2A00"), (openskp::Triple{1, 2, 3}));
    EXPECT_EQ(positions.at("2A"), (openskp::Triple{4, 5, 6}));
    EXPECT_EQ(positions.count("07000000"), 0u);
    EXPECT_EQ(positions.count("08000000"), 1u);  // also below a vertex
}

TEST(Transforms, CompositionAndPointMapping) {
    // An empty side leaves the other unchanged, even when its length is no valid transform.
    EXPECT_TRUE(openskp::compose_transforms({}, {}).empty());
    EXPECT_EQ(openskp::compose_transforms({}, {1, 2}), (std::vector<double>{1, 2}));
    EXPECT_EQ(openskp::compose_transforms({3}, {}), (std::vector<double>{3}));
    // A 12-number parent reads 1.0 at entry 12; a factor composes by multiplication.
    std::vector<double> parent = Translation(1, 1, 1);
    parent.pop_back();
    std::vector<double> local = Translation(0, 0, 5);
    local[12] = 4.0;
    const auto composed = openskp::compose_transforms(parent, local);
    ASSERT_EQ(composed.size(), 13u);
    EXPECT_EQ(composed[12], 4.0);
    // The moves add up here as 1 + 5 = 6, since the parent neither turns nor scales.
    EXPECT_EQ(composed[11], 6.0);
    // Rows of the parent times columns of the local: a rotation then a move.
    const std::vector<double> quarter_turn = {0, -1, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 1};
    const auto turned = openskp::compose_transforms(quarter_turn, Translation(1, 0, 0));
    // The origin first moves to (1,0,0), and the quarter turn then takes it to (0,1,0). Composing
    // in the other order would leave it at (1,0,0).
    EXPECT_EQ(openskp::transform_point(turned, {0, 0, 0}), (openskp::Triple{0, 1, 0}));
    std::vector<double> twelve = Translation(1, 2, 3);
    twelve.pop_back();
    EXPECT_EQ(openskp::transform_point(twelve, {1, 1, 1}), (openskp::Triple{2, 3, 4}));
    // With eleven numbers the move is incomplete, and the point comes back unchanged.
    twelve.pop_back();
    EXPECT_EQ(openskp::transform_point(twelve, {1, 1, 1}), (openskp::Triple{1, 1, 1}));
}

}  // namespace
}  // namespace skp_test
