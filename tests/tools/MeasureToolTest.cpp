// The Measure tool on the unit square seen from above: measuring between
// points, holding and restarting, guide lines and points by drag or typed
// offset, and what a stale context or a missing document does.
#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "ToolTestSession.h"
#include "model/Geometry.h"
#include "model/ModelBuilder.h"
#include "tools/MeasureTool.h"

namespace {

using tool_test::Point;
using tool_test::Screen;
using tool_test::Session;
using tools::MeasureTool;

// Shown after a start on an edge or a vertex, the places a guide can be made from. A start inside
// a face gets another text, so this one also tells the tests that dragging and typing an offset
// are open.
constexpr const char* kGuideOffer =
    "Drag or type an offset and Enter to create a guide. Click to measure. Esc cancels.";

// The unit square (0,0)-(1,1) in z = 0 with the given display units.
model::Model SquareModel(const model::UnitSettings& units) {
    model::ModelBuilder builder;
    // EXPECT is used because ASSERT cannot appear in a function that returns a value.
    EXPECT_TRUE(builder.SetUnitSettings(units).has_value());
    fixtures::AddSquare(builder, builder.GetEntities(), {0, 0, 0});
    return fixtures::Finish(builder);
}

// Drives the tool on a square whose display units a derived fixture may choose. A click sets a
// start, a move updates the measured value, and a second click holds it; a drag or typed offset
// makes a guide instead. Drag and Type call the tool's handlers directly and hand the final result
// to session_.Apply, a step that tests sending their own events must do themselves.
class MeasureOnSquare : public testing::Test {
protected:
    explicit MeasureOnSquare(model::UnitSettings units = {})
        : session_(SquareModel(units)) {
        session_.View().GetCamera() = tool_test::TopDown(0.5, 0.5, 5);
    }

    tools::ToolResult Move(const Point& to) {
        tools::ToolResult result = tool_.OnPointerMove(session_.Context(), 0, session_.ScreenOf(to));
        // The streamed message is evaluated only when the expectation fails, so error() is not
        // read from a successful result.
        EXPECT_TRUE(result.has_value()) << result.error().message;
        return result;
    }
    tools::ToolResult Click(const Point& at) { return session_.Click(tool_, session_.ScreenOf(at)); }
    // Press at `from`, move and release at `to`.
    tools::ToolResult Drag(const Point& from, const Point& to) {
        const tools::ToolContext context = session_.Context();
        EXPECT_TRUE(tool_.OnLeftDown(context, 0, session_.ScreenOf(from)).has_value());
        EXPECT_TRUE(tool_.OnPointerMove(context, 0, session_.ScreenOf(to)).has_value());
        tools::ToolResult result = tool_.OnLeftUp(context, 0, session_.ScreenOf(to));
        session_.Apply(result);
        return result;
    }
    tools::ToolResult Type(const std::string& text) {
        const tools::ToolContext context = session_.Context();
        for (char c : text) {
            // The cast keeps a character above 127 from turning into a negative value, and then a
            // huge code, where char is signed.
            tools::ToolResult typed = tool_.OnText(context, static_cast<unsigned char>(c));
            // Each character must be accepted, so this helper suits texts the tool refuses on
            // Enter but not ones it refuses while they are typed. Tests of the latter call OnText
            // themselves.
            EXPECT_TRUE(typed.has_value() && typed->handled) << "character " << c;
        }
        tools::ToolResult result = tool_.OnKeyDown(context, tools::ToolKey::kEnter, false, 0);
        session_.Apply(result);
        return result;
    }
    std::vector<model::Guide> Guides() const { return session_.Model().GetEntities().GetGuides(); }

