// The Rectangle tool: typed sizes and their revision in one undo entry, typed
// refusals, squares, centre mode, the rectangle's plane (a wall, a locked axis)
// and the outline's colour.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <string>
#include <vector>

#include "ToolTestSession.h"
#include "model/Geometry.h"
#include "model/ModelBuilder.h"
#include "tools/PreviewStyle.h"
#include "tools/RectangleTool.h"
#include "viewport/View.h"

namespace {

using tool_test::Point;
using tool_test::Screen;
using tool_test::Session;
using tools::RectangleTool;
using tools::ToolKey;

// Compared as a whole with the tool's status text, so rewording the message there means changing
// it here as well.
constexpr std::string_view kRevisable =
    "Type width, depth and Enter to revise the rectangle, or click to start another.";
// One message covers both a wrong count of lengths and a length that is zero or negative.
constexpr std::string_view kTwoLengths =
    "Enter two positive lengths separated by a comma or semicolon, e.g. 4m, 5m or 20';20'.";

// Nothing is added to the builder, so the vertices, edges and faces the tests count later come
// from the tool alone.
model::Model EmptyModel() {
    model::ModelBuilder builder;
    return fixtures::Finish(builder);
}

// Every vertex position of the root context, sorted.
std::vector<Point> Vertices(const model::Model& model) {
    std::vector<Point> points;
    for (const model::Vertex& v : model.GetEntities().GetVertices()) points.push_back(v.GetPosition());
    // Sorting by x, then y, then z frees the expected lists from the order in which the model
    // stores its vertices. The comparison has no tolerance, so this suits coordinates that come
    // out exact.
    std::sort(points.begin(), points.end(), [](const Point& a, const Point& b) {
        return std::tie(a.x, a.y, a.z) < std::tie(b.x, b.y, b.z);
    });
    return points;
}

// Each test gets a fresh session and tool, so neither typed text nor a plane lock carries over
// from one test to the next.
class RectangleOnGround : public testing::Test {
protected:
    // The camera is set before a test asks for screen positions, because the same model point
    // lands elsewhere on the screen under another camera.
    explicit RectangleOnGround(model::Model model = EmptyModel()) : session_(std::move(model)) {
        session_.View().GetCamera() = tool_test::TopDown(0.5, 0.5, 8);
    }
    Screen At(const Point& p) const { return session_.ScreenOf(p); }
    // First corner at the origin, pointer into the (+, +) quadrant.
    void Start(const Point& pointer = {1.3, 1.7, 0}) {
        // A failed ASSERT leaves Start but not the test that called it, which goes on to its next
        // statement.
        ASSERT_TRUE(session_.Click(tool_, At({0, 0, 0})).has_value());
        ASSERT_TRUE(session_.Move(tool_, At(pointer)).has_value());
    }
    // The result is that of Enter; what the single typed characters return is dropped.
    tools::ToolResult TypeAndEnter(std::string_view text) {
        session_.Type(tool_, text);
        return session_.Key(tool_, ToolKey::kEnter);
    }

