// The four box-tree searches: each padded test at its edges, the ascending
// result, and the scene-wide form over several context trees.
#include <gtest/gtest.h>

#include <limits>
#include <memory>
#include <vector>

#include "model/BoxTree.h"
#include "viewport/BoxQueries.h"
#include "viewport/ViewProjection.h"

namespace {

using Point = cgmath::Point3<double>;
using Box = cgmath::BBox3<double>;
using Items = std::vector<std::uint64_t>;
using model::detail::BoxTree;
namespace vd = viewport::detail;

// An item's number is its place in the vector, so a tree made from one box can answer no item but
// 0.
BoxTree TreeOf(std::vector<Box> boxes) {
    BoxTree tree;
    tree.Build(std::move(boxes));
    return tree;
}

const double kInf = std::numeric_limits<double>::infinity();

TEST(BoxQueries, RaySegmentTestAtItsEdges) {
    // Offsets of 0.9e-7 and 1.1e-7 bracket the pad of 1e-7 from both sides, so a change to the pad
    // in either direction fails a row.
    struct Case {
        const char* name;
        Box box;
        Point origin;
        Point direction;
        double max_parameter;
        bool passes;
    };
    // From z = -5 the padded near side is 5 - 1e-7 away. A maximum of 4.9 stops short of it, while
    // with direction (0, 0, 2) the same entry has parameter 2.49999995 and passes under 2.5.
    const Case cases[] = {
        {"zero-thickness box crossed at right angles", {{0, 0, 0}, {1, 0, 0}}, {0.5, -1, 0}, {0, 1, 0}, kInf, true},
        {"ray passing 0.9e-7 above a flat box", {{0, 0, 0}, {1, 1, 0}}, {-1, 0.5, 0.9e-7}, {1, 0, 0}, kInf, true},
        {"ray passing 1.1e-7 above a flat box", {{0, 0, 0}, {1, 1, 0}}, {-1, 0.5, 1.1e-7}, {1, 0, 0}, kInf, false},
        {"zero direction, origin inside the padded slab", {{0, 0, 0}, {1, 1, 1}}, {0.5, 1 + 0.9e-7, -5}, {0, 0, 1}, kInf, true},
        {"zero direction, origin just outside the slab", {{0, 0, 0}, {1, 1, 1}}, {0.5, 1 + 1.1e-7, -5}, {0, 0, 1}, kInf, false},
        {"box behind the origin", {{0, 0, 0}, {1, 1, 1}}, {0.5, 0.5, 5}, {0, 0, 1}, kInf, false},
        {"box beyond the maximum", {{0, 0, 0}, {1, 1, 1}}, {0.5, 0.5, -5}, {0, 0, 1}, 4.9, false},
        // Padded near side at z = -1e-7: 5 - 1e-7 from the origin.
        {"padded near side exactly at the maximum", {{0, 0, 0}, {1, 1, 1}}, {0.5, 0.5, -5}, {0, 0, 1}, 5 - 1e-7, true},
        {"parameter in lengths of the direction", {{0, 0, 0}, {1, 1, 1}}, {0.5, 0.5, -5}, {0, 0, 2}, 2.5, true},
        {"origin inside the box", {{0, 0, 0}, {1, 1, 1}}, {0.5, 0.5, 0.5}, {1, 1, 1}, 0, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const BoxTree tree = TreeOf({c.box});
        // Items{0} is a list holding the item number 0, not a list of length zero.
        EXPECT_EQ(vd::QueryRay(tree, c.origin, c.direction, c.max_parameter), c.passes ? Items{0} : Items{});
    }
}

TEST(BoxQueries, OverlapAndPointTests) {
    const Box unit{{0, 0, 0}, {1, 1, 1}};
    struct Case {
        const char* name;
        Box query;
        bool overlaps;
    };
    // Sharing a face counts as overlap. A gap of 2e-9 is still bridged and one of 1e-8 is not, so
    // this tolerance is much tighter than the ray's pad.
    const Case overlap_cases[] = {
        {"touching at a face", {{1, 0, 0}, {2, 1, 1}}, true},
        {"within the relative tolerance", {{1 + 2e-9, 0, 0}, {2, 1, 1}}, true},
        {"apart by 1e-8", {{1 + 1e-8, 0, 0}, {2, 1, 1}}, false},
        {"inside", {{0.2, 0.2, 0.2}, {0.3, 0.3, 0.3}}, true},
    };
    const BoxTree tree = TreeOf({unit});
    for (const Case& c : overlap_cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(vd::QueryBox(tree, c.query), c.overlaps ? Items{0} : Items{});
    }

    // The tolerance applies to each axis by itself, not to the straight distance: (1.4, -0.4, 1.4)
    // is 0.4 outside on each axis, about 0.69 from the nearest corner, and still passes with 0.5.
    struct PointCase {
        const char* name;
        Point point;
        double tolerance;
        bool passes;
    };
    // The unit box's relative pad is 1e-7 * sqrt(3).
    const PointCase point_cases[] = {
        {"inside the relative pad", {1 + 1.7e-7, 0.5, 0.5}, 0, true},
        {"outside the relative pad", {1 + 1.8e-7, 0.5, 0.5}, 0, false},
        {"tolerance wins over the pad on every axis", {1.4, -0.4, 1.4}, 0.5, true},
        {"outside the tolerance", {1.6, 0.5, 0.5}, 0.5, false},
    };
    for (const PointCase& c : point_cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(vd::QueryPoint(tree, c.point, c.tolerance), c.passes ? Items{0} : Items{});
    }
}

TEST(BoxQueries, ScreenTestKeepsBoxesStraddlingTheEyePlane) {
    // Eye at (0, -10, 0) looking along +Y; the view is 100 x 100 pixels.
    const auto projection = vd::ValidateCamera(drawing::Camera({0, -10, 0}, {0, 0, 0}, {0, 0, 1}, true, 90), {100, 100});
    ASSERT_TRUE(projection.has_value());
    struct Case {
        const char* name;
        Box box;
        cgmath::Point2<float> screen;
        float radius;
        bool passes;
    };
    // At distance 10 a 90 degree field reaches 10 units to each side, so one unit is 5 pixels and
    // x = 9 lands at 50 + 45 = 95. From pixel 103 the image edge at 100 is 3 away. The straddling
    // box has corners behind the eye that give no usable image, so it is kept even at pixel (0,
    // 0), far from its visible part.
    const Case cases[] = {
        {"box at the centre", {{-1, -1, -1}, {1, 1, 1}}, {50, 50}, 0, true},
        {"pixel far from the box image", {{-1, -1, -1}, {1, 1, 1}}, {5, 5}, 2, false},
        // The image of this box spans x 95 to 100.
        {"radius reaching the image", {{9, 0, -1}, {10, 0, 1}}, {103, 50}, 3.5f, true},
        {"radius falling short", {{9, 0, -1}, {10, 0, 1}}, {103, 50}, 2, false},
        {"box straddling the eye plane", {{5, -12, 5}, {6, -8, 6}}, {0, 0}, 0, true},
        {"box wholly behind the eye", {{-1, -20, -1}, {1, -12, 1}}, {50, 50}, 50, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const BoxTree tree = TreeOf({c.box});
        EXPECT_EQ(vd::QueryScreen(tree, *projection, c.screen, c.radius), c.passes ? Items{0} : Items{});
    }
}

TEST(BoxQueries, ResultsAscendAndScenesOffsetByTheirFirstIndex) {
    // Items stored right to left so that the tree's order differs from item order.
    std::vector<Box> boxes;
    // Item i starts at x = 39 - i and is 0.5 wide, so a ray along +X meets item 39 first and item
    // 0 last.
    for (int i = 0; i < 40; ++i) boxes.push_back({{39.0 - i, 0, 0}, {39.5 - i, 1, 1}});
    const BoxTree tree = TreeOf(boxes);
    // With a single node there would be no walk over the tree whose order could show in the
    // result.
    ASSERT_GT(tree.Nodes().size(), 1u);
    Items all(40);
    for (std::uint64_t i = 0; i < 40; ++i) all[i] = i;
    EXPECT_EQ(vd::QueryRay(tree, {-1, 0.5, 0.5}, {1, 0, 0}, kInf), all);
    EXPECT_EQ(vd::QueryBox(tree, {{-1, -1, -1}, {50, 2, 2}}), all);
    // The span 0.2 to 2.2 meets the boxes starting at x = 2, 1 and 0, which are items 37, 38 and
    // 39.
    EXPECT_EQ(vd::QueryBox(tree, {{0.2, 0, 0}, {2.2, 1, 1}}), (Items{37, 38, 39}));

    const BoxTree empty = TreeOf({});
    EXPECT_TRUE(vd::QueryRay(empty, {0, 0, 0}, {1, 0, 0}, kInf).empty());
    EXPECT_TRUE(vd::QueryBox(empty, {{-1, -1, -1}, {1, 1, 1}}).empty());
    EXPECT_TRUE(vd::QueryPoint(empty, {0, 0, 0}, 10).empty());
    const auto projection = vd::ValidateCamera(drawing::Camera(), {100, 100});
    ASSERT_TRUE(projection.has_value());
    EXPECT_TRUE(vd::QueryScreen(empty, *projection, {50, 50}, 100).empty());

    const BoxTree small = TreeOf({{{0.2, 0, 0}, {0.3, 1, 1}}});
    // The second member is the scene-wide number of a tree's first item. The first tree takes 0 to
    // 39 and the empty one takes none, so the last also starts at 40.
    const vd::ContextTree trees[] = {{&tree, 0}, {&empty, 40}, {&small, 40}};
    // The root tree holds the bounds of the trees with items: the first and the last.
    const vd::RootTree roots{
        std::make_shared<const BoxTree>(TreeOf({{{0, 0, 0}, {39.5, 1, 1}}, {{0.2, 0, 0}, {0.3, 1, 1}}})),
        std::make_shared<const std::vector<std::size_t>>(std::vector<std::size_t>{0, 2}), {}, {}};
    // Root item 1 leads to trees[2] through the list {0, 2}, and item 0 of that tree comes out as
    // 40 + 0.
    EXPECT_EQ(vd::QueryBox(trees, roots, {{0.2, 0, 0}, {2.2, 1, 1}}), (Items{37, 38, 39, 40}));
    EXPECT_EQ(vd::QueryPoint(trees, roots, {0.25, 0.5, 0.5}, 0), (Items{39, 40}));
}

}  // namespace
