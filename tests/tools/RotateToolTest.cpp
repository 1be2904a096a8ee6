// The Rotate tool on a loose cube and a grouped cube seen from above: clicked
// and typed rotations, snapping near the protractor, picking the target with an
// empty selection, copies and arrays revised in one undo step, and the typed
// values it refuses.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <string>
#include <vector>

#include "ToolTestSession.h"
#include "TransformToolFixture.h"
#include "model/Component.h"
#include "model/Geometry.h"
#include "model/ModelBuilder.h"
#include "tools/RotateTool.h"
#include "tools/TransformOverlay.h"

namespace {

using cgmath::Affine3;
using tool_test::Point;
using tool_test::Session;
using tools::RotateTool;

// For positions and typed angles. Angles read from a pointer position are compared more loosely
// where they are used.
constexpr double kTolerance = 1e-9;

void ExpectNear(const Point& a, const Point& b) { tool_test::ExpectNear(a, b, kTolerance); }

// The unit cube, loose or as a group.
model::Model CubeModel(bool grouped) {
    return tool_test::MakeContent(grouped ? tool_test::Content::kGroupedCube : tool_test::Content::kCube);
}

// The shared fixture supplies Click, Hover, Type, Key and SelectAll; this class adds the model
// choice and the start of a rotation.
class RotateFixture : public tool_test::TransformToolFixture<RotateTool> {
protected:
    explicit RotateFixture(bool grouped = false) : TransformToolFixture(CubeModel(grouped)) {}

    // Centre and reference clicks: centre `center`, angle zero towards +X.
    void StartAt(const Point& center) {
        Click(center);
        // One unit towards +X, so on a horizontal face +Y is at 90 degrees and positive angles
        // turn counterclockwise seen from above.
        Click(center + Point{1, 0, 0});
        // A failure here ends StartAt and not the calling test; the status text is printed to show
        // why the stage was not reached.
        ASSERT_EQ(tool_.GetStage(), RotateTool::Stage::kChooseAngle) << tool_.StatusText();
    }
    // Positions come in the model's own order, and tests index into it: for the cube, 0 is the
    // corner (0, 0, 0) and 1 is (1, 0, 0).
    std::vector<Point> VertexPositions() const {
        std::vector<Point> positions;
        for (const model::Vertex& vertex : Root().GetVertices()) positions.push_back(vertex.GetPosition());
        return positions;
    }
};

class RotateLooseCube : public RotateFixture {};
class RotateGroupedCube : public RotateFixture {
protected:
    RotateGroupedCube() : RotateFixture(true) {}
    // Takes the first element and assumes it is a group, which holds for the grouped model. Copies
    // come after it, so this stays the original.
    model::Group Group() const { return *session_.Model().GetEntities().GetElements()[0].AsGroup(); }
    std::vector<Affine3<double>> Placements() const {
        std::vector<Affine3<double>> placements;
        // Elements that are not groups are skipped. The list starts with the original, followed by
        // the copies in the order of their angles.
        for (const model::DrawingElement& element : session_.Model().GetEntities().GetElements()) {
            if (auto group = element.AsGroup()) placements.push_back(group->GetTransformation());
        }
        return placements;
    }
};

TEST_F(RotateLooseCube, ThreeClicksRotateAQuarterTurnAboutTheTopFaceCentre) {
    SelectAll();
    EXPECT_EQ(tool_.ValueLabel(), "Angle");
    Click({0.5, 0.5, 1});
    EXPECT_EQ(tool_.StatusText(), "Click a reference point to start the rotation angle. Esc cancels.");
    // The axis comes from the face under the first click; the top face points up.
    ExpectNear(tool_.GetAxis(), {0, 0, 1});
    Click({1.5, 0.5, 1});
    EXPECT_EQ(tool_.StatusText(),
              "Rotate: click the end angle or type degrees / rise:run. Ctrl (Option on Mac) toggles Copy.");
    // Straight towards +Y from the centre, a quarter turn from the reference direction.
    tools::ToolResult result = Click({0.5, 1.5, 1});
    ASSERT_TRUE(result.has_value() && result->changes.has_value());
    EXPECT_NEAR(tool_.GetAngle(), 90, kTolerance);
    EXPECT_EQ(tool_.ValueText(), "90.00\u00b0");
    EXPECT_EQ(session_.Model().GetUndoName(), "Rotate");
    const std::vector<Point> positions = VertexPositions();
    // Relative to the centre the corner is (0.5, -0.5); a quarter turn makes that (0.5, 0.5),
    // which is (1, 1) in the model. Its height stays 0 since the axis is vertical.
    ExpectNear(positions[1], {1, 1, 0});  // (1, 0, 0) turned about (0.5, 0.5)
    EXPECT_EQ(session_.Model().GetEntities().GetFaces().size(), 6u);
    session_.ExpectValid();
    // Counting the history undoes it, as the next line shows with the corner back at (1, 0, 0).
    // Checks on the rotated model have to come first.
    EXPECT_EQ(HistoryLength(), 1u);
    ExpectNear(VertexPositions()[1], {1, 0, 0});
}

TEST_F(RotateLooseCube, AnglesSnapNearTheProtractorOnly) {
    SelectAll();
    StartAt({0.5, 0.5, 1});
    // The radius depends on the view, so the cases below give their distances as multiples of it.
    const double radius = tool_.ProtractorRadius(session_.View());
    struct Case {
        double degrees, distance, expected;
    };
    // An angle 2 degrees from 45 snaps and one 4 degrees away does not. Snapping still works at
    // 1.4 radii from the centre and has stopped at 2 radii. The negative case checks the other
    // side of the reference line.
    const Case cases[] = {
        {43, 0.5 * radius, 45},
        {41, 0.5 * radius, 41},
        {-43, 1.4 * radius, -45},
        {43, 2 * radius, 43},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.degrees);
        const double a = c.degrees * std::numbers::pi / 180;
        // Puts the pointer in the plane of the top face, at the case's angle and distance from the
        // centre.
        Hover(Point{0.5, 0.5, 1} + Point{std::cos(a), std::sin(a), 0} * c.distance);
        EXPECT_NEAR(tool_.GetAngle(), c.expected, 1e-3);
    }
    // On an endpoint nothing snaps: the corner (1, 1, 1) lies at 45 degrees, (1, 0.5+t) near it does not snap.
    Hover({1, 1, 1});
    EXPECT_NEAR(tool_.GetAngle(), 45, 1e-6);
}