    Session session_;
    RectangleTool tool_;
};

// Follows one rectangle through a commit, a refused revision, an accepted revision and a single
// undo. The order matters, since each step starts from the state the last one left.
TEST_F(RectangleOnGround, TypedSizeCommitsAndARevisionReplacesItInTheSameEntry) {
    Start();
    tools::ToolResult first = TypeAndEnter("2,3");
    ASSERT_TRUE(first.has_value());
    EXPECT_TRUE(first->changes.has_value());
    ASSERT_TRUE(first->point.has_value());  // the typed corner c2, without inferences
    EXPECT_TRUE(first->point->inferences.empty());
    // The pointer stood at (1.3, 1.7) and gave just the quadrant; the corner reported is the typed
    // one.
    EXPECT_EQ(first->point->model_point, (Point{2, 3, 0}));
    EXPECT_EQ(Vertices(session_.Model()), (std::vector<Point>{{0, 0, 0}, {0, 3, 0}, {2, 0, 0}, {2, 3, 0}}));
    EXPECT_EQ(session_.Model().GetEntities().GetEdges().size(), 4u);
    EXPECT_EQ(session_.Model().GetEntities().GetFaces().size(), 1u);
    EXPECT_EQ(session_.Model().GetUndoName(), "Draw rectangle");
    EXPECT_EQ(tool_.ValueText(), "2.000 m, 3.000 m");
    EXPECT_EQ(tool_.StatusText(), kRevisable);
    session_.ExpectValid();

    // A committed rectangle is not drawn again.
    session_.Frame(tool_);
    EXPECT_TRUE(session_.WorldPrimitives().empty());
    // The commit used up the typed text, so a second Enter has nothing to act on and is left
    // unhandled.
    EXPECT_FALSE(session_.Key(tool_, ToolKey::kEnter)->handled);

    // A revision refused by the model stays revisable.
    session_.Type(tool_, "4;5");
    // The refusal must keep the typed "4;5", because the Enter further down commits it without
    // typing it again.
    session_.ExpectEnterRefusedAsNested(tool_);
    session_.Frame(tool_);
    // One primitive, since 4 by 5 is no square; a square would add its diagonal as a second one.
    EXPECT_EQ(session_.WorldPrimitives().size(), 1u);  // a typed revision is drawn
    tools::ToolResult revised = session_.Key(tool_, ToolKey::kEnter);
    ASSERT_TRUE(revised.has_value());
    EXPECT_TRUE(revised->changes.has_value());
    // Still four vertices with the origin as first corner. Had the 2 by 3 rectangle stayed, its
    // corners would be in the list too.
    EXPECT_EQ(Vertices(session_.Model()), (std::vector<Point>{{0, 0, 0}, {0, 5, 0}, {4, 0, 0}, {4, 5, 0}}));
    EXPECT_EQ(session_.Model().GetEntities().GetFaces().size(), 1u);
    session_.ExpectValid();
    // One undo must empty the model and the undo stack. A revision stored as its own entry would
    // leave the first rectangle behind.
    session_.Undo();
    EXPECT_TRUE(session_.Model().GetEntities().GetEdges().empty());
    EXPECT_FALSE(session_.Model().CanUndo());
}

TEST_F(RectangleOnGround, TypedRefusals) {
    struct Case {
        std::string text;
        std::string message;
    };
    // The first four cases have a wrong count or a length that is not positive. The last has two
    // positive lengths and passes that check, but 0.0000000005 is too small for the geometry and
    // gets a message of its own.
    const std::vector<Case> cases{
        {"4m", std::string(kTwoLengths)},
        {"1,2,3", std::string(kTwoLengths)},
        {"0, 5", std::string(kTwoLengths)},
        {"-4, 5", std::string(kTwoLengths)},
        {"0.0000000005, 1", "The dimensions are outside the supported geometry range."},
    };
    Start();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        tools::ToolResult result = TypeAndEnter(c.text);
        ASSERT_TRUE(result.has_value());
        // A refused Enter still counts as handled; the absence of changes is what shows that
        // nothing was committed.
        EXPECT_TRUE(result->handled);
        EXPECT_FALSE(result->changes.has_value());
        EXPECT_EQ(tool_.StatusText(), c.message);
        EXPECT_EQ(tool_.Hint().text, c.message);
        EXPECT_TRUE(tool_.Hint().keys.empty());
        // Refused text stays in the entry, so it is deleted before the next case. The texts are
        // plain ASCII, which makes size() the number of key presses: "4m" takes two.
        for (std::size_t i = 0; i < c.text.size(); ++i) session_.Key(tool_, ToolKey::kBackspace);
    }
    EXPECT_TRUE(session_.Model().GetEntities().GetEdges().empty());
    EXPECT_FALSE(session_.Model().CanUndo());
}

TEST_F(RectangleOnGround, PickRayFailureWithAFirstPointIsCodeFive) {
    Start();
    // A view of zero width has no pick ray to offer. The resize comes after Start, whose click and
    // move need a working view.
    session_.View().Resize({0, 100}, {0, 100}, 1.0f);
    tools::ToolResult moved = session_.Move(tool_, {10, 10});
    ASSERT_FALSE(moved.has_value());
    EXPECT_EQ(moved.error().code, 5);
    EXPECT_FALSE(moved.error().message.empty());
    // The failure travels in the returned error and must not show up in the view's status text as
    // well.
    EXPECT_EQ(session_.View().GetStatusText(), "");
}

