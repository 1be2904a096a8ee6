// The Sweep tool on a small square profile in the plane x = 0 with loose path
// edges leaving its centre, seen obliquely: preselected paths and their
// refusals, the start end of a chain, tracing with growth, cut-back and
// Backspace, the drag gesture, a closed traced path, and one undo step per sweep.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ToolTestSession.h"
#include "model/ModelBuilder.h"
#include "tools/SweepTool.h"

namespace {

using tool_test::Point;
using tools::SweepTool;

// Builds a model with a square profile and chains of loose edges, then drives a SweepTool over it
// by hovering, clicking and pressing keys. A path comes either from edges selected beforehand,
// where one press on the profile commits, or from tracing, where a click on the profile starts the
// path and hovering over edges grows or shortens it. Hovering comes first because it refreshes the
// preview, path and status text that the tests read. Committed sweeps are checked by counting
// faces, edges and vertices. This constant is half the side of the profile.
constexpr double kHalf = 0.2;
// A point of the profile face away from the path's start.
const Point kOnProfile{0, -0.12, 0.12};

// The defaulted comparison lets a test check the three totals in one EXPECT_EQ. Braced values must
// follow the order faces, edges, vertices.
struct Counts {
    std::size_t faces, edges, vertices;
    friend bool operator==(const Counts&, const Counts&) = default;
};

// The profile plus, per chain, loose edges through its points in order.
model::Model ProfileWithChains(const std::vector<std::vector<Point>>& chains) {
    model::ModelBuilder builder;
    const model::Entities root = builder.GetEntities();
    fixtures::AddPolygonFace(builder, root,
                             {{{0, -kHalf, -kHalf}, {0, kHalf, -kHalf}, {0, kHalf, kHalf}, {0, -kHalf, kHalf}}});
    // Remembers the vertices made so far, so that chains naming the same point share one vertex.
    // Without it, edges that meet at a point would not be connected and could not form a path, a
    // branch or a loop.
    std::vector<std::pair<Point, model::Vertex>> made;
    // Returns the vertex already made within 1e-12 of the point, or adds one. It returns a handle
    // by value, so later growth of the list cannot invalidate it. The corners of the profile are
    // not in the list.
    auto vertex_at = [&](const Point& p) {
        for (const auto& [position, vertex] : made) {
            if (Distance(position, p) < 1e-12) return vertex;
        }
        made.emplace_back(p, builder.AddVertex(root, p));
        return made.back().second;
    };
    for (const std::vector<Point>& chain : chains) {
        // Writing the bound as i + 1 < size keeps an empty chain harmless, since size() - 1 would
        // wrap around in unsigned arithmetic. A chain of n points gives n - 1 edges.
        for (std::size_t i = 0; i + 1 < chain.size(); ++i) builder.AddEdge(root, vertex_at(chain[i]), vertex_at(chain[i + 1]));
    }
    return fixtures::Finish(builder);
}

class SweepFixture : public testing::Test {
protected:
    explicit SweepFixture(const std::vector<std::vector<Point>>& chains) : session_(ProfileWithChains(chains)) {
        // The profile stands upright in the plane x = 0, so a camera looking straight down would
        // see it edge-on. The oblique view shows both the face and the path edges.
        session_.View().GetCamera() = tool_test::Oblique(0.5, 0.5, 8);
    }

    // Asks the session's model afresh on every call, so the counts follow commits and undos.
    model::Entities Root() const { return session_.Model().GetEntities(); }
    Counts Count() const {
        return {Root().GetFaces().size(), Root().GetEdges().size(), Root().GetVertices().size()};
    }
    // The loose edge from `a` to `b` (either direction).
    model::Edge EdgeBetween(const Point& a, const Point& b) const {
        // Compares end points in both directions with a tolerance of 1e-12, so callers need not
        // know which way an edge was built.
        for (const model::Edge& edge : Root().GetEdges()) {
            const Point s = edge.GetStart().GetPosition();
            const Point e = edge.GetEnd().GetPosition();
            if ((Distance(s, a) < 1e-12 && Distance(e, b) < 1e-12) || (Distance(s, b) < 1e-12 && Distance(e, a) < 1e-12))
                return edge;
        }
        // A missing edge fails the test but does not stop it. The first edge is returned just to
        // give the caller a value.
        ADD_FAILURE() << "no such edge";
        return Root().GetEdges().front();
    }
    // A failing ASSERT leaves this helper and not the test that called it, so the test would go on
    // with a partial selection.
    void Select(const std::vector<model::DrawingElement>& elements) {
        for (const model::DrawingElement& element : elements) ASSERT_TRUE(session_.Selection().Add(element).has_value());
    }
    tools::ToolResult Hover(const Point& at) {
        tools::ToolResult result = session_.Move(tool_, session_.ScreenOf(at));
        // The message is evaluated only when the check fails, so error() is not called on a
        // successful result.
        EXPECT_TRUE(result.has_value()) << result.error().message;
        return result;
    }
    tools::ToolResult Click(const Point& at) { return session_.Click(tool_, session_.ScreenOf(at)); }
    static Point Mid(const Point& a, const Point& b) { return (a + b) * 0.5; }

