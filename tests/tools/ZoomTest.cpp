// The wheel zoom towards the point under the pointer, the scaling limits, the
// Zoom tool's drags and Zoom Extents.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <numbers>

#include "fixtures/ModelFixtures.h"
#include "support/NearPoints.h"
#include "tools/ToolTestSession.h"
#include "tools/Zoom.h"
#include "viewport/PickHelper.h"

namespace {

using tool_test::Point;
using tool_test::Screen;
using tool_test::Session;

// Needs the eye and the target apart, since a vector of length zero has no direction.
Point Forward(const drawing::Camera& camera) { return Normalized(camera.GetTarget() - camera.GetEye()); }
double EyeDistance(const drawing::Camera& camera) { return Length(camera.GetEye() - camera.GetTarget()); }
// Tangent of half the angle: dividing by 360 instead of 180 halves it while converting to radians.
// 45 degrees gives tan(22.5), about 0.414, which is half the view's height at distance 1.
double TanHalf(double degrees) { return std::tan(degrees * std::numbers::pi / 360.0); }

TEST(WheelZoom, OneNotchOverAFaceBringsItsPoint1Point2TimesCloser) {
    Session session(fixtures::MakeUnitSquare().model);
    drawing::Camera& camera = session.View().GetCamera();
    // A copy, because `camera` refers to the view's own camera and changes with the zoom.
    const drawing::Camera before = camera;
    const Point on_face{0.3, 0.6, 0};
    const Screen pointer = session.ScreenOf(on_face);

    const tools::ToolResult zoomed = tools::ZoomAtPointer(session.Context(), pointer, 1.0f);
    ASSERT_TRUE(zoomed.has_value());
    EXPECT_TRUE(zoomed->handled);
    EXPECT_NEAR(Length(camera.GetEye() - on_face), Length(before.GetEye() - on_face) / 1.2, 1e-6);
    // The point stays under the pointer. The tolerance is in pixels and looser than the others
    // because screen positions are floats.
    EXPECT_NEAR(Length(session.ScreenOf(on_face) - pointer), 0.0, 1e-3);
    // The zoom shifts the camera without turning it.
    near_points::ExpectPointNear(Forward(camera), Forward(before), 1e-12);

    // A negative notch zooms back out by the same factor.
    ASSERT_TRUE(tools::ZoomAtPointer(session.Context(), pointer, -1.0f)->handled);
    EXPECT_NEAR(Length(camera.GetEye() - on_face), Length(before.GetEye() - on_face), 1e-6);
}

TEST(WheelZoom, OverEmptySpaceTheAnchorLiesAtTheTargetsDepth) {
    Session session(fixtures::MakeUnitSquare().model);
    drawing::Camera& camera = session.View().GetCamera();
    const drawing::Camera before = camera;
    const Screen pointer{40, 30};
    const viewport::PickRay ray = *session.View().GetPickRay(pointer);
    // The ray's point at the target's depth along the view direction.
    const double along = Dot(Forward(before), ray.direction);
    const Point anchor = ray.origin + ray.direction * (EyeDistance(before) / along);

    // With nothing under the pointer, the full context and the view-only one must zoom about the
    // same anchor.
    for (const tools::ToolContext& context : {session.Context(), session.ViewOnly()}) {
        // Restored for each round, or the second zoom would start from the result of the first.
        camera = before;
        ASSERT_TRUE(tools::ZoomAtPointer(context, pointer, 2.0f)->handled);
        // Two notches multiply up to 1.2 * 1.2 = 1.44. Eye and target shrink towards the anchor by
        // the same factor, which keeps the view direction and the anchor's place on the screen.
        near_points::ExpectPointNear(camera.GetEye(), anchor + (before.GetEye() - anchor) / 1.44, 1e-9);
        near_points::ExpectPointNear(camera.GetTarget(), anchor + (before.GetTarget() - anchor) / 1.44, 1e-9);
        EXPECT_EQ(camera.GetUp(), before.GetUp());
    }
}

// Orthographic, looking down from z = 1 at a target 4 m away: a face at z = 0
// and, behind the eye, an edge at z = 2 above the pointer, which the pick
// ranks first.
TEST(WheelZoom, HitsBehindTheEyeAreSkipped) {
    model::ModelBuilder builder;
    fixtures::AddSquare(builder, builder.GetEntities(), {0, 0, 0});
    fixtures::AddSegment(builder, builder.GetEntities(), {0.5, -1, 2}, {0.5, 2, 2});
    Session session(fixtures::Finish(builder));
    drawing::Camera& camera = session.View().GetCamera();
    camera = drawing::Camera({0.5, 0.5, 1}, {0.5, 0.5, -3}, {0, 1, 0}, false, 45);
    // The edge runs along x = 0.5 from y = -1 to 2, so it passes over this point of the face and
    // the pick finds both.
    const Screen pointer = session.ScreenOf({0.5, 0.6, 0});
    viewport::PickHelper picker = session.View().MakePickHelper(session.Path());
    ASSERT_EQ(picker.PickPoint(pointer, 6.0f).value_or(0), 2u);
    // Confirms the setup: the first hit really has a negative depth. Without that the test would
    // pass without exercising the skip.
    ASSERT_LT(*picker.GetDepthAt(0), 0);

    ASSERT_TRUE(tools::ZoomAtPointer(session.Context(), pointer, 1.0f)->handled);
    // The eye is 1 m above the face and ends at 1 / 1.2, about 0.833. Anchoring on the edge at z =
    // 2 would have moved it up to about 1.167, and anchoring at the target's depth down to about
    // 0.333.
    EXPECT_NEAR(camera.GetEye().z, 1 / 1.2, 1e-9);  // anchored on the face, 1 m below the eye
    session.ExpectValid();
}

TEST(WheelZoom, RefusalsAndNothingToDo) {
    Session session(fixtures::MakeUnitSquare().model);
    drawing::Camera& camera = session.View().GetCamera();
    const drawing::Camera before = camera;
    const Screen pointer{480, 320};

    // A wheel delta of zero or one that is not finite is no error: the event is left unhandled.
    // The same goes for a pointer that is not a number.
    for (const float delta : {0.0f, NAN, INFINITY}) {
        const tools::ToolResult result = tools::ZoomAtPointer(session.Context(), pointer, delta);
        ASSERT_TRUE(result.has_value());
        EXPECT_FALSE(result->handled);
    }
    EXPECT_FALSE(tools::ZoomAtPointer(session.Context(), {NAN, 1}, 1.0f)->handled);

    // A pointer so far outside that its ray runs along the anchor plane.
    tools::ToolResult refused = tools::ZoomAtPointer(session.Context(), {1e16f, 320}, 1.0f);
    ASSERT_FALSE(refused.has_value());
    EXPECT_EQ(refused.error(), (tools::ToolError{5, "pick ray is parallel to the zoom anchor plane"}));
    // A refusal must come before anything is written to the camera.
    EXPECT_EQ(camera, before);

    // A camera the view cannot project: the view's own refusal.
    camera.SetTarget(camera.GetEye());
    refused = tools::ZoomAtPointer(session.Context(), pointer, 1.0f);
    ASSERT_FALSE(refused.has_value());
    EXPECT_EQ(refused.error().code, 5);
    EXPECT_EQ(refused.error().message, "camera basis is degenerate");
}

TEST(ZoomAboutAnchor, DistanceStaysWithinItsLimits) {
    drawing::Camera camera({0, -5, 0}, {0, 0, 0}, {0, 0, 1}, true, 45);
    const Point anchor{0, 0, 0};
    // Negative amounts come closer and positive ones move away. Both calls succeed and stop at a
    // limit, 1e-6 or 1e12, rather than being refused for asking too much.
    ASSERT_TRUE(tools::ZoomAboutAnchor(camera, anchor, -100));
    EXPECT_NEAR(EyeDistance(camera), 1e-6, 1e-15);
    ASSERT_TRUE(tools::ZoomAboutAnchor(camera, anchor, 1000));
    // Divided by the limit so that the tolerance is relative; at 1e12 an absolute one this small
    // could not be met by a double.
    EXPECT_NEAR(EyeDistance(camera) / 1e12, 1.0, 1e-12);
    // The direction has survived both extremes, even with eye and target just a millionth apart.
    near_points::ExpectPointNear(Forward(camera), {0, 1, 0}, 1e-12);

    // Amounts and anchors that are not finite are refused, and the camera keeps its exact value.
    const drawing::Camera kept = camera;
    EXPECT_FALSE(tools::ZoomAboutAnchor(camera, anchor, NAN));
    EXPECT_FALSE(tools::ZoomAboutAnchor(camera, {INFINITY, 0, 0}, 1));
    EXPECT_EQ(camera, kept);
    drawing::Camera degenerate({1, 1, 1}, {1, 1, 1}, {0, 0, 1}, true, 45);
    EXPECT_FALSE(tools::ZoomAboutAnchor(degenerate, anchor, 1));
}

TEST(ZoomTool, DragsZoomOrWidenTheView) {
    struct Case {
        const char* name;
        bool perspective;
        std::uint32_t modifiers;
        float dy;
        double field_of_view;   // after the drag
        double distance_factor;  // after / before
    };
    // A plain drag scales the distance by exp(dy / 100): 100 pixels down gives e, 50 up gives
    // about 0.607. Shift adds a quarter of a degree per pixel, so 20 pixels turn 45 into 50, and
    // 1000 pixels either way would give 295 or -205 without the limits. An orthographic camera
    // ignores Shift and changes its distance instead.
    const Case cases[] = {
        {"plain drag down moves away", true, 0, 100, 45, std::exp(1.0)},
        {"plain drag up comes closer", true, 0, -50, 45, std::exp(-0.5)},
        {"Shift widens the view", true, tools::kModifierShift, 20, 50, 1},
        {"Shift stops at 120 degrees", true, tools::kModifierShift, 1000, 120, 1},
        {"Shift stops at 1 degree", true, tools::kModifierShift, -1000, 1, 1},
        {"Shift on an orthographic camera zooms", false, tools::kModifierShift, 100, 45, std::exp(1.0)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Session session(fixtures::MakeUnitSquare().model);
        drawing::Camera& camera = session.View().GetCamera();
        camera.SetPerspective(c.perspective);
        const drawing::Camera before = camera;
        tools::ZoomTool zoom;
        ASSERT_TRUE(zoom.OnLeftDown(session.Context(), c.modifiers, {300, 300})->handled);
        EXPECT_TRUE(zoom.OnPointerMove(session.Context(), c.modifiers, {300, 300 + c.dy})->handled);
        EXPECT_TRUE(zoom.OnLeftUp(session.Context(), c.modifiers, {300, 300 + c.dy})->handled);
        EXPECT_DOUBLE_EQ(camera.GetFieldOfView(), c.field_of_view);
        EXPECT_NEAR(EyeDistance(camera) / EyeDistance(before), c.distance_factor, 1e-12);
        // A drag moves the eye along the view and keeps the target in place, unlike the wheel,
        // which can shift both.
        EXPECT_EQ(camera.GetTarget(), before.GetTarget());
    }
}

TEST(ZoomTool, HorizontalMotionIsNotAZoom) {
    Session session(fixtures::MakeUnitSquare().model);
    const drawing::Camera before = session.View().GetCamera();
    tools::ZoomTool zoom;
    EXPECT_FALSE(zoom.OnPointerMove(session.Context(), 0, {300, 400})->handled);  // not dragging
    ASSERT_TRUE(zoom.OnLeftDown(session.Context(), 0, {300, 300})->handled);
    // The drag is active, but y has not changed, so there is nothing to zoom by and the event is
    // not handled.
    EXPECT_FALSE(zoom.OnPointerMove(session.Context(), 0, {500, 300})->handled);
    EXPECT_EQ(session.View().GetCamera(), before);
    // Cancelling ends the drag, so the release that follows finds none to finish.
    zoom.Cancel(session.Context(), tools::CancelReason::kEscape);
    EXPECT_FALSE(zoom.OnLeftUp(session.Context(), 0, {500, 300})->handled);
}

TEST(ZoomExtents, ASinglePointIsSeenFromTheNearestDistance) {
    drawing::Camera camera;
    const Point forward = Forward(camera);
    const Point up = camera.GetUp();
    const Point p{3, 4, 5};
    // A box without size would fit at distance 0, where eye and target coincide and the view
    // direction is lost. The smallest distance, 0.01, prevents that.
    tools::ZoomExtents(camera, cgmath::BBox3<double>{p, p}, 1.5);
    EXPECT_EQ(camera.GetTarget(), p);
    near_points::ExpectPointNear(camera.GetEye(), p - forward * 0.01, 1e-12);
    EXPECT_EQ(camera.GetUp(), up);
}

TEST(ZoomExtents, EveryCornerIsInFrontAndInsideBothFieldsOfView) {
    const cgmath::BBox3<double> box{{-1, 0, 0}, {2, 1, 3}};
    struct Case {
        bool perspective;
        double aspect;
    };
    // The aspect 0.001 is below the smallest one that the fit uses. The check applies the same
    // lower bound of 0.01, since otherwise the corners would seem to stick out sideways.
    for (const Case c : {Case{true, 1.5}, Case{true, 0.5}, Case{true, 0.001}, Case{false, 1.5}}) {
        SCOPED_TRACE(testing::Message() << c.perspective << " " << c.aspect);
        drawing::Camera camera;
        camera.SetPerspective(c.perspective);
        const Point forward = Forward(camera);
        tools::ZoomExtents(camera, box, c.aspect);
        near_points::ExpectPointNear(Forward(camera), forward, 1e-12);
        // Built from the view direction because the camera's up vector need not be perpendicular
        // to it. The second cross product gives the true vertical of the frame.
        const Point right = Normalized(Cross(forward, camera.GetUp()));
        const Point up = Cross(right, forward);
        const double slope = TanHalf(camera.GetFieldOfView());
        const double aspect = std::max(c.aspect, 0.01);
        bool touches = false;  // some corner lies on the 5 percent margin
        for (int i = 0; i < 8; ++i) {
            // The bits of i choose the corner: the lowest picks x, the next y, and i >= 4 picks z.
            // For example, i = 5 is max x, min y, max z.
            const Point corner{(i & 1) ? box.max.x : box.min.x, (i & 2) ? box.max.y : box.min.y,
                               i >= 4 ? box.max.z : box.min.z};
            const Point d = corner - camera.GetEye();
            const double depth = Dot(d, forward);
            EXPECT_GT(depth, 0) << i;
            // In perspective the visible height grows with the corner's own depth; in an
            // orthographic view it is the same everywhere and follows from the eye's distance to
            // the target.
            const double scale = c.perspective ? depth : EyeDistance(camera);
            const double vertical = std::abs(Dot(d, up)) / (slope * scale);
            const double horizontal = std::abs(Dot(d, right)) / (aspect * slope * scale);
            EXPECT_LE(vertical, 1.0) << i;
            EXPECT_LE(horizontal, 1.0) << i;
            // With a margin of 5 percent the tightest corner comes to about 0.95 of the half
            // frame, so 0.9 tells a real fit from a camera that is just far enough away.
            touches = touches || std::max(vertical, horizontal) > 0.9;
        }
        EXPECT_TRUE(touches);  // fitted, not merely far away
    }
}

// Where a point shows in the frame, in normalised device units (x right, y up).
cgmath::Point2<double> Projected(const drawing::Camera& camera, double aspect, const Point& point) {
    const Point forward = Forward(camera);
    const Point right = Normalized(Cross(forward, camera.GetUp()));
    const Point up = Cross(right, forward);
    const Point d = point - camera.GetEye();
    const double slope = TanHalf(camera.GetFieldOfView());
    // Slope times this scale is half the visible height at the point, so dividing by it puts the
    // frame's edge at 1. The point must not lie at the eye's depth in perspective.
    const double scale = camera.IsPerspective() ? Dot(d, forward) : EyeDistance(camera);
    return {Dot(d, right) / (aspect * slope * scale), Dot(d, up) / (slope * scale)};
}

// The fit used the whole frame, so a third of the model lay under the panels beside and
// above the viewport; it now fills the part of the frame they leave visible.
TEST(ZoomExtents, FitsTheWindowThePanelsLeaveVisible) {
    const cgmath::BBox3<double> box{{-1, 0, 0}, {2, 1, 3}};
    const double aspect = 960.0 / 640.0;
    // The default layout at 960 x 640: the viewport left of the panel column, between the
    // tool bar and the status bar.
    const tools::FrameWindow viewport = tools::FrameWindow::Of({0, 86}, {620, 606}, {960, 640});
    EXPECT_NEAR(viewport.half_width, 620.0 / 960.0, 1e-12);
    EXPECT_NEAR(viewport.centre_x, 620.0 / 960.0 - 1, 1e-12);
    // Pixels count downwards and device units upwards, hence the subtraction from 1: 1 - 692 / 640
    // = -0.08125, slightly below the middle.
    EXPECT_NEAR(viewport.centre_y, 1 - (86.0 + 606.0) / 640.0, 1e-12);
    // The upper right quarter of the frame: 0.5 plus or minus 0.5 spans 0 to 1 on both axes.
    const tools::FrameWindow corner{0.5, 0.5, 0.5, 0.5};
    struct Case {
        bool perspective;
        tools::FrameWindow window;
    };
    for (const Case& c : {Case{true, viewport}, Case{false, viewport}, Case{true, corner}, Case{true, {}}}) {
        SCOPED_TRACE(testing::Message() << c.perspective << " " << c.window.centre_x << " " << c.window.half_width);
        drawing::Camera camera;
        camera.SetPerspective(c.perspective);
        const Point forward = Forward(camera);
        tools::ZoomExtents(camera, box, aspect, c.window);
        near_points::ExpectPointNear(Forward(camera), forward, 1e-12);
        // The middle of the box has to land on the window's centre in perspective too, where
        // nearer corners spread wider than farther ones.
        const cgmath::Point2<double> centre = Projected(camera, aspect, (box.min + box.max) * 0.5);
        EXPECT_NEAR(centre.x, c.window.centre_x, 1e-9);
        EXPECT_NEAR(centre.y, c.window.centre_y, 1e-9);
        double widest = 0;  // how far the farthest corner reaches towards the window's edge
        for (int i = 0; i < 8; ++i) {
            const Point corner_point{(i & 1) ? box.max.x : box.min.x, (i & 2) ? box.max.y : box.min.y,
                                     i >= 4 ? box.max.z : box.min.z};
            const cgmath::Point2<double> at = Projected(camera, aspect, corner_point);
            // Measured from the window's centre in units of its half size, so 1 is the window's
            // edge and not the frame's.
            const double x = std::abs(at.x - c.window.centre_x) / c.window.half_width;
            const double y = std::abs(at.y - c.window.centre_y) / c.window.half_height;
            EXPECT_LE(x, 1.0) << i;
            EXPECT_LE(y, 1.0) << i;
            widest = std::max({widest, x, y});
        }
        EXPECT_GT(widest, 0.9);  // fitted, not merely far away
    }
}

TEST(ZoomExtents, AWindowOutsideTheFrameMeansTheWholeFrame) {
    // A window without size, one wholly to the right of the 960 pixels, and one with a corner that
    // is not a number.
    for (const auto& [min, max] : {std::pair<cgmath::Point2<float>, cgmath::Point2<float>>{{0, 0}, {0, 0}},
                                   {{2000, 0}, {2100, 100}}, {{10, 10}, {NAN, 100}}}) {
        const tools::FrameWindow window = tools::FrameWindow::Of(min, max, {960, 640});
        EXPECT_EQ(window.centre_x, 0);
        EXPECT_EQ(window.centre_y, 0);
        // Half sizes of 1 about the centre 0 are the whole frame, which also keeps a zero or NaN
        // from reaching the fit as a divisor.
        EXPECT_EQ(window.half_width, 1);
        EXPECT_EQ(window.half_height, 1);
    }
}

TEST(FrameForWindow, TheTargetLandsAtTheWindowsCentreAndKeepsItsSize) {
    drawing::Camera camera;
    const Point target = camera.GetTarget();
    const double distance = EyeDistance(camera);
    // Covers x from -1 to 0.3 and y from -0.9 to 0.7, so its width is the tighter of the two.
    const tools::FrameWindow window{-0.35, -0.1, 0.65, 0.8};
    tools::FrameForWindow(camera, 1.5, window);
    const cgmath::Point2<double> at = Projected(camera, 1.5, target);
    EXPECT_NEAR(at.x, window.centre_x, 1e-9);
    EXPECT_NEAR(at.y, window.centre_y, 1e-9);
    // The smaller half size decides: the camera backs away by 1 / 0.65, about 1.54 times, and what
    // filled the whole frame then fits the window. Using 0.8 would leave it too wide.
    EXPECT_NEAR(EyeDistance(camera), distance / 0.65, 1e-9);
}

TEST(ZoomExtents, LeavesTheCameraWhenItCannotFit) {
    const cgmath::BBox3<double> box{{0, 0, 0}, {1, 1, 1}};
    // Up is parallel to the view, so their cross product is zero and there is no right axis to
    // measure the box along.
    const drawing::Camera looking_up({0, 0, -5}, {0, 0, 0}, {0, 0, 1}, true, 45);  // up along the view
    // A field of view of 0 has slope 0, and no distance would bring the box into it.
    const drawing::Camera flat({0, -5, 0}, {0, 0, 0}, {0, 0, 1}, true, 0);
    for (const drawing::Camera& original : {looking_up, flat}) {
        drawing::Camera camera = original;
        tools::ZoomExtents(camera, box, 1.5);
        EXPECT_EQ(camera, original);
    }
    drawing::Camera camera;
    const drawing::Camera original = camera;
    // Neither a missing box nor one with a NaN corner may touch the camera. Both calls use the
    // same camera, so the single comparison below covers the two.
    tools::ZoomExtents(camera, std::nullopt, 1.5);
    tools::ZoomExtents(camera, cgmath::BBox3<double>{{0, 0, 0}, {NAN, 1, 1}}, 1.5);
    EXPECT_EQ(camera, original);
}

}  // namespace
