// The Select tool on small models seen from above: how modifiers combine a
// click or a drag with the selection, what a click inside groups and curves
// selects, the drag rectangle, and the refusals.
#include <gtest/gtest.h>

#include <algorithm>
#include <variant>
#include <vector>

#include "ToolTestSession.h"
#include "model/Geometry.h"
#include "model/ModelBuilder.h"
#include "tools/SelectTool.h"

namespace {

using tool_test::IdsOf;
using tool_test::Point;
using tool_test::Screen;
using tool_test::Session;
using tools::SelectTool;

// Feeds press, move and release events to a SelectTool and checks two outcomes: the elements left
// in the session's selection, and the ToolResult with its handled flag, action and error. World
// points pass through ScreenOf first, because the tool works in pixels. The press opens a gesture,
// a move can turn it into a drag, and the release does the picking and updates the selection. The
// tool and session live through a whole test, so a step may start from the selection the previous
// step left.
constexpr std::uint32_t kShift = tools::kModifierShift;
constexpr std::uint32_t kCtrl = tools::kModifierCtrl;
constexpr std::uint32_t kAlt = tools::kModifierAlt;
constexpr std::uint32_t kSuper = tools::kModifierSuper;

// Two unit squares side by side in z = 0: A at (0,0)-(1,1), B at (2,0)-(3,1).
struct TwoSquares {
    // The two face handles are taken from the builder before the model is finished. Tests later
    // use them as elements of the session's model, so they must come from the same build as this
    // model.
    model::Model model;
    model::Face a;
    model::Face b;
};

// Both squares go through one builder, so a single model holds them. The gap from x = 1 to x = 2
// leaves room for a drag rectangle to end between them.
TwoSquares MakeTwoSquares() {
    model::ModelBuilder builder;
    const model::Face a = fixtures::AddSquare(builder, builder.GetEntities(), {0, 0, 0});
    const model::Face b = fixtures::AddSquare(builder, builder.GetEntities(), {2, 0, 0});
    return {fixtures::Finish(builder), a, b};
}

// The face comes first and its outer loop edges follow. Callers depend on that order: skipping the
// first entry gives the edges alone. For a unit square the list has five entries, one face and
// four edges.
std::vector<model::DrawingElement> FaceWithEdges(const model::Face& face) {
    std::vector<model::DrawingElement> elements{face};
    for (const model::EdgeUse& use : face.GetOuterLoop().GetEdgeUses()) elements.push_back(use.GetEdge());
    return elements;
}

// Sorting makes the comparison independent of the order in which a click or a drag added the
// elements. A duplicate would still show, since equal ids are kept.
std::vector<std::uint64_t> SortedIds(const std::vector<model::DrawingElement>& elements) {
    std::vector<std::uint64_t> ids = IdsOf(elements);
    std::ranges::sort(ids);
    return ids;
}

class SelectOnTwoSquares : public testing::Test {
protected:
    SelectOnTwoSquares() : squares_(MakeTwoSquares()), session_(squares_.model) {
        // The camera looks down on the middle of the pair, which spans x from 0 to 3 and y from 0
        // to 1.
        session_.View().GetCamera() = tool_test::TopDown(1.5, 0.5);
    }

    // A drag from the screen point of `from` to that of `to`, passing by a move.
    tools::ToolResult Drag(const Point& from, const Point& to, std::uint32_t modifiers) {
        const tools::ToolContext context = session_.Context();
        const Screen start = session_.ScreenOf(from);
        const Screen end = session_.ScreenOf(to);
        // EXPECT is used here because ASSERT returns without a value and cannot compile in a
        // function that returns a result. The release result goes back unchecked, so the caller
        // must test it.
        EXPECT_TRUE(tool_.OnLeftDown(context, modifiers, start).has_value());
        EXPECT_TRUE(tool_.OnPointerMove(context, modifiers, end).has_value());
        return tool_.OnLeftUp(context, modifiers, end);
    }

