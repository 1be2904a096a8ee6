// The Freehand tool: strokes and their samples, re-simplification of the last
// curve within one undo entry, closing on the start, the locked plane, corners
// where a stroke crosses from one face to another, and the overlay.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "ToolTestSession.h"
#include "model/EdgeInsertion.h"
#include "model/Entities.h"
#include "model/Geometry.h"
#include "model/ModelBuilder.h"
#include "tools/FreehandTool.h"
#include "tools/PreviewStyle.h"
#include "viewport/View.h"

namespace {

using tool_test::Point;
using tool_test::Screen;
using tool_test::Session;
using tools::FreehandTool;
using tools::ToolKey;

// Starts without entities or undo entries, so whatever a test finds later came from its own
// strokes or from DrawEdges.
model::Model EmptyModel() {
    model::ModelBuilder builder;
    return fixtures::Finish(builder);
}

// Draws the edges into the root context as one operation, as a user would.
void DrawEdges(Session& session, const std::vector<std::pair<Point, Point>>& edges) {
    // One operation spans all the edges, so they share a single commit.
    auto operation = session.Model().BeginOperation("Fixture");
    ASSERT_TRUE(operation.has_value());
    for (const auto& [a, b] : edges) {
        // A failed ASSERT leaves only this helper, not the calling test, which is why callers
        // check the face count afterwards.
        ASSERT_TRUE(session.Model().GetEntities().InsertEdge(*operation, a, b, std::nullopt).has_value());
    }
    ASSERT_TRUE(operation->Commit().has_value());
    // The edges went straight into the model and not through a tool, so the session has to be
    // brought up to date before anything is picked.
    session.Rebuild();
}

// Counts only edges that belong to a curve, which keeps the segments of a stroke apart from other
// edges in the model.
std::size_t CurveEdgeCount(const model::Model& model) {
    std::size_t count = 0;
    for (const model::Edge& edge : model.GetEntities().GetEdges()) count += edge.GetCurve().has_value() ? 1 : 0;
    return count;
}

class FreehandOnGround : public testing::Test {
protected:
    // Looking straight down makes the ground face the view, so equal pixel steps become equal
    // steps in the model.
    FreehandOnGround() : session_(EmptyModel()) { session_.View().GetCamera() = tool_test::TopDown(0, 0, 8); }

    // A press at `from`, `moves` pointer moves `step` pixels apart along x, and
    // a release one step farther.
    tools::ToolResult Stroke(Screen from, int moves, float step) {
        EXPECT_TRUE(session_.Press(tool_, from).has_value());
        EXPECT_TRUE(tool_.WantsEveryPointerMove());
        // Starts at 1 because the press has already placed the pointer at `from`. With the
        // release, n moves give n + 2 samples, provided that `step` is at least the two pixels a
        // sample needs.
        for (int i = 1; i <= moves; ++i) {
            EXPECT_TRUE(session_.Move(tool_, {from.x + step * static_cast<float>(i), from.y}).has_value());
        }
        return session_.Release(tool_, {from.x + step * static_cast<float>(moves + 1), from.y});
    }
    // Ctrl is the default because a bare plus or minus is not handled by the tool.
    tools::ToolResult Adjust(ToolKey key, std::uint32_t modifiers = tools::kModifierCtrl) {
        return session_.Key(tool_, key, false, modifiers);
    }