    tool_test::Session session_;
    SweepTool tool_;
};

// The path starts at the centre of the profile and its first edge runs along x, at right angles to
// the profile plane. The next two edges turn to y and then to z.
const Point kA{0, 0, 0};
const Point kB{1, 0, 0};
const Point kC{1, 1, 0};
const Point kD{1, 1, 1};

class SweepChain : public SweepFixture {
protected:
    // A -> B -> C -> D, one unbranched chain.
    SweepChain() : SweepFixture({{kA, kB, kC, kD}}) {}
};

TEST_F(SweepChain, APreselectedPathPreviewsAndOneClickSweepsAsOneUndoStep) {
    Select({EdgeBetween(kA, kB), EdgeBetween(kB, kC)});
    const Counts before = Count();
    // The profile brings one face, four edges and four vertices; the chain adds three edges and
    // four vertices.
    EXPECT_EQ(before, (Counts{1, 7, 8}));
    Hover(kOnProfile);
    ASSERT_TRUE(tool_.GetPreview().has_value());
    // Two path edges times four sides give eight faces, and the two end caps make ten.
    EXPECT_EQ(tool_.GetPreview()->size(), 10u);
    EXPECT_EQ(tool_.GetPathPoints(), (std::vector<Point>{kA, kB, kC}));
    EXPECT_EQ(tool_.StatusText(), "Click the profile to sweep along the selected path. Esc cancels.");
    EXPECT_EQ(tool_.Hint().keys.size(), 1u);

    // A press without a release is enough to commit when the path was selected beforehand.
    tools::ToolResult result = session_.Press(tool_, session_.ScreenOf(kOnProfile));
    ASSERT_TRUE(result.has_value()) << result.error().message;
    EXPECT_TRUE(result->changes.has_value());
    session_.ExpectValid();
    // The bent square tube: 10 faces, 20 edges, 12 corners; the path edges stay.
    EXPECT_EQ(Count(), (Counts{10, 20 + 3, 12 + 4}));
    EXPECT_FALSE(tool_.GetProfile().has_value());

    session_.Undo();
    session_.ExpectValid();
    EXPECT_EQ(Count(), before);
}

TEST_F(SweepChain, AChainStartsAtTheEndNearerTheProfilePlane) {
    // Selected from the far end first: the walk still starts at A.
    Select({EdgeBetween(kC, kD), EdgeBetween(kB, kC), EdgeBetween(kA, kB)});
    Hover(kOnProfile);
    // A lies in the profile plane x = 0 while D is at x = 1, so the walk begins at A whatever the
    // selection order.
    EXPECT_EQ(tool_.GetPathPoints(), (std::vector<Point>{kA, kB, kC, kD}));
}

class SweepSelections : public SweepFixture {
protected:
    // A -> B -> C, a branch B -> E, and a separate edge F -> G.
    SweepSelections() : SweepFixture({{kA, kB, kC}, {kB, {1, -1, 0}}, {{2, 0, 0}, {2, 1, 0}}}) {}
};

TEST_F(SweepSelections, UnusablePreselectionsShowWhyAndBlockTheClick) {
    // These handles are looked up once and reused for all the cases, which works because none of
    // the refused presses changes the model.
    const model::Edge ab = EdgeBetween(kA, kB);
    const model::Edge bc = EdgeBetween(kB, kC);
    const model::Edge be = EdgeBetween(kB, {1, -1, 0});
    const model::Edge fg = EdgeBetween({2, 0, 0}, {2, 1, 0});
    const model::Face profile = Root().GetFaces().front();
    struct Case {
        const char* name;
        std::vector<model::DrawingElement> selected;
        std::string message;
    };
    const std::vector<Case> cases{
        {"three edges at a vertex", {ab, bc, be}, "The selected path branches; select a single chain or loop."},
        {"two chains", {ab, fg}, "Select one connected path without disconnected edges."},
        {"an edge and a face", {ab, profile}, "Select only path edges, or clear the selection to trace a path."},
    };
    const Counts before = Count();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        session_.Selection().Clear();
        Select(c.selected);
        Hover(kOnProfile);
        EXPECT_EQ(tool_.StatusText(), c.message);
        EXPECT_EQ(tool_.Hint().text, c.message);
        tools::ToolResult result = session_.Press(tool_, session_.ScreenOf(kOnProfile));
        ASSERT_TRUE(result.has_value());
        // The refusal is a successful result without changes, and the reason is given by the
        // status text. The press must not fall back to tracing either, although the same press
        // with an empty selection would start it.
        EXPECT_FALSE(result->changes.has_value());
        EXPECT_FALSE(tool_.IsTracing());
        EXPECT_EQ(Count(), before);
    }
    session_.ExpectValid();
}

