// The Change Axes tool on two instances of one component seen from above: the
// three clicks, the clicks that define nothing, the preview, and what restarts
// the steps or keeps them.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <tuple>
#include <variant>
#include <vector>

#include "ToolTestSession.h"
#include "model/Component.h"
#include "model/Geometry.h"
#include "model/ModelBuilder.h"
#include "tools/BuiltinToolTable.h"
#include "tools/ChangeAxesTool.h"

namespace {

using cgmath::Affine3;
using tool_test::Point;
using tool_test::Screen;
using tool_test::Session;
using tools::ChangeAxesTool;

// Definition "Part": the unit square (0,0)-(1,1). Instance a at (2,0,0), b at
// (5,0,0) (translations), and a group at (0,3,0) holding a unit square.
struct Parts {
    model::Model model;
    // The handles read the live model: after a commit or an undo through the session, the tests
    // ask these same handles for the new placement.
    model::ComponentDefinition part;
    model::ComponentInstance a;
    model::ComponentInstance b;
    model::Group group;
};

// Both instances use one definition, so changing its axes for a also touches b. The group gets a
// definition of its own with an empty name; it serves as a selection the tool must refuse.
Parts MakeParts() {
    model::ModelBuilder builder;
    const model::Entities root = builder.GetEntities();
    const model::ComponentDefinition part = builder.AddComponentDefinition("Part");
    fixtures::AddSquare(builder, part.GetEntities(), {0, 0, 0});
    const model::ComponentInstance a =
        builder.AddComponentInstance(root, "a", part, Affine3<double>::Translation({2, 0, 0}));
    const model::ComponentInstance b =
        builder.AddComponentInstance(root, "b", part, Affine3<double>::Translation({5, 0, 0}));
    const model::ComponentDefinition group_definition = builder.AddComponentDefinition("");
    fixtures::AddSquare(builder, group_definition.GetEntities(), {0, 0, 0});
    const model::Group group = builder.AddGroup(root, "", group_definition, Affine3<double>::Translation({0, 3, 0}));
    return {fixtures::Finish(builder), part, a, b, group};
}

// World positions of the square's corners as an instance places them, sorted.
std::vector<Point> WorldCorners(const model::ComponentInstance& instance) {
    std::vector<Point> corners;
    const Affine3<double> placement = instance.GetTransformation();
    for (const model::Vertex& v : instance.GetDefinition().GetEntities().GetVertices()) {
        const Point p = placement.TransformPoint(v.GetPosition());
        // Rounding to nine decimals lets the tests compare corners with ==, as a coordinate like
        // 2.0000000000001 becomes 2. It has to come before the sort, where such noise in x could
        // swap two corners that differ in y.
        corners.push_back({std::round(p.x * 1e9) / 1e9, std::round(p.y * 1e9) / 1e9, std::round(p.z * 1e9) / 1e9});
    }
    // Sorting by position makes the list independent of vertex order. Instance a gives (2,0,0),
    // (2,1,0), (3,0,0), (3,1,0).
    std::ranges::sort(corners,
                      [](const Point& l, const Point& r) { return std::tie(l.x, l.y, l.z) < std::tie(r.x, r.y, r.z); });
    return corners;
}

// Counts primitives and not the point pairs inside them, so 1 means one axis drawn in that colour.
std::size_t WorldSegmentsOfColor(const viewport::View& view, const drawing::Color& color) {
    return std::ranges::count_if(view.GetOverlayPrimitives(), [&](const drawing::OverlayPrimitive& primitive) {
        const auto* world = std::get_if<drawing::WorldPrimitive>(&primitive);
        return world != nullptr && world->color == color && world->kind == drawing::kSegments;
    });
}

class ChangeAxesOnParts : public testing::Test {
protected:
    // The session is built from the model in parts_, so parts_ has to be declared before session_;
    // members are initialised in the order of their declaration.
    ChangeAxesOnParts() : parts_(MakeParts()), session_(parts_.model) {
        // The camera looks down on the middle of the scene, which spans x from 0 to 6 and y from 0
        // to 4, so a click at z = 0 lands on the corner it names.
        session_.View().GetCamera() = tool_test::TopDown(3.5, 1.5);
    }
    void Select(std::vector<model::DrawingElement> elements) {
        ASSERT_TRUE(session_.Selection().Update(elements, model::SelectionMode::Replace).has_value());
    }
    tools::ToolResult Click(const Point& at) {
        tools::ToolResult result = session_.Click(tool_, session_.ScreenOf(at));
        // EXPECT_ and not ASSERT_, because ASSERT_ cannot be used in a function that returns a
        // value. The error is read only when the check fails, so a successful result is not asked
        // for one.
        EXPECT_TRUE(result.has_value()) << result.error().message;
        return result;
    }
    void Move(const Point& to) {
        ASSERT_TRUE(tool_.OnPointerMove(session_.Context(), 0, session_.ScreenOf(to)).has_value());
    }