TEST_F(RotateLooseCube, WithoutSelectionAPressOnNothingOnlyReports) {
    // Clear of the unit cube, so there is nothing to pick. The press must not set a centre either,
    // or the next click would count as a reference.
    Click({3, 3, 0});
    EXPECT_EQ(tool_.StatusText(), "Select geometry or click an object to rotate.");
    EXPECT_EQ(tool_.GetStage(), RotateTool::Stage::kChooseCenter);
    EXPECT_FALSE(tool_.GetCenter().has_value());
}

TEST_F(RotateLooseCube, DraggingTheCentrePressOntoAnEndpointSetsTheAxis) {
    SelectAll();
    // The slots are called directly because this test needs a release at another place than the
    // press.
    const tools::ToolContext context = session_.Context();
    Hover({0.5, 0.5, 1});
    ASSERT_TRUE(tool_.OnLeftDown(context, 0, session_.ScreenOf({0.5, 0.5, 1})).has_value());
    ASSERT_TRUE(tool_.OnPointerMove(context, 0, session_.ScreenOf({1, 1, 1})).has_value());
    ASSERT_TRUE(tool_.OnLeftUp(context, 0, session_.ScreenOf({1, 1, 1})).has_value());
    EXPECT_EQ(tool_.GetStage(), RotateTool::Stage::kChooseReference);
    // The axis is the drag's direction, (1, 1, 1) minus (0.5, 0.5, 1), brought to length one. It
    // replaces the face normal, so the rotation now tips the cube sideways.
    ExpectNear(tool_.GetAxis(), Normalized(Point{0.5, 0.5, 0}));
    // A later release far from its press does nothing.
    ASSERT_TRUE(tool_.OnLeftDown(context, 0, session_.ScreenOf({2, 0.5, 1})).has_value());
    ASSERT_TRUE(tool_.OnLeftUp(context, 0, session_.ScreenOf({3, 0.5, 1})).has_value());
    EXPECT_EQ(tool_.GetStage(), RotateTool::Stage::kChooseReference);
}

