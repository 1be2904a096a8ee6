// The Flip tool seen from above: planes appear once something is selected,
// arrow keys and clicks flip across the red, green and blue planes, a rotated
// group gets planes on its own axes until Alt, Mirror Copy keeps the original,
// a face offers a custom plane, and a dragged plane snaps through an endpoint.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "ToolTestSession.h"
#include "TransformToolFixture.h"
#include "model/Component.h"
#include "model/Geometry.h"
#include "model/ModelBuilder.h"
#include "tools/FlipTool.h"

namespace {

using cgmath::Affine3;
using tool_test::Content;
using tool_test::Point;
using tools::FlipTool;

// Fits values computed in double precision; a point that has passed through float screen pixels is
// compared with 1e-6 instead, as in the last test.
constexpr double kTolerance = 1e-9;

void ExpectNear(const Point& a, const Point& b) { tool_test::ExpectNear(a, b, kTolerance); }

class FlipFixture : public tool_test::TransformToolFixture<FlipTool> {
protected:
    explicit FlipFixture(model::Model model) : TransformToolFixture(std::move(model)) {}
    // Looks the vertex up by index at each call, so a test can follow vertex 0, which starts at
    // the origin, through a flip and its undo.
    Point Vertex(std::size_t index) const { return Root().GetVertices()[index].GetPosition(); }
    // Press and release `pixels` apart, from `from`.
    tools::ToolResult Drag(const Point& from, const Point& to) {
        // The hover comes first so that the tool has already seen the pointer at `from` when the
        // press arrives, and the context is taken only after it.
        Hover(from);
        const tools::ToolContext context = session_.Context();
        EXPECT_TRUE(tool_.OnLeftDown(context, 0, session_.ScreenOf(from)).has_value());
        EXPECT_TRUE(tool_.OnPointerMove(context, 0, session_.ScreenOf(to)).has_value());
        tools::ToolResult result = tool_.OnLeftUp(context, 0, session_.ScreenOf(to));
        // The release result goes to the session before the caller gets it, so a test can look at
        // the model directly after Drag.
        session_.Apply(result);
        return result;
    }
};

class FlipCube : public FlipFixture {
protected:
    FlipCube() : FlipFixture(tool_test::MakeContent(Content::kCube)) {}
};

class FlipGroup : public FlipFixture {
protected:
    FlipGroup() : FlipFixture(tool_test::MakeContent(Content::kGroupedCube)) {}
};

TEST_F(FlipCube, ArrowsFlipAcrossTheAxisPlanesThroughTheBoxCentre) {
    // With nothing selected there is nothing to flip, so Prepare has to refuse; the same call
    // succeeds once SelectAll has run.
    EXPECT_FALSE(tool_.Prepare(session_.Context()));
    SelectAll();
    ASSERT_TRUE(tool_.Prepare(session_.Context()));
    struct Case {
        tools::ToolKey key;
        Point first;  // where vertex 0, at the origin, goes
    };
    // The unit cube's box centre is at 0.5 on each axis, so a flip maps one coordinate v to 1 - v.
    // Vertex 0 therefore goes from 0 to 1 in x for Right, in y for Left and in z for Up, and its
    // other two coordinates stay 0.
    const Case cases[] = {
        {tools::ToolKey::kRight, {1, 0, 0}},
        {tools::ToolKey::kLeft, {0, 1, 0}},
        {tools::ToolKey::kUp, {0, 0, 1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.key));
        tools::ToolResult result = Key(c.key);
        ASSERT_TRUE(result.has_value() && result->changes.has_value());
        EXPECT_EQ(session_.Model().GetUndoName(), "Flip");
        ExpectNear(Vertex(0), c.first);
        // Still six faces: the cube itself was mirrored and no second one was left behind.
        EXPECT_EQ(Root().GetFaces().size(), 6u);
        session_.ExpectValid();
        // Puts vertex 0 back at the origin for the next case. Without it the Left case would start
        // from {1, 0, 0} and end at {1, 1, 0} instead of {0, 1, 0}.
        session_.Undo();
    }
}

TEST_F(FlipCube, AClickOnThePlaneFlipsAcrossIt) {
    SelectAll();
    // The point is 0.03 outside the cube's corner at half its height, which is where the
    // horizontal plane through the box centre reaches past the cube.
    Hover({1.03, 1.03, 0.5});
    EXPECT_EQ(tool_.GetPlaneIndex(), 2);
    Click({1.03, 1.03, 0.5});
    ExpectNear(Vertex(0), {0, 0, 1});
    session_.ExpectValid();
}

TEST_F(FlipCube, ADraggedPlaneSnapsThroughAnEndpoint) {
    SelectAll();
    // A drag under 4 pixels flips in place.
    Drag({1.03, 1.03, 0.5}, {1.03, 1.03, 0.5});
    ExpectNear(Vertex(0), {0, 0, 1});
    session_.Undo();
    // The second drag starts from a fresh selection of the restored cube.
    SelectAll();
    // The release is on the cube's top corner, so the plane moves from z = 0.5 to z = 1. Mirroring
    // across it maps z to 2 * 1 - z, which takes vertex 0 from 0 to 2.
    Drag({0.8, 1.04, 0.5}, {1, 1, 1});
    ExpectNear(Vertex(0), {0, 0, 2});
    session_.ExpectValid();
}

TEST_F(FlipGroup, MirrorCopyKeepsTheOriginalAndSelectsTheCopy) {
    SelectAll();
    // Taken before the flip, so that it can be told apart from the copy afterwards.
    const model::DrawingElement original = Root().GetElements()[0];
    Key(tools::ToolKey::kCtrl);
    EXPECT_EQ(tool_.StatusText(),
              "Mirror Copy: click a plane or drag it and release. Ctrl (Option on Mac) toggles copy. Esc cancels.");
    Key(tools::ToolKey::kUp);
    EXPECT_EQ(session_.Model().GetUndoName(), "Mirror Copy");
    ASSERT_EQ(Root().GetElements().size(), 2u);
    // The original's transformation must stay untouched; only the copy carries the reflection.
    EXPECT_EQ(original.AsGroup()->GetTransformation(), Affine3<double>::Identity());
    ASSERT_EQ(session_.Selection().GetElements().size(), 1u);
    const model::DrawingElement copy = session_.Selection().GetElements()[0];
    EXPECT_FALSE(copy == original);
    // The third column turns z round and the last one shifts it by 1, so z becomes 1 - z: a point
    // at height 0.25 lands at 0.75.
    EXPECT_EQ(copy.AsGroup()->GetTransformation(),
              Affine3<double>::FromColumns({1, 0, 0}, {0, 1, 0}, {0, 0, -1}, {0, 0, 1}));
    // The planes follow the copy.
    ASSERT_TRUE(tool_.Prepare(session_.Context()));
    session_.ExpectValid();
    // Escape leaves copy mode on; only deactivating the tool switches it off.
    tool_.Cancel(session_.Context(), tools::CancelReason::kEscape);
    EXPECT_TRUE(tool_.IsCopy());
    tool_.OnDeactivate(session_.Context());
    EXPECT_FALSE(tool_.IsCopy());
}

TEST_F(FlipGroup, ClickingTheGroupSelectsItAndNothingDoesNothing) {
    // A click beside the group hits nothing and must leave the selection empty. The next click
    // lands in the middle of the cube's top face and picks the group.
    Click({3, 3, 0});
    EXPECT_TRUE(session_.Selection().GetElements().empty());
    Click({0.5, 0.5, 1});
    ASSERT_EQ(session_.Selection().GetElements().size(), 1u);
    EXPECT_TRUE(tool_.Prepare(session_.Context()));
    // Selecting is not a model change, so it must not add an undo entry.
    EXPECT_FALSE(session_.Model().CanUndo());
}

TEST(FlipAxes, ARotatedGroupHasPlanesOnItsAxesUntilAlt) {
    model::ModelBuilder builder;
    const model::ComponentDefinition definition = builder.AddComponentDefinition("");
    fixtures::AddCube(builder, definition.GetEntities(), {0, 0, 0}, 1);
    // A turn of 30 degrees about z: c is about 0.866 and s is 0.5, far enough from the model axes
    // to tell the two sets of planes apart.
    const double c = std::cos(std::numbers::pi / 6), s = std::sin(std::numbers::pi / 6);
    const model::Group turned = builder.AddGroup(builder.GetEntities(), "", definition,
                                                 Affine3<double>::FromColumns({c, s, 0}, {-s, c, 0}, {0, 0, 1}, {}));
    const model::Group other = builder.AddGroup(builder.GetEntities(), "", definition,
                                                Affine3<double>::Translation({3, 0, 0}));
    tool_test::Session session(fixtures::Finish(builder));
    session.View().GetCamera() = tool_test::TopDown(0.5, 0.5, 10);
    ASSERT_TRUE(session.Selection().Add(turned).has_value());
    FlipTool tool;
    ASSERT_TRUE(tool.Prepare(session.Context()));
    // Corners 1 and 3 are the neighbours of corner 0, so the cross product of those two sides is
    // the plane's normal. Its sign depends on the order of the corners.
    auto normal_of = [&tool](int plane) {
        const auto q = tool.PlaneQuad(plane);
        return Normalized(Cross(q[1] - q[0], q[3] - q[0]));
    };
    ExpectNear(normal_of(0), {c, s, 0});
    // Alt is a toggle: this press moves the planes to the model axes, and the second one brings
    // the group's own axes back.
    ASSERT_TRUE(tool.OnKeyDown(session.Context(), tools::ToolKey::kAlt, false, 0)->handled);
    EXPECT_TRUE(tool.IsAxesMode());
    ExpectNear(normal_of(0), {1, 0, 0});
    ASSERT_TRUE(tool.OnKeyDown(session.Context(), tools::ToolKey::kAlt, false, 0)->handled);
    ExpectNear(normal_of(0), {c, s, 0});

    ASSERT_TRUE(session.Selection().Add(other).has_value());
    EXPECT_FALSE(tool.Prepare(session.Context()));  // the changed selection drops the capture
    ASSERT_TRUE(tool.Prepare(session.Context()));
    // With two groups selected the planes lie on the model axes, although the turned group is
    // still one of them and Alt is off.
    ExpectNear(normal_of(0), {1, 0, 0});
}

TEST(FlipCustomPlane, AFaceOutsideTheAxisPlanesOffersItsPlane) {
    model::ModelBuilder builder;
    const model::Face selected = fixtures::AddSquare(builder, builder.GetEntities(), {0, 0, 0});
    fixtures::AddSquare(builder, builder.GetEntities(), {3, 0, 0});
    tool_test::Session session(fixtures::Finish(builder));
    session.View().GetCamera() = tool_test::TopDown(0.5, 0.5, 10);
    ASSERT_TRUE(session.Selection().Add(selected).has_value());
    FlipTool tool;
    // No Prepare call precedes this move, so the move alone has to pick up the selection and find
    // the unselected square under the pointer.
    ASSERT_TRUE(tool.OnPointerMove(session.Context(), 0, session.ScreenOf({3.5, 0.5, 0})).has_value());
    EXPECT_EQ(tool.GetPlaneIndex(), FlipTool::kCustomPlane);
    // The absolute value accepts a normal that points up or down.
    EXPECT_NEAR(std::abs(tool.GetPlaneNormal().z), 1, kTolerance);
    tool_test::ExpectNear(tool.GetPlanePoint(), {3.5, 0.5, 0}, 1e-6);  // through float pixels
}

}  // namespace