    Session session_;
    FreehandTool tool_;
};

TEST_F(FreehandOnGround, StrokeOfHundredSamplesAndItsAdjustment) {
    // Before a stroke there is no count to show and no need for each pointer move; the second also
    // holds again after the commit.
    EXPECT_EQ(tool_.ValueText(), "");
    EXPECT_FALSE(tool_.WantsEveryPointerMove());
    // 98 moves plus the press and the release make 100 samples, and so 99 segments. The 3 pixel
    // step is above the sampling distance, so none is dropped.
    tools::ToolResult committed = Stroke({200, 320}, 98, 3);
    ASSERT_TRUE(committed.has_value());
    EXPECT_TRUE(committed->changes.has_value());
    EXPECT_EQ(tool_.GetSamples().size(), 100u);
    EXPECT_EQ(tool_.ValueText(), "99");
    EXPECT_FALSE(tool_.WantsEveryPointerMove());
    EXPECT_EQ(CurveEdgeCount(session_.Model()), 99u);
    EXPECT_EQ(session_.Model().GetUndoName(), "Draw freehand");

    struct Step {
        ToolKey key;
        std::uint32_t modifiers;
        bool handled;
        std::size_t segments;
    };
    // Each accepted step takes off or adds a fifth in whole segments: 99 - 19 = 80, 80 - 16 = 64,
    // 64 - 12 = 52, then 52 + 10 = 62. The first plus is handled but stays at 99, since there are
    // no more samples to use. Without Ctrl or Super the key is refused and the count stays.
    const std::vector<Step> steps{
        {ToolKey::kPlus, tools::kModifierCtrl, true, 99},   {ToolKey::kMinus, 0, false, 99},
        {ToolKey::kPlus, 0, false, 99},                     {ToolKey::kMinus, tools::kModifierCtrl, true, 80},
        {ToolKey::kMinus, tools::kModifierSuper, true, 64}, {ToolKey::kMinus, tools::kModifierCtrl, true, 52},
        {ToolKey::kPlus, tools::kModifierCtrl, true, 62},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.segments);
        tools::ToolResult result = Adjust(s.key, s.modifiers);
        ASSERT_TRUE(result.has_value());
        EXPECT_EQ(result->handled, s.handled);
        EXPECT_EQ(CurveEdgeCount(session_.Model()), s.segments);
        // The total equals the curve's own edges, so each adjustment replaced the former curve and
        // left none of its edges behind.
        EXPECT_EQ(session_.Model().GetEntities().GetEdges().size(), s.segments);
        EXPECT_EQ(tool_.ValueText(), std::to_string(s.segments));
    }
    session_.ExpectValid();
    // One undo has to remove the stroke together with its four later changes, because they all
    // share the entry of the commit.
    session_.Undo();
    EXPECT_TRUE(session_.Model().GetEntities().GetEdges().empty());
    EXPECT_FALSE(session_.Model().CanUndo());
    EXPECT_FALSE(Adjust(ToolKey::kMinus)->handled);  // the undo ended the adjustment
}

TEST_F(FreehandOnGround, SamplesNeedTwoPixelsExceptAtTheRelease) {
    ASSERT_TRUE(session_.Press(tool_, {300, 300}).has_value());
    // 1.5 pixels from the press is too close, so no sample is added and the count of segments
    // stays 0.
    session_.Move(tool_, {301.5f, 300});
    EXPECT_EQ(tool_.ValueText(), "0");
    // The distance is measured from the last kept sample at 300, not from the skipped pointer
    // position: 2.5 pixels is enough, though this move is only 1 pixel long.
    session_.Move(tool_, {302.5f, 300});
    EXPECT_EQ(tool_.ValueText(), "1");
    // The release is only 0.5 pixels from the last sample but still becomes the third one, so the
    // curve ends where the button was let go.
    ASSERT_TRUE(session_.Release(tool_, {303, 300})->changes.has_value());
    EXPECT_EQ(tool_.GetSamples().size(), 3u);
    // Open two-segment stroke: down to one, then no lower.
    EXPECT_EQ(CurveEdgeCount(session_.Model()), 2u);
    ASSERT_TRUE(Adjust(ToolKey::kMinus)->changes.has_value());
    EXPECT_EQ(CurveEdgeCount(session_.Model()), 1u);
    // At the lower limit the key still counts as handled but brings no changes. The loops in the
    // FreehandAcrossFaces tests end on exactly this.
    tools::ToolResult floor = Adjust(ToolKey::kMinus);
    EXPECT_TRUE(floor->handled);
    EXPECT_FALSE(floor->changes.has_value());
    session_.ExpectValid();
}

TEST_F(FreehandOnGround, PressAndReleaseInPlaceCommitNothing) {
    ASSERT_TRUE(session_.Press(tool_, {300, 300}).has_value());
    // Press and release at one point leave no segment to draw, so the release is handled without a
    // commit and the value text is empty again.
    tools::ToolResult released = session_.Release(tool_, {300, 300});
    ASSERT_TRUE(released.has_value());
    EXPECT_TRUE(released->handled);
    EXPECT_FALSE(released->changes.has_value());
    EXPECT_FALSE(session_.Model().CanUndo());
    EXPECT_EQ(tool_.ValueText(), "");
}

