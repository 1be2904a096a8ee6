// The Line tool on an empty ground seen from above: chains, faces that end a
// chain, typed lengths, locks and preview colours, the click rule, refusals of
// the model and of the view, and drawing inside a moved group.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "ToolTestSession.h"
#include "model/Geometry.h"
#include "model/ModelBuilder.h"
#include "tools/LineTool.h"
#include "tools/PreviewStyle.h"
#include "viewport/View.h"

namespace {

using tool_test::Point;
using tool_test::Screen;
using tool_test::Session;
using tools::LineTool;
using tools::ToolKey;

// The tests read the tool's state mostly through its status text. kIdle means no start is set;
// kPlacing means a start is set and the tool waits for an endpoint. Whether a chain goes on or has
// ended after a commit shows in which of the two texts appears, so they are compared word for
// word.
constexpr std::string_view kIdle = "Click to set the start point. Shift locks inference; arrow keys lock an axis.";
constexpr std::string_view kPlacing =
    "Click to set the endpoint or type a length and Enter. Esc cancels; Shift or arrows lock inference.";
// Covers text that does not parse as well as zero. A length that parses but is too small gets a
// different message, as the last case of TypedLengths shows.
constexpr std::string_view kBadLength = "Enter a positive length, optionally followed by mm, cm, m, in, ft, or yd.";

// The unit code decides what a bare typed number means: with 4, "2" gives an edge 2.0 long, with 2
// it gives 0.002. The default of 4 therefore lets tests type lengths directly in model
// coordinates.
model::Model EmptyModel(std::uint32_t length_unit = 4) {
    model::ModelBuilder builder(length_unit);
    return fixtures::Finish(builder);
}

// Gives each test its own model, view and tool. Tests name points in model coordinates; At
// projects them through the camera and the session feeds the resulting screen positions to the
// tool. tool_ is declared after session_, so it is destroyed first, while the session it worked
// with still exists.
class LineOnGround : public testing::Test {
protected:
    explicit LineOnGround(model::Model model = EmptyModel()) : session_(std::move(model)) {
        // Screen positions depend on the camera, so it is placed here, before a test can call At.
        session_.View().GetCamera() = tool_test::TopDown(0.5, 0.5, 6);
    }

    Screen At(const Point& p) const { return session_.ScreenOf(p); }
    tools::ToolResult Click(const Point& p) { return session_.Click(tool_, At(p)); }
    // A start at the origin and the pointer on the red axis towards +x.
    void StartAlongRed() {
        // A failed ASSERT in a helper leaves the helper but not the calling test, which then runs
        // on and reports follow-up failures. Look at the first failure when a test using this
        // breaks.
        ASSERT_TRUE(Click({0, 0, 0}).has_value());
        // The pointer supplies a direction; the distance 0.8 is deliberately not a length the
        // tests type, so an edge ending at x = 1 or 2 must have come from the text.
        ASSERT_TRUE(session_.Move(tool_, At({0.8, 0, 0})).has_value());
    }
    // Returns a vector by value, a snapshot of the model's top-level edges, so tests call it again
    // after a commit. Edges drawn inside a group do not appear here.
    std::vector<model::Edge> Edges() const { return session_.Model().GetEntities().GetEdges(); }