TEST_F(RectangleOnGround, PointerOnAnAxisLineGivesNoQuadrant) {
    // The pointer is 1.2 along x but 0 along y, so the sign of the depth is undecided and no
    // outline can be drawn.
    Start({1.2, 0, 0});
    session_.Frame(tool_);
    EXPECT_TRUE(session_.WorldPrimitives().empty());
    tools::ToolResult typed = session_.Type(tool_, "2");
    // The digit is consumed but starts no entry, which is why the tool does not capture the
    // keyboard afterwards.
    EXPECT_TRUE(typed->handled);
    EXPECT_EQ(tool_.StatusText(), "Move the pointer to indicate a rectangle quadrant before typing width, depth.");
    EXPECT_FALSE(tool_.CapturesKeyboard());
}

TEST_F(RectangleOnGround, SquaresShowTheirDiagonal) {
    struct Case {
        std::string text;
        bool square;
    };
    Start();
    // Sides that differ by 0.0000005 still count as equal while a difference of 0.00001 does not,
    // so the limit lies between the two.
    for (const Case& c : {Case{"3,3", true}, Case{"1,1.0000005", true}, Case{"1,1.00001", false}}) {
        SCOPED_TRACE(c.text);
        session_.Type(tool_, c.text);
        // The cue appears while typing, before any Enter, and must be gone again in the last case.
        EXPECT_EQ(session_.View().GetStatusText(), c.square ? "Square" : "");
        session_.Frame(tool_);
        const auto world = session_.WorldPrimitives();
        ASSERT_EQ(world.size(), c.square ? 2u : 1u);
        // Four corners and the first one repeated, which closes the outline.
        EXPECT_EQ(world[0].points.size(), 5u);
        EXPECT_EQ(world[0].points.front(), world[0].points.back());
        if (c.square) {
            EXPECT_EQ(world[1].color, tools::kSquareDiagonalColor);
            EXPECT_EQ(world[1].line_width, 1.5f);
            EXPECT_EQ(world[1].line_pattern, drawing::kDotted);
            // Points 0 and 2 of the outline are opposite corners, so this segment is the diagonal.
            EXPECT_EQ(world[1].points, (std::vector<Point>{world[0].points[0], world[0].points[2]}));
            session_.View().DrawSegments(world[1].points);  // what follows is solid again
            EXPECT_EQ(session_.WorldPrimitives().back().line_pattern, drawing::kSolid);
        }
        // All cases share one started rectangle, so the text has to be cleared for the next size.
        for (std::size_t i = 0; i < c.text.size(); ++i) session_.Key(tool_, ToolKey::kBackspace);
    }
}

TEST_F(RectangleOnGround, CentreModeStaysCentredThroughARevisionUntilTheNextPress) {
    // Pressed before the first click, so that the click at the origin sets the centre and not a
    // corner.
    ASSERT_TRUE(session_.Key(tool_, ToolKey::kCtrl)->handled);
    Start();
    ASSERT_TRUE(TypeAndEnter("2,2")->changes.has_value());
    // Half of each side goes to either side of the origin: 2 by 2 reaches from -1 to 1.
    EXPECT_EQ(Vertices(session_.Model()), (std::vector<Point>{{-1, -1, 0}, {-1, 1, 0}, {1, -1, 0}, {1, 1, 0}}));
    ASSERT_TRUE(TypeAndEnter("4,2")->changes.has_value());
    // Width 4 now reaches from -2 to 2 and depth 2 from -1 to 1. The centre is still the origin,
    // although it was not clicked again.
    EXPECT_EQ(Vertices(session_.Model()), (std::vector<Point>{{-2, -1, 0}, {-2, 1, 0}, {2, -1, 0}, {2, 1, 0}}));
    session_.ExpectValid();
    // A press without its release, because the press is already what ends centre mode; the text
    // below is that of corner mode.
    ASSERT_TRUE(session_.Press(tool_, At({3, 3, 0})).has_value());
    EXPECT_EQ(tool_.StatusText(),
              "Click the first corner. Ctrl (Option on Mac) toggles center. Right/Left/Up lock red/green/blue.");
}

