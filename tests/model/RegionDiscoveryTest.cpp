// Planar region discovery on hand-built edge sets in the plane z = 0: which
// closed regions come out, their winding, area, sample point, parent and holes.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <map>
#include <utility>
#include <vector>

#include "cgmath/Point.h"
#include "model/Model.h"
#include "model/ModelBuilder.h"
#include "model/src/ModelState.h"
#include "model/src/geometry/EdgeRing.h"
#include "model/src/geometry/PlanarRegions.h"
#include "model/src/geometry/Plane.h"

namespace {

using cgmath::Point2;
using cgmath::Point3;
using model::EntityId;
using model::detail::DiscoverPlanarRegions;
using model::detail::EdgeRing;
using model::detail::PlanarRegion;
using model::detail::RegionSamplePolicy;

// Edges between 2-D points in z = 0, added to a fresh model's root: polylines
// are closed rings of points, segments are lone edges between two points.
// Equal points share one vertex.
class EdgeSet {
public:
    // Adds the closed ring through `points`, reusing an edge already joining
    // two consecutive points, and returns its edge ids in order.
    std::vector<EntityId> Ring(const std::vector<Point2<double>>& points) {
        std::vector<EntityId> ids;
        for (std::size_t i = 0; i < points.size(); ++i) {
            const Point2<double> from = points[i];
            const Point2<double> to = points[(i + 1) % points.size()];
            auto same = segments_.find({Key(from), Key(to)});
            if (same == segments_.end()) same = segments_.find({Key(to), Key(from)});
            ids.push_back(same != segments_.end() ? same->second : Segment(from, to));
        }
        return ids;
    }
    // Always a new edge.
    EntityId Segment(Point2<double> from, Point2<double> to) {
        const model::Edge edge = builder_.AddEdge(root_, VertexAt(from), VertexAt(to));
        all_.push_back(edge.GetId());
        segments_.try_emplace({Key(from), Key(to)}, edge.GetId());
        return edge.GetId();
    }
    const std::vector<EntityId>& All() const { return all_; }
    const model::detail::ModelState& State() { return *builder_.GetEntities().GetModelState().lock(); }

    std::vector<PlanarRegion> Discover(RegionSamplePolicy policy = RegionSamplePolicy::Fixed) {
        return Discover(all_, policy);
    }
    std::vector<PlanarRegion> Discover(const std::vector<EntityId>& edges,
                                       RegionSamplePolicy policy = RegionSamplePolicy::Fixed) {
        const auto plane = model::detail::PlaneFromDirections({0, 0, 0}, {1, 0, 0}, {0, 1, 0});
        return DiscoverPlanarRegions(*builder_.GetEntities().GetModelState().lock(), edges, *plane, policy);
    }

private:
    using PointKey = std::pair<double, double>;
    static PointKey Key(Point2<double> p) { return {p.x, p.y}; }

    model::Vertex VertexAt(Point2<double> p) {
        auto it = vertices_.find(Key(p));
        if (it == vertices_.end()) {
            it = vertices_.emplace(Key(p), builder_.AddVertex(root_, Point3<double>{p.x, p.y, 0})).first;
        }
        return it->second;
    }

