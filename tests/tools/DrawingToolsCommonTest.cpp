// What the click-driven drawing tools share: the click rule, a release after a
// suspension, a refused nested operation that keeps the interaction, and an
// undo mid-interaction that resets at the next frame.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "ToolTestSession.h"
#include "model/ModelBuilder.h"
#include "tools/ArcTool.h"
#include "tools/LineTool.h"
#include "tools/RadialDrawingTool.h"
#include "tools/RectangleTool.h"
#include "viewport/View.h"
#include "viewport/ViewportError.h"

namespace {

using tool_test::Point;
using tool_test::Session;
using tools::ToolKey;

// One row for each tool, so that a shared rule is checked on all five by the same code. The row
// makes tools through a function because the tests need a new, idle one for each case.
struct ToolRow {
    const char* name;
    std::function<std::unique_ptr<tools::Tool>()> make;
    // Clicks after the first that still leave the interaction open, and the
    // typed value that makes Enter commit.
    std::vector<Point> more_clicks;
    const char* typed;
    // The name the undo step must carry after the commit.
    const char* operation;
};

// The arc is the row with a further click: its second click sets no commit off yet, while the
// other tools are ready for a typed value after the first. The rectangle takes two numbers, the
// others one.
std::vector<ToolRow> Rows() {
    return {
        {"line", [] { return std::make_unique<tools::LineTool>(); }, {}, "1", "Draw line"},
        {"rectangle", [] { return std::make_unique<tools::RectangleTool>(); }, {}, "1,2", "Draw rectangle"},
        {"arc", [] { return std::make_unique<tools::ArcTool>(); }, {{1, 0, 0}}, "0.5", "Draw arc"},
        {"circle", [] { return std::make_unique<tools::CircleTool>(); }, {}, "1", "Draw circle"},
        {"polygon", [] { return std::make_unique<tools::PolygonTool>(); }, {}, "1", "Draw polygon"},
    };
}

class DrawingToolsCommon : public testing::Test {
protected:
    // EmptyModel is static because it runs while session_ is still being built.
    DrawingToolsCommon() : session_(EmptyModel()) { session_.View().GetCamera() = tool_test::TopDown(0.5, 0.5, 6); }
    static model::Model EmptyModel() {
        model::ModelBuilder builder;
        return fixtures::Finish(builder);
    }
    // The first click (and the row's further clicks) and a pointer in (+, +).
    void Begin(tools::Tool& tool, const ToolRow& row) {
        ASSERT_TRUE(session_.Click(tool, session_.ScreenOf({0.2, 0.3, 0})).has_value());
        for (const Point& p : row.more_clicks) ASSERT_TRUE(session_.Click(tool, session_.ScreenOf(p)).has_value());
        ASSERT_TRUE(session_.Move(tool, session_.ScreenOf({0.8, 0.7, 0})).has_value());
    }
    Session session_;
};

// The view's own error kind is dropped: whatever it was, the tool reports its invalid-input code 5
// with the text unchanged.
TEST(DrawingToolError, AViewRefusalKeepsOnlyItsMessage) {
    const viewport::ViewportError refusal{viewport::ViewportError::kProjection, "view projection is invalid"};
    EXPECT_EQ(tools::ToolError::InvalidInput(refusal), (tools::ToolError{5, "view projection is invalid"}));
}

// A release up to and including 4 from the press counts as a click, while 4.01 is a drag. Both are
// handled and carry a point, so the status text tells them apart: it leaves the idle text when the
// click has started the interaction.
TEST_F(DrawingToolsCommon, ClickRule) {
    for (const ToolRow& row : Rows()) {
        SCOPED_TRACE(row.name);
        struct Case {
            float distance;
            bool click;
        };
        for (const Case c : {Case{4.0f, true}, Case{4.01f, false}}) {
            SCOPED_TRACE(c.distance);
            auto tool = row.make();
            const std::string idle(tool->StatusText());
            const auto press = session_.ScreenOf({0.2, 0.3, 0});
            ASSERT_TRUE(session_.Press(*tool, press).has_value());
            // The pointer moves along y alone, so the offset is the whole distance.
            tools::ToolResult released = session_.Release(*tool, {press.x, press.y + c.distance});
            ASSERT_TRUE(released.has_value());
            EXPECT_TRUE(released->handled);
            EXPECT_TRUE(released->point.has_value());
            EXPECT_EQ(std::string(tool->StatusText()) != idle, c.click);
        }
        auto tool = row.make();
        ASSERT_TRUE(session_.Press(*tool, session_.ScreenOf({0.2, 0.3, 0})).has_value());
        // Suspending forgets the press, so the release that follows belongs to no gesture and is
        // left unhandled.
        tool->OnSuspend(session_.Context());
        EXPECT_FALSE(session_.Release(*tool, session_.ScreenOf({0.2, 0.3, 0}))->handled);
    }
}

TEST_F(DrawingToolsCommon, NestedOperationIsRefusedAndTheInteractionKept) {
    for (const ToolRow& row : Rows()) {
        SCOPED_TRACE(row.name);
        auto tool = row.make();
        Begin(*tool, row);
        session_.Type(*tool, row.typed);
        session_.ExpectEnterRefusedAsNested(*tool);
        // The typed value survives the refusal, which is why the second Enter can commit without
        // typing again.
        EXPECT_EQ(tool->ValueText(), row.typed);
        tools::ToolResult committed = session_.Key(*tool, ToolKey::kEnter);
        ASSERT_TRUE(committed.has_value());
        EXPECT_TRUE(committed->changes.has_value());
        EXPECT_EQ(session_.Model().GetUndoName(), row.operation);
        session_.ExpectValid();
        // The rows share one session, so the drawing is taken back to empty before the next tool
        // starts.
        session_.Undo();
    }
}

// The tool has committed nothing itself when the undo comes, so the undo removes the line drawn by
// the other tool. That makes it a change from outside, and the open interaction must end.
TEST_F(DrawingToolsCommon, UndoMidInteractionResetsAtTheNextFrame) {
    for (const ToolRow& row : Rows()) {
        SCOPED_TRACE(row.name);
        // Something to undo that the tool did not do.
        auto other = std::make_unique<tools::LineTool>();
        ASSERT_TRUE(session_.Click(*other, session_.ScreenOf({2, 2, 0})).has_value());
        ASSERT_TRUE(session_.Move(*other, session_.ScreenOf({2.8, 2, 0})).has_value());
        session_.Type(*other, "1");
        ASSERT_TRUE(session_.Key(*other, ToolKey::kEnter)->changes.has_value());

        auto tool = row.make();
        const std::string idle(tool->StatusText());
        // Read before the first click, as a tool may show a value while idle and the reset has to
        // return to that and not to an empty text.
        const std::string idle_value = tool->ValueText();
        Begin(*tool, row);
        session_.Type(*tool, row.typed);
        session_.Undo();
        // The undo does not call the tool. The frame gives it the chance to compare its captured
        // context with the model, and it must draw nothing from the old interaction.
        session_.Frame(*tool);
        EXPECT_TRUE(session_.View().GetOverlayPrimitives().empty());
        EXPECT_EQ(tool->StatusText(), idle);
        EXPECT_EQ(tool->ValueText(), idle_value);
        EXPECT_EQ(session_.View().GetStatusText(), "");
        EXPECT_EQ(session_.View().GetInferenceLock(), 0u);
        // A typed value makes the tool take the keyboard; after the reset it has to give it back.
        EXPECT_FALSE(tool->CapturesKeyboard());
    }
}

}  // namespace
