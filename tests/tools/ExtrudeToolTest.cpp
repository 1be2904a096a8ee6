// The Extrude tool on a unit cube seen obliquely from above (perspective): picking the
// top, drags and clicks, typed and revised distances, snapping, texts and the preview.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <string>
#include <variant>
#include <vector>

#include "ToolTestSession.h"
#include "fixtures/ModelFixtures.h"
#include "model/Geometry.h"
#include "tools/BuiltinRegistration.h"
#include "tools/BuiltinToolTable.h"
#include "tools/ExtrudeTool.h"
#include "tools/PaintSource.h"
#include "tools/Tools.h"
#include "tools/ToolKey.h"
#include "viewport/PickHelper.h"

namespace {

using tool_test::Point;
using tool_test::Screen;
using tool_test::Session;
using tools::ExtrudeTool;
using State = ExtrudeTool::State;

// Looks at the cube's centre from the front, right and above.
drawing::Camera Oblique() { return drawing::Camera({3, -4, 4}, {0.5, 0.5, 0.5}, {0, 0, 1}, true, 45); }

// Members are built in declaration order: the cube must come first because the session is
// constructed from its model. Every test creates a fresh one, so no pull or undo entry carries
// over from one test to the next.
struct CubeSession {
    fixtures::UnitCube cube = fixtures::MakeUnitCube();
    Session session{cube.model};
    ExtrudeTool tool;

    // The camera is set here so that every screen point a test asks for is projected through the
    // oblique view. A point taken before a later camera change keeps its old pixel, which the
    // orbit test makes use of.
    CubeSession() { session.View().GetCamera() = Oblique(); }
    Screen TopCentre() { return session.ScreenOf({0.5, 0.5, 1}); }
    tools::ToolContext Context() { return session.Context(); }
};

// The start value lies below any model height used here, so the first vertex replaces it. As the
// maximum over all vertices, the result also drops when the cube's top is pushed down, for example
// from 1 to 0.5.
double TopHeight(const model::Model& model) {
    double z = -1e300;
    for (const model::Vertex& v : model.GetEntities().GetVertices()) z = std::max(z, v.GetPosition().z);
    return z;
}

// A cube whose top was pulled must still have six faces. A higher count would mean that the pull
// left the old top behind or added new walls instead of stretching the existing ones.
std::size_t FaceCount(const model::Model& model) { return model.GetEntities().GetFaces().size(); }

// Screen y grows downward, so going up subtracts: 150 pixels above y = 400 is y = 250. A negative
// count gives a point below, which the tests use to push the face down.
Screen Above(Screen at, float pixels) { return {at.x, at.y - pixels}; }

// Sends one character per event, as a keyboard would. Only an error result fails here; whether the
// tool handled the character is left to the caller. A failed assertion leaves this helper but not
// the calling test.
void Type(CubeSession& s, std::string_view text) {
    for (const char c : text) ASSERT_TRUE(s.tool.OnText(s.Context(), std::uint32_t(c)).has_value());
}

// The result reaches the session before the caller checks it, so the model is already up to date
// when the test measures it. The same result is returned so that its changes and error can still
// be inspected.
tools::ToolResult Enter(CubeSession& s) {
    auto result = s.tool.OnKeyDown(s.Context(), tools::ToolKey::kEnter, false, 0);
    s.session.Apply(result);
    return result;
}

// The press alone starts the pull, and because the button comes up 150 pixels away, the release
// ends it. The test follows one drag from press to undo entry.
TEST(ExtrudeTool, DragPastFourPixelsCommitsAtTheRelease) {
    CubeSession s;
    const Screen top = s.TopCentre();
    auto pressed = s.tool.OnLeftDown(s.Context(), 0, top);
    ASSERT_TRUE(pressed.has_value());
    EXPECT_TRUE(pressed->handled);
    EXPECT_EQ(s.tool.GetState(), State::Pulling);
    ASSERT_TRUE(s.tool.OnPointerMove(s.Context(), 0, Above(top, 150)).has_value());
    auto released = s.tool.OnLeftUp(s.Context(), 0, Above(top, 150));
    ASSERT_TRUE(released.has_value()) << released.error().message;
    ASSERT_TRUE(released->changes.has_value());
    // The tool hands its changes back in the result, and the session applies them. The undo name
    // and the geometry are therefore checked after this call.
    s.session.Apply(released);
    EXPECT_EQ(s.tool.GetState(), State::Committed);
    EXPECT_EQ(s.session.Model().GetUndoName(), std::optional<std::string>("Extrude"));
    s.session.ExpectValid();
    EXPECT_EQ(FaceCount(s.session.Model()), 6u);
    EXPECT_GT(TopHeight(s.session.Model()), 1.0);
    // The top starts at z = 1, so the model must have moved by exactly the distance the tool
    // reports, not by a separately rounded one.
    EXPECT_NEAR(TopHeight(s.session.Model()), 1 + s.tool.GetDistance(), 1e-12);
}

// The first click leaves the pull open with no button held, moves then set the distance, and the
// second click commits it. The commit must come with the second release.
TEST(ExtrudeTool, ClickStartsPullingAndASecondClickCommits) {
    CubeSession s;
    const Screen top = s.TopCentre();
    ASSERT_TRUE(s.tool.OnLeftDown(s.Context(), 0, top).has_value());
    // 4.0 px away is still a click.
    auto released = s.tool.OnLeftUp(s.Context(), 0, {top.x, top.y - 4.0f});
    ASSERT_TRUE(released.has_value());
    // A release this close to the press must not commit: the tool stays in the pull and returns no
    // changes.
    EXPECT_FALSE(released->changes.has_value());
    EXPECT_EQ(s.tool.GetState(), State::Pulling);
    ASSERT_TRUE(s.tool.OnPointerMove(s.Context(), 0, Above(top, 150)).has_value());
    // This press and the release after it share one pixel, so the second click commits without any
    // drag of its own.
    ASSERT_TRUE(s.tool.OnLeftDown(s.Context(), 0, Above(top, 150)).has_value());
    auto second = s.tool.OnLeftUp(s.Context(), 0, Above(top, 150));
    ASSERT_TRUE(second.has_value()) << second.error().message;
    ASSERT_TRUE(second->changes.has_value());
    s.session.Apply(second);
    s.session.ExpectValid();
    EXPECT_EQ(FaceCount(s.session.Model()), 6u);
    EXPECT_GT(TopHeight(s.session.Model()), 1.0);
}

// The unit cube with a lone line from (3, 0, 0) to (3, 1, 0) beside it.
TEST(ExtrudeTool, PressesOffAFaceAreUnhandled) {
    model::ModelBuilder builder;
    const model::Entities root = builder.GetEntities();
    fixtures::AddCube(builder, root, {0, 0, 0}, 1);
    fixtures::AddSegment(builder, root, {3, 0, 0}, {3, 1, 0});
    Session session(fixtures::Finish(builder));
    session.View().GetCamera() = Oblique();
    ExtrudeTool tool;
    struct Case {
        const char* name;
        Screen at;
    };
    const Case cases[] = {
        {"empty space", {5, 5}},
        {"a lone edge", session.ScreenOf({3, 0.5, 0})},
    };
    // Checks the test's own setup: the pixel must really hit the lone edge and nothing else, or
    // this case would only repeat the empty space one. A failed pick counts as zero hits.
    viewport::PickHelper picker = session.View().MakePickHelper(session.Path());
    ASSERT_EQ(picker.PickPoint(cases[1].at, 6).value_or(0), 1u);
    ASSERT_EQ(picker.GetLeafAt(0)->GetKind(), model::EntityKind::Edge);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto pressed = tool.OnLeftDown(session.Context(), 0, c.at);
        ASSERT_TRUE(pressed.has_value());
        // Missing a face is not an error: the result holds a value with handled false. The tool
        // stays idle, which is why one tool can serve both cases.
        EXPECT_FALSE(pressed->handled);
        EXPECT_EQ(tool.GetState(), State::Idle);
    }
    session.ExpectValid();
}