    Parts parts_;
    Session session_;
    ChangeAxesTool tool_;
};

// The selections are nothing, a group, and two instances. The click goes to a corner of a each
// time, so the refusal can come from the selection alone. It is handled without an error, and the
// tool stays at the first step.
TEST_F(ChangeAxesOnParts, TheFirstClickNeedsOneSelectedComponentInstance) {
    const std::vector<std::vector<model::DrawingElement>> refused{{}, {parts_.group}, {parts_.a, parts_.b}};
    for (const auto& selection : refused) {
        SCOPED_TRACE(selection.size());
        Select(selection);
        const tools::ToolResult result = Click({3, 0, 0});
        ASSERT_TRUE(result.has_value());
        EXPECT_TRUE(result->handled);
        EXPECT_EQ(tool_.GetStep(), 0);
        EXPECT_EQ(tool_.StatusText(), "Select one component, then click its new origin. Esc cancels.");
    }
    // Revision 0 shows that none of the refused clicks committed an operation.
    EXPECT_EQ(session_.Model().GetRevision(), 0u);
}

TEST_F(ChangeAxesOnParts, ThreeClicksMoveTheAxesAndNothingInTheWorld) {
    const std::vector<Point> a_before = WorldCorners(parts_.a);
    // Instance b shares the definition but is not selected. Its placement must be adjusted along
    // with a's, or its corners would move when the definition's geometry is rewritten.
    const std::vector<Point> b_before = WorldCorners(parts_.b);
    Select({parts_.a});

    ASSERT_TRUE(Click({3, 0, 0}).has_value());  // origin: the part's corner (1, 0)
    EXPECT_EQ(tool_.GetStep(), 1);
    EXPECT_EQ(tool_.StatusText(), "Click the red-axis direction. Esc cancels.");
    ASSERT_TRUE(Click({3, 0, 0}).has_value());  // the origin again defines nothing
    EXPECT_EQ(tool_.GetStep(), 1);

    // Before the red axis, the preview is one red segment.
    session_.View().ClearOverlay();
    Move({3, 1, 0});
    // The count takes in the whole overlay, which is why it is cleared before each draw; segments
    // left from an earlier draw would be counted too.
    tool_.DrawOverlay(session_.Context());
    EXPECT_EQ(WorldSegmentsOfColor(session_.View(), {0.9f, 0.1f, 0.1f, 1.0f}), 1u);
    EXPECT_EQ(WorldSegmentsOfColor(session_.View(), {0.1f, 0.8f, 0.1f, 1.0f}), 0u);

    ASSERT_TRUE(Click({3, 1, 0}).has_value());  // red axis: the part's +Y
    EXPECT_EQ(tool_.GetStep(), 2);
    EXPECT_EQ(tool_.StatusText(), "Click the green-axis direction. Esc cancels.");

    // On the red axis line: only red, and a click there does nothing.
    session_.View().ClearOverlay();
    // The origin is (3, 0) and red runs along +Y, so (3, 0.5) has no part across the red axis and
    // cannot say on which side green lies.
    Move({3, 0.5, 0});
    tool_.DrawOverlay(session_.Context());
    EXPECT_EQ(WorldSegmentsOfColor(session_.View(), {0.9f, 0.1f, 0.1f, 1.0f}), 1u);
    EXPECT_EQ(WorldSegmentsOfColor(session_.View(), {0.1f, 0.8f, 0.1f, 1.0f}), 0u);
    ASSERT_TRUE(Click({3, 0.5, 0}).has_value());
    EXPECT_EQ(tool_.GetStep(), 2);

    // Off it: all three axes.
    session_.View().ClearOverlay();
    Move({2, 0, 0});
    tool_.DrawOverlay(session_.Context());
    EXPECT_EQ(WorldSegmentsOfColor(session_.View(), {0.9f, 0.1f, 0.1f, 1.0f}), 1u);
    EXPECT_EQ(WorldSegmentsOfColor(session_.View(), {0.1f, 0.8f, 0.1f, 1.0f}), 1u);
    EXPECT_EQ(WorldSegmentsOfColor(session_.View(), {0.1f, 0.3f, 0.9f, 1.0f}), 1u);

    const tools::ToolResult result = Click({2, 0, 0});  // green side: the part's -X
    ASSERT_TRUE(result.has_value());
    // Changes in the result mean that this click committed. The tool then goes back to its first
    // step and names Select as the next tool.
    ASSERT_TRUE(result->changes.has_value());
    EXPECT_FALSE(result->point.has_value());
    EXPECT_EQ(result->next_tool, tools::builtin::kSelect);
    EXPECT_EQ(tool_.GetStep(), 0);
    EXPECT_EQ(session_.Model().GetUndoName(), "Change component axes");

    // Nothing moved in the world; the definition starts at the clicked origin
    // with red along the old +Y and green along the old -X.
    EXPECT_EQ(WorldCorners(parts_.a), a_before);
    EXPECT_EQ(WorldCorners(parts_.b), b_before);
    // The columns are red, green, blue and the origin in the part's old coordinates. Red (0,1,0)
    // and green (-1,0,0) give blue (0,0,1) by their cross product, and the origin is the clicked
    // corner (1,0,0).
    const Affine3<double> expected_axes = Affine3<double>::FromColumns({0, 1, 0}, {-1, 0, 0}, {0, 0, 1}, {1, 0, 0});
    const Affine3<double> placement = parts_.a.GetTransformation();
    for (int i = 0; i < 12; ++i) {
        // The new placement is the old one times the new axes, which puts a's origin at (2,0,0) +
        // (1,0,0) = (3,0,0), the first click. The definition's geometry takes the inverse, so the
        // two cancel in the world.
        EXPECT_NEAR(placement.m[i], (Affine3<double>::Translation({2, 0, 0}) * expected_axes).m[i], 1e-12) << i;
    }
    std::vector<Point> local;
    for (const model::Vertex& v : parts_.part.GetEntities().GetVertices()) local.push_back(v.GetPosition());
    EXPECT_TRUE(std::ranges::any_of(local, [](const Point& p) { return Distance(p, Point{0, 0, 0}) < 1e-12; }));
    EXPECT_TRUE(std::ranges::any_of(local, [](const Point& p) { return Distance(p, Point{1, 0, 0}) < 1e-12; }));
    session_.ExpectValid();
    // One undo brings the old placement back, so the whole change is a single step.
    session_.Undo();
    EXPECT_EQ(parts_.a.GetTransformation(), Affine3<double>::Translation({2, 0, 0}));
}

// Each case changes something after the first click, when the tool already holds an origin. The
// move that follows must find it back at step 0.
TEST_F(ChangeAxesOnParts, ChangesBetweenClicksRestartTheSteps) {
    struct Case {
        const char* name;
        std::function<void()> change;
    };
    // The order matters: the undo case takes back the commit of the "instance moved" case before
    // it, and with the undo first there would be nothing to take back.
    const Case cases[] = {
        {"selection changed", [&] { Select({parts_.b}); }},
        {"instance moved",
         [&] {
             auto operation = session_.Model().BeginOperation("Move");
             ASSERT_TRUE(operation.has_value());
             ASSERT_TRUE(parts_.a.Transform(*operation, Affine3<double>::Translation({0, 1e-6, 0})).has_value());
             auto changes = operation->Commit();
             ASSERT_TRUE(changes.has_value());
             session_.Sync(*changes);
         }},
        {"undo", [&] { session_.Undo(); }},
        {"escape", [&] { tool_.Cancel(session_.Context(), tools::CancelReason::kEscape); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Select({parts_.a});
        ASSERT_TRUE(Click({3, 0, 0}).has_value());
        ASSERT_EQ(tool_.GetStep(), 1);
        c.change();
        // Selection, model and undo change without a call to the tool, so it can notice them at
        // its next event at the earliest. This move is that event.
        Move({3, 1, 0});
        EXPECT_EQ(tool_.GetStep(), 0);
    }
    // Escape restarts the steps but names no other tool, so this one stays active.
    EXPECT_FALSE(tool_.ToolAfterCancel(tools::CancelReason::kEscape).has_value());
}

// A commit that fails must not cost the user the first two clicks: origin and red axis stay, and
// the third click can be repeated.
TEST_F(ChangeAxesOnParts, ARefusedChangeKeepsTheSteps) {
    Select({parts_.a});
    ASSERT_TRUE(Click({3, 0, 0}).has_value());
    ASSERT_TRUE(Click({3, 1, 0}).has_value());
    {
        // While this operation is open the tool cannot begin its own. It is not committed; leaving
        // the block drops it, which lets the later click succeed.
        auto open = session_.Model().BeginOperation("Open");
        ASSERT_TRUE(open.has_value());
        // Goes to the session directly, as the fixture's Click reports a failed result as a test
        // failure.
        const tools::ToolResult result = session_.Click(tool_, session_.ScreenOf({2, 0, 0}));
        ASSERT_FALSE(result.has_value());
        EXPECT_EQ(result.error(), (tools::ToolError{6, "model operations cannot be nested"}));
        EXPECT_EQ(tool_.GetStep(), 2);
    }
    // The same third click as before, now with no operation open, completes the change from the
    // steps that were kept.
    const tools::ToolResult result = Click({2, 0, 0});
    ASSERT_TRUE(result.has_value());
    EXPECT_TRUE(result->changes.has_value());
    session_.ExpectValid();
}

}  // namespace
