// The viewport context menu drawn headless: which entries show and where the
// separators fall, the command of a chosen entry, the close reported for "Properties"
// and for a dismissal, and requests that show nothing or are seen twice.
#include "gui/ContextMenu.h"

#include <gtest/gtest.h>

#include <variant>

#include "DrawnText.h"
#include "GuiTestHarness.h"

namespace gui::testing {
namespace {

// A request at (100, 100) with nothing allowed yet.
InterfaceState Request(std::uint64_t serial = 1) {
    // Editing is enabled here because without it no menu opens. The serial identifies the request,
    // so a test that wants another menu has to pass a new one.
    InterfaceState state;
    state.edit_enabled = true;
    application::ContextMenuState menu;
    menu.serial = serial;
    menu.position = {100, 100};
    state.context_menu = menu;
    return state;
}

// One visible group selected at the model root.
InterfaceState GroupAtRoot() {
    // The permissions sit in two places, on the state itself and on its context_menu, and the
    // entries depend on both.
    InterfaceState state = Request();
    state.can_hide_and_delete = state.can_cut = state.can_copy = true;
    state.can_make_component = state.can_make_group = state.can_explode = true;
    state.context_menu->can_hide = true;
    state.context_menu->edit_target = model::InstancePath();
    state.context_menu->edit_label = "Edit Group";
    return state;
}

// Draws the menu from `state` and gathers what it reports in `commands`, which is never cleared
// between frames. Shape, Entries and Indices turn the harness's item records and those commands
// into values that are easy to compare.
struct ContextMenuFixture : ::testing::Test {
    void Draw() { menu.Draw(state, properties_open, commands); }
    // The popup's items in order: "-" for a separator, "E" for an entry.
    std::string Shape() const {
        std::string shape;
        for (const ItemRecord& item : h.AllItems()) {
            // Dear ImGui gives popup windows names that start with "##Popup", which keeps items of
            // other windows out. Separators have no ID, so theirs is 0.
            if (item.window.starts_with("##Popup")) shape += item.id == 0 ? '-' : 'E';
        }
        return shape;
    }
    // Rectangles in drawing order without separators, so an index counts entries only.
    std::vector<ImRect> Entries() const {
        std::vector<ImRect> entries;
        for (const ItemRecord& item : h.AllItems()) {
            if (item.window.starts_with("##Popup") && item.id != 0) entries.push_back(item.rect);
        }
        return entries;
    }
    // The position of each command's type within the UiCommand variant. Reordering its
    // alternatives changes the numbers the tests expect.
    std::vector<std::size_t> Indices() const {
        std::vector<std::size_t> indices;
        for (const UiCommand& command : commands) indices.push_back(command.index());
        return indices;
    }

