// The arc geometry (points through three picks, the drawing plane, tangent
// candidates and the tangent snap) and the Arc tool that uses it.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <string>
#include <vector>

#include "ToolTestSession.h"
#include "model/Geometry.h"
#include "model/ModelBuilder.h"
#include "tools/ArcGeometry.h"
#include "tools/ArcTool.h"
#include "tools/PreviewStyle.h"
#include "viewport/InputPoint.h"
#include "viewport/View.h"

namespace {

using tool_test::Point;
using tool_test::Screen;
using tool_test::Session;
using tools::ArcTool;
using tools::ToolKey;

void ExpectNear(const Point& a, const Point& b, double tolerance) {
    EXPECT_NEAR(a.x, b.x, tolerance);
    EXPECT_NEAR(a.y, b.y, tolerance);
    EXPECT_NEAR(a.z, b.z, tolerance);
}

// Each row starts its arc at the origin and compares the result with a middle worked out by hand.
// The two arcs after the table are checked along their whole length, which the middle alone cannot
// do.
TEST(ArcPoints, ThroughThreePoints) {
    struct Case {
        const char* name;
        Point end;
        // The arc lies in the plane through the start with this normal, so the chord must lie in
        // that plane too; a normal along the chord gives no arc.
        Point normal;
        // Only its projection onto the plane counts: (1, 1, 5) gives the same arc as (1, 1, 0). It
        // need not be the middle of the arc, as the major arc's row shows.
        Point bulge;
        // An arc has 25 points, 0 to 24, so point 12 halves it.
        std::optional<Point> middle;  // point 12, none when there is no arc
    };
    const Point z{0, 0, 1};
    // For the major arc the centre is (1, c) with 1 + c² = 4 + (0.5 - c)², which gives c = 3.25.
    // The radius is hypot(1, 3.25), about 3.4004, and the middle lies that far above the centre,
    // on the side away from the chord.
    const std::vector<Case> cases{
        {"upper half", {2, 0, 0}, z, {1, 1, 0}, Point{1, 1, 0}},
        {"lower half", {2, 0, 0}, z, {1, -1, 0}, Point{1, -1, 0}},
        {"bulge above the plane", {2, 0, 0}, z, {1, 1, 5}, Point{1, 1, 0}},
        {"bulge on the chord line", {2, 0, 0}, z, {1.5, 0, 0}, std::nullopt},
        {"bulge within 1e-9 of the chord line", {2, 0, 0}, z, {1, 1e-10, 0}, std::nullopt},
        {"major arc", {2, 0, 0}, z, {3, 0.5, 0}, Point{1, 3.25 + std::hypot(1.0, 3.25), 0}},
        {"normal along the chord", {2, 0, 0}, {1, 0, 0}, {1, 1, 0}, std::nullopt},
        {"no chord", {0, 0, 0}, z, {1, 1, 0}, std::nullopt},
        {"points too close", {1e-8, 0, 0}, z, {5e-9, 5e-9, 0}, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto arc = tools::ArcPoints({0, 0, 0}, c.end, c.normal, c.bulge);
        // Stops the test on a mismatch, so past the next line both the arc and the expected middle
        // have values.
        ASSERT_EQ(arc.has_value(), c.middle.has_value());
        if (!arc) continue;
        ExpectNear((*arc)[12], *c.middle, 1e-12 * 10);
        // The ends are compared exactly: they must be the picked points themselves, not values
        // rounded on the way round the circle, or the arc would not meet the geometry it was
        // picked on.
        EXPECT_EQ((*arc)[0], (Point{0, 0, 0}));
        EXPECT_EQ((*arc)[24], c.end);
        for (const Point& p : *arc) EXPECT_TRUE(IsFinite(p));
    }
    // The upper half circle: every point at radius 1 about (1, 0, 0).
    const auto half = tools::ArcPoints({0, 0, 0}, {2, 0, 0}, z, {1, 1, 0});
    // The table's first row has already required an arc for this input, so there is one to
    // dereference.
    for (const Point& p : *half) EXPECT_NEAR(Distance(p, Point{1, 0, 0}), 1.0, 1e-12);
    // The major arc sweeps more than a half turn about (1, 3.25, 0).
    const auto major = tools::ArcPoints({0, 0, 0}, {2, 0, 0}, z, {3, 0.5, 0});
    const Point centre{1, 3.25, 0};
    // Adds up the signed angles between neighbouring radii. Each step is about 0.24 radians, far
    // from the half turn at which atan2 wraps, so the sum can exceed pi where a single angle from
    // first to last point could not.
    double sweep = 0;
    for (std::size_t i = 1; i < major->size(); ++i) {
        const Point a = (*major)[i - 1] - centre;
        const Point b = (*major)[i] - centre;
        sweep += std::atan2(a.x * b.y - a.y * b.x, Dot(a, b));
    }
    // The chord takes up 2 * atan(1 / 3.25), about 0.6 radians, which leaves about 5.69 for the
    // arc. The arc runs clockwise, so the sum is negative and only its size is compared.
    EXPECT_GT(std::abs(sweep), std::numbers::pi);
    // 3.25 + 3.400368, the expected middle of the table written out as a number.
    EXPECT_NEAR((*major)[12].y, 6.650368, 1e-6);
}

// The arc's start sits at kS, away from the model origin (whose own inference
// would hide the vertex there).
const Point kS{1, 0, 0};

// Free edges: kS + (-1,0,0) to kS on the ground, and kS + (1,1,0) to kS + (1,1,1) standing up.
model::Model EdgesModel() {
    model::ModelBuilder builder;
    fixtures::AddSegment(builder, builder.GetEntities(), kS + Point{-1, 0, 0}, kS);
    // Shares no vertex with the first segment, so each vertex here has a single edge and kS can
    // offer just one tangent.
    fixtures::AddSegment(builder, builder.GetEntities(), kS + Point{1, 1, 0}, kS + Point{1, 1, 1});
    return fixtures::Finish(builder);
}

// Looks at the two edges from above, so that the tests can name pointer positions by points in the
// model. The picks go through the session's own view and path, and the camera must be set before
// the first of them.
class ArcOverEdge : public testing::Test {
protected:
    ArcOverEdge() : session_(EdgesModel()) { session_.View().GetCamera() = tool_test::TopDown(1, 0.5, 5); }
    Screen At(const Point& p) const { return session_.ScreenOf(p); }
    // Returns the input point even when the pick fails; the failure is recorded, and the caller
    // still has to check for the vertex or edge it needs.
    viewport::InputPoint PickAt(const Point& p) {
        viewport::InputPoint point;
        EXPECT_TRUE(point.Pick(session_.View(), session_.Path(), At(p)).has_value());
        return point;
    }
    Session session_;
};

// A candidate's direction is the direction of travel along the arc at the picked point, so the
// same vertex gives opposite directions for the start and the end of an arc.
TEST_F(ArcOverEdge, TangentCandidatesAtAVertexAndOnAnEdge) {
    const viewport::InputPoint vertex = PickAt(kS);
    ASSERT_TRUE(vertex.GetVertex().has_value());
    const cgmath::Plane3<double> ground{{0, 0, 0}, {0, 0, 1}};
    const auto at_start = tools::ArcTangentCandidates(vertex, true, ground);
    ASSERT_EQ(at_start.size(), 1u);
    // The edge arrives at kS along +x, and an arc that starts there carries on the same way.
    EXPECT_EQ(at_start[0].direction, (Point{1, 0, 0}));
    EXPECT_EQ(at_start[0].at_vertex, 1);
    const auto at_end = tools::ArcTangentCandidates(vertex, false, ground);
    ASSERT_EQ(at_end.size(), 1u);
    // An arc that ends at kS must arrive along -x to run on into the edge, which leads from kS
    // towards -x.
    EXPECT_EQ(at_end[0].direction, (Point{-1, 0, 0}));
    // An edge out of the plane gives nothing; a point on an edge keeps the edge's direction.
    EXPECT_TRUE(tools::ArcTangentCandidates(PickAt(kS + Point{1, 1, 0}), true, ground).empty());
    // This is (0.7, 0, 0), between the edge's ends and away from its middle.
    const viewport::InputPoint on_edge = PickAt(kS + Point{-0.3, 0, 0});
    ASSERT_FALSE(on_edge.GetVertex().has_value());
    const auto along = tools::ArcTangentCandidates(on_edge, true, ground);
    ASSERT_EQ(along.size(), 1u);
    EXPECT_EQ(along[0].direction, (Point{1, 0, 0}));
    EXPECT_EQ(along[0].at_vertex, 0);
}

// The circle through s and e that is tangent to +x at s has its centre at kS + (0, 1, 0) and
// radius 1. Its quarter arc leaves s along +x, and the remaining three quarters leave along -x;
// the cursor decides which of them is meant.
TEST_F(ArcOverEdge, TangentSnap) {
    const viewport::InputPoint vertex = PickAt(kS);
    const cgmath::Plane3<double> ground{{0, 0, 0}, {0, 0, 1}};
    const auto candidates = tools::ArcTangentCandidates(vertex, true, ground);
    const Point s = kS;
    const Point e = kS + Point{1, 1, 0};
    const double h = std::sqrt(0.5);
    // The middle of the quarter arc, 45 degrees round from s: (sin 45°, 1 - cos 45°) from kS.
    const Point tangent_middle = kS + Point{h, 1 - h, 0};
    struct Case {
        const char* name;
        Point cursor;
        bool snaps;
    };
    // The second cursor is 0.014 outside the circle and snaps. The last one is on the right side
    // of the chord, but 1.34 from the centre, so 0.34 off the circle.
    const std::vector<Case> cases{
        {"on the tangent arc", tangent_middle, true},
        {"near it", kS + Point{h + 0.01, 1 - h - 0.01, 0}, true},
        {"other side of the chord", kS + Point{0.2, 0.8, 0}, false},
        {"far from the circle", kS + Point{0.95, 0.05, 0}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Takes the cursor both as a screen position and as a model point, so the two must
        // describe the same place.
        const auto snap = tools::FindTangentBulge(session_.View(), At(c.cursor), s, e, {0, 0, 1}, candidates, c.cursor);
        ASSERT_EQ(snap.has_value(), c.snaps);
        if (!snap) continue;
        // The result is the exact middle of the tangent arc, not the cursor: the row 0.014 away
        // gives the same point as the row on the arc.
        ExpectNear(snap->bulge_point, tangent_middle, 1e-12);
        EXPECT_TRUE(snap->at_vertex);
    }
    // On an edge both arcs qualify; the cursor's side picks.
    const std::vector<tools::ArcTangentCandidate> on_edge{{{1, 0, 0}, 1, 0}};
    // The middle of the three-quarter arc, opposite tangent_middle on the same circle.
    const Point other_middle = kS + Point{-h, 1 + h, 0};
    const auto other = tools::FindTangentBulge(session_.View(), At(other_middle), s, e, {0, 0, 1}, on_edge,
                                               other_middle);
    ASSERT_TRUE(other.has_value());
    ExpectNear(other->bulge_point, other_middle, 1e-12);
    EXPECT_FALSE(other->at_vertex);
    // With the vertex's candidate this arc is refused: it would leave kS along -x, back over the
    // edge, instead of carrying the edge on.
    EXPECT_FALSE(tools::FindTangentBulge(session_.View(), At(other_middle), s, e, {0, 0, 1}, candidates,
                                         other_middle)
                     .has_value());
}

// Walks one arc through the tool: start, chord, bulge, commit. The chord phase is first given
// input that must not advance it, and the preview is then compared with what the click commits.
TEST_F(ArcOverEdge, ToolSnapsTangentAndCommitsOneCurve) {
    ArcTool tool;
    EXPECT_EQ(tool.ValueLabel(), "Chord");
    ASSERT_TRUE(session_.Click(tool, At(kS)).has_value());
    // There is no typed length for the chord, so the digit is left unhandled, while Enter is taken
    // by the tool even though it has nothing to commit yet.
    EXPECT_FALSE(session_.Type(tool, "2")->handled);  // digits in Chord
    EXPECT_TRUE(session_.Key(tool, ToolKey::kEnter)->handled);
    ASSERT_TRUE(session_.Move(tool, At(kS + Point{0.5, 0.3, 0})).has_value());
    session_.Frame(tool);
    const auto chord = session_.WorldPrimitives();
    ASSERT_FALSE(chord.empty());
    EXPECT_EQ(chord[0].color, (drawing::Color{0, 0, 0, 1}));  // the frame's style
    EXPECT_EQ(chord[0].line_width, 1.0f);
    // An end on the start would leave no chord, so the click is accepted without moving on to the
    // bulge.
    ASSERT_TRUE(session_.Click(tool, At(kS)).has_value());  // on the start: still the chord
    EXPECT_EQ(tool.ValueLabel(), "Chord");
    EXPECT_EQ(tool.StatusText(), "Click to set the end of the arc. Esc cancels.");
    // The edge at this vertex stands out of the ground plane and offers no tangent, so the snap
    // below can come only from kS.
    ASSERT_TRUE(session_.Click(tool, At(kS + Point{1, 1, 0})).has_value());  // the standing edge's foot
    EXPECT_EQ(tool.ValueLabel(), "Bulge");

    const double h = std::sqrt(0.5);
    tools::ToolResult moved = session_.Move(tool, At(kS + Point{h, 1 - h, 0}));
    ASSERT_TRUE(moved.has_value() && moved->point.has_value());
    EXPECT_EQ(session_.View().GetStatusText(), "Tangent at Vertex");
    EXPECT_EQ(moved->point->inferences, (std::vector<std::uint32_t>{23}));
    // The reported point is the snapped middle, so the click below commits the arc that the
    // preview showed.
    ExpectNear(moved->point->model_point, kS + Point{h, 1 - h, 0}, 1e-12);
    session_.Frame(tool);
    const auto preview = session_.WorldPrimitives();
    ASSERT_EQ(preview.size(), 1u);  // no marker
    EXPECT_EQ(preview[0].color, tools::kArcTangentColor);
    EXPECT_EQ(preview[0].line_width, 1.5f);
    EXPECT_TRUE(session_.Markers().empty());

    tools::ToolResult committed = session_.Click(tool, At(kS + Point{h, 1 - h, 0}));
    ASSERT_TRUE(committed.has_value());
    EXPECT_TRUE(committed->changes.has_value());
    EXPECT_EQ(session_.Model().GetUndoName(), "Draw arc");
    EXPECT_EQ(tool.StatusText(), "Click to set the start of the arc.");
    std::size_t curved = 0;
    for (const model::Edge& edge : session_.Model().GetEntities().GetEdges()) {
        // The two edges the model began with belong to no curve and drop out of the count.
        if (!edge.GetCurve()) continue;
        ++curved;
        const Point a = edge.GetStart().GetPosition();
        const Point b = edge.GetEnd().GetPosition();
        if (a == kS) {
            // The first of 24 segments of a quarter turn leaves at half of 3.75 degrees, so its y
            // is sin 1.875°, about 0.033. The tolerance allows for this but not for a start that
            // misses the tangent.
            EXPECT_NEAR(Normalized(b - a).y, 0.0, 0.07);  // leaves along +x
        }
    }
    // 25 points joined in order give 24 edges.
    EXPECT_EQ(curved, 24u);
    session_.ExpectValid();
}

// Types a bulge in stages, from unreadable text to a valid distance, and checks that Enter commits
// only the valid one. The typed value sets how far the arc bulges, and the cursor sets the side.
TEST_F(ArcOverEdge, TypedBulge) {
    ArcTool tool;
    ASSERT_TRUE(session_.Click(tool, At(kS)).has_value());
    ASSERT_TRUE(session_.Click(tool, At(kS + Point{1, 1, 0})).has_value());
    // The chord runs from kS to kS + (1, 1, 0), and this cursor is on its +x, -y side; the typed
    // distance below is measured to that side.
    ASSERT_TRUE(session_.Move(tool, At(kS + Point{1, 0.2, 0})).has_value());  // below the chord
    session_.Type(tool, "2x");
    EXPECT_EQ(tool.StatusText(), "Enter a positive bulge distance, e.g. 2m or 50cm.");
    EXPECT_EQ(tool.Hint().text, tool.StatusText());
    EXPECT_TRUE(tool.Hint().keys.empty());
    session_.Frame(tool);
    // Unreadable text hides the preview as well, so no arc is shown that Enter would refuse.
    EXPECT_TRUE(session_.WorldPrimitives().empty());
    EXPECT_FALSE(session_.Key(tool, ToolKey::kEnter)->changes.has_value());
    // Removes just the "x". The "2" stays, and the "m" typed next makes it "2m".
    session_.Key(tool, ToolKey::kBackspace);
    EXPECT_EQ(tool.StatusText(), "Click to set the bulge or type a bulge distance and Enter. Esc cancels.");
    tools::ToolResult typed = session_.Type(tool, "m");
    ASSERT_TRUE(typed.has_value() && typed->point.has_value());
    // Two metres from the chord's middle (0.5, 0.5) along (1, -1) / √2 adds √2 to x and takes √2
    // from y.
    const Point middle = kS + Point{0.5 + std::sqrt(2.0), 0.5 - std::sqrt(2.0), 0};
    ExpectNear(typed->point->model_point, middle, 1e-12);
    EXPECT_EQ(tool.ValueText(), "2m");
    // The last argument marks a key repeat. It is handled, so nothing else acts on it, but a held
    // Enter cannot commit.
    tools::ToolResult held = session_.Key(tool, ToolKey::kEnter, true);  // a repeat commits nothing
    EXPECT_TRUE(held->handled);
    EXPECT_FALSE(held->changes.has_value());
    ASSERT_TRUE(session_.Key(tool, ToolKey::kEnter)->changes.has_value());
    // 24 new edges and the two old ones. The arc meets those only at its own ends, so neither is
    // split.
    EXPECT_EQ(session_.Model().GetEntities().GetEdges().size(), 26u);
    session_.ExpectValid();

    ArcTool tiny;
    ASSERT_TRUE(session_.Click(tiny, At(kS)).has_value());
    ASSERT_TRUE(session_.Click(tiny, At(kS + Point{1, 1, 0})).has_value());
    // This reads as a number, so the message is about the size of the bulge and not about the form
    // of the input.
    session_.Type(tiny, "0.0000000005");
    EXPECT_EQ(tiny.StatusText(), "The bulge is outside the supported geometry range.");
}

// Two parallel standing edges that share no face.
TEST(ArcDrawingPlane, ParallelEdgesSpanTheirPlane) {
    model::ModelBuilder builder;
    fixtures::AddSegment(builder, builder.GetEntities(), {0, 0, 0}, {0, 0, 1});
    fixtures::AddSegment(builder, builder.GetEntities(), {1, 0, 0}, {1, 0, 1});
    Session session(fixtures::Finish(builder));
    session.View().GetCamera() = tool_test::Oblique(0.5, 0, 6);
    viewport::InputPoint start;
    viewport::InputPoint current;
    ASSERT_TRUE(start.Pick(session.View(), session.Path(), session.ScreenOf({0, 0, 0.5})).has_value());
    ASSERT_TRUE(current.Pick(session.View(), session.Path(), session.ScreenOf({1, 0, 0.5})).has_value());
    ASSERT_TRUE(start.GetEdge().has_value());
    ASSERT_TRUE(current.GetEdge().has_value());
    const auto plane = tools::ArcDrawingPlane(start, tools::ArcCandidatePlanes(start), current);
    ASSERT_TRUE(plane.has_value());
    // The normal may point either way, so its sign is ignored.
    EXPECT_NEAR(std::abs(plane->normal.y), 1.0, 1e-9);
    // The same pick twice and no candidate planes leave nothing to choose a plane by.
    EXPECT_FALSE(tools::ArcDrawingPlane(start, {}, start).has_value());
}

// The start alone leaves two planes open, since its edge belongs to two faces; the second pick
// decides between them.
TEST(ArcDrawingPlane, AnEdgeOfTwoFacesAndOneOfThem) {
    Session session(tool_test::CubeModel());
    session.View().GetCamera() = tool_test::Oblique(0.5, 0.5, 6);
    // The cube's edge from (1, 0, 0) to (1, 0, 1) bounds its front and right faces.
    viewport::InputPoint start;
    viewport::InputPoint current;
    ASSERT_TRUE(start.Pick(session.View(), session.Path(), session.ScreenOf({1, 0, 0.5})).has_value());
    ASSERT_TRUE(start.GetEdge().has_value());
    // (1, 0.5, 0.3) is inside the right face and off the front plane y = 0, so only one of the two
    // planes holds both picks.
    ASSERT_TRUE(current.Pick(session.View(), session.Path(), session.ScreenOf({1, 0.5, 0.3})).has_value());
    ASSERT_TRUE(current.GetFace().has_value());
    const auto plane = tools::ArcDrawingPlane(start, tools::ArcCandidatePlanes(start), current);
    ASSERT_TRUE(plane.has_value());
    EXPECT_NEAR(std::abs(plane->normal.x), 1.0, 1e-12);  // the right face x = 1
}

// Both picks fall inside the same face, away from its edges, so the plane has to come from the
// face.
TEST(ArcDrawingPlane, SharedFaceGivesItsPlane) {
    fixtures::UnitSquare square = fixtures::MakeUnitSquare();
    Session session(std::move(square.model));
    session.View().GetCamera() = tool_test::TopDown(0.5, 0.5, 4);
    viewport::InputPoint start;
    viewport::InputPoint current;
    ASSERT_TRUE(start.Pick(session.View(), session.Path(), session.ScreenOf({0.3, 0.3, 0})).has_value());
    ASSERT_TRUE(current.Pick(session.View(), session.Path(), session.ScreenOf({0.6, 0.7, 0})).has_value());
    const auto plane = tools::ArcDrawingPlane(start, tools::ArcCandidatePlanes(start), current);
    ASSERT_TRUE(plane.has_value());
    EXPECT_NEAR(std::abs(plane->normal.z), 1.0, 1e-12);
}

}  // namespace
