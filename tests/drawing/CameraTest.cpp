/*
 * Checks the view stored by drawing::Camera and the framing that SetDefaultCamera computes for it.
 * The camera is a plain holder that accepts what it is given. SetDefaultCamera replaces its whole
 * state, placing the eye in a fixed direction from the origin at a distance taken from the radius
 * of the bounds and the narrower half angle of the view.
 */
#include <cmath>
#include <numbers>
#include <optional>

#include <gtest/gtest.h>

#include "drawing/Camera.h"
#include "drawing/DefaultCamera.h"
#include "support/NearPoints.h"

namespace {

using P = cgmath::Point3<double>;
using Box = cgmath::BBox3<double>;
using near_points::ExpectPointNear;

TEST(Camera, DefaultLooksAtTheOriginFromThreeMetresAtAzimuthMinus45Elevation15) {
    const drawing::Camera camera;
    // Stored exactly as the decimal values, not recomputed.
    EXPECT_EQ(camera.GetEye(), (P{2.049038106, -2.049038106, 0.776457135}));
    EXPECT_EQ(camera.GetTarget(), (P{0, 0, 0}));
    EXPECT_EQ(camera.GetUp(), (P{0, 0, 1}));
    EXPECT_TRUE(camera.IsPerspective());
    EXPECT_EQ(camera.GetFieldOfView(), 45.0);
    // The tolerance covers the eye's coordinates being rounded to nine decimals.
    EXPECT_NEAR(cgmath::Length(camera.GetEye()), 3.0, 1e-8);
    EXPECT_NEAR(std::asin(camera.GetEye().z / 3.0) * 180.0 / std::numbers::pi, 15.0, 1e-6);
}

TEST(Camera, SettersReplaceOnlyTheirMembersAndAcceptDegenerateValues) {
    drawing::Camera camera({1, 2, 3}, {4, 5, 6}, {0, 1, 0}, false, 30.0);
    EXPECT_EQ(camera.GetEye(), (P{1, 2, 3}));
    EXPECT_EQ(camera.GetTarget(), (P{4, 5, 6}));
    EXPECT_EQ(camera.GetUp(), (P{0, 1, 0}));
    EXPECT_FALSE(camera.IsPerspective());
    EXPECT_EQ(camera.GetFieldOfView(), 30.0);

    // Eye on target, up along nothing, a 180-degree field: all stored unchecked.
    camera.SetLookAt({7, 7, 7}, {7, 7, 7}, {0, 0, 0});
    camera.SetFieldOfView(180.0);
    EXPECT_EQ(camera.GetEye(), (P{7, 7, 7}));
    EXPECT_EQ(camera.GetTarget(), (P{7, 7, 7}));
    EXPECT_EQ(camera.GetUp(), (P{0, 0, 0}));
    EXPECT_FALSE(camera.IsPerspective());  // SetLookAt keeps the projection kind
    EXPECT_EQ(camera.GetFieldOfView(), 180.0);

    camera.SetEye({1, 0, 0});
    camera.SetTarget({0, 1, 0});
    camera.SetUp({0, 0, 2});
    camera.SetPerspective(true);
    // The 180 degrees set earlier must still be there after the four setters above.
    EXPECT_EQ(camera, drawing::Camera({1, 0, 0}, {0, 1, 0}, {0, 0, 2}, true, 180.0));
}

TEST(DefaultCamera, FramesTheOriginCentredSphereThroughTheFarthestCorner) {
    // The distance is 1.15 * radius / sin(half angle): a margin of 15 percent, and half of the
    // 45-degree field, which is pi / 8.
    const double d1 = 1.15 / std::sin(std::numbers::pi / 8);  // radius 1 at aspect 1, about 3.005
    struct Case {
        const char* name;
        std::optional<Box> bounds;
        double aspect;
        double distance;
    };
    // Below aspect 1 the horizontal half angle, atan(aspect * tan(22.5 degrees)), is the smaller
    // one: aspect 0.5 gives about 11.7 degrees and a distance near 5.67. The box beside the origin
    // is measured from the origin, not from its own centre: its corner (12, 1, 2) gives 144 + 1 +
    // 4 = 149.
    const Case cases[] = {
        {"no bounds, aspect 1", std::nullopt, 1.0, d1},
        {"wide aspect is capped at 22.5 degrees", std::nullopt, 2.0, d1},
        {"narrow aspect moves back", std::nullopt, 0.5, 1.15 / std::sin(std::atan(0.5 * std::tan(std::numbers::pi / 8)))},
        {"aspect 0 counts as 0.01", std::nullopt, 0.0, 1.15 / std::sin(std::atan(0.01 * std::tan(std::numbers::pi / 8)))},
        {"negative aspect counts as 0.01", std::nullopt, -4.0,
         1.15 / std::sin(std::atan(0.01 * std::tan(std::numbers::pi / 8)))},
        {"box beside the origin: farthest corner", Box{{10, -1, 0}, {12, 1, 2}}, 1.0, std::sqrt(149.0) * d1},
        {"unit box about the origin", Box{{-1, -1, -1}, {1, 1, 1}}, 1.0, std::sqrt(3.0) * d1},
        {"tiny box gives radius 0.01", Box{{-0.001, -0.001, 0}, {0.001, 0.001, 0.001}}, 1.0, 0.01 * d1},
        {"a point at the origin gives radius 0.01", Box{{0, 0, 0}, {0, 0, 0}}, 1.0, 0.01 * d1},
    };
    for (const auto& tc : cases) {
        SCOPED_TRACE(tc.name);
        // Starts with values that differ from the expected ones in each member, so one that
        // SetDefaultCamera left alone would show.
        drawing::Camera camera({1, 2, 3}, {4, 5, 6}, {1, 0, 0}, false, 10.0);
        viewport::SetDefaultCamera(camera, tc.bounds, tc.aspect);
        // The unit vector is azimuth -45, elevation 15 degrees: cos 15 * cos 45 = 0.683 and sin 15
        // = 0.259.
        ExpectPointNear(camera.GetEye(),
                        P{0.6830127018922194, -0.6830127018922194, 0.25881904510252074} * tc.distance,
                        1e-9 * tc.distance);
        EXPECT_EQ(camera.GetTarget(), (P{0, 0, 0}));
        EXPECT_EQ(camera.GetUp(), (P{0, 0, 1}));
        EXPECT_TRUE(camera.IsPerspective());
        EXPECT_EQ(camera.GetFieldOfView(), 45.0);
    }
}

TEST(DefaultCamera, DefaultCameraMatchesTheFramingOfNoModelWithinAFewMillimetres) {
    drawing::Camera framed;
    viewport::SetDefaultCamera(framed, std::nullopt, 1.0);
    EXPECT_NEAR(cgmath::Length(framed.GetEye()), 3.005, 1e-3);
    // Dividing by the lengths leaves the directions, since the framed eye stands about 5 mm
    // farther out than the stored one.
    ExpectPointNear(framed.GetEye() / cgmath::Length(framed.GetEye()),
                    drawing::Camera{}.GetEye() / cgmath::Length(drawing::Camera{}.GetEye()), 1e-8);
}

}  // namespace