    GuiTestHarness h;
    ContextMenu menu;
    InterfaceState state;
    bool properties_open = false;
    std::vector<UiCommand> commands;
    GuiTestHarness::DrawFn draw = [this] { Draw(); };
};

TEST_F(ContextMenuFixture, EntriesAndSeparatorsFollowTheFlags) {
    InterfaceState paste_and_undo = Request();
    paste_and_undo.can_paste = true;
    paste_and_undo.can_undo = true;
    paste_and_undo.undo_name = "Move";
    InterfaceState editing_component = GroupAtRoot();
    editing_component.context_menu->close_label = "Close Component";
    struct Case {
        const char* name;
        InterfaceState state;
        std::string text;
        std::string shape;
    };
    // The drawn text has no spaces, so "Paste in Place" reads "PasteinPlace". "EE-E" stands for
    // Paste, Paste in Place, a separator and Undo Move. The close label adds exactly one entry,
    // just before Deselect All.
    const std::vector<Case> cases = {
        {"paste and undo only", paste_and_undo, "PastePasteinPlaceUndoMove", "EE-E"},
        {"one group at the root", GroupAtRoot(),
         "PropertiesEraseCutCopyHideMakeComponent...MakeGroupExplodeEditGroupDeselectAll", "E-EEE-E-EEEEE"},
        {"inside a component", editing_component,
         "PropertiesEraseCutCopyHideMakeComponent...MakeGroupExplodeEditGroupCloseComponentDeselectAll",
         "E-EEE-E-EEEEEE"},
    };
    std::uint64_t serial = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        state = c.state;
        // A serial that was already handled would not open a menu again, so each case needs a new
        // one.
        state.context_menu->serial = ++serial;
        h.RunFrames(2, draw);
        EXPECT_EQ(DrawnGlyphs(*h.DrawData()), c.text);
        EXPECT_EQ(Shape(), c.shape);
        // The menu of the previous case was not dismissed, so this also shows that a newer request
        // replaces it without reporting a close.
        EXPECT_TRUE(commands.empty());
        EXPECT_EQ(menu.last_request_id, serial);
    }
}

TEST_F(ContextMenuFixture, ChosenEntriesAndTheReportedClose) {
    struct Case {
        const char* name;
        std::size_t entry;  // of GroupAtRoot with "Unhide Last" added: 0 Properties, 5 Unhide Last
        std::vector<std::size_t> commands;
        bool properties;
    };
    // 43 is the close, the same command a click outside gives. Properties sends only that, while
    // the other two entries send their own command and no close.
    const Case cases[] = {
        {"Properties", 0, {43}, true},
        {"Unhide Last", 5, {6}, false},
        {"Erase", 1, {26}, false},
    };
    std::uint64_t serial = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        state = GroupAtRoot();
        state.context_menu->can_unhide_last = true;
        state.context_menu->serial = ++serial;
        commands.clear();
        properties_open = false;
        h.RunFrames(2, draw);
        // Stops the test before an index past the end if fewer entries were drawn.
        ASSERT_GT(Entries().size(), c.entry);
        h.Click(Entries()[c.entry].GetCenter(), draw);
        h.RunFrames(2, draw);  // the request stays until the session answers: never reopened
        EXPECT_EQ(Indices(), c.commands);
        EXPECT_EQ(properties_open, c.properties);
        EXPECT_EQ(menu.TakePropertiesRequest(), c.properties);
        EXPECT_FALSE(menu.open);
        // The variant index only proves that it is an unhide command; the mode has to be read from
        // the command itself.
        if (c.entry == 5) {
            const auto* unhide = std::get_if<UnhideCommand>(&commands.at(0));
            ASSERT_NE(unhide, nullptr);
            EXPECT_EQ(unhide->mode, application::UnhideMode::kLast);
        }
    }
}

TEST_F(ContextMenuFixture, AClickOutsideReportsTheCloseOnce) {
    state = GroupAtRoot();
    h.RunFrames(2, draw);
    ASSERT_TRUE(menu.open);
    // Far from the menu, which was requested at (100, 100).
    h.Click({900, 700}, draw);
    // The request is still in the state during these frames, so a second close or a reopened menu
    // would show up below.
    h.RunFrames(3, draw);
    EXPECT_EQ(Indices(), std::vector<std::size_t>{43});
    EXPECT_TRUE(Entries().empty());
}

TEST_F(ContextMenuFixture, NothingAllowedOrEditingUnavailableShowsNoMenu) {
    // A request that allows nothing opens no popup, yet it counts as handled: its serial 1 is what
    // last_request_id holds further down.
    state = Request();
    h.RunFrames(2, draw);
    EXPECT_TRUE(Entries().empty());
    EXPECT_FALSE(menu.open);

    // Editing unavailable: no menu opens, and an open one closes without a command.
    commands.clear();
    state = GroupAtRoot();
    state.context_menu->serial = 2;
    state.edit_enabled = false;
    h.RunFrames(2, draw);
    EXPECT_TRUE(Entries().empty());
    // Request 2 is not marked as handled while editing is unavailable. That is why it opens below,
    // under the same serial, once edit_enabled is true again.
    EXPECT_EQ(menu.last_request_id, 1u);
    state.edit_enabled = true;
    h.RunFrames(2, draw);
    ASSERT_FALSE(Entries().empty());
    state.edit_enabled = false;
    h.RunFrames(2, draw);
    EXPECT_TRUE(Entries().empty());
    EXPECT_TRUE(commands.empty());
}

}  // namespace
}  // namespace gui::testing
