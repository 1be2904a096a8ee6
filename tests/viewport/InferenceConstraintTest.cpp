/*
 * Feeds hand-made snap candidates through ConstrainCandidate under a locked axis, a locked plane
 * or no lock, and checks whether each is moved, kept or dropped. The fixture supplies a view and
 * one edge, and the cases vary the candidate, the cursor and the lock. Point snaps are projected
 * onto a locked axis and remember where they came from, edge snaps slide to their crossing with
 * it, and the other kinds tried must already lie on it. Under a plane lock nothing is moved: a
 * snap is in the plane or it is gone.
 */
#include <optional>
#include <variant>

#include <gtest/gtest.h>

#include "support/NearPoints.h"
#include "viewport/InferenceConstraint.h"
#include "viewport/InferenceTestViews.h"

namespace {

using namespace inference_test;
using viewport::detail::Candidate;
using viewport::detail::ConstrainCandidate;
using viewport::detail::ConstraintContext;

// One edge (2,-1,0)-(2,1,0) crossing the red axis at (2,0,0).
struct Constraint : ::testing::Test {
    // The view is bound to the finished model, so it sits in an optional and is emplaced last,
    // once Finish has filled the model.
    Constraint() {
        model::ModelBuilder builder;
        edge = fixtures::AddSegment(builder, builder.GetEntities(), {2, -1, 0}, {2, 1, 0}).edge;
        model = fixtures::Finish(builder);
        view.emplace(MakeBoundView(*model));
    }
    std::optional<Candidate> Constrain(const std::optional<Candidate>& axis, Screen cursor,
                                       const std::optional<cgmath::Plane3<double>>& plane, Candidate c) const {
        // The context transform stays the identity in all these tests, so the outcome depends on
        // the lock, the cursor and the candidate alone.
        return ConstrainCandidate(ConstraintContext{axis, *view, cursor, cgmath::Affine3<double>::Identity(), plane},
                                  std::move(c));
    }
    // Declared before view, so the view bound to it is destroyed first.
    std::optional<model::Model> model;
    model::Edge edge;
    std::optional<viewport::View> view;
};

const std::optional<Candidate> kRedThroughOrigin =
    Candidate{.kind = 14, .line_origin = {0, 0, 0}, .line_direction = {1, 0, 0}};

TEST_F(Constraint, PointSnapsAreCarriedOntoTheLockedAxis) {
    struct Case {
        const char* name;
        std::uint32_t kind;
        Point from;
        Point to;
        bool referenced;
        std::optional<std::uint32_t> axis;
    };
    // The last field is the axis along which the snap travelled to reach the red line. From
    // (5,3,0) to (5,0,0) the step is (0,-3,0), which is green, 15; from (5,3,2) it has two
    // non-zero parts and matches no axis. A snap already on the line travels nowhere and gets no
    // reference.
    const Case cases[] = {
        {"endpoint a green step away", 3, {5, 3, 0}, {5, 0, 0}, true, 15u},
        {"endpoint a blue step away", 3, {5, 0, 2}, {5, 0, 0}, true, 16u},
        {"endpoint off every axis", 3, {5, 3, 2}, {5, 0, 0}, true, std::nullopt},
        {"midpoint", 5, {1, -4, 0}, {1, 0, 0}, true, 15u},
        {"origin", 1, {0, 0, 7}, {0, 0, 0}, true, 16u},
        {"intersection", 4, {-2, 1, 0}, {-2, 0, 0}, true, 15u},
        {"endpoint already on the axis", 3, {3, 0, 0}, {3, 0, 0}, false, std::nullopt},
    };
    const Screen cursor{480, 320};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The translation differs from the context's identity, so the transform check below tells
        // whether the candidate's own one comes through.
        Candidate offered{.position = c.from, .kind = c.kind, .priority = 0, .edge = edge,
                          .transform = cgmath::Affine3<double>::Translation({0, 0, 1})};
        const auto result = Constrain(kRedThroughOrigin, cursor, std::nullopt, offered);
        ASSERT_TRUE(result.has_value());
        EXPECT_EQ(result->position, c.to);
        EXPECT_EQ(result->kind, c.kind);
        EXPECT_EQ(result->transform, offered.transform);
        // Fatal on a mismatch, because the lines below dereference the reference.
        ASSERT_EQ(result->reference.has_value(), c.referenced);
        if (!c.referenced) continue;
        EXPECT_EQ(result->reference->position, c.from);
        EXPECT_EQ(result->reference->axis, c.axis);
        EXPECT_EQ(viewport::detail::GetSourceKind(result->reference->source), c.kind);
    }
    // The endpoint's data goes into the reference.
    const auto endpoint = Constrain(kRedThroughOrigin, cursor, std::nullopt,
                                    Candidate{.position = {5, 3, 0}, .kind = 3, .edge = edge});
    ASSERT_TRUE(endpoint && endpoint->reference);
    EXPECT_EQ(std::get<viewport::detail::EndpointData>(endpoint->reference->source).edge, edge);
}