TEST_F(RectangleOnGround, CtrlInTheRevisableStateEndsInCentreMode) {
    Start();
    ASSERT_TRUE(TypeAndEnter("2,3")->changes.has_value());
    // The rectangle is already committed here, so Ctrl sets the mode for the next one and the
    // revision prompt gives way to the prompt for a centre.
    ASSERT_TRUE(session_.Key(tool_, ToolKey::kCtrl)->handled);
    EXPECT_EQ(tool_.StatusText(),
              "Click to set the rectangle center. Ctrl (Option on Mac) toggles center. Arrows lock the plane.");
}

TEST_F(RectangleOnGround, OutlineColourFollowsThePlane) {
    struct Case {
        ToolKey lock;
        Point pointer;
        drawing::Color color;
    };
    const std::vector<Case> cases{
        {ToolKey::kNone, {1.3, 1.7, 0}, tools::kBlueAxisColor},
    };
    for (const Case& c : cases) {
        Start(c.pointer);
        session_.Frame(tool_);
        const auto world = session_.WorldPrimitives();
        // The pointer spans 1.3 by 1.7, which is no square, so the outline stands alone without a
        // diagonal.
        ASSERT_EQ(world.size(), 1u);
        EXPECT_EQ(world[0].color, c.color);
        EXPECT_EQ(world[0].line_width, 3.0f);
    }
}

TEST(RectangleLockedPlane, RightLocksThePlanePerpendicularToRed) {
    Session session(EmptyModel());
    // Seen from straight above, the plane x = 0 would be edge-on and pointer positions could not
    // be told apart along z.
    session.View().GetCamera() = tool_test::Oblique(0, 0, 8);
    RectangleTool tool;
    ASSERT_TRUE(session.Key(tool, ToolKey::kRight)->handled);
    ASSERT_TRUE(session.Click(tool, session.ScreenOf({0, 0, 0})).has_value());
    // Fixes the quadrant towards +y and +z, which the typed width and depth need.
    ASSERT_TRUE(session.Move(tool, session.ScreenOf({0, 1, 1})).has_value());
    session.Type(tool, "2,1");
    session.Frame(tool);
    const auto world = session.WorldPrimitives();
    ASSERT_FALSE(world.empty());
    EXPECT_EQ(world[0].color, tools::kRedAxisColor);
    ASSERT_TRUE(session.Key(tool, ToolKey::kEnter)->changes.has_value());
    // Compared exactly: in the locked plane the corners must keep x at 0 without rounding noise.
    for (const Point& p : Vertices(session.Model())) EXPECT_EQ(p.x, 0.0);
    session.ExpectValid();
}

TEST(RectangleOnWall, CornersStayInTheWallsPlane) {
    Session session(tool_test::CubeModel());
    session.View().GetCamera() = tool_test::FacingWallX();
    RectangleTool tool;
    ASSERT_TRUE(session.Click(tool, session.ScreenOf({0, 0.4, 0.4})).has_value());
    // The point lies past the wall's edge but still in the plane x = 0. The second corner has to
    // stay in the plane the first click chose, whatever is behind the pointer there.
    ASSERT_TRUE(session.Move(tool, session.ScreenOf({0, 1.6, 1.7})).has_value());  // off the wall
    session.Frame(tool);
    const auto world = session.WorldPrimitives();
    ASSERT_FALSE(world.empty());
    // A tolerance is used because this corner comes from a pointer position and not from typed
    // numbers.
    for (const Point& p : world[0].points) EXPECT_NEAR(p.x, 0.0, 1e-9);
    EXPECT_EQ(world[0].color, tools::kRedAxisColor);
    tools::ToolResult committed = session.Click(tool, session.ScreenOf({0, 1.6, 1.7}));
    ASSERT_TRUE(committed.has_value());
    EXPECT_TRUE(committed->changes.has_value());
    session.ExpectValid();
}

}  // namespace