TEST_F(FreehandOnGround, ReturningToTheStartCloses) {
    struct Case {
        float miss;  // pixels from the start at the release
        bool closes;
    };
    // The two distances lie on either side of the closing limit, which is therefore somewhere
    // between 5 and 8.5 pixels.
    for (const Case c : {Case{5.0f, true}, Case{8.5f, false}}) {
        SCOPED_TRACE(c.miss);
        // Each case gets its own session and tool, so the loop drawn by the first cannot add faces
        // or snap points to the second.
        Session session(EmptyModel());
        session.View().GetCamera() = tool_test::TopDown(0, 0, 8);
        FreehandTool tool;
        const Screen a{400, 300};
        ASSERT_TRUE(session.Press(tool, a).has_value());
        // Three corners, each 100 pixels from the one before, lead round to below the start. With
        // the press and the release that makes five samples, or four segments.
        for (const Screen p : {Screen{500, 300}, Screen{500, 400}, Screen{400, 400}}) session.Move(tool, p);
        ASSERT_TRUE(session.Release(tool, {a.x - c.miss, a.y})->changes.has_value());
        const auto& samples = tool.GetSamples();
        // Exact equality: when the stroke closes, its last sample is the start point itself and
        // not merely one close to it.
        EXPECT_EQ(samples.front() == samples.back(), c.closes);
        EXPECT_EQ(session.Model().GetEntities().GetFaces().size(), c.closes ? 1u : 0u);
        // A closed stroke has a higher limit than an open one: four segments go down to three, and
        // the next minus changes nothing because fewer cannot enclose an area.
        if (c.closes) {
            ASSERT_TRUE(session.Key(tool, ToolKey::kMinus, false, tools::kModifierCtrl)->changes.has_value());
            EXPECT_EQ(CurveEdgeCount(session.Model()), 3u);
            EXPECT_FALSE(session.Key(tool, ToolKey::kMinus, false, tools::kModifierCtrl)->changes.has_value());
        }
        session.ExpectValid();
    }
}

TEST_F(FreehandOnGround, OverlayWhileDrawingAndAfterTheCommit) {
    ASSERT_TRUE(session_.Press(tool_, {300, 300}).has_value());
    session_.Move(tool_, {320, 300});
    session_.Move(tool_, {340, 310});
    session_.Frame(tool_);
    auto world = session_.WorldPrimitives();
    // The whole stroke so far is one polyline of three points, the press and the two moves. It is
    // blue because the ground is perpendicular to the blue axis.
    ASSERT_EQ(world.size(), 1u);
    EXPECT_EQ(world[0].kind, drawing::kPolyline);
    EXPECT_EQ(world[0].points.size(), 3u);
    EXPECT_EQ(world[0].color, tools::kBlueAxisColor);
    EXPECT_EQ(world[0].line_width, 1.5f);
    auto markers = session_.Markers();
    ASSERT_FALSE(markers.empty());
    EXPECT_EQ(markers[0].size, 6.0f);
    // While drawing, the first marker shows only the start, the point to return to for closing.
    EXPECT_EQ(markers[0].points, (std::vector<Point>{tool_.GetSamples().front()}));
    ASSERT_TRUE(session_.Release(tool_, {360, 310})->changes.has_value());
    // The overlay has to be drawn again after the commit. The markers now cover all four samples,
    // the release included, at half the former size.
    session_.Frame(tool_);
    markers = session_.Markers();
    ASSERT_FALSE(markers.empty());
    EXPECT_EQ(markers[0].size, 3.0f);
    EXPECT_EQ(markers[0].color, tools::kFreehandMarkerColor);
    EXPECT_EQ(markers[0].points.size(), 4u);
}