TEST_F(RotateLooseCube, AReferenceOnTheCentreIsRefused) {
    SelectAll();
    Click({0.5, 0.5, 1});
    // A point on the axis has no direction from it, so it cannot say where angle zero lies. The
    // tool stays in the stage and waits for another click.
    Click({0.5, 0.5, 1});
    EXPECT_EQ(tool_.StatusText(), "Choose a reference point away from the rotation axis.");
    EXPECT_EQ(tool_.GetStage(), RotateTool::Stage::kChooseReference);
}

TEST_F(RotateLooseCube, AZeroAngleWithoutCopyCommitsNothing) {
    SelectAll();
    StartAt({0.5, 0.5, 1});
    // Type also presses Enter unless told not to, so this is a full attempt to commit.
    Type("0");
    EXPECT_FALSE(session_.Model().CanUndo());
    EXPECT_EQ(tool_.GetStage(), RotateTool::Stage::kChooseAngle);
}

TEST_F(RotateLooseCube, TypedAnglesAndTheirRefusals) {
    struct Case {
        const char* text;
        double pointer_degrees;  // where the pointer stands before typing
        std::optional<double> angle;
    };
    // The pointer's side gives the sign: at -60 degrees a typed 30 turns by -30, and a typed -30
    // turns by 30. A slope is rise over run, so 1:1 is 45 and 1:0 is 90, while 0:0 has no
    // direction and is refused. 360000 is still accepted and 360001 is not.
    const Case cases[] = {
        {"30", -60, -30}, {"-30", -60, 30},   {"1:1", 60, 45},     {"1:0", 60, 90},
        {"+5", 60, 5},    {"12 ", 60, 12},     {"360000", 60, 360000}, {"0:0", 60, std::nullopt},
        {"+-5", 60, std::nullopt}, {"360001", 60, std::nullopt}, {"1:", 60, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        // The tool and the selection are reused, so both are brought back to the start before each
        // case.
        tool_.Reset(session_.View());
        session_.Selection().Clear();
        SelectAll();
        StartAt({0.5, 0.5, 1});
        const double a = c.pointer_degrees * std::numbers::pi / 180;
        Hover(Point{0.5, 0.5, 1} + Point{std::cos(a), std::sin(a), 0} * 2.0);
        Type(c.text);
        if (c.angle) {
            EXPECT_EQ(tool_.GetStage(), RotateTool::Stage::kCommitted);
            EXPECT_NEAR(tool_.GetAngle(), *c.angle, 1e-9);
            // Gives the next case an unrotated cube and an empty history; the refused cases rely
            // on that when they check CanUndo.
            session_.Undo();
        } else {
            EXPECT_EQ(tool_.StatusText(), "Enter a finite decimal angle in degrees or a rise:run slope.");
            EXPECT_EQ(tool_.GetStage(), RotateTool::Stage::kChooseAngle);
            EXPECT_FALSE(session_.Model().CanUndo());
        }
    }
}

TEST_F(RotateLooseCube, ARevisedRotationStaysOneUndoStep) {
    SelectAll();
    StartAt({0.5, 0.5, 1});
    Type("90");
    // The new angle counts from the original position and not from the one turned by 90.
    Type("45");
    EXPECT_EQ(tool_.GetStage(), RotateTool::Stage::kCommitted);
    const double r = std::sqrt(0.5);
    // The corner lies at 225 degrees from the centre at distance r, so 45 more puts it straight
    // below, at 270. Adding 45 to the earlier 90 would have put it at (0.5 + r, 0.5).
    ExpectNear(VertexPositions()[0], {0.5, 0.5 - r, 0});  // (0, 0) turned by 45 degrees
    session_.ExpectValid();
    EXPECT_EQ(HistoryLength(), 1u);
    ExpectNear(VertexPositions()[0], {0, 0, 0});
}

TEST_F(RotateLooseCube, BackspaceToEmptyRestoresTheCommittedAngle) {
    SelectAll();
    StartAt({0.5, 0.5, 1});
    Type("30");
    // Without Enter: the typed text stands in the value field while the model keeps its 30
    // degrees.
    Type("45", false);
    EXPECT_EQ(tool_.ValueText(), "45");
    Key(tools::ToolKey::kBackspace);
    // The second Backspace removes the last character, and the field goes back to the committed
    // angle in its formatted form.
    Key(tools::ToolKey::kBackspace);
    EXPECT_EQ(tool_.ValueText(), "30.00\u00b0");
}

TEST_F(RotateGroupedCube, APressOnTheGroupRotatesTheGroup) {
    // With nothing selected, this one click both selects the group and sets the centre, so the
    // next click is already the reference.
    Click({0.5, 0.5, 1});
    ASSERT_EQ(session_.Selection().GetElements().size(), 1u);
    EXPECT_TRUE(session_.Selection().GetElements()[0] == Group());
    Click({1.5, 0.5, 1});
    Type("90");
    // Column 0 is where the group's x axis points: a quarter turn takes it to +Y.
    ExpectNear(Group().GetTransformation().Column(0), {0, 1, 0});
    session_.ExpectValid();
}

TEST_F(RotateGroupedCube, CopiesBecomeArraysRevisedInOneStep) {
    SelectAll();
    Key(tools::ToolKey::kCtrl);
    EXPECT_TRUE(tool_.IsCopy());
    StartAt({3, -1, 0});  // off the radial line of the blue axis in perspective
    Type("30");
    EXPECT_EQ(session_.Model().GetUndoName(), "Rotate Copy");
    EXPECT_EQ(tool_.StatusText(), "Type an angle, xN to repeat, or /N to divide. Click to start another rotation.");
    // The selection moves on to the copy and the original is no longer part of it.
    ASSERT_EQ(session_.Selection().GetElements().size(), 1u);
    EXPECT_FALSE(session_.Selection().GetElements()[0] == Group());
    ExpectNear(Placements()[0].GetTranslation(), {0, 0, 0});  // the original stays

    struct Case {
        const char* text;
        std::vector<double> degrees;  // the copies' angles
    };
    // With a step of 30, xN adds copies at 30, 60 and 90, while /4 splits the 30 into steps of
    // 7.5. Each case starts from the typed 30 and not from the array before it. "x1" comes last
    // and leaves a single copy, which the count after the loops relies on.
    const Case cases[] = {
        {"x3", {30, 60, 90}}, {"3x", {30, 60, 90}}, {"*3", {30, 60, 90}}, {"3*", {30, 60, 90}},
        {"/4", {7.5, 15, 22.5, 30}}, {"4/", {7.5, 15, 22.5, 30}}, {"x1", {30}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        Type(c.text);
        const std::vector<Affine3<double>> placements = Placements();
        // One more than the copies, for the original at index 0.
        ASSERT_EQ(placements.size(), c.degrees.size() + 1);
        for (std::size_t i = 0; i < c.degrees.size(); ++i) {
            const double a = c.degrees[i] * std::numbers::pi / 180;
            ExpectNear(placements[i + 1].Column(0), {std::cos(a), std::sin(a), 0});
        }
        EXPECT_EQ(session_.Selection().GetElements().size(), c.degrees.size());
        session_.ExpectValid();
    }
    // A count below 1 or above 1000, no count at all, and a sign on both sides of the number.
    for (const char* bad : {"x0", "x1001", "x", "x3/"}) {
        SCOPED_TRACE(bad);
        Type(bad);
        EXPECT_EQ(tool_.StatusText(), "Enter xN or /N with a whole count from 1 to 1000.");
        for (std::size_t i = 0; i < std::string(bad).size(); ++i) Key(tools::ToolKey::kBackspace);
    }
    // The refused texts changed nothing: the original and the copy from "x1" are still there.
    EXPECT_EQ(Placements().size(), 2u);
    // The copy and all its revisions make up one step, and since counting undoes it, just the
    // original is left on the next line.
    EXPECT_EQ(HistoryLength(), 1u);
    EXPECT_EQ(Placements().size(), 1u);
}

TEST_F(RotateGroupedCube, ArrayTextNeedsACopy) {
    SelectAll();
    StartAt({3, -1, 0});  // off the radial line of the blue axis in perspective
    Type("30");
    // The last rotation made no copy, so there is nothing to repeat and the letter is left
    // unhandled.
    EXPECT_FALSE(tool_.OnText(session_.Context(), 'x')->handled);
}

TEST(RotateGrip, BeginGripRotationRefusesDegenerateInput) {
    Session session(CubeModel(true));
    session.View().GetCamera() = tool_test::TopDown(0.5, 0.5, 10);
    RotateTool tool;
    const auto at = session.ScreenOf({1, 0.5, 1});
    // The dereferenced value tells whether the rotation began; a refusal is an ordinary false and
    // not an error.
    EXPECT_FALSE(*tool.BeginGripRotation(session.Context(), {0.5, 0.5, 0.5}, {0, 0, 1}, {1, 0.5, 1}, at));  // nothing selected
    ASSERT_TRUE(session.Selection().Add(session.Model().GetEntities().GetElements()[0]).has_value());
    // An axis of length zero has no direction to turn about.
    EXPECT_FALSE(*tool.BeginGripRotation(session.Context(), {0.5, 0.5, 0.5}, {0, 0, 0}, {1, 0.5, 1}, at));
    // The grip point is straight above the centre and so on the axis, which leaves no radius to
    // measure an angle from.
    EXPECT_FALSE(*tool.BeginGripRotation(session.Context(), {0.5, 0.5, 0.5}, {0, 0, 1}, {0.5, 0.5, 2}, at));
    ASSERT_TRUE(*tool.BeginGripRotation(session.Context(), {0.5, 0.5, 0.5}, {0, 0, 1}, {1, 0.5, 1}, at));
    EXPECT_EQ(tool.StatusText(), "Drag to rotate; release to finish, or type an angle. Esc cancels.");
    const tools::ToolContext context = session.Context();
    // From +X of the centre to +Y, a quarter turn. No press comes first, because BeginGripRotation
    // has already started the drag.
    ASSERT_TRUE(tool.OnPointerMove(context, 0, session.ScreenOf({0.5, 1, 1})).has_value());
    tools::ToolResult released = tool.OnLeftUp(context, 0, session.ScreenOf({0.5, 1, 1}));
    ASSERT_TRUE(released.has_value() && released->changes.has_value());
    // The slot was called directly, so its changes are handed to the session here, before the undo
    // name is checked.
    session.Apply(released);
    EXPECT_EQ(session.Model().GetUndoName(), "Rotate");
    session.ExpectValid();
}

TEST(RotateOverlay, TheProtractorTakesTheColourOfTheAxisItMatches) {
    Session session(CubeModel(false));
    const model::InstancePath& root = session.Path();
    // The direction's sign does not matter: pointing down the blue axis still counts as blue.
    EXPECT_EQ(tools::AxisColor(root, {0, 0, -1}), tools::kBlueAxisColor);
    EXPECT_EQ(tools::AxisColor(root, {0, 1, 0}), tools::kGreenAxisColor);
    EXPECT_EQ(tools::AxisColor(root, {1, 0, 0}), tools::kRedAxisColor);
    // About 0.57 degrees off the red axis is already too far to count as a match.
    EXPECT_EQ(tools::AxisColor(root, Normalized(Point{1, 0.01, 0})), tools::kFreeAxisColor);
}

}  // namespace