// The square inside a component instance inside a group, seen from above while the root
// is edited: only faces of the edited context can be pulled.
TEST(ExtrudeTool, FacesOfNestedContainersCannotBePicked) {
    Session session(fixtures::MakeGroupWithInstance().model);
    session.View().GetCamera() = tool_test::TopDown(9, 1);
    const Screen at = session.ScreenOf({9, 1, 1});
    viewport::PickHelper picker = session.View().MakePickHelper(session.Path());
    // Proves that a face does lie under the pointer. Without this the press could go unhandled
    // simply because the pixel was empty, and the test would say nothing about nested containers.
    ASSERT_GT(picker.PickPoint(at, 6).value_or(0), 0u);
    ASSERT_EQ(picker.GetLeafAt(0)->GetKind(), model::EntityKind::Face);
    ExtrudeTool tool;
    auto pressed = tool.OnLeftDown(session.Context(), 0, at);
    ASSERT_TRUE(pressed.has_value());
    EXPECT_FALSE(pressed->handled);
    EXPECT_EQ(tool.GetState(), State::Idle);
    session.ExpectValid();
}

TEST(ExtrudeTool, TypedDistancesFollowTheLastDrag) {
    // The sign of a typed value is relative to the last drag direction. From the top at 1, "2"
    // after pulling up gives 1 + 2 = 3 and "-0.5" gives 0.5, while "0.5" after pushing down also
    // gives 1 - 0.5 = 0.5.
    struct Case {
        const char* name;
        const char* text;
        float drag_pixels;  // up on screen pulls the top up
        double top;         // height of the cube after the commit
    };
    const Case cases[] = {
        {"2 after pulling up", "2", 150, 3},
        {"2mm after pulling up", "2mm", 150, 1.002},
        {"-0.5 after pulling up pushes down", "-0.5", 150, 0.5},
        {"0.5 after pushing down pushes down", "0.5", -80, 0.5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CubeSession s;
        const Screen top = s.TopCentre();
        ASSERT_TRUE(s.tool.OnLeftDown(s.Context(), 0, top).has_value());
        // Releasing on the press pixel counts as a click, so the pull stays open and the next move
        // can set the direction without committing.
        ASSERT_TRUE(s.tool.OnLeftUp(s.Context(), 0, top).has_value());
        ASSERT_TRUE(s.tool.OnPointerMove(s.Context(), 0, Above(top, c.drag_pixels)).has_value());
        // The keyboard is captured only once typing has begun; an open pull by itself does not
        // claim it.
        EXPECT_FALSE(s.tool.CapturesKeyboard());
        Type(s, c.text);
        EXPECT_TRUE(s.tool.CapturesKeyboard());
        // While typing, the value field shows the raw text, such as "2mm", and not a formatted
        // distance.
        EXPECT_EQ(s.tool.ValueText(), c.text);
        auto committed = Enter(s);
        ASSERT_TRUE(committed.has_value()) << committed.error().message;
        ASSERT_TRUE(committed->changes.has_value()) << s.tool.StatusText() << " " << s.tool.GetDistance();
        s.session.ExpectValid();
        EXPECT_EQ(FaceCount(s.session.Model()), 6u);
        EXPECT_NEAR(TopHeight(s.session.Model()), c.top, 1e-12);
    }
}

TEST(ExtrudeTool, InvalidTypedTextShowsTheDistanceMessage) {
    CubeSession s;
    const Screen top = s.TopCentre();
    ASSERT_TRUE(s.tool.OnLeftDown(s.Context(), 0, top).has_value());
    ASSERT_TRUE(s.tool.OnLeftUp(s.Context(), 0, top).has_value());
    // A letter cannot start a value.
    auto letter = s.tool.OnText(s.Context(), 'x');
    ASSERT_TRUE(letter.has_value());
    // The refused letter is reported as unhandled and leaves the value field showing the current
    // distance, still zero because the pointer has not moved.
    EXPECT_FALSE(letter->handled);
    EXPECT_EQ(s.tool.ValueText(), "0.000 m");
    // Once a digit has opened the value, the bad letter is taken into the text. The text as a
    // whole is then invalid, and both the status and the hint switch to the message.
    Type(s, "2x");
    const std::string message = "Enter a distance, optionally followed by mm, cm, m, in, ft, or yd.";
    EXPECT_EQ(s.tool.StatusText(), message);
    EXPECT_EQ(s.tool.Hint().text, message);
    EXPECT_TRUE(s.tool.Hint().keys.empty());
    auto enter = Enter(s);
    ASSERT_TRUE(enter.has_value());
    // Enter is consumed even though the text is invalid, but it yields no changes, so the model
    // and its undo list stay as they were.
    EXPECT_TRUE(enter->handled);
    EXPECT_FALSE(enter->changes.has_value());
    EXPECT_FALSE(s.session.Model().CanUndo());
    s.session.ExpectValid();
    EXPECT_EQ(FaceCount(s.session.Model()), 6u);
}

// After a drag commit, a typed value revises the pull inside its one "Extrude" entry; a
// typed 0 restores the model before the pull and stays revisable.
TEST(ExtrudeTool, TypingAfterACommitRevisesInOneUndoStep) {
    struct Case {
        const char* text;
        double top;
    };
    // A revised value counts from the face as it was before the pull, at z = 1, and not from the
    // committed top: "3" gives 1 + 3 = 4 whatever the drag reached, and "0" gives 1.
    for (const Case c : {Case{"3", 4}, Case{"0", 1}}) {
        SCOPED_TRACE(c.text);
        CubeSession s;
        const Screen top = s.TopCentre();
        ASSERT_TRUE(s.tool.OnLeftDown(s.Context(), 0, top).has_value());
        ASSERT_TRUE(s.tool.OnPointerMove(s.Context(), 0, Above(top, 150)).has_value());
        s.session.Apply(s.tool.OnLeftUp(s.Context(), 0, Above(top, 150)));
        ASSERT_EQ(s.tool.GetState(), State::Committed);
        Type(s, c.text);
        auto revised = Enter(s);
        ASSERT_TRUE(revised.has_value()) << revised.error().message;
        // Even the typed 0 must return changes, because the committed drag has to be taken back in
        // the model.
        ASSERT_TRUE(revised->changes.has_value());
        EXPECT_EQ(s.tool.GetState(), State::Committed);
        EXPECT_EQ(s.session.Model().GetUndoName(), std::optional<std::string>("Extrude"));
        s.session.ExpectValid();
        EXPECT_NEAR(TopHeight(s.session.Model()), c.top, 1e-12);
        EXPECT_EQ(FaceCount(s.session.Model()), 6u);
        // One undo must empty the list. If the revision had added an entry of its own, the drag's
        // entry would still be there and CanUndo would stay true.
        s.session.Undo();
        EXPECT_FALSE(s.session.Model().CanUndo());
        s.session.ExpectValid();
        EXPECT_NEAR(TopHeight(s.session.Model()), 1, 1e-12);
        // The undo makes the next event reset the tool.
        ASSERT_TRUE(s.tool.OnPointerMove(s.Context(), 0, {5, 5}).has_value());
        EXPECT_EQ(s.tool.GetState(), State::Idle);
    }
}

// Enter with the pull still at zero is handled and ends it in the idle state without changes. This
// differs from typing 0 after a commit, where the existing entry is revised and the tool stays
// committed.
TEST(ExtrudeTool, CommitAtZeroLeavesNoEntry) {
    CubeSession s;
    const Screen top = s.TopCentre();
    ASSERT_TRUE(s.tool.OnLeftDown(s.Context(), 0, top).has_value());
    ASSERT_TRUE(s.tool.OnLeftUp(s.Context(), 0, top).has_value());
    auto committed = Enter(s);
    ASSERT_TRUE(committed.has_value());
    EXPECT_TRUE(committed->handled);
    EXPECT_FALSE(committed->changes.has_value());
    EXPECT_EQ(s.tool.GetState(), State::Idle);
    EXPECT_FALSE(s.session.Model().CanUndo());
    s.session.ExpectValid();
}

TEST(ExtrudeTool, DraggingDownStopsAtTheBottom) {
    CubeSession s;
    const Screen top = s.TopCentre();
    ASSERT_TRUE(s.tool.OnLeftDown(s.Context(), 0, top).has_value());
    ASSERT_TRUE(s.tool.OnPointerMove(s.Context(), 0, Above(top, -400)).has_value());
    EXPECT_EQ(s.tool.GetDistance(), -1.0);
}

// Walks through idle, pulling and committed in turn, since the status, the hint and the listed
// keys all depend on the state. The press alone is enough to switch to the pulling texts.
TEST(ExtrudeTool, TextsFollowTheState) {
    CubeSession s;
    EXPECT_EQ(s.tool.StatusText(), "Click a face to extrude, or drag it to set the distance.");
    EXPECT_EQ(s.tool.Hint().text, "Click a face to extrude, or drag to set distance.");
    EXPECT_TRUE(s.tool.Hint().keys.empty());
    const Screen top = s.TopCentre();
    ASSERT_TRUE(s.tool.OnLeftDown(s.Context(), 0, top).has_value());
    EXPECT_EQ(s.tool.StatusText(),
              "Click or release to finish; type a distance and Enter. Shift holds inference. Esc cancels.");
    EXPECT_EQ(s.tool.Hint().text, "Click or release to finish; type distance.");
    // Asserted, not expected, because the checks below index into the keys and must not run with
    // fewer entries.
    ASSERT_EQ(s.tool.Hint().keys.size(), 3u);
    EXPECT_EQ(s.tool.Hint().keys[0].key1, "ENTER");
    EXPECT_EQ(s.tool.Hint().keys[0].action, "Apply value");
    EXPECT_EQ(s.tool.Hint().keys[1].key1, "SHIFT");
    EXPECT_EQ(s.tool.Hint().keys[1].action, "Lock inference");
    EXPECT_EQ(s.tool.Hint().keys[2].key1, "ESC");
    EXPECT_EQ(s.tool.Hint().keys[2].action, "Cancel");
    ASSERT_TRUE(s.tool.OnPointerMove(s.Context(), 0, Above(top, 150)).has_value());
    s.session.Apply(s.tool.OnLeftUp(s.Context(), 0, Above(top, 150)));
    EXPECT_EQ(s.tool.StatusText(), "Type a distance to revise the extrusion, or click a face to start another.");
    EXPECT_EQ(s.tool.Hint().text, "Type distance to revise, or click another face.");
    ASSERT_EQ(s.tool.Hint().keys.size(), 1u);
    EXPECT_EQ(s.tool.Hint().keys[0].key1, "ENTER");
    // Cancelling after the commit returns the tool to idle, and the model must still be valid
    // afterwards.
    s.tool.Cancel(s.Context(), tools::CancelReason::kEscape);
    EXPECT_EQ(s.tool.GetState(), State::Idle);
    s.session.ExpectValid();
}

TEST(ExtrudeTool, PreviewDrawsEachPlannedFaceThenTheDashedPullLine) {
    CubeSession s;
    const Screen top = s.TopCentre();
    ASSERT_TRUE(s.tool.OnLeftDown(s.Context(), 0, top).has_value());
    ASSERT_TRUE(s.tool.OnPointerMove(s.Context(), 0, Above(top, 150)).has_value());
    // Clears whatever is already in the overlay, so that the count below covers just what this one
    // DrawOverlay call adds.
    s.session.View().ClearOverlay();
    s.tool.DrawOverlay(s.Context());
    std::vector<drawing::WorldPrimitive> world;
    for (const auto& primitive : s.session.View().GetOverlayPrimitives())
        if (const auto* w = std::get_if<drawing::WorldPrimitive>(&primitive)) world.push_back(*w);
    // Pulling the top of a box: the cap and four taller walls, each a fill and one outline.
    ASSERT_EQ(world.size(), 5u * 2 + 1);
    // Fills sit at even indices and their outlines right after them, so the five faces take 0 to 9
    // and the pull line is at 10.
    for (std::size_t i = 0; i < 10; i += 2) {
        EXPECT_EQ(world[i].kind, drawing::kTriangles);
        EXPECT_EQ(world[i].color, (drawing::Color{0.2f, 0.5f, 1.0f, 0.25f}));
        // A four-sided face splits into two triangles, which makes 6 points. Its outline has 5
        // points because the first corner is repeated to close the loop.
        EXPECT_EQ(world[i].points.size(), 6u);
        EXPECT_EQ(world[i + 1].kind, drawing::kPolyline);
        EXPECT_EQ(world[i + 1].color, (drawing::Color{0.1f, 0.35f, 1.0f, 1.0f}));
        EXPECT_EQ(world[i + 1].line_width, 2.0f);
        EXPECT_EQ(world[i + 1].points.size(), 5u);
    }
    const drawing::WorldPrimitive& line = world.back();
    EXPECT_EQ(line.kind, drawing::kPolyline);
    EXPECT_EQ(line.line_pattern, drawing::kDashed);
    EXPECT_EQ(line.line_width, 2.0f);
    EXPECT_EQ(line.color, (drawing::Color{0.2f, 0.2f, 0.2f, 1.0f}));
    ASSERT_EQ(line.points.size(), 2u);
    // The top's normal points along +z, so the rise from the line's first point to its second
    // equals the signed distance. Swapped ends would turn the sign around.
    EXPECT_NEAR(line.points[1].z - line.points[0].z, s.tool.GetDistance(), 1e-12);
}

TEST(ExtrudeTool, PreviewPolygonSkipsEmptyRingsAndDrawsNothingWithoutNormal) {
    Session session(fixtures::MakeUnitSquare().model);
    viewport::View& view = session.View();
    // A 4 by 4 square with a 2 by 2 hole, followed by an empty ring. The hole winds clockwise,
    // against the outer ring.
    const model::detail::Polygon holed{{{0, 0, 0}, {4, 0, 0}, {4, 4, 0}, {0, 4, 0}},
                                       {{1, 1, 0}, {1, 3, 0}, {3, 3, 0}, {3, 1, 0}},
                                       {}};
    view.ClearOverlay();
    tools::DrawPreviewPolygon(view, holed);
    const auto& primitives = view.GetOverlayPrimitives();
    // One fill plus an outline for each of the two rings that have points; the empty ring adds
    // nothing.
    ASSERT_EQ(primitives.size(), 3u);
    const auto& fill = std::get<drawing::WorldPrimitive>(primitives[0]);
    // Sums signed triangle areas: 16 for the square less 4 for the hole is 12. A fill that covered
    // the hole would give 16, and a triangle with flipped winding would subtract from the sum.
    double area = 0;
    for (std::size_t i = 0; i + 2 < fill.points.size(); i += 3)
        area += 0.5 * Cross(fill.points[i + 1] - fill.points[i], fill.points[i + 2] - fill.points[i]).z;
    EXPECT_NEAR(area, 12, 1e-12);
    view.ClearOverlay();
    // Three points on one line span no plane and so have no normal. Neither this polygon nor the
    // one without rings may leave anything in the overlay.
    tools::DrawPreviewPolygon(view, {{{0, 0, 0}, {1, 0, 0}, {2, 0, 0}}});
    tools::DrawPreviewPolygon(view, {});
    EXPECT_TRUE(view.GetOverlayPrimitives().empty());
}

// The overlay's world primitives, in drawing order.
std::vector<drawing::WorldPrimitive> WorldPrimitives(const viewport::View& view) {
    // Holds copies, so a caller can clear the overlay, draw again and still compare the earlier
    // primitives with the new ones.
    std::vector<drawing::WorldPrimitive> world;
    for (const auto& primitive : view.GetOverlayPrimitives())
        if (const auto* w = std::get_if<drawing::WorldPrimitive>(&primitive)) world.push_back(*w);
    return world;
}

// Pulling a many-sided face with a hole, up and down: from move to move the preview takes
// the triangles of its cap and base from the move before. At every distance it must draw
// exactly what a fresh plan's polygons, each triangulated afresh, draw, then the pull line.
TEST(ExtrudeTool, PreviewReusedAcrossMovesDrawsTheFreshPlan) {
    fixtures::StarWithHole star = fixtures::MakeStarWithHole(40);
    Session session(std::move(star.model));
    session.View().GetCamera() = drawing::Camera({3, -4, 4}, {0, 0, 0}, {0, 0, 1}, true, 45);
    viewport::View& view = session.View();
    ExtrudeTool tool;
    // The press has to land on the star's surface. The state check below proves it does, because a
    // press off a face would leave the tool idle.
    const Screen press = session.ScreenOf({0.45, 0.05, 0});
    ASSERT_TRUE(tool.OnLeftDown(session.Context(), 0, press).has_value());
    ASSERT_EQ(tool.GetState(), State::Pulling);
    bool pulled_up = false;
    bool pushed_down = false;
    // All moves belong to one pull, since the button is never released. They include one-pixel
    // steps, changes of direction and a return to the press point, so triangles kept from one move
    // meet both similar and very different distances.
    for (const float pixels : {12.0f, 30.0f, 31.0f, -20.0f, -45.0f, -44.0f, 8.0f, 0.0f, 25.0f}) {
        SCOPED_TRACE(pixels);
        ASSERT_TRUE(tool.OnPointerMove(session.Context(), 0, Above(press, pixels)).has_value());
        view.ClearOverlay();
        tool.DrawOverlay(session.Context());
        const std::vector<drawing::WorldPrimitive> drawn = WorldPrimitives(view);

        const double distance = tool.GetDistance();
        pulled_up = pulled_up || distance > 0.01;
        pushed_down = pushed_down || distance < -0.01;
        // The plan uses the distance the tool reports, so the comparison does not depend on how
        // pixels become metres. Nothing has been committed, so star.face is still the face that
        // the tool started from.
        const auto plan = model::detail::PlanExtrusion(star.face, distance, cgmath::Affine3<double>::Identity());
        ASSERT_TRUE(plan.has_value()) << plan.error().message;
        view.ClearOverlay();
        for (const auto& polygon : model::detail::PlanPreviewPolygons(*plan).polygons)
            tools::DrawPreviewPolygon(view, polygon);
        const std::vector<drawing::WorldPrimitive> fresh = WorldPrimitives(view);
        // The one extra primitive is the pull line, which the tool draws last. The fresh polygons
        // must therefore match index by index from 0.
        ASSERT_EQ(drawn.size(), fresh.size() + 1);
        for (std::size_t i = 0; i < fresh.size(); ++i) EXPECT_EQ(drawn[i], fresh[i]) << "primitive " << i;
    }
    // Makes sure the loop covered both directions. If every move had gone one way, the comparisons
    // could pass without testing the other.
    EXPECT_TRUE(pulled_up && pushed_down);
}

// A square beside an upright rectangle in x = 1 whose top edge the pulled cap would share:
// the publication refuses, and the second commit reports the same reason, not a stale plan.
TEST(ExtrudeTool, RefusedCommitReportsTheRealReasonEachTime) {
    model::ModelBuilder builder;
    const model::Entities root = builder.GetEntities();
    const model::Face square = fixtures::AddSquare(builder, root, {0, 0, 0});
    // The rectangle spans z 0.2 to 1. A pull of 1 puts the cap's edge at x = 1, z = 1, where the
    // cap, the new wall and this rectangle would all meet: three faces on one edge.
    fixtures::AddPolygonFace(builder, root, {{{1, 0, 0.2}, {1, 1, 0.2}, {1, 1, 1}, {1, 0, 1}}});
    Session session(fixtures::Finish(builder));
    session.View().GetCamera() = drawing::Camera({0.5, 0.5, 10}, {0.5, 0.5, 0}, {0, 1, 0}, true, 45);
    ExtrudeTool tool;
    const Screen centre = session.ScreenOf({0.3, 0.5, 0});
    ASSERT_TRUE(tool.OnLeftDown(session.Context(), 0, centre).has_value());
    ASSERT_TRUE(tool.OnLeftUp(session.Context(), 0, centre).has_value());
    for (const char c : std::string("1")) ASSERT_TRUE(tool.OnText(session.Context(), std::uint32_t(c)).has_value());
    // Nothing is typed between the attempts, so the second Enter can give the same refusal only if
    // the first one left the pull and its text in place.
    for (int attempt = 0; attempt < 2; ++attempt) {
        SCOPED_TRACE(attempt);
        auto committed = tool.OnKeyDown(session.Context(), tools::ToolKey::kEnter, false, 0);
        // This refusal comes back as an error. Invalid text and distances that the planner rejects
        // instead give a handled result without changes.
        ASSERT_FALSE(committed.has_value());
        EXPECT_EQ(committed.error().code, 6);
        EXPECT_EQ(committed.error().message, "extrusion would create a nonmanifold boundary");
    }
    EXPECT_FALSE(session.Model().CanUndo());
    session.ExpectValid();
    EXPECT_EQ(session.Model().GetEntities().GetFaces().size(), 2u);
    EXPECT_TRUE(square.IsValid());
}

}  // namespace

