// Camera validation, projection, pick rays and the hit tests built on them.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "InferenceTestViews.h"
#include "fixtures/ModelFixtures.h"
#include "model/Geometry.h"
#include "model/src/ModelValidation.h"
#include "support/NearPoints.h"
#include "viewport/HitTests.h"
#include "viewport/QueryScene.h"
#include "viewport/View.h"
#include "viewport/ViewProjection.h"

namespace {

using Point = cgmath::Point3<double>;
using Screen = cgmath::Point2<float>;
using drawing::Camera;
using inference_test::MakeBoundView;
using inference_test::RootPath;
using near_points::ExpectPointNear;
namespace vd = viewport::detail;

// Chosen for round numbers: the aspect is 1.5 and the centre pixel is (480, 320), both used as
// literals in the tests below.
constexpr cgmath::Size<int> kSize{960, 640};

// Each row gives a camera and a view size with the message expected. The first row breaks every
// rule at once, with no width, the eye on the target and a field of view of 0, and must report the
// size, which shows that the size is checked first.
TEST(CameraValidation, RefusesInOrderWithCodeThree) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case {
        const char* name;
        Camera camera;
        cgmath::Size<int> size;
        const char* message;  // null when accepted
    };
    // The basis needs a view direction and an up vector that are not parallel. Looking down from
    // (0, 0, 5) with up along z fails this, as does an eye on the target, which has no direction
    // at all. The field of view must lie strictly between its limits: 180 is refused while 179.9
    // passes.
    const Case cases[] = {
        {"zero width before a bad camera", Camera({0, 0, 0}, {0, 0, 0}, {0, 0, 1}, true, 0), {0, 100},
         "view dimensions must be non-empty"},
        {"negative height", Camera(), {100, -1}, "view dimensions must be non-empty"},
        {"up along the view direction", Camera({0, 0, 5}, {0, 0, 0}, {0, 0, 1}, true, 45), kSize,
         "camera basis is degenerate"},
        {"eye on the target", Camera({1, 1, 1}, {1, 1, 1}, {0, 0, 1}, true, 45), kSize, "camera basis is degenerate"},
        {"NaN eye", Camera({nan, 0, 0}, {0, 0, 0}, {0, 0, 1}, true, 45), kSize, "camera basis is degenerate"},
        {"field of view 0", Camera({0, -5, 0}, {0, 0, 0}, {0, 0, 1}, true, 0), kSize, "camera field of view is invalid"},
        {"field of view 180", Camera({0, -5, 0}, {0, 0, 0}, {0, 0, 1}, true, 180), kSize,
         "camera field of view is invalid"},
        {"field of view 179.9", Camera({0, -5, 0}, {0, 0, 0}, {0, 0, 1}, true, 179.9), kSize, nullptr},
        {"the default camera", Camera(), kSize, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto projection = vd::ValidateCamera(c.camera, c.size);
        if (c.message == nullptr) {
            EXPECT_TRUE(projection.has_value());
            // An accepted camera has no error to compare, so the checks below are skipped.
            continue;
        }
        ASSERT_FALSE(projection.has_value());
        // Code and message are compared as one value; the code is 3 for each refusal, so the
        // message is what tells them apart.
        EXPECT_EQ(projection.error(), (viewport::ViewportError{3, c.message}));
    }
}

TEST(ViewProjection, DefaultCameraCentresTheTargetAndRaysRunThroughPixels) {
    const auto projection = vd::ValidateCamera(Camera(), kSize);
    ASSERT_TRUE(projection.has_value());
    const vd::ProjectedPoint target = projection->Project({0, 0, 0});
    EXPECT_TRUE(target.in_front);
    EXPECT_EQ(target.screen, (Screen{480, 320}));
    // For the target, depth along the view direction equals the distance from the eye. The default
    // eye lies 3 away only to within rounding, hence the wider tolerance on the next line.
    EXPECT_NEAR(target.depth, projection->distance, 1e-12);
    EXPECT_NEAR(projection->distance, 3, 1e-8);
    // The tolerance can be 0 because 960 / 640 is 1.5, which a double holds exactly.
    EXPECT_NEAR(projection->aspect, 1.5, 0);

    const auto centre = projection->RayThrough({480, 320});
    ASSERT_TRUE(centre.has_value());
    EXPECT_EQ(centre->origin, Camera().GetEye());
    ExpectPointNear(centre->direction, projection->forward, 1e-15);
    EXPECT_FALSE(centre->flag);

    // A ray through the pixel of a world point passes through that point.
    const Point probe{0.3, 0.2, 0.4};
    // Goes from world to pixel and back. The pixel alone does not tell the depth, so only the ray
    // can be compared with the probe, not a point.
    const auto ray = projection->RayThrough(projection->Project(probe).screen);
    ASSERT_TRUE(ray.has_value());
    const Point to_probe = probe - ray->origin;
    const double along = cgmath::Dot(to_probe, ray->direction);
    // Removing the part along the ray leaves the distance from the probe to the ray, which is
    // right only if the direction has unit length. The tolerance is wide because screen
    // coordinates are floats: near 480 neighbouring values are about 3e-5 of a pixel apart.
    EXPECT_LT(cgmath::Length(to_probe - ray->direction * along), 1e-5);

    // Upward on screen is up in the world, right is right.
    EXPECT_LT(projection->Project({0, 0, 0.1}).screen.y, 320.0f);
    // Screen x grows to the right and y grows downward, which is why a higher point gave a smaller
    // y above.
    EXPECT_GT(projection->Project({0.1, 0.1, 0}).screen.x, 480.0f);
}

TEST(ViewProjection, EyePlaneAndParallelProjection) {
    const Camera perspective({0, -5, 0}, {0, 0, 0}, {0, 0, 1}, true, 45);
    Camera parallel = perspective;
    // The two cameras differ in this setting alone, so different results below come from the kind
    // of projection.
    parallel.SetPerspective(false);
    const auto p = vd::ValidateCamera(perspective, kSize);
    const auto q = vd::ValidateCamera(parallel, kSize);
    ASSERT_TRUE(p && q);
    // The point has the eye's own y of -5, so its depth is 0 and a perspective division is
    // impossible. It is reported as not in front, with the screen position left at zero; callers
    // must look at in_front before using the position.
    const vd::ProjectedPoint at_eye = p->Project({1, -5, 0});
    EXPECT_FALSE(at_eye.in_front);
    EXPECT_EQ(at_eye.screen, (Screen{0, 0}));
    // This point lies 3 behind the eye plane, since -8 - (-5) = -3. A parallel projection divides
    // by no depth, so the point still has a valid image and counts as in front despite its
    // negative depth.
    const vd::ProjectedPoint behind = q->Project({0, -8, 0});
    EXPECT_TRUE(behind.in_front);
    EXPECT_NEAR(behind.depth, -3, 1e-12);
    EXPECT_EQ(behind.screen, (Screen{480, 320}));

    // Parallel rays start on the eye plane and run along the view direction.
    const auto ray = q->RayThrough({960, 320});
    ASSERT_TRUE(ray.has_value());
    ExpectPointNear(ray->direction, {0, 1, 0}, 0);
    // Pixel x = 960 is the right border. Half the view height at the target, 5 away, is 5 *
    // tan(22.5 degrees), about 2.07, and the aspect of 1.5 makes half the width about 3.11. The
    // field of view is thus vertical and also sets the scale of the parallel view.
    ExpectPointNear(ray->origin, {5 * std::tan(M_PI / 8) * 1.5, -5, 0}, 1e-12);

    // An infinite pixel coordinate gives no usable ray, so it is refused even though the camera
    // itself was accepted.
    const auto invalid = p->RayThrough({std::numeric_limits<float>::infinity(), 0});
    ASSERT_FALSE(invalid.has_value());
    EXPECT_EQ(invalid.error(), (viewport::ViewportError{3, "view projection is invalid"}));
}

TEST(ViewProjection, InterpolationIsPerspectiveCorrect) {
    const Camera perspective({0, -5, 0}, {0, 0, 0}, {0, 0, 1}, true, 45);
    Camera parallel = perspective;
    parallel.SetPerspective(false);
    const Point near_point{-1, -2, 0};
    const Point far_point{1, 10, 0};
    const auto p = vd::ValidateCamera(perspective, kSize);
    const auto q = vd::ValidateCamera(parallel, kSize);
    ASSERT_TRUE(p && q);
    // The depths are 3 and 15, so halfway on screen weights the ends by 1/3 and 1/15, that is 5/6
    // and 1/6. This gives about (-0.67, 0, 0), much nearer to the near end than the plain middle
    // (0, 4, 0).
    const Point mid = p->Interpolate(near_point, far_point, 0.5);
    EXPECT_LT(cgmath::Distance(mid, near_point), cgmath::Distance(mid, far_point));
    // Its image lies half way between the images of the ends.
    const Screen a = p->Project(near_point).screen;
    const Screen b = p->Project(far_point).screen;
    // In units of x over depth the ends are at -1/3 and 1/15, with the middle at -2/15; the
    // interpolated point gives -0.667 / 5, the same. The tolerance allows for float pixels.
    EXPECT_NEAR(p->Project(mid).screen.x, (a.x + b.x) / 2, 1e-3);
    // Without a perspective division equal steps on screen are equal steps in the world, so the
    // plain middle is right.
    ExpectPointNear(q->Interpolate(near_point, far_point, 0.5), {0, 4, 0}, 1e-15);
}

TEST(HitTests, DistanceToSegment) {
    struct Case {
        const char* name;
        Screen p, a, b;
        float distance, parameter;
    };
    // The parameter is the foot of the perpendicular, limited to 0 to 1. For (13, 4) it would be
    // 1.3, so it stops at 1 and the distance is measured to (10, 0): sides 3 and 4 give 5. A
    // segment of no length has no direction to project on and answers with parameter 0 and the
    // distance to its point.
    const Case cases[] = {
        {"beside the middle", {5, 3}, {0, 0}, {10, 0}, 3, 0.5f},
        {"beyond the end", {13, 4}, {0, 0}, {10, 0}, 5, 1},
        {"before the start", {-3, -4}, {0, 0}, {10, 0}, 5, 0},
        {"degenerate segment", {3, 4}, {0, 0}, {0, 0}, 5, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const vd::SegmentDistance result = vd::DistanceToSegment(c.p, c.a, c.b);
        EXPECT_FLOAT_EQ(result.distance, c.distance);
        EXPECT_FLOAT_EQ(result.parameter, c.parameter);
    }
}

TEST(HitTests, RayAgainstFaceRespectsHolesAndThePlane) {
    const fixtures::SquareWithHole square = fixtures::MakeSquareWithHole(fixtures::HoleWinding::Opposite);
    const auto scene = vd::BuildQueryScene(square.model, nullptr, nullptr);
    ASSERT_TRUE(scene.has_value());
    ASSERT_EQ((*scene)->faces.size(), 1u);
    const vd::QueryFace& face = *(*scene)->faces[0];
    struct Case {
        const char* name;
        Point origin;
        Point direction;
        bool hits;
        double parameter;
    };
    // Directions have unit length, so the parameter is also the distance: from z = 2 down to the
    // plane is 2. Faces are hit from both sides, a start on the face counts with parameter 0, and
    // a ray running within the plane is a miss even where it crosses the ring.
    const Case cases[] = {
        {"through the ring", {0.1, 0.1, 2}, {0, 0, -1}, true, 2},
        {"from below", {0.9, 0.1, -3}, {0, 0, 1}, true, 3},
        {"in the hole", {0.5, 0.5, 2}, {0, 0, -1}, false, 0},
        {"outside", {1.5, 0.5, 2}, {0, 0, -1}, false, 0},
        {"pointing away", {0.1, 0.1, 2}, {0, 0, 1}, false, 0},
        {"along the plane", {-1, 0.1, 0}, {1, 0, 0}, false, 0},
        {"starting on the face", {0.1, 0.1, 0}, {0, 0, 1}, true, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::optional<vd::FaceHit> hit = vd::IntersectFace(c.origin, c.direction, face);
        ASSERT_EQ(hit.has_value(), c.hits);
        // The assertion above has settled that a miss was expected; a miss has no parameter or
        // point to compare.
        if (!hit) continue;
        EXPECT_DOUBLE_EQ(hit->parameter, c.parameter);
        ExpectPointNear(hit->point, c.origin + c.direction * c.parameter, 1e-15);
    }
}

TEST(HitTests, PointInRingDropsTheGivenAxis) {
    // A square in the plane x = 2: tested in (y, z).
    const std::vector<Point> ring{{2, 0, 0}, {2, 1, 0}, {2, 1, 1}, {2, 0, 1}};
    // With axis 0 dropped only y and z count, so a point 5 away from the ring's plane is still
    // inside. Callers must establish separately that the point lies in the plane.
    EXPECT_TRUE(vd::PointInRing({7, 0.5, 0.5}, ring, 0));
    EXPECT_FALSE(vd::PointInRing({2, 1.5, 0.5}, ring, 0));
    EXPECT_FALSE(vd::PointInRing({2, 0.5, 0.5}, ring, 2));  // seen along z the ring has no area
    // A ring without points encloses nothing and must be handled without reading a first element.
    EXPECT_FALSE(vd::PointInRing({0, 0, 0}, std::vector<Point>{}, 2));
}

TEST(HitTests, VisibilityBehindTheFacesAView) {
    // The unit cube seen from the front, above and to the left: vertex 4 (0,0,1) is
    // on the silhouette, vertex 2 (1,1,0) at the back is hidden by the front faces.
    fixtures::UnitCube cube = fixtures::MakeUnitCube();
    viewport::View view = MakeBoundView(cube.model);
    view.GetCamera() = Camera({-2, -3, 3}, {0.5, 0.5, 0.5}, {0, 0, 1}, true, 45);
    const vd::QueryScene& scene = *view.GetQueryScene();
    const model::InstancePath root = RootPath(cube.model);
    // A cube's vertex lies on its own faces, so a face that meets the sight line only at the
    // tested point must not count as covering it.
    EXPECT_TRUE(vd::IsPointVisible(view, scene, cube.cube.vertices[4].GetPosition()));
    EXPECT_TRUE(vd::IsPointVisible(view, scene, cube.cube.vertices[0].GetPosition()));
    EXPECT_FALSE(vd::IsPointVisible(view, scene, cube.cube.vertices[2].GetPosition()));
    EXPECT_FALSE(vd::IsPointVisible(view, scene, {0.5, 0.5, 0.5}));  // the centre
    // Seen from the eye, the offset (-2, -3, 2) points against the view direction (2.5, 3.5,
    // -2.5). In perspective such a point is not visible, even with no face in the way.
    EXPECT_FALSE(vd::IsPointVisible(view, scene, {-4, -6, 5}));       // behind the eye
    // Faces farther along the same line do not hide a point: only those between the eye and the
    // point count.
    EXPECT_TRUE(vd::IsPointVisible(view, scene, {-1, -2, 2}));        // between eye and cube

    // Parallel camera: the ray starts on the eye plane.
    view.GetCamera().SetPerspective(false);
    // Switching to parallel rays changes where the sight line starts, but the same vertex must
    // stay hidden and the same one visible.
    EXPECT_FALSE(vd::IsPointVisible(view, scene, cube.cube.vertices[2].GetPosition()));
    EXPECT_TRUE(vd::IsPointVisible(view, scene, cube.cube.vertices[4].GetPosition()));
}

TEST(HitTests, AHiddenFaceHidesNothingWithoutHiddenGeometry) {
    // The unit cube seen straight from the front: only the front face (-Y) lies
    // between the eye and the back vertex (0,1,0). Hiding that face uncovers the vertex.
    fixtures::UnitCube cube = fixtures::MakeUnitCube();
    viewport::View view = MakeBoundView(cube.model);
    view.GetCamera() = Camera({0.5, -5, 0.5}, {0.5, 0, 0.5}, {0, 0, 1}, true, 45);
    const Point back = cube.cube.vertices[3].GetPosition();
    // The whole test rests on this vertex being at the back, so its position is asserted before it
    // is used.
    ASSERT_EQ(back, (Point{0, 1, 0}));
    // The sight line reaches the plane y = 0 after 5/6 of its way, at about x = 0.083 and z =
    // 0.083. That is inside the front face and short of the vertex, so this face covers it.
    EXPECT_FALSE(vd::IsPointVisible(view, *view.GetQueryScene(), back));

    auto operation = cube.model.BeginOperation("Hide");
    ASSERT_TRUE(operation.has_value());
    ASSERT_TRUE(cube.cube.faces[fixtures::Cube::kFront].SetHidden(*operation, true).has_value());
    const auto changes = operation->Commit();
    ASSERT_TRUE(changes.has_value());
    // Editing the model does not bring the view's scene up to date. The new scene is prepared from
    // the committed change set and takes effect only when installed, so both steps must come
    // before the next visibility check.
    auto next = view.PrepareQueries(cube.model, &*changes);
    ASSERT_TRUE(next.has_value());
    view.InstallQueries(std::move(*next));
    EXPECT_TRUE(vd::IsPointVisible(view, *view.GetQueryScene(), back));
    view.SetShowHiddenGeometry(true);
    // Only the view's setting changed since the last check and no scene was rebuilt. The hidden
    // face is therefore still in the scene, and the setting decides at query time whether it
    // covers anything.
    EXPECT_FALSE(vd::IsPointVisible(view, *view.GetQueryScene(), back));
    EXPECT_FALSE(model::detail::ValidateModel(*cube.model.GetState(), true).has_value());
    // Hiding leaves the face in the model, so all six are still counted.
    EXPECT_EQ(cube.model.GetEntities().GetFaces().size(), 6u);
}

TEST(HitTests, ViewHelpersFallBackWhenTheCameraIsRefused) {
    // A new view has no size, which the camera validation refuses. That is the condition the
    // helpers must cope with here.
    viewport::View view;  // 0 x 0
    const vd::ProjectedPoint projected = vd::ProjectPoint(view, {0, 0, 0});
    // ProjectPoint has no way to return an error, so a refused camera shows as a point that is not
    // in front; the values beside it carry no meaning.
    EXPECT_FALSE(projected.in_front);
    EXPECT_EQ(projected.depth, 0);
    // FindPickRay answers a refusal with an empty result and drops the reason, while GetPickRay
    // below passes on the validation's message.
    EXPECT_FALSE(vd::FindPickRay(view, {0, 0}).has_value());
    const auto ray = view.GetPickRay({0, 0});
    ASSERT_FALSE(ray.has_value());
    EXPECT_EQ(ray.error().message, "view dimensions must be non-empty");
    // Giving the view a size is enough for the camera to be accepted; the camera itself is left at
    // its defaults.
    view.Resize(kSize, kSize, 1);
    ASSERT_TRUE(vd::FindPickRay(view, {480, 320}).has_value());
    EXPECT_EQ(vd::FindPickRay(view, {480, 320})->origin, view.GetCamera().GetEye());
}

}  // namespace
