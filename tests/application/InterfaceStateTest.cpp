// The per-frame interface record: enables without a document, the window title
// across an edit and a save, the breadcrumb and close label inside nested
// containers, the context menu's entries, the active tool's texts, the tool
// buttons and a SketchUp import being read.
#include "application/InterfaceStateFill.h"

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <memory>
#include <thread>

#include <unistd.h>

#include "SkpTestWriter.h"
#include "StatusTextTool.h"
#include "application/SessionTestSupport.h"
#include "fixtures/ModelFixtures.h"
#include "tools/Tools.h"

namespace {

using fixtures::Point;
using sessiontest::FakePresenter;
using sessiontest::SessionFixture;

const cgmath::Affine3<double> kIdentity = cgmath::Affine3<double>::Identity();

// The record's every enable flag, named for the failure message.
std::vector<std::pair<const char*, bool>> Enables(const gui::InterfaceState& state) {
    // The list is kept by hand. A new enable flag on the record has to be added here too,
    // otherwise the test without a document will pass without looking at it.
    return {{"ready", state.ready},
            {"has document", state.has_document},
            {"settings editable", state.settings_editable},
            {"outliner editable", state.outliner_editable},
            {"import", state.import_enabled},
            {"edit", state.edit_enabled},
            {"export", state.export_enabled},
            {"undo", state.can_undo},
            {"redo", state.can_redo},
            {"hide and delete", state.can_hide_and_delete},
            {"copy", state.can_copy},
            {"cut", state.can_cut},
            {"paste", state.can_paste},
            {"make group", state.can_make_group},
            {"explode", state.can_explode},
            {"make component", state.can_make_component}};
}

// Having no document does not mean an all-empty record: the breadcrumb, the value label and the
// guides option keep their defaults, and the interface can draw them before anything is open.
TEST(InterfaceState, WithoutADocumentNothingIsEnabled) {
    FakePresenter presenter;
    application::DocumentSession session(&presenter);
    const gui::InterfaceState state = session.GetInterfaceState();
    EXPECT_EQ(state.window_title, "Zeltrav");
    EXPECT_EQ(state.breadcrumb, "Model");
    EXPECT_EQ(state.value_label, "Distance");
    EXPECT_TRUE(state.show_guides);
    EXPECT_FALSE(state.show_hidden_geometry);
    EXPECT_FALSE(state.show_hidden_objects);
    for (const auto& [name, enabled] : Enables(state)) EXPECT_FALSE(enabled) << name;
    EXPECT_FALSE(state.context_menu);
    EXPECT_FALSE(state.selection);
    EXPECT_TRUE(state.tool_name.empty());
    EXPECT_TRUE(state.tool_buttons.empty());
}

// An open document on `model` at its root, with nothing selected.
std::unique_ptr<application::OpenDocument> OpenAtRoot(model::Model model, std::filesystem::path file = {}) {
    // The path is taken while the parameter still holds the model, before it is moved into the
    // document. EXPECT is used since ASSERT cannot return from a function that has a result.
    auto root = model::InstancePath::Root(model);
    EXPECT_TRUE(root.has_value());
    return std::make_unique<application::OpenDocument>(std::move(model), *root, std::move(file));
}

// Holds what FillDocumentState needs besides the document, so the record can be tested without a
// session. The view, tools, scene and cache live as long as the object: repeated Fill calls share
// one cache, as successive frames would, while the record itself starts fresh in each call.
struct DocumentFill {
    viewport::View view;
    tools::Tools tools;
    application::SceneState scene{nullptr};
    application::InterfaceStateCache cache;

