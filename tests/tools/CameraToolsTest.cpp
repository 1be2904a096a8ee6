// Orbit and Pan driven through a bound view: where the pivot goes, how far a
// drag turns or slides the camera, and the limits of the turntable orbit.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "fixtures/ModelFixtures.h"
#include "support/NearPoints.h"
#include "tools/CameraTools.h"
#include "tools/ToolTestSession.h"

namespace {

using tool_test::Point;
using tool_test::Screen;
using tool_test::Session;
using tools::kModifierCtrl;
using tools::kModifierShift;

double Degrees(double radians) { return radians * 180.0 / std::numbers::pi; }

// Elevation of the eye above its target, degrees.
double Elevation(const drawing::Camera& camera) {
    // Measured from the target, so an eye below it gives a negative elevation, down to -90
    // degrees.
    const Point offset = camera.GetEye() - camera.GetTarget();
    return Degrees(std::asin(offset.z / Length(offset)));
}

// Scaled to length 1, so a dot product with it is a depth along the line of sight.
Point Forward(const drawing::Camera& camera) { return Normalized(camera.GetTarget() - camera.GetEye()); }

// Drags from `from` by (dx, dy) pixels in `steps` equal moves.
void Drag(tools::Tool& tool, Session& session, Screen from, float dx, float dy, std::uint32_t modifiers = 0,
          int steps = 1) {
    // A failed check here leaves only this helper; the calling test goes on.
    ASSERT_TRUE(tool.OnLeftDown(session.Context(), modifiers, from)->handled);
    for (int i = 1; i <= steps; ++i) {
        // Each position is computed from the start, not from the previous one, so rounding does
        // not build up and the last move ends at the full (dx, dy).
        const Screen at{from.x + dx * float(i) / float(steps), from.y + dy * float(i) / float(steps)};
        ASSERT_TRUE(tool.OnPointerMove(session.Context(), modifiers, at).has_value());
    }
    // Releases at the starting point, not where the last move ended. The callers still find the
    // whole drag applied, so a release must not move the camera.
    ASSERT_TRUE(tool.OnLeftUp(session.Context(), modifiers, from)->handled);
}

// A press gives the orbit a new pivot distance without changing the picture. The target slides
// along the line of sight to the depth of the face under the pointer; it does not jump to the
// picked point, which would turn the camera.
TEST(OrbitTool, PressOnAFaceMovesThePivotToItsDepthWithoutAJump) {
    Session session(fixtures::MakeUnitSquare().model);
    drawing::Camera& camera = session.View().GetCamera();
    // A copy, while camera refers to the view's live camera; it serves as the reference and later
    // puts the camera back.
    const drawing::Camera before = camera;
    const Point on_face{0.7, 0.6, 0};
    const Screen pointer = session.ScreenOf(on_face);
    tools::OrbitTool orbit;

    ASSERT_TRUE(orbit.OnLeftDown(session.Context(), 0, pointer)->handled);
    EXPECT_EQ(camera.GetEye(), before.GetEye());
    near_points::ExpectPointNear(Forward(camera), Forward(before), 1e-12);
    // The depth is the part of the eye-to-face vector along the view direction, which is less than
    // the straight distance for a point off the centre.
    const double face_depth = Dot(on_face - before.GetEye(), Forward(before));
    EXPECT_NEAR(Length(camera.GetTarget() - camera.GetEye()), face_depth, 1e-6);
    EXPECT_NEAR(Length(session.ScreenOf(on_face) - pointer), 0.0, 1e-3);  // the picture did not move
    ASSERT_TRUE(orbit.OnLeftUp(session.Context(), 0, pointer)->handled);

    // A press in empty space keeps the target; so does a press without a document.
    camera = before;
    // No geometry lies under (5, 5), so there is no depth to take over. The other orbit tests
    // start their drags here to keep their pivot.
    ASSERT_TRUE(orbit.OnLeftDown(session.Context(), 0, {5, 5})->handled);
    EXPECT_EQ(camera.GetTarget(), before.GetTarget());
    ASSERT_TRUE(orbit.OnLeftUp(session.Context(), 0, {5, 5})->handled);
    // The pointer is over the face again, but this context offers no model to pick from.
    ASSERT_TRUE(orbit.OnLeftDown(session.ViewOnly(), 0, pointer)->handled);
    EXPECT_EQ(camera.GetTarget(), before.GetTarget());
}

// Drives the elevation into both limits, then starts beyond one of them, where a simple clamp
// would make the camera jump.
TEST(OrbitTool, TurntableStopsAtTheElevationLimits) {
    Session session(fixtures::MakeUnitSquare().model);
    drawing::Camera& camera = session.View().GetCamera();
    const double distance = Length(camera.GetEye() - camera.GetTarget());
    tools::OrbitTool orbit;

    // Straight down raises the eye, 0.25 degrees per pixel, until 89 degrees.
    const double start = Elevation(camera);
    // 40 pixels at 0.25 degrees each make 10 degrees.
    Drag(orbit, session, {5, 5}, 0, 40, 0);
    EXPECT_NEAR(Elevation(camera), start + 10, 1e-9);
    // This asks for 500 degrees in four moves of 125. The elevation must stay at the limit and not
    // swing over the top.
    Drag(orbit, session, {5, 5}, 0, 2000, 0, 4);
    EXPECT_NEAR(Elevation(camera), 89, 1e-9);
    EXPECT_NEAR(Length(camera.GetEye() - camera.GetTarget()), distance, 1e-9);
    Drag(orbit, session, {5, 5}, 0, -4000, 0, 4);
    EXPECT_NEAR(Elevation(camera), -89, 1e-9);
    // Compared exactly: turntable drags that stay upright must not let rounding into the up
    // vector.
    EXPECT_EQ(camera.GetUp(), (Point{0, 0, 1}));

    // An elevation already beyond the limit is neither pulled back nor raised;
    // only a drag upward lowers it.
    const double steep = 89.5 * std::numbers::pi / 180;
    // Places the eye one unit from the target at 89.5 degrees.
    camera.SetEye(camera.GetTarget() + Point{std::cos(steep), 0, std::sin(steep)});
    const double beyond = Elevation(camera);
    ASSERT_GT(beyond, 89);
    // A horizontal drag must keep the elevation, where clamping on each move would pull it to 89.
    Drag(orbit, session, {5, 5}, 30, 0);
    EXPECT_NEAR(Elevation(camera), beyond, 1e-9);
    Drag(orbit, session, {5, 5}, 0, 8);
    EXPECT_NEAR(Elevation(camera), beyond, 1e-9);
    // 8 pixels make 2 degrees, counted from the actual 89.5 and not from the limit, so the result
    // is 87.5 and not 87.
    Drag(orbit, session, {5, 5}, 0, -8);
    EXPECT_NEAR(Elevation(camera), beyond - 2, 1e-9);
}

TEST(OrbitTool, HorizontalDragTurnsClockwiseSeenFromAbove) {
    Session session(fixtures::MakeUnitSquare().model);
    drawing::Camera& camera = session.View().GetCamera();
    const Point before = camera.GetEye() - camera.GetTarget();
    tools::OrbitTool orbit;
    Drag(orbit, session, {5, 5}, 40, 0);  // 10 degrees
    const Point after = camera.GetEye() - camera.GetTarget();
    // The angles are subtracted without wrapping, so the session's starting camera must not put
    // this turn across the ±180 degree line.
    EXPECT_NEAR(Degrees(std::atan2(after.y, after.x) - std::atan2(before.y, before.x)), -10, 1e-9);
    // The turn is about the vertical axis, so the eye keeps its height.
    EXPECT_NEAR(after.z, before.z, 1e-12);
}

TEST(OrbitTool, FreeRotationTurnsTheUpVectorAndTheTurntableKeepsIt) {
    Session session(fixtures::MakeUnitSquare().model);
    drawing::Camera& camera = session.View().GetCamera();
    tools::OrbitTool orbit;
    Drag(orbit, session, {5, 5}, 0, 40, kModifierCtrl);
    // Copied before the next drag, which changes the camera's own up vector.
    const Point tilted_up = camera.GetUp();
    EXPECT_GT(Length(tilted_up - Point{0, 0, 1}), 0.1);
    // Free rotation leaves the up vector at right angles to the line of sight, which a fixed +Z is
    // not in a tilted view.
    EXPECT_NEAR(Dot(tilted_up, Forward(camera)), 0, 1e-12);

    // A plain horizontal drag turns that up vector with the eye about +Z.
    Drag(orbit, session, {5, 5}, 40, 0);
    // 40 pixels make 10 degrees, negative for clockwise, the same turn that the eye makes.
    near_points::ExpectPointNear(camera.GetUp(), tools::RotateAboutAxis(tilted_up, {0, 0, 1}, -10), 1e-9);
}

// Shift wins over Ctrl, so both combinations must pan and leave the orientation alone.
TEST(OrbitTool, ShiftPansAlsoWithCtrl) {
    for (const std::uint32_t modifiers : {kModifierShift, kModifierShift | kModifierCtrl}) {
        SCOPED_TRACE(modifiers);
        Session session(fixtures::MakeUnitSquare().model);
        drawing::Camera& camera = session.View().GetCamera();
        const drawing::Camera before = camera;
        tools::OrbitTool orbit;
        Drag(orbit, session, {5, 5}, 0, 640, modifiers);  // the view's full height
        const Point moved = camera.GetEye() - before.GetEye();
        // Eye and target move by the same vector, which keeps the view direction and the distance
        // to the pivot.
        near_points::ExpectPointNear(camera.GetTarget() - before.GetTarget(), moved, 1e-12);
        const double distance = Length(before.GetEye() - before.GetTarget());
        // The view opens 22.5 degrees to each side vertically, so the height visible at the target
        // is 2 * distance * tan 22.5°. At a distance of 10 that is about 8.28, spread over 640
        // pixels.
        EXPECT_NEAR(Length(moved), 2 * distance * std::tan(22.5 * std::numbers::pi / 180), 1e-9);
        EXPECT_EQ(camera.GetUp(), before.GetUp());
    }
}

// Follows one middle-button drag past a foreign release, a move without movement and its own
// release; a handled move tells that the drag is alive.
TEST(OrbitTool, OnlyTheReleaseOfTheDraggingButtonEndsTheDrag) {
    Session session(fixtures::MakeUnitSquare().model);
    tools::OrbitTool orbit;
    ASSERT_TRUE(orbit.OnMiddleDown(session.Context(), 0, {5, 5})->handled);
    EXPECT_FALSE(orbit.OnLeftUp(session.Context(), 0, {5, 5})->handled);
    EXPECT_TRUE(orbit.IsDragging());
    EXPECT_TRUE(orbit.OnPointerMove(session.Context(), 0, {15, 5})->handled);
    EXPECT_FALSE(orbit.OnPointerMove(session.Context(), 0, {15, 5})->handled);  // no movement
    EXPECT_TRUE(orbit.OnMiddleUp(session.Context(), 0, {15, 5})->handled);
    EXPECT_FALSE(orbit.OnPointerMove(session.Context(), 0, {25, 5})->handled);
    // A position that is not a number must not start a drag, since each later difference from it
    // would be NaN too.
    EXPECT_FALSE(orbit.OnLeftDown(session.Context(), 0, {NAN, 5})->handled);
    // Escape and suspension end a drag at once.
    ASSERT_TRUE(orbit.OnLeftDown(session.Context(), 0, {5, 5})->handled);
    // No release follows a suspension, so the tool has to drop the drag by itself.
    orbit.OnSuspend(session.Context());
    EXPECT_FALSE(orbit.IsDragging());
}

TEST(PanTool, AFullHeightDragMovesByTheVisibleHeight) {
    Session session(fixtures::MakeUnitSquare().model);
    drawing::Camera& camera = session.View().GetCamera();
    const drawing::Camera before = camera;
    const Point right = Normalized(Cross(Forward(before), before.GetUp()));
    // Built from the right and forward vectors, because the camera's up vector need not be at
    // right angles to the line of sight. It is the direction that is up on the screen.
    const Point up = Normalized(Cross(right, Forward(before)));
    const double distance = Length(before.GetEye() - before.GetTarget());
    tools::PanTool pan;

    // A move without a press is not handled and does not count as the start.
    EXPECT_FALSE(pan.OnPointerMove(session.Context(), 0, {400, 400})->handled);
    EXPECT_EQ(pan.StatusText(), "Drag to pan the view. Shift+middle mouse temporarily pans from another tool.");
    ASSERT_TRUE(pan.OnLeftDown(session.Context(), 0, {100, 0})->handled);
    EXPECT_EQ(pan.StatusText(), "Drag to pan the view; release to finish.");
    EXPECT_EQ(pan.Hint().keys.size(), 0u);
    ASSERT_TRUE(pan.OnPointerMove(session.Context(), 0, {100, 640})->handled);  // downwards: the camera goes up
    const Point moved = camera.GetEye() - before.GetEye();
    // The camera rises by the full visible height, so what lay under the pointer at the target's
    // depth follows it down the screen.
    near_points::ExpectPointNear(moved, up * (2 * distance * std::tan(22.5 * std::numbers::pi / 180)), 1e-9);
    near_points::ExpectPointNear(camera.GetTarget() - before.GetTarget(), moved, 1e-12);

    // Dragging to the right moves the camera to the left.
    const Point eye = camera.GetEye();
    ASSERT_TRUE(pan.OnPointerMove(session.Context(), 0, {150, 640})->handled);
    EXPECT_LT(Dot(camera.GetEye() - eye, right), 0);
    EXPECT_NEAR(Dot(camera.GetEye() - eye, up), 0, 1e-12);
    ASSERT_TRUE(pan.OnLeftUp(session.Context(), 0, {150, 640})->handled);
    // The first release ended the drag, so a second one has nothing to end and is left unhandled.
    EXPECT_FALSE(pan.OnLeftUp(session.Context(), 0, {150, 640})->handled);
}

}  // namespace
