// The Circle and Polygon tools on the ground seen from above: committed shapes,
// the radius segment's colour, typed radii and side counts, the plus and minus
// keys, and what each tool accepts before its centre.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "ToolTestSession.h"
#include "model/Geometry.h"
#include "model/ModelBuilder.h"
#include "tools/PreviewStyle.h"
#include "tools/RadialDrawingTool.h"
#include "viewport/View.h"

namespace {

using tool_test::Point;
using tool_test::Screen;
using tool_test::Session;
using tools::CircleTool;
using tools::PolygonTool;
using tools::ToolKey;

// Starts with no edges or faces, so the counts in the tests are exactly what the tool drew.
model::Model EmptyModel() {
    model::ModelBuilder builder;
    return fixtures::Finish(builder);
}

// The session belongs to the fixture and each test creates its own tool, so several tools can work
// on the same model within one test.
class RadialOnGround : public testing::Test {
protected:
    RadialOnGround() : session_(EmptyModel()) { session_.View().GetCamera() = tool_test::TopDown(0, 0, 8); }
    Screen At(const Point& p) const { return session_.ScreenOf(p); }
    // Returns the result of Enter, the event that commits a shape or sets a side count. The
    // results of the typed characters are dropped.
    tools::ToolResult TypeAndEnter(tools::Tool& tool, std::string_view text) {
        session_.Type(tool, text);
        return session_.Key(tool, ToolKey::kEnter);
    }
    std::vector<model::Edge> Edges() const { return session_.Model().GetEntities().GetEdges(); }