    gui::InterfaceState Fill(const application::OpenDocument& document) {
        gui::InterfaceState state;
        application::FillDocumentState(state, &document, true, view, tools, scene, {}, cache);
        return state;
    }
};

TEST(InterfaceState, TitleFollowsEditsAndSaves) {
    auto document = OpenAtRoot(model::ModelBuilder(4).Finish().value());
    DocumentFill fill;
    EXPECT_EQ(fill.Fill(*document).window_title, "Zeltrav");

    // The edit has to go through the document's own model, because the title and the undo name are
    // read from the document.
    model::Model& model = document->document.GetModel();
    // The operation's name is what later appears as the undo name, once it is committed.
    auto operation = model.BeginOperation("Guide");
    ASSERT_TRUE(operation.has_value());
    ASSERT_TRUE(document->editing_path.GetEntities().AddGuide(*operation, {0, 0, 0}, {0, 0, 1}).has_value());
    ASSERT_TRUE(operation->Commit().has_value());
    // Filled through the same object as before, so the cache already holds facts from the unedited
    // document and must not hold back the new title.
    gui::InterfaceState edited = fill.Fill(*document);
    EXPECT_EQ(edited.window_title, "Zeltrav *");
    EXPECT_TRUE(edited.modified);
    EXPECT_EQ(edited.undo_name, "Guide");
    EXPECT_EQ(edited.redo_name, "");

    // After this call the asterisk is gone and the file name joins the title, taking it from
    // "Zeltrav *" to "Zeltrav - w.zelt".
    document->document.MarkSaved("w.zelt");
    const gui::InterfaceState saved = fill.Fill(*document);
    EXPECT_EQ(saved.window_title, "Zeltrav - w.zelt");
    EXPECT_EQ(saved.file_name, "w.zelt");
    EXPECT_FALSE(saved.modified);
    EXPECT_EQ(fixtures::ValidationError(model), "");
}

// Root -> an unnamed instance of "Frame" -> group "Walls" -> one edge.
struct FrameWithWalls {
    // The two handles are kept beside the model because paths into the nested containers are built
    // from them.
    model::Model model;
    model::ComponentInstance frame;
    model::Group walls;
};

// The names are chosen to tell their sources apart. The instance has no name, so "Frame" in the
// breadcrumb can come from its definition alone. The group is called "Walls" and its definition
// "Walls#1", so the breadcrumb must show the group's own name.
FrameWithWalls MakeFrameWithWalls() {
    model::ModelBuilder builder(4);
    const model::ComponentDefinition frame = builder.AddComponentDefinition("Frame");
    const model::ComponentDefinition walls = builder.AddComponentDefinition("Walls#1");
    fixtures::AddSegment(builder, walls.GetEntities(), {0, 0, 0}, {1, 0, 0});
    const model::Group group = builder.AddGroup(frame.GetEntities(), "Walls", walls, kIdentity);
    const model::ComponentInstance instance = builder.AddComponentInstance(builder.GetEntities(), "", frame, kIdentity);
    return {fixtures::Finish(builder), instance, group};
}

TEST(InterfaceState, BreadcrumbAndCloseLabelInsideNestedContainers) {
    FrameWithWalls fixture = MakeFrameWithWalls();
    const model::InstancePath root = model::InstancePath::Root(fixture.model).value();
    // A path grows one container at a time: the group lies inside the frame's definition, so it is
    // appended to the path through the instance and not to the root.
    const model::InstancePath in_frame = root.Append(fixture.frame).value();
    const model::InstancePath in_walls = in_frame.Append(fixture.walls).value();
    struct Case {
        const char* name;
        model::InstancePath path;
        std::string breadcrumb;
        std::string close_label;
    };
    // The breadcrumb names every container on the path, while the close label depends on the
    // innermost one: inside the group it says "Close Group", although a component surrounds it. At
    // the root there is nothing to close and the label is empty.
    const Case cases[] = {
        {"root", root, "Model", ""},
        {"instance", in_frame, "Model / Frame", "Close Component"},
        {"group", in_walls, "Model / Frame / Walls", "Close Group"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case opens a document on a copy of the model, and the paths made from the fixture's
        // model are expected to work on that copy.
        auto document = OpenAtRoot(fixture.model);
        document->editing_path = c.path;
        // The selection is built for a particular path, so it is replaced together with the
        // editing path. Otherwise it would still belong to the root.
        document->selection = model::Selection(c.path);
        DocumentFill fill;
        EXPECT_EQ(fill.Fill(*document).breadcrumb, c.breadcrumb);
        application::ContextMenuState menu;
        application::FillContextMenuState(menu, *document, fill.view, fill.cache);
        EXPECT_EQ(menu.close_label, c.close_label);
    }
}

// Root -> visible group "Box" (one edge inside), the unit square face with its
// four edges, the first of them hidden.
struct GroupAndSquare {
    model::Model model;
    model::Group group;
    fixtures::PolygonFace square;
};

// The group's visibility is set while building, whereas the edge is hidden afterwards in a
// committed operation. As this happens for either argument, the returned model has something
// hidden in every case.
GroupAndSquare MakeGroupAndSquare(bool group_hidden) {
    model::ModelBuilder builder(4);
    const model::ComponentDefinition box = builder.AddComponentDefinition("Box");
    fixtures::AddSegment(builder, box.GetEntities(), {0, 0, 0}, {1, 0, 0});
    const model::Group group =
        builder.AddGroup(builder.GetEntities(), "Box", box, kIdentity, std::nullopt, group_hidden);
    fixtures::PolygonFace square =
        fixtures::AddPolygonFace(builder, builder.GetEntities(), {{{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}}});
    GroupAndSquare result{fixtures::Finish(builder), group, square};
    auto operation = result.model.BeginOperation("Hide");
    // The handles from the builder stay usable after the model is finished, so the edge can be
    // changed through the stored square.
    EXPECT_TRUE(result.square.edges[0][0].SetHidden(*operation, true).has_value());
    EXPECT_TRUE(operation->Commit().has_value());
    return result;
}

TEST(InterfaceState, ContextMenuEntriesFollowTheSelection) {
    struct Case {
        const char* name;
        bool group_hidden;
        bool show_hidden_objects;
        bool select_group;  // else the face and its hidden edge
        bool edit_target;
        bool can_hide;
        bool can_unhide_selected;
    };
    // A hidden group can be edited only while hidden objects are shown. Hiding needs something
    // visible in the selection and unhiding needs something hidden, so the two are not opposites:
    // the visible face with its hidden edge allows both. That last selection holds no container,
    // hence no edit target.
    const Case cases[] = {
        {"one visible group", false, false, true, true, true, false},
        {"hidden group, hidden objects off", true, false, true, false, false, true},
        {"hidden group, hidden objects on", true, true, true, true, false, true},
        {"a visible face and a hidden edge", false, false, false, false, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        GroupAndSquare fixture = MakeGroupAndSquare(c.group_hidden);
        auto document = OpenAtRoot(fixture.model);
        // Kept to build the expected edit target, which is a full path from the root and not just
        // the group.
        const model::InstancePath root = document->editing_path;
        if (c.select_group) {
            ASSERT_TRUE(document->selection.Add(fixture.group).has_value());
        } else {
            ASSERT_TRUE(document->selection.Add(fixture.square.face).has_value());
            ASSERT_TRUE(document->selection.Add(fixture.square.edges[0][0]).has_value());
        }
        viewport::View view;
        view.SetShowHiddenObjects(c.show_hidden_objects);
        // Menu and cache are new for each case, so no result can be left over from the previous
        // selection.
        application::ContextMenuState menu;
        application::InterfaceStateCache cache;
        application::FillContextMenuState(menu, *document, view, cache);
        EXPECT_EQ(menu.edit_target.has_value(), c.edit_target);
        if (c.edit_target) {
            EXPECT_EQ(*menu.edit_target, root.Append(fixture.group).value());
            EXPECT_EQ(menu.edit_label, "Edit Group");
        }
        EXPECT_EQ(menu.can_hide, c.can_hide);
        EXPECT_EQ(menu.can_unhide_selected, c.can_unhide_selected);
        EXPECT_TRUE(menu.can_unhide_all);  // the hidden edge
        EXPECT_EQ(menu.close_label, "");
        EXPECT_EQ(fixtures::ValidationError(fixture.model), "");
    }
}

// A session's record carries the open menu only while the document is editable.
TEST_F(SessionFixture, TheOpenContextMenuReachesTheRecord) {
    EXPECT_FALSE(session.GetInterfaceState().context_menu);
    ASSERT_TRUE(session.OpenContextMenu({5, 5}).has_value());
    const gui::InterfaceState state = session.GetInterfaceState();
    ASSERT_TRUE(state.context_menu);
    // The serial ties the record's menu to the one the session holds open, so the interface can
    // tell one opening from another.
    EXPECT_EQ(state.context_menu->serial, session.GetContextMenu()->serial);
    EXPECT_FALSE(state.context_menu->edit_target);
    // Closing goes through a command like other interface actions, and the very next record must
    // no longer carry the menu.
    ASSERT_TRUE(session.ApplyCommand(UiCommand{ContextMenuClosedCommand{}}).has_value());
    EXPECT_FALSE(session.GetInterfaceState().context_menu);
}

// The record follows every change of the selection and of the model, also when the
// selection keeps its size (its facts are kept between frames).
TEST_F(SessionFixture, SelectionFactsFollowTheSelectionAndTheModel) {
    const std::vector<model::DrawingElement> square = sessiontest::DrawSquare(session, 0, 0, 1);
    const model::DrawingElement group = sessiontest::GroupedSquare(session, 3, 0, 1);
    ASSERT_TRUE(session.ApplyCommand(UiCommand{SetViewOptionsCommand{true, true, true}}).has_value());
    sessiontest::Select(session, {square[0]});
    // Opening the menu over empty space clears the selection made just before. The menu then stays
    // open for the rest of the test, so its entries can be watched as the selection changes
    // beneath it.
    ASSERT_TRUE(session.OpenContextMenu({1, 1}).has_value());  // over empty space: nothing selected
    EXPECT_FALSE(session.GetInterfaceState().can_hide_and_delete);

    // The same element is selected again without reopening the menu. Its entries must follow, so
    // they cannot be fixed at the moment of opening.
    sessiontest::Select(session, {square[0]});
    gui::InterfaceState state = session.GetInterfaceState();
    EXPECT_TRUE(state.can_hide_and_delete);
    EXPECT_FALSE(state.can_explode);
    ASSERT_TRUE(state.context_menu);
    EXPECT_TRUE(state.context_menu->can_hide);
    EXPECT_FALSE(state.context_menu->can_unhide_selected);
    // Nothing in the model has been hidden yet. This is the baseline for the change made further
    // down.
    EXPECT_FALSE(state.context_menu->can_unhide_all);

    // One element replaces another, so the selection's size stays 1. Facts cached by size alone
    // would still say that nothing can be exploded.
    sessiontest::Select(session, {group});
    state = session.GetInterfaceState();
    EXPECT_TRUE(state.can_explode);
    EXPECT_EQ(state.context_menu->edit_label, "Edit Group");

    // Hidden straight in the model (no session command, which would close the menu).
    auto operation = session.GetModel().BeginOperation("Hide");
    ASSERT_TRUE(operation.has_value());
    // Now the selection stays as it is and only the model changes, so the kept facts must also be
    // renewed when the model does. Hiding the group turns can_hide off and both unhide entries on.
    ASSERT_TRUE(group.SetHidden(*operation, true).has_value());
    ASSERT_TRUE(operation->Commit().has_value());
    state = session.GetInterfaceState();
    ASSERT_TRUE(state.context_menu);
    EXPECT_FALSE(state.context_menu->can_hide);
    EXPECT_TRUE(state.context_menu->can_unhide_selected);
    EXPECT_TRUE(state.context_menu->can_unhide_all);
    EXPECT_EQ(fixtures::ValidationError(session.GetModel()), "");
}

TEST(InterfaceState, StatusLineJoinsToolNameAndStatusText) {
    struct Case {
        const char* name;
        const char* status;  // null: no active tool
        const char* hint;
        std::string tool_name;
        std::string status_line;
    };
    // An empty status differs from a null one: with "" a tool is active and its name stands alone,
    // without a trailing colon, while null leaves the whole line empty. With text the two are
    // joined, as in "Line: Select a start point."
    const Case cases[] = {
        {"with status text", "Select a start point.", "Click to start a line.", "Line", "Line: Select a start point."},
        {"without status text", "", "", "Line", "Line"},
        {"no tool", nullptr, "", "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto document = OpenAtRoot(model::ModelBuilder(4).Finish().value());
        DocumentFill fill;
        if (c.status != nullptr) {
            tools::ToolInfo info;
            info.id = tools::ToolId(4);
            info.name = "Line";
            // The tool has to be registered before it can be activated by its id. In the case
            // without a tool both steps are skipped.
            ASSERT_TRUE(fill.tools.Register(info, std::make_unique<apptest::StatusTextTool>(c.status, c.hint)).has_value());
            ASSERT_TRUE(fill.tools.Activate(tools::ToolContext{&fill.view, std::nullopt}, info.id).has_value());
        }
        const gui::InterfaceState state = fill.Fill(*document);
        EXPECT_EQ(state.tool_name, c.tool_name);
        EXPECT_EQ(state.status_line, c.status_line);
        // The value label keeps its default in every case, with or without an active tool.
        EXPECT_EQ(state.value_label, "Distance");
        EXPECT_EQ(state.tool_hint, c.hint);
    }
}

TEST_F(SessionFixture, ToolButtonsListTheToolbarToolsWithTheBaseToolActive) {
    ASSERT_TRUE(session.ApplyCommand(UiCommand{ActivateToolCommand{tools::ToolId(4)}}).has_value());
    const gui::InterfaceState state = session.GetInterfaceState();
    // The exact count is deliberate: adding a tool to the toolbar or removing one has to be
    // matched here.
    ASSERT_EQ(state.tool_buttons.size(), 21u);
    // Active buttons are counted, since checking the id alone would also pass if no button were
    // marked active.
    int active = 0;
    for (const gui::ToolButton& button : state.tool_buttons) {
        SCOPED_TRACE(button.name);
        EXPECT_NE(button.name, "Paste");
        EXPECT_NE(button.name, "Change Axes");
        EXPECT_FALSE(button.icon.IsEmpty());
        if (button.active) {
            ++active;
            EXPECT_EQ(button.id, tools::ToolId(4));
        }
    }
    EXPECT_EQ(active, 1);
    EXPECT_EQ(state.tool_name, "Line");
    EXPECT_TRUE(state.has_document);
    EXPECT_TRUE(state.edit_enabled);
    EXPECT_TRUE(state.scene_statistics.has_value());
}

// File > Import SketchUp read its file with nothing on screen: the record's loading
// members ignored the import. While the file is read (and not cancelled) the record
// says it is importing and names the file, without the blocking loading modal; it
// stops once the component follows the pointer or the import has failed.
TEST_F(SessionFixture, AnImportBeingReadIsShownUntilItIsPlacedOrFails) {
    // The process id keeps test runs going on at the same time from sharing, and deleting, one
    // another's folder.
    const std::filesystem::path folder =
        std::filesystem::path(::testing::TempDir()) / ("zeltrav-import-state-" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder);
    // Cleaning up in a destructor removes the folder even when a failed ASSERT leaves the test
    // early.
    struct RemoveFolder {
        std::filesystem::path path;
        ~RemoveFolder() { std::filesystem::remove_all(path); }
    } remove_folder{folder};
    const std::filesystem::path porch = folder / "porch.skp";
    const std::filesystem::path broken = folder / "broken.skp";
    {
        namespace skp = skp_test;
        // A very small model that can still be placed: two vertices, 1 and 2, and the edge 11 that
        // joins them.
        const skp::Bytes bytes = skp::SkpFile({{"model.dat", skp::ModelData({skp::Container(
                                                                 "F601", {skp::Vertex(1, {0, 0, 0}), skp::Vertex(2, {40, 0, 0}),
                                                                          skp::Edge(11, 1, 2)})})}});
        // The stream is a temporary, so it is flushed and closed at the end of this statement and
        // the file is complete before an import opens it.
        std::ofstream(porch, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                     static_cast<std::streamsize>(bytes.size()));
        std::ofstream(broken, std::ios::binary) << "not a SketchUp file";
    }
    // Drives the session frame by frame until the import has ended. The limit of 2000 frames with
    // a 2 ms pause, about four seconds at the least, makes a stuck import fail instead of hanging.
    // The ASSERT returns from the lambda only, so the test itself carries on after such a failure.
    const auto finish = [&] {
        for (int frame = 0; frame < 2000 && session.IsImporting(); ++frame) {
            session.Update({800, 600}, 1.0f);
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        ASSERT_FALSE(session.IsImporting());
    };
    struct Case {
        const char* name;
        std::filesystem::path file;
        bool escape;                 // pressed while the file is read
        tools::ToolId tool_after;    // Paste follows the pointer with the component
        std::uint64_t errors_after;  // the failure is reported
    };
    // The cases share one session and their order matters, because the error count adds up: the
    // cancelled import expects 1, the error left by the failed one before it, and so must add none
    // of its own.
    const Case cases[] = {
        {"placed", porch, false, tools::ToolId(15), 0},
        {"failed", broken, false, tools::ToolId(3), 1},
        {"cancelled", porch, true, tools::ToolId(3), 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(session.BeginImport(c.file).has_value());
        // Read before any Update, so the record has to show the import as soon as BeginImport
        // returns.
        gui::InterfaceState state = session.GetInterfaceState();
        EXPECT_TRUE(state.importing);
        EXPECT_EQ(state.loading_file_name, c.file.filename().string());
        EXPECT_FALSE(state.loading);  // no modal: Escape must reach the session
        if (c.escape) {
            application::InputEvent escape;
            escape.kind = application::InputEventKind::kKeyDown;
            escape.key = application::InputKey::kEscape;
            session.HandleInput(escape, {}, {800, 600}, 1.0f);
            // Cancelling clears the record's flag at once, without waiting for the reading task to
            // end.
            EXPECT_FALSE(session.GetInterfaceState().importing);  // the task may still run
        }
        // Waits on the session's own flag and not on the record's, which a cancelled import has
        // already cleared. The next case can then begin its import with no earlier one running.
        finish();
        state = session.GetInterfaceState();
        EXPECT_FALSE(state.importing);
        EXPECT_EQ(state.loading_file_name, "");
        EXPECT_EQ(session.GetTools().BaseToolId(), c.tool_after);
        EXPECT_EQ(session.ErrorCount(), c.errors_after);
        // A placed component leaves the paste tool active. Going back to tool 3 gives the next
        // case the same start, otherwise its check of the tool would see the one left from this
        // case.
        if (session.GetTools().BaseToolId() != tools::ToolId(3)) {
            ASSERT_TRUE(session.ApplyCommand(UiCommand{ActivateToolCommand{tools::ToolId(3)}}).has_value());
        }
    }
}

}  // namespace
