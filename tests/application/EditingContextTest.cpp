/*
 * Tests the state kept around an open document: when the display must be rebuilt, which selected
 * elements and which editing path survive a change of the model, and how a loaded document gets
 * its camera. The editing path, the selection and the recorded definition ids have to agree with
 * each other, so the tests change the model or one recorded value and then run the check that
 * brings them back in line. Expected results are computed beside the call, such as the kept
 * elements in order or a default camera set up from the same bounds.
 */
#include "application/OpenDocument.h"

#include <gtest/gtest.h>

#include <cmath>
#include <algorithm>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "application/EditCommands.h"
#include "application/SceneSync.h"
#include "application/SessionTestSupport.h"
#include "drawing/DefaultCamera.h"
#include "fixtures/ModelFixtures.h"
#include "scene/BuildRenderScene.h"

namespace {

using application::EditingContextState;
using application::OpenDocument;
using sessiontest::SessionFixture;

TEST(EditingContext, AReplacedModelStateResetsTheDisplayAndAsksForAFullRebuild) {
    auto square = fixtures::MakeUnitSquare();
    OpenDocument open(square.model, *model::InstancePath::Root(square.model), {});
    // Gives the reset something to drop: a hide record speaks of one model state and means nothing
    // for another.
    open.hide_records.push_back({1, open.editing_path.GetEntities(), {square.face}});
    open.model_serial = 0;  // recorded for another model state
    viewport::View view;
    // The three flags are set opposite to the values expected after the reset, so each check below
    // proves a real change.
    view.SetShowHiddenGeometry(true);
    view.SetShowHiddenObjects(true);
    view.SetShowGuides(false);
    sessiontest::FakePresenter presenter;
    application::SceneState state(&presenter);

    auto request = application::PlanSceneUpdate(open, view, state, application::SyncKind::kAfterEdit);
    ASSERT_TRUE(request.has_value());
    // No change list is how the request says that the whole scene must be built again.
    EXPECT_FALSE(request->changes.has_value());
    EXPECT_FALSE(request->retry);
    EXPECT_FALSE(request->visibility_changed);
    // The plan itself stores the new serial. Without that the next call would see a replaced model
    // again and reset the view a second time.
    EXPECT_EQ(open.model_serial, square.model.GetSerial());
    EXPECT_TRUE(open.hide_records.empty());
    EXPECT_FALSE(view.GetShowHiddenGeometry());
    EXPECT_FALSE(view.GetShowHiddenObjects());
    EXPECT_TRUE(view.GetShowGuides());

    // Same state, nothing taken: a frame asks for the missing scene, an edit for nothing.
    EXPECT_FALSE(application::PlanSceneUpdate(open, view, state, application::SyncKind::kAfterEdit).has_value());
    // The scene state has still not been given a scene, so the frame call asks once more and marks
    // the request as a retry.
    auto retry = application::PlanSceneUpdate(open, view, state, application::SyncKind::kFrame);
    ASSERT_TRUE(retry.has_value());
    EXPECT_TRUE(retry->retry);
}

// Six squares, every element selected in a shuffled order, a random part of
// them hidden: the check drops exactly the hidden ones, all at once, and keeps
// the order of the rest.
TEST(EditingContext, RevalidateDropsHiddenSelectedElementsKeepingTheOrderOfTheRest) {
    model::ModelBuilder builder;
    for (int i = 0; i < 6; ++i) fixtures::AddSquare(builder, builder.GetEntities(), {2.0 * i, 0, 0});
    model::Model model = fixtures::Finish(builder);
    viewport::View view;
    ASSERT_TRUE(view.BindModel(model).has_value());
    std::mt19937 random(5);
    for (int round = 0; round < 20; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        // Path and selection are made afresh each round and are not const, since Revalidate may
        // change both.
        model::InstancePath path = *model::InstancePath::Root(model);
        std::vector<model::DrawingElement> elements = model.GetEntities().GetElements();
        std::shuffle(elements.begin(), elements.end(), random);
        model::Selection selection(path);
        ASSERT_TRUE(selection.Update(elements, model::SelectionMode::Replace).has_value());
        std::vector<model::DrawingElement> hidden;
        std::vector<model::DrawingElement> kept;
        // Walks the shuffled list once, so both parts keep its order and "kept" can be compared
        // with the selection directly.
        for (const model::DrawingElement& element : elements) {
            (std::bernoulli_distribution(0.4)(random) ? hidden : kept).push_back(element);
        }
        std::vector<application::HideRecord> records;
        ASSERT_TRUE(application::SetVisibility(model, records, {hidden, true, path.GetEntities()}).has_value());
        EditingContextState state;
        // False means that the editing path held. Elements dropped from the selection are not
        // reported by the return value.
        EXPECT_FALSE(state.Revalidate(path, selection, model, view));
        EXPECT_EQ(selection.GetElements(), kept);
        // Takes back the hide as one step, so the next round starts with every element visible
        // again.
        ASSERT_TRUE(model.Undo().has_value());
    }
}

TEST(EditingContext, APathFallsBackWhereAContainerPlacesAnotherDefinition) {
    auto nested = fixtures::MakeGroupWithInstance();
    const model::InstancePath root = *model::InstancePath::Root(nested.model);
    const model::InstancePath inner = *root.Append(nested.group)->Append(nested.instance);
    viewport::View view;
    ASSERT_TRUE(view.BindModel(nested.model).has_value());
    EditingContextState state;
    model::InstancePath path = root;
    model::Selection selection(root);
    // Records one definition id for each step of the path, here the group's and then the
    // instance's; later checks compare the model against these.
    state.SetEditingPath(path, selection, view, inner);
    ASSERT_EQ(state.definition_ids.size(), 2u);
    EXPECT_EQ(state.FindValidPath(nested.model, path), inner);

    state.definition_ids[1] = nested.group_definition.GetId();  // as if the instance changed definition
    // Step 0 still matches and step 1 does not, so the path is cut after the group instead of
    // falling back to the root.
    EXPECT_EQ(state.FindValidPath(nested.model, path), *root.Append(nested.group));
    // FindValidPath above merely answers; Revalidate also applies the answer, changing the path
    // and moving the selection to the new context. True reports that the path changed.
    EXPECT_TRUE(state.Revalidate(path, selection, nested.model, view));
    EXPECT_EQ(path, *root.Append(nested.group));
    EXPECT_TRUE(selection.GetElements().empty());
    EXPECT_EQ(selection.GetContext(), path);
}

TEST_F(SessionFixture, AnEmptyOpenedGroupHasNoBounds) {
    const model::DrawingElement group = sessiontest::GroupedSquare(session, 0, 0, 1);
    sessiontest::Open(session, group);
    ASSERT_TRUE(session.GetEditingContext().local_bounds.has_value());
    EXPECT_EQ(session.GetEditingContext().local_bounds->max.x, 1.0);

    // Cleared first so that the selection holds exactly the group's own contents before the erase.
    session.GetSelection().Clear();
    for (const model::DrawingElement& element : session.GetEditingPath().GetEntities().GetElements()) {
        ASSERT_TRUE(session.GetSelection().Add(element).has_value());
    }
    ASSERT_TRUE(session.ApplyCommand(UiCommand{EraseCommand{}}).has_value());
    // An empty group has no box at all, as opposed to one of zero size, and it stays open for
    // editing.
    EXPECT_FALSE(session.GetEditingContext().local_bounds.has_value());
    EXPECT_FALSE(session.GetEditingPath().IsRoot());
    EXPECT_EQ(session.GetModel().GetUndoName(), "Delete selection");
    EXPECT_EQ(fixtures::ValidationError(session.GetModel()), "");
}

application::PendingDocument Pending(std::optional<drawing::Camera> camera) {
    auto cube = fixtures::MakeUnitCube();
    auto scene = scene::BuildRenderScene(cube.model, nullptr, nullptr);
    // The scene is dereferenced right after this check. EXPECT is used since ASSERT cannot return
    // from a function that has a result.
    EXPECT_TRUE(scene.has_value());
    return {cube.model, std::move(*scene), "cube.zelt", {"a note"}, camera};
}

TEST(EditingContext, PreparedDocumentsTakeTheStoredCameraOrTheDefaultView) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const drawing::Camera stored({4, 5, 6}, {1, 1, 0}, {0, 0, 1}, false, 30.0);
    struct Case {
        const char* name;
        std::optional<drawing::Camera> camera;
        cgmath::Size<int> framebuffer;
        std::optional<drawing::Camera> expected;  // empty: the default view
        // Read just when "expected" is empty; the stored camera case leaves it at 0.
        double aspect;
    };
    // One NaN coordinate is enough to discard the whole stored camera, including its usable
    // values. A framebuffer of 800 by 400 gives an aspect of 2.0, and a zero height gives 1.0 in
    // place of a division by zero.
    const Case cases[] = {
        {"stored", stored, {800, 400}, stored, 0},
        {"stored with a NaN", drawing::Camera({nan, 5, 6}, {1, 1, 0}, {0, 0, 1}, true, 45), {800, 400}, std::nullopt, 2.0},
        {"none", std::nullopt, {800, 400}, std::nullopt, 2.0},
        {"none, zero height", std::nullopt, {800, 0}, std::nullopt, 1.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        application::PendingDocument pending = Pending(c.camera);
        // Copied out before the move below, because the expected default camera needs the bounds.
        const auto bounds = pending.scene.bounds;
        // The first size stays at 800 by 400 while the framebuffer varies. The zero-height case
        // expects 1.0 and not 2.0, so the aspect must come from the framebuffer.
        auto prepared = application::PrepareLoadedDocument(std::move(pending), {800, 400}, c.framebuffer, 1.0f);
        ASSERT_TRUE(prepared.has_value());
        drawing::Camera expected;
        if (c.expected) {
            expected = *c.expected;
        } else {
            viewport::SetDefaultCamera(expected, bounds, c.aspect);
        }
        const drawing::Camera& camera = prepared->view.GetCamera();
        EXPECT_EQ(camera.GetEye(), expected.GetEye());
        EXPECT_EQ(camera.GetTarget(), expected.GetTarget());
        EXPECT_EQ(camera.IsPerspective(), expected.IsPerspective());
        EXPECT_EQ(camera.GetFieldOfView(), expected.GetFieldOfView());
        EXPECT_EQ(prepared->document->document.GetPath(), "cube.zelt");
        EXPECT_EQ(prepared->warnings, std::vector<std::string>{"a note"});
        EXPECT_TRUE(prepared->document->editing_path.IsRoot());
    }
}

}  // namespace
