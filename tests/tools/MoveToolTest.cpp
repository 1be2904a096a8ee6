// The Move tool on a loose cube, a grouped cube and a square seen from above:
// two-click and typed moves, picking what to move with an empty selection,
// lone vertices, copies revised into arrays in one undo step, the typed values
// it refuses, and the rotate grips of a group.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "ToolTestSession.h"
#include "TransformToolFixture.h"
#include "model/Component.h"
#include "model/Geometry.h"
#include "model/ModelBuilder.h"
#include "tools/MoveTool.h"

namespace {

using cgmath::Affine3;
using tool_test::Point;
using tool_test::Session;
using tools::MoveTool;

// Typed moves are checked with it as well, because they are applied from a clicked reference point
// and carry the same error.
constexpr double kTolerance = 1e-6;  // clicked points come through float pixels

void ExpectNear(const Point& a, const Point& b) { tool_test::ExpectNear(a, b, kTolerance); }

using tool_test::Content;
using tool_test::MakeContent;

// Adds the choice of content to the input helpers of the shared transform fixture. The tests
// follow the tool between two states: in kChoosing a click takes what to move and a reference
// point, and in kMoving a second click, Enter or a typed length completes the move and returns to
// kChoosing. A refused move stays in kMoving.
class MoveFixture : public tool_test::TransformToolFixture<MoveTool> {
protected:
    explicit MoveFixture(Content content) : TransformToolFixture(MakeContent(content)) {}