    // Declaration order matters: the constructor builds the session from squares_.model, so
    // squares_ has to be initialised before session_.
    TwoSquares squares_;
    Session session_;
    SelectTool tool_;
};

// Runs a table of modifier combinations, each from a known selection. Expected lists are compared
// by sorted id, so they state which elements remain and not their order.
TEST_F(SelectOnTwoSquares, ModifiersCombineClicksAndDragsWithTheSelection) {
    const std::vector<model::DrawingElement> a_whole = FaceWithEdges(squares_.a);
    struct Case {
        const char* name;
        std::uint32_t modifiers;
        bool drag;  // a window around square A, else a click on face A
        std::vector<model::DrawingElement> before;
        std::vector<model::DrawingElement> after;
    };
    const model::Face& a = squares_.a;
    const model::Face& b = squares_.b;
    std::vector<model::DrawingElement> b_and_a_whole{b};
    b_and_a_whole.insert(b_and_a_whole.end(), a_whole.begin(), a_whole.end());
    // Expected result of the Shift drag that starts with both faces selected. The rectangle covers
    // face A and its four edges: A was selected and drops out, the edges were not and come in, and
    // B lies outside and stays, which makes five elements.
    std::vector<model::DrawingElement> b_and_a_edges{b};
    b_and_a_edges.insert(b_and_a_edges.end(), a_whole.begin() + 1, a_whole.end());
    const std::vector<Case> cases{
        {"click replaces", 0, false, {b}, {a}},
        {"alt click replaces", kAlt, false, {b}, {a}},
        {"shift click adds an unselected element", kShift, false, {b}, {b, a}},
        {"shift click removes a selected element", kShift, false, {a, b}, {b}},
        {"ctrl click adds", kCtrl, false, {b}, {b, a}},
        {"super click adds", kSuper, false, {b}, {b, a}},
        {"ctrl click keeps a selected element", kCtrl, false, {a}, {a}},
        {"shift ctrl click removes", kShift | kCtrl, false, {a, b}, {b}},
        {"shift super click removes", kShift | kSuper, false, {a, b}, {b}},
        {"shift ctrl click never adds", kShift | kCtrl, false, {b}, {b}},
        {"drag replaces", 0, true, {b}, a_whole},
        {"alt drag replaces", kAlt, true, {b}, a_whole},
        {"shift drag toggles each element", kShift, true, {a, b}, b_and_a_edges},
        {"ctrl drag adds", kCtrl, true, {b}, b_and_a_whole},
        {"shift ctrl drag removes", kShift | kCtrl, true, {a, b}, {b}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Replacing the selection resets it for the case, so no row depends on what the previous
        // row selected.
        ASSERT_TRUE(session_.Selection().Update(c.before, model::SelectionMode::Replace).has_value());
        // The drag runs from x = -0.5 to x = 1.5, to the right, so it is a window. It encloses
        // square A with a margin of 0.5 and stops 0.5 short of square B.
        const tools::ToolResult result = c.drag ? Drag({-0.5, -0.5, 0}, {1.5, 1.5, 0}, c.modifiers)
                                                : session_.Click(tool_, session_.ScreenOf({0.5, 0.5, 0}), c.modifiers);
        ASSERT_TRUE(result.has_value()) << result.error().message;
        EXPECT_TRUE(result->handled);
        // Selecting is not a model edit: the result carries no changes, and after the whole table
        // the model revision is still 0.
        EXPECT_FALSE(result->changes.has_value());
        EXPECT_EQ(SortedIds(session_.Selection().GetElements()), SortedIds(c.after));
    }
    session_.ExpectValid();
    EXPECT_EQ(session_.Model().GetRevision(), 0u);
}

TEST_F(SelectOnTwoSquares, ClicksOnEmptySpaceAndTheClickedElement) {
    // At y = 3 this point is well above both squares, which end at y = 1.
    const Screen empty = session_.ScreenOf({1.5, 3, 0});
    const Screen on_a = session_.ScreenOf({0.5, 0.5, 0});

    // A plain click on nothing empties the selection and still reports the click.
    ASSERT_TRUE(session_.Selection().Add(squares_.a).has_value());
    tools::ToolResult result = session_.Click(tool_, empty);
    ASSERT_TRUE(result.has_value());
    EXPECT_TRUE(session_.Selection().GetElements().empty());
    const auto* clicked = std::get_if<tools::ClickedElement>(&result->action);
    // ASSERT stops the test here because the next lines dereference the pointer, and get_if yields
    // null when the action holds another alternative.
    ASSERT_NE(clicked, nullptr);
    EXPECT_FALSE(clicked->element.has_value());
    EXPECT_EQ(clicked->position, empty);

    // A plain click on a face reports that face.
    result = session_.Click(tool_, on_a);
    ASSERT_TRUE(result.has_value());
    clicked = std::get_if<tools::ClickedElement>(&result->action);
    ASSERT_NE(clicked, nullptr);
    ASSERT_TRUE(clicked->element.has_value());
    EXPECT_TRUE(*clicked->element == squares_.a);

    // A Shift click on nothing leaves the selection and reports no click.
    result = session_.Click(tool_, empty, kShift);
    ASSERT_TRUE(result.has_value());
    EXPECT_EQ(IdsOf(session_.Selection().GetElements()), IdsOf(std::vector<model::DrawingElement>{squares_.a}));
    // Index 0 is the first alternative of the action variant and stands for no reported click, in
    // contrast to the ClickedElement found above.
    EXPECT_EQ(result->action.index(), 0u);

    // Ctrl at the press, nothing at the release: a replace without a clicked element.
    const tools::ToolContext context = session_.Context();
    // Face A is selected at this point. Had the Ctrl of the press decided the mode, B would have
    // joined A; ending with B alone shows that the modifiers at the release choose it. The Ctrl at
    // the press still suppresses the click report.
    ASSERT_TRUE(tool_.OnLeftDown(context, kCtrl, session_.ScreenOf({2.5, 0.5, 0})).has_value());
    result = tool_.OnLeftUp(context, 0, session_.ScreenOf({2.5, 0.5, 0}));
    ASSERT_TRUE(result.has_value());
    EXPECT_EQ(IdsOf(session_.Selection().GetElements()), IdsOf(std::vector<model::DrawingElement>{squares_.b}));
    EXPECT_EQ(result->action.index(), 0u);

    // A plain press released with Alt also replaces without a clicked element.
    ASSERT_TRUE(tool_.OnLeftDown(context, 0, on_a).has_value());
    result = tool_.OnLeftUp(context, kAlt, on_a);
    ASSERT_TRUE(result.has_value());
    EXPECT_EQ(IdsOf(session_.Selection().GetElements()), IdsOf(std::vector<model::DrawingElement>{squares_.a}));
    EXPECT_EQ(result->action.index(), 0u);
    // Selects B before the stray release over A, so that a release wrongly treated as a click
    // would change the selection and be noticed.
    ASSERT_TRUE(session_.Selection().Update(std::vector<model::DrawingElement>{squares_.b},
                                            model::SelectionMode::Replace)
                    .has_value());

    // A release without a press is not handled and changes nothing.
    result = tool_.OnLeftUp(context, 0, on_a);
    ASSERT_TRUE(result.has_value());
    // The call succeeds but reports the event as not handled, which differs from the handled no-op
    // that a missing context gives in RefusalsKeepTheSelection.
    EXPECT_FALSE(result->handled);
    EXPECT_EQ(IdsOf(session_.Selection().GetElements()), IdsOf(std::vector<model::DrawingElement>{squares_.b}));
}

TEST_F(SelectOnTwoSquares, FourPixelsIsAClickAndAReturnedDragStaysADrag) {
    const tools::ToolContext context = session_.Context();
    const Screen on_a = session_.ScreenOf({0.5, 0.5, 0});

    // Released exactly 4 pixels away: a click on face A.
    ASSERT_TRUE(tool_.OnLeftDown(context, 0, on_a).has_value());
    // No move is sent before this release, so the tool has to measure the distance at the release
    // itself. The limit is inclusive: an offset of exactly 4 pixels still counts as a click.
    tools::ToolResult result = tool_.OnLeftUp(context, 0, on_a + Screen{4, 0});
    ASSERT_TRUE(result.has_value());
    EXPECT_EQ(result->action.index(), 1u);
    EXPECT_EQ(IdsOf(session_.Selection().GetElements()), IdsOf(std::vector<model::DrawingElement>{squares_.a}));

    // Moved beyond 4 pixels and back: a drag of an empty rectangle selects nothing.
    ASSERT_TRUE(tool_.OnLeftDown(context, 0, on_a).has_value());
    // Ten pixels exceed the limit and turn the gesture into a drag. Coming back to the start does
    // not undo that, although press and release then coincide.
    ASSERT_TRUE(tool_.OnPointerMove(context, 0, on_a + Screen{10, 0}).has_value());
    result = tool_.OnLeftUp(context, 0, on_a);
    ASSERT_TRUE(result.has_value());
    EXPECT_EQ(result->action.index(), 0u);
    // Face A was selected by the click above, so an empty selection proves that the drag replaced
    // it. A click at the same spot would have selected A again.
    EXPECT_TRUE(session_.Selection().GetElements().empty());
}

// Checks the outline drawn during a drag. The horizontal direction alone picks the line pattern: a
// negative x offset gives dashes, while zero, as in the straight upward case, counts as a window.
TEST_F(SelectOnTwoSquares, TheDragRectangleIsDashedWhenItRunsLeft) {
    struct Case {
        const char* name;
        Screen offset;
        std::int32_t pattern;
    };
    const Case cases[] = {
        {"right and down: window", {40, 30}, drawing::kSolid},
        {"left: crossing", {-40, 30}, drawing::kDashed},
        {"straight up: window", {0, -30}, drawing::kSolid},
    };
    const Screen start{480, 320};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const tools::ToolContext context = session_.Context();
        // Starts from an empty overlay so that the count of one primitive below refers to this
        // drag alone.
        session_.View().ClearOverlay();
        ASSERT_TRUE(tool_.OnLeftDown(context, 0, start).has_value());
        ASSERT_TRUE(tool_.OnPointerMove(context, 0, start + c.offset).has_value());
        tool_.DrawOverlay(context);
        const auto& primitives = session_.View().GetOverlayPrimitives();
        ASSERT_EQ(primitives.size(), 1u);
        const auto* outline = std::get_if<drawing::ScreenPrimitive>(&primitives.front());
        ASSERT_NE(outline, nullptr);
        EXPECT_EQ(outline->kind, drawing::kPolyline);
        EXPECT_EQ(outline->line_pattern, c.pattern);
        // A rectangle drawn as a polyline needs its first corner repeated at the end, hence five
        // points for four corners.
        ASSERT_EQ(outline->points.size(), 5u);
        EXPECT_EQ(outline->points.front(), outline->points.back());
        // The outline starts at the smallest x and y whichever way the drag ran. For the offset
        // (-40, 30) from (480, 320) that corner is (440, 320).
        EXPECT_EQ(outline->points[0],
                  (Screen{std::min(start.x, start.x + c.offset.x), std::min(start.y, start.y + c.offset.y)}));
        // Escape abandons the drag and clears the rectangle.
        tool_.Cancel(context, tools::CancelReason::kEscape);
        EXPECT_TRUE(session_.View().GetOverlayPrimitives().empty());
        // Drawing again after the cancel must add nothing, which shows that the gesture itself is
        // gone and not just the primitives it had drawn.
        tool_.DrawOverlay(context);
        EXPECT_TRUE(session_.View().GetOverlayPrimitives().empty());
    }
}

TEST_F(SelectOnTwoSquares, RefusalsKeepTheSelection) {
    ASSERT_TRUE(session_.Selection().Add(squares_.b).has_value());

    // A view without a bound model refuses the pick.
    viewport::View unbound;
    // The view gets a normal size, so that the absent model is what the pick reports.
    unbound.Resize(tool_test::kViewSize, tool_test::kViewSize, 1.0f);
    tools::ToolContext context = session_.Context();
    context.view = &unbound;
    // The press succeeds even on this view. The error appears at the release, because that is
    // where the pick takes place.
    ASSERT_TRUE(tool_.OnLeftDown(context, 0, {100, 100}).has_value());
    tools::ToolResult result = tool_.OnLeftUp(context, 0, {100, 100});
    ASSERT_FALSE(result.has_value());
    EXPECT_EQ(result.error(), (tools::ToolError{5, "view has no bound model"}));

    // Without a ready context the release is a handled no-op.
    const tools::ToolContext view_only = session_.ViewOnly();
    ASSERT_TRUE(tool_.OnLeftDown(view_only, 0, session_.ScreenOf({0.5, 0.5, 0})).has_value());
    result = tool_.OnLeftUp(view_only, 0, session_.ScreenOf({0.5, 0.5, 0}));
    ASSERT_TRUE(result.has_value());
    // The event counts as handled although nothing was picked. B, selected at the start, has to
    // survive both this release and the refused one before it.
    EXPECT_TRUE(result->handled);
    EXPECT_EQ(IdsOf(session_.Selection().GetElements()), IdsOf(std::vector<model::DrawingElement>{squares_.b}));
}

// Root -> group -> instance -> unit square: a click on the face selects the
// container directly in the edited context.
TEST(SelectNested, ClickSelectsTheContainerOfTheEditedContext) {
    const fixtures::GroupWithInstance nested = fixtures::MakeGroupWithInstance();
    Session session(nested.model);
    // The right-hand placement applies first: a point of the square goes through the instance
    // placement into the group, then through the group placement into the world.
    const cgmath::Affine3<double> to_world = nested.kGroupPlacement * nested.kInstancePlacement;
    const Point centre = to_world.TransformPoint({0.5, 0.5, 0});
    session.View().GetCamera() = tool_test::TopDown(centre.x, centre.y, 20);
    SelectTool tool;

    const Screen at = session.ScreenOf(centre);
    ASSERT_TRUE(session.Click(tool, at).has_value());
    EXPECT_EQ(IdsOf(session.Selection().GetElements()), IdsOf(std::vector<model::DrawingElement>{nested.group}));

    // The edited context moves into the group while the screen point stays the same. The same
    // click now yields the instance, one level further down the nesting.
    session.Edit(tool_test::PathThrough(session.Model(), {nested.group}));
    ASSERT_TRUE(session.Click(tool, at).has_value());
    EXPECT_EQ(IdsOf(session.Selection().GetElements()), IdsOf(std::vector<model::DrawingElement>{nested.instance}));

    // A selection bound to another context refuses the element.
    model::Selection root_selection(tool_test::RootPath(session.Model()));
    tools::ToolContext context = session.Context();
    context.document->selection = &root_selection;
    ASSERT_TRUE(tool.OnLeftDown(context, 0, at).has_value());
    const tools::ToolResult result = tool.OnLeftUp(context, 0, at);
    ASSERT_FALSE(result.has_value());
    EXPECT_EQ(result.error(), (tools::ToolError{6, "selected element does not belong to the active context"}));
    // The refusal must come before any change, so the root selection stays empty.
    EXPECT_TRUE(root_selection.GetElements().empty());
    session.ExpectValid();
}

TEST(SelectCurve, AnEdgeOfACurveSelectsTheWholeCurve) {
    const fixtures::Circle24 circle = fixtures::MakeCircle24();
    Session session(circle.model);
    session.View().GetCamera() = tool_test::TopDown(0, 0, 5);
    SelectTool tool;
    // The midpoint of the two ends lies on the straight edge itself and away from its vertices, so
    // the click meets this one edge.
    const Point on_edge = (circle.edges[3].GetStart().GetPosition() + circle.edges[3].GetEnd().GetPosition()) * 0.5;
    ASSERT_TRUE(session.Click(tool, session.ScreenOf(on_edge)).has_value());
    EXPECT_EQ(IdsOf(session.Selection().GetElements()), IdsOf(circle.edges));

    // Shift on one edge of a partly selected curve adds the missing edges.
    ASSERT_TRUE(session.Selection()
                    .Update(std::vector<model::DrawingElement>{circle.edges[0]}, model::SelectionMode::Replace)
                    .has_value());
    // The curve is toggled as a unit. Edge 0 is selected and edge 3 is clicked; toggling the 24
    // edges one by one would drop edge 0 and leave 23, whereas the expected result is the full 24.
    ASSERT_TRUE(session.Click(tool, session.ScreenOf(on_edge), kShift).has_value());
    EXPECT_EQ(session.Selection().GetElements().size(), 24u);
    session.ExpectValid();
}

}  // namespace
