/*
 * Checks what an input point reports about the inferences it carries, and how picks fill it in.
 * The first tests wrap hand-made inference records in point data, so kinds, edges, faces, planes
 * and drawing can be compared without a solve. The later ones bind a unit square to a view, lock
 * inferences on that view and pick at pixels projected from known world points. A bound view
 * answers for one model revision, so after a commit a new view has to be bound before picking can
 * succeed again.
 */
#include <optional>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "support/NearPoints.h"
#include "viewport/InferenceTestViews.h"
#include "viewport/InputPoint.h"

namespace {

using namespace inference_test;
using viewport::InputPoint;
using namespace viewport::detail;
using Kinds = std::vector<viewport::InferenceKind>;

// The position (1,2,3) has nothing to do with the records' own geometry, so a test can tell which
// of the two an answer came from. The face argument stands for a face under the point that has no
// record in the inference list.
InputPoint WithRecords(std::vector<InferenceRecord> records, std::optional<OnFaceData> face = std::nullopt) {
    InputPointData data;
    data.valid = true;
    data.position = {1, 2, 3};
    data.inferences = std::move(records);
    data.face = std::move(face);
    return InputPoint(std::move(data));
}

TEST(InputPoint, FreshAndPlacedPoints) {
    const InputPoint fresh;
    EXPECT_FALSE(fresh.IsValid());
    EXPECT_FALSE(fresh.ShouldDraw());
    EXPECT_EQ(fresh.GetDegreesOfFreedom(), 3u);
    EXPECT_EQ(fresh.GetTransform(), cgmath::Affine3<double>::Identity());
    EXPECT_EQ(fresh.GetLabel(), "");
    EXPECT_TRUE(fresh.GetInferenceKinds().empty());
    EXPECT_EQ(fresh.GetPosition(), (Point{0, 0, 0}));

    const InputPoint placed(Point{1, 2, 3});
    EXPECT_TRUE(placed.IsValid());
    EXPECT_EQ(placed.GetPosition(), (Point{1, 2, 3}));
    EXPECT_FALSE(placed.ShouldDraw());  // valid, but neither pinned nor snapped

    InputPoint pinned;
    // CopyFrom sets the pin itself, since the source has none: placed does not draw, yet its copy
    // does. Plain copy construction below merely carries over a pin that is already there.
    pinned.CopyFrom(placed);
    EXPECT_TRUE(pinned.ShouldDraw());
    EXPECT_TRUE(pinned.GetData().pinned);
    const InputPoint copy = pinned;  // copies keep the pin
    EXPECT_TRUE(copy.ShouldDraw());
    // Copying from an invalid point must clear the earlier pin as well as the position's validity.
    pinned.CopyFrom(fresh);
    EXPECT_FALSE(pinned.IsValid());
    EXPECT_FALSE(pinned.GetData().pinned);
}

TEST(InputPoint, MovedFromPointsStayUsable) {
    InputPoint source(Point{1, 2, 3});
    InputPoint target(std::move(source));
    EXPECT_EQ(target.GetPosition(), (Point{1, 2, 3}));
    source = InputPoint(Point{4, 5, 6});  // assigning to the moved-from point
    EXPECT_EQ(source.GetPosition(), (Point{4, 5, 6}));
    target = std::move(source);
    EXPECT_EQ(target.GetPosition(), (Point{4, 5, 6}));
    // source was emptied by the move just above, so this covers copy assignment into a moved-from
    // point, after move assignment into one.
    source = target;
    EXPECT_EQ(source.GetPosition(), (Point{4, 5, 6}));
}

// One drawing record is enough, whatever stands beside it: kind 11 alone gives false, but with a
// from point it gives true. The empty list shows that a valid point without records stays undrawn.
TEST(InputPoint, DrawsForMarkerKindsAndFromPoint) {
    struct Case {
        const char* name;
        std::vector<InferenceRecord> records;
        bool draws;
    };
    const Case cases[] = {
        {"on line alone", {KindOnlyData<11>{}}, false},
        {"on line and from point", {KindOnlyData<11>{}, FromPointData{}}, true},
        {"red axis alone", {AxisData<14>{}}, false},
        {"red axis and endpoint", {AxisData<14>{}, EndpointData{}}, true},
        {"free", {FreeData{}}, false},
        {"guide point", {KindOnlyData<10>{}}, true},
        {"nothing", {}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(WithRecords(c.records).ShouldDraw(), c.draws);
    }
}

TEST(InputPoint, AccessorsAnswerFromTheFirstRecordThatCarriesIt) {
    auto square = fixtures::MakeUnitSquare();
    const auto moved = cgmath::Affine3<double>::Translation({0, 0, 2});
    const model::Edge first = square.edges[0], second = square.edges[1];

    // The axis record has no edge, so the search passes on to the midpoint and stops there; the
    // later On Edge record with the other edge must not win. The transform follows the same rule
    // and comes out as moved.
    const InputPoint axis_then_midpoint =
        WithRecords({AxisData<14>{{0, 0, 0}, {1, 0, 0}}, MidpointData{second, {}, moved}, OnEdgeData{first, {}, {}}});
    EXPECT_EQ(axis_then_midpoint.GetEdge(), second);
    EXPECT_EQ(axis_then_midpoint.GetTransform(), moved);
    EXPECT_FALSE(axis_then_midpoint.GetVertex().has_value());
    // Kinds keep the order of the records and are not sorted: 14, 5, 7.
    EXPECT_EQ(axis_then_midpoint.GetInferenceKinds(), (Kinds{14, 5, 7}));
    EXPECT_TRUE(axis_then_midpoint.HasInference(7));
    EXPECT_FALSE(axis_then_midpoint.HasInference(3));

    const InputPoint endpoint = WithRecords({EndpointData{square.vertices[2], second, {}, {}}});
    EXPECT_EQ(endpoint.GetVertex(), square.vertices[2]);
    EXPECT_EQ(endpoint.GetEdge(), second);

    // Without an On Face inference the face under the point answers.
    const InputPoint over_face =
        WithRecords({AxisData<16>{}}, OnFaceData{square.face, {}, moved, {0, 0, 1}});
    EXPECT_EQ(over_face.GetFace(), square.face);
    const auto plane = over_face.GetFacePlane();
    ASSERT_TRUE(plane.has_value());
    EXPECT_EQ(plane->point, (Point{0, 0, 2}));  // first outer vertex through the recorded transform
    EXPECT_EQ(plane->normal, (Point{0, 0, 1}));
    EXPECT_EQ(over_face.GetTransform(), cgmath::Affine3<double>::Identity());  // the face record is no inference

    // A face erased after the pick keeps its handle but has no plane any more.
    auto erase = square.model.BeginOperation("Erase");
    // The checks run while the erase is still open, so the plane is worked out from the model at
    // the time of the call and not remembered from the pick. Abort then drops the change.
    ASSERT_TRUE(erase);
    ASSERT_TRUE(square.model.GetEntities().EraseElements(*erase, std::vector<model::DrawingElement>{square.face}));
    EXPECT_EQ(over_face.GetFace(), square.face);
    EXPECT_FALSE(over_face.GetFacePlane().has_value());
    erase->Abort();

    EXPECT_FALSE(WithRecords({AxisData<16>{}}).GetFace().has_value());
    EXPECT_FALSE(WithRecords({AxisData<16>{}}).GetFacePlane().has_value());
}

TEST(InputPoint, LockInferenceLocksAnAxisOrAFacePlane) {
    const auto square = fixtures::MakeUnitSquare();
    viewport::View view = MakeBoundView(square.model);

    // The edge record comes first but locks nothing; the axis behind it does. The locked point is
    // the axis record's (1,1,0), not the input point's (1,2,3).
    view.LockInference(WithRecords({OnEdgeData{}, AxisData<14>{{1, 1, 0}, {1, 0, 0}}}));
    EXPECT_EQ(view.GetInferenceState(), (InferenceState{1, Point{1, 1, 0}, std::nullopt}));

    // A face lock takes its point from the input point's position and its normal from the record.
    view.LockInference(WithRecords({OnFaceData{square.face, {}, {}, {0, 0, 1}}}));
    EXPECT_EQ(view.GetInferenceState(), (InferenceState{4, Point{1, 2, 3}, Point{0, 0, 1}}));

    // The face lock from the step above is still set here, so an endpoint, which offers neither
    // axis nor plane, has to clear it.
    view.LockInference(WithRecords({EndpointData{}}));
    EXPECT_EQ(view.GetInferenceState(), InferenceState{});
}

TEST(InputPoint, PicksGoThroughTheQueryGate) {
    auto square = fixtures::MakeUnitSquare();
    const viewport::View view = MakeBoundView(square.model);
    const model::InstancePath root = RootPath(square.model);

    InputPoint point;
    ASSERT_TRUE(point.Pick(view, root, ScreenOf(view, {1, 1, 0})));
    EXPECT_TRUE(point.IsValid());
    EXPECT_EQ(point.GetInferenceKinds(), Kinds{3});
    EXPECT_EQ(point.GetLabel(), "Endpoint");
    EXPECT_EQ(point.GetDegreesOfFreedom(), 0u);
    EXPECT_TRUE(point.ShouldDraw());

    // Picking from the point itself is a plain pick: it was reset before the solve.
    const Screen near_red_axis = ScreenOf(view, {3, 1, 0});
    // from_self and from_copy both start as the endpoint at (1,1,0). The pixel shows (3,1,0), on
    // the red line through that endpoint, so a pick that still knows the endpoint finds kind 14.
    InputPoint plain, from_self = point, from_copy;
    ASSERT_TRUE(plain.Pick(view, root, near_red_axis));
    ASSERT_TRUE(from_self.PickFrom(view, root, near_red_axis, from_self));
    ASSERT_TRUE(from_copy.PickFrom(view, root, near_red_axis, point));
    EXPECT_EQ(from_self.GetInferenceKinds(), plain.GetInferenceKinds());
    EXPECT_EQ(from_self.GetPosition(), plain.GetPosition());
    EXPECT_EQ(from_copy.GetInferenceKinds(), Kinds{14});

    // A committed change makes the view's queries stale until they are rebuilt.
    auto operation = square.model.BeginOperation("Guide");
    ASSERT_TRUE(operation);
    ASSERT_TRUE(square.model.GetEntities().AddGuide(*operation, {0, 0, 0}, {1, 0, 0}));
    ASSERT_TRUE(operation->Commit());
    // point still holds the endpoint from the first pick, so the empty result below shows that a
    // refused pick resets it.
    const auto stale = point.Pick(view, root, ScreenOf(view, {1, 1, 0}));
    ASSERT_FALSE(stale.has_value());
    EXPECT_EQ(stale.error(), (viewport::ViewportError{1, "viewport queries are stale for the model revision"}));
    EXPECT_FALSE(point.IsValid());
    EXPECT_TRUE(point.GetInferenceKinds().empty());

    // The plane pick imposes its plane: the ground point lies on z = 0.5.
    viewport::View fresh = MakeBoundView(square.model);
    const cgmath::Plane3<double> raised{{0, 0, 0.5}, {0, 0, 1}};
    // The eye stands about 0.78 m up (3 sin 15°), above the plane, and row 500 lies below the
    // middle row 320, so the ray runs down and meets z = 0.5.
    ASSERT_TRUE(point.PickOnPlane(fresh, root, {480, 500}, InputPoint{}, raised));
    EXPECT_EQ(point.GetInferenceKinds(), Kinds{31});
    EXPECT_NEAR(point.GetPosition().z, 0.5, 1e-12);
}

}  // namespace
