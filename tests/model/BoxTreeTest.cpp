/*
 * Builds box trees and checks both their inner layout and the answers they give to queries. Build
 * arranges item indices in an order array, and each node covers a half-open range of that array
 * together with a box around those items. One helper walks these arrays to check the structure, so
 * the tests can apply it to trees of different sizes. Query results are item indices in ascending
 * order, compared with hand-picked lists or with a plain scan over the same boxes. The random
 * inputs come from generators with fixed seeds.
 */
#include <algorithm>
#include <random>
#include <vector>

#include <gtest/gtest.h>

#include "model/BoxTree.h"

namespace {

using model::detail::BoxTree;
using Box = cgmath::BBox3<double>;
using P = cgmath::Point3<double>;

Box Cube(const P& centre, double half) { return {centre - P{half, half, half}, centre + P{half, half, half}}; }

// Sizes are drawn from zero upwards, so max is not below min on any axis. The generator is taken
// by reference, so successive calls continue one sequence instead of repeating the same boxes.
std::vector<Box> RandomBoxes(std::mt19937& rng, std::size_t count, double extent) {
    std::uniform_real_distribution<double> pos(-extent, extent), size(0.0, extent / 10);
    std::vector<Box> boxes;
    for (std::size_t i = 0; i < count; ++i) {
        const P min{pos(rng), pos(rng), pos(rng)};
        boxes.push_back({min, min + P{size(rng), size(rng), size(rng)}});
    }
    return boxes;
}

// Node invariants: pre-order numbering with the left child right after its parent, middle
// splits, leaves of at most 8 items, every item in exactly one leaf, bounds that hold their
// items and equal the union of the children's.
void ExpectWellFormed(const BoxTree& tree) {
    const auto& nodes = tree.Nodes();
    const auto& boxes = tree.ItemBoxes();
    // Counts how often each item turns up in a leaf; a plain flag would miss an item stored twice.
    std::vector<int> seen(boxes.size(), 0);
    for (std::size_t i = 0; i < nodes.size(); ++i) {
        const BoxTree::Node& n = nodes[i];
        for (std::size_t k = n.first; k < n.end; ++k) {
            const Box& b = boxes[tree.ItemOrder()[k]];
            EXPECT_TRUE(n.bounds.Contains(b.min) && n.bounds.Contains(b.max)) << "node " << i;
        }
        // Zero can stand for "no child" because node 0 is the root and is nobody's child.
        if (n.left == 0) {
            EXPECT_EQ(n.right, 0u);
            EXPECT_LE(n.end - n.first, 8u);
            for (std::size_t k = n.first; k < n.end; ++k) ++seen[tree.ItemOrder()[k]];
            continue;
        }
        EXPECT_GT(n.end - n.first, 8u);
        EXPECT_EQ(n.left, i + 1);
        // Rounds down, so an odd count gives the extra item to the right: 9 items split into 4 and
        // 5.
        const std::size_t mid = n.first + (n.end - n.first) / 2;
        EXPECT_EQ(nodes[n.left].first, n.first);
        EXPECT_EQ(nodes[n.left].end, mid);
        EXPECT_EQ(nodes[n.right].first, mid);
        EXPECT_EQ(nodes[n.right].end, n.end);
        // Exact equality shows that the stored bounds carry no padding; the tolerance belongs to
        // the query.
        Box joined = nodes[n.left].bounds;
        joined.Extend(nodes[n.right].bounds);
        EXPECT_EQ(joined, n.bounds) << "node " << i;
    }
    for (std::size_t item = 0; item < seen.size(); ++item) EXPECT_EQ(seen[item], 1) << "item " << item;
}

TEST(BoxTree, SmallTreesHaveTheDocumentedShape) {
    BoxTree tree;
    // An empty build leaves no root node, so the query below must cope without reading node 0.
    tree.Build({});
    EXPECT_TRUE(tree.Nodes().empty());
    EXPECT_TRUE(tree.Query(Cube({}, 1e9)).empty());

    const Box only{{1, 2, 3}, {4, 5, 6}};
    tree.Build({only});
    ASSERT_EQ(tree.Nodes().size(), 1u);
    EXPECT_EQ(tree.Nodes()[0].bounds, only);

    // Eight items is the largest count that stays in a single leaf; the ninth further down forces
    // the first split.
    std::vector<Box> eight;
    for (int i = 0; i < 8; ++i) eight.push_back(Cube({double(i), 0, 0}, 0.1));
    tree.Build(eight);
    ASSERT_EQ(tree.Nodes().size(), 1u);
    EXPECT_EQ(tree.Nodes()[0].left, 0u);

    std::vector<Box> nine = eight;
    nine.push_back(Cube({8, 0, 0}, 0.1));
    tree.Build(nine);
    ASSERT_EQ(tree.Nodes().size(), 3u);
    const auto& n = tree.Nodes();
    EXPECT_EQ(n[0].first, 0u);
    EXPECT_EQ(n[0].end, 9u);
    EXPECT_EQ(n[0].left, 1u);
    EXPECT_EQ(n[0].right, 2u);
    EXPECT_EQ(n[1].end - n[1].first, 4u);
    EXPECT_EQ(n[2].end - n[2].first, 5u);
    // The split runs along x: the left child holds the four smallest centres.
    for (std::size_t k = n[1].first; k < n[1].end; ++k) EXPECT_LT(tree.ItemOrder()[k], 4u);
    ExpectWellFormed(tree);
}

TEST(BoxTree, SplitAxisFollowsTheWidestCentreSpreadWithTiesToTheLaterAxis) {
    // Nine centres placed by t = 0..8 (given in a scrambled order); only a split on the
    // expected axis puts the four smallest values of that axis on the left.
    struct Case {
        const char* name;
        // Maps t to a cube centre; `coordinate` then reads back the axis on which the split is
        // expected.
        P (*centre)(double t);
        double (*coordinate)(const P&);
    };
    // On tied axes the coordinates run in opposite directions, so a wrong choice shows. With x = 8
    // - t and y = t, a split on x would put t = 5 to 8 on the left and t = 0 to 4 on the right,
    // and the y ranges would be the wrong way round.
    const Case cases[] = {
        {"widest along z", [](double t) { return P{0.1 * (8 - t), 0.1 * (8 - t), t}; }, [](const P& p) { return p.z; }},
        {"widest along x", [](double t) { return P{t, 0.1 * (8 - t), 0.1 * (8 - t)}; }, [](const P& p) { return p.x; }},
        {"x and y equal, z less", [](double t) { return P{8 - t, t, 0.1 * (8 - t)}; }, [](const P& p) { return p.y; }},
        {"all three equal", [](double t) { return P{8 - t, 8 - t, t}; }, [](const P& p) { return p.z; }},
    };
    // Scrambled so that a build that left the items in input order would not pass by luck.
    const double order[] = {5, 0, 8, 3, 1, 7, 2, 6, 4};
    for (const Case& c : cases) {
        std::vector<Box> boxes;
        for (double t : order) boxes.push_back(Cube(c.centre(t), 0.01));
        BoxTree tree;
        tree.Build(boxes);
        const auto& n = tree.Nodes();
        ASSERT_EQ(n.size(), 3u) << c.name;
        double left_max = -1e9, right_min = 1e9;
        for (std::size_t k = n[1].first; k < n[1].end; ++k) {
            left_max = std::max(left_max, c.coordinate(boxes[tree.ItemOrder()[k]].Center()));
        }
        for (std::size_t k = n[2].first; k < n[2].end; ++k) {
            right_min = std::min(right_min, c.coordinate(boxes[tree.ItemOrder()[k]].Center()));
        }
        // On the right axis the left child holds the values 0 to 3 and the right child 4 to 8, so
        // this compares 3 with 4.
        EXPECT_LE(left_max, right_min) << c.name;
    }
}

TEST(BoxTree, QueryWidensByTwiceTheLengthTolerance) {
    BoxTree tree;
    // The query ends at x = 1 and reaches 2e-9 further. The first box starts 1.5e-9 beyond and is
    // found, the second starts 3e-9 beyond and is not, and the third overlaps outright.
    tree.Build({Box{{1 + 1.5e-9, 0, 0}, {2, 1, 1}}, Box{{1 + 3e-9, 0, 0}, {2, 1, 1}}, Box{{-1, -1, -1}, {1, 1, 1}}});
    const Box query{{0, 0, 0}, {1, 1, 1}};
    EXPECT_EQ(tree.Query(query), (std::vector<std::size_t>{0, 2}));
    // Swapped corners must be put in order by the query, or no box could satisfy both ends of the
    // range.
    const Box inverted{query.max, query.min};
    EXPECT_EQ(tree.Query(inverted), tree.Query(query));
    // Touching boxes meet.
    EXPECT_EQ(tree.Query(Box{{2, 1, 1}, {3, 3, 3}}), (std::vector<std::size_t>{0, 1}));
}

TEST(BoxTree, QueryMatchesALinearScanOnRandomBoxes) {
    std::mt19937 rng(17);
    // Covers no node at all, a single leaf, the smallest tree with a split, and deeper trees.
    for (std::size_t count : {0u, 5u, 9u, 100u, 2000u}) {
        const std::vector<Box> boxes = RandomBoxes(rng, count, 10.0);
        BoxTree tree;
        tree.Build(boxes);
        ExpectWellFormed(tree);
        // Drawn from a wider range than the boxes, so some queries can fall outside the tree.
        const std::vector<Box> queries = RandomBoxes(rng, 50, 12.0);
        for (const Box& q : queries) {
            std::vector<std::size_t> expected;
            for (std::size_t i = 0; i < boxes.size(); ++i) {
                const double w = 2e-9;
                const Box& b = boxes[i];
                if (b.min.x <= q.max.x + w && b.max.x >= q.min.x - w && b.min.y <= q.max.y + w && b.max.y >= q.min.y - w &&
                    b.min.z <= q.max.z + w && b.max.z >= q.min.z - w) {
                    expected.push_back(i);
                }
            }
            // The scan collects indices in ascending order, so this also requires Query to return
            // them sorted, whatever order the tree visits its leaves in.
            ASSERT_EQ(tree.Query(q), expected) << count << " boxes";
        }
    }
}

TEST(BoxTree, RebuildingReplacesEverythingAndLargeTreesStayWellFormed) {
    std::mt19937 rng(5);
    BoxTree tree;
    tree.Build(RandomBoxes(rng, 10000, 100.0));
    ExpectWellFormed(tree);
    EXPECT_EQ(tree.ItemOrder().size(), 10000u);

    // Reuses the large tree: nodes, order and boxes left from the 10000 items would show up in the
    // sizes checked here.
    tree.Build({Cube({0, 0, 0}, 1), Cube({10, 0, 0}, 1)});
    EXPECT_EQ(tree.ItemBoxes().size(), 2u);
    EXPECT_EQ(tree.ItemOrder(), (std::vector<std::size_t>{0, 1}));
    ASSERT_EQ(tree.Nodes().size(), 1u);
    EXPECT_EQ(tree.Query(Cube({10, 0, 0}, 0.5)), (std::vector<std::size_t>{1}));

    // Copies are independent values.
    const BoxTree copy = tree;
    // Emptying the original must not reach the copy, which would fail if the two shared storage.
    tree.Build({});
    EXPECT_EQ(copy.Query(Cube({0, 0, 0}, 0.5)), (std::vector<std::size_t>{0}));
}

}  // namespace