    // Smallest x of the faces' first vertices, one per face, sorted.
    std::vector<double> FaceMinX() const {
        std::vector<double> xs;
        for (const model::Face& face : Root().GetFaces()) {
            // Starts above any coordinate used here, then takes the smallest x along the face's
            // outer loop. Unit squares placed at 0 and 6 give {0, 6}.
            double x = 1e9;
            for (const model::EdgeUse& use : face.GetOuterLoop().GetEdgeUses()) x = std::min(x, use.GetStart().GetPosition().x);
            xs.push_back(x);
        }
        // Sorted so that the checks do not depend on the order in which the model lists its faces
        // after copies are remade.
        std::sort(xs.begin(), xs.end());
        return xs;
    }

};

// TEST_F constructs its fixture without arguments, so each content has a small class of its own.
class MoveCube : public MoveFixture {
protected:
    MoveCube() : MoveFixture(Content::kCube) {}
};
class MoveGroup : public MoveFixture {
protected:
    MoveGroup() : MoveFixture(Content::kGroupedCube) {}
};
class MoveSquare : public MoveFixture {
protected:
    MoveSquare() : MoveFixture(Content::kSquare) {}
};

// From the reference (1, 0, 1) to (3, 0, 1) the shift is (2, 0, 0), which takes the corner at the
// origin to (2, 0, 0). The selection must survive so that the same elements can be moved again.
TEST_F(MoveCube, TwoClicksMoveTheSelectionWhichStaysSelected) {
    SelectAll();
    const std::size_t selected = session_.Selection().GetElements().size();
    Click({1, 0, 1});
    EXPECT_EQ(tool_.GetState(), MoveTool::kMoving);
    tools::ToolResult result = Click({3, 0, 1});
    ASSERT_TRUE(result.has_value() && result->changes.has_value());
    EXPECT_EQ(session_.Model().GetUndoName(), "Move");
    EXPECT_EQ(tool_.GetState(), MoveTool::kChoosing);
    EXPECT_EQ(session_.Selection().GetElements().size(), selected);
    ExpectNear(Root().GetVertices()[0].GetPosition(), {2, 0, 0});
    session_.ExpectValid();
}

// With no text, Enter takes the hovered point as the target, giving the same shift of 2 as a
// second click there.
TEST_F(MoveCube, EnterWithoutTextCompletesAtThePointer) {
    SelectAll();
    Click({1, 0, 1});
    Hover({3, 0, 1});
    Key(tools::ToolKey::kEnter);
    ExpectNear(Root().GetVertices()[0].GetPosition(), {2, 0, 0});
    session_.ExpectValid();
}

TEST_F(MoveCube, ALoneTopCornerLiftedSplitsTheTopFace) {
    // Seen from above the top corner (1, 1, 1) is the nearer end of the vertical edge.
    Click({1, 1, 1});
    EXPECT_TRUE(session_.Selection().GetElements().empty());
    EXPECT_EQ(tool_.GetState(), MoveTool::kMoving);
    // Copying a lone vertex is refused with an explanation, and the running move goes on as a
    // plain move.
    Key(tools::ToolKey::kCtrl);
    EXPECT_EQ(tool_.StatusText(),
              "Select an edge, face, group, or component to copy; a single vertex can only be moved.");
    EXPECT_FALSE(tool_.IsCopy());
    Key(tools::ToolKey::kUp);  // lock the blue axis
    Hover({1, 1.2, 1});
    Type("0.5");
    EXPECT_EQ(session_.Model().GetUndoName(), "Move");
    // Moving one corner vertically leaves the side faces flat but bends the top, which has to
    // become two triangles: 6 faces turn into 7.
    EXPECT_EQ(Root().GetFaces().size(), 7u);
    session_.ExpectValid();
}

TEST_F(MoveCube, AClickOnNothingOnlyReports) {
    Click({3, 3, 0});
    EXPECT_EQ(tool_.StatusText(), "Click a vertex, edge, face, group, or component to move.");
    EXPECT_EQ(tool_.GetState(), MoveTool::kChoosing);
}

// The click hits the top of the cube inside the group, yet with an empty selection the whole group
// is taken, not the face under the pointer.
TEST_F(MoveGroup, AClickOnAGroupTakesTheGroup) {
    Click({0.5, 0.5, 1});
    ASSERT_EQ(session_.Selection().GetElements().size(), 1u);
    EXPECT_EQ(session_.Selection().GetElements()[0].GetKind(), model::EntityKind::Group);
}

TEST_F(MoveCube, TypedValueRefusals) {
    SelectAll();
    Click({1, 0, 1});
    // Before the pointer leaves the reference no direction is known.
    EXPECT_TRUE(tool_.OnText(session_.Context(), '5')->handled);
    EXPECT_EQ(tool_.StatusText(), "Move the pointer to indicate a direction before typing a length.");
    EXPECT_EQ(tool_.ValueText(), "0.000 m");
    Hover({2, 0, 1});
    struct Case {
        const char* text;
        const char* message;
    };
    const Case cases[] = {
        {"0", "Enter a positive length, optionally followed by mm, cm, m, in, ft, or yd."},
        {"-2", "Enter a positive length, optionally followed by mm, cm, m, in, ft, or yd."},
        {"2q", "Enter a positive length, optionally followed by mm, cm, m, in, ft, or yd."},
        {"0.0000000001", "The length is outside the supported geometry range."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        Type(c.text);
        EXPECT_EQ(tool_.StatusText(), c.message);
        EXPECT_FALSE(session_.Model().CanUndo());
        // A refused Enter keeps the text, so as many characters are erased as were typed before
        // the next case begins.
        Erase(std::string(c.text).size());
    }
    // The move is still open after the refusals. The pointer is 1 away from the reference, so the
    // shift of 2 comes from the text.
    Type("2");
    ExpectNear(Root().GetVertices()[0].GetPosition(), {2, 0, 0});
}

TEST_F(MoveCube, ADragOnlyReportsAndAnEdgeCollapseKeepsMoving) {
    SelectAll();
    const tools::ToolContext context = session_.Context();
    ASSERT_TRUE(tool_.OnLeftDown(context, 0, session_.ScreenOf({1, 0, 1})).has_value());
    // Press and release lie far apart, so they do not form a click and no reference is set, even
    // with everything selected.
    ASSERT_TRUE(tool_.OnLeftUp(context, 0, session_.ScreenOf({2, 0, 1})).has_value());
    EXPECT_EQ(tool_.GetState(), MoveTool::kChoosing);
    // With the cube still selected the next click would move all of it. Clearing the selection
    // makes the click take the lone corner.
    session_.Selection().Clear();

    // The corner (1, 0, 1) moved onto (0, 0, 1) collapses the top front edge.
    Click({1, 0, 1});
    Click({0, 0, 1});
    EXPECT_EQ(tool_.StatusText(), "move would collapse an edge");
    // The refused target leaves the move open, so another point can be clicked without picking the
    // corner again.
    EXPECT_EQ(tool_.GetState(), MoveTool::kMoving);
    EXPECT_FALSE(session_.Model().CanUndo());
}

TEST_F(MoveSquare, CopiesBecomeArraysInOneUndoStep) {
    ASSERT_TRUE(session_.Selection().Add(Root().GetFaces()[0]).has_value());
    // Copying is switched on before the first click, so the two clicks leave the original in place
    // and put a copy 1 further along x.
    Key(tools::ToolKey::kCtrl);
    Click({1, 0, 0});
    Click({2, 0, 0});
    EXPECT_EQ(session_.Model().GetUndoName(), "Move Copy");
    EXPECT_EQ(tool_.StatusText(),
              "Move Copy: type a distance, xN to repeat, or /N to divide. Click to start another move; Esc finishes.");
    ASSERT_EQ(session_.Selection().GetElements().size(), 1u);
    EXPECT_EQ(session_.Selection().GetElements()[0].GetKind(), model::EntityKind::Face);
    // The selection passes from the original to the copy.
    EXPECT_FALSE(session_.Selection().GetElements()[0] == Root().GetFaces()[0]);

    struct Case {
        const char* text;
        std::vector<double> min_x;  // of the original and each copy
    };
    // The copy is first pushed 6 m away so that copies stay apart: copies that
    // touch or overlap merge with each other as loose geometry does.
    Type("6m");
    // Each entry revises the one before. xN repeats the last typed distance and /N divides it: 6
    // gives 0, 6, 12, 18 for "3x" and steps of 2 for "/3". A new distance keeps the current
    // division, so "4.5m" after "/3" gives steps of 1.5. "x3" then repeats the full 4.5, not the
    // 1.5 step.
    const Case cases[] = {
        {"3x", {0, 6, 12, 18}},
        {"/3", {0, 2, 4, 6}},
        {"4.5m", {0, 1.5, 3, 4.5}},
        {"x3", {0, 4.5, 9, 13.5}},
        {"/2", {0, 2.25, 4.5}},
        {"5x", {0, 4.5, 9, 13.5, 18, 22.5}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        Type(c.text);
        const std::vector<double> xs = FaceMinX();
        ASSERT_EQ(xs.size(), c.min_x.size()) << tool_.StatusText();
        for (std::size_t i = 0; i < xs.size(); ++i) EXPECT_NEAR(xs[i], c.min_x[i], kTolerance);
        // Four edges and four vertices per square show that no copies merged; the closest spacing,
        // 1.5, still exceeds the square's width of 1.
        EXPECT_EQ(Root().GetEdges().size(), 4 * c.min_x.size());
        EXPECT_EQ(Root().GetVertices().size(), 4 * c.min_x.size());
        // The copies are selected and the original is not, hence one fewer than the faces.
        EXPECT_EQ(session_.Selection().GetElements().size(), c.min_x.size() - 1);
        session_.ExpectValid();
    }
    // The same array again only empties the text.
    Type("x5", false);
    Key(tools::ToolKey::kEnter);
    EXPECT_EQ(tool_.ValueText(), "4.500 m");
    // 0 and 1001 lie just outside the permitted counts; the other two are not a whole number after
    // the x.
    for (const char* bad : {"x0", "x1001", "x", "x5a"}) {
        SCOPED_TRACE(bad);
        Type(bad);
        EXPECT_EQ(tool_.StatusText(), "Enter xN or /N with a whole count from 1 to 1000.");
        Erase(std::string(bad).size());
    }
    // Each revision replaced the copy's step instead of adding one, so a single undo step covers
    // the copy and the arrays.
    EXPECT_EQ(HistoryLength(), 1u);
    EXPECT_EQ(Root().GetFaces().size(), 1u);
}

TEST_F(MoveCube, AnOutsideUndoResetsTheTool) {
    SelectAll();
    Click({1, 0, 1});
    Click({2, 0, 1});
    // The first two clicks finished a move. This one begins another with the selection that was
    // kept, so the undo happens while a move is open, and the next pointer event makes the tool
    // notice it.
    Click({2, 0, 1});
    ASSERT_EQ(tool_.GetState(), MoveTool::kMoving);
    session_.Undo();
    Hover({3, 0, 1});
    EXPECT_EQ(tool_.GetState(), MoveTool::kChoosing);
}

TEST_F(MoveGroup, GripsOnTheHoveredBoxFaceRotateTheGroup) {
    SelectAll();
    // Seen from above only the top face of the box faces the eye; its grips are
    // the midpoints of its four edges.
    Hover({0.5, 0.5, 1});
    ASSERT_TRUE(tool_.GetRotateGrips().has_value());
    // The grips are offered as soon as the box face is hovered; -1 says that the pointer is on
    // none of them.
    EXPECT_EQ(tool_.GetRotateGrips()->hovered, -1);
    Hover({1, 0.5, 1});
    ASSERT_TRUE(tool_.GetRotateGrips().has_value());
    // A copy, so that the values checked below do not depend on what the tool does with its own
    // grips later.
    const MoveTool::RotateGrips grips = *tool_.GetRotateGrips();
    ASSERT_GE(grips.hovered, 0);
    ExpectNear(grips.grips[static_cast<std::size_t>(grips.hovered)], {1, 0.5, 1});
    ExpectNear(grips.face_normal, {0, 0, 1});
    EXPECT_EQ(session_.View().GetStatusText(), "Drag to rotate");

    session_.View().ClearOverlay();
    tool_.DrawOverlay(session_.Context());
    ASSERT_FALSE(session_.View().GetOverlayPrimitives().empty());

    const tools::ToolContext context = session_.Context();
    ASSERT_TRUE(tool_.OnLeftDown(context, 0, session_.ScreenOf({1, 0.5, 1}))->handled);
    EXPECT_EQ(tool_.StatusText(), "Drag to rotate; release to finish, or type an angle. Esc cancels.");
    // Around the face's centre (0.5, 0.5) the drag goes from the +x side to the +y side, a quarter
    // turn. The different distances, 0.5 and 1, do not matter to the angle. The group's x axis
    // therefore ends as (0, 1, 0), which is column 0 of its transformation.
    ASSERT_TRUE(tool_.OnPointerMove(context, 0, session_.ScreenOf({0.5, 1.5, 1})).has_value());
    tools::ToolResult released = tool_.OnLeftUp(context, 0, session_.ScreenOf({0.5, 1.5, 1}));
    ASSERT_TRUE(released.has_value() && released->changes.has_value());
    session_.Apply(released);
    EXPECT_EQ(session_.Model().GetUndoName(), "Rotate");
    const model::Group group = *Root().GetElements()[0].AsGroup();
    ExpectNear(group.GetTransformation().Column(0), {0, 1, 0});
    session_.ExpectValid();

    // With copy on, or while moving, there are no grips.
    session_.Selection().Clear();
    ASSERT_TRUE(session_.Selection().Add(Root().GetElements()[0]).has_value());
    tool_.Cancel(session_.Context(), tools::CancelReason::kEscape);
    Key(tools::ToolKey::kCtrl);
    // The same spot showed grips at the start of the test, so their absence now is due to copying
    // being on.
    Hover({0.5, 0.5, 1});
    EXPECT_FALSE(tool_.GetRotateGrips().has_value());
}

}  // namespace
