/*
 * Checks how clicks, picks and commands move the user between nested groups. The first tests feed
 * plain values to the double-click tracker, the ray test against the open group's box, the input
 * report and the context menu's choice of selection. The later ones drive a whole session: they
 * draw and group squares, open groups by path, and then compare the editing path, the selection,
 * the undo name and the model's revision. Their steps build on each other, since each navigation
 * starts from the context that the one before it left open.
 */
#include "application/Navigation.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "fixtures/ModelFixtures.h"
#include "application/SessionTestSupport.h"
#include "application/InputReport.h"
#include "tools/Tools.h"

namespace {

using application::InputEvent;
using application::InputEventKind;
using document::DocumentError;
using sessiontest::DrawSquare;
using sessiontest::SessionFixture;

TEST(ClickNavigation, DoubleClicks) {
    auto model = fixtures::MakeGroupWithInstance();
    const model::DrawingElement group = model.group;
    const model::DrawingElement instance = model.instance;
    struct Case {
        const char* name;
        model::DrawingElement second;
        std::int64_t delay;
        float distance;
        bool expected;
    };
    // Both limits are inclusive: a delay of 500'000'000 and a distance of 4 still make a double
    // click, while one unit more or 4.01 does not. Each failing row breaks one condition and keeps
    // the others within their limits, so a failure points at a single rule.
    const Case cases[] = {
        {"in time and place", group, 500'000'000, 4.0f, true},
        {"too late", group, 500'000'001, 4.0f, false},
        {"too far", group, 1'000, 4.01f, false},
        {"another container", instance, 1'000, 0.0f, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new tracker for each row, so the first click has nothing earlier to pair with and must
        // return false.
        application::ClickNavigation tracker;
        EXPECT_FALSE(tracker.IsDoubleClick(group, {10, 10}, 1'000'000'000));
        EXPECT_EQ(tracker.IsDoubleClick(c.second, {10 + c.distance, 10}, 1'000'000'000 + c.delay), c.expected);
    }
    // The second element of a failed pair starts a new one; a third quick click too.
    application::ClickNavigation tracker;
    // The clicks share one position and are 10 apart in time, so only the element and the earlier
    // pairing decide. The click at 10 fails against the group but is remembered, which lets the
    // one at 20 succeed.
    EXPECT_FALSE(tracker.IsDoubleClick(group, {0, 0}, 0));
    EXPECT_FALSE(tracker.IsDoubleClick(instance, {0, 0}, 10));
    EXPECT_TRUE(tracker.IsDoubleClick(instance, {0, 0}, 20));
    // A successful pair is used up. If the click at 20 were still remembered, this one would count
    // as a second double click.
    EXPECT_FALSE(tracker.IsDoubleClick(instance, {0, 0}, 30));
    EXPECT_TRUE(tracker.IsDoubleClick(instance, {0, 0}, 40));
}

TEST(ClickNavigation, ObserveArmsOnlyPlainPressesAndBreaksOnDrags) {
    InputEvent press;
    press.kind = InputEventKind::kButtonDown;
    press.button = application::InputButton::kLeft;
    for (std::uint32_t modifiers : {1u, 2u}) {
        // Each modifier value gets its own tracker, so that an armed state left by one could not
        // be mistaken for the work of the other.
        application::ClickNavigation tracker;
        press.modifiers = modifiers;
        EXPECT_FALSE(tracker.Observe(press, {}, {0, 0}));
        EXPECT_FALSE(tracker.IsArmed());
    }
    press.modifiers = 0;
    application::ClickNavigation tracker;
    tracker.Observe(press, {}, {0, 0});
    EXPECT_TRUE(tracker.IsArmed());
    InputEvent move;
    move.kind = InputEventKind::kPointerMove;
    // The distance is measured from the press at the origin. A move of exactly 4 is tolerated, the
    // same limit as between two clicks; at 4.5 Observe returns true and the tracker is disarmed.
    EXPECT_FALSE(tracker.Observe(move, {}, {4, 0}));
    EXPECT_TRUE(tracker.IsArmed());
    EXPECT_TRUE(tracker.Observe(move, {}, {4.5f, 0}));
    EXPECT_FALSE(tracker.IsArmed());

    // The break above disarmed the tracker, so it has to be armed again before the next way of
    // breaking can be seen.
    tracker.Observe(press, {}, {0, 0});
    // The pointer has not left the position of the press, so only the flag can be what breaks the
    // pair.
    EXPECT_TRUE(tracker.Observe(move, {true, false}, {0, 0}));  // the interface took it
    EXPECT_FALSE(tracker.IsArmed());
}

TEST(ClickNavigation, RayAgainstTheContextBox) {
    application::EditingContextState state;
    // The box is stored in the group's own coordinates and the rays are in world coordinates.
    // Moved by 10 along x, it spans 10 to 11 in x and 0 to 1 in y and z.
    state.local_bounds = cgmath::BBox3<double>{{0, 0, 0}, {1, 1, 1}};
    state.world_transform = cgmath::Affine3<double>::Translation({10, 0, 0});
    struct Case {
        const char* name;
        viewport::PickRay ray;
        bool expected;
    };
    // The rays run along z, so x and y never change and the origin alone decides those two slabs:
    // x = 11 lies on the plane and counts as inside, 11.0000001 does not. Along z, a start at -5
    // enters the box after 5 units, while from 5 the box lies at -5 to -4, behind the origin, and
    // is no hit.
    const Case cases[] = {
        {"origin inside", {{10.5, 0.5, 0.5}, {0, 0, 1}}, true},
        {"towards the box", {{10.5, 0.5, -5}, {0, 0, 1}}, true},
        {"box behind", {{10.5, 0.5, 5}, {0, 0, 1}}, false},
        {"parallel outside the slab", {{10.5, 2, -5}, {0, 0, 1}}, false},
        {"origin on a slab plane", {{11, 0.5, -5}, {0, 0, 1}}, true},
        {"just outside a slab plane", {{11.0000001, 0.5, -5}, {0, 0, 1}}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(application::RayHitsContextBounds(state, c.ray), c.expected);
    }
    // Without bounds there is nothing to hit, so even the ray that started inside the box is
    // refused.
    state.local_bounds.reset();
    EXPECT_FALSE(application::RayHitsContextBounds(state, cases[0].ray));
}

TEST(InputReport, NamesTheInferenceKinds) {
    // Three kinds go in and two names come out, so a kind may leave no entry at all. The last, 99,
    // is reported as "none" and not refused.
    tools::ToolResponse response(true, std::nullopt, tools::PointReport{{0, 3, 99}, {1, 2, 3}});
    const application::InputReport report = application::MakeInputReport(response);
    EXPECT_TRUE(report.handled);
    EXPECT_FALSE(report.committed);
    EXPECT_EQ(report.inferences, (std::vector<std::string_view>{"endpoint", "none"}));
    EXPECT_TRUE(report.has_point);
    EXPECT_EQ(report.model_point, (cgmath::Point3<double>{1, 2, 3}));

    // Here 31 still has a name and 32 has none, which marks the end of the named range.
    const application::InputReport ends =
        application::MakeInputReport(tools::ToolResponse(true, std::nullopt, tools::PointReport{{1, 31, 32}, {}}));
    EXPECT_EQ(ends.inferences, (std::vector<std::string_view>{"origin", "free", "none"}));

    // A response without a point report must give no names and say that it has no point, so that a
    // reader does not take a default point for a real one.
    const application::InputReport bare = application::MakeInputReport(tools::ToolResponse(false));
    EXPECT_TRUE(bare.inferences.empty());
    EXPECT_FALSE(bare.has_point);
}

TEST(ContextMenuSelection, Table) {
    auto circle = fixtures::MakeCircle24();
    const model::InstancePath root = *model::InstancePath::Root(circle.model);
    model::Selection with_circle(root);
    // The circle's edges are all selected here, while the other selection stays empty. The same
    // picked edge is then tried against both.
    for (const model::Edge& edge : circle.edges) ASSERT_TRUE(with_circle.Add(edge).has_value());
    model::Selection empty(root);

    // Opening the menu over nothing gives an empty selection, even though the circle was selected
    // before.
    auto nothing = application::SelectForContextMenu(root, with_circle, std::nullopt);
    ASSERT_TRUE(nothing.has_value());
    EXPECT_TRUE(nothing->GetElements().empty());

    auto picked_edge = root.AttachLeaf(circle.edges[5]);
    // The picked edge is already part of the selection, so the whole selection is kept and the
    // menu acts on all of it.
    auto kept = application::SelectForContextMenu(root, with_circle, *picked_edge);
    ASSERT_TRUE(kept.has_value());
    EXPECT_EQ(kept->GetElements(), with_circle.GetElements());

    // The same edge outside the selection replaces it, and the pick grows from one edge to the 24
    // of the circle.
    auto expanded = application::SelectForContextMenu(root, empty, *picked_edge);
    ASSERT_TRUE(expanded.has_value());
    EXPECT_EQ(expanded->GetElements().size(), 24u);

    auto nested = fixtures::MakeGroupWithInstance();
    const model::InstancePath nested_root = *model::InstancePath::Root(nested.model);
    // The picked face lies two containers deep: group, then instance, then face. Seen from the
    // root, the selection becomes the outermost container on that path, the group, and not the
    // face or the instance.
    auto face_path = nested_root.Append(nested.group)->Append(nested.instance)->AttachLeaf(nested.part_face);
    ASSERT_TRUE(face_path.has_value());
    auto group = application::SelectForContextMenu(nested_root, model::Selection(nested_root), *face_path);
    ASSERT_TRUE(group.has_value());
    EXPECT_EQ(group->GetElements(), std::vector<model::DrawingElement>{nested.group});
}

// Two groups placing one definition: a group with the square and its copy.
TEST_F(SessionFixture, OpeningSharedGroupsMakesThemUniqueInOneStep) {
    auto drawn = DrawSquare(session, 0, 0, 1);
    // The group command works on the selection and leaves the new group selected, which is how the
    // next lines get hold of it.
    sessiontest::Select(session, drawn);
    ASSERT_TRUE(session.ApplyCommand(UiCommand{MakeGroupCommand{}}).has_value());
    const model::DrawingElement original = session.GetSelection().GetElements().front();
    // The copy is made directly on the model inside a session task, and the operation must be
    // committed before the task returns. The copy is moved by 3 along x, so it does not lie on the
    // original.
    ASSERT_TRUE(session.RunTask([&](document::DocumentTask& task) -> std::expected<void, DocumentError> {
                           auto operation = task.model->BeginOperation("Copy");
                           const model::DrawingElement copied[] = {original};
                           EXPECT_TRUE(task.path->GetEntities()
                                           .CopyEntities(*operation, copied,
                                                         cgmath::Affine3<double>::Translation({3, 0, 0}))
                                           .has_value());
                           EXPECT_TRUE(operation->Commit().has_value());
                           return {};
                       })
                    .has_value());
    const auto groups = session.GetModel().GetEntities().GetGroups();
    ASSERT_EQ(groups.size(), 2u);
    // The precondition of the test: both groups place the same definition, so an edit inside one
    // would show in the other.
    ASSERT_EQ(groups[0].GetDefinition(), groups[1].GetDefinition());

    auto target = session.GetEditingPath().Append(groups[1]);
    ASSERT_TRUE(session.NavigateToPath(*target, false, application::SelectPathMode::kReplace).has_value());
    // Opening the second group gave it a definition of its own, and that change is the latest undo
    // step under this name.
    EXPECT_EQ(session.GetModel().GetUndoName(), "Make group unique");
    EXPECT_NE(groups[0].GetDefinition(), groups[1].GetDefinition());
    EXPECT_EQ(session.GetEditingPath().GetContainers().size(), 1u);
    EXPECT_EQ(session.GetTools().ActiveToolId(), tools::ToolId(3));

    // Reopening the same context, or opening a group that alone uses its
    // definition, adds no step.
    const auto revision = session.GetModel().GetRevision();
    ASSERT_TRUE(session.NavigateToPath(session.GetEditingPath(), false, application::SelectPathMode::kReplace)
                    .has_value());
    session.LeaveContext();
    // The second group has its own definition by now, so the first is the only user of the old one
    // and needs no copy.
    auto first = session.GetEditingPath().Append(groups[0]);
    ASSERT_TRUE(session.NavigateToPath(*first, false, application::SelectPathMode::kReplace).has_value());
    EXPECT_EQ(session.GetModel().GetRevision(), revision);
    EXPECT_EQ(fixtures::ValidationError(session.GetModel()), "");
}

TEST_F(SessionFixture, NavigationRefusalsAndOutlinerSelection) {
    const model::DrawingElement group = sessiontest::GroupedSquare(session, 0, 0, 1);
    const model::InstancePath root = session.GetEditingPath();
    const auto kReplace = application::SelectPathMode::kReplace;

    // With the flag set, the target is to be selected inside its parent. The root has no parent,
    // so it cannot be one.
    EXPECT_EQ(session.NavigateToPath(root, true, kReplace),
              std::unexpected(DocumentError{5, "Invalid navigation target"}));
    // The path leads through the group but ends at an edge, and an edge is no container that could
    // be opened.
    EXPECT_EQ(session.NavigateToPath(*root.Append(group)->AttachLeaf(group.AsGroup()->GetDefinition().GetEntities().GetEdges().front()), false, kReplace),
              std::unexpected(DocumentError{5, "Invalid navigation target"}));
    EXPECT_EQ(session.NavigateToPath(model::InstancePath{}, false, kReplace),
              std::unexpected(DocumentError{5, "Invalid navigation target"}));

    // A group inside the group, selected from the Outliner: its parent opens.
    auto inside = root.Append(group);
    ASSERT_TRUE(session.NavigateToPath(*inside, false, kReplace).has_value());
    // The face is taken from the open context, so the command that follows makes a group within
    // the group.
    sessiontest::Select(session, {session.GetEditingPath().GetEntities().GetFaces().front()});
    ASSERT_TRUE(session.ApplyCommand(UiCommand{MakeGroupCommand{}}).has_value());
    const model::DrawingElement inner = session.GetSelection().GetElements().front();
    session.LeaveContext();
    ASSERT_TRUE(session.GetEditingPath().IsRoot());
    auto inner_path = inside->Append(inner);
    // With the flag set, the session opens the outer group and selects the inner one there;
    // without it, the inner group itself would be opened.
    ASSERT_TRUE(session.NavigateToPath(*inner_path, true, kReplace).has_value());
    EXPECT_EQ(session.GetEditingPath(), *inside);
    EXPECT_EQ(session.GetSelection().GetElements(), std::vector<model::DrawingElement>{inner});

    // The opened group hidden in the view.
    session.LeaveContext();
    // Hiding the outer group blocks both requests that need it open. It is the target of the first
    // and the parent of the second, which is why the two messages differ.
    ASSERT_TRUE(sessiontest::SetHidden(session, group, true).has_value());
    EXPECT_EQ(session.NavigateToPath(*inside, false, kReplace),
              std::unexpected(DocumentError{5, "Navigation target is hidden"}));
    EXPECT_EQ(session.NavigateToPath(*inner_path, true, kReplace),
              std::unexpected(DocumentError{5, "Navigation parent is hidden"}));
    EXPECT_EQ(fixtures::ValidationError(session.GetModel()), "");
}

TEST_F(SessionFixture, DisplayFlagsAtTheirValuesCancelNothing) {
    InputEvent key;
    key.kind = InputEventKind::kKeyDown;
    key.key = application::InputKey::kE;
    // Starts another tool by its key first, so the session is not in its initial state when the
    // flags are set.
    session.HandleInput(key, {}, {800, 600}, 1.0f);
    ASSERT_EQ(session.GetTools().ActiveToolId(), tools::ToolId(6));
    // The open menu serves as the probe: a cancel closes it, so whether it is still there tells if
    // setting the flags cancelled anything.
    ASSERT_TRUE(session.OpenContextMenu({1, 1}).has_value());
    ASSERT_TRUE(session.SetDisplayFlags(false, false, true).has_value());
    EXPECT_TRUE(session.GetContextMenu().has_value());  // no cancel: the menu stays
    // Only the first flag differs from the call before. That one change is enough to cancel and
    // close the menu, and it turns on the showing of hidden geometry.
    ASSERT_TRUE(session.SetDisplayFlags(true, false, true).has_value());
    EXPECT_FALSE(session.GetContextMenu().has_value());
    EXPECT_TRUE(session.GetView().GetShowHiddenGeometry());
}

}  // namespace