    Session session_;
};

TEST_F(RadialOnGround, CircleOfTypedRadiusIsTwentyFourPlainEdges) {
    CircleTool tool;
    EXPECT_EQ(tool.ValueText(), "");
    EXPECT_EQ(tool.ValueLabel(), "Radius");
    ASSERT_TRUE(session_.Click(tool, At({0, 0, 0})).has_value());
    ASSERT_TRUE(session_.Move(tool, At({0, 1, 0})).has_value());
    session_.Frame(tool);
    // Two primitives are expected: the outline first, then the segment from the centre to the
    // pointer.
    const auto world = session_.WorldPrimitives();
    ASSERT_EQ(world.size(), 2u);
    // The outline repeats its first point to close the ring, so 24 sides need 25 points.
    EXPECT_EQ(world[0].points.size(), 25u);
    EXPECT_EQ(world[0].color, tools::kDarkPreviewColor);
    EXPECT_EQ(world[0].line_width, 1.5f);
    EXPECT_EQ(world[1].color, tools::kGreenAxisColor);  // the pointer is on the green axis
    EXPECT_EQ(world[1].line_width, 3.0f);

    // The typed radius takes the place of the pointer's distance, and Enter commits without a
    // second click.
    tools::ToolResult committed = TypeAndEnter(tool, "1");
    ASSERT_TRUE(committed.has_value());
    EXPECT_TRUE(committed->changes.has_value());
    ASSERT_EQ(Edges().size(), 24u);
    EXPECT_EQ(session_.Model().GetEntities().GetFaces().size(), 1u);
    EXPECT_EQ(session_.Model().GetUndoName(), "Draw circle");
    for (const model::Edge& edge : Edges()) {
        // The edges carry no curve, so each is an ordinary edge; the next check puts their start
        // points on the unit circle.
        EXPECT_FALSE(edge.GetCurve().has_value());
        EXPECT_NEAR(Length(edge.GetStart().GetPosition()), 1.0, 1e-12);
    }
    // The pointer was on the green axis, yet vertex 0 is on the red one. For the circle the
    // pointer sets the radius but not the rotation, unlike the polygon in the next test.
    EXPECT_EQ(committed->point->model_point, (Point{1, 0, 0}));  // vertex 0 on the red axis
    EXPECT_EQ(tool.GetSideCount(), 24u);
    session_.ExpectValid();
}

TEST_F(RadialOnGround, PolygonStartsAtTheClickedPoint) {
    PolygonTool tool;
    // Before the centre is set the value field shows the side count, 6 by default. After the
    // centre it switches to the radius.
    EXPECT_EQ(tool.ValueText(), "6");
    EXPECT_EQ(tool.ValueLabel(), "Sides");
    ASSERT_TRUE(session_.Click(tool, At({0, 0, 0})).has_value());
    tools::ToolResult moved = session_.Move(tool, At({0.7, 0.4, 0}));
    ASSERT_TRUE(moved.has_value() && moved->point.has_value());
    EXPECT_EQ(tool.ValueLabel(), "Radius");
    session_.Frame(tool);
    const auto world = session_.WorldPrimitives();
    ASSERT_FALSE(world.empty());
    // Six corners plus the repeated first one.
    ASSERT_EQ(world[0].points.size(), 7u);
    // Compared with the point the move reported and not with (0.7, 0.4), because going through a
    // pixel can shift the position slightly.
    EXPECT_NEAR(Distance(world[0].points[0], moved->point->model_point), 0.0, 1e-12);
    tools::ToolResult committed = session_.Click(tool, At({0.7, 0.4, 0}));
    ASSERT_TRUE(committed.has_value());
    EXPECT_TRUE(committed->changes.has_value());
    EXPECT_EQ(Edges().size(), 6u);
    EXPECT_EQ(session_.Model().GetEntities().GetFaces().size(), 1u);
    EXPECT_EQ(session_.Model().GetUndoName(), "Draw polygon");
    session_.ExpectValid();
}

TEST(ParseSideCount, Texts) {
    struct Case {
        const char* text;
        std::optional<std::uint32_t> sides;
    };
    // Accepted is a run of digits followed by s or S, with a value from 3 to 360; leading zeros do
    // no harm. A sign, a space, a missing digit or a missing suffix is refused. 99999999999 does
    // not fit in 32 bits and must be refused, not wrapped round to some other number.
    const std::vector<Case> cases{
        {"5s", 5},           {"5S", 5},           {"360s", 360},        {"05s", 5},
        {"3s", 3},           {"2s", std::nullopt}, {"361s", std::nullopt}, {"+5s", std::nullopt},
        {"-5s", std::nullopt}, {"5 s", std::nullopt}, {"s", std::nullopt},   {"99999999999s", std::nullopt},
        {"5", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(tools::ParseSideCount(c.text), c.sides);
    }
}

TEST_F(RadialOnGround, SideCountTexts) {
    struct Case {
        std::string text;
        std::uint32_t sides;  // after Enter; 6 when refused
        bool accepted;
    };
    const std::vector<Case> cases{
        {"5s", 5, true}, {"5S", 5, true}, {"360s", 360, true}, {"05s", 5, true},
        {"2s", 6, false}, {"361s", 6, false}, {"-5s", 6, false}, {"5 s", 6, false}, {"99999999999s", 6, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        // A new tool for each case, so a refused text leaves the default of 6 and not the count
        // from the case before.
        PolygonTool tool;
        ASSERT_TRUE(session_.Click(tool, At({0, 0, 0})).has_value());
        session_.Type(tool, c.text);
        // The hint is the same for good and bad counts, as the range is only judged on Enter.
        EXPECT_EQ(tool.StatusText(), "Press Enter to set the side count (3 to 360).");
        EXPECT_EQ(tool.ValueLabel(), "Sides");
        tools::ToolResult entered = session_.Key(tool, ToolKey::kEnter);
        ASSERT_TRUE(entered.has_value());
        EXPECT_TRUE(entered->handled);
        EXPECT_EQ(tool.GetSideCount(), c.sides);
        // An accepted count empties the field, which goes back to the radius, still zero as the
        // pointer has not left the centre. A refused text stays so that the user can correct it.
        EXPECT_EQ(tool.ValueText(), c.accepted ? "0.000 m" : c.text);
        if (!c.accepted) {
            EXPECT_EQ(tool.StatusText(), "Enter 3 to 360 sides, e.g. 5s.");
        }
    }
    // The cases share one model, so this covers them all: setting a side count never draws
    // anything.
    EXPECT_TRUE(Edges().empty());
}

TEST_F(RadialOnGround, PlusAndMinusKeysStayInRangeAndSwallowTheirCharacter) {
    PolygonTool tool;
    TypeAndEnter(tool, "360s");
    ASSERT_EQ(tool.GetSideCount(), 360u);
    // The key is consumed at the upper limit too, although the count stays at 360.
    EXPECT_TRUE(session_.Key(tool, ToolKey::kPlus)->handled);
    // A key press is followed by its character. The tool has already acted on the key, so the
    // character is taken and dropped; otherwise a plus sign would end up in the value field.
    EXPECT_TRUE(session_.Type(tool, "+")->handled);
    session_.KeyUp(tool, ToolKey::kPlus);
    EXPECT_EQ(tool.GetSideCount(), 360u);
    EXPECT_EQ(tool.ValueText(), "360");
    TypeAndEnter(tool, "3s");
    EXPECT_TRUE(session_.Key(tool, ToolKey::kMinus)->handled);
    session_.Type(tool, "-");
    session_.KeyUp(tool, ToolKey::kMinus);
    EXPECT_EQ(tool.GetSideCount(), 3u);
    EXPECT_EQ(tool.ValueText(), "3");
    EXPECT_TRUE(session_.Key(tool, ToolKey::kPlus)->handled);
    EXPECT_EQ(tool.GetSideCount(), 4u);
    // With text in the field the key is the typist's.
    session_.KeyUp(tool, ToolKey::kPlus);
    // From here the field holds text, so the plus key is declined and its character is appended,
    // giving 7+. The count stays at 4.
    session_.Type(tool, "7");
    EXPECT_FALSE(session_.Key(tool, ToolKey::kPlus)->handled);
    EXPECT_TRUE(session_.Type(tool, "+")->handled);
    EXPECT_EQ(tool.ValueText(), "7+");
    EXPECT_EQ(tool.GetSideCount(), 4u);
}

TEST_F(RadialOnGround, WhatEachToolTakesBeforeItsCentre) {
    CircleTool circle;
    // The circle takes no typed value until it has a centre, while the polygon below accepts text
    // straight away.
    EXPECT_FALSE(session_.Type(circle, "5")->handled);
    ASSERT_TRUE(session_.Click(circle, At({0, 0, 0})).has_value());
    session_.Move(circle, At({1, 1, 0}));
    // The side count syntax means nothing to the circle. The text is read as a radius, fails, and
    // Enter commits nothing.
    session_.Type(circle, "5s");
    EXPECT_EQ(circle.StatusText(), "Enter a positive radius, e.g. 2m or 50cm.");
    EXPECT_FALSE(session_.Key(circle, ToolKey::kEnter)->changes.has_value());
    EXPECT_EQ(circle.GetSideCount(), 24u);

    PolygonTool polygon;
    // A bare number is not a side count, as the s is missing, so the status explains the form to
    // use.
    session_.Type(polygon, "7");
    EXPECT_EQ(polygon.StatusText(), "Set sides with 5s and Enter, then click the center.");
    // The click itself succeeds but sets no centre while the unusable text is pending. Once
    // Backspace has emptied the field, the same click works.
    ASSERT_TRUE(session_.Click(polygon, At({0, 0, 0})).has_value());
    EXPECT_EQ(polygon.ValueLabel(), "Sides");  // no centre was set
    session_.Key(polygon, ToolKey::kBackspace);
    ASSERT_TRUE(session_.Click(polygon, At({0, 0, 0})).has_value());
    EXPECT_EQ(polygon.ValueLabel(), "Radius");
    EXPECT_TRUE(Edges().empty());
}

TEST_F(RadialOnGround, TypedRadii) {
    struct Case {
        const char* text;
        std::uint32_t sides;
        bool commits;
        const char* message;
    };
    // A side is 2 * r * sin(pi / n) long. With 360 sides, a radius of 0.00000005 gives sides of
    // about 8.7e-10 and is refused, while 0.0000001 gives about 1.7e-9 and is accepted. The
    // smallest usable radius therefore has to be tested together with the side count.
    const std::vector<Case> cases{
        {"2m", 24, true, ""},
        {"0.0000000005", 24, false, "The radius is outside the supported geometry range."},
        {"0.00000005", 360, false, "The radius is outside the supported geometry range."},
        {"0.0000001", 360, true, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        // Each case has its own session, since shapes from an earlier case would add to the edge
        // count.
        Session session(EmptyModel());
        session.View().GetCamera() = tool_test::TopDown(0, 0, 8);
        PolygonTool tool;
        if (c.sides != 6) {
            session.Type(tool, std::to_string(c.sides) + "s");
            session.Key(tool, ToolKey::kEnter);
        }
        ASSERT_TRUE(session.Click(tool, session.ScreenOf({0, 0, 0})).has_value());
        session.Move(tool, session.ScreenOf({1, 0.5, 0}));
        session.Type(tool, c.text);
        // Cases with an empty message compare the text with itself, so they make no demand on the
        // status.
        EXPECT_EQ(tool.StatusText(), std::string_view(c.message).empty() ? tool.StatusText() : c.message);
        session.Frame(tool);
        // An unusable radius hides the preview, so the user sees no shape that a click would not
        // draw.
        EXPECT_EQ(session.WorldPrimitives().empty(), !c.commits);
        if (c.commits) {
            EXPECT_EQ(session.WorldPrimitives()[0].points.size(), c.sides + 1);
        }
        // The pointer is about 1.118 from the centre, which would be a fine radius. The refused
        // cases still commit nothing, so the typed text takes precedence over the pointer on a
        // click as well.
        tools::ToolResult result = session.Click(tool, session.ScreenOf({1, 0.5, 0}));
        ASSERT_TRUE(result.has_value());
        EXPECT_EQ(result->changes.has_value(), c.commits);
        EXPECT_EQ(session.Model().GetEntities().GetEdges().size(), c.commits ? c.sides : 0u);
        if (c.commits) session.ExpectValid();
    }
}

TEST_F(RadialOnGround, SideCountSurvivesCancelCommitAndDeactivation) {
    PolygonTool tool;
    TypeAndEnter(tool, "5s");
    // Escape drops the shape in progress but not the chosen side count.
    tool.Cancel(session_.Context(), tools::CancelReason::kEscape);
    EXPECT_EQ(tool.GetSideCount(), 5u);
    ASSERT_TRUE(session_.Click(tool, At({0, 0, 0})).has_value());
    // The pointer has not moved since the centre click, so the typed radius alone is enough to
    // commit.
    ASSERT_TRUE(TypeAndEnter(tool, "1")->changes.has_value());
    EXPECT_EQ(Edges().size(), 5u);
    tool.OnDeactivate(session_.Context());
    // The field shows sides again, so deactivation has cleared the centre while the count of 5
    // remains.
    EXPECT_EQ(tool.ValueText(), "5");
}

TEST_F(RadialOnGround, UndoWhileACentreIsSetResets) {
    CircleTool tool;
    ASSERT_TRUE(session_.Click(tool, At({0, 0, 0})).has_value());
    // This first circle gives the undo something to take back. The second one has only a centre
    // and a typed radius when the undo comes.
    ASSERT_TRUE(TypeAndEnter(tool, "1")->changes.has_value());
    ASSERT_TRUE(session_.Click(tool, At({3, 0, 0})).has_value());
    session_.Type(tool, "1");
    session_.Undo();
    // The undo is not passed the tool; by the time this frame is drawn, centre, preview and typed
    // text must be gone.
    session_.Frame(tool);
    EXPECT_TRUE(session_.WorldPrimitives().empty());
    EXPECT_EQ(tool.StatusText(), "Click to set the center of the circle.");
    EXPECT_EQ(tool.ValueText(), "");
    EXPECT_EQ(session_.View().GetStatusText(), "");
}

TEST(CircleInGroup, VerticesLandInTheGroupsCoordinates) {
    Session session(tool_test::MovedGroupModel());
    session.View().GetCamera() = tool_test::TopDown(5, 0, 8);
    const model::Group group = session.EditFirstGroup();
    CircleTool tool;
    // The group's origin shows at (5, 0, 0) in the world, so this click puts the centre at (0, 0,
    // 0) in the group's own coordinates.
    ASSERT_TRUE(session.Click(tool, session.ScreenOf({5, 0, 0})).has_value());
    session.Type(tool, "1");
    ASSERT_TRUE(session.Key(tool, ToolKey::kEnter)->changes.has_value());
    const auto edges = group.GetDefinition().GetEntities().GetEdges();
    ASSERT_EQ(edges.size(), 24u);
    bool found = false;
    // Searches all start points because the order of the edges is not relied on. Vertex 0 is (1,
    // 0, 0) in the group; stored in world coordinates it would be (6, 0, 0) and would not be
    // found.
    for (const model::Edge& e : edges) found = found || e.GetStart().GetPosition() == Point{1, 0, 0};
    EXPECT_TRUE(found);
    session.ExpectValid();
}

}  // namespace

namespace {

TEST(CircleOnWall, TheShapeLiesInTheWallsPlane) {
    Session session(tool_test::CubeModel());
    session.View().GetCamera() = tool_test::FacingWallX();
    CircleTool tool;
    // The click on the wall fixes the drawing plane, x = 0. The next move leaves the wall, and the
    // outline must stay in that plane all the same.
    ASSERT_TRUE(session.Click(tool, session.ScreenOf({0, 0.45, 0.55})).has_value());
    ASSERT_TRUE(session.Move(tool, session.ScreenOf({0, 1.6, 1.2})).has_value());  // off the wall
    session.Frame(tool);
    const auto world = session.WorldPrimitives();
    ASSERT_FALSE(world.empty());
    for (const Point& p : world[0].points) EXPECT_NEAR(p.x, 0.0, 1e-9);
    // Around the centre (0.45, 0.55) this radius covers y from 0.15 to 0.75 and z from 0.25 to
    // 0.85.
    session.Type(tool, "0.3");
    ASSERT_TRUE(session.Key(tool, ToolKey::kEnter)->changes.has_value());
    session.ExpectValid();
}

}  // namespace