    Session session_;
    MeasureTool tool_;
};

class MeasureInCentimetres : public MeasureOnSquare {
protected:
    // With these units a length of 1 reads "100.0 cm": centimetres with one decimal.
    MeasureInCentimetres() : MeasureOnSquare({3, 1, 1}) {}
};

// Follows one measurement through its states: the first click starts it, the second holds it, the
// third starts another and Escape clears. None of this touches the model, hence no guides and
// nothing to undo at the end.
TEST_F(MeasureInCentimetres, ClickMoveClickMeasuresHoldsAndStartsAgain) {
    EXPECT_EQ(tool_.StatusText(), "Click to measure; drag an edge or endpoint to create a guide.");
    tools::ToolResult result = Click({1, 0, 0});
    ASSERT_TRUE(result.has_value());
    ASSERT_TRUE(result->point.has_value());
    EXPECT_EQ(result->point->model_point, (Point{1, 0, 0}));
    EXPECT_TRUE(tool_.HasStartPoint());
    EXPECT_FALSE(tool_.IsHeld());  // the click that sets the start never holds
    EXPECT_EQ(tool_.StatusText(), kGuideOffer);

    Move({0, 1, 0});
    // The distance from (1, 0, 0) to (0, 1, 0) is 1.41421, shown as 141.4 cm. Comparing with
    // FormatLength ties the tool to the model's formatter, and the literal text below then pins
    // the formatter's own output.
    const std::string diagonal = model::FormatLength(std::sqrt(2.0), {3, 1, 1});
    EXPECT_EQ(tool_.ValueText(), diagonal);
    EXPECT_EQ(diagonal, "141.4 cm");

    // The dashed measuring line runs from the start to the current point.
    session_.View().ClearOverlay();
    tool_.DrawOverlay(session_.Context());
    const auto& primitives = session_.View().GetOverlayPrimitives();
    ASSERT_FALSE(primitives.empty());
    // get_if gives null when the primitive is of another kind, and the ASSERT below stops the test
    // before the pointer is used.
    const auto* line = std::get_if<drawing::WorldPrimitive>(&primitives.front());
    ASSERT_NE(line, nullptr);
    EXPECT_EQ(line->color, (drawing::Color{0.85f, 0.55f, 0.05f, 1.0f}));
    EXPECT_EQ(line->line_pattern, drawing::kDashed);
    EXPECT_EQ(line->points, (std::vector<Point>{{1, 0, 0}, {0, 1, 0}}));

    ASSERT_TRUE(Click({1, 1, 0}).has_value());
    EXPECT_TRUE(tool_.IsHeld());
    EXPECT_EQ(tool_.ValueText(), "100.0 cm");
    EXPECT_EQ(tool_.StatusText(), "Click to start another measurement. Esc clears.");
    // Were the value not frozen, this move would change it from 100.0 cm to 141.4 cm.
    Move({0, 1, 0});  // frozen
    EXPECT_EQ(tool_.ValueText(), "100.0 cm");

    // The third click starts a new measurement at its own point.
    ASSERT_TRUE(Click({0, 1, 0}).has_value());
    EXPECT_FALSE(tool_.IsHeld());
    EXPECT_TRUE(tool_.HasStartPoint());
    Move({0, 0, 0});
    EXPECT_EQ(tool_.ValueText(), "100.0 cm");

    // Escape clears.
    tool_.Cancel(session_.Context(), tools::CancelReason::kEscape);
    EXPECT_FALSE(tool_.HasStartPoint());
    EXPECT_EQ(tool_.ValueText(), "");
    EXPECT_TRUE(Guides().empty());
    EXPECT_FALSE(session_.Model().CanUndo());
}

TEST_F(MeasureOnSquare, AClickOnAnEdgeOffersAGuideAndADragCreatesIt) {
    ASSERT_TRUE(Click({0.5, 0, 0}).has_value());
    EXPECT_TRUE(tool_.HasStartPoint());
    EXPECT_FALSE(tool_.IsHeld());
    EXPECT_EQ(tool_.StatusText(), kGuideOffer);
    tool_.Cancel(session_.Context(), tools::CancelReason::kEscape);

    // Press on the edge, drag about 50 pixels up the screen, release.
    const Point inside{0.4, 0.45, 0};
    // Checks the test's own setup: if the camera changed and the drag became short, it might count
    // as a click and the rest would fail for an unclear reason.
    ASSERT_GT(Length(session_.ScreenOf(inside) - session_.ScreenOf({0.5, 0, 0})), 50.0f);
    const tools::ToolContext context = session_.Context();
    ASSERT_TRUE(tool_.OnLeftDown(context, 0, session_.ScreenOf({0.5, 0, 0})).has_value());
    ASSERT_TRUE(tool_.OnPointerMove(context, 0, session_.ScreenOf(inside)).has_value());
    // Read before the release, because creating the guide resets the tool.
    const Point current = tool_.GetCurrentPoint().GetPosition();
    const tools::ToolResult result = tool_.OnLeftUp(context, 0, session_.ScreenOf(inside));
    session_.Apply(result);
    ASSERT_TRUE(result.has_value()) << result.error().message;
    EXPECT_TRUE(result->changes.has_value());
    EXPECT_FALSE(result->point.has_value());

    const std::vector<model::Guide> guides = Guides();
    ASSERT_EQ(guides.size(), 1u);
    // The guide runs parallel to the pressed edge, which lies along x. Its direction may point
    // either way, hence the absolute value.
    const Point direction = guides[0].GetDirection();
    EXPECT_NEAR(std::abs(direction.x), 1, 1e-12);
    EXPECT_NEAR(direction.y, 0, 1e-12);
    EXPECT_NEAR(direction.z, 0, 1e-12);
    // The guide passes through the height of the current point. Its x is not checked, since a line
    // along x is the same wherever its position lies on it.
    EXPECT_NEAR(guides[0].GetPosition().y, current.y, 1e-12);
    EXPECT_NEAR(guides[0].GetPosition().z, 0, 1e-12);
    // The pointer was at y = 0.45; the loose bound leaves room for snapping but rules out a guide
    // left on the edge at y = 0.
    EXPECT_GT(current.y, 0.3);
    EXPECT_EQ(session_.Model().GetUndoName(), "Add guide");
    EXPECT_FALSE(tool_.HasStartPoint());  // idle again
    session_.ExpectValid();
    session_.Undo();
    EXPECT_TRUE(Guides().empty());
    EXPECT_FALSE(session_.Model().CanUndo());
}

// The start decides the kind of guide: dragging from an edge gives a line, while dragging from the
// corner (1, 1, 0) gives a point at the place where the drag ended.
TEST_F(MeasureOnSquare, ADragFromAVertexCreatesAGuidePoint) {
    const tools::ToolContext context = session_.Context();
    ASSERT_TRUE(tool_.OnLeftDown(context, 0, session_.ScreenOf({1, 1, 0})).has_value());
    ASSERT_TRUE(tool_.OnPointerMove(context, 0, session_.ScreenOf({1.6, 1.3, 0})).has_value());
    // Must be taken before the release, as the tool returns to idle once the guide is made.
    const Point current = tool_.GetCurrentPoint().GetPosition();
    const tools::ToolResult result = tool_.OnLeftUp(context, 0, session_.ScreenOf({1.6, 1.3, 0}));
    session_.Apply(result);
    ASSERT_TRUE(result.has_value());
    const std::vector<model::Guide> guides = Guides();
    ASSERT_EQ(guides.size(), 1u);
    EXPECT_TRUE(guides[0].IsPoint());
    EXPECT_NEAR(Distance(guides[0].GetPosition(), current), 0, 1e-12);
    session_.ExpectValid();
}

TEST_F(MeasureOnSquare, TypedOffsetsLandOnThePointersSide) {
    struct Case {
        const char* typed;
        std::optional<double> guide_y;  // empty: nothing is created
    };
    // The sign is relative to the pointer's side of the edge: with the pointer at y = 0.6, "2"
    // lands at y = 2 and "-2" on the far side at y = -2. Zero would put the guide on the edge
    // itself and is refused. "50cm" gives 0.5 because the suffix overrides the display unit.
    const Case cases[] = {{"2", 2.0}, {"-2", -2.0}, {"0", std::nullopt}, {"50cm", 0.5}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        // Clears what the previous case left. After the refused "0" the text is still there, and
        // the next case's characters would be added to it.
        tool_.Cancel(session_.Context(), tools::CancelReason::kEscape);
        // Guides from earlier cases stay in the model, so each case compares with the count before
        // it and looks at the last guide.
        const std::size_t before = Guides().size();
        ASSERT_TRUE(Click({0.5, 0, 0}).has_value());
        Move({0.3, 0.6, 0});  // the pointer is on the +Y side of the edge
        const tools::ToolResult result = Type(c.typed);
        ASSERT_TRUE(result.has_value());
        EXPECT_TRUE(result->handled);
        const std::vector<model::Guide> guides = Guides();
        if (!c.guide_y) {
            EXPECT_FALSE(result->changes.has_value());
            EXPECT_EQ(guides.size(), before);
            EXPECT_TRUE(tool_.CapturesKeyboard());  // the text stays for correction
            EXPECT_EQ(tool_.ValueText(), c.typed);
            continue;
        }
        ASSERT_EQ(guides.size(), before + 1);
        EXPECT_NEAR(guides.back().GetPosition().y, *c.guide_y, 1e-12);
        // The guide's position is the clicked point (0.5, 0, 0) shifted square to the edge, so x
        // stays 0.5 although the pointer moved to x = 0.3.
        EXPECT_NEAR(guides.back().GetPosition().x, 0.5, 1e-12);
        EXPECT_FALSE(tool_.CapturesKeyboard());
    }
    EXPECT_EQ(Guides().size(), 3u);
    session_.ExpectValid();
}

TEST_F(MeasureOnSquare, TypingIsRefusedWithoutAStartThatOffersAGuide) {
    const tools::ToolContext context = session_.Context();
    tools::ToolResult result = tool_.OnText(context, '2');
    ASSERT_TRUE(result.has_value());
    EXPECT_FALSE(result->handled);

    // A start inside the face is neither on an edge nor on a vertex.
    ASSERT_TRUE(Click({0.3, 0.65, 0}).has_value());
    ASSERT_TRUE(tool_.HasStartPoint());
    EXPECT_EQ(tool_.StatusText(), "Click to hold the measured distance. Esc cancels.");
    result = tool_.OnText(context, '2');
    ASSERT_TRUE(result.has_value());
    EXPECT_FALSE(result->handled);
    EXPECT_FALSE(tool_.CapturesKeyboard());

    // A drag from it creates nothing and goes on measuring.
    result = Drag({0.3, 0.65, 0}, {0.9, 0.9, 0});
    ASSERT_TRUE(result.has_value());
    EXPECT_FALSE(result->changes.has_value());
    EXPECT_TRUE(tool_.HasStartPoint());
    EXPECT_TRUE(Guides().empty());
}

TEST_F(MeasureOnSquare, BackspaceEditsTheTypedOffset) {
    // A corner offers a guide, so typing is accepted straight after the click, without a pointer
    // move.
    ASSERT_TRUE(Click({1, 0, 0}).has_value());
    const tools::ToolContext context = session_.Context();
    ASSERT_TRUE(tool_.OnText(context, '7').has_value());
    ASSERT_TRUE(tool_.OnText(context, '5').has_value());
    EXPECT_EQ(tool_.ValueText(), "75");
    EXPECT_TRUE(tool_.CapturesKeyboard());
    // The two keys treat auto-repeat differently: a held Backspace goes on deleting, while a
    // repeated Enter is not handled, so holding it cannot create guides.
    tools::ToolResult result = tool_.OnKeyDown(context, tools::ToolKey::kBackspace, true, 0);
    ASSERT_TRUE(result.has_value());
    EXPECT_TRUE(result->handled);
    EXPECT_EQ(tool_.ValueText(), "7");
    // A repeated Enter creates nothing.
    result = tool_.OnKeyDown(context, tools::ToolKey::kEnter, true, 0);
    ASSERT_TRUE(result.has_value());
    EXPECT_FALSE(result->handled);
    EXPECT_TRUE(Guides().empty());
}

TEST_F(MeasureOnSquare, AnUndoWhileMeasuringResetsAtTheNextEvent) {
    // Leaves one guide as a step to undo. The measurement begun afterwards changes nothing in the
    // model, so the undo removes this guide under a live start.
    ASSERT_TRUE(Drag({1, 1, 0}, {1.5, 1.5, 0}).has_value());
    ASSERT_EQ(Guides().size(), 1u);
    ASSERT_TRUE(Click({0, 0, 0}).has_value());
    ASSERT_TRUE(tool_.HasStartPoint());
    session_.Undo();
    // The tool finds out about the undo when the next event reaches it, and drops the start
    // instead of measuring on to (1, 0, 0).
    Move({1, 0, 0});
    EXPECT_FALSE(tool_.HasStartPoint());
    EXPECT_EQ(tool_.ValueText(), "");
}

// The press is still handled, so it counts as the tool's own, but without a document there is
// nothing to pick and no start is set.
TEST_F(MeasureOnSquare, WithoutADocumentAPressReportsNoPoint) {
    const tools::ToolContext context = session_.ViewOnly();
    const tools::ToolResult result = tool_.OnLeftDown(context, 0, session_.ScreenOf({0, 0, 0}));
    ASSERT_TRUE(result.has_value());
    EXPECT_TRUE(result->handled);
    EXPECT_FALSE(result->point.has_value());
    EXPECT_FALSE(tool_.HasStartPoint());
}

}  // namespace
