// The view: the query gate, scene binding, display flags and the transient state
// they reset, visibility, visible bounds and the view part of a frame snapshot.
#include <gtest/gtest.h>

#include <variant>

#include "InferenceTestViews.h"
#include "fixtures/ModelFixtures.h"
#include "model/Component.h"
#include "model/Geometry.h"
#include "model/ModelBuilder.h"
#include "model/src/ModelValidation.h"
#include "support/NearPoints.h"
#include "viewport/View.h"

namespace {

using Point = cgmath::Point3<double>;
using Box = cgmath::BBox3<double>;
using inference_test::MakeBoundView;
using inference_test::RootPath;
using viewport::View;

// Runs the model's own validator on the current state and puts its message in the test output. The
// expectation is non-fatal, so the calling test carries on after a failure.
void ExpectValid(const model::Model& model) {
    const std::optional<model::ModelError> error = model::detail::ValidateModel(*model.GetState(), true);
    EXPECT_FALSE(error.has_value()) << (error ? error->message : "");
}

// Hides one edge in a committed operation and returns the resulting change set. The commit gives
// the model a new revision, so a view bound earlier goes stale until its scene is rebuilt; the
// change set's base and new revisions say which step the view has to take.
model::ModelChangeSet HideEdge(model::Model& model, const model::Edge& edge) {
    auto operation = model.BeginOperation("Hide");
    EXPECT_TRUE(operation.has_value());
    EXPECT_TRUE(edge.SetHidden(*operation, true).has_value());
    return *operation->Commit();
}

TEST(ViewQueryGate, RefusesInOrderWithCodeAndMessage) {
    fixtures::UnitSquare square = fixtures::MakeUnitSquare();
    // A second model built in exactly the same way, so a path into it differs from a good one only
    // in the model it belongs to.
    const fixtures::UnitSquare other = fixtures::MakeUnitSquare();
    const model::InstancePath root = RootPath(square.model);
    const model::InstancePath leaf = *root.AttachLeaf(square.edges[0]);
    const model::InstancePath foreign = RootPath(other.model);

    View unbound;
    View bound = MakeBoundView(square.model);
    // Bound at the same revision as the view above. It becomes stale only when the edge is hidden
    // further down, and is then brought up to date.
    View stale = MakeBoundView(square.model);
    struct Case {
        const char* name;
        const View& view;
        const model::InstancePath& path;
        int code;
        const char* message;
    };
    // Each row breaks one condition: code 0 stands for no scene, code 2 for a bad path, with the
    // message telling the three path faults apart. Code 1 needs a commit and is checked after the
    // loop. The default-constructed path is a temporary held by a reference member; brace
    // initialization of the aggregate keeps it alive as long as the array, which would no longer
    // hold if Case gained a constructor.
    const Case cases[] = {
        {"no scene", unbound, root, 0, "view has no bound model"},
        {"a leaf path", bound, leaf, 2, "active path is invalid or has a leaf"},
        {"an invalid path", bound, model::InstancePath(), 2, "active path is invalid or has a leaf"},
        {"another model's path", bound, foreign, 2, "active path belongs to another model"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto scene = viewport::detail::CheckViewQuery(c.view, c.path);
        ASSERT_FALSE(scene.has_value());
        EXPECT_EQ(scene.error(), (viewport::ViewportError{c.code, c.message}));
    }
    ASSERT_TRUE(viewport::detail::CheckViewQuery(bound, root).has_value());
    // On success the gate hands back the installed scene itself, so the pointers must be equal.
    EXPECT_EQ(*viewport::detail::CheckViewQuery(bound, root), bound.GetQueryScene());

    // After a commit and before the rebuilt scene is installed the scene is stale.
    const model::ModelChangeSet changes = HideEdge(square.model, square.edges[0]);
    auto gate = viewport::detail::CheckViewQuery(stale, root);
    ASSERT_FALSE(gate.has_value());
    EXPECT_EQ(gate.error(), (viewport::ViewportError{1, "viewport queries are stale for the model revision"}));
    // Catching up takes two steps: prepare a result from the model and its change set, then
    // install it. The view keeps answering with its old revision in between, so a failed
    // preparation would leave the installed scene as it was.
    auto next = stale.PrepareQueries(square.model, &changes);
    ASSERT_TRUE(next.has_value());
    EXPECT_EQ(stale.GetQueryRevision(), changes.GetBaseRevision());  // preparing installs nothing
    // The prepared result is moved into the view. From here its revision equals the committed one
    // and the gate opens again for the same root path.
    stale.InstallQueries(std::move(*next));
    EXPECT_EQ(stale.GetQueryRevision(), changes.GetRevision());
    EXPECT_TRUE(viewport::detail::CheckViewQuery(stale, root).has_value());
    ExpectValid(square.model);
}

TEST(ViewBinding, FailedBindKeepsTheInstalledSceneAndUnbindDropsIt) {
    fixtures::UnitSquare square = fixtures::MakeUnitSquare();
    View view = MakeBoundView(square.model);
    const viewport::detail::QueryScene* installed = view.GetQueryScene();
    model::Model stateless = fixtures::MakeUnitSquare().model;
    // Moving the model out leaves the source without a state to bind, which is the failing input
    // for BindModel.
    const model::Model taken = std::move(stateless);
    const auto bound = view.BindModel(stateless);  // NOLINT(bugprone-use-after-move)
    ASSERT_FALSE(bound.has_value());
    EXPECT_EQ(bound.error().code, 0);
    // Comparing addresses shows that the very same scene object survived the failed bind, not an
    // equal one built again.
    EXPECT_EQ(view.GetQueryScene(), installed);

    // Sets a lock, a status text and one marker primitive, to see which of them unbinding resets.
    // The lock and the text go and the overlay stays, whereas a changed display flag clears all
    // three.
    view.SetInferenceLock(2);
    view.SetStatusText("Endpoint");
    view.DrawMarkers(std::vector<Point>{{0, 0, 0}}, 7);
    view.UnbindModel();
    EXPECT_EQ(view.GetQueryScene(), nullptr);
    EXPECT_EQ(view.GetQueryRevision(), 0u);
    EXPECT_FALSE(view.HasInferenceLock());
    EXPECT_EQ(view.GetStatusText(), "");
    EXPECT_EQ(view.GetOverlayPrimitives().size(), 1u);  // the overlay is kept
    // A view without a model can still make a snapshot; serial and revision are then 0.
    const drawing::FrameSnapshot snapshot = view.MakeFrameSnapshot();
    EXPECT_EQ(snapshot.model_serial, 0u);
    EXPECT_EQ(snapshot.model_revision, 0u);
}

TEST(ViewFlags, OnlyAChangedFlagClearsLockOverlayAndStatus) {
    struct Case {
        const char* name;
        // Member function pointers let one loop drive the setter and getter of every flag.
        void (View::*set)(bool);
        bool (View::*get)() const;
        bool value;
        bool clears;
    };
    // The rows marked "again" set a flag to the value a new view already has: guides on, hidden
    // geometry off. They must clear nothing, while the other rows change the default and must
    // clear everything.
    const Case cases[] = {
        {"guides on again", &View::SetShowGuides, &View::GetShowGuides, true, false},
        {"guides off", &View::SetShowGuides, &View::GetShowGuides, false, true},
        {"hidden geometry off again", &View::SetShowHiddenGeometry, &View::GetShowHiddenGeometry, false, false},
        {"hidden geometry on", &View::SetShowHiddenGeometry, &View::GetShowHiddenGeometry, true, true},
        {"hidden objects on", &View::SetShowHiddenObjects, &View::GetShowHiddenObjects, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new view for each row puts the flags back to their defaults, which the "again" rows
        // rely on.
        View view;
        // Fills kind, anchor and direction, so the checks below can see that the anchor goes
        // together with the lock.
        view.SetInferenceState({4, Point{1, 2, 3}, Point{0, 0, 1}});
        view.SetStatusText("On Face");
        view.SetOverlayColor({1, 0, 0, 1});
        view.DrawSegments(std::vector<Point>{{0, 0, 0}, {1, 0, 0}});
        (view.*c.set)(c.value);
        EXPECT_EQ((view.*c.get)(), c.value);
        EXPECT_EQ(view.HasInferenceLock(), !c.clears);
        EXPECT_EQ(view.GetInferenceState().anchor.has_value(), !c.clears);
        EXPECT_EQ(view.GetStatusText().empty(), c.clears);
        EXPECT_EQ(view.GetOverlayPrimitives().empty(), c.clears);
    }
}

TEST(ViewSizes, NegativeSizesBecomeZeroAndTheScaleHasAFloor) {
    View view;
    // Each dimension is clamped by itself: {-5, 10} becomes {0, 10} and {7, -1} becomes {7, 0}. A
    // scale of 0 is raised to 0.01, while the 2.0 in the second call passes unchanged.
    view.Resize({-5, 10}, {7, -1}, 0.0f);
    EXPECT_EQ(view.GetSize(), (cgmath::Size<int>{0, 10}));
    EXPECT_EQ(view.GetFramebufferSize(), (cgmath::Size<int>{7, 0}));
    EXPECT_FLOAT_EQ(view.GetPixelScale(), 0.01f);
    view.Resize({960, 640}, {1920, 1280}, 2.0f);
    EXPECT_FLOAT_EQ(view.GetPixelScale(), 2.0f);
}

TEST(ViewLock, SettingAKindDropsAnchorAndDirection) {
    View view;
    view.SetInferenceState({4, Point{1, 2, 3}, Point{0, 0, 1}});
    // Setting a kind replaces the whole state. {4, anchor, direction} becomes {1, none, none}, so
    // an anchor from an earlier lock cannot leak into the new one.
    view.SetInferenceLock(1);
    EXPECT_EQ(view.GetInferenceState(), (viewport::detail::InferenceState{1, std::nullopt, std::nullopt}));
    EXPECT_EQ(view.GetInferenceLock(), 1u);
    view.ClearInferenceLock();
    EXPECT_FALSE(view.HasInferenceLock());
}

TEST(ViewOverlay, GuideSegmentsAreMarkedAndStyleIsStamped) {
    View view;
    // Color, pattern and width are view state that is copied into each primitive when it is drawn,
    // so they have to be set before the draw calls.
    view.SetOverlayColor({0.35f, 0.35f, 0.35f, 1});
    view.SetOverlayLinePattern(drawing::kDashed);
    // A negative width is stored as 0 in the primitives.
    view.SetOverlayLineWidth(-2);
    const std::vector<Point> points{{-1000, 0, 0}, {1000, 0, 0}};
    view.DrawGuideSegments(points);
    view.DrawSegments(points);
    // Each draw call adds one primitive, in call order. This check is fatal because the lines
    // below index both entries.
    ASSERT_EQ(view.GetOverlayPrimitives().size(), 2u);
    const auto& guide = std::get<drawing::WorldPrimitive>(view.GetOverlayPrimitives()[0]);
    const auto& plain = std::get<drawing::WorldPrimitive>(view.GetOverlayPrimitives()[1]);
    EXPECT_TRUE(guide.guide);
    EXPECT_FALSE(plain.guide);
    EXPECT_EQ(guide.line_pattern, drawing::kDashed);
    EXPECT_EQ(guide.line_width, 0.0f);
    EXPECT_EQ(guide.color, (drawing::Color{0.35f, 0.35f, 0.35f, 1}));
    view.ClearOverlay();
    EXPECT_TRUE(view.GetOverlayPrimitives().empty());
}

TEST(ViewMove, TakesTheSceneAndLeavesAFreshView) {
    fixtures::UnitSquare square = fixtures::MakeUnitSquare();
    View first = MakeBoundView(square.model);
    // Taken before the move, to show that the scene changes owner and is not rebuilt.
    const viewport::detail::QueryScene* scene = first.GetQueryScene();
    View second;
    // Assigning to an existing view exercises move assignment; initializing from the first view
    // would call the move constructor instead.
    second = std::move(first);
    EXPECT_EQ(second.GetQueryScene(), scene);
    EXPECT_EQ(second.GetSize(), inference_test::kViewSize);
    EXPECT_EQ(first.GetQueryScene(), nullptr);  // NOLINT(bugprone-use-after-move)
    // The moved-from view is reset to an unbound one of zero size, not left with its old
    // dimensions.
    EXPECT_EQ(first.GetSize(), (cgmath::Size<int>{0, 0}));
}

// ---------------------------------------------------------------------------
// Visibility and bounds
// ---------------------------------------------------------------------------

// Root: a unit square with a soft edge (3,0,0)-(3,0,5) and a guide at (50, 50, 50).
// Hidden group "G" (moved by (10,0,0)) holding a unit square with a hidden face.
struct Yard {
    model::Model model;
    model::Edge soft;
    model::Group group;
    model::Face hidden_face;
};

Yard MakeYard() {
    model::ModelBuilder builder;
    const model::Entities root = builder.GetEntities();
    fixtures::AddSquare(builder, root, {0, 0, 0});
    const model::Vertex a = builder.AddVertex(root, {3, 0, 0});
    const model::Vertex b = builder.AddVertex(root, {3, 0, 5});
    // Only the first flag, soft, is set. The edge reaches x = 3 and z = 5, beyond the square, so a
    // bounding box shows at once whether it was counted.
    const model::Edge soft = builder.AddEdge(root, a, b, std::nullopt, model::EdgeFlags{1, 0, 0});
    // Lies far outside every box the tests expect, so a guide counted by mistake would be noticed.
    builder.AddGuide(root, {50, 50, 50}, {1, 0, 0});
    const model::ComponentDefinition definition = builder.AddComponentDefinition("G");
    fixtures::SquareOptions options;
    // Hides the face but not its edges, which lets the visibility test tell a hidden leaf from a
    // plain leaf in a hidden container.
    options.hidden = true;
    const model::Face hidden_face = fixtures::AddSquare(builder, definition.GetEntities(), {0, 0, 0}, options);
    const model::Group group = builder.AddGroup(root, "G", definition,
                                                cgmath::Affine3<double>::Translation({10, 0, 0}), std::nullopt, true);
    // Braced initializers run from left to right, so the model is finished first. The handles were
    // made by the builder earlier, and the tests use them on the finished model.
    return {fixtures::Finish(builder), soft, group, hidden_face};
}

TEST(ViewVisibility, HiddenContainersNeedHiddenObjectsAndHiddenLeavesHiddenGeometry) {
    Yard yard = MakeYard();
    View view = MakeBoundView(yard.model);
    const model::InstancePath root = RootPath(yard.model);
    const model::InstancePath group_path = *root.Append(yard.group);
    const model::InstancePath face_path = *group_path.AttachLeaf(yard.hidden_face);
    // An edge of the hidden face that is not hidden itself, so its visibility depends on the group
    // alone.
    const model::InstancePath edge_path = *group_path.AttachLeaf(
        yard.hidden_face.GetOuterLoop().GetEdgeUses().front().GetEdge());
    struct Case {
        const char* name;
        bool objects;
        bool geometry;
        bool group;
        bool edge;
        bool face;
    };
    // A leaf needs its container shown first. With only hidden geometry on, the edge and the face
    // both stay invisible because the group does; with only hidden objects on, the group and the
    // edge appear but the hidden face does not.
    const Case cases[] = {
        {"both off", false, false, false, false, false},
        {"hidden objects", true, false, true, true, false},
        {"hidden geometry", false, true, false, false, false},
        {"both on", true, true, true, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The view is shared by all rows, so both flags are set each time and nothing carries over
        // from the row before.
        view.SetShowHiddenObjects(c.objects);
        view.SetShowHiddenGeometry(c.geometry);
        EXPECT_EQ(view.IsVisible(group_path), c.group);
        EXPECT_EQ(view.IsVisible(edge_path), c.edge);
        EXPECT_EQ(view.IsVisible(face_path), c.face);
        EXPECT_TRUE(view.IsVisible(root));
        EXPECT_TRUE(view.IsVisible(*root.AttachLeaf(yard.soft)));  // soft edges are visible paths
    }
    // Both flags are still on from the last row, so an invalid path is invisible whatever the
    // flags say.
    EXPECT_FALSE(view.IsVisible(model::InstancePath()));
}

TEST(ViewBounds, CountShownEdgesAndFacesInsideThePathOnly) {
    Yard yard = MakeYard();
    View view = MakeBoundView(yard.model);
    const model::InstancePath root = RootPath(yard.model);
    const auto identity = cgmath::Affine3<double>::Identity();
    // Hidden geometry off: the square only; the soft edge and the hidden group do not count.
    near_points::ExpectBoxNear(view.GetVisibleBounds(root, identity), Box{{0, 0, 0}, {1, 1, 0}}, 0);
    // Now the soft edge counts too, and the maximum grows from (1, 1, 0) to (3, 1, 5). The group
    // is still hidden as an object.
    view.SetShowHiddenGeometry(true);
    near_points::ExpectBoxNear(view.GetVisibleBounds(root, identity), Box{{0, 0, 0}, {3, 1, 5}}, 0);
    // The group's square is moved by 10 and covers x from 10 to 11, so the maximum x becomes 11
    // while z stays 5 from the soft edge.
    view.SetShowHiddenObjects(true);
    near_points::ExpectBoxNear(view.GetVisibleBounds(root, identity), Box{{0, 0, 0}, {11, 1, 5}}, 0);
    // Inside the group only its square counts; the transform maps the result.
    const model::InstancePath group_path = *root.Append(yard.group);
    // The group's own move still applies, giving x from 10 to 11, and the passed transform then
    // lifts z from 0 to 2. The soft edge lies outside this path, so its z = 5 has no effect.
    near_points::ExpectBoxNear(view.GetVisibleBounds(group_path, cgmath::Affine3<double>::Translation({0, 0, 2})),
                               Box{{10, 0, 2}, {11, 1, 2}}, 0);

    // A stale scene gives an empty box, not an error.
    HideEdge(yard.model, yard.soft);
    EXPECT_FALSE(view.GetVisibleBounds(root, identity).has_value());
    // A view that was never bound gives the same empty result.
    EXPECT_FALSE(View().GetVisibleBounds(root, identity).has_value());
    ExpectValid(yard.model);
}

TEST(ViewSnapshot, CarriesTheViewPartOfTheFrame) {
    fixtures::UnitSquare square = fixtures::MakeUnitSquare();
    View view = MakeBoundView(square.model);
    // View and framebuffer sizes differ, so a snapshot that mixed them up would fail.
    view.Resize({480, 320}, {960, 640}, 2.0f);
    view.SetShowHiddenGeometry(true);
    view.GetCamera().SetFieldOfView(30);
    view.DrawPolyline(std::vector<Point>{{0, 0, 0}, {1, 1, 1}});
    const drawing::FrameSnapshot snapshot = view.MakeFrameSnapshot();
    EXPECT_EQ(snapshot.camera, view.GetCamera());
    EXPECT_EQ(snapshot.view_size, (cgmath::Size<int>{480, 320}));
    EXPECT_EQ(snapshot.framebuffer_size, (cgmath::Size<int>{960, 640}));
    EXPECT_EQ(snapshot.pixel_scale, 2.0f);
    EXPECT_EQ(snapshot.overlay, view.GetOverlayPrimitives());
    // The view fills in only its own part. Selection overlay, context containers and outline stay
    // empty, the context transform stays identity and the studio environment stays off.
    EXPECT_TRUE(snapshot.selection_overlay.empty());
    EXPECT_TRUE(snapshot.draw_overlay);
    EXPECT_TRUE(snapshot.draw_selection_overlay);
    // Serial and revision together tie the snapshot to the bound model and the state it was made
    // from.
    EXPECT_EQ(snapshot.model_serial, square.model.GetSerial());
    EXPECT_EQ(snapshot.model_revision, square.model.GetRevision());
    EXPECT_TRUE(snapshot.show_hidden_geometry);
    EXPECT_FALSE(snapshot.show_hidden_objects);
    EXPECT_TRUE(snapshot.context_containers.empty());
    EXPECT_TRUE(snapshot.context_outline.empty());
    EXPECT_EQ(snapshot.context_transform, cgmath::Affine3<double>::Identity());
    EXPECT_FALSE(snapshot.studio_environment);
}

}  // namespace