TEST(SweepLimits, MoreThan4095SelectedEdgesAreRefused) {
    std::vector<std::vector<Point>> chains;
    std::vector<Point> chain;
    // The inclusive bound makes 4097 points and so 4096 edges, one more than the limit.
    for (int i = 0; i <= 4096; ++i) chain.push_back({0.001 * i, 0, 0});
    chains.push_back(chain);
    tool_test::Session session(ProfileWithChains(chains));
    session.View().GetCamera() = tool_test::Oblique(0.5, 0.5, 8);
    for (const model::Edge& edge : session.Model().GetEntities().GetEdges()) {
        // Leaves out the four sides of the profile, whose ends both lie at x = 0. The first path
        // edge also starts there but ends at x = 0.001, so it is kept.
        if (edge.GetStart().GetPosition().x == 0 && edge.GetEnd().GetPosition().x == 0) continue;
        ASSERT_TRUE(session.Selection().Add(edge).has_value());
    }
    ASSERT_EQ(session.Selection().GetElements().size(), 4096u);
    SweepTool tool;
    ASSERT_TRUE(session.Move(tool, session.ScreenOf(kOnProfile)).has_value());
    EXPECT_EQ(tool.StatusText(), "Choose a path with at most 4095 segments.");
}

TEST_F(SweepChain, TracingGrowsCutsBackAndCommitsOnEnter) {
    EXPECT_EQ(tool_.StatusText(), "Click a profile to trace a path, or preselect path edges before choosing Sweep.");
    Hover(kOnProfile);
    Click(kOnProfile);
    ASSERT_TRUE(tool_.IsTracing());
    EXPECT_EQ(tool_.StatusText(), "Move to the first path edge. Esc cancels.");

    Hover(Mid(kA, kB));
    EXPECT_EQ(tool_.GetPathEdges().size(), 1u);
    EXPECT_EQ(tool_.StatusText(),
              "Trace connected edges; click or Enter to finish. Backspace shortens the path. Esc cancels.");
    ASSERT_EQ(tool_.Hint().keys.size(), 3u);
    EXPECT_EQ(tool_.Hint().keys[0].key1, "ENTER");
    EXPECT_EQ(tool_.Hint().keys[0].action, "Finish");
    EXPECT_EQ(tool_.Hint().keys[1].key1, "BACKSPACE");
    EXPECT_EQ(tool_.Hint().keys[1].action, "Shorten path");

    // Two steps down the unbranched chain at once.
    Hover(Mid(kC, kD));
    // The path held just the edge from A to B. The pointer went straight to the edge from C to D,
    // and the tool filled in the edge between them because there was one way to continue.
    EXPECT_EQ(tool_.GetPathPoints(), (std::vector<Point>{kA, kB, kC, kD}));
    // Back onto the second edge: cut back to it.
    Hover(Mid(kB, kC));
    EXPECT_EQ(tool_.GetPathPoints(), (std::vector<Point>{kA, kB, kC}));
    session_.Key(tool_, tools::ToolKey::kBackspace);
    EXPECT_EQ(tool_.GetPathPoints(), (std::vector<Point>{kA, kB}));
    ASSERT_TRUE(tool_.GetPreview().has_value());

    tools::ToolResult result = session_.Key(tool_, tools::ToolKey::kEnter);
    ASSERT_TRUE(result.has_value()) << result.error().message;
    EXPECT_TRUE(result->changes.has_value());
    session_.ExpectValid();
    // One straight leg gives a box with 6 faces, 12 edges and 8 corners. The chain's 3 edges and 4
    // vertices are still there, though only its first edge was swept.
    EXPECT_EQ(Count(), (Counts{6, 12 + 3, 8 + 4}));
    EXPECT_FALSE(tool_.IsTracing());
}

TEST_F(SweepChain, BackspaceOnOneEdgeEmptiesThePath) {
    Hover(kOnProfile);
    Click(kOnProfile);
    Hover(Mid(kA, kB));
    ASSERT_EQ(tool_.GetPathEdges().size(), 1u);
    session_.Key(tool_, tools::ToolKey::kBackspace);
    // Removing the last edge also removes the starting point, and the prompt for a first edge
    // returns.
    EXPECT_TRUE(tool_.GetPathPoints().empty());
    EXPECT_EQ(tool_.StatusText(), "Move to the first path edge. Esc cancels.");
}

