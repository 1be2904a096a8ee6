// The Offset tool seen from above: typed and clicked offsets of a square and an
// L face, revisions kept as one undo step, clicks and drags, the double-click
// repeat with a test clock, preselected edge chains, typed-value refusals,
// shallow views, and a disc offset as one full circle.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "ToolTestSession.h"
#include "TransformToolFixture.h"
#include "model/Geometry.h"
#include "model/ModelBuilder.h"
#include "tools/OffsetTool.h"

namespace {

using tool_test::Point;
using tools::OffsetTool;

constexpr double kArea = 1e-9;
constexpr const char* kBadChain = "Select two or more connected coplanar edges without branches.";
constexpr const char* kBadDistance = "Enter a nonzero distance, optionally with metric or imperial units.";

std::int64_t g_now = 0;  // the test clock, nanoseconds
std::int64_t TestClock() { return g_now; }

// Adds each outline as its own face in the root, in the order given. Tests that pick edges by
// index rely on that order: the first square owns edges 0 to 3, the second 4 to 7.
model::Model Polygons(const std::vector<std::vector<Point>>& faces) {
    model::ModelBuilder builder;
    for (const std::vector<Point>& outline : faces) fixtures::AddPolygonFace(builder, builder.GetEntities(), {outline});
    return fixtures::Finish(builder);
}

const std::vector<Point> kSquare{{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}};
const std::vector<Point> kFarSquare{{3, 0, 0}, {4, 0, 0}, {4, 1, 0}, {3, 1, 0}};
const std::vector<Point> kL{{0, 0, 0}, {2, 0, 0}, {2, 1, 0}, {1, 1, 0}, {1, 2, 0}, {0, 2, 0}};

class OffsetFixture : public tool_test::TransformToolFixture<OffsetTool> {
protected:
    // The tool constructed with the base class is replaced by one that reads the test clock. The
    // clock is a global, so it goes back to 0 here; otherwise time left by an earlier test would
    // carry over.
    explicit OffsetFixture(model::Model model) : TransformToolFixture(std::move(model)) {
        g_now = 0;
        tool_ = OffsetTool(TestClock);
    }
    std::vector<double> Areas() const {
        std::vector<double> areas;
        for (const model::Face& face : Root().GetFaces()) areas.push_back(face.GetArea({}));
        std::sort(areas.begin(), areas.end());
        return areas;
    }
    // The face areas, in increasing order; clicked distances come through float pixels.
    void ExpectAreas(const std::vector<double>& expected, double tolerance = kArea) {
        const std::vector<double> areas = Areas();
        ASSERT_EQ(areas.size(), expected.size());
        for (std::size_t i = 0; i < areas.size(); ++i) EXPECT_NEAR(areas[i], expected[i], tolerance);
        session_.ExpectValid();
    }
    // Moves the pointer first so that the tool has seen this position before the button goes down.
    // The button stays down until Release, which lets a test hover for a drag or advance the clock
    // between two presses.
    void Press(const Point& at) {
        Hover(at);
        ASSERT_TRUE(tool_.OnLeftDown(session_.Context(), 0, session_.ScreenOf(at))->handled);
    }
    tools::ToolResult Release(const Point& at) {
        tools::ToolResult result = tool_.OnLeftUp(session_.Context(), 0, session_.ScreenOf(at));
        session_.Apply(result);
        return result;
    }
};

class OffsetSquare : public OffsetFixture {
protected:
    OffsetSquare() : OffsetFixture(Polygons({kSquare, kFarSquare})) {}
};

TEST_F(OffsetSquare, ATypedDistanceInwardAndItsRevisions) {
    EXPECT_EQ(tool_.StatusText(), "Click a face or preselect connected coplanar edges to offset.");
    Click({0.5, 0.9, 0});
    EXPECT_EQ(tool_.GetState(), OffsetTool::kOffsetting);
    Hover({0.5, 0.7, 0});
    EXPECT_LT(tool_.GetDistance(), 0);
    Type("0.1");
    EXPECT_EQ(session_.Model().GetUndoName(), "Offset");
    ExpectAreas({0.36, 0.64, 1});
    EXPECT_EQ(tool_.StatusText(), "Type a distance to revise the offset, or double-click another face to repeat it.");
    Type("0.2");
    ExpectAreas({0.36, 0.64, 1});  // inner side 0.6: 0.36 inside, 0.64 around
    // Both typed values make one undo step. The count leaves the model with its steps undone,
    // which is why the next line finds two whole squares.
    EXPECT_EQ(HistoryLength(), 1u);
    ExpectAreas({1, 1});
}

// Outward 0.2 makes the outer side 1.4 and the band 1.4 * 1.4 - 1 = 0.96. The minus sign of the
// revision reverses the side chosen by the pointer, so the new loop lies 0.1 inside the square and
// gives 0.64 and 0.36.
TEST_F(OffsetSquare, ARevisionWithANegativeValueTurnsToTheOtherSide) {
    Click({0.5, 0.9, 0});
    Hover({0.5, 1.3, 0});
    Type("0.2");
    ExpectAreas({0.96, 1, 1});  // the band around the square
    Type("-0.1");
    ExpectAreas({0.36, 0.64, 1});
}

// The first click picks the face and sets the anchor; with no distance yet there is nothing to
// commit or undo. The second click, at another place, supplies the distance.
TEST_F(OffsetSquare, AClickWithoutMovingCommitsNothingTheSecondClickDoes) {
    Click({0.5, 0.9, 0});
    EXPECT_FALSE(session_.Model().CanUndo());
    Click({0.5, 0.8, 0});
    ExpectAreas({0.36, 0.64, 1}, 1e-5);
}

// One press, move and release does the work of two clicks, because the release comes away from the
// press point.
TEST_F(OffsetSquare, ADragCommitsAtTheRelease) {
    Press({0.5, 0.9, 0});
    Hover({0.5, 0.8, 0});
    ASSERT_TRUE(Release({0.5, 0.8, 0})->changes.has_value());
    ExpectAreas({0.36, 0.64, 1}, 1e-5);
}

TEST_F(OffsetSquare, ADoubleClickOnAnotherFaceRepeatsTheLastDistance) {
    Click({0.5, 0.9, 0});
    Hover({0.5, 0.7, 0});
    Type("0.1");
    g_now = 1'000'000'000;
    Press({3.5, 0.9, 0});
    Release({3.5, 0.9, 0});
    // 0.4 s is soon enough for a double-click, while the 0.6 s of the next test is too slow. The
    // pointer stays where it was, so the distance can only come from the last offset, and the far
    // square splits into 0.64 and 0.36 like the first.
    g_now += 400'000'000;
    Press({3.5, 0.9, 0});
    ASSERT_TRUE(Release({3.5, 0.9, 0})->changes.has_value());
    ExpectAreas({0.36, 0.36, 0.64, 0.64});

}

TEST_F(OffsetSquare, ASlowSecondPressIsAnOrdinaryClick) {
    Click({0.5, 0.9, 0});
    Hover({0.5, 0.7, 0});
    Type("0.1");
    Press({3.3, 0.6, 0});
    Release({3.3, 0.6, 0});
    g_now += 600'000'000;
    Press({3.3, 0.6, 0});
    Release({3.3, 0.6, 0});  // away from the edges, the pointer never left the anchor: no distance, nothing committed
    ExpectAreas({0.36, 0.64, 1});
    EXPECT_EQ(tool_.GetState(), OffsetTool::kOffsetting);
}

TEST_F(OffsetSquare, UntypeableDistancesAreRefused) {
    Click({0.5, 0.9, 0});
    Hover({0.5, 0.7, 0});
    for (const char* text : {".", "1q"}) {
        SCOPED_TRACE(text);
        Type(text);
        EXPECT_EQ(tool_.StatusText(), kBadDistance);
        EXPECT_FALSE(session_.Model().CanUndo());
        Erase(std::string(text).size());
    }
}

TEST_F(OffsetSquare, AShallowRayMeetsNoPlane) {
    Click({0.5, 0.9, 0});
    // Eye and target are both at height 0.5, so the ray through the centre runs parallel to the
    // face plane z = 0 and gives no point to measure a distance from. The preview must then be
    // empty instead of showing an older offset.
    session_.View().GetCamera() = drawing::Camera({0.5, -10, 0.5}, {0.5, 0, 0.5}, {0, 0, 1}, true, 45);
    Hover({0.5, 0, 0.5});
    EXPECT_EQ(tool_.StatusText(), "View the offset plane at a less shallow angle.");
    EXPECT_TRUE(tool_.GetPreview().empty());
}

TEST_F(OffsetSquare, EdgeSelectionsThatAreNoChainAreRefused) {
    const std::vector<model::Edge> edges = Root().GetEdges();
    struct Case {
        const char* name;
        // Edges 0 and 4 are coplanar and enough in number, but they lie on different squares and
        // share no vertex, so being connected is a condition of its own.
        std::vector<std::size_t> edges;
    };
    // Edges 0..3 bound the square, 4..7 the far square.
    for (const Case& c : {Case{"one edge", {0}}, Case{"two chains", {0, 4}}}) {
        SCOPED_TRACE(c.name);
        session_.Selection().Clear();
        for (std::size_t i : c.edges) ASSERT_TRUE(session_.Selection().Add(edges[i]).has_value());
        Hover({0.5, 0, 0});
        EXPECT_EQ(tool_.StatusText(), kBadChain);
        EXPECT_FALSE(tool_.GetHoverBoundary().has_value());
    }
}

TEST_F(OffsetSquare, TheChainFollowsEverySelectionChangeBetweenMoves) {
    // The chain is kept between pointer moves while the selection stays; each change of
    // the selection, with the model untouched, must give that selection's chain.
    const std::vector<model::Edge> edges = Root().GetEdges();
    // An open chain has one point more than it has edges, so three sides give 4 points and two
    // give 3. Four edges that close also give 4, and the closed flag tells the two apart.
    struct Case {
        const char* name;
        std::vector<std::size_t> edges;
        std::size_t points;  // 0: refused
        bool closed;
    };
    // Edges 0..3 bound the square, 4..7 the far square.
    const Case cases[] = {
        {"the closed square", {0, 1, 2, 3}, 4, true},
        {"the square and a far edge", {0, 1, 2, 3, 4}, 0, false},
        {"three sides", {0, 1, 2}, 4, false},
        {"the closed square again", {3, 2, 1, 0}, 4, true},
        {"two sides", {0, 1}, 3, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        session_.Selection().Clear();
        for (std::size_t i : c.edges) ASSERT_TRUE(session_.Selection().Add(edges[i]).has_value());
        // The first move follows a selection change and the second finds the selection unchanged,
        // so both a chain built anew and a chain kept are checked.
        for (const Point& at : {Point{0.5, 0, 0}, Point{0.51, 0, 0}}) {
            Hover(at);
            if (c.points == 0) {
                EXPECT_EQ(tool_.StatusText(), kBadChain);
                EXPECT_FALSE(tool_.GetHoverBoundary().has_value());
                continue;
            }
            ASSERT_TRUE(tool_.GetHoverBoundary().has_value()) << tool_.StatusText();
            ASSERT_EQ(tool_.GetHoverBoundary()->loops.size(), 1u);
            EXPECT_EQ(tool_.GetHoverBoundary()->loops[0].points.size(), c.points);
            EXPECT_EQ(tool_.GetHoverBoundary()->loops[0].closed, c.closed);
        }
    }
}

// The edges run from the origin to +X, +Y and -X. They are connected and coplanar, so the branch
// at v[0] is what gets them refused.
TEST(OffsetEdges, ThreeEdgesAtOneVertexAreABranch) {
    model::ModelBuilder builder;
    const model::Entities root = builder.GetEntities();
    const std::vector<model::Vertex> v = fixtures::AddVertices(builder, root, {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {-1, 0, 0}});
    const model::Edge a = builder.AddEdge(root, v[0], v[1]);
    const model::Edge b = builder.AddEdge(root, v[0], v[2]);
    const model::Edge c = builder.AddEdge(root, v[0], v[3]);
    tool_test::Session session(fixtures::Finish(builder));
    session.View().GetCamera() = tool_test::TopDown(0.5, 0.5, 10);
    for (const model::Edge& edge : {a, b, c}) ASSERT_TRUE(session.Selection().Add(edge).has_value());
    OffsetTool tool;
    ASSERT_TRUE(tool.OnPointerMove(session.Context(), 0, session.ScreenOf({0.5, 0, 0})).has_value());
    EXPECT_EQ(tool.StatusText(), kBadChain);
}

// Edges in one line fix no plane by themselves, so the tool must choose one that contains them.
// Along X the horizontal plane with normal Z serves. Along Z it cannot, since its normal would be
// parallel to the edges, and the normal is expected along X.
TEST(OffsetEdges, CollinearEdgesOffsetInTheContextPlaneAlongThem) {
    struct Case {
        Point direction;
        Point expected_normal;  // up to sign
    };
    for (const Case& c : {Case{{1, 0, 0}, {0, 0, 1}}, Case{{0, 0, 1}, {1, 0, 0}}}) {
        model::ModelBuilder builder;
        const model::Entities root = builder.GetEntities();
        const std::vector<model::Vertex> v =
            fixtures::AddVertices(builder, root, {{0, 0, 0}, c.direction, c.direction * 2.0});
        const model::Edge a = builder.AddEdge(root, v[0], v[1]);
        const model::Edge b = builder.AddEdge(root, v[1], v[2]);
        tool_test::Session session(fixtures::Finish(builder));
        // An oblique view, because from straight above the edges along Z would be seen end-on.
        session.View().GetCamera() = drawing::Camera({5, -8, 6}, {0.5, 0.5, 0.5}, {0, 0, 1}, true, 45);
        ASSERT_TRUE(session.Selection().Add(a).has_value());
        ASSERT_TRUE(session.Selection().Add(b).has_value());
        OffsetTool tool;
        ASSERT_TRUE(tool.OnPointerMove(session.Context(), 0, session.ScreenOf(c.direction * 0.5)).has_value());
        ASSERT_TRUE(tool.GetHoverBoundary().has_value()) << tool.StatusText();
        const Point n = tool.GetHoverBoundary()->normal;
        EXPECT_NEAR(std::abs(Dot(n, c.expected_normal)), 1, 1e-12);
    }
}

TEST(OffsetCurves, ADiscIsOffsetAsOneFullCircle) {
    fixtures::Circle24 disc = fixtures::MakeCircle24();
    // Only the model is moved out of disc; disc.curve is still needed at the end to tell the new
    // circle from the original.
    tool_test::Session session(std::move(disc.model));
    session.View().GetCamera() = tool_test::TopDown(0, 0, 6);
    OffsetTool tool;
    ASSERT_TRUE(tool.OnPointerMove(session.Context(), 0, session.ScreenOf({0, 0.9, 0})).has_value());
    ASSERT_TRUE(tool.GetHoverBoundary().has_value());
    EXPECT_TRUE(tool.GetHoverBoundary()->single_curve);
    EXPECT_TRUE(tool.GetHoverBoundary()->full_circle);
    session.Click(tool, session.ScreenOf({0, 0.9, 0}));
    ASSERT_TRUE(tool.OnPointerMove(session.Context(), 0, session.ScreenOf({0, 0.5, 0})).has_value());
    const tools::ToolContext context = session.Context();
    for (char ch : std::string("0.5")) ASSERT_TRUE(tool.OnText(context, static_cast<unsigned char>(ch))->handled);
    tools::ToolResult result = tool.OnKeyDown(context, tools::ToolKey::kEnter, false, 0);
    ASSERT_TRUE(result.has_value() && result->changes.has_value()) << tool.StatusText();
    session.Apply(result);
    // The new loop is one curve of 24 edges that is a full circle.
    std::size_t circles = 0;
    // Counts edges, not curves, so a loop of 24 edges on one circle gives 24. The optional and the
    // kind are tested before ArcCurve is built from the state and id, so edges without a curve or
    // with another kind are passed over. The comparison with disc.curve leaves out the edges of
    // the original circle.
    for (const model::Edge& edge : session.Model().GetEntities().GetEdges()) {
        const std::optional<model::Curve> curve = edge.GetCurve();
        if (curve && curve->GetKind() == model::EntityKind::ArcCurve &&
            model::ArcCurve(curve->GetModelState(), curve->GetId()).IsCircle() && !(*curve == disc.curve)) {
            ++circles;
        }
    }
    EXPECT_EQ(circles, 24u);
    EXPECT_EQ(session.Model().GetEntities().GetFaces().size(), 2u);
    session.ExpectValid();
}

}  // namespace

namespace {

const std::vector<Point> kU{{0, 0, 0}, {3, 0, 0}, {3, 2, 0}, {2, 2, 0}, {2, 1, 0}, {1, 1, 0}, {1, 2, 0}, {0, 2, 0}};

class OffsetL : public OffsetFixture {
protected:
    OffsetL() : OffsetFixture(Polygons({kL})) {}
};

// The inner L is 1.6 by 0.6 plus 0.6 by 1, which is 0.96 + 0.6 = 1.56. The whole L has area 3, so
// 1.44 remains around it.
TEST_F(OffsetL, ATypedDistanceInwardSplitsTheFace) {
    Click({0.5, 1.9, 0});
    Hover({0.5, 1.7, 0});
    Type("0.2");
    ExpectAreas({1.44, 1.56});
}

class OffsetU : public OffsetFixture {
protected:
    OffsetU() : OffsetFixture(Polygons({kU})) {}
};

// The notch is 1 wide and its walls approach by 2 * 0.6 = 1.2, so the merged outline is a
// rectangle of 4 points. The typed value is left uncommitted, which keeps a preview to inspect.
// Each Alt flips between merged and kept, and the last check shows that the second one restores
// the first state.
TEST_F(OffsetU, AltKeepsThenMergesOverlaps) {
    Click({1.5, 0.1, 0});
    Hover({1.5, -0.3, 0});
    Type("0.6", false);
    ASSERT_EQ(tool_.GetPreview().size(), 1u);
    EXPECT_EQ(tool_.GetPreview()[0].points.size(), 4u);  // the notch is filled
    Key(tools::ToolKey::kAlt);
    ASSERT_EQ(tool_.GetPreview().size(), 1u);
    EXPECT_EQ(tool_.GetPreview()[0].points.size(), 8u);  // the miter offset crosses itself in the notch
    Key(tools::ToolKey::kAlt);
    EXPECT_EQ(tool_.GetPreview()[0].points.size(), 4u);
}

}  // namespace