namespace {

TEST(ExtrudeTool, IsTheRegisteredPushPullTool) {
    // Registering the tools needs a paint source, and this one has neither a colour nor a
    // material. It is declared before the tools and is therefore destroyed after them.
    struct NoPaint final : tools::PaintSource {
        std::optional<model::Color> CurrentColor() const override { return std::nullopt; }
        std::optional<model::Material> CurrentMaterial() const override { return std::nullopt; }
    } paint;
    tools::Tools tools;
    ASSERT_TRUE(tools::RegisterBuiltinTools(tools, paint).has_value());
    // The pointer cast gives null for a different tool type, so this checks which class is
    // registered under the key and not just that an entry exists.
    EXPECT_NE(dynamic_cast<ExtrudeTool*>(tools.Find(tools::builtin::kExtrude)->tool.get()), nullptr);
}

}  // namespace

namespace {

// The unit cube and a 2 m cube at x 2..4 beside it (top at z = 2), seen obliquely.
struct TwoCubes {
    model::Model model;
    model::Face top;
};
TwoCubes MakeTwoCubes() {
    model::ModelBuilder builder;
    const model::Entities root = builder.GetEntities();
    const fixtures::Cube small = fixtures::AddCube(builder, root, {0, 0, 0}, 1);
    fixtures::AddCube(builder, root, {2, 0, 0}, 2);
    return {fixtures::Finish(builder), small.faces[fixtures::Cube::kTop]};
}

// The reported point is the snapped one itself (a corner reported as an endpoint is that
// corner), as every drawing tool reports it: it once was the snapped height carried back
// onto the pull line through the anchor, so Push/Pull and Line named different model
// points for the same pixel and the same inference.
TEST(ExtrudeTool, DistanceSnapsToVerticesEdgesAndParallelFaces) {
    struct Case {
        const char* name;
        Point over;
        bool snaps;
        double distance;
        double tolerance;  // of the reported point: exact at a vertex, a pixel's worth elsewhere
    };
    // The pull starts at z = 1, so the expected distance is the target's height less 1: 2 - 1 = 1
    // for the top and its corner, 1.6 - 1 = 0.6 for the point on the edge. The front face is not
    // parallel to the pulled one and must not snap.
    const Case cases[] = {
        {"the tall cube's top (parallel)", {3, 1, 2}, true, 1, 1e-2},
        {"the tall cube's top corner", {2, 0, 2}, true, 1, 1e-12},
        {"a vertical edge of the tall cube", {4, 0, 1.6}, true, 0.6, 1e-2},
        {"the tall cube's front (not parallel)", {3, 0, 1.5}, false, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TwoCubes cubes = MakeTwoCubes();
        Session session(cubes.model);
        session.View().GetCamera() = Oblique();
        ExtrudeTool tool;
        const Screen top = session.ScreenOf({0.5, 0.5, 1});
        ASSERT_TRUE(tool.OnLeftDown(session.Context(), 0, top).has_value());
        auto moved = tool.OnPointerMove(session.Context(), 0, session.ScreenOf(c.over));
        ASSERT_TRUE(moved.has_value()) << moved.error().message;
        if (!c.snaps) {
            // Without a snap the move reports no point and leaves the status text empty, although
            // the distance still follows the pointer.
            EXPECT_FALSE(moved->point.has_value());
            EXPECT_EQ(session.View().GetStatusText(), "");
            // Shift without a snap holds nothing.
            const double free = tool.GetDistance();
            ASSERT_TRUE(tool.OnKeyDown(session.Context(), tools::ToolKey::kShift, false, tools::kModifierShift));
            ASSERT_TRUE(tool.OnPointerMove(session.Context(), tools::kModifierShift, {5, 320}).has_value());
            EXPECT_NE(tool.GetDistance(), free);
            continue;
        }
        EXPECT_NEAR(tool.GetDistance(), c.distance, 1e-6);
        EXPECT_EQ(session.View().GetStatusText(), "Perpendicular to face");
        ASSERT_TRUE(moved->point.has_value());
        ASSERT_FALSE(moved->point->inferences.empty());
        EXPECT_EQ(moved->point->inferences.back(), 22u);
        EXPECT_NEAR(moved->point->model_point.z, 1 + tool.GetDistance(), 1e-12);
        // For the corner case the point must be at x = 2, y = 0. The pull line's own 0.5, 0.5
        // would fail here even though the height is the same.
        EXPECT_NEAR(moved->point->model_point.x, c.over.x, c.tolerance);
        EXPECT_NEAR(moved->point->model_point.y, c.over.y, c.tolerance);
        EXPECT_NEAR(moved->point->model_point.z, c.over.z, c.tolerance);

        // Shift holds the snapped distance while the pointer moves on; releasing lets go.
        ASSERT_TRUE(tool.OnKeyDown(session.Context(), tools::ToolKey::kShift, false, tools::kModifierShift)->handled);
        const double held = tool.GetDistance();
        ASSERT_TRUE(tool.OnPointerMove(session.Context(), tools::kModifierShift, {5, 320}).has_value());
        // Compared exactly: the held distance must be kept as it is, not worked out again from the
        // new pointer position.
        EXPECT_EQ(tool.GetDistance(), held);
        ASSERT_TRUE(tool.OnKeyUp(session.Context(), tools::ToolKey::kShift, 0)->handled);
        // The same pixel as the held move, so the change in distance can only come from letting go
        // of Shift.
        ASSERT_TRUE(tool.OnPointerMove(session.Context(), 0, {5, 320}).has_value());
        EXPECT_NE(tool.GetDistance(), held);
    }
}

// Looking straight down the normal, the distance follows the pointer's height on screen:
// h pixels up give h times the visible height at the anchor over the view height.
TEST(ExtrudeTool, AlongTheViewTheDistanceFollowsThePointerHeight) {
    struct Case {
        const char* name;
        bool perspective;
        double metres_per_pixel;
    };
    // Half of the 45 degree view angle. The eye at z = 10 is 9 from the anchor at z = 1, so in
    // perspective 100 pixels give 100 * 2 * 9 * 0.4142 / 640, about 1.165. The parallel case uses
    // the full 10 and gives about 1.294.
    const double half = std::tan(22.5 * std::numbers::pi / 180);
    const Case cases[] = {
        {"perspective: 2 |eye - anchor| tan(f/2) / height", true, 2 * 9 * half / 640},
        {"parallel: visible height / height", false, 2 * 10 * half / 640},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Session session(fixtures::MakeUnitCube().model);
        session.View().GetCamera() = drawing::Camera({0.5, 0.5, 10}, {0.5, 0.5, 0}, {0, 1, 0}, c.perspective, 45);
        ExtrudeTool tool;
        const Screen top = session.ScreenOf({0.5, 0.5, 1});
        ASSERT_TRUE(tool.OnLeftDown(session.Context(), 0, top).has_value());
        ASSERT_TRUE(tool.OnLeftUp(session.Context(), 0, top).has_value());
        // The 200 pixels sideways must not count; just the 100 upward ones enter the expected
        // distance.
        ASSERT_TRUE(tool.OnPointerMove(session.Context(), 0, {top.x + 200, top.y - 100}).has_value());
        EXPECT_NEAR(tool.GetDistance(), 100 * c.metres_per_pixel, 1e-9);
    }
}

// An orbit (a temporary tool) in the middle of a pull: the pending press is forgotten and
// the distance goes on from where it was.
TEST(ExtrudeTool, OrbitMidPullContinuesWithoutAJump) {
    CubeSession s;
    const Screen top = s.TopCentre();
    ASSERT_TRUE(s.tool.OnLeftDown(s.Context(), 0, top).has_value());
    ASSERT_TRUE(s.tool.OnPointerMove(s.Context(), 0, Above(top, 150)).has_value());
    const double before = s.tool.GetDistance();
    s.tool.OnSuspend(s.Context());
    // After this change the same pixel looks along another line through the model. Measuring
    // against the old reference would make the distance jump.
    s.session.View().GetCamera() = drawing::Camera({4, -3, 5}, {0.5, 0.5, 0.5}, {0, 0, 1}, true, 45);
    s.tool.OnResume(s.Context());
    auto released = s.tool.OnLeftUp(s.Context(), 0, Above(top, 150));
    ASSERT_TRUE(released.has_value());
    // The button went down before the suspension, so its release must not commit, although it is
    // 150 pixels from the press and would otherwise end a drag.
    EXPECT_FALSE(released->handled);
    // The first move after resuming sets the new reference for the pull, so it must leave the
    // distance unchanged.
    ASSERT_TRUE(s.tool.OnPointerMove(s.Context(), 0, Above(top, 150)).has_value());
    EXPECT_NEAR(s.tool.GetDistance(), before, 1e-12);
    EXPECT_EQ(s.tool.GetState(), State::Pulling);
    s.session.ExpectValid();
}

TEST(ExtrudeTool, PlannerRefusalsShowAsMessages) {
    {
        SCOPED_TRACE("a typed distance past the bottom");
        CubeSession s;
        const Screen top = s.TopCentre();
        ASSERT_TRUE(s.tool.OnLeftDown(s.Context(), 0, top).has_value());
        ASSERT_TRUE(s.tool.OnLeftUp(s.Context(), 0, top).has_value());
        Type(s, "-2");
        // The cube is 1 deep, so -2 would pass through its bottom. The refusal shows while typing,
        // before Enter is pressed.
        EXPECT_EQ(s.tool.StatusText(), "extrusion distance exceeds the opposite face");
        auto enter = Enter(s);
        ASSERT_TRUE(enter.has_value());
        EXPECT_TRUE(enter->handled);
        EXPECT_FALSE(enter->changes.has_value());
        s.session.ExpectValid();
        EXPECT_EQ(FaceCount(s.session.Model()), 6u);
    }
    {
        SCOPED_TRACE("a face overlapping a coplanar face cannot be picked");
        model::ModelBuilder builder;
        const model::Entities root = builder.GetEntities();
        fixtures::AddSquare(builder, root, {0, 0, 0});
        fixtures::AddSquare(builder, root, {0.5, 0.5, 0});
        Session session(fixtures::Finish(builder));
        session.View().GetCamera() = tool_test::TopDown(0.5, 0.5);
        ExtrudeTool tool;
        // The point (0.2, 0.2) lies in the first square only, outside the shared area from 0.5 to
        // 1. The press is still refused, because the overlap counts for the whole face and not
        // just for the spot under the pointer.
        auto pressed = tool.OnLeftDown(session.Context(), 0, session.ScreenOf({0.2, 0.2, 0}));
        // A face was hit but cannot be extruded, so the press returns an error with a reason,
        // while a press off any face is merely unhandled.
        ASSERT_FALSE(pressed.has_value());
        EXPECT_EQ(pressed.error().code, 6);
        EXPECT_EQ(pressed.error().message, "extrusion source overlaps another coplanar face");
        EXPECT_EQ(tool.GetState(), State::Idle);
        session.ExpectValid();
    }
}

}  // namespace
