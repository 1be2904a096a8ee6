// Face hole validation in the face's own plane: each row builds one face from
// rings (rings that name the same point share its vertex) and expects the
// check's suffix, or none, with the pairwise hole tests off and on.
#include <limits>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "StateAccess.h"
#include "model/ModelBuilder.h"
#include "model/src/ModelState.h"
#include "model/src/geometry/FaceHoles.h"

namespace {

using Point = cgmath::Point3<double>;
using Point2 = cgmath::Point2<double>;
using Rings = std::vector<std::vector<Point>>;
using model::detail::RingSide;

const double kInf = std::numeric_limits<double>::infinity();

// One face in the root of `builder`: per ring one edge and one forward edge
// use per segment, one loop; equal points (exactly) share one vertex.
model::Face AddFace(model::ModelBuilder& builder, const Rings& rings) {
    const model::Entities root = builder.GetEntities();
    // Lives for one call, so rings of the same face can share vertices but two calls never do. The
    // keys compare exactly, with no tolerance, so corners meant to be shared must be written with
    // equal numbers.
    std::map<std::tuple<double, double, double>, model::Vertex> vertices;
    auto vertex = [&](const Point& p) {
        const auto key = std::make_tuple(p.x, p.y, p.z);
        auto it = vertices.find(key);
        if (it == vertices.end()) it = vertices.emplace(key, builder.AddVertex(root, p)).first;
        return it->second;
    };
    std::vector<model::Loop> loops;
    for (const std::vector<Point>& ring : rings) {
        std::vector<model::EdgeUse> uses;
        for (std::size_t i = 0; i < ring.size(); ++i) {
            // The index wraps, so the last point joins back to the first. Each segment gets its
            // own edge, even where two rings run along the same line. Such rings have vertices in
            // common but no edge.
            const model::Edge edge = builder.AddEdge(root, vertex(ring[i]), vertex(ring[(i + 1) % ring.size()]));
            uses.push_back(builder.AddEdgeUse(root, edge, false));
        }
        loops.push_back(builder.AddLoop(root, uses));
    }
    // Loops keep the order of the rings, and the tables put the outer ring first.
    return builder.AddFace(root, loops);
}

// Runs counterclockwise seen from +z when x0 < x1 and y0 < y1. Outer rings and holes made with it
// wind the same way, so the rows also show that a hole needn't run against its outer ring.
std::vector<Point> Rect(double x0, double y0, double x1, double y1) {
    return {{x0, y0, 0}, {x1, y0, 0}, {x1, y1, 0}, {x0, y1, 0}};
}

// Must stay above the row table, which copies it while the file's globals are initialised in order
// of definition.
const std::vector<Point> kOuter = Rect(0, 0, 4, 4);

// These suffixes follow "face <id> " in the message and are compared in full, so a change of
// wording in the check has to be repeated here. This one needs a hole to appear: a collinear outer
// ring passes when it stands alone.
constexpr const char* kNoOuter = "has no usable outer boundary for its holes";
constexpr const char* kNonFinite = "has a non-finite hole projection";
// Depends on the area, not only on the number of points. A hole of 1e-6 x 1e-6, area 1e-12,
// passes, while 1e-7 x 1e-6, area 1e-13, is reported.
constexpr const char* kDegenerate = "has a degenerate hole boundary";
constexpr const char* kCrossing = "has a hole crossing, coinciding with, or outside its outer boundary";
// Reported only with strict 1. Holes that meet in one corner, such as (2, 2), pass even then,
// while a shared side, nesting in either order or identical rings do not.
constexpr const char* kOverlap = "has overlapping or nested holes";

struct Row {
    const char* name;
    Rings rings;
    const char* loose;   // suffix expected with strict 0, or null
    const char* strict;  // suffix expected with strict 1, or null
};

// Where a row differs between the two columns, the loose one is null and the strict one is the
// overlap suffix, since strict adds only the tests between holes. Faults of a single hole appear
// in both.
const Row kRows[] = {
    {"OuterOnly", {kOuter}, nullptr, nullptr},
    {"DegenerateOuterWithoutHoles", {{{0, 0, 0}, {1, 0, 0}, {2, 0, 0}}}, nullptr, nullptr},
    {"CollinearOuterWithAHole", {{{0, 0, 0}, {2, 0, 0}, {4, 0, 0}}, Rect(1, 1, 2, 2)}, kNoOuter, kNoOuter},
    {"HoleWellInside", {kOuter, Rect(1, 1, 2, 2)}, nullptr, nullptr},
    {"HoleOfOneSquareMicrometre", {kOuter, Rect(1, 1, 1 + 1e-6, 1 + 1e-6)}, nullptr, nullptr},
    {"HoleOfATenthSquareMicrometre", {kOuter, Rect(1, 1, 1 + 1e-7, 1 + 1e-6)}, kDegenerate, kDegenerate},
    {"HoleOfTwoPoints", {kOuter, {{1, 1, 0}, {2, 1, 0}}}, kDegenerate, kDegenerate},
    {"HoleSharingOneVertexWithTheOuter", {kOuter, {{0, 0, 0}, {1, 2, 0}, {2, 1, 0}}}, nullptr, nullptr},
    {"HoleWithAVertexOnAnOuterEdge", {kOuter, {{2, 0, 0}, {3, 1, 0}, {1, 1, 0}}}, nullptr, nullptr},
    {"HoleSharingPartOfAnOuterEdge", {kOuter, Rect(1, 0, 2, 1)}, kCrossing, kCrossing},
    {"HoleCrossingTheOuter", {kOuter, Rect(3, 1, 5, 2)}, kCrossing, kCrossing},
    {"HoleWhollyOutside", {kOuter, Rect(5, 5, 6, 6)}, kCrossing, kCrossing},
    // Outer ring with a V-shaped notch from the top down to (2, 1); the hole's
    // corners all lie on the outline but its top edge spans the notch.
    {"HoleOnAConcaveOutlineCoveringOutside",
     {{{0, 0, 0}, {4, 0, 0}, {4, 4, 0}, {2, 1, 0}, {0, 4, 0}}, {{2, 0, 0}, {3, 2.5, 0}, {1, 2.5, 0}}},
     kCrossing,
     kCrossing},
    {"HolesTouchingAtAVertex", {kOuter, Rect(1, 1, 2, 2), Rect(2, 2, 3, 3)}, nullptr, nullptr},
    {"HolesSharingAnEdge", {kOuter, Rect(1, 1, 2, 2), Rect(2, 1, 3, 2)}, nullptr, kOverlap},
    {"HolesOverlapping", {kOuter, Rect(1, 1, 2.5, 2.5), Rect(2, 2, 3, 3)}, nullptr, kOverlap},
    {"HoleNestedInAHole", {kOuter, Rect(1, 1, 3, 3), Rect(1.5, 1.5, 2, 2)}, nullptr, kOverlap},
    {"HoleHoldingALaterHole", {kOuter, Rect(1.5, 1.5, 2, 2), Rect(1, 1, 3, 3)}, nullptr, kOverlap},
    {"IdenticalHoles", {kOuter, Rect(1, 1, 2, 2), Rect(1, 1, 2, 2)}, nullptr, kOverlap},
    {"HoleWithAnInfiniteVertex", {kOuter, {{1, 1, 0}, {kInf, 1, 0}, {1, 2, 0}}}, kNonFinite, kNonFinite},
    // A tilted face: the same holes, judged in the face's own plane.
    {"TiltedFaceWithOverlappingHoles",
     {{{0, 0, 0}, {4, 0, 0}, {4, 4, 4}, {0, 4, 4}},
      {{1, 1, 1}, {2.5, 1, 1}, {2.5, 2.5, 2.5}, {1, 2.5, 2.5}},
      {{2, 2, 2}, {3, 2, 2}, {3, 3, 3}, {2, 3, 3}}},
     nullptr,
     kOverlap},
};

class FaceHoles : public testing::TestWithParam<Row> {};

TEST_P(FaceHoles, ReportsTheFirstViolationAsCodeOneOnTheFace) {
    const Row& row = GetParam();
    model::ModelBuilder builder;
    const model::Face face = AddFace(builder, row.rings);
    const model::detail::ModelState& state = model_test::BuilderState(builder);
    // Runs both levels on the same unchanged state, so a difference between them comes from the
    // strict flag alone.
    for (const auto& [strict, suffix] : {std::pair{0, row.loose}, std::pair{1, row.strict}}) {
        const std::optional<model::ModelError> error = model::detail::ValidateFaceHoles(state, face.GetId(), 7, strict);
        if (suffix == nullptr) {
            // The message is streamed only on failure, which here means that an error exists, so
            // the dereference is never reached with an empty optional.
            EXPECT_FALSE(error.has_value()) << "strict " << strict << ": " << error->message;
            continue;
        }
        ASSERT_TRUE(error.has_value()) << "strict " << strict;
        // Compares the whole error: code 1, the text, the face as its subject and the 7 passed
        // above as the related id.
        EXPECT_EQ(*error, (model::ModelError{1, fmt::format("face {} {}", face.GetId().value, suffix), {face.GetId()},
                                             {model::EntityId{7}}}))
            << "strict " << strict;
    }
}

// The row name becomes part of the test name, so it must be unique and made of letters, digits and
// underscores, without spaces.
INSTANTIATE_TEST_SUITE_P(Rows, FaceHoles, testing::ValuesIn(kRows),
                         [](const testing::TestParamInfo<Row>& row_info) { return std::string(row_info.param.name); });

TEST(FaceHolesLoops, RunsOfOneVertexCollapseSoABackAndForthHoleIsDegenerate) {
    // Hole loop over the vertices a, a, b, b, a: collapsed to a, b.
    model::ModelBuilder builder;
    const model::Entities root = builder.GetEntities();
    // Built only to supply an outer loop, which the face under test takes over below. The check
    // runs on that second face, not on this one.
    const model::Face outer = AddFace(builder, {kOuter});
    const model::Vertex a = builder.AddVertex(root, {1, 1, 0});
    const model::Vertex b = builder.AddVertex(root, {2, 1, 0});
    const model::Edge ab = builder.AddEdge(root, a, b);
    // The start vertices of these uses are a, a, b, b, a. Equal neighbours merge into a, b, a, and
    // the last a meets the first around the loop. Two points remain, which enclose no area.
    const model::EdgeUse uses[] = {builder.AddEdgeUse(root, ab, false), builder.AddEdgeUse(root, ab, false),
                                   builder.AddEdgeUse(root, ab, true), builder.AddEdgeUse(root, ab, true),
                                   builder.AddEdgeUse(root, ab, false)};
    const model::Loop loops[] = {outer.GetOuterLoop(), builder.AddLoop(root, uses)};
    const model::Face face = builder.AddFace(root, loops);
    const auto error = model::detail::ValidateFaceHoles(model_test::BuilderState(builder), face.GetId(), 0, 1);
    ASSERT_TRUE(error.has_value());
    EXPECT_EQ(error->message, fmt::format("face {} {}", face.GetId().value, kDegenerate));
}

TEST(FaceHolesErrors, OnlyTheRelatedIdFollowsTheCaller) {
    model::ModelBuilder builder;
    const model::Face face = AddFace(builder, {kOuter, Rect(5, 5, 6, 6)});
    const model::detail::ModelState& state = model_test::BuilderState(builder);
    // A hole wholly outside gives an error on both calls. If one were missing, value() would throw
    // and the test would fail there.
    model::ModelError with0 = model::detail::ValidateFaceHoles(state, face.GetId(), 0, 1).value();
    const model::ModelError with5 = model::detail::ValidateFaceHoles(state, face.GetId(), 5, 1).value();
    EXPECT_EQ(with0.related_ids, std::vector<model::EntityId>{model::EntityId{0}});
    EXPECT_EQ(with5.related_ids, std::vector<model::EntityId>{model::EntityId{5}});
    // Levels the one field that may differ, so the comparison after it covers the rest of the
    // error. This is why the first error isn't const.
    with0.related_ids = with5.related_ids;
    EXPECT_EQ(with0, with5);
}

TEST(FaceHolesRings, BoundaryCrossingTable) {
    const std::vector<Point2> square{{0, 0}, {1, 0}, {1, 1}, {0, 1}};
    struct Case {
        const char* name;
        std::vector<Point2> other;
        bool cross;
    };
    // Meeting at a point isn't a crossing, but running along the same line is, once the shared
    // stretch is long enough: 2e-9 counts and 0.5e-9 does not. An empty ring crosses nothing.
    const Case cases[] = {
        {"ProperCrossing", {{0.5, 0.5}, {2, 0.5}, {2, 0.7}}, true},
        {"TouchAtACorner", {{1, 1}, {2, 1}, {2, 2}}, false},
        {"VertexOnAnEdge", {{1, 0.5}, {2, 0}, {2, 1}}, false},
        {"RunAlongFor2e9", {{1, 0}, {1, 2e-9}, {2, 0}}, true},
        {"RunAlongForHalfA1e9", {{1, 0}, {1, 0.5e-9}, {2, 0}}, false},
        {"Disjoint", {{2, 2}, {3, 2}, {3, 3}}, false},
        {"Empty", {}, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(model::detail::RingBoundariesCross(square, c.other), c.cross) << c.name;
        // The answer must not depend on which ring comes first, so each row is also run with the
        // two exchanged.
        EXPECT_EQ(model::detail::RingBoundariesCross(c.other, square), c.cross) << c.name << " swapped";
    }
}

TEST(FaceHolesRings, ProbesFindEdgeMidpointsBetweenVerticesOfTheOtherRing) {
    const std::vector<Point2> square{{0, 0}, {2, 0}, {2, 2}, {0, 2}};
    // Every corner of the triangle is on the square's boundary, and so is its
    // bottom edge; only the midpoint of its slanted edges probes the inside.
    const std::vector<Point2> corner_triangle{{0, 0}, {2, 0}, {0, 2}};
    EXPECT_TRUE(model::detail::RingHasPointOnSide(corner_triangle, square, RingSide::OnBoundary));
    // The slanted edge from (2, 0) to (0, 2) has its midpoint at (1, 1), inside the square. A
    // probe of the corners alone would find only boundary points and miss it.
    EXPECT_TRUE(model::detail::RingHasPointOnSide(corner_triangle, square, RingSide::Inside));
    EXPECT_FALSE(model::detail::RingHasPointOnSide(corner_triangle, square, RingSide::Outside));
    // The square's corner (2, 2) lies outside the triangle.
    EXPECT_TRUE(model::detail::RingHasPointOnSide(square, corner_triangle, RingSide::Outside));
    // An empty ring offers no point to probe, so the answer is false rather than an error.
    EXPECT_FALSE(model::detail::RingHasPointOnSide({}, square, RingSide::Outside));
}

}  // namespace