TEST_F(FreehandOnGround, InterruptionsAbandonTheStroke) {
    // A middle-button orbit suspends the tool.
    ASSERT_TRUE(session_.Press(tool_, {300, 300}).has_value());
    session_.Move(tool_, {320, 300});
    tool_.OnSuspend(session_.Context());
    // The suspend has already dropped the stroke, so this release belongs to nothing and must
    // neither be handled nor commit.
    EXPECT_FALSE(session_.Release(tool_, {340, 300})->handled);
    EXPECT_FALSE(session_.Model().CanUndo());
    // A pick ray the view cannot make mid-stroke: code 5 and a reset.
    ASSERT_TRUE(session_.Press(tool_, {300, 300}).has_value());
    session_.Move(tool_, {320, 300});
    // A viewport of zero width gives no pick ray. It is set only after the press and the first
    // move, since those need a working view.
    session_.View().Resize({0, 100}, {0, 100}, 1.0f);
    tools::ToolResult moved = session_.Move(tool_, {330, 300});
    ASSERT_FALSE(moved.has_value());
    EXPECT_EQ(moved.error().code, 5);
    // The tool must be idle again although the call returned an error, otherwise the next press
    // would start with a stroke half done.
    EXPECT_FALSE(tool_.WantsEveryPointerMove());
    EXPECT_EQ(tool_.ValueText(), "");
}

TEST_F(FreehandOnGround, FailedAdjustmentKeepsTheSegmentCount) {
    // 20 moves give 22 samples and so 21 segments, the count that has to survive the refusal.
    ASSERT_TRUE(Stroke({200, 320}, 20, 3)->changes.has_value());
    {
        // An operation that is still open keeps the tool from beginning its own, which makes the
        // adjustment fail with code 6. The block ends it before the checks that follow.
        auto held = session_.Model().BeginOperation("Held by the test");
        ASSERT_TRUE(held.has_value());
        tools::ToolResult refused = tool_.OnKeyDown(session_.Context(), ToolKey::kMinus, false, tools::kModifierCtrl);
        ASSERT_FALSE(refused.has_value());
        EXPECT_EQ(refused.error().code, 6);
    }
    // A tool that stored the new count before the model accepted it would show 17 here, 21 less a
    // fifth.
    EXPECT_EQ(tool_.ValueText(), "21");
    EXPECT_EQ(CurveEdgeCount(session_.Model()), 21u);
}

TEST(FreehandLockedPlane, RightKeepsTheStrokePerpendicularToRed) {
    Session session(EmptyModel());
    // A plane perpendicular to red is seen edge-on from straight above, so this test needs a
    // slanted view.
    session.View().GetCamera() = tool_test::Oblique(0, 0, 8);
    FreehandTool tool;
    ASSERT_TRUE(session.Key(tool, ToolKey::kRight)->handled);
    EXPECT_EQ(session.View().GetStatusText(), "Drawing plane locked");
    const Screen start = session.ScreenOf({0.3, 0, 0});
    ASSERT_TRUE(session.Press(tool, start).has_value());
    // The plane may not change under a stroke in progress, so arrow keys are refused until the
    // release.
    EXPECT_FALSE(session.Key(tool, ToolKey::kUp)->handled);  // arrows while drawing
    // Ten steps of 6 pixels right and 4 up end at 60 and 40; the release at 66 and 44 is the
    // eleventh.
    for (int i = 1; i <= 10; ++i) session.Move(tool, {start.x + 6.0f * static_cast<float>(i), start.y - 4.0f * static_cast<float>(i)});
    session.Frame(tool);
    const auto world = session.WorldPrimitives();
    ASSERT_FALSE(world.empty());
    EXPECT_EQ(world[0].color, tools::kRedAxisColor);
    EXPECT_EQ(world[0].line_width, 1.5f);
    ASSERT_TRUE(session.Release(tool, {start.x + 66, start.y - 44})->changes.has_value());
    // The locked plane passes through the first sample, so each later sample must have the same x,
    // however far the pointer moves sideways.
    const double x = tool.GetSamples().front().x;
    for (const Point& p : tool.GetSamples()) EXPECT_NEAR(p.x, x, 1e-9);
    EXPECT_EQ(session.View().GetStatusText(), "");
    ASSERT_TRUE(session.Key(tool, ToolKey::kRight)->handled);  // the commit removed the lock: this sets it
    // Down takes the lock off again, so the status text must no longer announce it.
    ASSERT_TRUE(session.Key(tool, ToolKey::kDown)->handled);
    EXPECT_NE(session.View().GetStatusText(), "Drawing plane locked");
}