    model::ModelBuilder builder_;
    model::Entities root_ = builder_.GetEntities();
    std::map<PointKey, model::Vertex> vertices_;
    std::map<std::pair<PointKey, PointKey>, EntityId> segments_;
    std::vector<EntityId> all_;
};

std::vector<Point2<double>> Square(double x, double y, double size) {
    return {{x, y}, {x + size, y}, {x + size, y + size}, {x, y + size}};
}

// The same cycle of edges, in any rotation.
bool SameCycle(const std::vector<EntityId>& ring, std::vector<EntityId> expected) {
    for (std::size_t turn = 0; turn < expected.size(); ++turn) {
        if (ring == expected) return true;
        std::rotate(expected.begin(), expected.begin() + 1, expected.end());
    }
    return false;
}

std::vector<EntityId> Reversed(std::vector<EntityId> ids) {
    std::reverse(ids.begin(), ids.end());
    return ids;
}

TEST(RegionDiscovery, SquareGivesOneCounterClockwiseRegion) {
    EdgeSet set;
    const std::vector<EntityId> square = set.Ring(Square(0, 0, 1));
    const std::vector<PlanarRegion> regions = set.Discover();
    ASSERT_EQ(regions.size(), 1U);
    EXPECT_EQ(regions[0].ring.edges, square);
    EXPECT_EQ(regions[0].ring.reversed, (std::vector<bool>{false, false, false, false}));
    EXPECT_EQ(regions[0].points, Square(0, 0, 1));
    EXPECT_DOUBLE_EQ(regions[0].area, 1.0);
    EXPECT_FALSE(regions[0].parent.has_value());
    EXPECT_TRUE(regions[0].holes.empty());
}

TEST(RegionDiscovery, ClockwiseDrawnSquareIsWalkedCounterClockwise) {
    EdgeSet set;
    const std::vector<EntityId> square = set.Ring({{0, 0}, {0, 1}, {1, 1}, {1, 0}});
    const std::vector<PlanarRegion> regions = set.Discover();
    ASSERT_EQ(regions.size(), 1U);
    EXPECT_TRUE(SameCycle(regions[0].ring.edges, Reversed(square)));
    EXPECT_EQ(regions[0].ring.reversed, (std::vector<bool>{true, true, true, true}));
    EXPECT_DOUBLE_EQ(regions[0].area, 1.0);
}

TEST(RegionDiscovery, DanglingEdgesAndOpenChainsBoundNothing) {
    struct Case {
        const char* name;
        Point2<double> from;
        Point2<double> to;
    };
    const Case cases[] = {
        {"dangling inwards", {0, 0}, {0.5, 0.5}},
        {"dangling outwards", {1, 1}, {2, 3}},
        {"loose outside", {5, 5}, {6, 5}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EdgeSet set;
        const std::vector<EntityId> square = set.Ring(Square(0, 0, 1));
        set.Segment(c.from, c.to);
        const std::vector<PlanarRegion> regions = set.Discover();
        ASSERT_EQ(regions.size(), 1U);
        EXPECT_TRUE(SameCycle(regions[0].ring.edges, square));
        EXPECT_DOUBLE_EQ(regions[0].area, 1.0);
        EXPECT_TRUE(regions[0].holes.empty());
    }

    EdgeSet open;
    open.Segment({0, 0}, {1, 0});
    open.Segment({1, 0}, {1, 1});
    open.Segment({1, 1}, {0, 1});
    EXPECT_TRUE(open.Discover().empty());
    EXPECT_TRUE(open.Discover(std::vector<EntityId>{}).empty());
}

TEST(RegionDiscovery, IslandBecomesHoleOfEnclosingRegion) {
    for (const bool bridged : {false, true}) {
        SCOPED_TRACE(bridged ? "joined by a bridge" : "disconnected");
        EdgeSet set;
        const std::vector<EntityId> outer = set.Ring(Square(0, 0, 4));
        const std::vector<EntityId> inner = set.Ring(Square(1, 1, 1));
        if (bridged) set.Segment({0, 0}, {1, 1});
        const std::vector<PlanarRegion> regions = set.Discover();
        ASSERT_EQ(regions.size(), 2U);
        const PlanarRegion& big = regions[0];
        const PlanarRegion& small = regions[1];
        EXPECT_TRUE(SameCycle(big.ring.edges, outer));
        EXPECT_TRUE(SameCycle(small.ring.edges, inner));
        EXPECT_DOUBLE_EQ(big.area, 16.0);
        EXPECT_DOUBLE_EQ(small.area, 1.0);
        EXPECT_FALSE(big.parent.has_value());
        EXPECT_EQ(small.parent, std::optional<std::size_t>{0});
        ASSERT_EQ(big.holes.size(), 1U);
        EXPECT_TRUE(SameCycle(big.holes[0].edges, Reversed(inner)));
        EXPECT_EQ(big.holes[0].reversed, (std::vector<bool>{true, true, true, true}));
        EXPECT_TRUE(small.holes.empty());
    }
}

TEST(RegionDiscovery, CornerTouchingIslandsBecomeOneHoleEach) {
    EdgeSet set;
    const std::vector<EntityId> outer = set.Ring(Square(0, 0, 4));
    const std::vector<EntityId> left = set.Ring(Square(1, 1, 1));
    const std::vector<EntityId> right = set.Ring(Square(2, 2, 1));
    const std::vector<PlanarRegion> regions = set.Discover();
    ASSERT_EQ(regions.size(), 3U);
    EXPECT_TRUE(SameCycle(regions[0].ring.edges, outer));
    EXPECT_EQ(regions[1].parent, std::optional<std::size_t>{0});
    EXPECT_EQ(regions[2].parent, std::optional<std::size_t>{0});
    ASSERT_EQ(regions[0].holes.size(), 2U);
    const std::vector<EntityId>& first = regions[0].holes[0].edges;
    const std::vector<EntityId>& second = regions[0].holes[1].edges;
    EXPECT_TRUE((SameCycle(first, Reversed(left)) && SameCycle(second, Reversed(right))) ||
                (SameCycle(first, Reversed(right)) && SameCycle(second, Reversed(left))));
}

TEST(RegionDiscovery, NestedIslandsHangOnTheNearestEnclosingRegion) {
    EdgeSet set;
    set.Ring(Square(0, 0, 8));
    const std::vector<EntityId> middle = set.Ring(Square(1, 1, 6));
    const std::vector<EntityId> inner = set.Ring(Square(3, 3, 1));
    const std::vector<PlanarRegion> regions = set.Discover();
    ASSERT_EQ(regions.size(), 3U);
    EXPECT_EQ(regions[1].parent, std::optional<std::size_t>{0});
    EXPECT_EQ(regions[2].parent, std::optional<std::size_t>{1});
    ASSERT_EQ(regions[0].holes.size(), 1U);
    EXPECT_TRUE(SameCycle(regions[0].holes[0].edges, Reversed(middle)));
    ASSERT_EQ(regions[1].holes.size(), 1U);
    EXPECT_TRUE(SameCycle(regions[1].holes[0].edges, Reversed(inner)));
}

// Two edges joining the same two vertices are never bridges: a square tied to
// its enclosing square by a doubled edge is not an island. The enclosing
// region's trace passes the tie's vertices twice; cut there, the tie encloses
// nothing and the inner square's loop is the region's hole.
TEST(RegionDiscovery, DoubledTieIsNoBridge) {
    EdgeSet set;
    const std::vector<EntityId> outer = set.Ring(Square(0, 0, 4));
    const std::vector<EntityId> inner = set.Ring(Square(1, 1, 1));
    set.Segment({0, 0}, {1, 1});
    set.Segment({1, 1}, {0, 0});
    const std::vector<PlanarRegion> regions = set.Discover();
    ASSERT_EQ(regions.size(), 2U);
    EXPECT_TRUE(SameCycle(regions[0].ring.edges, outer));
    EXPECT_DOUBLE_EQ(regions[0].area, 16.0);
    ASSERT_EQ(regions[0].holes.size(), 1U);
    EXPECT_TRUE(SameCycle(regions[0].holes[0].edges, Reversed(inner)));
    EXPECT_TRUE(SameCycle(regions[1].ring.edges, inner));
    EXPECT_EQ(regions[1].parent, std::optional<std::size_t>{0});
    EXPECT_TRUE(regions[1].holes.empty());
}

// A boundary that touches itself at a vertex: the region keeps its outline,
// and what is pinched off there becomes its hole, touching the outline (or
// another such hole) at that vertex. The sample stays clear of those holes.
TEST(RegionDiscovery, BoundaryTouchingItselfGivesAHoleAtTheVertex) {
    struct Case {
        const char* name;
        std::vector<Point2<double>> outline;               // the square 0..4 through the touching points
        std::vector<std::vector<Point2<double>>> notches;  // rings pinched off it
    };
    const Case cases[] = {
        {"triangle on the bottom side", {{0, 0}, {2, 0}, {4, 0}, {4, 4}, {0, 4}}, {{{2, 0}, {3, 2}, {1, 2}}}},
        {"triangle in a corner", Square(0, 0, 4), {{{0, 0}, {2, 1}, {1, 2}}}},
        {"two triangles on two sides",
         {{0, 0}, {2, 0}, {4, 0}, {4, 2}, {4, 4}, {0, 4}},
         {{{2, 0}, {3, 1}, {1, 1}}, {{4, 2}, {3, 3}, {3, 1.5}}}},
        {"a chain: a square hanging from a triangle",
         {{0, 0}, {2, 0}, {4, 0}, {4, 4}, {0, 4}},
         {{{2, 0}, {3, 1}, {1, 1}}, {{3, 1}, {3.5, 1.5}, {3, 2}, {2.5, 1.5}}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (const RegionSamplePolicy policy : {RegionSamplePolicy::Fixed, RegionSamplePolicy::Adaptive}) {
            EdgeSet set;
            set.Ring(c.outline);
            std::vector<std::vector<EntityId>> notches;
            for (const auto& notch : c.notches) notches.push_back(set.Ring(notch));
            const std::vector<PlanarRegion> regions = set.Discover(policy);
            ASSERT_EQ(regions.size(), 1 + c.notches.size());
            const auto big = std::find_if(regions.begin(), regions.end(),
                                          [](const PlanarRegion& r) { return r.area > 15; });
            ASSERT_NE(big, regions.end());
            EXPECT_DOUBLE_EQ(big->area, 16.0);
            ASSERT_EQ(big->holes.size(), c.notches.size());
            // Each hole is a notch walked clockwise.
            for (const EdgeRing& hole : big->holes) {
                EXPECT_TRUE(std::any_of(notches.begin(), notches.end(), [&](const auto& notch) {
                    return SameCycle(hole.edges, Reversed(notch));
                }));
            }
            // The sample lies inside the outline and in none of the notches.
            EXPECT_TRUE(model::detail::RingContains(big->points, big->sample));
            for (const auto& notch : c.notches) EXPECT_FALSE(model::detail::RingContains(notch, big->sample));
            for (const PlanarRegion& region : regions) {
                if (&region == &*big) continue;
                EXPECT_EQ(region.parent, std::optional<std::size_t>(big - regions.begin()));
                EXPECT_TRUE(region.holes.empty());
            }
        }
    }
}

// Fixed puts the sample 1e-7 m to the left of the first edge's midpoint,
// unless that point falls outside a region narrower than that (a face would
// then match no region and be made twice): there, as with Adaptive, it goes
// a quarter of the local width in.
TEST(RegionDiscovery, SamplePolicyPlacesThePointBesideTheFirstEdge) {
    EdgeSet wide;
    wide.Ring({{0, 0}, {1, 0}, {1, 1}, {0, 1}});
    const std::vector<PlanarRegion> fixed_wide = wide.Discover(RegionSamplePolicy::Fixed);
    ASSERT_EQ(fixed_wide.size(), 1U);
    EXPECT_DOUBLE_EQ(fixed_wide[0].sample.x, 0.5);
    EXPECT_DOUBLE_EQ(fixed_wide[0].sample.y, 1e-7);

    EdgeSet set;
    set.Ring({{0, 0}, {1, 0}, {1, 5e-8}, {0, 5e-8}});
    for (const RegionSamplePolicy policy : {RegionSamplePolicy::Fixed, RegionSamplePolicy::Adaptive}) {
        const std::vector<PlanarRegion> narrow = set.Discover(policy);
        ASSERT_EQ(narrow.size(), 1U);
        EXPECT_DOUBLE_EQ(narrow[0].sample.x, 0.5);
        EXPECT_DOUBLE_EQ(narrow[0].sample.y, 1.25e-8);
    }
}

TEST(RegionDiscovery, EqualAreasNeverParentEachOther) {
    EdgeSet set;
    set.Ring(Square(0, 0, 1));
    set.Ring(Square(1, 0, 1));  // shares the edge x = 1
    const std::vector<PlanarRegion> regions = set.Discover();
    ASSERT_EQ(regions.size(), 2U);
    EXPECT_FALSE(regions[0].parent.has_value());
    EXPECT_FALSE(regions[1].parent.has_value());
    EXPECT_TRUE(regions[0].holes.empty());
    EXPECT_TRUE(regions[1].holes.empty());
}

TEST(RegionDiscovery, SlimAndTouchingTracesAreDropped) {
    EdgeSet slim;  // area 5e-10: within 1e-9 of zero
    slim.Ring({{0, 0}, {1, 0}, {1, 5e-10}, {0, 5e-10}});
    EXPECT_TRUE(slim.Discover().empty());

    EdgeSet bow;  // two triangles through one vertex, walked as one loop
    bow.Ring({{0, 0}, {1, 1}, {2, 0}, {2, 2}, {1, 1}, {0, 2}});
    const std::vector<PlanarRegion> regions = bow.Discover();
    ASSERT_EQ(regions.size(), 2U);
    EXPECT_DOUBLE_EQ(regions[0].area + regions[1].area, 2.0);
}

// A path of many edges closing into one ring: the searches keep no recursion
// as deep as the vertex count.
TEST(RegionDiscovery, LongRingsNeedNoDeepRecursion) {
    EdgeSet set;
    constexpr int kSide = 50000;
    std::vector<Point2<double>> ring;
    for (int i = 0; i < kSide; ++i) ring.push_back({static_cast<double>(i), 0});
    for (int i = 0; i < kSide; ++i) ring.push_back({static_cast<double>(kSide - i), 1});
    set.Ring(ring);
    set.Segment({0, 0}, {-1, -1});  // a dangling tail makes the bridge search walk the ring
    const std::vector<PlanarRegion> regions = set.Discover();
    ASSERT_EQ(regions.size(), 1U);
    EXPECT_EQ(regions[0].ring.edges.size(), 2U * kSide);
    EXPECT_DOUBLE_EQ(regions[0].area, kSide - 1.0);
}

// The outsides of groups of edges, as a loop closed around faces takes them
// for holes: one clockwise ring per group, cut where it touches itself, and
// none for a group inside another group's region.
TEST(RegionDiscovery, OutsideRingsFollowEachGroupsOuterBoundary) {
    const auto outside_rings = [](EdgeSet& set) {
        const auto plane = model::detail::PlaneFromDirections({0, 0, 0}, {1, 0, 0}, {0, 1, 0});
        return model::detail::DiscoverOutsideRings(set.State(), set.All(), *plane);
    };
    {
        SCOPED_TRACE("two triangles sharing an edge");
        EdgeSet set;
        const std::vector<EntityId> square = set.Ring(Square(1, 1, 1));
        set.Segment({2, 1}, {1, 2});
        const std::vector<EdgeRing> rings = outside_rings(set);
        ASSERT_EQ(rings.size(), 1U);
        EXPECT_TRUE(SameCycle(rings[0].edges, Reversed(square)));
    }
    {
        SCOPED_TRACE("two squares touching at a corner, and one far off");
        EdgeSet set;
        const std::vector<EntityId> left = set.Ring(Square(1, 1, 1));
        const std::vector<EntityId> right = set.Ring(Square(2, 2, 1));
        const std::vector<EntityId> far = set.Ring(Square(5, 5, 1));
        const std::vector<EdgeRing> rings = outside_rings(set);
        ASSERT_EQ(rings.size(), 3U);
        for (const std::vector<EntityId>& square : {left, right, far}) {
            EXPECT_EQ(std::count_if(rings.begin(), rings.end(),
                                    [&](const EdgeRing& ring) { return SameCycle(ring.edges, Reversed(square)); }),
                      1);
        }
    }
    {
        SCOPED_TRACE("a square inside another");
        EdgeSet set;
        const std::vector<EntityId> outer = set.Ring(Square(0, 0, 4));
        set.Ring(Square(1, 1, 1));
        const std::vector<EdgeRing> rings = outside_rings(set);
        ASSERT_EQ(rings.size(), 1U);
        EXPECT_TRUE(SameCycle(rings[0].edges, Reversed(outer)));
    }
}

TEST(EdgeRing, ReverseWalksTheSameCycleBackwards) {
    const EntityId a{1}, b{2}, c{3};
    EdgeRing ring{{a, b, c}, {false, true, false}};
    ring.Reverse();
    EXPECT_EQ(ring.edges, (std::vector<EntityId>{c, b, a}));
    EXPECT_EQ(ring.reversed, (std::vector<bool>{true, false, true}));
    ring.Reverse();
    EXPECT_EQ(ring, (EdgeRing{{a, b, c}, {false, true, false}}));
}

}  // namespace
