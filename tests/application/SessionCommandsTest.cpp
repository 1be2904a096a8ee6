// The session's command dispatcher: the command table (index, access level, the
// Create Component dialog), refusals before any handler runs, the handlers that
// find nothing to do, and a colour drag kept as one undo step.
#include <gtest/gtest.h>

#include <array>
#include <filesystem>

#include "application/SessionTestSupport.h"
#include "fixtures/ModelFixtures.h"
#include "tools/Tools.h"
#include "tools/Zoom.h"
#include "viewport/HitTests.h"

namespace {

using document::DocumentError;
using sessiontest::DrawSquare;
using sessiontest::FakePresenter;
using sessiontest::GroupedSquare;
using sessiontest::Select;
using sessiontest::SessionFixture;

// Errors are compared whole, code and message. Code 5 stands for several refusals, so only the
// message tells a missing history from a wrong selection.
const DocumentError kNotInitialized{1, "Session is not initialized"};
const DocumentError kUnavailable{2, "Document is unavailable"};
const DocumentError kNoHistory{5, "There is no model operation in that history direction"};
const DocumentError kChangeAxes{5, "Select one component to change its axes"};

// The active tool's id shows whether a command switched tools: tests expect kSelectTool where a
// command was refused or had nothing to do, and one of the other two after a switch.
constexpr tools::ToolId kSelectTool{3};
constexpr tools::ToolId kPaintTool{17};
constexpr tools::ToolId kChangeAxesTool{22};

// One entry of the command table: the type's name for the failure trace and a value of that type
// wrapped in the variant.
struct CommandRow {
    const char* name;
    UiCommand command;
};

// Makes the name and the value from the same token, so the two cannot drift apart. type{} leaves
// the command's fields at their defaults, which is enough where only the alternative matters.
#define ZELTRAV_COMMAND_ROW(type) \
    CommandRow { #type, UiCommand{type{}} }

// Every alternative in the order the variant must keep.
const std::array<CommandRow, 45> kCommands = {
    ZELTRAV_COMMAND_ROW(SetPaintColorCommand),        ZELTRAV_COMMAND_ROW(SetPaintMaterialCommand),
    ZELTRAV_COMMAND_ROW(EditMaterialColorCommand),    ZELTRAV_COMMAND_ROW(PickMaterialCommand),
    ZELTRAV_COMMAND_ROW(ChangeModelUnitsCommand),     ZELTRAV_COMMAND_ROW(HideCommand),
    ZELTRAV_COMMAND_ROW(UnhideCommand),               ZELTRAV_COMMAND_ROW(SetHiddenCommand),
    ZELTRAV_COMMAND_ROW(RenameCommand),               ZELTRAV_COMMAND_ROW(SetViewOptionsCommand),
    ZELTRAV_COMMAND_ROW(DeleteGuidesCommand),         ZELTRAV_COMMAND_ROW(OpenModelCommand),
    ZELTRAV_COMMAND_ROW(SaveCommand),                 ZELTRAV_COMMAND_ROW(UnsavedChangesAnswerCommand),
    ZELTRAV_COMMAND_ROW(ReplaceProjectAnswerCommand), ZELTRAV_COMMAND_ROW(ImportSketchUpCommand),
    ZELTRAV_COMMAND_ROW(SaveImageCommand),            ZELTRAV_COMMAND_ROW(RunScriptCommand),
    ZELTRAV_COMMAND_ROW(RunScriptFileCommand),        ZELTRAV_COMMAND_ROW(RunConsoleBlockCommand),
    ZELTRAV_COMMAND_ROW(RunConsoleLineCommand),       ZELTRAV_COMMAND_ROW(ClearConsoleCommand),
    ZELTRAV_COMMAND_ROW(ReportFeedbackCommand),       ZELTRAV_COMMAND_ROW(SetUsageStatisticsCommand),
    ZELTRAV_COMMAND_ROW(UndoCommand),                 ZELTRAV_COMMAND_ROW(RedoCommand),
    ZELTRAV_COMMAND_ROW(EraseCommand),                ZELTRAV_COMMAND_ROW(CopyCommand),
    ZELTRAV_COMMAND_ROW(CutCommand),                  ZELTRAV_COMMAND_ROW(PasteCommand),
    ZELTRAV_COMMAND_ROW(PasteInPlaceCommand),         ZELTRAV_COMMAND_ROW(MakeGroupCommand),
    ZELTRAV_COMMAND_ROW(ExplodeCommand),              ZELTRAV_COMMAND_ROW(BeginMakeComponentCommand),
    ZELTRAV_COMMAND_ROW(CancelMakeComponentCommand),  ZELTRAV_COMMAND_ROW(MakeComponentCommand),
    ZELTRAV_COMMAND_ROW(ZoomExtentsCommand),          ZELTRAV_COMMAND_ROW(ActivateToolCommand),
    ZELTRAV_COMMAND_ROW(ChangeAxesCommand),           ZELTRAV_COMMAND_ROW(SelectPathCommand),
    ZELTRAV_COMMAND_ROW(EditPathCommand),             ZELTRAV_COMMAND_ROW(CloseContextCommand),
    ZELTRAV_COMMAND_ROW(DeselectAllCommand),          ZELTRAV_COMMAND_ROW(ContextMenuClosedCommand),
    ZELTRAV_COMMAND_ROW(QuitCommand),
};

#undef ZELTRAV_COMMAND_ROW

TEST(UiCommands, IndexAccessLevelAndTheComponentDialog) {
    for (std::size_t i = 0; i < kCommands.size(); ++i) {
        const CommandRow& row = kCommands[i];
        SCOPED_TRACE(row.name);
        // The position in the table must equal the variant's index. The literal numbers below
        // depend on this, so a command inserted in the middle shifts them too.
        EXPECT_EQ(row.command.index(), i);
        // Level 5 is the general case, and the rows named by index differ: 43 is
        // ContextMenuClosed, 44 Quit, 24 and 25 Undo and Redo, 37 ActivateTool and 11 OpenModel.
        int level = 5;
        if (i == 43) level = 0;
        if (i == 44) level = 1;
        if (i == 24 || i == 25) level = 2;
        if (i == 37) level = 3;
        if (i == 11) level = 4;
        EXPECT_EQ(application::CommandAccessLevel(row.command), level);
        // Three commands leave the pending component name alone: 33 opens the dialog, 35 submits
        // it, and 43 reports a closed context menu. The rest drop it, including 34, which cancels
        // the dialog.
        EXPECT_EQ(application::ClearsPendingComponentName(row.command), i != 33 && i != 35 && i != 43);
    }
}

TEST(UiCommands, AnUninitialisedSessionRefusesAllButQuit) {
    FakePresenter presenter;
    // The session is only constructed, not initialised, so the refusal must come before a handler
    // could reach a document.
    application::DocumentSession session(&presenter);
    for (const CommandRow& row : kCommands) {
        SCOPED_TRACE(row.name);
        if (std::holds_alternative<QuitCommand>(row.command)) {
            EXPECT_TRUE(session.ApplyCommand(row.command).has_value());
        } else {
            EXPECT_EQ(session.ApplyCommand(row.command), std::unexpected(kNotInitialized));
        }
    }
}

TEST_F(SessionFixture, ALoadInProgressRefusesEditsAndChangesNothing) {
    sessiontest::TempFolder folder("zeltrav-session-commands");
    const std::vector<model::DrawingElement> square = DrawSquare(session, 0, 0, 1);
    // The square is saved first so that there is a project file to open while the same square is
    // still in the current model.
    ASSERT_TRUE(session.Save(folder.path / "square.zelt").has_value());
    Select(session, square);
    // Read after drawing, saving and selecting, so that any later difference would come from the
    // load or from the refused commands.
    const std::uint64_t revision = session.GetModel().GetRevision();

    // BeginOpen only starts the load. The session stays in the loading state until Update is
    // called, which the loop at the end of the test does until the load has finished.
    ASSERT_TRUE(session.BeginOpen(folder.path / "square.zelt").has_value());
    ASSERT_TRUE(session.IsLoading());
    const gui::InterfaceState loading = session.GetInterfaceState();
    EXPECT_TRUE(loading.loading);
    EXPECT_EQ(loading.loading_file_name, "square.zelt");
    EXPECT_FALSE(loading.edit_enabled);
    for (const UiCommand& command : {UiCommand{EraseCommand{}}, UiCommand{BeginMakeComponentCommand{}},
                                     UiCommand{HideCommand{}}, UiCommand{OpenModelCommand{}}}) {
        // The error is kUnavailable and not kNotInitialized: the session is initialised, but its
        // document cannot be used for now. Opening another model is refused as well as the edits.
        EXPECT_EQ(session.ApplyCommand(command), std::unexpected(kUnavailable));
    }
    // The refused BeginMakeComponent must not leave a dialog request behind, and the old model
    // must keep its selection and revision while the new one loads.
    EXPECT_FALSE(session.GetComponentRequest());
    EXPECT_FALSE(session.GetContextMenu());
    EXPECT_EQ(session.GetSelection().GetElements(), square);
    EXPECT_EQ(session.GetModel().GetRevision(), revision);
    while (session.IsLoading()) session.Update({800, 600}, 1.0f);
}

// Zoom extents marks the input report handled without touching the model: the
// mark shows whether a later command cancelled the tool (which clears it).
void MarkReport(application::DocumentSession& session) {
    // ZoomExtents is used because it sets the handled flag but opens no operation, so callers can
    // still compare model revisions afterwards.
    ASSERT_TRUE(session.ApplyCommand(UiCommand{ZoomExtentsCommand{}}).has_value());
    ASSERT_TRUE(session.LastInputReport().handled);
}

TEST_F(SessionFixture, UndoWithoutHistoryIsRefusedWithoutCancellingTheTool) {
    MarkReport(session);
    // A new session has neither undo nor redo steps. Both refusals must come before the tool is
    // cancelled, or the mark set above would be gone at the final check.
    EXPECT_EQ(session.ApplyCommand(UiCommand{UndoCommand{}}), std::unexpected(kNoHistory));
    EXPECT_EQ(session.ApplyCommand(UiCommand{RedoCommand{}}), std::unexpected(kNoHistory));
    EXPECT_TRUE(session.LastInputReport().handled);
}

TEST_F(SessionFixture, HandlersWithNothingToDoChangeNothing) {
    const std::vector<model::DrawingElement> square = DrawSquare(session, 0, 0, 1);
    ASSERT_TRUE(session.ApplyCommand(UiCommand{SetViewOptionsCommand{true, false, true}}).has_value());
    Select(session, {square[0]});
    ASSERT_TRUE(sessiontest::SetHidden(session, square[0], true).has_value());
    // The face must still be selected after it was hidden, because the cases with
    // select_hidden_face work on a hidden face in the selection.
    ASSERT_EQ(session.GetSelection().GetElements().size(), 1u);
    Select(session, {});
    // Taken after the whole setup and shared by all the cases: none may change the model, so each
    // one starts from the same state as the first.
    const std::uint64_t revision = session.GetModel().GetRevision();

    struct Case {
        const char* name;
        UiCommand command;
        bool select_hidden_face;
    };
    const Case cases[] = {
        {"hide of hidden elements", UiCommand{HideCommand{}}, true},
        {"copy of nothing", UiCommand{CopyCommand{}}, false},
        {"paste of an empty clipboard", UiCommand{PasteCommand{}}, false},
        {"paste in place of an empty clipboard", UiCommand{PasteInPlaceCommand{}}, false},
        {"erase of nothing", UiCommand{EraseCommand{}}, false},
        {"explode without containers", UiCommand{ExplodeCommand{}}, true},
        {"deselect of nothing", UiCommand{DeselectAllCommand{}}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Element 0 is the square's face. Being hidden already it gives Hide nothing to change,
        // and being a plain face it gives Explode no container to open.
        Select(session, c.select_hidden_face ? std::vector<model::DrawingElement>{square[0]}
                                             : std::vector<model::DrawingElement>{});
        // Set again right before each command, so that the handled flag read afterwards speaks for
        // this command and not for an earlier case.
        MarkReport(session);
        EXPECT_TRUE(session.ApplyCommand(c.command).has_value());
        EXPECT_TRUE(session.LastInputReport().handled);  // the tool was not cancelled
        // The clipboard has to stay empty after the copy of nothing too, since the paste cases
        // that follow in the same session depend on it.
        EXPECT_FALSE(session.GetClipboard());
        EXPECT_EQ(session.GetModel().GetRevision(), revision);
        EXPECT_EQ(session.GetTools().ActiveToolId(), kSelectTool);
    }
    EXPECT_EQ(fixtures::ValidationError(session.GetModel()), "");
}

// The session's model after drawing: a loose square (face first, then its
// edges), a group, a component instance of "Frame" and one guide.
struct Contents {
    // Handles to what was drawn, kept so that tests can select the elements later. The guide has
    // no handle here and is reached through the entities of the editing path.
    std::vector<model::DrawingElement> square;
    model::DrawingElement group;
    model::DrawingElement instance;
};

// Draws the three squares at different places so that they do not touch and each can be selected,
// hidden or painted alone. The order matters for undo: the guide comes last, so "Guide" is the
// newest step when this returns.
Contents FillSession(application::DocumentSession& session) {
    Contents contents;
    contents.square = DrawSquare(session, 0, 0, 1);
    contents.group = GroupedSquare(session, 3, 0, 1);
    Select(session, DrawSquare(session, 6, 0, 1));
    EXPECT_TRUE(session.ApplyCommand(UiCommand{MakeComponentCommand{"Frame"}}).has_value());
    // Making a component leaves the new instance selected, which is how its handle is obtained.
    // at(0) throws if the selection is empty.
    contents.instance = session.GetSelection().GetElements().at(0);
    // The guide is added through a task, which is handed the model and the editing path. The
    // change needs an operation of its own, and the commit makes it an undo step with the
    // operation's name.
    auto added = session.RunTask([](document::DocumentTask& task) -> std::expected<void, DocumentError> {
        auto operation = task.model->BeginOperation("Guide");
        EXPECT_TRUE(task.path->GetEntities().AddGuide(*operation, {0, 0, 0}, {1, 0, 0}).has_value());
        EXPECT_TRUE(operation->Commit().has_value());
        return {};
    });
    EXPECT_TRUE(added.has_value());
    // Tests start with nothing selected and choose their own elements.
    Select(session, {});
    return contents;
}

TEST_F(SessionFixture, ChangeAxesNeedsExactlyOneComponent) {
    const Contents contents = FillSession(session);
    Select(session, {contents.instance});
    // Copy and paste in place give a second instance. The paste leaves just that one selected, so
    // it can be read from the selection as the other half of the "two instances" case.
    ASSERT_TRUE(session.ApplyCommand(UiCommand{CopyCommand{}}).has_value());
    ASSERT_TRUE(session.ApplyCommand(UiCommand{PasteInPlaceCommand{}}).has_value());
    ASSERT_EQ(session.GetSelection().GetElements().size(), 1u);
    const model::DrawingElement second = session.GetSelection().GetElements()[0];
    struct Case {
        const char* name;
        std::vector<model::DrawingElement> selection;
        std::optional<DocumentError> error;
    };
    // The accepted case comes last on purpose: it switches to the change axes tool, while the
    // refused cases before it expect the select tool to be still active.
    const Case cases[] = {
        {"two instances", {contents.instance, second}, kChangeAxes},
        {"a group", {contents.group}, kChangeAxes},
        {"nothing", {}, kChangeAxes},
        {"one instance", {contents.instance}, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Select(session, c.selection);
        const auto result = session.ApplyCommand(UiCommand{ChangeAxesCommand{}});
        if (c.error) {
            // A refusal must return the error and also leave the tool as it was, so both are
            // checked.
            EXPECT_EQ(result, std::unexpected(*c.error));
            EXPECT_EQ(session.GetTools().ActiveToolId(), kSelectTool);
        } else {
            EXPECT_TRUE(result.has_value());
            EXPECT_EQ(session.GetTools().ActiveToolId(), kChangeAxesTool);
        }
    }
    EXPECT_EQ(fixtures::ValidationError(session.GetModel()), "");
}

TEST_F(SessionFixture, DeleteGuidesIsOneStep) {
    FillSession(session);
    // This handle is taken once and read again after the delete, the undo and the redo; its lists
    // show the model's present state each time.
    const model::Entities root = session.GetEditingPath().GetEntities();
    ASSERT_EQ(root.GetGuides().size(), 1u);
    ASSERT_TRUE(session.ApplyCommand(UiCommand{DeleteGuidesCommand{}}).has_value());
    EXPECT_EQ(root.GetGuides().size(), 0u);
    EXPECT_EQ(session.GetModel().GetUndoName(), std::optional<std::string>("Delete guides"));
    EXPECT_TRUE(session.LastInputReport().committed);
    // Only the loose square's face counts at the root, because the other two squares lie inside
    // the group and the component. Deleting guides must leave it there.
    EXPECT_EQ(root.GetFaces().size(), 1u);
    // The undo brings the guide back and makes the step that drew it the newest one again, which
    // shows that the delete was exactly one step.
    ASSERT_TRUE(session.ApplyCommand(UiCommand{UndoCommand{}}).has_value());
    EXPECT_EQ(root.GetGuides().size(), 1u);
    EXPECT_EQ(session.GetModel().GetUndoName(), std::optional<std::string>("Guide"));
    // Nothing left to delete: no step.
    ASSERT_TRUE(session.ApplyCommand(UiCommand{RedoCommand{}}).has_value());
    // Read after the redo has removed the guide again, so that only the second delete could still
    // change it.
    const std::uint64_t revision = session.GetModel().GetRevision();
    ASSERT_TRUE(session.ApplyCommand(UiCommand{DeleteGuidesCommand{}}).has_value());
    EXPECT_EQ(session.GetModel().GetRevision(), revision);
    EXPECT_EQ(fixtures::ValidationError(session.GetModel()), "");
}

TEST_F(SessionFixture, ZoomExtentsWithoutFramebufferHeightUsesASquareAspect) {
    FillSession(session);
    // A height of zero gives no usable width to height ratio. The update is still needed, as it
    // presents a frame whose bounds the expected camera is computed from.
    session.Update({800, 0}, 1.0f);
    // The camera is copied before the command runs. ZoomExtents then changes the copy in place
    // with an aspect of 1.0, and the session's own camera must arrive at the same eye and target.
    drawing::Camera expected = session.GetView().GetCamera();
    tools::ZoomExtents(expected, presenter.presented.back().bounds, 1.0);
    ASSERT_TRUE(session.ApplyCommand(UiCommand{ZoomExtentsCommand{}}).has_value());
    EXPECT_EQ(session.GetView().GetCamera().GetEye(), expected.GetEye());
    EXPECT_EQ(session.GetView().GetCamera().GetTarget(), expected.GetTarget());
}

// Zoom Extents fitted the model to the whole frame, so part of it lay under the panels; with
// the visible area known it fills that area, centred in it.
TEST_F(SessionFixture, ZoomExtentsFitsTheAreaThePanelsLeaveVisible) {
    FillSession(session);
    session.Update({960, 640}, 1.0f);
    // The middle of this area is x = (0 + 620) / 2 = 310 and y = (86 + 606) / 2 = 346, while the
    // middle of the 960 by 640 frame would be 480 and 320. The checks below can therefore tell the
    // two apart.
    const application::VisibleArea area{{0, 86}, {620, 606}};
    session.SetVisibleArea(area);
    ASSERT_TRUE(session.ApplyCommand(UiCommand{ZoomExtentsCommand{}}).has_value());
    const cgmath::BBox3<double> bounds = *presenter.presented.back().bounds;
    const auto centre = viewport::detail::ProjectPoint(session.GetView(), (bounds.min + bounds.max) * 0.5);
    EXPECT_NEAR(centre.screen.x, 310, 0.5);
    EXPECT_NEAR(centre.screen.y, 346, 0.5);
    // Counts through the eight corners of the box: bit 0 of i picks x, bit 1 picks y, and i from 4
    // up picks the larger z. For example i = 5 is max x, min y, max z. Every corner has to be
    // tested, since under perspective any of them may reach furthest out on the screen.
    for (int i = 0; i < 8; ++i) {
        const cgmath::Point3<double> corner{(i & 1) ? bounds.max.x : bounds.min.x, (i & 2) ? bounds.max.y : bounds.min.y,
                                            i >= 4 ? bounds.max.z : bounds.min.z};
        const auto at = viewport::detail::ProjectPoint(session.GetView(), corner);
        EXPECT_GE(at.screen.x, area.min.x) << i;
        EXPECT_LE(at.screen.x, area.max.x) << i;
        EXPECT_GE(at.screen.y, area.min.y) << i;
        EXPECT_LE(at.screen.y, area.max.y) << i;
    }
}

// The default view looked at the origin in the middle of the whole frame, under the panel
// column's edge; once the visible area is known it looks at it in the middle of that area.
TEST_F(SessionFixture, TheDefaultViewCentresTheOriginInTheVisibleArea) {
    // The frame size is given first, and the visible area is then a part of that frame in the same
    // pixel coordinates.
    session.Update({960, 640}, 1.0f);
    session.SetVisibleArea(application::VisibleArea{{0, 86}, {620, 606}});
    const auto origin = viewport::detail::ProjectPoint(session.GetView(), {0, 0, 0});
    EXPECT_NEAR(origin.screen.x, 310, 0.5);
    EXPECT_NEAR(origin.screen.y, 346, 0.5);
    // Framed once: a later area leaves the camera to the user.
    const drawing::Camera framed = session.GetView().GetCamera();
    // Centring again in the wider area would move the origin to x = 350, so an unchanged camera
    // proves that the second area was not used for framing.
    session.SetVisibleArea(application::VisibleArea{{0, 86}, {700, 606}});
    EXPECT_EQ(session.GetView().GetCamera(), framed);
}

// Paints the face with a plain colour; the model's material of that colour.
model::Material PaintFace(application::DocumentSession& session, const model::DrawingElement& face,
                          model::Color color) {
    // Painting with a plain colour gives back no material here, so the paint is committed first
    // and the model's materials are searched afterwards.
    auto painted = session.RunTask([&](document::DocumentTask& task) -> std::expected<void, DocumentError> {
        auto operation = task.model->BeginOperation("Paint");
        EXPECT_TRUE(face.PaintColor(*operation, color, false).has_value());
        EXPECT_TRUE(operation->Commit().has_value());
        return {};
    });
    EXPECT_TRUE(painted.has_value());
    for (const model::Material& material : session.GetModel().GetMaterials()) {
        // The first material of an equal colour wins. A caller who needs a material of its own
        // must therefore pass a colour that the model does not have yet.
        if (material.GetColor() == color) return material;
    }
    // ADD_FAILURE marks the test as failed but does not leave the function, so an empty material
    // is returned to the caller.
    ADD_FAILURE() << "no material of the painted colour";
    return {};
}

TEST_F(SessionFixture, PaintMaterialChoiceActivatesPaint) {
    const Contents contents = FillSession(session);
    const model::Material red = PaintFace(session, contents.square[0], {1, 0, 0, 1});
    // No tool is activated by hand: choosing the material alone must switch to the paint tool and
    // show the material in the interface state.
    ASSERT_TRUE(session.ApplyCommand(UiCommand{SetPaintMaterialCommand{red}}).has_value());
    EXPECT_EQ(session.GetTools().ActiveToolId(), kPaintTool);
    EXPECT_EQ(session.GetInterfaceState().paint_material, std::optional<model::Material>(red));
    EXPECT_TRUE(session.GetInterfaceState().paint_tool_is_base);
}

TEST_F(SessionFixture, MakeComponentDialogKeepsItsNameUntilTheNameIsAccepted) {
    const Contents contents = FillSession(session);
    Select(session, {contents.square[0]});
    // Beginning only opens the dialog with a suggested name, and the component is made by the
    // later MakeComponent command.
    ASSERT_TRUE(session.ApplyCommand(UiCommand{BeginMakeComponentCommand{}}).has_value());
    EXPECT_EQ(session.GetComponentRequest(), std::optional<std::string>("Component#1"));
    // FillSession has already made a component called "Frame", so this name is taken. The request
    // must survive the refusal, so that the user can type another name in the same dialog.
    EXPECT_EQ(session.ApplyCommand(UiCommand{MakeComponentCommand{"Frame"}}),
              std::unexpected(DocumentError{5, "A component with that name already exists"}));
    EXPECT_EQ(session.GetComponentRequest(), std::optional<std::string>("Component#1"));
    // A closing context menu is one of the commands that keep the pending name. Otherwise the
    // dialog would vanish when the menu it was opened from closes.
    ASSERT_TRUE(session.ApplyCommand(UiCommand{ContextMenuClosedCommand{}}).has_value());
    EXPECT_TRUE(session.GetComponentRequest());
    // The name is accepted with spaces around it, and only now does the request go away.
    ASSERT_TRUE(session.ApplyCommand(UiCommand{MakeComponentCommand{" Door "}}).has_value());
    EXPECT_FALSE(session.GetComponentRequest());
    EXPECT_EQ(session.GetModel().GetUndoName(), std::optional<std::string>("Make Component"));

    // Any other accepted command closes the dialog.
    Select(session, {contents.group});
    // ZoomExtents has nothing to do with components, so the dialog can only have closed because of
    // the general rule for accepted commands.
    ASSERT_TRUE(session.ApplyCommand(UiCommand{BeginMakeComponentCommand{}}).has_value());
    ASSERT_TRUE(session.ApplyCommand(UiCommand{ZoomExtentsCommand{}}).has_value());
    EXPECT_FALSE(session.GetComponentRequest());
    EXPECT_EQ(fixtures::ValidationError(session.GetModel()), "");
}

// A drag in the colour editor sends one edit per frame: one undo step, and one
// undo puts the first colour back. Another model change in between starts a new step.
TEST_F(SessionFixture, AColourDragIsOneUndoStep) {
    const Contents contents = FillSession(session);
    const model::Color original{0.5f, 0.5f, 0.5f, 1};
    const model::Material material = PaintFace(session, contents.square[0], original);
    for (int frame = 1; frame <= 30; ++frame) {
        // Red rises from 1/30 to 1 over the drag, so each edit really changes the colour. All
        // thirty carry the gesture number 1, which is what joins them.
        const model::Color color{static_cast<float>(frame) / 30.0f, 0.25f, 0, 1};
        ASSERT_TRUE(session.ApplyCommand(UiCommand{EditMaterialColorCommand{material, color, 1}}).has_value());
        // The material is a handle, so it shows the new colour at once. Each frame is committed,
        // and still no further undo step may appear.
        EXPECT_EQ(material.GetColor(), color);
        EXPECT_TRUE(session.LastInputReport().committed);
    }
    EXPECT_EQ(session.GetModel().GetUndoName(), std::optional<std::string>("Edit material color"));
    // One undo must go back past all thirty edits to the painted grey. With "Paint" as the newest
    // step there is no edit left over.
    ASSERT_TRUE(session.ApplyCommand(UiCommand{UndoCommand{}}).has_value());
    EXPECT_EQ(material.GetColor(), original);
    EXPECT_EQ(session.GetModel().GetUndoName(), std::optional<std::string>("Paint"));

    // Redo, another change, then a further edit: two steps to undo.
    ASSERT_TRUE(session.ApplyCommand(UiCommand{RedoCommand{}}).has_value());
    // The colour at the end of the drag, which the redo has restored. The later undo must stop
    // here and not at the painted grey.
    const model::Color dragged = material.GetColor();
    Select(session, {contents.group});
    // Hiding the group is an unrelated step placed between two edits of the same material.
    ASSERT_TRUE(session.ApplyCommand(UiCommand{HideCommand{}}).has_value());
    // The gesture number is 1 as in the drag, so only the Hide step in between can keep this edit
    // from joining it. One undo then takes back the blue alone and leaves "Hide" as the newest
    // step.
    ASSERT_TRUE(session.ApplyCommand(UiCommand{EditMaterialColorCommand{material, {0, 0, 1, 1}, 1}}).has_value());
    ASSERT_TRUE(session.ApplyCommand(UiCommand{UndoCommand{}}).has_value());
    EXPECT_EQ(material.GetColor(), dragged);
    EXPECT_EQ(session.GetModel().GetUndoName(), std::optional<std::string>("Hide"));
    EXPECT_EQ(fixtures::ValidationError(session.GetModel()), "");
}

// Red, then green in one press, a few frames, then blue in a new press: the two
// presses were folded into one step, so one undo went back to red and then
// nothing of the colour was left to undo. Each press is its own step.
TEST_F(SessionFixture, EachPressInTheColourEditorIsItsOwnUndoStep) {
    const Contents contents = FillSession(session);
    const model::Color green{0, 1, 0, 1}, blue{0, 0, 1, 1}, dark_green{0, 0.5f, 0, 1};
    // One colour edit and the press it belongs to. Consecutive edits with the same nonzero number
    // join into one step, while 0 means no gesture and does not join even with another 0.
    struct Edit {
        model::Color color;
        std::uint64_t gesture;
    };
    // after_each_undo lists the colour expected after each undo, newest first, so its length is
    // the number of steps the edits must have made. In the second case three edits in two presses
    // give two entries: green, then the painted red.
    struct Case {
        const char* name;
        std::vector<Edit> edits;
        std::vector<model::Color> after_each_undo;  // until the painting's own step
        model::Color red;                            // each case paints a material of its own
    };
    const Case cases[] = {
        {"two presses", {{green, 1}, {blue, 2}}, {green, {1, 0, 0, 1}}, {1, 0, 0, 1}},
        {"one press dragged, then another", {{dark_green, 3}, {green, 3}, {blue, 4}}, {green, {0.9f, 0, 0, 1}},
         {0.9f, 0, 0, 1}},
        {"edits of no gesture", {{green, 0}, {blue, 0}}, {green, {0.8f, 0, 0, 1}}, {0.8f, 0, 0, 1}},
        {"one press", {{dark_green, 5}, {green, 5}, {blue, 5}}, {{0.7f, 0, 0, 1}}, {0.7f, 0, 0, 1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The cases share one session, and PaintFace finds its material by colour. The slightly
        // different reds keep a case from picking up a material painted by an earlier one.
        const model::Material material = PaintFace(session, contents.square[0], c.red);
        for (const Edit& edit : c.edits) {
            ASSERT_TRUE(session.ApplyCommand(UiCommand{EditMaterialColorCommand{material, edit.color, edit.gesture}}));
            // Frames pass between the edits, as they do in real use. They must neither split a
            // press into several steps nor join two presses into one.
            for (int frame = 0; frame < 3; ++frame) session.Update({800, 600}, 1.0f);
        }
        for (const model::Color& expected : c.after_each_undo) {
            // The name is checked before each undo, so that a missing step is reported here and
            // the undo does not take back the painting instead.
            EXPECT_EQ(session.GetModel().GetUndoName(), std::optional<std::string>("Edit material color"));
            ASSERT_TRUE(session.ApplyCommand(UiCommand{UndoCommand{}}).has_value());
            EXPECT_EQ(material.GetColor(), expected);
        }
        // After the listed undos the painting must be the newest step again; an edit name here
        // would mean that the edits had made more steps than expected.
        EXPECT_EQ(session.GetModel().GetUndoName(), std::optional<std::string>("Paint"));
        EXPECT_EQ(fixtures::ValidationError(session.GetModel()), "");
    }
}

}  // namespace