TEST_F(SweepChain, ADragFromTheProfileCommitsAndAClickOnlyStartsTracing) {
    const Counts before = Count();
    Hover(kOnProfile);
    ASSERT_TRUE(session_.Press(tool_, session_.ScreenOf(kOnProfile)).has_value());
    Hover(Mid(kA, kB));
    // The last hover reached only the first edge. The release point lies on the second edge and
    // must extend the path before committing, which the ten faces of a two-leg tube confirm.
    tools::ToolResult released = session_.Release(tool_, session_.ScreenOf(Mid(kB, kC)));
    ASSERT_TRUE(released.has_value()) << released.error().message;
    EXPECT_TRUE(released->changes.has_value());
    session_.ExpectValid();
    EXPECT_EQ(Count(), (Counts{10, 20 + 3, 12 + 4}));

    session_.Undo();
    EXPECT_EQ(Count(), before);
    Hover(kOnProfile);
    // Press and release at the same spot start a trace and leave the model as it was; the drag
    // above needed movement to commit.
    tools::ToolResult clicked = Click(kOnProfile);
    ASSERT_TRUE(clicked.has_value());
    EXPECT_FALSE(clicked->changes.has_value());
    EXPECT_TRUE(tool_.IsTracing());
    EXPECT_EQ(Count(), before);
}

// Repeating A at the end of the first chain reuses its vertex, which closes the loop. The spur
// makes B a junction of three edges.
class SweepLoop : public SweepFixture {
protected:
    // A -> B -> (1,1,0) -> (0,1,0) -> A closes a loop; a spur leads off B downwards.
    SweepLoop() : SweepFixture({{kA, kB, kC, {0, 1, 0}, kA}, {kB, {1, 0, -1}}}) {}
};

TEST_F(SweepLoop, AClosedTracedPathCommitsDespiteItsNotice) {
    Hover(kOnProfile);
    Click(kOnProfile);
    Hover(Mid(kA, kB));
    Hover(Mid(kB, kC));
    Hover(Mid(kC, Point{0, 1, 0}));
    Hover(Mid(Point{0, 1, 0}, kA));
    ASSERT_EQ(tool_.GetPathEdges().size(), 4u);
    ASSERT_TRUE(tool_.GetPreview().has_value());
    // The spur touches the closed path at B, but hovering it brings up a notice instead of
    // extending the path. Enter must still commit while that notice is showing.
    Hover(Mid(kB, Point{1, 0, -1}));
    EXPECT_EQ(tool_.StatusText(), "The path is closed. Click to finish or trace backward to shorten it.");
    tools::ToolResult result = session_.Key(tool_, tools::ToolKey::kEnter);
    ASSERT_TRUE(result.has_value()) << result.error().message;
    EXPECT_TRUE(result->changes.has_value());
    session_.ExpectValid();
    // Four legs with four sides each give 16 faces. A closed tube has no end caps, and the profile
    // face does not remain.
    EXPECT_EQ(Count().faces, 16u);
}

TEST_F(SweepLoop, TracingRefusesBranchesAndFailingFirstEdges) {
    Hover(kOnProfile);
    Click(kOnProfile);
    // The loop's last edge lies in the profile plane: it cannot start the path.
    Hover(Mid(Point{0, 1, 0}, kA));
    // The refused edge leaves the path empty but the trace alive, so hovering a valid first edge
    // afterwards works.
    EXPECT_TRUE(tool_.GetPathPoints().empty());
    EXPECT_EQ(tool_.StatusText(), "The starting path edge is parallel to the profile plane.");

    Hover(Mid(kA, kB));
    ASSERT_EQ(tool_.GetPathEdges().size(), 1u);
    // Two further edges leave B: an edge two steps on is not guessed at.
    Hover(Mid(kC, Point{0, 1, 0}));
    // Both the edge to C and the spur leave B, so the tool cannot fill the gap as it does on the
    // unbranched chain. The path keeps its single edge until the next one is touched directly.
    EXPECT_EQ(tool_.GetPathEdges().size(), 1u);
    EXPECT_EQ(tool_.StatusText(), "Touch the next connected edge; choose branches explicitly.");
    Hover(Mid(kB, kC));
    EXPECT_EQ(tool_.GetPathPoints(), (std::vector<Point>{kA, kB, kC}));

    // A temporary camera tool over the trace only forgets the press.
    tool_.OnSuspend(session_.Context());
    tool_.OnResume(session_.Context());
    EXPECT_TRUE(tool_.IsTracing());
    // Both traced edges survive the suspend and resume, so the user can carry on from the same
    // path.
    EXPECT_EQ(tool_.GetPathEdges().size(), 2u);
}

}  // namespace
