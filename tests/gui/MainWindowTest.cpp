// The main window: the menu table, the file menu without file commands, the global
// shortcuts and their gates, the two questions, the title and the error popup, screen
// labels, the pointer tooltip and the feedback button.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "DrawnText.h"
#include "GuiFixture.h"
#include "SilentFeedbackForm.h"
#include "gui/DialogHelpers.h"
#include "gui/MainWindow.h"
#include "gui/ScriptEditor.h"
#include "gui/Widgets.h"
#include "http/Transport.h"

namespace gui {
namespace {

using testing::FeedbackFormWithClient;
using testing::GuiFixture;

// Letter codes run on from kA, so S is kA + 18, O is kA + 14 and Y is kA + 24.
constexpr int kKeyS = window::key::kA + ('S' - 'A');
constexpr int kKeyO = window::key::kA + ('O' - 'A');
constexpr int kKeyY = window::key::kA + ('Y' - 'A');
constexpr int kKeyZ = window::key::kZ;
constexpr std::uint32_t kCtrl = window::kModControl;
constexpr std::uint32_t kCtrlShift = window::kModControl | window::kModShift;

// The first two frames lay out the menu bar so that its title can be found and clicked. After the
// last one the menu's items are in the recorded frame, ready for a lookup by label.
void OpenMenu(GuiFixture& f, const char* menu) {
    f.Frames(2);
    f.ClickItem(menu, "##MainMenuBar");
    f.Frame();
}

// The items a menu shows, in order, separators as "---".
std::vector<std::string> MenuEntries(GuiFixture& f, const std::vector<std::string>& known) {
    std::vector<std::string> entries;
    for (const testing::ItemRecord& item : f.h.AllItems()) {
        // ImGui names the popup window of a menu "##Menu_" and a number, which keeps the menu bar
        // and other windows out of the list.
        if (!item.window.starts_with("##Menu_")) continue;
        // A separator is added without an id, so it cannot be matched by label and is told apart
        // here.
        if (item.id == 0) {
            entries.push_back("---");
            continue;
        }
        // An item whose label is not in known is dropped without notice, so known must name each
        // item whose presence or absence matters.
        for (const std::string& label : known) {
            const bool own = ImHashStr(label.data(), label.size(), item.seed) == item.id;
            // Menu items push their label as an id scope, so the label is found in the item's seed
            // and not in its own id.
            const bool pushed = ImHashStr(label.data(), label.size(), item.parent_seed) == item.seed;
            if (own || pushed) entries.push_back(label);
        }
    }
    return entries;
}

// One row of the menu table. The setup changes the fixture's state before its menu opens, enabled
// is the expected look of the item, and a null effect means that there is nothing more to check.
struct MenuCase {
    const char* name;
    const char* menu;
    std::string label;
    std::function<void(InterfaceState&)> setup;
    bool enabled;
    std::size_t command;  // index of the command emitted; 99 none
    std::function<bool(const GuiFixture&)> effect;  // checks on the interface's own state
};

TEST(MainMenu, ItemsFollowTheirRulesAndEmitTheirCommands) {
    const auto none = [](InterfaceState&) {};
    // The command numbers are positions in the command variant, so adding or moving an alternative
    // before one of them shifts the numbers here. In labels with "###" ImGui hashes only from that
    // mark on, so the icon and the text before it do not take part in finding the item.
    const MenuCase cases[] = {
        {"open", "File", "Open...", none, true, 11, nullptr},
        {"open while busy", "File", "Open...", [](InterfaceState& s) { s.ready = false; }, false, 99, nullptr},
        {"save", "File", "Save", none, true, 12, nullptr},
        {"save without a document", "File", "Save", [](InterfaceState& s) { s.has_document = false; }, false, 99,
         nullptr},
        {"exit", "File", "Exit", none, true, 44, nullptr},
        {"undo names the operation", "Edit", "Undo Move",
         [](InterfaceState& s) {
             // The label is built from the operation's name: "Move" gives "Undo Move", while the
             // row without history expects plain "Undo".
             s.can_undo = true;
             s.undo_name = "Move";
         },
         true, 24, nullptr},
        {"undo without history", "Edit", "Undo", none, false, 99, nullptr},
        {"redo", "Edit", "Redo Paint", [](InterfaceState& s) {
             s.can_redo = true;
             s.redo_name = "Paint";
         }, true, 25, nullptr},
        {"delete with a selection", "Edit", "Delete", [](InterfaceState& s) { s.can_hide_and_delete = true; }, true,
         26, nullptr},
        {"delete without one", "Edit", "Delete", none, false, 99, nullptr},
        {"make component", "Edit", "Make Component...", [](InterfaceState& s) { s.can_make_component = true; }, true,
         33, nullptr},
        {"delete guides", "Edit", "Delete Guides", none, true, 10, nullptr},
        {"zoom extents", "View", "Zoom Extents", none, true, 36, nullptr},
        {"guides toggle", "View", "Guides", none, true, 9, nullptr},
        {"model settings", "Window", "\xEE\x80\x80  Model Settings###Model Settings", none, true, 99,
         [](const GuiFixture& f) { return f.gui.State().model_settings_open; }},
        {"diagnostics keeps its identity", "Window", "\xEE\x80\x81  Diagnostics###Model viewer", none, true, 99,
         [](const GuiFixture& f) { return f.gui.State().diagnostics_open; }},
        {"about", "Help", "About Zeltrav...", none, true, 99,
         [](const GuiFixture& f) { return f.h.WindowActive("About Zeltrav"); }},
    };
    for (const MenuCase& c : cases) {
        SCOPED_TRACE(c.name);
        // A new fixture for each row keeps an open window, a changed flag or a sent command from
        // reaching the next row.
        GuiFixture f;
        c.setup(f.state);
        OpenMenu(f, c.menu);
        const auto items = f.h.Items(c.label);
        // Exactly one match is required: none would make items[0] invalid, and two would leave it
        // open which one is clicked.
        ASSERT_EQ(items.size(), 1u);
        EXPECT_EQ(items[0].disabled, !c.enabled);
        // Drops whatever the opening frames sent, so the count below belongs to the click alone.
        f.commands.clear();
        // Disabled items are clicked as well; their rows expect 99, which proves that the click
        // sends nothing.
        f.Click(items[0].rect.GetCenter());
        if (c.command == 99) {
            EXPECT_TRUE(f.commands.empty());
        } else {
            ASSERT_EQ(f.commands.size(), 1u);
            EXPECT_EQ(f.commands[0].index(), c.command);
        }
        if (c.effect) {
            EXPECT_TRUE(c.effect(f));
        }
    }
}

TEST(MainMenu, EscapeClosesAnOpenMenu) {
    GuiFixture f;
    OpenMenu(f, "Edit");
    // Checked first, because otherwise the item's absence below would also hold for a menu that
    // never opened.
    ASSERT_TRUE(f.h.ItemRect("Delete Guides").has_value());
    f.h.TapKey(window::key::kEscape);
    f.Frames(2);
    EXPECT_FALSE(f.h.ItemRect("Delete Guides").has_value());
    EXPECT_TRUE(f.commands.empty());
}

TEST(MainMenu, EnvironmentSubmenuSwitchesTheBackdrop) {
    GuiFixture f;
    EXPECT_TRUE(f.gui.StudioEnvironment());
    OpenMenu(f, "View");
    // A submenu opens by hovering, so the pointer only rests on its title. The extra frames let it
    // open and be drawn before "Sky" is looked up.
    f.h.MovePointer(f.h.ItemCenter("Environment"));
    f.Frames(3);
    f.ClickItem("Sky");
    EXPECT_FALSE(f.gui.StudioEnvironment());
    // The backdrop belongs to the interface itself, so switching it must not send a command to the
    // application.
    EXPECT_TRUE(f.commands.empty());
}

TEST(MainMenu, ImportNotesOpenDiagnosticsAndUsageStatisticsToggle) {
    GuiFixture f;
    f.state.warnings = {"Skipped a texture"};
    f.Frames(2);
    // The leading spaces are part of the label and so of the hashed id; without them the item is
    // not found.
    f.ClickItem("      Import notes", "##MainMenuBar");
    EXPECT_TRUE(f.gui.State().diagnostics_open);

    OpenMenu(f, "Help");
    // The item is missing until SetUsageStatisticsEnabled has been called at all.
    EXPECT_FALSE(f.h.ItemRect("Send Anonymous Usage Statistics").has_value());
    // The open menu is closed before it is opened again, since a click on the title of an open
    // menu would close it.
    f.h.TapKey(window::key::kEscape);
    f.Frames(2);
    f.gui.SetUsageStatisticsEnabled(true);
    OpenMenu(f, "Help");
    f.ClickItem("Send Anonymous Usage Statistics");
    ASSERT_EQ(f.commands.size(), 1u);
    // The setting was switched on above, so one click must ask for the opposite, false, and the
    // interface's own copy must follow at once.
    EXPECT_FALSE(std::get<SetUsageStatisticsCommand>(f.commands[0]).enabled);
    EXPECT_EQ(f.gui.State().usage_statistics, false);
}

// By default no endpoint is configured: no feedback client, no usage statistics, and the
// About box says so.
TEST(MainMenu, AboutSaysWhenNoNetworkServiceIsConfigured) {
    struct Case {
        const char* name;
        std::function<void(Gui&)> configure;
        bool says_off;
    };
    // The second row passes false and still expects no notice: having the setting counts as a
    // configured service, whether or not it is switched on.
    const Case cases[] = {
        {"neither service", [](Gui&) {}, true},
        {"usage statistics", [](Gui& gui) { gui.SetUsageStatisticsEnabled(false); }, false},
        {"feedback",
         [](Gui& gui) {
             // The transport's function returns an empty outcome itself, so the client exists
             // without a request leaving the process.
             gui.SetFeedbackClient(feedback::Client(std::make_unique<http::ThreadedTransport>([](const http::Request&) {
                                                        return http::Outcome{};
                                                    }),
                                                    "http://127.0.0.1:9/api/feedback"),
                                   "linux");
         },
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        GuiFixture f;
        c.configure(f.gui);
        OpenMenu(f, "Help");
        f.ClickItem("About Zeltrav...");
        f.Frames(2);
        // Stops here if the box is not open; otherwise the rows that expect no notice would pass
        // for the wrong reason.
        ASSERT_TRUE(f.h.WindowActive("About Zeltrav"));
        EXPECT_EQ(testing::DrewText(*f.h.DrawData(), kNetworkServicesOff), c.says_off);
    }
}

TEST(MainMenu, ToggledViewFlagIsSentWithTheOtherTwo) {
    GuiFixture f;
    // Two flags start on and the third stays off, so the command must carry true, false and the
    // flipped false. A flag left out or mixed up with its neighbour would show.
    f.state.show_hidden_geometry = true;
    f.state.show_guides = true;
    OpenMenu(f, "View");
    f.ClickItem("Guides");
    ASSERT_EQ(f.commands.size(), 1u);
    const auto& options = std::get<SetViewOptionsCommand>(f.commands[0]);
    EXPECT_TRUE(options.show_hidden_geometry);
    EXPECT_FALSE(options.show_hidden_objects);
    EXPECT_FALSE(options.show_guides);
}

TEST(MainMenu, WithoutFileCommandsTheFileMenuKeepsOnlyItsOtherItems) {
    const std::vector<std::string> known = {"Open...",         "Import SketchUp...", "Save", "Save As...",
                                            "Save to Image...", "Run Script...",      "Exit"};
    for (const bool python : {false, true}) {
        SCOPED_TRACE(python);
        GuiFixture f;
        // Turns the file commands off for this fixture before the menu is opened.
        f.gui.Initialize(1, GuiFeatures{.file_commands = false}, {}, f.window);
        f.state.python_available = python;
        OpenMenu(f, "File");
        // Neither list holds "---", so a separator left behind by the missing items fails the test
        // too.
        const std::vector<std::string> expected =
            python ? std::vector<std::string>{"Save to Image...", "Run Script...", "Exit"}
                   : std::vector<std::string>{"Save to Image...", "Exit"};
        EXPECT_EQ(MenuEntries(f, known), expected);
        // The shortcuts must go with the menu items: Ctrl+S and Ctrl+O may send nothing either.
        f.commands.clear();
        f.h.TapKey(kKeyS, kCtrl);
        f.h.TapKey(kKeyO, kCtrl);
        f.Frames(2);
        EXPECT_TRUE(f.commands.empty());
    }
}

TEST(Shortcuts, ChordsFireOnceWithExactlyTheirModifiers) {
    struct Case {
        const char* name;
        int key;
        std::uint32_t modifiers;
        std::size_t command;
        bool save_as;
    };
    const Case cases[] = {
        {"save as", kKeyS, kCtrlShift, 12, true}, {"save", kKeyS, kCtrl, 12, false},
        {"open", kKeyO, kCtrl, 11, false},         {"undo", kKeyZ, kCtrl, 24, false},
        {"redo by shift", kKeyZ, kCtrlShift, 25, false}, {"redo by y", kKeyY, kCtrl, 25, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        GuiFixture f;
        // Both directions are possible, so a chord taken for the wrong one still sends a command
        // and is caught by its index: Ctrl+Shift+Z must give 25, not 24.
        f.state.can_undo = f.state.can_redo = true;
        f.Frames(2);
        f.h.TapKey(c.key, c.modifiers);
        // Runs past the frame in which the key is down, so a shortcut that fired again would show
        // as a second command.
        f.Frames(3);
        ASSERT_EQ(f.commands.size(), 1u);
        EXPECT_EQ(f.commands[0].index(), c.command);
        // Only the save rows hold a SaveCommand; std::get on another alternative would throw.
        if (c.command == 12) {
            EXPECT_EQ(std::get<SaveCommand>(f.commands[0]).save_as, c.save_as);
        }
    }
}

TEST(Shortcuts, NoneFiresWhileAModalTheFeedbackFormOrTheScriptEditorHasTheKeys) {
    struct Case {
        const char* name;
        std::function<void(GuiFixture&)> setup;
    };
    const Case cases[] = {
        {"unsaved-changes question", [](GuiFixture& f) { f.state.unsaved_changes_question = true; }},
        {"feedback form", [](GuiFixture& f) {
             auto dialog = FeedbackFormWithClient();
             // The form is given the error side of the result, so it can be opened without a real
             // capture.
             dialog->Open(std::unexpected(std::string("none")), {});
             f.gui.SetFeedbackDialog(std::move(dialog));
         }},
        {"script editor focused", [](GuiFixture& f) {
             f.state.python_available = true;
             f.gui.State().script_editor.SetOpen(true);
             // The editor needs a drawn window before its rectangle can be read, and the click
             // then gives it the keyboard.
             f.Frames(2);
             f.Click(f.h.FindWindow(ImScriptEditor::kTitle)->Rect().GetCenter());  // into its text
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        GuiFixture f;
        // With undo and redo both possible, silence can only come from the gate and not from a
        // command that was unavailable anyway.
        f.state.can_undo = f.state.can_redo = true;
        c.setup(f);
        f.Frames(2);
        // Each chord gets two frames, one with the key down and one with it up, so that the next
        // starts from released keys.
        for (const auto& [key, modifiers] : {std::pair{kKeyZ, kCtrl}, std::pair{kKeyY, kCtrl}, std::pair{kKeyS, kCtrl},
                                             std::pair{kKeyS, kCtrlShift}, std::pair{kKeyO, kCtrl}}) {
            f.h.TapKey(key, modifiers);
            f.Frames(2);
        }
        EXPECT_TRUE(f.commands.empty());
    }
}

TEST(Shortcuts, AnActiveTextFieldKeepsUndoButNotSave) {
    GuiFixture f;
    f.state.can_undo = f.state.can_redo = true;
    char name[32] = "Walls";
    // Draws the whole interface and then a window with a text field in the same frame. The frames
    // below must run through the harness with this callback, because the fixture's own frames
    // would leave the field out.
    auto draw = [&] {
        f.DrawFn()();
        ImGui::SetNextWindowPos(ImVec2(300, 300));
        ImGui::Begin("Form");
        ImGui::InputText("##Name", name, sizeof name);
        ImGui::End();
    };
    f.h.RunFrames(2, draw);
    f.h.Click(f.h.ItemCenter("##Name", "Form"), draw);
    f.commands.clear();
    // While the field is active, Ctrl+Z and Ctrl+Y belong to its own editing, although the
    // document could undo and redo as well.
    f.h.TapKey(kKeyZ, kCtrl);
    f.h.RunFrames(2, draw);
    f.h.TapKey(kKeyY, kCtrl);
    f.h.RunFrames(2, draw);
    EXPECT_TRUE(f.commands.empty());
    // Saving is not an editing key, so it must get through while the field is still active, and as
    // a plain save.
    f.h.TapKey(kKeyS, kCtrl);
    f.h.RunFrames(2, draw);
    ASSERT_EQ(f.commands.size(), 1u);
    EXPECT_FALSE(std::get<SaveCommand>(f.commands[0]).save_as);
}

TEST(Questions, UnsavedChangesAnswersByButtonOnly) {
    struct Case {
        const char* button;
        application::UnsavedChangesAnswer answer;
    };
    for (const Case c : {Case{"Save", application::UnsavedChangesAnswer::kSave},
                         Case{"Discard", application::UnsavedChangesAnswer::kDiscard},
                         Case{"Cancel", application::UnsavedChangesAnswer::kCancel}}) {
        SCOPED_TRACE(c.button);
        GuiFixture f;
        f.state.unsaved_changes_question = true;
        f.Frames(3);
        // Escape must neither answer the question nor close it; the user has to choose a button.
        f.h.TapKey(window::key::kEscape);
        f.Frames(2);
        EXPECT_TRUE(f.commands.empty());
        EXPECT_TRUE(f.h.WindowActive("Unsaved changes"));
        // Narrowed to the question's window, because labels such as "Save" are used elsewhere in
        // the interface too.
        f.ClickItem(c.button, "Unsaved changes");
        ASSERT_EQ(f.commands.size(), 1u);
        EXPECT_EQ(std::get<UnsavedChangesAnswerCommand>(f.commands[0]).answer, c.answer);
        // The test stands in for the application here: it withdraws the question after the answer,
        // and the window must follow the state.
        f.state.unsaved_changes_question = false;
        f.Frames(2);
        EXPECT_FALSE(f.h.WindowActive("Unsaved changes"));
    }
}

TEST(Questions, EscapeDeclinesTheReplaceQuestion) {
    GuiFixture f;
    // A destination in the state raises this question. Here Escape counts as an answer, unlike in
    // the unsaved-changes question, and sends replace as false.
    f.state.replace_destination = "w.zelt";
    f.Frames(3);
    f.h.TapKey(window::key::kEscape);
    f.Frames(2);
    ASSERT_EQ(f.commands.size(), 1u);
    EXPECT_FALSE(std::get<ReplaceProjectAnswerCommand>(f.commands[0]).replace);
}

TEST(TitleBar, UntitledModifiedDocumentIsMarked) {
    GuiFixture f;
    // No file name is set, so the title falls back to "Untitled model", with the star for unsaved
    // changes.
    f.state.modified = true;
    f.Frames(2);
    EXPECT_TRUE(testing::DrewText(*f.h.DrawData(), "Untitled model *"));
    f.state.file_name = "w.zelt";
    f.state.modified = false;
    f.Frames(1);
    EXPECT_TRUE(testing::DrewText(*f.h.DrawData(), "w.zelt"));
    // The star is checked on its own, so a mark left over from the modified state cannot pass
    // unnoticed beside the right file name.
    EXPECT_FALSE(testing::DrewText(*f.h.DrawData(), "w.zelt *"));
}

TEST(TitleBar, NarrowBarsDropTheTitleAndTheCommit) {
    struct Case {
        float width;
        bool title, commit;
    };
    // Only a wide and a very narrow bar are tried; the widths at which each text disappears are
    // not fixed by this test.
    for (const Case c : {Case{1280, true, true}, Case{330, false, false}}) {
        SCOPED_TRACE(c.width);
        GuiFixture f(testing::HarnessOptions{.display_size = {c.width, 700}});
        f.state.file_name = "house.zelt";
        f.Frames(2);
        EXPECT_EQ(testing::DrewText(*f.h.DrawData(), "house.zelt"), c.title);
        EXPECT_EQ(testing::DrewText(*f.h.DrawData(), CommitId()), c.commit);
    }
}

TEST(ErrorPopup, ReopensOnlyForAGrowingErrorCount) {
    GuiFixture f;
    // The count acts as a serial number: 1 opens the popup, new text under the same count leaves
    // it closed, and 2 opens it again.
    f.state.error_count = 1;
    f.state.last_error = "Could not open";
    f.Frames(3);
    // The popup must really have opened, or its absence after the click on OK would prove nothing.
    ASSERT_TRUE(f.h.WindowActive("Application error"));
    f.ClickItem("OK", "Application error");
    f.Frames(2);
    EXPECT_FALSE(f.h.WindowActive("Application error"));
    f.state.last_error = "Same serial, new text";
    f.Frames(2);
    EXPECT_FALSE(f.h.WindowActive("Application error"));
    f.state.error_count = 2;
    f.Frames(2);
    EXPECT_TRUE(f.h.WindowActive("Application error"));
}

// A tool's refusal (a push/pull the extrusion cannot make) opened the modal, and every
// click after it went to the modal until its OK was found. A click outside it now closes
// it, but not the press that made the refusal, which lands in the frame it opens.
TEST(ErrorPopup, AClickOutsideClosesItAfterTheFrameItOpened) {
    GuiFixture f;
    f.Frames(2);
    // A point away from the middle of the display, where the popup stands, so a click here counts
    // as outside.
    const ImVec2 viewport(200, 400);
    f.h.MovePointer(viewport);
    f.Frame();
    // The press is only queued here and the error is set before the next frame, so both arrive in
    // the same frame, as when a tool refuses the click it was given.
    f.h.PressButton();
    f.state.error_count = 1;
    f.state.last_error = "Tool input failed: extrusion does not support nonmanifold face boundaries";
    f.Frame();
    f.h.ReleaseButton();
    f.Frames(2);
    // Neither the press that caused the error nor its release one frame later may close the popup.
    ASSERT_TRUE(f.h.WindowActive("Application error"));
    // This is a new, complete click outside, made while the popup is already open, so it closes
    // it.
    f.Click(viewport);
    f.Frames(1);
    EXPECT_FALSE(f.h.WindowActive("Application error"));

    // A click inside the popup keeps it.
    f.state.error_count = 2;
    f.Frames(2);
    ASSERT_TRUE(f.h.WindowActive("Application error"));
    // Reads the current ImGui context, which is the fixture's because its harness ran the last
    // frame.
    const ImVec2 display = ImGui::GetIO().DisplaySize;
    f.Click(ImVec2(display.x / 2, display.y / 2));  // the popup stands in the middle
    EXPECT_TRUE(f.h.WindowActive("Application error"));
}

TEST(ScreenLabels, ColourChannelsAreClampedAndTruncated) {
    // 0.999 * 255 is 254.7 and becomes 254, where rounding would give 255. 1.5 is limited to 1 and
    // gives 255, and -0.2 is limited to 0.
    EXPECT_EQ(ScreenLabelColor({0.999f, 1.5f, -0.2f, 1.0f}), IM_COL32(254, 255, 0, 255));
    // 0.5 * 255 is 127.5 and becomes 127. Alpha is converted like the colours, so 0 stays fully
    // transparent.
    EXPECT_EQ(ScreenLabelColor({0.5f, 0.0f, 1.0f, 0.0f}), IM_COL32(127, 0, 255, 0));
}

TEST(PointerTooltip, StaysInsideTheDisplay) {
    const ImVec2 display(1000, 700);
    const ImVec2 size(200, 40);
    struct Case {
        ImVec2 pointer, expected;
    };
    // The tooltip stands 14 right of and 18 below the pointer, and keeps 4 units from the edges.
    // At x = 950 it would end at 950 + 14 + 200 = 1164, beyond 1000, so it moves back to 796. At y
    // = 690 it would end at 748, beyond 700, so it moves up to 656.
    const Case cases[] = {
        {{100, 100}, {114, 118}},                 // beside the pointer
        {{950, 100}, {1000 - 200 - 4, 118}},      // near the right edge
        {{100, 690}, {114, 700 - 40 - 4}},        // near the bottom
        {{-50, -50}, {4, 4}},                     // never above or left of 4
    };
    for (const Case& c : cases) {
        const ImVec2 at = PointerTooltipPosition(c.pointer, size, display);
        EXPECT_FLOAT_EQ(at.x, c.expected.x);
        EXPECT_FLOAT_EQ(at.y, c.expected.y);
    }
    // The right edge would allow 1000 - 995 - 4 = 1, but the left limit of 4 wins, so the start of
    // the text stays visible.
    EXPECT_FLOAT_EQ(PointerTooltipPosition({10, 10}, {995, 40}, display).x, 4);  // wider than the room
}

TEST(MainMenu, FeedbackItemOnlyWithAClientAndItAsksForTheCapture) {
    GuiFixture f;
    OpenMenu(f, "Help");
    EXPECT_FALSE(f.h.ItemRect("Report a Bug or Send Feedback...").has_value());
    f.h.TapKey(window::key::kEscape);
    f.Frames(2);
    auto dialog = FeedbackFormWithClient();
    // The plain pointer is taken before ownership moves to the interface, and is valid only as
    // long as the interface keeps this dialog.
    FeedbackDialog* feedback = dialog.get();
    f.gui.SetFeedbackDialog(std::move(dialog));
    OpenMenu(f, "Help");
    f.ClickItem("Report a Bug or Send Feedback...");
    // One click does two things: it asks the form for a capture and sends the command that reports
    // feedback.
    EXPECT_TRUE(feedback->CaptureRequested());
    ASSERT_EQ(f.commands.size(), 1u);
    EXPECT_TRUE(std::holds_alternative<ReportFeedbackCommand>(f.commands[0]));
    OpenMenu(f, "Help");
    EXPECT_FALSE(f.h.ItemRect("Report a Bug or Send Feedback...").has_value()) << "hidden while the capture is pending";
}

TEST(FeedbackButton, PressingCapturesThenReportsAndSmallViewportsHideIt) {
    GuiFixture f;
    f.Frames(2);
    EXPECT_FALSE(f.h.WindowActive("Feedback")) << "no button without a client";
    auto dialog = FeedbackFormWithClient();
    FeedbackDialog* feedback = dialog.get();
    f.gui.SetFeedbackDialog(std::move(dialog));
    f.Frames(3);
    ASSERT_TRUE(f.h.WindowActive("Feedback"));
    f.ClickItem("##Feedback button", "Feedback");
    EXPECT_TRUE(feedback->CaptureRequested());
    ASSERT_EQ(f.commands.size(), 1u);
    EXPECT_TRUE(std::holds_alternative<ReportFeedbackCommand>(f.commands[0]));
    // The button was still drawn in the frames of the click; one more frame shows the interface
    // with the request pending.
    f.Frame();
    EXPECT_FALSE(f.h.WindowActive("Feedback")) << "hidden while the capture is pending";
    // Opening the form ends the pending capture, and closing it again leaves the button free to
    // return for the size check below.
    feedback->Open(std::unexpected(std::string("none")), {});
    feedback->Close();

    // The central area (the whole width with every panel closed) must be 24 units wider
    // and taller than the button.
    f.gui.State().outliner.open = f.gui.State().properties_open = false;
    float button_width = 0;
    // The button's size is asked for inside a running frame, where ImGui has a current font to
    // measure text with.
    f.h.RunFrame([&] { button_width = FeedbackButtonSize().x; });
    // The two margins stand on either side of the limit: a button 100 wide is hidden on a display
    // 123 wide and shown at 124. The height of 800 leaves ample room, so only the width decides.
    for (const float margin : {23.0f, 24.0f}) {
        SCOPED_TRACE(margin);
        f.h.SetDisplaySize(ImVec2(button_width + margin, 800));
        f.Frames(3);
        EXPECT_EQ(f.h.WindowActive("Feedback"), margin >= 24);
    }
}

}  // namespace
}  // namespace gui