    Session session_;
    LineTool tool_;
};

// Typing "1" with the pointer at x = 0.8 must end the edge at x = 1. The positions are compared
// exactly, which works because the start snaps to the origin and the direction to the red axis;
// raw pixel positions would bring rounding.
TEST_F(LineOnGround, TypedLengthCommitsOneEdgeAndChainsOnFromItsEnd) {
    EXPECT_EQ(tool_.StatusText(), kIdle);
    StartAlongRed();
    EXPECT_EQ(tool_.StatusText(), kPlacing);
    EXPECT_FALSE(tool_.CapturesKeyboard());
    session_.Type(tool_, "1");
    // Capture begins with the first accepted character, not with the start point, so a set start
    // alone leaves the keyboard free.
    EXPECT_TRUE(tool_.CapturesKeyboard());
    tools::ToolResult result = session_.Key(tool_, ToolKey::kEnter);
    ASSERT_TRUE(result.has_value());
    EXPECT_TRUE(result->handled);
    EXPECT_TRUE(result->changes.has_value());
    ASSERT_EQ(Edges().size(), 1u);
    EXPECT_EQ(Edges()[0].GetStart().GetPosition(), (Point{0, 0, 0}));
    EXPECT_EQ(Edges()[0].GetEnd().GetPosition(), (Point{1, 0, 0}));
    EXPECT_EQ(session_.Model().GetUndoName(), "Draw line");
    EXPECT_EQ(tool_.StatusText(), kPlacing);
    EXPECT_EQ(tool_.ValueText(), "0.000 m");  // the new start is the committed end
    EXPECT_EQ(session_.View().GetInferenceLock(), 0u);
    session_.ExpectValid();
}

TEST_F(LineOnGround, TypedLengths) {
    struct Case {
        std::string text;
        std::uint32_t length_unit;
        std::optional<double> length;  // the committed edge's length, none when refused
        std::string message;
    };
    // A suffix overrides the model's unit: "2mm" is 0.002 although the unit is 4. The two small
    // values fail for different reasons: "1e-10" is refused as text because exponents are not
    // accepted, while "0.0000000005" parses as 5e-10 and then fails the range check.
    const std::vector<Case> cases{
        {"2", 4, 2.0, ""},
        {"2mm", 4, 0.002, ""},
        {"2", 2, 0.002, ""},
        {"-", 4, std::nullopt, std::string(kBadLength)},
        {"0", 4, std::nullopt, std::string(kBadLength)},
        {"2x", 4, std::nullopt, std::string(kBadLength)},
        {"1e-10", 4, std::nullopt, std::string(kBadLength)},
        {"0.0000000005", 4, std::nullopt, "The length is outside the supported geometry range."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        // The unit belongs to the model, so each case builds its own session. This also keeps one
        // case's edge from being there for the next to snap to.
        Session session(EmptyModel(c.length_unit));
        session.View().GetCamera() = tool_test::TopDown(0.5, 0.5, 6);
        LineTool tool;
        ASSERT_TRUE(session.Click(tool, session.ScreenOf({0, 0, 0})).has_value());
        ASSERT_TRUE(session.Move(tool, session.ScreenOf({0.8, 0, 0})).has_value());
        session.Type(tool, c.text);
        // The message is checked before Enter: the text is judged while it is typed, and an
        // acceptable length leaves the placing prompt in place.
        EXPECT_EQ(tool.StatusText(), c.message.empty() ? kPlacing : std::string_view(c.message));
        tools::ToolResult result = session.Key(tool, ToolKey::kEnter);
        ASSERT_TRUE(result.has_value());
        const auto edges = session.Model().GetEntities().GetEdges();
        // A refused Enter still returns a value, not an error. Nothing reaches the model or its
        // undo history, and the text stays so that it can be corrected.
        if (!c.length) {
            EXPECT_TRUE(edges.empty());
            EXPECT_FALSE(session.Model().CanUndo());
            EXPECT_EQ(tool.ValueText(), c.text);
            continue;
        }
        ASSERT_EQ(edges.size(), 1u);
        // The start is the origin and the direction is +x, so the end's x is the committed length
        // itself.
        EXPECT_NEAR(edges[0].GetEnd().GetPosition().x, *c.length, 1e-15);
        EXPECT_FALSE(tool.CapturesKeyboard());
        session.ExpectValid();
    }
}

// Separates three outcomes. Without a start the character is not handled; with a start but no
// direction it is handled and explained, yet not kept; with both, a character that cannot begin a
// length is again not handled. In none of them does the tool capture the keyboard.
TEST_F(LineOnGround, FirstCharacterNeedsAStartAndADirection) {
    EXPECT_FALSE(session_.Type(tool_, "2")->handled);  // no start yet
    ASSERT_TRUE(Click({0, 0, 0}).has_value());
    tools::ToolResult typed = session_.Type(tool_, "2");  // pointer still on the start
    ASSERT_TRUE(typed.has_value());
    EXPECT_TRUE(typed->handled);
    EXPECT_EQ(tool_.StatusText(), "Move the pointer to indicate a direction before typing a length.");
    EXPECT_FALSE(tool_.CapturesKeyboard());
    ASSERT_TRUE(session_.Move(tool_, At({0.8, 0, 0})).has_value());
    EXPECT_FALSE(session_.Type(tool_, "a")->handled);
    EXPECT_FALSE(tool_.CapturesKeyboard());
}

// While there is text, the endpoint is the start plus the typed length along the direction held
// when typing began. Moving the pointer to the green axis thus still reports (2, 0, 0), with no
// inferences because nothing was picked.
TEST_F(LineOnGround, WhileTypingMovesChangeNothingAndBackspaceRepicks) {
    StartAlongRed();
    session_.Type(tool_, "2");
    tools::ToolResult moved = session_.Move(tool_, At({0, 0.7, 0}));
    ASSERT_TRUE(moved.has_value() && moved->point.has_value());
    EXPECT_TRUE(moved->point->inferences.empty());
    EXPECT_EQ(moved->point->model_point, (Point{2, 0, 0}));
    // Removing the sole character empties the text, so the pointer counts again. The y of 0.7
    // comes from the move made while typing, which shows that the tool remembered that position.
    tools::ToolResult back = session_.Key(tool_, ToolKey::kBackspace);
    ASSERT_TRUE(back.has_value() && back->point.has_value());
    EXPECT_FALSE(back->point->inferences.empty());  // picked again at the pointer
    EXPECT_NEAR(back->point->model_point.y, 0.7, 0.02);
}

// The third segment, from (0, 1, 0) back to the origin, closes the loop and creates a face. That
// ends the chain, so the following click sets a fresh start and the edge count stays at 3.
TEST_F(LineOnGround, TriangleClosesAFaceAndEndsTheChain) {
    StartAlongRed();
    session_.Type(tool_, "1");
    ASSERT_TRUE(session_.Key(tool_, ToolKey::kEnter).has_value());
    ASSERT_TRUE(Click({0, 1, 0}).has_value());  // on the green axis from nothing: a free point
    const std::size_t before = Edges().size();
    ASSERT_EQ(before, 2u);
    tools::ToolResult closing = Click({0, 0, 0});
    ASSERT_TRUE(closing.has_value());
    EXPECT_TRUE(closing->changes.has_value());
    EXPECT_EQ(session_.Model().GetEntities().GetFaces().size(), 1u);
    EXPECT_EQ(tool_.StatusText(), kIdle);
    tools::ToolResult next = Click({0.5, 0.8, 0});  // a new start, nothing committed
    ASSERT_TRUE(next.has_value());
    EXPECT_FALSE(next->changes.has_value());
    EXPECT_EQ(Edges().size(), 3u);
    session_.ExpectValid();
}

// The diagonal from (1, 0, 0) to (0, 1, 0) does not return to the chain's start, but it turns one
// face into two. Gaining a face is enough to end the chain.
TEST(LineOverFace, ASegmentSplittingAFaceEndsTheChain) {
    fixtures::UnitSquare square = fixtures::MakeUnitSquare();
    Session session(std::move(square.model));
    session.View().GetCamera() = tool_test::TopDown(0.5, 0.5, 4);
    LineTool tool;
    ASSERT_TRUE(session.Click(tool, session.ScreenOf({1, 0, 0})).has_value());
    tools::ToolResult split = session.Click(tool, session.ScreenOf({0, 1, 0}));
    ASSERT_TRUE(split.has_value());
    EXPECT_TRUE(split->changes.has_value());
    EXPECT_EQ(session.Model().GetEntities().GetFaces().size(), 2u);
    EXPECT_EQ(tool.StatusText(), kIdle);
    session.ExpectValid();
}

// A segment of no length is not an error: the click succeeds without changes and the start is
// kept, so the user can simply click elsewhere.
TEST_F(LineOnGround, TwoClicksOnOnePointCommitNothing) {
    ASSERT_TRUE(Click({0, 0, 0}).has_value());
    tools::ToolResult again = Click({0, 0, 0});
    ASSERT_TRUE(again.has_value());
    EXPECT_FALSE(again->changes.has_value());
    EXPECT_TRUE(Edges().empty());
    EXPECT_EQ(tool_.StatusText(), kPlacing);
}

TEST_F(LineOnGround, ClickRule) {
    struct Case {
        float offset;
        bool sets_start;
    };
    // A release 4 pixels from the press still counts as a click, while 4.01 pixels does not. The
    // longer one is still handled and reports a point, but sets no start. Each case needs a new
    // tool, since the first leaves a start behind.
    for (const Case c : {Case{4.0f, true}, Case{4.01f, false}}) {
        SCOPED_TRACE(c.offset);
        LineTool tool;
        const Screen press = At({0, 0, 0});
        ASSERT_TRUE(session_.Press(tool, press).has_value());
        tools::ToolResult released = session_.Release(tool, {press.x + c.offset, press.y});
        ASSERT_TRUE(released.has_value());
        EXPECT_TRUE(released->handled);
        EXPECT_TRUE(released->point.has_value());
        EXPECT_EQ(tool.StatusText(), c.sets_start ? kPlacing : kIdle);
    }
    LineTool tool;
    ASSERT_TRUE(session_.Press(tool, At({0, 0, 0})).has_value());
    // Suspending between press and release drops the pending press, so the release that follows
    // belongs to no click and is not handled.
    tool.OnSuspend(session_.Context());
    EXPECT_FALSE(session_.Release(tool, At({0, 0, 0}))->handled);
}

TEST_F(LineOnGround, PreviewColourFollowsAxisInferenceThenLock) {
    struct Case {
        const char* name;
        ToolKey lock;  // kNone: none
        Point pointer;
        drawing::Color color;
        float width;
    };
    // Axis segments are drawn 3 wide and free ones 1.5. The lock rows use the same off-axis
    // pointer as the free row, so their colour can come from the lock alone.
    const std::vector<Case> cases{
        {"on red axis", ToolKey::kNone, {0.8, 0, 0}, tools::kRedAxisColor, 3.0f},
        {"on green axis", ToolKey::kNone, {0, 0.8, 0}, tools::kGreenAxisColor, 3.0f},
        {"free", ToolKey::kNone, {0.6, 0.7, 0}, tools::kDarkPreviewColor, 1.5f},
        {"red lock", ToolKey::kRight, {0.6, 0.7, 0}, tools::kRedAxisColor, 3.0f},
        {"green lock", ToolKey::kLeft, {0.6, 0.7, 0}, tools::kGreenAxisColor, 3.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LineTool tool;
        ASSERT_TRUE(session_.Click(tool, At({0, 0, 0})).has_value());
        ASSERT_TRUE(session_.Move(tool, At(c.pointer)).has_value());
        if (c.lock != ToolKey::kNone) {
            ASSERT_TRUE(session_.Key(tool, c.lock)->handled);
        }
        session_.Frame(tool);
        // The preview segment is expected as the first world primitive, with its two endpoints. A
        // change in drawing order would break these checks.
        const auto world = session_.WorldPrimitives();
        ASSERT_FALSE(world.empty());
        EXPECT_EQ(world[0].points.size(), 2u);
        EXPECT_EQ(world[0].color, c.color);
        EXPECT_EQ(world[0].line_width, c.width);
        EXPECT_EQ(world[0].line_pattern, drawing::kSolid);
        // The lock is kept in the view, which the cases share. Cancelling clears it, so a locked
        // case does not colour the next one.
        tool.Cancel(session_.Context(), tools::CancelReason::kEscape);
    }
}

TEST_F(LineOnGround, LockKeys) {
    ASSERT_TRUE(Click({0, 0, 0}).has_value());
    ASSERT_TRUE(session_.Move(tool_, At({0.6, 0.7, 0})).has_value());
    struct Step {
        ToolKey key;
        bool repeat;
        bool handled;
        // Expected lock after the key: 0 is none, 1 comes from Right, 2 from Left and 3 from Up.
        std::uint32_t lock;
    };
    // Traced in order: Right locks 1, its auto-repeat is ignored so that holding the key does not
    // toggle, and a second Right unlocks. Left sets 2 and Up replaces it with 3 directly. Shift is
    // then handled but leaves the arrow's lock at 3.
    const std::vector<Step> steps{
        {ToolKey::kRight, false, true, 1}, {ToolKey::kRight, true, false, 1}, {ToolKey::kRight, false, true, 0},
        {ToolKey::kLeft, false, true, 2},  {ToolKey::kUp, false, true, 3},    {ToolKey::kShift, false, true, 3},
    };
    for (const Step& s : steps) {
        tools::ToolResult result = session_.Key(tool_, s.key, s.repeat);
        ASSERT_TRUE(result.has_value());
        EXPECT_EQ(result->handled, s.handled);
        EXPECT_EQ(session_.View().GetInferenceLock(), s.lock);
    }
    EXPECT_FALSE(session_.KeyUp(tool_, ToolKey::kShift)->handled);  // Shift did not take the arrow's lock
    // Up is still locked, so this press toggles it off. The move to the red axis then gives Shift
    // an inference to hold, and that lock lasts until Shift is released.
    ASSERT_TRUE(session_.Key(tool_, ToolKey::kUp)->handled);
    ASSERT_TRUE(session_.Move(tool_, At({0.8, 0, 0})).has_value());
    ASSERT_TRUE(session_.Key(tool_, ToolKey::kShift)->handled);  // takes a lock of its own
    EXPECT_NE(session_.View().GetInferenceLock(), 0u);
    EXPECT_TRUE(session_.KeyUp(tool_, ToolKey::kShift)->handled);
    EXPECT_EQ(session_.View().GetInferenceLock(), 0u);
    session_.Type(tool_, "1");
    EXPECT_FALSE(session_.Key(tool_, ToolKey::kRight)->handled);  // arrows while typing
    tools::ToolResult first = session_.Key(tool_, ToolKey::kEnter);
    EXPECT_TRUE(first->changes.has_value());
    // A held Enter is consumed without committing, so keeping the key down after a typed length
    // does not add more segments.
    tools::ToolResult held = session_.Key(tool_, ToolKey::kEnter, true);
    EXPECT_TRUE(held->handled);
    EXPECT_FALSE(held->changes.has_value());
    EXPECT_EQ(Edges().size(), 1u);
}

// The refusal must lose nothing: start, direction and text survive, so a plain second Enter
// commits the same edge without retyping.
TEST_F(LineOnGround, NestedOperationIsRefusedAndTheStartKept) {
    StartAlongRed();
    session_.Type(tool_, "1");
    session_.ExpectEnterRefusedAsNested(tool_);
    EXPECT_TRUE(Edges().empty());
    EXPECT_EQ(tool_.ValueText(), "1");
    EXPECT_TRUE(session_.Key(tool_, ToolKey::kEnter)->changes.has_value());
    EXPECT_EQ(Edges().size(), 1u);
}

TEST_F(LineOnGround, UndoEscapeAndDeactivationReset) {
    for (int way = 0; way < 3; ++way) {
        SCOPED_TRACE(way);
        StartAlongRed();
        session_.Type(tool_, "1");
        ASSERT_TRUE(session_.Key(tool_, ToolKey::kEnter).has_value());
        // Sets a lock after the commit, so that there is a start, a chain and a lock for each way
        // of resetting to clear.
        ASSERT_TRUE(session_.Key(tool_, ToolKey::kUp)->handled);
        if (way == 0) {
            session_.Undo();
            // After the undo, drawing a frame is enough for the tool to be found idle; no pointer
            // or key event is needed.
            session_.Frame(tool_);
        } else if (way == 1) {
            tool_.Cancel(session_.Context(), tools::CancelReason::kEscape);
        } else {
            tool_.OnDeactivate(session_.Context());
        }
        EXPECT_EQ(tool_.StatusText(), kIdle);
        EXPECT_EQ(session_.View().GetStatusText(), "");
        EXPECT_EQ(session_.View().GetInferenceLock(), 0u);
        EXPECT_EQ(tool_.ValueText(), "");
        // The undo round has already removed its edge. The other two remove theirs here, so the
        // next round starts on empty ground again.
        if (way != 0) session_.Undo();
    }
}

TEST_F(LineOnGround, LineOverAFreeEdgeRecordsNoChangeAndMovesOn) {
    StartAlongRed();
    session_.Type(tool_, "1");
    ASSERT_TRUE(session_.Key(tool_, ToolKey::kEnter)->changes.has_value());
    // The typed edge left the chain starting at (1, 0, 0). Without this cancel the next click
    // there would be a second click on the same point instead of a new start.
    tool_.Cancel(session_.Context(), tools::CancelReason::kEscape);
    ASSERT_TRUE(Click({1, 0, 0}).has_value());
    tools::ToolResult same = Click({0, 0, 0});
    ASSERT_TRUE(same.has_value());
    EXPECT_TRUE(same->handled);
    EXPECT_FALSE(same->changes.has_value());
    // Drawing the existing edge backwards adds no edge and no undo step, yet the chain goes on
    // from the clicked origin. The single undo below then empties the history.
    EXPECT_EQ(Edges().size(), 1u);
    EXPECT_EQ(tool_.StatusText(), kPlacing);
    EXPECT_EQ(same->point->model_point, (Point{0, 0, 0}));
    session_.Undo();
    EXPECT_FALSE(session_.Model().CanUndo());
}

// The group is moved by 5 along x, so the clicked world point (5, 0, 0) must be stored as (0, 0,
// 0) in the group's definition. The typed length of 1 ends at (1, 0, 0) there, and the top level
// of the model stays without edges.
TEST(LineInGroup, PointsLandInTheGroupsCoordinates) {
    Session session(tool_test::MovedGroupModel());
    session.View().GetCamera() = tool_test::TopDown(5.5, 0.5, 6);
    const model::Group group = session.EditFirstGroup();
    LineTool tool;
    ASSERT_TRUE(session.Click(tool, session.ScreenOf({5, 0, 0})).has_value());
    ASSERT_TRUE(session.Move(tool, session.ScreenOf({5.8, 0, 0})).has_value());
    session.Type(tool, "1");
    ASSERT_TRUE(session.Key(tool, ToolKey::kEnter)->changes.has_value());
    const auto edges = group.GetDefinition().GetEntities().GetEdges();
    ASSERT_EQ(edges.size(), 1u);
    EXPECT_EQ(edges[0].GetStart().GetPosition(), (Point{0, 0, 0}));
    EXPECT_EQ(edges[0].GetEnd().GetPosition(), (Point{1, 0, 0}));
    EXPECT_TRUE(session.Model().GetEntities().GetEdges().empty());
    session.ExpectValid();
}

}  // namespace