TEST_F(Constraint, OtherSnapsPassOnTheAxisAndAreDroppedOffIt) {
    const Screen cursor{480, 320};
    struct Case {
        const char* name;
        std::uint32_t kind;
        Point at;
        bool kept;
    };
    // These kinds are tested for lying on the axis and are not projected. The tolerance grows with
    // the coordinates: 5e-5 off at x = 1000 is a ratio of 5e-8 and passes, and the position keeps
    // its 5e-5 instead of being cleaned to zero.
    const Case cases[] = {
        {"guide point off the axis", 10, {5, 3, 0}, false},
        {"guide point on the axis", 10, {5, 0, 0}, true},
        {"face point off the axis", 8, {5, 3, 0}, false},
        {"face point on the axis", 8, {5, 0, 0}, true},
        {"guide line point off the axis", 11, {5, 0, 1}, false},
        {"face point within the relative tolerance", 8, {1000, 5e-5, 0}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto result =
            Constrain(kRedThroughOrigin, cursor, std::nullopt, Candidate{.position = c.at, .kind = c.kind});
        ASSERT_EQ(result.has_value(), c.kept);
        if (!result) continue;
        EXPECT_EQ(result->position, c.at);
        EXPECT_FALSE(result->reference.has_value());
    }
    // A degenerate locked axis drops everything.
    const std::optional<Candidate> degenerate = Candidate{.kind = 14, .line_direction = {1e-8, 0, 0}};
    // An origin snap would be carried onto a usable axis, so the drop here comes from the
    // direction's length of 1e-8.
    EXPECT_FALSE(Constrain(degenerate, cursor, std::nullopt, Candidate{.position = {0, 0, 0}, .kind = 1}));
}

TEST_F(Constraint, AnEdgeSnapMovesToItsCrossingWithTheAxisNearTheCursor) {
    const Candidate on_edge{.position = {2, 0.7, 0}, .kind = 7, .priority = 2, .edge = edge};
    const Screen crossing = ScreenOf(*view, {2, 0, 0});

    // The distance that counts is from the cursor to the crossing, not to the offered position at
    // y = 0.7. Seven pixels is near enough and nine is not.
    const auto near = Constrain(kRedThroughOrigin, crossing + Screen{0, 7.0f}, std::nullopt, on_edge);
    ASSERT_TRUE(near.has_value());
    near_points::ExpectPointNear(near->position, {2, 0, 0}, 1e-12);
    EXPECT_FALSE(near->reference.has_value());

    EXPECT_FALSE(Constrain(kRedThroughOrigin, crossing + Screen{0, 9.0f}, std::nullopt, on_edge));
    // A green axis runs along the edge's direction and never crosses it.
    const std::optional<Candidate> green = Candidate{.kind = 15, .line_origin = {0, 0, 0}, .line_direction = {0, 1, 0}};
    EXPECT_FALSE(Constrain(green, crossing, std::nullopt, on_edge));
}

TEST_F(Constraint, APlaneLockKeepsOnlySnapsInThePlane) {
    const cgmath::Plane3<double> plane{{0, 0, 1}, {0, 0, 2}};  // z = 1, normal not unit
    struct Case {
        const char* name;
        Point at;
        bool kept;
    };
    // The allowed distance scales with the coordinates. At x = 1e4, 4e-6 off the plane is a ratio
    // of 4e-10 and passes, while 1e-4 is 1e-8 and fails; near the origin 0.001 is far too much.
    const Case cases[] = {
        {"in the plane", {3, 4, 1}, true},
        {"just off the plane", {3, 4, 1.001}, false},
        {"far out, within the relative tolerance", {1e4, 0, 1 + 4e-6}, true},
        {"far out, beyond it", {1e4, 0, 1 + 1e-4}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto result = Constrain(std::nullopt, {480, 320}, plane, Candidate{.position = c.at, .kind = 3});
        ASSERT_EQ(result.has_value(), c.kept);
        if (result) {
            EXPECT_EQ(result->position, c.at);
            EXPECT_FALSE(result->reference.has_value());
        }
    }
    // Without any lock everything passes unchanged.
    const auto free = Constrain(std::nullopt, {480, 320}, std::nullopt, Candidate{.position = {1, 2, 3}, .kind = 8});
    ASSERT_TRUE(free.has_value());
    EXPECT_EQ(free->position, (Point{1, 2, 3}));
}

}  // namespace