namespace {

TEST(RectangleOnSlope, OutlineIsDarkAndThin) {
    Session session(tool_test::SlopeModel());
    session.View().GetCamera() = tool_test::Oblique(1, 1, 8);
    RectangleTool tool;
    ASSERT_TRUE(session.Click(tool, session.ScreenOf({0.5, 0.5, 0.25})).has_value());
    ASSERT_TRUE(session.Move(tool, session.ScreenOf({1.5, 1.6, 0.8})).has_value());
    session.Frame(tool);
    const auto world = session.WorldPrimitives();
    ASSERT_FALSE(world.empty());
    EXPECT_EQ(world[0].color, tools::kDarkPreviewColor);
    EXPECT_EQ(world[0].line_width, 1.5f);
    for (const Point& p : world[0].points) EXPECT_NEAR(2 * p.z - p.y, 0.0, 1e-9);  // on the slope
}

TEST(RectangleInRotatedGroup, SidesFollowTheGroupsAxes) {
    const double c = std::cos(std::numbers::pi / 6);
    const double s = std::sin(std::numbers::pi / 6);
    model::ModelBuilder builder;
    model::ComponentDefinition definition = builder.AddComponentDefinition("Group#1");
    // The columns are the images of x, y and z and then the translation: a turn by 30 degrees
    // about z with the origin left in place.
    builder.AddGroup(builder.GetEntities(), "Turned", definition,
                     cgmath::Affine3<double>::FromColumns({c, s, 0}, {-s, c, 0}, {0, 0, 1}, {0, 0, 0}));
    Session session(fixtures::Finish(builder));
    session.View().GetCamera() = tool_test::TopDown(0.5, 0.5, 8);
    // From here on the tool draws inside the group, so its vertices are looked up in the group's
    // definition and not in the root.
    const model::Group group = session.EditFirstGroup();
    RectangleTool tool;
    ASSERT_TRUE(session.Click(tool, session.ScreenOf({0, 0, 0})).has_value());
    // Turns group coordinates into world ones for the pointer: (1.3, 1.7) becomes about (0.276,
    // 2.122).
    const auto world = [&](double x, double y) { return Point{c * x - s * y, s * x + c * y, 0}; };
    ASSERT_TRUE(session.Move(tool, session.ScreenOf(world(1.3, 1.7))).has_value());
    session.Type(tool, "2,1");
    ASSERT_TRUE(session.Key(tool, ToolKey::kEnter)->changes.has_value());
    std::vector<Point> corners;
    for (const model::Vertex& v : group.GetDefinition().GetEntities().GetVertices()) corners.push_back(v.GetPosition());
    // These are local coordinates. With sides along the world axes, the corners would be turned by
    // -30 degrees in here.
    const std::vector<Point> expected{{0, 0, 0}, {2, 0, 0}, {2, 1, 0}, {0, 1, 0}};
    ASSERT_EQ(corners.size(), 4u);
    // The corners may be stored in any order. There are exactly four and the expected points are
    // far apart, so finding each one means none is left over.
    for (const Point& e : expected) {
        bool found = false;
        for (const Point& p : corners) found = found || Distance(p, e) <= 1e-12;
        EXPECT_TRUE(found) << e.x << ", " << e.y;
    }
    EXPECT_EQ(group.GetDefinition().GetEntities().GetFaces().size(), 1u);
    session.ExpectValid();
}

TEST_F(RectangleOnGround, LeftLocksThePlanePerpendicularToGreen) {
    // Replaces the fixture's view from above, in which the plane y = 0 would be edge-on; it comes
    // before the first use of At.
    session_.View().GetCamera() = tool_test::Oblique(0, 0, 8);
    ASSERT_TRUE(session_.Key(tool_, ToolKey::kLeft)->handled);
    ASSERT_TRUE(session_.Click(tool_, At({0, 0, 0})).has_value());
    ASSERT_TRUE(session_.Move(tool_, At({1, 0, 1})).has_value());
    session_.Frame(tool_);
    const auto world = session_.WorldPrimitives();
    ASSERT_FALSE(world.empty());
    EXPECT_EQ(world[0].color, tools::kGreenAxisColor);
    EXPECT_EQ(world[0].line_width, 3.0f);
    for (const Point& p : world[0].points) EXPECT_NEAR(p.y, 0.0, 1e-9);
    ASSERT_TRUE(session_.Key(tool_, ToolKey::kLeft)->handled);  // unlocked: the ground again
    // No pointer move comes between the key and this frame, so releasing the lock alone must
    // change what is drawn.
    session_.Frame(tool_);
    for (const auto& primitive : session_.WorldPrimitives()) EXPECT_NE(primitive.color, tools::kGreenAxisColor);
}

}  // namespace