TEST(FreehandOnSlope, OffAxisPlaneDrawsPurple) {
    Session session(tool_test::SlopeModel());
    session.View().GetCamera() = tool_test::Oblique(1, 1, 8);
    FreehandTool tool;
    // Both points satisfy z = y / 2 (0.5 gives 0.25 and 0.8 gives 0.4), so the stroke lies on a
    // tilted plane whose normal follows none of the axes.
    ASSERT_TRUE(session.Press(tool, session.ScreenOf({0.5, 0.5, 0.25})).has_value());
    session.Move(tool, session.ScreenOf({1.0, 0.8, 0.4}));
    session.Frame(tool);
    const auto world = session.WorldPrimitives();
    ASSERT_FALSE(world.empty());
    EXPECT_EQ(world[0].color, tools::kFreehandOffAxisColor);
    EXPECT_EQ(world[0].line_width, 1.5f);
}

TEST(FreehandAcrossFaces, TheSharedEdgeKeepsItsCrossing) {
    Session session(EmptyModel());
    session.View().GetCamera() = tool_test::TopDown(1, 0.5, 4);
    // A 2 by 1 rectangle and a line across it at x = 1, which splits it into the two faces checked
    // below.
    DrawEdges(session, {{{0, 0, 0}, {2, 0, 0}}, {{2, 0, 0}, {2, 1, 0}}, {{2, 1, 0}, {0, 1, 0}}, {{0, 1, 0}, {0, 0, 0}},
                        {{1, 0, 0}, {1, 1, 0}}});
    ASSERT_EQ(session.Model().GetEntities().GetFaces().size(), 2u);
    FreehandTool tool;
    const Screen from = session.ScreenOf({0.5, 0.45, 0});
    const Screen to = session.ScreenOf({1.5, 0.55, 0});
    // The stroke is symmetric about x = 1, so an even number of equal steps would put a sample on
    // the shared edge by itself and the test would prove nothing.
    ASSERT_TRUE(session.Drag(tool, from, to, 11)->changes.has_value());  // no move lands on the edge
    bool crossed = false;
    // Exact comparison: the added sample has to lie on the shared edge, not just near it.
    for (const Point& p : tool.GetSamples()) crossed = crossed || p.x == 1.0;
    EXPECT_TRUE(crossed);
    // Simplifies until a minus brings no more changes, so that only what may not be removed is
    // left.
    while (session.Key(tool, ToolKey::kMinus, false, tools::kModifierCtrl)->changes) {
    }
    // An open stroke can normally shrink to one segment. Here the crossing is a fixed corner,
    // which leaves start to crossing and crossing to end.
    EXPECT_EQ(tool.ValueText(), "2");
    bool kept = false;
    for (const model::Edge& edge : session.Model().GetEntities().GetEdges()) {
        // The shared edge also has its ends at x = 1, so the curve check is needed to accept only
        // a segment of the stroke.
        kept = kept || (edge.GetCurve() && edge.GetStart().GetPosition().x == 1.0);
    }
    EXPECT_TRUE(kept);
    session.ExpectValid();
}

TEST(FreehandAcrossFaces, ACommonVertexIsOneCorner) {
    Session session(EmptyModel());
    session.View().GetCamera() = tool_test::TopDown(0, 0, 4);
    // Two faces above and below y = 0, whose border is made of two edges that meet at the origin.
    DrawEdges(session, {{{-1, 0, 0}, {0, 0, 0}}, {{0, 0, 0}, {1, 0, 0}}, {{1, 0, 0}, {1, 1, 0}},
                        {{1, 1, 0}, {-1, 1, 0}}, {{-1, 1, 0}, {-1, 0, 0}}, {{1, 0, 0}, {1, -1, 0}},
                        {{1, -1, 0}, {-1, -1, 0}}, {{-1, -1, 0}, {-1, 0, 0}}});
    ASSERT_EQ(session.Model().GetEntities().GetFaces().size(), 2u);
    FreehandTool tool;
    // The stroke runs down x = 0 straight through the origin, so it touches both border edges at
    // the same point.
    ASSERT_TRUE(session.Drag(tool, session.ScreenOf({0, 0.5, 0}), session.ScreenOf({0, -0.5, 0}), 10)->changes);
    while (session.Key(tool, ToolKey::kMinus, false, tools::kModifierCtrl)->changes) {
    }
    // Two segments mean one corner. Counting the origin once for each of the two edges would give
    // a corner too many.
    EXPECT_EQ(tool.ValueText(), "2");
    session.ExpectValid();
}

}  // namespace
